// The now-playing refresh: labels, the scrolling line, the size label, the
// hints, the journal and the panel's first-title rule.

#include "core/shell/now_playing.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/tags/bass_deck_tag.h"
#include "fake_engine.h"
#include "support/audio_fixtures.h"
#include "support/test_support.h"

namespace quira {
namespace {

// Builds a NowPlaying over the fake engine, a real tag reader and a three-entry FakeList. The
// list, count, selection and options are read through lambdas on each call, so tests change the
// members directly. The clock lambda returns a fixed moment, so journal lines can be predicted.
class NowPlayingRig {
public:
    NowPlayingRig()
        : list(3),
          model(NowPlaying::Inputs{
              &engine, &tagReader, [this] { return &list; }, [this] { return list.count(); },
              [this] { return list.selected; }, [this] { return options; }, &journal, nullptr,
              [] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); }}) {
        // The panel and auto-equalizer hooks only count their calls.
        model.OnShowPanel = [this] { ++panelShows; };
        model.OnAutoEqualizer = [this] { ++autoEq; };
    }
    // Sets the engine up as if a file had started, then refreshes the model through BassTitle. The
    // stream title is cleared, so title() falls back to the path.
    void playFile(const QString& path) {
        engine.current = path;
        engine.streamTitle.clear();
        engine.state = 1;
        model.BassTitle();
    }
    void playStream(const QString& url, const QString& streamTitle) {
        engine.current = url;
        engine.streamTitle = streamTitle;
        engine.state = 1;
        model.BassTitle();
    }

    test::FakeEngine engine;
    TBassTag tagReader;
    test::FakeList list;
    NowPlayingOptions options;
    QStringList journal;
    NowPlaying model;
    int panelShows = 0;
    int autoEq = 0;
};

TEST(NowPlaying, FileWithoutTagsShowsTheMissingTagTextsAndTheDefaultCover) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plain.wav"));
    const QByteArray wav = test::toneWav(440, 0.5, 1.0);
    ASSERT_TRUE(test::writeFileBytes(path, wav));
    NowPlayingRig rig;
    rig.playFile(path);
    // An untagged file gets the built-in placeholder texts. The same numeric keys are checked
    // again below through a translating text source.
    EXPECT_EQ(rig.model.artist, NowPlayingBuiltInText(196));
    EXPECT_EQ(rig.model.title, NowPlayingBuiltInText(199));
    EXPECT_EQ(rig.model.album, NowPlayingBuiltInText(198));
    EXPECT_TRUE(rig.model.cover.isNull());
    EXPECT_EQ(rig.model.lineText,
              QStringLiteral(" ") + NowPlayingBuiltInText(196) + QStringLiteral(" - ") +
                  NowPlayingBuiltInText(199) + QStringLiteral(" .::. ") +
                  NowPlayingBuiltInText(198) +
                  QStringLiteral(" .::. 44100 Hz .::. stereo .::. 128 kbps  .::. ") +
                  NowPlayingBuiltInText(261) + QStringLiteral(" .::. ") +
                  NowPlayingBuiltInText(197) + QStringLiteral(" "));
    // The size is the byte count divided by 1048576, shown with two decimals and " MB".
    EXPECT_EQ(rig.model.sizeText, QStringLiteral("%1 MB").arg(wav.size() / 1048576.0, 0, 'f', 2));
    // countText ends with the list's entry count, which is 3 for the rig's list.
    EXPECT_EQ(rig.model.countText, NowPlayingBuiltInText(200) + QStringLiteral(" 3"));
    EXPECT_EQ(rig.model.sampleRateText, QStringLiteral("44100 Hz"));
    EXPECT_EQ(rig.model.bitRateText, QStringLiteral("128 kbps"));
    EXPECT_EQ(rig.model.panelArtist, rig.model.artist);

    // The language's texts replace the built-in ones.
    NowPlayingRig translated;
    // These inputs leave the list and option getters empty and pass a text source that wraps each
    // key in angle brackets. Every label then shows which key it came from.
    NowPlaying::Inputs in{&translated.engine,
                          &translated.tagReader,
                          {},
                          {},
                          {},
                          {},
                          nullptr,
                          [](int key) { return QStringLiteral("<%1>").arg(key); },
                          {}};
    // A separate model is built from these inputs; translated's own model is not used.
    NowPlaying model(in);
    translated.engine.current = path;
    translated.engine.state = 1;
    model.BassTitle();
    EXPECT_EQ(model.artist, QStringLiteral("<196>"));
    EXPECT_EQ(model.title, QStringLiteral("<199>"));
    EXPECT_EQ(model.album, QStringLiteral("<198>"));
    EXPECT_TRUE(model.lineText.contains(QStringLiteral("<261>")));
    EXPECT_TRUE(model.lineText.endsWith(QStringLiteral(" <197> ")));
}

