#pragma once
// The M3U playlist text as a pure codec: bytes in, lines and "#EXTINF:"
// values out; lines in, bytes out. No file system, no globals, so every
// piece can be tested and fuzzed on its own. Which lines become entries
// (paths that exist, tags for lines without usable "#EXTINF:" values) is
// decided by m3uLite.h on top of this.
//
// Reading: the bytes are decoded by their byte-order mark (UTF-8, UTF-16 LE,
// UTF-16 BE); without a mark as UTF-8 when valid, else in the legacy code
// page; a NUL ends the text; lines split at CR LF, lone CR and lone LF and
// are kept untrimmed.
// Writing: UTF-16 LE with the mark FF FE, every line (the last included)
// followed by CR LF.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <vector>

namespace quira {

inline constexpr QStringView kExtM3UHeader = u"#EXTM3U";
inline constexpr QStringView kExtInfMarker = u"#EXTINF:";

QStringList decodeM3ULines(QByteArrayView bytes);
// The decoded text and its lines as views into it, for readers that do not
// need a string per line (large playlists). Same lines as decodeM3ULines.
QString decodeM3UText(QByteArrayView bytes);
std::vector<QStringView> splitM3ULineViews(QStringView text);
QByteArray encodeM3ULines(const QStringList& lines);

// Whether a text is a stream address: its lower-case form begins with "http"
// (secure addresses included).
bool isStreamPath(QStringView path);

// The values of an "#EXTINF:" line. `line` must begin with the marker.
// Returns nothing unless the part before the first comma reads as a 32-bit
// decimal integer (optional sign, leading blanks allowed) and the part after
// it is not empty once blanks and control characters are trimmed at both ends.
// A title whose first " - " begins after character `artistLimit` has its
// artist part cut to `artistLimit` characters.
struct ExtInfValues {
    int duration = 0;
    QString title;
};
std::optional<ExtInfValues> parseExtInf(QStringView line, int artistLimit);

// Cuts the artist part of "Artist - Title" to `limit` characters when its
// first " - " begins after that character.
QString cutArtistPart(const QString& title, int limit);

// "#EXTINF:" + duration + "," + title, with line breaks and NULs in either
// part turned into spaces so that a title can never split the entry.
QString makeExtInfLine(QStringView duration, QStringView title);

// Whether a path can stand on a line of its own (no CR, LF or NUL).
bool isWritablePathLine(QStringView path);

// Trims blanks and control characters (everything up to U+0020) at both ends.
QStringView trimBlanks(QStringView text);

// Reads a 32-bit decimal integer with optional leading blanks and sign.
std::optional<int> parseInt32(QStringView text);

}  // namespace quira
