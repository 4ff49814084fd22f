/*
 * Runs the player's start and close steps over the data folder. create prepares the folder and
 * opens the playlist, journal and bookmarks. firstShow reads the settings and restores selections
 * and the hand-over item. Each step runs at most once. The flags that create and firstShow set
 * decide what close may save, so a list or the settings that were never read are not written over.
 */
#include "core/shell/lifecycle.h"

#include <QFile>
#include <QFileInfo>

namespace quira {
namespace {

QString problem(const QString& path, const QString& error) {
    return QStringLiteral("%1: %2").arg(path, error);
}

}  // namespace

std::optional<int> restoredSelection(int saved, int count) {
    // Accepts -1 through count - 1: with 5 rows, 4 comes back, while 5 or -2 gives nullopt.
    if (saved >= -1 && saved < count) {
        return saved;
    }
    return std::nullopt;
}

Lifecycle::Lifecycle(DataFolderLayout layout, LifecycleHooks hooks)
    : m_layout(std::move(layout)), m_hooks(std::move(hooks)) {}

bool Lifecycle::openList(PlaylistFileModel* model, const QString& path, QStringList& problems) {
    if (model == nullptr) {
        return false;
    }
    QString error;
    if (QFileInfo::exists(path)) {
        if (model->loadFromFile(path, &error)) {
            return true;
        }
        // Saving over it at close would lose what the user had.
        problems << problem(path, error);
        return false;
    }
    // A missing file is created empty at once. A failed write is reported, but the list still
    // counts as open, so close writes it again.
    if (!model->saveToFile(path, &error)) {
        problems << problem(path, error);
    }
    // Missing and now empty: whatever the user adds may be saved.
    return true;
}

CreateResult Lifecycle::create() {
    CreateResult result;
    if (m_created) {
        return result;
    }
    m_created = true;
    m_firstRun = false;
    // The folder is prepared first so that the copied templates exist before the lists and journal
    // are opened.
    FirstRunResult prepared = prepareDataFolder(m_layout);
    m_firstRun = prepared.firstRun;
    result.firstRun = prepared.firstRun;
    result.problems = std::move(prepared.problems);

    m_playlistOpen = openList(m_hooks.playlist, m_layout.playlistFile(), result.problems);

    QString error;
    if (!m_journal.load(m_layout.journalFile(), &error)) {
        result.problems << problem(m_layout.journalFile(), error);
    }
    m_bookmarksOpen = openList(m_hooks.bookmarks, m_layout.bookmarksFile(), result.problems);
    return result;
}

FirstShowResult Lifecycle::firstShow() {
    FirstShowResult result;
    if (!m_firstShowPending) {
        return result;
    }
    m_firstShowPending = false;

    const QString settingsFile = m_layout.settingsFile();
    QFile probe(settingsFile);
    // A settings file that exists but cannot be opened is reported and marks the settings
    // unreadable. A missing file is not reported.
    if (QFileInfo::exists(settingsFile) && !probe.open(QIODevice::ReadOnly)) {
        // Writing fallbacks over options we could not read would lose them.
        m_settingsUnreadable = true;
        result.problems << problem(settingsFile, probe.errorString());
    }
    result.settingsRead = loadSettingsFile(settingsFile, m_settings);

    PlaylistFileModel* playlist = m_hooks.playlist;
    // Synchronising needs five things: the option, a playlist, a scan hook, a path and an existing
    // folder. The playlist is then rebuilt from the scan and sorted, so the saved selection below
    // is checked against the new count.
    if (m_settings.sinchronize && playlist != nullptr && m_hooks.scanFolder &&
        !m_settings.sinchronizePath.isEmpty() && QFileInfo(m_settings.sinchronizePath).isDir()) {
        playlist->clear();
        m_hooks.scanFolder(m_settings.sinchronizePath);
        playlist->sortByTitle();
        result.synchronized = true;
    }

    if (m_hooks.bookmarks != nullptr) {
        // Sorting comes before restoring, so the saved index is checked against the list in title
        // order.
        m_hooks.bookmarks->sortByTitle();
        result.bookmarkSelection = restoredSelection(m_settings.fav, m_hooks.bookmarks->count());
    }
    if (playlist != nullptr) {
        result.playlistSelection = restoredSelection(m_settings.pl, playlist->count());
    }

    // The hand-over item is taken last and is still returned when emptying its key failed; that
    // failure is added to the problems.
    HandOverResult handOver = takeHandOverItem(m_layout.handOverFile());
    result.handOver = std::move(handOver.item);
    if (!handOver.problem.isEmpty()) {
        result.problems << handOver.problem;
    }
    return result;
}

CloseResult Lifecycle::close(const QString& selectedSkinName) {
    CloseResult result;
    if (m_closed) {
        return result;
    }
    m_closed = true;
    result.ran = true;

    QString error;
    // m_playlistOpen is true only when openList had a non-null model, so the model is dereferenced
    // only then.
    if (m_playlistOpen && !m_hooks.playlist->saveToFile(m_layout.playlistFile(), &error)) {
        result.problems << problem(m_layout.playlistFile(), error);
    }
    if (m_created && !m_journal.save(m_layout.journalFile(), &error)) {
        result.problems << problem(m_layout.journalFile(), error);
    }
    if (m_bookmarksOpen && !m_hooks.bookmarks->saveToFile(m_layout.bookmarksFile(), &error)) {
        result.problems << problem(m_layout.bookmarksFile(), error);
    }
    if (!selectedSkinName.isEmpty()) {
        // The skin path is built under the program folder's "skins/". An empty name keeps the
        // stored value.
        m_settings.skinA = m_layout.programFolder + QStringLiteral("skins/") + selectedSkinName;
    }
    // Before the first show nothing was read, and writing now would replace
    // every option the user had with its fallback.
    if (!m_firstShowPending && !m_settingsUnreadable &&
        !saveSettingsFile(m_layout.settingsFile(), m_settings, &error)) {
        result.problems << problem(m_layout.settingsFile(), error);
    }
    return result;
}

}  // namespace quira
