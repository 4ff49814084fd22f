/*
 * Turns playlist bytes into lines and lines back into bytes, and reads and builds the "#EXTINF:"
 * values of an entry. Decoding goes through decodeText of the shared text codec, and
 * splitM3ULineViews cuts the decoded text into views that stay valid only while that text lives.
 * parseExtInf relies on trimBlanks, parseInt32 and the artist cut. makeExtInfLine and
 * isWritablePathLine keep each written entry on lines of its own. Every function works on its
 * arguments alone.
 */
#include "core/playlist/m3u_codec.h"

#include <limits>

#include "core/common/text_codec.h"

namespace quira {

QStringList decodeM3ULines(QByteArrayView bytes) {
    return splitLines(decodeText(bytes).text);
}

QString decodeM3UText(QByteArrayView bytes) {
    return decodeText(bytes).text;
}

std::vector<QStringView> splitM3ULineViews(QStringView text) {
    // The rules of splitLines(): CR LF, lone CR and lone LF end a line; a
    // final line break does not start an empty last line.
    std::vector<QStringView> lines;
    // The views point into the buffer of `text`, so the caller must keep that string alive and
    // unchanged for as long as it uses them.
    const char16_t* const begin = text.utf16();
    const qsizetype n = text.size();
    lines.reserve(static_cast<size_t>(n / 32 + 16));  // a guess; saves most regrowth
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = begin[i];
        if (c == u'\r' || c == u'\n') {
            lines.emplace_back(begin + start, i - start);
            // A CR directly followed by LF is one break. Skipping the LF here keeps "a\r\nb" at
            // two lines instead of three with an empty one between them, while "a\n\nb" still
            // gives "a", "" and "b".
            if (c == u'\r' && i + 1 < n && begin[i + 1] == u'\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    // Only text after the last break forms a last line, so "a\r" gives just "a".
    if (start < n) {
        lines.emplace_back(begin + start, n - start);
    }
    return lines;
}

QByteArray encodeM3ULines(const QStringList& lines) {
    return encodeText(joinLines(lines, u"\r\n"), TextEncoding::Utf16LE, true);
}

bool isStreamPath(QStringView path) {
    return path.startsWith(u"http", Qt::CaseInsensitive);
}

QStringView trimBlanks(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= u' ') {
        ++begin;
    }
    while (end > begin && text[end - 1].unicode() <= u' ') {
        --end;
    }
    return text.sliced(begin, end - begin);
}

std::optional<int> parseInt32(QStringView text) {
    qsizetype i = 0;
    // Only spaces are skipped before the sign. A tab, or a space after the sign, makes the text no
    // number.
    while (i < text.size() && text[i] == u' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    // An empty text or a lone sign is no number.
    if (i == text.size()) {
        return std::nullopt;
    }
    // Accumulate as a negative number so that the minimum fits too; a number
    // that does not fit in 32 bits is no number (its tags are read instead).
    constexpr long long kMin = std::numeric_limits<int>::min();
    long long value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        value = value * 10 - (c - u'0');
        if (value < kMin) {
            return std::nullopt;
        }
    }
    // Example: "-2147483648" ends exactly at kMin and is returned as it is. "2147483648" also
    // reaches kMin, but fails the check after negation.
    if (!negative) {
        value = -value;
        if (value > std::numeric_limits<int>::max()) {
            return std::nullopt;
        }
    }
    return static_cast<int>(value);
}

namespace {

// Index of the first " - " in `text`, or -1. Looks for the dash first: most
// titles hold one or two, and the dash search is the fast one.
qsizetype findArtistSeparator(QStringView text) {
    // Starting at 1 means a dash at index 0 never matches, which keeps text[dash - 1] inside the
    // text. A dash as the last character ends the search. Example: in "AC - DC" the dash at 3 has
    // spaces at 2 and 4, so 2 is returned.
    qsizetype from = 1;
    while (from + 1 < text.size()) {
        const qsizetype dash = text.indexOf(u'-', from);
        if (dash < 0 || dash + 1 >= text.size()) {
            return -1;
        }
        if (text[dash - 1] == u' ' && text[dash + 1] == u' ') {
            return dash - 1;
        }
        from = dash + 1;
    }
    return -1;
}

QString cutArtistView(QStringView title, int limit) {
    const qsizetype dash = findArtistSeparator(title);
    // Example with limit 20: a 25-character artist gives dash 25, so the result is the first 20
    // characters followed by " - Title". A negative limit, or no separator (-1), keeps the title
    // whole.
    if (limit >= 0 && dash > limit) {
        QString out;
        out.reserve(limit + title.size() - dash);
        out += title.first(limit);
        out += title.sliced(dash);
        return out;
    }
    return title.toString();
}

}  // namespace

QString cutArtistPart(const QString& title, int limit) {
    const qsizetype dash = findArtistSeparator(title);
    return (limit >= 0 && dash > limit) ? cutArtistView(title, limit) : title;
}

std::optional<ExtInfValues> parseExtInf(QStringView line, int artistLimit) {
    if (!line.startsWith(kExtInfMarker)) {
        return std::nullopt;
    }
    const QStringView rest = line.sliced(kExtInfMarker.size());
    // The first comma splits, so a title may itself hold commas: "#EXTINF:215,Artist - A, B" gives
    // 215 and "Artist - A, B".
    const qsizetype comma = rest.indexOf(u',');
    if (comma < 0) {
        return std::nullopt;
    }
    // The title is checked before the number, and both must hold: an empty title fails even when
    // the duration reads.
    const QStringView text = trimBlanks(rest.sliced(comma + 1));
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const std::optional<int> number = parseInt32(rest.first(comma));
    if (!number) {
        return std::nullopt;
    }
    return ExtInfValues{*number, cutArtistView(text, artistLimit)};
}

namespace {

void appendOneLine(QString& out, QStringView part) {
    for (const QChar c : part) {
        const char16_t u = c.unicode();
        // One character goes in and one comes out, so the reserve in makeExtInfLine stays exact.
        out += (u == u'\r' || u == u'\n' || u == 0) ? QChar(u' ') : c;
    }
}

}  // namespace

QString makeExtInfLine(QStringView duration, QStringView title) {
    QString line;
    line.reserve(kExtInfMarker.size() + duration.size() + 1 + title.size());
    line += kExtInfMarker;
    appendOneLine(line, duration);
    line += u',';
    appendOneLine(line, title);
    return line;
}

bool isWritablePathLine(QStringView path) {
    for (const QChar c : path) {
        const char16_t u = c.unicode();
        if (u == u'\r' || u == u'\n' || u == 0) {
            return false;
        }
    }
    return true;
}

}  // namespace quira
