/*
 * Tests an INI model that keeps every source line, so unedited text round-trips exactly, while
 * section and key lookups ignore case. Values are cooked on read: outer whitespace is trimmed, one
 * matching pair of outer quotes is removed, and the value is cut to kIniMaxValueLength. Integers
 * accept decimal and $ or 0x hex. Writes edit existing lines in place or append new ones. IniFile
 * adds loading from a path with encoding detection, and saving in the file's own encoding.
 */
#include "core/common/ini.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace quira {
namespace {

TEST(IniIntegerTest, ParsesOrCountsAsAbsent) {
    // Hex with up to 8 digits is read as a 32-bit pattern, so $FFFFFFFF gives -1, while $100000000
    // needs 33 bits and counts as absent. Decimal must fit the int range, so 2147483648 is absent.
    // Surrounding spaces are allowed, inner spaces and trailing junk are not, and a bare prefix
    // with no digits is absent.
    const std::vector<std::pair<const char*, std::optional<int>>> cases = {
        {"12", 12}, {"-7", -7}, {"+3", 3}, {" 42 ", 42}, {"$1F", 31}, {"0x1f", 31},
        {"0X1F", 31}, {"-$10", -16}, {"$FFFFFFFF", -1}, {"0x00FF00FF", 0x00FF00FF},
        {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt}, {"$100000000", std::nullopt},
        {"123456789012345678901234567890", std::nullopt}, {"12abc", std::nullopt},
        {"abc", std::nullopt}, {"", std::nullopt}, {"$", std::nullopt}, {"0x", std::nullopt},
        {"1 2", std::nullopt}, {"1.5", std::nullopt}, {"$1G", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parseIniInteger(QString::fromUtf8(text)), expected) << text;
    }
}

TEST(IniDocumentTest, NamesIgnoreCaseAndValuesAreCooked) {
    // Lines end in \r\n, a bare \n or a lone \r, and each of these separates lines.
    const IniDocument doc = IniDocument::parse(
        u"[Settings]\r\n"
        u"Volume = 80\n"
        u"Name=  \"  quoted  \"  \r"
        u"Single='x'\r\n"
        u"Mixed=\"a'\r\n"
        u"Inner=a \"b\" c\r\n"
        u"Hex=$1F\r\n"
        u"Bad=12abc\r\n"
        u"Flag=2\r\n"
        u"Zero=0\r\n"
        u"volume=99\r\n"
        u"[other]\r\n"
        u"k=v\r\n");
    EXPECT_TRUE(doc.hasSection(u"SETTINGS"));
    EXPECT_TRUE(doc.hasKey(u"settings", u"VOLUME"));
    // Of the duplicate keys Volume and volume, the first in the file wins, giving 80 rather than
    // 99.
    EXPECT_EQ(doc.readInteger(u"settings", u"VOLUME", -1), 80);  // first of two equal keys
    // Spaces outside the quotes are trimmed and those inside are kept.
    EXPECT_EQ(doc.readString(u"Settings", u"Name"), QStringLiteral("  quoted  "));
    EXPECT_EQ(doc.readString(u"Settings", u"Single"), QStringLiteral("x"));
    // Mismatched outer quotes are not a pair, so both characters stay in the value.
    EXPECT_EQ(doc.readString(u"Settings", u"Mixed"), QStringLiteral("\"a'"));
    // Quotes that are not at both ends are left alone.
    EXPECT_EQ(doc.readString(u"Settings", u"Inner"), QStringLiteral("a \"b\" c"));
    EXPECT_EQ(doc.readInteger(u"Settings", u"Hex", 0), 31);
    // A value that does not parse as an integer gives the caller's default.
    EXPECT_EQ(doc.readInteger(u"Settings", u"Bad", 5), 5);
    // Any nonzero integer reads as true and zero as false.
    EXPECT_TRUE(doc.readBool(u"Settings", u"Flag", false));
    EXPECT_FALSE(doc.readBool(u"Settings", u"Zero", true));
    // An unparseable value keeps the default for booleans too.
    EXPECT_TRUE(doc.readBool(u"Settings", u"Bad", true));
    EXPECT_EQ(doc.readString(u"Settings", u"Missing", QStringLiteral("fb")), QStringLiteral("fb"));
    EXPECT_EQ(doc.readString(u"Other", u"K"), QStringLiteral("v"));
    EXPECT_EQ(doc.readString(u"Nowhere", u"k", QStringLiteral("fb")), QStringLiteral("fb"));
    // Section names are reported as first written, not folded to one case.
    EXPECT_EQ(doc.sectionNames(), (QStringList{QStringLiteral("Settings"), QStringLiteral("other")}));
}

TEST(IniDocumentTest, LongValuesAreCutTo2047Characters) {
    const QString longValue(5000, QLatin1Char('x'));
    const IniDocument doc = IniDocument::parse(QStringLiteral("[s]\nk=") + longValue + u'\n');
    // A 5000-character value comes back cut to kIniMaxValueLength characters.
    EXPECT_EQ(doc.readString(u"s", u"k").size(), kIniMaxValueLength);
}

TEST(IniDocumentTest, GarbageLinesAreSkippedButKept) {
    const QString text = QStringLiteral(
        "junk before sections\r\n"
        "[broken\r\n"
        "=novalue\r\n"
        "; comment=not a key\r\n"
        "[s]\r\n"
        "no equals sign\r\n"
        "k=v\r\n");
    IniDocument doc = IniDocument::parse(text);
    // The section has only the key k. "no equals sign" is not a key, and the lines before [s]
    // belong to no section.
    EXPECT_EQ(doc.keyNames(u"s"), QStringList{QStringLiteral("k")});
    // A header with no closing bracket does not open a section.
    EXPECT_FALSE(doc.hasSection(u"broken"));
    // Every line, junk included, is kept, so toText returns the input unchanged.
    EXPECT_EQ(doc.toText(), text);
}

TEST(IniDocumentTest, RewriteKeepsOrderAndAppendsNewKeysAndSections) {
    IniDocument doc = IniDocument::parse(
        u"; header comment\r\n"
        u"[A]\r\n"
        u"one=1\r\n"
        u"Two=2\r\n"
        u"\r\n"
        u"[B]\r\n"
        u"x=y\r\n");
    doc.writeInteger(u"a", u"TWO", 22);    // in place, name as it stood
    doc.writeString(u"A", u"three", QStringLiteral("3"));  // after the last key of A
    doc.writeBool(u"C", u"flag", true);    // new section at the end
    doc.writeString(u"b", u"x", QStringLiteral("z"));
    // A new key goes after the last key of its section, before the blank line. A new section is
    // appended after all existing lines, and a boolean is written as 1.
    EXPECT_EQ(doc.toText(), QStringLiteral("; header comment\r\n"
                                           "[A]\r\n"
                                           "one=1\r\n"
                                           "Two=22\r\n"
                                           "three=3\r\n"
                                           "\r\n"
                                           "[B]\r\n"
                                           "x=z\r\n"
                                           "[C]\r\n"
                                           "flag=1\r\n"));
    // Deletion and erasure match names regardless of case, as reads do.
    doc.deleteKey(u"A", u"ONE");
    doc.eraseSection(u"b");
    EXPECT_FALSE(doc.hasKey(u"A", u"one"));
    EXPECT_FALSE(doc.hasSection(u"B"));
    // Re-parsing the edited text still finds the appended key, so the edits leave well-formed
    // text.
    EXPECT_EQ(IniDocument::parse(doc.toText()).readInteger(u"c", u"FLAG", 0), 1);
}

TEST(IniDocumentTest, DecodesByByteOrderMark) {
    const QString text = QStringLiteral("[Player]\r\n1=Воспроизвести\r\n");
    // The UTF-16 bytes are QString's own 16-bit units copied after an FF FE mark.
    const QByteArray utf16 = QByteArray("\xFF\xFE", 2) +
                             QByteArray(reinterpret_cast<const char*>(text.utf16()),
                                        text.size() * 2);
    const QByteArray cp1251 = "[Player]\r\n1=\xC2\xEE\xF1\xEF\xF0\xEE\xE8\xE7\xE2\xE5\xF1\xF2\xE8\r\n";
    // The same text is given as plain UTF-8, UTF-8 with a mark, UTF-16 with a mark and legacy
    // bytes; each must decode to the same value.
    for (const QByteArray& bytes : {text.toUtf8(), QByteArray("\xEF\xBB\xBF") + text.toUtf8(),
                                    utf16, cp1251}) {
        EXPECT_EQ(IniDocument::fromBytes(bytes).readString(u"player", u"1"),
                  QStringLiteral("Воспроизвести"));
    }
}

TEST(IniFileTest, MissingFileReadsEmptyAndSaveIsAtomicAndRoundTrips) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    // A path with no file behaves as an empty document, so reads give their defaults.
    IniFile missing(path);
    EXPECT_EQ(missing.readInteger(u"Settings", u"Vol", 7), 7);
    missing.writeInteger(u"Settings", u"Vol", 55);
    missing.writeString(u"Settings", u"Name", QStringLiteral("Вася"));
    QString error;
    // save creates the file, and on failure the reason is printed with the assertion.
    ASSERT_TRUE(missing.save(&error)) << error.toStdString();

    IniFile reread(path);
    EXPECT_EQ(reread.readInteger(u"settings", u"vol", 0), 55);
    EXPECT_EQ(reread.readString(u"settings", u"name"), QStringLiteral("Вася"));
    // Only the target remains after saving, with no temporary left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("settings.ini")});
}

TEST(IniFileTest, UnicodeFileIsWrittenBackInItsEncoding) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("u.ini"));
    const QString text = QStringLiteral("[s]\r\nk=v\r\n");
    ASSERT_TRUE(test::writeFileBytes(
        path, QByteArray("\xFF\xFE", 2) +
                  QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2)));
    IniFile file(path);
    file.writeString(u"s", u"k", QStringLiteral("w"));
    ASSERT_TRUE(file.save());
    const QByteArray bytes = test::readFileBytes(path);
    ASSERT_GE(bytes.size(), 2);
    // The FF FE mark survives the save, showing the file was rewritten as UTF-16.
    EXPECT_EQ(bytes.left(2), QByteArray("\xFF\xFE", 2));
    EXPECT_EQ(IniFile(path).readString(u"s", u"k"), QStringLiteral("w"));
}

}  // namespace
}  // namespace quira
