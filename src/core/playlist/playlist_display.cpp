/*
 * Builds the text that a playlist or bookmark view shows for an entry from its title and duration
 * text, and takes the title back out of such a line. MakeDisplayLine formats the time with
 * PlaylistTimeText and then applies the CD and playlist marks. EntryDisplayLine feeds it one entry
 * of a TM3UList.
 */
#include "core/playlist/playlist_display.h"

#include <algorithm>
#include <cstdio>

#include "core/playlist/m3uLite.h"

namespace quira {

QString PlaylistTimeText(long long seconds) {
    char text[80];
    if (seconds < 3600) {
        // The format %.2lld pads to two digits: 75 gives "01:15" and 3725 gives "1:02:05".
        std::snprintf(text, sizeof text, "%.2lld:%.2lld", seconds / 60, seconds % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%.2lld:%.2lld", seconds / 3600, seconds % 3600 / 60,
                      seconds % 60);
    }
    return QString::fromLatin1(text);
}

QString MakeDisplayLine(const QString& title, const QString& duration, DisplayKind kind) {
    bool ok = false;
    long long seconds = duration.toLongLong(&ok);
    if (!ok) {
        seconds = 0;
    }
    const QString time = PlaylistTimeText(seconds);
    // A duration of 0 and a duration that is not an integer both give "00:00", and so the radio
    // mark.
    QString line = time == u"00:00" ? QStringLiteral("[Radio] ") + title
                                    : u'[' + time + QStringLiteral("] ") + title;
    // The tests look at the whole line, as the marks have always done, and
    // then drop the last four characters of the title (its extension).
    if (line.contains(u".cda")) {
        // The chop is capped at the title's length, so a title of four characters or fewer becomes
        // empty.
        line = QStringLiteral("[CD] ") + title.chopped(std::min<qsizetype>(4, title.size()));
    }
    // This test sees the line after any CD replacement.
    if (kind == DisplayKind::Bookmarks && line.contains(u".m3u")) {
        line = QStringLiteral("[PlayList] ") + title.chopped(std::min<qsizetype>(4, title.size()));
    }
    return line;
}

QString EntryDisplayLine(const TM3UList& list, int index, int viewCount, DisplayKind kind) {
    if (viewCount != list.count() || index < 0 || index >= list.count()) {
        return QStringLiteral(" ");
    }
    return MakeDisplayLine(list.Titles[index], list.Durations[index], kind);
}

QString DisplayLineTitle(const QString& line) {
    // With no "]", lastIndexOf gives -1 and the whole line is returned.
    QString rest = line.mid(line.lastIndexOf(u']') + 1);
    if (rest.startsWith(u' ')) {
        rest.remove(0, 1);
    }
    return rest;
}

}  // namespace quira
