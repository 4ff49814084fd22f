/*
 * Tests the settings model. It covers the fixed orders in which keys are read and written, and the
 * fallbacks of a default Settings. It also covers how bad or out-of-range values are clamped or
 * rejected, how saving keeps the rest of an existing file, and how damaged files load. The
 * expected orders are spelled out here as plain strings. sampleValue makes a typed value for every
 * key, so a run through readSettings, saveSettingsFile and loadSettingsFile can be compared key by
 * key and as whole Settings values.
 */
#include "core/shell/settings_model.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/common/paths.h"
#include "support/test_support.h"

namespace quira {
namespace {

// The two orders as the file format fixes them, written out independently of
// the model's own tables.
QStringList expectedReadOrder() {
    // Split on single spaces: the literal must keep exactly one space between names, or empty
    // entries appear.
    QStringList keys = QStringLiteral(
        "Top Left SFX Sinchronize SinchronizePath MinTop MinLeft MinHeight 7Top 7Left 7Height "
        "2Top 2Left 2Height 8Top 8Left 8Height Volume AutoCut Genre1 Genre6 Genre7 Genre8 "
        "Genre9 DeleteOff History Stolbec Sploch SmenVis SmenVisTime JustIspoln JustGenre "
        "JustAlbum TagsCut TimeCut EventCut CutMinute CutSecond CutFolder ShowBar "
        "OllTimeShowBar BarTime Skin Lng SkinA Float32 AutoEQ AutoUp SpectrumPick "
        "EQGenre1 EQProf1 EQGenre2 EQProf2 EQGenre3 EQProf3 EQGenre4 EQProf4 EQGenre5 EQProf5 "
        "EQGenre6 EQProf6 BalancePos EQ1 EQ2 EQ3 EQ4 EQ5 EQ6 EQ7 EQ8 EQ9 EQ10 Vklad VkladSeti "
        "VkladRadio SpectrumSpeed SpectrumWidth SFXName PL Fav").split(u' ');
    return keys;
}

// Unlike the read order, this one includes LngName and AutoPlay, which are written but never read.
QStringList expectedWriteOrder() {
    return QStringLiteral(
        "Top Left SFX MinTop MinLeft MinHeight 7Top 7Left 7Height 2Top 2Left 2Height AutoUp "
        "Sinchronize SinchronizePath 8Top 8Left 8Height JustIspoln JustGenre JustAlbum Volume "
        "AutoCut Genre1 Genre6 Genre7 Genre8 Genre9 DeleteOff History Stolbec Sploch SmenVis "
        "SmenVisTime TagsCut TimeCut EventCut CutMinute SFXName CutSecond CutFolder ShowBar "
        "OllTimeShowBar BarTime SkinA Skin Lng LngName Float32 AutoPlay SpectrumPick AutoEQ "
        "EQGenre1 EQProf1 EQGenre2 EQProf2 EQGenre3 EQProf3 EQGenre4 EQProf4 EQGenre5 EQProf5 "
        "EQGenre6 EQProf6 BalancePos EQ1 EQ2 EQ3 EQ4 EQ5 EQ6 EQ7 EQ8 EQ9 EQ10 PL Fav Vklad "
        "VkladSeti VkladRadio SpectrumSpeed SpectrumWidth").split(u' ');
}

// A value of the right type for every key, different from every fallback.
QString sampleValue(const QString& key) {
    SettingType type{};
    // A key without a known type is reported by name.
    EXPECT_TRUE(settingType(key, &type)) << key.toStdString();
    switch (type) {
    case SettingType::Boolean:
        // Key length decides the value, for example "Top" (3) gives 1 and "Volume" (6) gives 0.
        return QStringLiteral("%1").arg(key.size() % 2);  // a mix of 0 and 1
    case SettingType::Integer:
        // Within every range (the spectrum's speed starts at 10).
        return QString::number(key == u"SpectrumSpeed" ? 40 : 3 + key.size() % 3);
    case SettingType::String:
        // CutFolder gets a trailing slash because the model adds one, so the round trip compares
        // equal.
        return key == u"CutFolder" ? QStringLiteral("/rec/") : QStringLiteral("v-") + key;
    }
    return {};
}

// One "key=value" line per key, in the order given.
IniDocument documentWithAllKeys(QStringList keys) {
    QString text = QStringLiteral("[Settings]\r\n");
    for (const QString& key : keys) {
        text += key + u'=' + sampleValue(key) + QStringLiteral("\r\n");
    }
    return IniDocument::parse(text);
}

QStringList keysInFileOrder(const QByteArray& bytes) {
    return IniDocument::fromBytes(bytes).keyNames(kSettingsSection);
}

TEST(SettingsModelTest, ReadsEveryKeyInItsOrderAndWritesInTheCloseOrder) {
    EXPECT_EQ(settingsReadOrder(), expectedReadOrder());
    EXPECT_EQ(settingsWriteOrder(), expectedWriteOrder());

    // A file written by hand with the keys shuffled: the model still reads
    // them in its own order and takes every one.
    QStringList shuffled = expectedReadOrder();
    // The report still matches the read order, so readSettings walks its own table, not the file.
    std::reverse(shuffled.begin(), shuffled.end());
    Settings settings;
    const SettingsReadReport report = readSettings(documentWithAllKeys(shuffled), settings);
    EXPECT_EQ(report.applied, expectedReadOrder());
    EXPECT_TRUE(report.missing.isEmpty());
    EXPECT_TRUE(report.rejected.isEmpty());

    // A new file gets the keys in the close order, with the values read.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    // With no file at the path, the keys are written in the write order.
    ASSERT_TRUE(saveSettingsFile(path, settings));
    const QByteArray bytes = test::readFileBytes(path);
    EXPECT_EQ(keysInFileOrder(bytes), expectedWriteOrder());
    const IniDocument written = IniDocument::fromBytes(bytes);
    for (const QString& key : expectedReadOrder()) {
        EXPECT_EQ(written.value(kSettingsSection, key), sampleValue(key)) << key.toStdString();
    }
    // Checks the raw bytes: CR LF line ends, no spaces around "=", and both bands at 3 from
    // sampleValue.
    EXPECT_TRUE(bytes.contains("\r\nEQ3=3\r\nEQ4=3\r\n"));

    Settings reread;
    loadSettingsFile(path, reread);
    EXPECT_EQ(reread, settings);
}

TEST(SettingsModelTest, FallbacksAreTheControlsDesignState) {
    const Settings s;
    EXPECT_EQ(s.volume, 100);
    EXPECT_TRUE(s.autoCut);
    EXPECT_EQ(s.genres, (std::array<QString, 5>{QStringLiteral("Rock"), QStringLiteral("Pop"),
                                                  QStringLiteral("Rap"), QStringLiteral("Blues"),
                                                  QStringLiteral("Dance")}));
    EXPECT_TRUE(s.stolbec && !s.sploch && s.tagsCut && !s.timeCut && !s.eventCut);
    EXPECT_EQ(s.smenVisTime, QStringLiteral("10"));
    EXPECT_EQ(s.barTime, QStringLiteral("3"));
    EXPECT_EQ(s.cutFolder, desktopFolder());
    EXPECT_TRUE(s.float32 && s.autoEQ && !s.autoUp && !s.history);
    EXPECT_EQ(s.spectrumSpeed, 30);
    EXPECT_EQ(s.spectrumWidth, 5);
    // All equaliser bands start at 0, and -1 for PL and Fav means nothing is selected.
    EXPECT_EQ(s.eq, (std::array<int, 10>{}));
    EXPECT_EQ(s.pl, -1);
    EXPECT_EQ(s.fav, -1);
}

TEST(SettingsModelTest, ARemovedKeyKeepsItsValueAndGarbageIsRejected) {
    // Every band set but the third, as if a user deleted the line.
    QString text = QStringLiteral("[Settings]\n");
    for (int band = 1; band <= 10; ++band) {
        if (band != 3) {
            text += QStringLiteral("EQ%1=%2\n").arg(band).arg(band);
        }
    }
    Settings s;
    SettingsReadReport report = readSettings(IniDocument::parse(text), s);
    // EQ3 keeps its earlier value 0 and is listed as missing.
    EXPECT_EQ(s.eq, (std::array<int, 10>{1, 2, 0, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_TRUE(report.missing.contains(QStringLiteral("EQ3")));

    struct Case {
        const char* line;
        std::function<bool(const Settings&)> holds;
    };
    const Settings before;
    // Each row is parsed into a fresh Settings. Text that is not a number, or one too big for int,
    // leaves the field alone. Out-of-range numbers are clamped, for example Volume 250 to 100 and
    // EQ 99 to 15. "$6" reads as 6 while Vklad=7 gives 0. An empty CutFolder falls back to the
    // desktop folder, and quotes and outer spaces are stripped.
    const Case cases[] = {
        {"Volume=loud", [&](const Settings& x) { return x.volume == before.volume; }},
        {"Volume=250", [](const Settings& x) { return x.volume == 100; }},
        {"Volume=-4", [](const Settings& x) { return x.volume == 0; }},
        {"EQ7=99", [](const Settings& x) { return x.eq[6] == 15; }},
        {"BalancePos=-11", [](const Settings& x) { return x.balancePos == -10; }},
        {"SpectrumSpeed=0", [](const Settings& x) { return x.spectrumSpeed == 10; }},
        {"Vklad=7", [](const Settings& x) { return x.vklad == 0; }},
        {"Vklad=$6", [](const Settings& x) { return x.vklad == 6; }},
        {"History=2", [](const Settings& x) { return x.history; }},
        {"AutoCut=0x0", [](const Settings& x) { return !x.autoCut; }},
        {"AutoCut=yes", [](const Settings& x) { return x.autoCut; }},
        {"Top=99999999999", [&](const Settings& x) { return x.top == before.top; }},
        {"CutFolder=", [](const Settings& x) { return x.cutFolder == desktopFolder(); }},
        {"CutFolder=/music/rec", [](const Settings& x) { return x.cutFolder == u"/music/rec/"; }},
        {"Genre6=  \"Hard Rock\"  ", [](const Settings& x) { return x.genres[1] == u"Hard Rock"; }},
        {"LngName=Other.lng", [](const Settings& x) { return x.lngName.isEmpty(); }},
        {"AutoPlay=1", [](const Settings& x) { return !x.autoPlay; }},
        {"sfx=4", [](const Settings& x) { return x.sfx == 4; }},  // names ignore case
    };
    for (const Case& c : cases) {
        Settings x;
        // The lowercase section name matches as well.
        const QString oneLine = QStringLiteral("[settings]\n") + QString::fromUtf8(c.line);
        readSettings(IniDocument::parse(oneLine), x);
        EXPECT_TRUE(c.holds(x)) << c.line;
    }
}

TEST(SettingsModelTest, WritingKeepsTheRestOfTheFileAndTheKeysInPlace) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    ASSERT_TRUE(test::writeFileBytes(
        path, "; mine\r\n[Other]\r\nX=1\r\n[Settings]\r\nVolume=5\r\nMyKey=kept\r\n"));
    Settings s;
    s.volume = 42;
    s.sfx = -1;  // no plug-in chosen
    s.genres[0] = QStringLiteral("Line\r\nVolume=0");
    ASSERT_TRUE(saveSettingsFile(path, s));
    const QByteArray bytes = test::readFileBytes(path);
    // The comment, the other section and the unknown MyKey survive, and Volume is updated in its
    // own place rather than appended.
    EXPECT_TRUE(bytes.startsWith(
        "; mine\r\n[Other]\r\nX=1\r\n[Settings]\r\nVolume=42\r\nMyKey=kept\r\n"))
        << bytes.constData();
    const IniDocument doc = IniDocument::fromBytes(bytes);
    // The sfx of -1 set above is stored as 1.
    EXPECT_EQ(doc.value(kSettingsSection, u"SFX"), QStringLiteral("1"));
    // A line break in a value cannot smuggle a key into the file.
    EXPECT_EQ(doc.value(kSettingsSection, u"Genre1"), QStringLiteral("Line  Volume=0"));
    // CR and LF each became a space, giving two spaces, so the only Volume key is the original
    // one.
    EXPECT_EQ(doc.keyNames(kSettingsSection).count(QStringLiteral("Volume")), 1);
}

TEST(SettingsModelTest, HostileFilesLoadWhatTheyCan) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    QByteArray bytes;
    bytes += "garbage without equals\r\n=value without key\r\n[[[\r\n[Settings\r\n";
    bytes += "[Settings]\r\nVolume=33\r\nVolume=77\r\n";  // the first one counts
    // A value of one million characters.
    bytes += "Genre1=" + QByteArray(1 << 20, 'x') + "\r\n";
    bytes += "Genre6=\xC0\xC1\xFF\xFE broken\r\n";  // not UTF-8: the legacy code page
    bytes += "History=1\r\n";
    bytes += QByteArray("EQ2=\x00\r\n", 7);  // a NUL ends the text: nothing after it is read
    bytes += "EQ4=9\r\n";
    ASSERT_TRUE(test::writeFileBytes(path, bytes));

    Settings s;
    const SettingsReadReport report = loadSettingsFile(path, s);
    EXPECT_EQ(s.volume, 33);
    // The over-long value is cut to kIniMaxValueLength characters.
    EXPECT_EQ(s.genres[0], QString(kIniMaxValueLength, u'x'));
    EXPECT_TRUE(s.genres[1].endsWith(QStringLiteral(" broken")));
    EXPECT_TRUE(s.history);
    // EQ4 comes after the NUL, so it is never read and stays 0.
    EXPECT_EQ(s.eq[3], 0);
    EXPECT_TRUE(report.rejected.contains(QStringLiteral("EQ2")));

    // And written back whole, without the garbage growing or getting lost.
    s.sfx = 2;
    ASSERT_TRUE(saveSettingsFile(path, s));
    Settings again;
    loadSettingsFile(path, again);
    EXPECT_EQ(again, s);

    // Lone or cut-off BOMs, a file with no final line break, all NULs and a run of brackets.
    // Loading only has to return with a non-negative volume.
    for (const QByteArray& raw : {QByteArray("\xFF\xFE"), QByteArray("\xFE\xFF\x00"),
                                  QByteArray("\xEF\xBB\xBF[Settings]\nVolume=1"),
                                  QByteArray(4096, '\0'), QByteArray(70000, '[')}) {
        ASSERT_TRUE(test::writeFileBytes(path, raw));
        Settings y;
        loadSettingsFile(path, y);
        EXPECT_GE(y.volume, 0);
    }
}

// With no file, every key is reported missing in read order, and even a field set beforehand keeps
// its value.
TEST(SettingsModelTest, MissingFileChangesNothing) {
    Settings s;
    s.top = 7;
    const SettingsReadReport report =
        loadSettingsFile(QStringLiteral("/nonexistent/settings.ini"), s);
    EXPECT_EQ(s, [] {
        Settings t;
        t.top = 7;
        return t;
    }());
    EXPECT_TRUE(report.applied.isEmpty());
    EXPECT_EQ(report.missing, expectedReadOrder());
}

}  // namespace
}  // namespace quira
