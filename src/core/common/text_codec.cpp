/*
 * Converts between bytes and QString for UTF-8, UTF-16 in either byte order, three table-driven
 * code pages and Latin-1, and splits or joins text lines. decodeText picks the encoding from a
 * byte-order mark, then from a strict UTF-8 check, and otherwise falls back to the single-byte
 * tables through decodeLegacy. encodeText turns text back into bytes for an encoding such as the
 * one a DecodedText reports. The only shared state is the default code page, held in an atomic so
 * any thread may read or set it.
 */
#include "core/common/text_codec.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace quira {
namespace {

using Table = std::array<char16_t, 128>;

// Upper halves (0x80..0xFF) of the single-byte code pages. Bytes a code page
// leaves undefined map to the control character of the same number, as the
// system converters do.
constexpr Table kCp1251 = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411,
    0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C,
    0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432,
    0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D,
    0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448,
    0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

constexpr Table kCp1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, 0x00A0,
    0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x00AF, 0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6,
    0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0, 0x00C1,
    0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC,
    0x00CD, 0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF, 0x00E0, 0x00E1, 0x00E2,
    0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED,
    0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7, 0x00F8,
    0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

constexpr Table kCp1250 = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021, 0x0088, 0x2030, 0x0160,
    0x2039, 0x015A, 0x0164, 0x017D, 0x0179, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0,
    0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6,
    0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154, 0x00C1,
    0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A,
    0x00CD, 0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2,
    0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, 0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED,
    0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7, 0x0159,
    0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// Latin-1 has no table: a null result tells decodeLegacy and encodeLegacy that byte value and code
// point are equal. The return after the switch covers values outside the enumerators.
const Table* tableFor(LegacyCodePage codePage) {
    switch (codePage) {
        case LegacyCodePage::Windows1251:
            return &kCp1251;
        case LegacyCodePage::Windows1252:
            return &kCp1252;
        case LegacyCodePage::Windows1250:
            return &kCp1250;
        case LegacyCodePage::Latin1:
            return nullptr;
    }
    return nullptr;
}

// Starts as Windows1251; setDefaultLegacyCodePage replaces it, and the decodeText overload without
// a code page reads it on each call.
std::atomic<LegacyCodePage> g_defaultCodePage{LegacyCodePage::Windows1251};

QString cutAtNul(QString text) {
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0) {
        text.truncate(nul);
    }
    return text;
}

QString decodeUtf16(QByteArrayView bytes, bool bigEndian) {
    const qsizetype units = bytes.size() / 2;  // an odd last byte is dropped
    QString text(units, Qt::Uninitialized);
    QChar* out = text.data();
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    for (qsizetype i = 0; i < units; ++i) {
        const unsigned a = in[2 * i];
        const unsigned b = in[2 * i + 1];
        // Example: the bytes 41 00 give U+0041 when little-endian and U+4100 when big-endian.
        out[i] = QChar(static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a)));
    }
    return text;
}

}  // namespace

LegacyCodePage defaultLegacyCodePage() { return g_defaultCodePage.load(); }

void setDefaultLegacyCodePage(LegacyCodePage codePage) { g_defaultCodePage.store(codePage); }

bool parseLegacyCodePage(QStringView name, LegacyCodePage* out) {
    // Trims and lowercases, then strips "windows-" and then "cp" in that order, so "Windows-1252"
    // and "CP1252" both reduce to "1252".
    QString n = name.trimmed().toString().toLower();
    for (const QString& prefix : {QStringLiteral("windows-"), QStringLiteral("cp")}) {
        if (n.startsWith(prefix)) {
            n = n.mid(prefix.size());
        }
    }
    if (n == u"1251") {
        *out = LegacyCodePage::Windows1251;
    } else if (n == u"1252") {
        *out = LegacyCodePage::Windows1252;
    } else if (n == u"1250") {
        *out = LegacyCodePage::Windows1250;
    } else if (n == u"latin1" || n == u"latin-1" || n == u"iso-8859-1") {
        *out = LegacyCodePage::Latin1;
    } else {
        // On failure *out is left as it was.
        return false;
    }
    return true;
}

