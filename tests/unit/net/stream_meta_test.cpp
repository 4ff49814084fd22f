/*
 * Tests the steps from a raw ICY block to title text: extractStreamTitle finds the StreamTitle
 * value in the bytes, decodeStreamText turns bytes into text by whether they are valid UTF-8,
 * Latin-1 or Windows-1251 Cyrillic, streamTitleText does both in that order, and
 * looksLikeCyrillic1251 is the Cyrillic test. The decoding cases rely on the default legacy code
 * page being set first, since it is a process-wide setting.
 */
#include "core/engine/stream_meta.h"

#include "core/common/text_codec.h"
#include "support/test_support.h"

#include <optional>

using quira::engine::decodeStreamText;
using quira::engine::extractStreamTitle;
using quira::engine::looksLikeCyrillic1251;

namespace {

struct TitleCase {
    QByteArray meta;
    std::optional<QByteArray> title;
};

TEST(StreamMeta, ExtractsTheTitleField) {
    // The value ends at a quote followed by a semicolon, so apostrophes inside survive; with no
    // such end it runs to the end, and a bare value ends at the semicolon. The key is
    // case-sensitive, a leading NUL hides all that follows, and a missing field gives nullopt
    // while an empty one gives an empty array.
    const TitleCase cases[] = {
        {"StreamTitle='Artist - Song';StreamUrl='';", QByteArray("Artist - Song")},
        {"StreamTitle='';", QByteArray("")},
        {"StreamTitle='It's My Life';StreamUrl='http://x/';", QByteArray("It's My Life")},
        {"StreamTitle='Rock 'n' Roll';", QByteArray("Rock 'n' Roll")},
        {"StreamUrl='http://x';StreamTitle='Second';", QByteArray("Second")},
        {QByteArray("StreamTitle='Padded';\0\0\0\0", 24), QByteArray("Padded")},
        {"StreamTitle='No terminator'", QByteArray("No terminator")},
        {"StreamTitle='Unclosed", QByteArray("Unclosed")},
        {"StreamTitle=Bare;StreamUrl='';", QByteArray("Bare")},
        {"StreamTitle=", QByteArray("")},
        {"StreamUrl='http://x/';", std::nullopt},
        {"streamtitle='lower';", std::nullopt},
        {"", std::nullopt},
        {QByteArray("\0StreamTitle='after NUL';", 25), std::nullopt},
        {"\xFF\xFE garbage \x01\x02", std::nullopt},
    };
    for (const TitleCase& c : cases) {
        EXPECT_EQ(extractStreamTitle(c.meta), c.title) << c.meta.toStdString();
    }
}

TEST(StreamMeta, DecodesTitlesByWhatTheBytesAre) {
    // Process-wide, so it also holds for any test run after this one.
    quira::setDefaultLegacyCodePage(quira::LegacyCodePage::Windows1251);
    struct Case {
        QByteArray bytes;
        bool unicode;
        QString text;
    };
    // With the Unicode option, valid UTF-8 is UTF-8, other bytes are Latin-1 unless they pass the
    // Cyrillic test, as the 1251 rows show, and a NUL cuts the text. Without it the legacy page
    // always decides, so the two UTF-8 bytes of an accented letter become two Cyrillic-page
    // characters.
    const Case cases[] = {
        {"Plain ASCII", true, QStringLiteral("Plain ASCII")},
        {"Caf\xC3\xA9 del Mar", true, QStringLiteral("Caf\u00E9 del Mar")},
        {"\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE", true, QStringLiteral("\u041A\u0438\u043D\u043E")},
        // Latin-1, as icecast re-encodes MP3 titles.
        {"Caf\xE9 del Mar", true, QStringLiteral("Caf\u00E9 del Mar")},
        {"Beyonc\xE9 - D\xE9j\xE0 Vu", true, QStringLiteral("Beyonc\u00E9 - D\u00E9j\u00E0 Vu")},
        {"Can\xE7\xE3o do Mar", true, QStringLiteral("Can\u00E7\u00E3o do Mar")},
        // Windows-1251, as many Russian stations send.
        {"\xCA\xE8\xED\xEE - \xC3\xF0\xF3\xEF\xEF\xE0 \xEA\xF0\xEE\xE2\xE8", true,
         QStringLiteral("\u041A\u0438\u043D\u043E - \u0413\u0440\u0443\u043F\u043F\u0430 "
                        "\u043A\u0440\u043E\u0432\u0438")},
        {"DJ Smash - \xCC\xEE\xFF \xCC\xEE\xF1\xEA\xE2\xE0", true,
         QStringLiteral("DJ Smash - \u041C\u043E\u044F \u041C\u043E\u0441\u043A\u0432\u0430")},
        {"\xB8\xEB\xEA\xE0", true, QStringLiteral("\u0451\u043B\u043A\u0430")},
        {QByteArray("Cut\0here", 8), true, QStringLiteral("Cut")},
        {"", true, QString()},
        // Without the Unicode option the legacy code page decides, even for UTF-8.
        {"\xCA\xE8\xED\xEE", false, QStringLiteral("\u041A\u0438\u043D\u043E")},
        {"Caf\xC3\xA9", false, QStringLiteral("Caf\u0413\u00A9")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodeStreamText(c.bytes, c.unicode), c.text) << c.bytes.toHex().toStdString();
    }
}

TEST(StreamMeta, TitleTextDecodesOnlyTheTitle) {
    // A Latin-1 URL beside a UTF-8 title must not drag the title to Latin-1.
    EXPECT_EQ(quira::engine::streamTitleText("StreamTitle='\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE';"
                                             "StreamUrl='http://x/caf\xE9';",
                                             true),
              QStringLiteral("\u041A\u0438\u043D\u043E"));
    // A missing title is nullopt, unlike the empty title on the next line, which gives an empty
    // string.
    EXPECT_EQ(quira::engine::streamTitleText("StreamUrl='x';", true), std::nullopt);
    EXPECT_EQ(quira::engine::streamTitleText("StreamTitle='';", true), QString());
}

TEST(StreamMeta, CyrillicGuessNeedsCyrillicWords) {
    // Six high-range letters in a row pass as a word; an accented Latin word, one lone letter,
    // ASCII and empty input do not.
    EXPECT_TRUE(looksLikeCyrillic1251("\xCF\xF0\xE8\xE2\xE5\xF2"));
    EXPECT_FALSE(looksLikeCyrillic1251("Caf\xE9"));
    EXPECT_FALSE(looksLikeCyrillic1251("\xE9"));  // one letter is no word
    EXPECT_FALSE(looksLikeCyrillic1251("ASCII only"));
    EXPECT_FALSE(looksLikeCyrillic1251(""));
}

}  // namespace
