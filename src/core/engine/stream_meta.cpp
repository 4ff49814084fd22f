/*
 * Pulls the StreamTitle field out of an ICY metadata block and decodes its bytes into text.
 * streamTitleText runs extractStreamTitle, then decodeStreamText. Both cut at the first NUL, so
 * padding never reaches the decoder. For bytes that are not UTF-8, looksLikeCyrillic1251 chooses
 * between Windows-1251 and Latin-1 by counting words.
 */
#include "core/engine/stream_meta.h"

#include "core/common/text_codec.h"

namespace quira::engine {

namespace {

// Everything from the first NUL on is dropped; a view with no NUL is returned whole.
QByteArrayView cutAtNul(QByteArrayView bytes) {
    const qsizetype nul = bytes.indexOf('\0');
    return nul < 0 ? bytes : bytes.first(nul);
}

bool isAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Letters of Windows-1251's Cyrillic block, plus Ё and ё.
bool isHighLetter(unsigned char c) { return c >= 0xC0 || c == 0xA8 || c == 0xB8; }

}  // namespace

std::optional<QByteArray> extractStreamTitle(QByteArrayView meta) {
    meta = cutAtNul(meta);
    static constexpr QByteArrayView key("StreamTitle=");
    // The key matches case-sensitively, at its first occurrence.
    const qsizetype at = meta.indexOf(key);
    if (at < 0) {
        return std::nullopt;
    }
    QByteArrayView value = meta.sliced(at + key.size());
    if (value.startsWith('\'')) {
        value = value.sliced(1);
        // "StreamTitle='It's';StreamUrl='';" ends at the first "';", giving It's.
        // "StreamTitle='Song'" has no "';" and ends at the last quote, giving Song.
        qsizetype end = value.indexOf(QByteArrayView("';"));
        if (end < 0) {
            end = value.lastIndexOf('\'');
        }
        // An opening quote with no closing one keeps the rest of the block.
        return (end < 0 ? value : value.first(end)).toByteArray();
    }
    const qsizetype end = value.indexOf(';');
    return (end < 0 ? value : value.first(end)).toByteArray();
}

bool looksLikeCyrillic1251(QByteArrayView bytes) {
    int cyrillicWords = 0;
    int latinWords = 0;
    qsizetype i = 0;
    const qsizetype n = bytes.size();
    // Each pass reads one run of letters and counts its high and ASCII letters, then skips one
    // separator byte. Consecutive separators give empty runs that count as neither kind.
    while (i < n) {
        int high = 0;
        int ascii = 0;
        while (i < n) {
            const auto c = static_cast<unsigned char>(bytes[i]);
            if (isHighLetter(c)) {
                ++high;
            } else if (isAsciiLetter(c)) {
                ++ascii;
            } else {
                break;
            }
            ++i;
        }
        // Two runs of only high letters plus one such as "Caf" with an accented byte give 2
        // Cyrillic against 1 Latin, so true. A run with a single high letter counts as neither.
        if (high >= 2 && ascii == 0) {
            ++cyrillicWords;
        } else if (high > 0 && ascii > 0) {
            ++latinWords;
        }
        ++i;  // the separator
    }
    return cyrillicWords > 0 && cyrillicWords > latinWords;
}

QString decodeStreamText(QByteArrayView bytes, bool radioTitleUnicode) {
    bytes = cutAtNul(bytes);
    // Without the Unicode option, even valid UTF-8 goes through the legacy code page.
    if (!radioTitleUnicode) {
        return decodeLegacy(bytes, defaultLegacyCodePage());
    }
    if (isValidUtf8(bytes)) {
        return QString::fromUtf8(bytes);
    }
    return decodeLegacy(bytes, looksLikeCyrillic1251(bytes) ? LegacyCodePage::Windows1251
                                                            : LegacyCodePage::Latin1);
}

std::optional<QString> streamTitleText(QByteArrayView meta, bool radioTitleUnicode) {
    const std::optional<QByteArray> title = extractStreamTitle(meta);
    if (!title) {
        return std::nullopt;
    }
    return decodeStreamText(*title, radioTitleUnicode);
}

}  // namespace quira::engine
