// The engine's pure routines: time texts, error texts, supported names,
// stream titles from metadata, presets and the band list.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/engine/bass_deck_fx.h"
#include "support/test_support.h"

namespace quira {
namespace {

// Rounding is half to even, so 58.5 shows as 00:58 and 59.5 as 01:00. From 3600 s an unpadded hour
// field is added. Negative times show 00:00.
TEST(SecondsToTimeText, FormatsMinutesAndHoursWithHalvesToEven) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "00:00"},      {58.5, "00:58"},   {59.5, "01:00"},       {187, "03:07"},
        {3599, "59:59"},   {3600, "1:00:00"}, {3725, "1:02:05"},     {36000, "10:00:00"},
        {-5, "00:00"},     {0.4, "00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SecondsToTimeText(c.seconds), QLatin1String(c.text)) << c.seconds;
    }
}

TEST(BassErrorText, NamesKnownCodesAndOnlyNumbersOthers) {
    // Codes the table knows get their name before the number in parentheses. Any other code gets
    // an empty name, as in " (10)".
    EXPECT_EQ(BassErrorText(41), QStringLiteral("BASS_ERROR_FILEFORM (41)"));
    EXPECT_EQ(BassErrorText(0), QStringLiteral("BASS_OK (0)"));
    EXPECT_EQ(BassErrorText(-1), QStringLiteral("BASS_ERROR_UNKNOWN (-1)"));
    EXPECT_EQ(BassErrorText(45), QStringLiteral("BASS_ERROR_ENDED (45)"));
    EXPECT_EQ(BassErrorText(10), QStringLiteral(" (10)"));
    EXPECT_EQ(BassErrorText(2000), QStringLiteral(" (2000)"));
}

TEST(IsSupportedFile, TestsTheExtensionAgainstTheSupportedMasks) {
    // A program folder without add-ons: the core formats only.
    QTemporaryDir empty;
    // An empty program dir means no add-ons are found, so only the core formats count.
    qputenv("QUIRA_PROGRAM_DIR", empty.path().toUtf8());
    LoadPlugins();
    qunsetenv("QUIRA_PROGRAM_DIR");
    const struct {
        const char* name;
        bool supported;
    } cases[] = {
        {"song.mp3", true},  {"SONG.MP3", true},    {"/a/b/track.ogg", true}, {"x.aiff", true},
        {"tune.xm", true},   {"tune.it", true},     {"x.mp", true},           {"noext", false},
        {"", false},         {"   ", false},        {"a.flac", false},        {"a.txt", false},
        {"dir.mp3/file", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSupportedFile(QString::fromUtf8(c.name)), c.supported) << c.name;
    }
    EXPECT_TRUE(OpenDialogFilter.startsWith(QStringLiteral("All Formats|*.mp3;")));
    EXPECT_TRUE(OpenDialogFilter.endsWith(QStringLiteral("|All Files|*.*")));
    // Without add-ons no extra masks are collected.
    EXPECT_TRUE(PluginExts.isEmpty());

    // With the add-ons next to the binaries, their masks join in.
    LoadPlugins();
    EXPECT_TRUE(PluginExts.contains(QStringLiteral("*.flac"))) << PluginExts.toStdString();
    EXPECT_TRUE(IsSupportedFile(QStringLiteral("a.flac")));
    // Once add-on masks exist, the dialog filter gains an "Other" group.
    EXPECT_TRUE(OpenDialogFilter.contains(QStringLiteral("|Other (;")));
}

TEST(Presets, EighteenNamedCurves) {
    QStringList names{QStringLiteral("stale")};
    // The list is replaced, not appended to: the stale entry is gone and 18 names remain.
    FillPresetNames(names);
    ASSERT_EQ(names.size(), 18);
    EXPECT_EQ(names.front(), QStringLiteral("Default"));
    EXPECT_EQ(names[11], QStringLiteral("NewAge"));
    EXPECT_EQ(names.back(), QStringLiteral("Speech"));
    EXPECT_EQ(PresetLevel(2, 0), 6);
    EXPECT_EQ(PresetLevel(14, 9), -6);
    EXPECT_EQ(PresetLevel(13, 6), -5);
    for (int band = 0; band < 10; ++band) {
        // Presets 12 and 17 share one curve, and preset 0 is flat on all ten bands.
        EXPECT_EQ(PresetLevel(12, band), PresetLevel(17, band));
        EXPECT_EQ(PresetLevel(0, band), 0);
    }
}

TEST(TIntList, IndexOfRemembersTheLastIndex) {
    TIntList list;
    list.Add(5);
    list.Add(7);
    list.Add(5);
    // indexOf returns the first match and stores it in lastind, or -1 when nothing matches.
    EXPECT_EQ(list.indexOf(5), 0);
    EXPECT_EQ(list.lastind, 0);
    EXPECT_EQ(list.indexOf(7), 1);
    EXPECT_EQ(list.lastind, 1);
    EXPECT_EQ(list.indexOf(9), -1);
    EXPECT_EQ(list.lastind, -1);
    list.Wc(1, 70);
    EXPECT_EQ(list.Rc(1), 70);
}

}  // namespace
}  // namespace quira
