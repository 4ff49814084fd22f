#pragma once
// The player's start and stop, as far as they are not drawing: the steps of
// the main window's FormCreate, first FormShow and FormClose that touch the
// data folder. The main window calls them in this order:
//
//   create()     FormCreate: first-run set-up and "eqprofiles" (first_run.h);
//                List.m3u loaded, or the empty list written so the file
//                exists; the journal loaded (missing: empty); favor.txt
//                loaded, or the empty bookmarks written.
//   firstShow()  FormShow, first time only: settings.ini read into
//                settings(); the playlist synchronised with a folder when
//                asked; the bookmarks sorted by title; the remembered
//                selections checked against the lists; the hand-over item
//                taken from as.ini. The window applies what comes back.
//   close()      FormClose: the playlist to List.m3u, the journal, the
//                bookmarks to favor.txt, then settings.ini, each atomically.
//                Runs once; later calls do nothing.
//
// Nothing the user had is lost: a file that existed but could not be read at
// start is not overwritten at close, and settings.ini is written only after
// it was read. A playlist rebuilt from a folder replaces List.m3u only when
// that file could be read. Every problem comes back as one line of text for the window to
// show; none stops the start.
//
// The playlist models are reached through PlaylistFileModel, which the
// playlist model (TM3UList) implements; the folder scan through a callback.
//
// UI thread only. The object owns the settings and the journal; it does not
// own the playlist models.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "core/playlist/journal_file.h"
#include "core/shell/first_run.h"
#include "core/shell/hand_over.h"
#include "core/shell/settings_model.h"

namespace quira {

// What the start and stop steps need of a playlist model.
class PlaylistFileModel {
public:
    virtual ~PlaylistFileModel() = default;
    // Replaces the content by the M3U file; false with `error` when it cannot.
    virtual bool loadFromFile(const QString& path, QString* error) = 0;
    // Writes the whole content as an M3U file, atomically.
    virtual bool saveToFile(const QString& path, QString* error) = 0;
    virtual int count() const = 0;
    virtual void clear() = 0;
    virtual void sortByTitle() = 0;
};

struct LifecycleHooks {
    PlaylistFileModel* playlist = nullptr;   // "m3u"
    PlaylistFileModel* bookmarks = nullptr;  // "fav"
    // Adds what the folder scan finds in `folder` to the playlist.
    std::function<void(const QString& folder)> scanFolder;
};

struct CreateResult {
    bool firstRun = false;
    QStringList problems;
};

struct FirstShowResult {
    SettingsReadReport settingsRead;
    bool synchronized = false;  // the playlist was rebuilt from the folder
    // The selections to set; nullopt leaves a view's selection as it is.
    std::optional<int> playlistSelection;
    std::optional<int> bookmarkSelection;
    std::optional<HandOverItem> handOver;  // to open now
    QStringList problems;
};

struct CloseResult {
    bool ran = false;  // false: close() had already run
    QStringList problems;
};

// A remembered selection is restored only while it names an entry of the
// list (-1, no selection, always does).
std::optional<int> restoredSelection(int saved, int count);

class Lifecycle {
public:
    Lifecycle(DataFolderLayout layout, LifecycleHooks hooks);

    CreateResult create();
    FirstShowResult firstShow();
    // `selectedSkinName`: the skin chosen in the skin list; empty when none is,
    // which keeps "SkinA" as it was.
    CloseResult close(const QString& selectedSkinName = {});

    bool isFirstRun() const { return m_firstRun; }
    bool isFirstShowPending() const { return m_firstShowPending; }
    bool isClosed() const { return m_closed; }

    Settings& settings() { return m_settings; }
    const Settings& settings() const { return m_settings; }
    JournalFile& journal() { return m_journal; }
    const DataFolderLayout& layout() const { return m_layout; }

private:
    // Loads an M3U list, or writes the empty one when the file is missing.
    bool openList(PlaylistFileModel* model, const QString& path, QStringList& problems);

    DataFolderLayout m_layout;
    LifecycleHooks m_hooks;
    Settings m_settings;
    JournalFile m_journal;
    bool m_firstRun = false;
    bool m_created = false;
    bool m_firstShowPending = true;
    bool m_closed = false;
    bool m_playlistOpen = false;
    bool m_bookmarksOpen = false;
    bool m_settingsUnreadable = false;
};

}  // namespace quira
