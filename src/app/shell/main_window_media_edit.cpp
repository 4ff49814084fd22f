// MainWindowMedia: the editing commands of the delete, sort and playlist
// menus, the view's keys, navigation, the queue range and the
// delete-by-pattern window. The rules are in core/playlist/playlist_edit.h;
// these handlers add the selection, the questions and the desktop.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QListView>
#include <QProgressBar>

#include "app/playlist/delete_by_pattern.h"
#include "app/playlist/playlist_list_model.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_media.h"
#include "app/shell/secondary_windows.h"
#include "core/common/message_sink.h"
#include "core/playlist/add_media.h"
#include "core/playlist/m3uLite.h"
#include "core/playlist/playlist_display.h"
#include "core/shell/transport.h"

namespace quira {
namespace {

// A stream address is no file of the desktop's.
bool isLocalFile(const QString& path) {
    return !path.contains(QStringLiteral("://")) && QFileInfo(path).isFile();
}

}  // namespace

RecycleFile MainWindowMedia::recycler() {
    return [this](const QString& path) {
        const auto scope = Transport::CommandScope::of(m_transport);
        return WinExplorer::DeleteToRecycle(path, dialogs.confirmTrash);
    };
}

void MainWindowMedia::deleteKey() {
    DeleteSelected(m_m3u, selected());
}

void MainWindowMedia::shiftDeleteKey() {
    const int row = selected();
    // Nothing for a stream or an entry whose file is gone.
    if (!HasSelectedEntry(m_m3u, row) || !isLocalFile(m_m3u.Files.at(row))) {
        return;
    }
    DeleteSelectedToTrash(m_m3u, row, recycler());
}

void MainWindowMedia::deleteFromDisk() {
    const int row = selected();
    if (!HasSelectedEntry(m_m3u, row)) {
        return;
    }
    // A stream has no file to move; the entry goes all the same.
    const QString path = m_m3u.Files.at(row);
    const RecycleFile recycle = isLocalFile(path) ? recycler() : RecycleFile();
    DeleteSelectedFromDisk(m_m3u, row, recycle);
}

void MainWindowMedia::copySelectedFile() {
    const int row = selected();
    if (HasSelectedEntry(m_m3u, row) && isLocalFile(m_m3u.Files.at(row))) {
        WinExplorer::FilesToClipboard(m_m3u.Files.at(row), 5);
    }
}

void MainWindowMedia::copySelectedPath() {
    const int row = selected();
    if (HasSelectedEntry(m_m3u, row)) {
        QGuiApplication::clipboard()->setText(m_m3u.Files.at(row));
    }
}

void MainWindowMedia::copySelectedTitle() {
    const int row = selected();
    if (HasSelectedEntry(m_m3u, row)) {
        QGuiApplication::clipboard()->setText(
            DisplayLineTitle(EntryDisplayLine(m_m3u, row, m_m3u.count())));
    }
}

void MainWindowMedia::clearPlaylist(bool ask) {
    const auto scope = Transport::CommandScope::of(m_transport);
    std::function<bool()> confirm;
    if (ask) {
        const QString question = m_form.texts().text(213);
        confirm = [this, question] { return !dialogs.confirm || dialogs.confirm(question); };
    }
    if (ClearPlaylist(m_m3u, confirm)) {
        // Names still being read belong to the list that is gone.
        m_adder->cancelAll();
        m_progress->hide();
    }
}

void MainWindowMedia::newPlaylist() {
    clearPlaylist(false);
}

void MainWindowMedia::removeMissingFiles() {
    RemoveMissingFiles(m_m3u);
    select(0);
}

void MainWindowMedia::savePlaylist() {
    const auto scope = Transport::CommandScope::of(m_transport);
    const QString typed = dialogs.savePlaylist ? dialogs.savePlaylist() : QString();
    if (typed.isEmpty()) {
        return;
    }
    QString error;
    if (!SavePlaylistAs(m_m3u, typed, &error)) {
        ShowEngineMessage(&m_form, error, QApplication::applicationDisplayName(),
                          kMessageStyleWarning);
    }
}

void MainWindowMedia::rescanTags() {
    // Read on the adder's worker; the first entry is selected once the fresh
    // titles are in place (a job that is cancelled selects nothing).
    m_selectFirstJobs.insert(m_adder->rescan(m_m3u.Files));
}

void MainWindowMedia::showCurrentFile() {
    if (m_transport != nullptr) {
        select(m_transport->CurrentEntryIndex());
    }
}

void MainWindowMedia::openContainingFolder() {
    const int row = selected();
    if (HasSelectedEntry(m_m3u, row) && isLocalFile(m_m3u.Files.at(row))) {
        WinExplorer::ShowInFolder(m_m3u.Files.at(row));
    }
}

void MainWindowMedia::navigate(Navigate where) {
    select(NavigateSelection(where, selected(), m_m3u.count()));
}

void MainWindowMedia::queueSetStart() {
    m_queue.setStart(selected());
    refreshQueueItems();
}

void MainWindowMedia::queueSetEnd() {
    m_queue.setEnd(selected());
    refreshQueueItems();
}

void MainWindowMedia::queueDisable() {
    m_queue.disable();
    refreshQueueItems();
}

void MainWindowMedia::refreshQueueItems() {
    if (QAction* a = action("N83")) {
        a->setEnabled(m_queue.canSetStart());
    }
    if (QAction* a = action("N84")) {
        a->setEnabled(m_queue.canSetEnd());
    }
    if (QAction* a = action("N39")) {
        a->setEnabled(m_queue.canDisable());
    }
}

void MainWindowMedia::showDeleteByPattern() {
    if (m_windows == nullptr) {
        return;
    }
    if (auto* form33 = qobject_cast<Form33*>(m_windows->window(WindowId::Form33))) {
        form33->showBeside(&m_form);
    }
}

}  // namespace quira
