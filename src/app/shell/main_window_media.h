#pragma once
// The main window's playlist commands: adding media (the add menu, the
// folder scan, the station box, paste, open playlist, drops on the view),
// the desktop side (Ctrl+C of a file, drag-out, the Trash), editing (the
// delete, sort and playlist menus, Delete and Shift+Delete, navigation, the
// queue range, the delete-by-pattern window), the search box with F3, and
// the play-only filter.
//
// Wiring: build it after the transport and call bindTransport(), which hands
// the transport the queue range, the play-only test and "DeleteOff";
// setSettings() gives the live settings (genre names, comparison mode,
// "DeleteOff"), setWindows() the delete-by-pattern window.
//
// Long work goes through a MediaAdder: the names are scanned (dropped
// folders expanded) and their tags read on a worker thread and appended in
// batches, in order, while the window keeps answering and a progress bar over
// the playlist shows how far it is; "Пересканировать теги" reads there too and
// puts the fresh titles in place at its end. Jobs run one after another.
// Clearing, loading or starting a new playlist drops the jobs not finished.
//
// Dialogs and questions go through `dialogs`, so tests answer them.
//
// UI thread only. The window, the lists and the dispatcher outlive this
// object (main.cpp declares it after them).

#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "app/winshell/WinExplorer.h"
#include "core/playlist/playlist_edit.h"
#include "core/playlist/playlist_views.h"

class QAction;
class QLineEdit;
class QListView;
class QMenu;
class QProgressBar;

namespace quira {

class EventDispatcher;
class MediaAdder;
class PlaylistListModel;
class SecondaryWindows;
class TBassTag;
class TDropFile;
class TForm1;
class TM3UList;
class Transport;
struct Settings;

// The questions and file choices of the commands. Each defaults to the real
// dialog over the main window; an empty answer means the user cancelled.
struct MediaDialogs {
    std::function<QStringList(const QStringList& nameFilters)> openFiles;  // "Добавить файлы..."
    std::function<QString(const QString& title)> folder;  // "Добавить папку..."
    std::function<std::optional<QString>(const QString& caption)> station;  // text "212"
    std::function<QString()> openPlaylist;  // "Открыть плейлист..."
    std::function<QString()> savePlaylist;  // "Сохранить плейлист..."
    std::function<bool(const QString& question)> confirm;  // Yes / No, text "213"
    WinExplorer::ConfirmTrash confirmTrash;                // before the Trash
};

class MainWindowMedia final : public QObject {
    Q_OBJECT
public:
    MainWindowMedia(TForm1& form, TM3UList& m3u, TM3UList& fav, EventDispatcher& dispatcher);
    ~MainWindowMedia() override;

    // The transport's inputs then call into this object: it must not step
    // after this object is gone (main.cpp ends the event loop first).
    void bindTransport(Transport& transport);
    void setSettings(const Settings* settings) { m_settings = settings; }
    void setWindows(SecondaryWindows* windows) { m_windows = windows; }

    MediaDialogs dialogs;

    // Adding media.
    void N13Click();      // "Добавить файлы..."
    void N25Click();      // "Добавить папку..."
    void N14Click();      // "Добавить радиостанцию..."
    void pasteFiles();    // "Вставить из буфера обмена", Ctrl+V
    void openPlaylist();  // "Открыть плейлист..."
    // A drop on the playlist view (TDropFile::OnDropFiles).
    void FromDropFiles(const QStringList& files);
    // Adds `folder`'s scan; `selectFirst` selects the first entry after it.
    int addFolder(const QString& folder, bool selectFirst = true);

    // Editing.
    void deleteKey();               // Delete, "Удалить"
    void shiftDeleteKey();          // Shift+Delete
    void deleteFromDisk();          // "Удалить с диска"
    void copySelectedFile();        // Ctrl+C, "Копировать" / "Файл"
    void copySelectedPath();        // "Копировать" / "Адрес"
    void copySelectedTitle();       // "Копировать" / "Название"
    void clearPlaylist(bool ask);   // "Очистить плейлист" (delete menu asks)
    void newPlaylist();             // "Новый плейлист"
    void removeMissingFiles();      // "Удалить несуществующие файлы"
    void savePlaylist();            // "Сохранить плейлист..."
    void rescanTags();              // "Пересканировать теги"
    void showCurrentFile();         // "Показать текущий файл"
    void openContainingFolder();    // "Открыть папку содержащую файл"
    void navigate(Navigate where);  // "Навигация"
    void queueSetStart();           // "Задать как начало"
    void queueSetEnd();             // "Задать как конец"
    void queueDisable();            // "Отключить"
    void showDeleteByPattern();     // "Удалить по шаблону"

    // The search box: F3, Enter and the button search the shown tab; the
    // button's double click searches the playlist.
    void search(bool playlistOnly = false);

    // The play-only filter: item 0 "Отключить", 1..5 the genre slots.
    void playOnlyClick(int item);
    bool PlayOnlyRejects(const QString& path);

    const QueueRange& queue() const { return m_queue; }
    const PlayOnlyMenu& playOnly() const { return m_playOnly; }
    MediaAdder& adder() { return *m_adder; }
    TDropFile& dropTarget() { return *m_drop; }
    // The playlist view's context menu (other parts add their items).
    QMenu* playlistMenu() const { return m_contextMenu; }
    QProgressBar* progressBar() const { return m_progress; }
    // The named action of the context menu ("N83", "N59_1", ...).
    QAction* action(const char* name) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // main_window_media.cpp
    void connectMenus();
    void buildContextMenu();
    void installKeys();
    void connectSearch();
    void connectAdder();
    void onUpdateComplete(const TM3UList& sender);
    int selected() const;
    void select(int row);
    void playSelected();
    void openDropped(const QString& name);
    void refreshPlayOnly();
    void refreshQueueItems();
    bool dragOut(QObject* watched, QEvent* event);
    // main_window_media_edit.cpp
    RecycleFile recycler();

    TForm1& m_form;
    TM3UList& m_m3u;
    TM3UList& m_fav;
    std::unique_ptr<MediaAdder> m_adder;
    Transport* m_transport = nullptr;
    const Settings* m_settings = nullptr;
    SecondaryWindows* m_windows = nullptr;
    TDropFile* m_drop = nullptr;
    QMenu* m_contextMenu = nullptr;
    QMenu* m_playOnlyMenu = nullptr;
    std::array<QAction*, PlayOnlyMenu::kItems> m_playOnlyItems{};
    QProgressBar* m_progress = nullptr;
    QLineEdit* m_searchEdit = nullptr;
    QueueRange m_queue;
    PlayOnlyMenu m_playOnly;
    std::set<int> m_selectFirstJobs;
    bool m_dragStarted = false;
    std::unique_ptr<TBassTag> m_filterTags;
};

}  // namespace quira
