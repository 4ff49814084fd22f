#pragma once
// The playlist's editing commands as operations on the model: the delete,
// sort and playlist menus, the view's keys, navigation, the queue range and
// the delete-by-pattern window's logic. The main window's handlers call these
// with the view's selected index and select what they return.
//
// Threads: UI thread. Desktop services (the Trash, a question to the user)
// come in as callbacks, so the rules are tested without a desktop.

#include <QString>
#include <functional>

#include "core/playlist/m3uLite.h"

namespace quira {

// An entry counts as selected when the index is not negative, the playlist
// is not empty and the index is below its number of entries.
bool HasSelectedEntry(const TM3UList& list, int selected);

// Moves a file to the Trash; true only when it went there (the user may
// decline). The desktop side is WinExplorer::DeleteToRecycle.
using RecycleFile = std::function<bool(const QString& path)>;

// Delete: removes the selected entry (with update). Returns whether it did.
bool DeleteSelected(TM3UList& list, int selected);
// Shift+Delete: only for an entry whose path names an existing file; the
// entry is removed only when the file went to the Trash.
bool DeleteSelectedToTrash(TM3UList& list, int selected, const RecycleFile& recycle);
// "Удалить с диска": the file goes to the Trash when it exists; the entry is
// removed once in every case. The view then selects LastInsertIndex, which is
// outside the list (no selection) after the last entry.
bool DeleteSelectedFromDisk(TM3UList& list, int selected, const RecycleFile& recycle);

// "Очистить плейлист" of the delete menu asks first (`confirm` shows the
// question of text "213"); the playlist menu's command and "Новый плейлист"
// pass no question. Returns whether the list was cleared.
bool ClearPlaylist(TM3UList& list, const std::function<bool()>& confirm = {});

// "Удалить несуществующие файлы": removes every entry whose path names no
// existing file and whose display line does not show "[Radio]". Returns the
// number removed; the view then selects the first entry.
int RemoveMissingFiles(TM3UList& list);

// The file "Сохранить плейлист..." writes for the typed name: ".m3u" is
// appended only when the name does not already end with it (any case).
QString PlaylistSaveName(const QString& typed);
bool SavePlaylistAs(TM3UList& list, const QString& typed, QString* error = nullptr);

// Navigation: the new selection, -1 for none (an index outside the list).
enum class Navigate { First, Last, Forward10, Back10 };
int NavigateSelection(Navigate where, int selected, int count);

// The queue range and its three menu items.
class QueueRange {
public:
    enum class State { Off, StartSet, On };

    void setStart(int selected);  // "Задать как начало"
    void setEnd(int selected);    // "Задать как конец"
    void disable();               // "Отключить"

    State state() const { return m_state; }
    bool canSetStart() const { return m_state == State::Off; }
    bool canSetEnd() const { return m_state == State::StartSet; }
    bool canDisable() const { return m_state == State::On; }

    // The transport, stepping to `next` in list order: true when playback
    // must go on at QueueStart instead (it selects QueueStart - 1 and steps
    // once more).
    bool redirects(int next) const { return QueueOn && next >= QueueStart && QueueEnd < next; }
    // The file commands work on [first, last] of this range while "Отключить"
    // is enabled, else on the whole list.
    bool limitsFileCommands() const { return canDisable(); }

    int QueueStart = 0;
    int QueueEnd = 0;
    bool QueueOn = false;

private:
    State m_state = State::Off;
};

// "DeleteOff": the transport removes the entry it leaves before it plays the
// next. Returns whether it removed one.
bool DeletePlayedEntry(TM3UList& list, int leftIndex, bool deleteOff);

// The delete-by-pattern window's criteria.
struct DeletePattern {
    int action = 1;  // 0 "Удалить все кроме шаблона", 1 "Удалить все по шаблону"
    bool useText = false;  // "Содержит строку:"
    QString text;
    bool useDuration = false;  // "Продолжительность:"
    bool moreThan = true;      // "Больше чем" (else "Меньше чем")
    int limitSeconds = 0;      // the time picker's time of day in seconds
};

bool MatchesPattern(const DeletePattern& pattern, const QString& title, const QString& duration);

// The window's snapshot and its three buttons.
class DeleteByPattern {
public:
    // "Применить": the first call keeps a snapshot; then removes what the
    // action says and updates the list once.
    void Apply(TM3UList& list, const DeletePattern& pattern);
    // "Отмена": restores the snapshot (without tag reads) and forgets it.
    void Cancel(TM3UList& list);
    // "OK": forgets the snapshot.
    void Ok();

    bool saved() const { return m_saved; }

private:
    TM3UList m3uFilter;
    bool m_saved = false;
};

}  // namespace quira