TEST(NowPlaying, LanguageChangeComposesTheTextsAgainWithoutASecondRefresh) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plain.wav"));
    ASSERT_TRUE(test::writeFileBytes(path, test::toneWav(440, 0.5, 1.0)));
    NowPlayingRig rig;
    QString prefix = QStringLiteral("A");
    // prefix is captured by reference, so changing it later changes every text the model composes
    // from then on.
    rig.model.setText([&prefix](int key) { return prefix + QString::number(key); });
    rig.options.history = true;
    rig.list.selected = 1;
    rig.playFile(path);
    rig.playFile(path);  // the second title shows the panel
    ASSERT_EQ(rig.model.artist, QStringLiteral("A196"));
    // The counters are read after the two refreshes, so applyTexts can be shown to add none.
    const int refreshes = rig.model.refreshCount;
    const qsizetype lines = rig.journal.size();
    const int shows = rig.panelShows;

    prefix = QStringLiteral("B");
    rig.model.applyTexts();
    EXPECT_EQ(rig.model.artist, QStringLiteral("B196"));
    EXPECT_EQ(rig.model.title, QStringLiteral("B199"));
    EXPECT_EQ(rig.model.album, QStringLiteral("B198"));
    EXPECT_EQ(rig.model.panelArtist, QStringLiteral("B196"));
    EXPECT_TRUE(rig.model.lineText.contains(QStringLiteral("B261")));
    EXPECT_TRUE(rig.model.lineText.endsWith(QStringLiteral(" B197 ")));
    EXPECT_EQ(rig.model.countText, QStringLiteral("B200 3"));
    // With entry 1 selected, the hints name e0 before it and e2 after it.
    EXPECT_EQ(rig.model.previousHint, QStringLiteral("B275 [e0]"));
    EXPECT_EQ(rig.model.nextHint, QStringLiteral("B276 [e2]"));
    // Nothing but the texts: no refresh, no journal line, no panel.
    EXPECT_EQ(rig.model.refreshCount, refreshes);
    EXPECT_EQ(rig.journal.size(), lines);
    EXPECT_EQ(rig.panelShows, shows);
}

TEST(NowPlaying, StreamTitleChangeRefreshesTitleAndLineButNotTheSize) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plain.wav"));
    ASSERT_TRUE(test::writeFileBytes(path, test::toneWav(440, 0.5, 1.0)));
    NowPlayingRig rig;
    rig.playFile(path);
    const QString size = rig.model.sizeText;
    ASSERT_FALSE(size.isEmpty());

    // An http URL makes the fake engine report radio, so the model shows fixed radio texts plus
    // the stream title.
    rig.playStream(QStringLiteral("http://127.0.0.1:8000/radio.mp3"),
                   QStringLiteral("First - Song"));
    EXPECT_EQ(rig.model.artist, QStringLiteral("Radio"));
    EXPECT_EQ(rig.model.title, QStringLiteral("First - Song"));
    EXPECT_EQ(rig.model.year, QString());
    EXPECT_EQ(rig.model.bitRateText, QStringLiteral("Radio"));
    EXPECT_EQ(rig.model.memoText, QStringLiteral("Radio Stream\r\nFirst - Song"));
    EXPECT_TRUE(rig.model.cover.isNull());

    // Only the stream title changes, and the line repeats the radio label and the new title three
    // times.
    rig.playStream(QStringLiteral("http://127.0.0.1:8000/radio.mp3"),
                   QStringLiteral("Second - Tune"));
    EXPECT_EQ(rig.model.title, QStringLiteral("Second - Tune"));
    EXPECT_EQ(rig.model.panelTitle, QStringLiteral("Second - Tune"));
    EXPECT_EQ(
        rig.model.lineText,
        QStringLiteral(" Internet Radio .::. Second - Tune  .::. Internet Radio .::. Second - Tune "
                       " .::. Internet Radio .::. Second - Tune "));
    // The size text keeps the value from the file played before; the stream does not replace it.
    EXPECT_EQ(rig.model.sizeText, size);
}

