#include "core/playlist/m3u_codec.h"

#include <limits>

#include "core/common/text_codec.h"

namespace quira {

QStringList decodeM3ULines(QByteArrayView bytes) { return splitLines(decodeText(bytes).text); }

QByteArray encodeM3ULines(const QStringList& lines) {
    return encodeText(joinLines(lines, u"\r\n"), TextEncoding::Utf16LE, true);
}

bool isStreamPath(QStringView path) { return path.startsWith(u"http", Qt::CaseInsensitive); }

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
    while (i < text.size() && text[i] == u' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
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
    if (!negative) {
        value = -value;
        if (value > std::numeric_limits<int>::max()) {
            return std::nullopt;
        }
    }
    return static_cast<int>(value);
}

QString cutArtistPart(const QString& title, int limit) {
    const qsizetype dash = title.indexOf(u" - ");
    if (limit >= 0 && dash > limit) {
        return title.first(limit) + title.sliced(dash);
    }
    return title;
}

std::optional<ExtInfValues> parseExtInf(QStringView line, int artistLimit) {
    if (!line.startsWith(kExtInfMarker)) {
        return std::nullopt;
    }
    const QStringView rest = line.sliced(kExtInfMarker.size());
    const qsizetype comma = rest.indexOf(u',');
    if (comma < 0) {
        return std::nullopt;
    }
    const QStringView text = trimBlanks(rest.sliced(comma + 1));
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const std::optional<int> number = parseInt32(rest.first(comma));
    if (!number) {
        return std::nullopt;
    }
    return ExtInfValues{*number, cutArtistPart(text.toString(), artistLimit)};
}

namespace {

void appendOneLine(QString& out, QStringView part) {
    for (const QChar c : part) {
        const char16_t u = c.unicode();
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