bool isValidUtf8(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // Lead bytes 0xC0, 0xC1 and those above 0xF4 fall to the else branch, as do stray
        // continuation bytes 0x80..0xBF.
        int extra = 0;
        std::uint32_t cp = 0;
        std::uint32_t minimum = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
            minimum = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
            minimum = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
            minimum = 0x10000;
        } else {
            return false;
        }
        // The last continuation byte must lie inside the buffer: a three-byte lead at i = n - 2 is
        // rejected here before any read past the end.
        if (i + extra >= n) {
            return false;  // truncated sequence
        }
        for (int k = 1; k <= extra; ++k) {
            const unsigned cc = p[i + k];
            if ((cc & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Worked example: E2 82 AC builds 0x2, then 0x82, then 0x20AC, which passes. E0 80 80
        // builds 0, below the 0x800 minimum, so overlong forms fail; encoded surrogates and values
        // past 0x10FFFF fail as well.
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

QString decodeLegacy(QByteArrayView bytes, LegacyCodePage codePage) {
    const Table* table = tableFor(codePage);
    // One character per byte, so the text has exactly the input length; bytes below 0x80 pass
    // through unchanged for every code page.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        out[i] = (c < 0x80 || table == nullptr) ? QChar(char16_t(c)) : QChar((*table)[c - 0x80]);
    }
    return text;
}

QByteArray encodeLegacy(QStringView text, LegacyCodePage codePage) {
    const Table* table = tableFor(codePage);
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        char out = '?';
        if (u < 0x80) {
            out = static_cast<char>(u);
        } else if (table == nullptr) {
            // Latin-1 holds U+0000..U+00FF one-to-one; higher characters stay '?'.
            if (u <= 0xFF) {
                out = static_cast<char>(u);
            }
        } else {
            // Linear search of the 128 entries: the first entry equal to u gives the byte 0x80
            // plus its index, and no match leaves '?'.
            for (int k = 0; k < 128; ++k) {
                if ((*table)[k] == u) {
                    out = static_cast<char>(0x80 + k);
                    break;
                }
            }
        }
        // A surrogate pair is one character, so it yields one output byte rather than two.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;  // one '?' for the whole pair
        }
        bytes.append(out);
    }
    return bytes;
}

DecodedText decodeText(QByteArrayView bytes, LegacyCodePage codePage) {
    DecodedText result;
    // The code page is recorded even when a byte-order mark or valid UTF-8 decides, so the result
    // carries it whichever encoding wins.
    result.codePage = codePage;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    // The UTF-8 mark is tested first, and of the UTF-16 marks FF FE before FE FF. Each mark is
    // sliced off before decoding, so it never reaches the text.
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
        result.encoding = TextEncoding::Utf8;
        result.hadBom = true;
        result.text = QString::fromUtf8(bytes.sliced(3));
    } else if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        result.encoding = TextEncoding::Utf16LE;
        result.hadBom = true;
        result.text = decodeUtf16(bytes.sliced(2), false);
    } else if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
        result.encoding = TextEncoding::Utf16BE;
        result.hadBom = true;
        result.text = decodeUtf16(bytes.sliced(2), true);
    } else if (isValidUtf8(bytes)) {
        result.encoding = TextEncoding::Utf8;
        result.text = QString::fromUtf8(bytes);
    } else {
        result.encoding = TextEncoding::Legacy;
        result.text = decodeLegacy(bytes, codePage);
    }
    // Applied after every branch, so a NUL ends the text whatever the encoding.
    result.text = cutAtNul(std::move(result.text));
    return result;
}

DecodedText decodeText(QByteArrayView bytes) { return decodeText(bytes, defaultLegacyCodePage()); }

QByteArray encodeText(QStringView text, TextEncoding encoding, bool withBom,
                      LegacyCodePage codePage) {
    QByteArray bytes;
    switch (encoding) {
        case TextEncoding::Utf8:
            if (withBom) {
                bytes.append("\xEF\xBB\xBF", 3);
            }
            bytes.append(text.toUtf8());
            break;
        case TextEncoding::Utf16LE:
        case TextEncoding::Utf16BE: {
            const bool be = encoding == TextEncoding::Utf16BE;
            // Two bytes per UTF-16 code unit, plus room for the mark.
            bytes.reserve(2 * text.size() + 2);
            if (withBom) {
                bytes.append(be ? "\xFE\xFF" : "\xFF\xFE", 2);
            }
            // Each code unit is written as it stands, surrogate halves included; be only swaps the
            // order of the high and low byte.
            for (const QChar c : text) {
                const char16_t u = c.unicode();
                const char hi = static_cast<char>(u >> 8);
                const char lo = static_cast<char>(u & 0xFF);
                bytes.append(be ? hi : lo);
                bytes.append(be ? lo : hi);
            }
            break;
        }
        case TextEncoding::Legacy:
            // withBom has no effect here.
            bytes = encodeLegacy(text, codePage);
            break;
    }
    return bytes;
}

QStringList splitLines(QStringView text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines.append(text.sliced(start, i - start).toString());
            // CR directly followed by LF is one break; the index skips the LF so that it does not
            // end an extra empty line.
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    // Text after the last break becomes a final line, while a break at the very end adds nothing:
    // "a\r\nb\n" gives "a" and "b", and "a\n\nb" gives "a", "" and "b".
    if (start < n) {
        lines.append(text.sliced(start).toString());
    }
    return lines;
}

QString joinLines(const QStringList& lines, QStringView lineEnd) {
    QString text;
    qsizetype size = 0;
    for (const QString& line : lines) {
        // Sizes are summed first so the result is allocated once.
        size += line.size() + lineEnd.size();
    }
    text.reserve(size);
    for (const QString& line : lines) {
        text.append(line);
        // Every line, the last one included, is followed by lineEnd.
        text.append(lineEnd);
    }
    return text;
}

}  // namespace quira