TEST(NowPlaying, HintsFromThePlayingListKeepTheirTextAtTheEnds) {
    NowPlayingRig rig;
    rig.engine.current = QStringLiteral("http://x/");
    rig.model.previousHint = QStringLiteral("old previous");
    rig.model.nextHint = QStringLiteral("old next");
    rig.list.selected = 0;
    // The first entry has no previous entry, so previousHint keeps its old text while the next
    // hint names e1.
    rig.model.BassTitle();
    EXPECT_EQ(rig.model.previousHint, QStringLiteral("old previous"));
    EXPECT_EQ(rig.model.nextHint, NowPlayingBuiltInText(276) + QStringLiteral(" [e1]"));
    rig.list.selected = 2;
    rig.model.BassTitle();
    // The last entry has no next entry, so nextHint keeps e1 from the previous refresh, and the
    // previous hint also names e1.
    EXPECT_EQ(rig.model.previousHint, NowPlayingBuiltInText(275) + QStringLiteral(" [e1]"));
    EXPECT_EQ(rig.model.nextHint, NowPlayingBuiltInText(276) + QStringLiteral(" [e1]"));
    EXPECT_EQ(rig.model.currentEntryIndex, 2);
}

TEST(NowPlaying, HintTitleIsTheTextAfterTheLastBracket) {
    const struct {
        const char* line;
        const char* title;
    } cases[] = {
        {"[03:25] Artist - Song", "Artist - Song"},
        {"[Radio] http://host/radio", "http://host/radio"},
        {"[1:00:00] Live [2001] Song", "Song"},
        {"[CD] Track01", "Track01"},
        {"no bracket", "o bracket"},
    };
    // Besides the last ']', the character after it is dropped too. A line with no ']' loses only
    // its first character, so 'no bracket' becomes 'o bracket'.
    for (const auto& c : cases) {
        EXPECT_EQ(HintTitle(QString::fromUtf8(c.line)), QString::fromUtf8(c.title)) << c.line;
    }
}

TEST(NowPlaying, FirstTitleNeverShowsThePanelAndHooksFollowTheOptions) {
    NowPlayingRig rig;
    rig.engine.current = QStringLiteral("http://x/");
    rig.options.autoEQ = true;
    // The first refresh never shows the panel, yet the auto-equalizer hook runs on every refresh
    // while autoEQ is set. Two refreshes therefore give autoEq 2 and panelShows 1.
    rig.model.BassTitle();
    EXPECT_EQ(rig.panelShows, 0);
    rig.model.BassTitle();
    EXPECT_EQ(rig.panelShows, 1);
    EXPECT_EQ(rig.autoEq, 2);
    // With showBar and autoEQ off, neither hook runs, and panelSeconds still reads 3.
    rig.options.showBar = false;
    rig.options.autoEQ = false;
    rig.model.BassTitle();
    EXPECT_EQ(rig.panelShows, 1);
    EXPECT_EQ(rig.autoEq, 2);
    EXPECT_EQ(rig.model.panelSeconds, QStringLiteral("3"));
}

TEST(NowPlaying, JournalRecordsWithHistoryAndKeepsBelowFiveHundred) {
    NowPlayingRig rig;
    rig.playStream(QStringLiteral("http://x/"), QStringLiteral("Song A"));
    // history is off until the test sets it, so the first title is not written to the journal.
    EXPECT_TRUE(rig.journal.isEmpty());
    rig.options.history = true;
    rig.playStream(QStringLiteral("http://x/"), QStringLiteral("Song B"));
    ASSERT_EQ(rig.journal.size(), 1);
    // The expected line comes from JournalLine with the rig's fixed clock. The checks below accept
    // the hour with or without a leading zero.
    EXPECT_EQ(rig.journal.first(),
              JournalLine(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)), QStringLiteral("Song B")));
    EXPECT_TRUE(rig.journal.first().startsWith(u'['));
    EXPECT_TRUE(rig.journal.first().endsWith(QStringLiteral("] Song B")));
    EXPECT_TRUE(rig.journal.first().contains(QStringLiteral("05:06:07")) ||
                rig.journal.first().contains(QStringLiteral("5:06:07")));

    QStringList journal;
    for (int i = 0; i < 499; ++i) {
        journal << QString::number(i);
    }
    // Starting from 499 lines, adding one drops the oldest line ('0'). The journal stays at 499
    // lines with 'new' last.
    RecordJournalLine(journal, QStringLiteral("new"));
    EXPECT_EQ(journal.size(), 499);
    EXPECT_EQ(journal.first(), QStringLiteral("1"));
    EXPECT_EQ(journal.last(), QStringLiteral("new"));
}

}  // namespace
}  // namespace quira
