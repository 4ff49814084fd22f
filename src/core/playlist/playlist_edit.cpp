/*
 * Carries out the playlist's edit commands on a TM3UList; the delete commands check the selection
 * with HasSelectedEntry before they call Delete. The Trash and the question to the user arrive as
 * callbacks, so an empty callback means no recycling or no question. QueueRange moves through Off,
 * StartSet and On only in that order and ignores calls made out of turn. DeleteByPattern keeps a
 * copy of the three lists from its first Apply until Cancel puts it back or Ok drops it.
 */
#include "core/playlist/playlist_edit.h"

#include <QFileInfo>

#include "core/playlist/playlist_display.h"

namespace quira {

namespace {

bool isExistingFile(const QString& path) {
    const QFileInfo info(path);
    // A folder or an empty path counts as no file.
    return !path.isEmpty() && info.exists() && info.isFile();
}

}  // namespace

bool HasSelectedEntry(const TM3UList& list, int selected) {
    return selected >= 0 && list.count() > 0 && selected < list.count();
}

bool DeleteSelected(TM3UList& list, int selected) {
    if (!HasSelectedEntry(list, selected)) {
        return false;
    }
    list.Delete(selected, true);
    return true;
}

bool DeleteSelectedToTrash(TM3UList& list, int selected, const RecycleFile& recycle) {
    if (!HasSelectedEntry(list, selected) || !isExistingFile(list.Files[selected])) {
        return false;
    }
    // Without a callback, or when the file stays where it is, the entry is kept and false is
    // returned.
    if (!recycle || !recycle(list.Files[selected])) {
        return false;
    }
    list.Delete(selected, true);
    return true;
}

bool DeleteSelectedFromDisk(TM3UList& list, int selected, const RecycleFile& recycle) {
    if (!HasSelectedEntry(list, selected)) {
        return false;
    }
    // The callback's result is ignored: the entry goes even when the file stays on disk.
    if (isExistingFile(list.Files[selected]) && recycle) {
        recycle(list.Files[selected]);
    }
    list.Delete(selected, true);
    return true;
}

bool ClearPlaylist(TM3UList& list, const std::function<bool()>& confirm) {
    // An empty `confirm` clears without asking.
    if (confirm && !confirm()) {
        return false;
    }
    list.Clear(true);
    return true;
}

int RemoveMissingFiles(TM3UList& list) {
    int removed = 0;
    int i = 0;
    // One pass from the first to the last; after a removal the next entry
    // has moved into place i, so two missing neighbours both go.
    while (i < list.count()) {
        // The view count passed is the list's own count, so a real line always comes back. An
        // entry whose duration is 0 or not an integer shows "[Radio]" and stays, and so does one
        // whose title contains that text. Each removal asks for an update.
        const bool shownAsRadio =
            EntryDisplayLine(list, i, list.count()).contains(QStringLiteral("[Radio]"));
        if (!isExistingFile(list.Files[i]) && !shownAsRadio) {
            list.Delete(i, true);
            ++removed;
        } else {
            ++i;
        }
    }
    return removed;
}

QString PlaylistSaveName(const QString& typed) {
    if (typed.endsWith(QStringLiteral(".m3u"), Qt::CaseInsensitive)) {
        return typed;
    }
    return typed + QStringLiteral(".m3u");
}

bool SavePlaylistAs(TM3UList& list, const QString& typed, QString* error) {
    if (typed.isEmpty()) {
        return false;
    }
    return list.SaveToFile(PlaylistSaveName(typed), error);
}

int NavigateSelection(Navigate where, int selected, int count) {
    int index = -1;
    switch (where) {
        case Navigate::First:
            index = 0;
            break;
        case Navigate::Last:
            index = count - 1;
            break;
        case Navigate::Forward10:
            index = selected + 10;
            break;
        case Navigate::Back10:
            index = selected - 10;
            break;
    }
    // Example: with 12 entries and 5 selected, Forward10 gives 15, which is outside the list, so
    // -1 is returned. Last on an empty list also gives -1.
    return index >= 0 && index < count ? index : -1;
}

void QueueRange::setStart(int selected) {
    if (m_state != State::Off) {
        return;
    }
    QueueStart = selected;
    m_state = State::StartSet;
}

void QueueRange::setEnd(int selected) {
    if (m_state != State::StartSet) {
        return;
    }
    QueueEnd = selected;
    QueueOn = true;
    m_state = State::On;
}

void QueueRange::disable() {
    if (m_state != State::On) {
        return;
    }
    QueueOn = false;
    m_state = State::Off;
}

bool DeletePlayedEntry(TM3UList& list, int leftIndex, bool deleteOff) {
    // The selection check of DeleteSelected still applies, so an index outside the list removes
    // nothing.
    return deleteOff && DeleteSelected(list, leftIndex);
}

bool MatchesPattern(const DeletePattern& pattern, const QString& title, const QString& duration) {
    // When both criteria are used, both must hold.
    if (pattern.useText) {
        const QString needle = pattern.text.toLower().trimmed();
        if (needle.isEmpty() || !title.toLower().contains(needle)) {
            return false;
        }
    }
    if (pattern.useDuration) {
        // A length of "0" never matches, in either direction.
        if (duration == QStringLiteral("0")) {
            return false;
        }
        bool ok = false;
        const long long seconds = duration.toLongLong(&ok);
        if (!ok) {
            return false;
        }
        const bool holds =
            pattern.moreThan ? seconds >= pattern.limitSeconds : seconds < pattern.limitSeconds;
        if (!holds) {
            return false;
        }
    }
    return true;
}

void DeleteByPattern::Apply(TM3UList& list, const DeletePattern& pattern) {
    // Only the first Apply after the last Cancel or Ok copies the lists. Further Apply calls
    // filter the list further, and Cancel still returns to the list as it was before the first
    // one.
    if (!m_saved) {
        m3uFilter.Clear(false);
        m3uFilter.Files = list.Files;
        m3uFilter.Titles = list.Titles;
        m3uFilter.Durations = list.Durations;
        m_saved = true;
    }
    // With no criterion set, the list is left as it is and no update is raised.
    if (!pattern.useText && !pattern.useDuration) {
        return;
    }
    // Going from the last index down means a removal shifts only entries already visited. Delete
    // runs without an update, and one Update follows at the end.
    for (int i = list.count() - 1; i >= 0; --i) {
        const bool matches = MatchesPattern(pattern, list.Titles[i], list.Durations[i]);
        // Action 1 removes the matches; any other value removes everything else.
        if (matches == (pattern.action == 1)) {
            list.Delete(i, false);
        }
    }
    list.Update();
}

void DeleteByPattern::Cancel(TM3UList& list) {
    if (!m_saved) {
        return;
    }
    // Clear asks for its own update before the entries come back, and the Update below then
    // reports the restored list.
    list.Clear(true);
    list.Files.append(m3uFilter.Files);
    list.Titles.append(m3uFilter.Titles);
    list.Durations.append(m3uFilter.Durations);
    list.Update();
    m_saved = false;
    m3uFilter.Clear(false);
}

void DeleteByPattern::Ok() {
    m_saved = false;
    m3uFilter.Clear(false);
}

}  // namespace quira
