#pragma once
// The line a playlist or bookmark view shows for an entry: its length in
// brackets (or "[Radio]" for a length of 0, "[CD]" for CD tracks, and in the
// bookmark view "[PlayList]" for bookmarked playlists) and its title.
// Pure functions; UI thread or any.

#include <QString>

namespace quira {

class TM3UList;

// Whole seconds as "mm:ss" below one hour and "h:mm:ss" from one hour on,
// negative parts keeping their sign ("-1" gives "00:-01").
QString PlaylistTimeText(long long seconds);

enum class DisplayKind { Playlist, Bookmarks };

// `duration` is the entry's duration text, read as an integer (0 if it is none).
QString MakeDisplayLine(const QString& title, const QString& duration,
                        DisplayKind kind = DisplayKind::Playlist);

// The display line of entry `index`, or " " when `viewCount` is not the
// list's count (the model changed and the view has not been updated yet) or
// the index is outside the list.
QString EntryDisplayLine(const TM3UList& list, int index, int viewCount,
                         DisplayKind kind = DisplayKind::Playlist);

// The title part of a display line, as "Копировать" / "Название" copies it:
// what follows the line's last "]", without the space after the bracket
// (the name of a CD track without ".cda"; for a title holding "]" its part
// after the last one, whose first letter is kept).
QString DisplayLineTitle(const QString& line);

}  // namespace quira
