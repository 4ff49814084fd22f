#pragma once
// Text decoding and encoding for the files the player reads and writes.
// Pure functions: bytes in, text out, and back. No I/O, no globals except the
// process-wide default legacy code page, which callers may pass explicitly.
//
// Reading rules:
// - a byte-order mark decides: EF BB BF UTF-8, FF FE UTF-16 LE, FE FF UTF-16 BE;
// - without a mark: UTF-8 when the bytes are valid UTF-8, else the legacy
//   single-byte code page (Windows-1251 unless configured);
// - a NUL character ends the text.
// Lines split at CR LF, lone CR and lone LF and are kept untrimmed.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace quira {

enum class LegacyCodePage { Windows1251, Windows1252, Windows1250, Latin1 };

// Process-wide default, set once at start (QUIRA_CODEPAGE=1250|1251|1252|latin1).
LegacyCodePage defaultLegacyCodePage();
void setDefaultLegacyCodePage(LegacyCodePage codePage);
// Parses "1251", "cp1251", "windows-1251", "latin1", ...; nullopt-like false on junk.
bool parseLegacyCodePage(QStringView name, LegacyCodePage* out);

enum class TextEncoding { Utf8, Utf16LE, Utf16BE, Legacy };

struct DecodedText {
    QString text;
    TextEncoding encoding = TextEncoding::Utf8;
    bool hadBom = false;
    LegacyCodePage codePage = LegacyCodePage::Windows1251;  // meaningful for Legacy
};

bool isValidUtf8(QByteArrayView bytes);

// Decodes by the reading rules above and cuts at the first NUL.
DecodedText decodeText(QByteArrayView bytes, LegacyCodePage codePage);
DecodedText decodeText(QByteArrayView bytes);

QString decodeLegacy(QByteArrayView bytes, LegacyCodePage codePage);
// Characters the code page cannot hold become '?'.
QByteArray encodeLegacy(QStringView text, LegacyCodePage codePage);

// Encodes `text`, with a byte-order mark when `withBom` (ignored for Legacy).
// Unpaired surrogates become U+FFFD in UTF-8.
QByteArray encodeText(QStringView text, TextEncoding encoding, bool withBom,
                      LegacyCodePage codePage = LegacyCodePage::Windows1251);

// Splits at CR LF, lone CR and lone LF. A final line break does not start an
// empty last line; "" gives no lines.
QStringList splitLines(QStringView text);

// Joins lines, each followed by `lineEnd` (CR LF by default).
QString joinLines(const QStringList& lines, QStringView lineEnd = u"\r\n");

}  // namespace quira
