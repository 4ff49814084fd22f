/*
 * Tests decoding bytes to text and encoding text back to bytes. Decoding checks for a byte order
 * mark first, then accepts the bytes as UTF-8 only if all of them are valid UTF-8. Otherwise it
 * falls back to a chosen legacy code page. DecodedText reports the text, the encoding found and
 * whether a mark was present. Line splitting and joining are tested alongside.
 */
#include "core/common/text_codec.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace quira {
namespace {

// UTF-16 is built by hand from each 16-bit unit, so the byte order is set by the flag and not by
// the host. Characters outside the BMP appear as two units because QString iterates code units.
QByteArray utf16(const QString& s, bool bigEndian) {
    QByteArray out;
    for (const QChar c : s) {
        const char hi = static_cast<char>(c.unicode() >> 8);
        const char lo = static_cast<char>(c.unicode() & 0xFF);
        out.append(bigEndian ? hi : lo);
        out.append(bigEndian ? lo : hi);
    }
    return out;
}

struct DecodeCase {
    const char* name;
    QByteArray bytes;
    QString text;
    TextEncoding encoding;
    bool bom;
};

TEST(TextCodecTest, DecodesByMarkThenByValidity) {
    const QString cyr = QStringLiteral("Привет, мир");
    // A NUL ends the text in either encoding, and an odd trailing byte in UTF-16 is dropped.
    // Truncated, overlong and surrogate UTF-8 sequences all make the whole input decode as legacy.
    // Empty input counts as UTF-8 with no mark.
    const std::vector<DecodeCase> cases = {
        {"utf8 bom", QByteArray("\xEF\xBB\xBF") + cyr.toUtf8(), cyr, TextEncoding::Utf8, true},
        {"utf16le bom", QByteArray("\xFF\xFE", 2) + utf16(cyr, false), cyr, TextEncoding::Utf16LE,
         true},
        {"utf16be bom", QByteArray("\xFE\xFF", 2) + utf16(cyr, true), cyr, TextEncoding::Utf16BE,
         true},
        {"utf8 no bom", cyr.toUtf8(), cyr, TextEncoding::Utf8, false},
        {"cp1251 no bom", QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0"), cyr,
         TextEncoding::Legacy, false},
        {"ascii", QByteArray("plain"), QStringLiteral("plain"), TextEncoding::Utf8, false},
        {"empty", QByteArray(), QString(), TextEncoding::Utf8, false},
        {"only a bom", QByteArray("\xFF\xFE", 2), QString(), TextEncoding::Utf16LE, true},
        {"nul ends utf8", QByteArray("ab\0cd", 5), QStringLiteral("ab"), TextEncoding::Utf8, false},
        {"nul ends utf16", QByteArray("\xFF\xFE" "a\0\0\0b\0", 8), QStringLiteral("a"),
         TextEncoding::Utf16LE, true},
        {"odd utf16 tail dropped", QByteArray("\xFF\xFE" "a\0b", 5), QStringLiteral("a"),
         TextEncoding::Utf16LE, true},
        {"truncated utf8 is legacy", QByteArray("ab\xD0"), QStringLiteral("abР"),
         TextEncoding::Legacy, false},
        {"overlong utf8 is legacy", QByteArray("\xC0\xAF"), QStringLiteral("АЇ"),
         TextEncoding::Legacy, false},
        {"utf8 surrogate is legacy", QByteArray("\xED\xA0\x80"), QStringLiteral("н\u00A0Ђ"),
         TextEncoding::Legacy, false},
    };
    for (const DecodeCase& c : cases) {
        // Every case uses Windows1251 as the legacy fallback.
        const DecodedText d = decodeText(c.bytes, LegacyCodePage::Windows1251);
        EXPECT_EQ(d.text, c.text) << c.name;
        EXPECT_EQ(d.encoding, c.encoding) << c.name;
        EXPECT_EQ(d.hadBom, c.bom) << c.name;
    }
}

TEST(TextCodecTest, LegacyCodePagesAreConfigurable) {
    // The same bytes decode differently per code page. Under Latin1, 0x80 maps straight to U+0080.
    const QByteArray bytes("caf\xE9 \x80");
    EXPECT_EQ(decodeText(bytes, LegacyCodePage::Windows1252).text, QStringLiteral("café €"));
    EXPECT_EQ(decodeText(bytes, LegacyCodePage::Latin1).text, QStringLiteral("café \u0080"));
    EXPECT_EQ(decodeText(bytes, LegacyCodePage::Windows1251).text, QStringLiteral("cafй Ђ"));
    LegacyCodePage cp;
    ASSERT_TRUE(parseLegacyCodePage(u"windows-1252", &cp));
    EXPECT_EQ(cp, LegacyCodePage::Windows1252);
    // An unrecognised code page name returns false.
    EXPECT_FALSE(parseLegacyCodePage(u"koi8", &cp));
}

TEST(TextCodecTest, EncodesEachWayAndBack) {
    const QString text = QStringLiteral("Ёлка 🎄 ok");
    for (const TextEncoding enc :
         {TextEncoding::Utf8, TextEncoding::Utf16LE, TextEncoding::Utf16BE}) {
        for (const bool bom : {false, true}) {
            if (!bom && enc != TextEncoding::Utf8) {
                continue;  // UTF-16 without a mark is not recognised on reading
            }
            // decodeText is called without a code page, which the valid Unicode input never needs.
            const DecodedText d = decodeText(encodeText(text, enc, bom));
            EXPECT_EQ(d.text, text);
            EXPECT_EQ(d.encoding, enc);
        }
    }
    // The UTF-16LE output is the FF FE mark followed by each unit, low byte first.
    EXPECT_EQ(encodeText(u"Ёж", TextEncoding::Utf16LE, true), QByteArray("\xFF\xFE\x01\x04\x36\x04", 6));
    // A character with no mapping in the code page becomes one '?'. The emoji, stored as two
    // UTF-16 units, also yields a single '?', so the output is 4 bytes.
    EXPECT_EQ(encodeLegacy(u"Ёж 🎄", LegacyCodePage::Windows1251), QByteArray("\xA8\xE6 ?"));
}

TEST(TextCodecTest, SplitsAtEveryKindOfLineBreakWithoutTrimming) {
    // \r\n counts as one break, while a lone \r and a lone \n each count as one.
    EXPECT_EQ(splitLines(u"a\r\nb\rc\nd"),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                           QStringLiteral("d")}));
    // Spaces are kept, an empty middle line is kept, and a final break adds no empty last line.
    EXPECT_EQ(splitLines(u" a \n\n b\r\n"),
              (QStringList{QStringLiteral(" a "), QString(), QStringLiteral(" b")}));
    // "\r\r\n\n" splits as \r, \r\n and \n, which gives three empty lines.
    EXPECT_EQ(splitLines(u"\r\r\n\n"), (QStringList{QString(), QString(), QString()}));
    // "\n\r" is two breaks, not one pair, so an empty line follows "x".
    EXPECT_EQ(splitLines(u"x\n\r"), (QStringList{QStringLiteral("x"), QString()}));
    EXPECT_TRUE(splitLines(u"").isEmpty());
    // Joining puts \r\n after every line, the last one included.
    EXPECT_EQ(joinLines({QStringLiteral("a"), QStringLiteral("b")}), QStringLiteral("a\r\nb\r\n"));
}

}  // namespace
}  // namespace quira
