// The information panel on the offscreen platform: fades, the seconds
// counter, the first title after start, and the pointer.

#include "app/shell/info_panel.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "core/shell/now_playing.h"
#include "core/shell/transport_inputs.h"

namespace quira {
namespace {

using Phase = InfoPanelLife::Phase;

// Ticks the fade timer until the fade is over; returns the ticks taken.
int fadeThrough(Form5& panel) {
    // The 100-tick cap stops a fade timer that never stops from looping forever.
    int ticks = 0;
    while (panel.fadeTimerActive() && ticks < 100) {
        panel.fadeTick();
        ++ticks;
    }
    return ticks;
}

// A bar time of "3" is traced through fade-in, hold and fade-out by calling the tick methods by
// hand.
TEST(InfoPanel, FadesInHoldsForBarTimeAndFadesOut) {
    Form5 panel;
    // A pointer far off screen keeps the pointer check from ever hiding the panel.
    panel.setPointerSource([] { return QPoint(-1000, -1000); });
    panel.setTrack(QStringLiteral("Artist"), QStringLiteral("Title"), QStringLiteral("3"),
                   QImage());
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(panel.height(), Form5::kHeight);
    EXPECT_EQ(panel.width(), QGuiApplication::primaryScreen()->geometry().width());
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(panel.fadeTimerActive());
    EXPECT_FALSE(panel.pointerTimerActive());

    panel.showPanel(false);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.life().alpha(), 0);
    EXPECT_TRUE(panel.fadeTimerActive());
    panel.fadeTick();
    EXPECT_EQ(panel.life().alpha(), 10);
    // Opacity follows alpha over 255.
    EXPECT_NEAR(panel.windowOpacity(), 10 / 255.0, 0.01);
    // Alpha rises 10 per tick, so after the first tick it takes 21 more to go from 10 to 220.
    EXPECT_EQ(fadeThrough(panel), 21);
    EXPECT_EQ(panel.life().alpha(), 220);
    EXPECT_EQ(panel.life().phase(), Phase::Holding);
    EXPECT_FALSE(panel.fadeTimerActive());
    EXPECT_TRUE(panel.secondTimerActive());

    panel.secondTick();
    panel.secondTick();
    // Two ticks leave the counter at 2, short of the 3-second hold.
    EXPECT_EQ(panel.life().counter(), 2);
    EXPECT_EQ(panel.life().phase(), Phase::Holding);
    panel.secondTick();
    EXPECT_EQ(panel.life().phase(), Phase::FadingOut);
    EXPECT_FALSE(panel.secondTimerActive());
    // Fading out takes 22 steps of 10 to go from 220 to 0, and then the panel hides and every
    // timer stops.
    EXPECT_EQ(fadeThrough(panel), 22);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(panel.fadeTimerActive());
    EXPECT_FALSE(panel.secondTimerActive());
    EXPECT_FALSE(panel.pointerTimerActive());
}

// Here a one-second bar time runs on real timers, with nothing ticked by hand.
TEST(InfoPanel, RealTimersCloseThePanelOnTheirOwn) {
    Form5 panel;
    panel.setPointerSource([] { return QPoint(-1000, -1000); });
    panel.setTrack(QStringLiteral("Artist"), QStringLiteral("Title"), QStringLiteral("1"),
                   QImage());
    panel.showPanel(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.life().phase() == Phase::Holding; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.isVisible(); }, 5000));
    EXPECT_FALSE(panel.fadeTimerActive() || panel.secondTimerActive() ||
                 panel.pointerTimerActive());
}

TEST(InfoPanel, AllTheTimeStaysAndAnOddBarTimeFallsBackToThreeSeconds) {
    Form5 panel;
    panel.setPointerSource([] { return QPoint(-1000, -1000); });
    // "x7" is not a number, which is the case where the hold falls back to 3 seconds.
    panel.setTrack(QStringLiteral("A"), QStringLiteral("T"), QStringLiteral("x7"), QImage());
    panel.showPanel(true);
    fadeThrough(panel);
    // With showPanel(true) no seconds timer starts, so the ten ticks below do not close the panel.
    EXPECT_FALSE(panel.secondTimerActive());
    for (int i = 0; i < 10; ++i) {
        panel.secondTick();
    }
    EXPECT_TRUE(panel.isVisible());
    panel.closePanel();
    // Reopening with false shows the hold that the bad bar time produced.
    panel.showPanel(false);
    EXPECT_EQ(panel.life().holdSeconds(), 3);
}

TEST(InfoPanel, GetsOutOfThePointersWay) {
    Form5 panel;
    QPoint pointer(-1000, -1000);
    panel.setPointerSource([&] { return pointer; });
    panel.setTrack(QStringLiteral("A"), QStringLiteral("T"), QStringLiteral("3"), QImage());
    panel.showPanel(false);
    fadeThrough(panel);
    const QRect r = panel.frameGeometry();
    // A point 30 pixels below the bottom edge still counts as being over the panel, while 200
    // below does not.
    pointer = QPoint(r.left() + 10, r.bottom() + 30);  // just below the panel counts
    panel.pointerTick();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(panel.pointerTimerActive());

    // With "OllTimeShowBar" it hides while the pointer is there and comes back.
    panel.showPanel(true);
    fadeThrough(panel);
    panel.pointerTick();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_TRUE(panel.pointerTimerActive());  // looks on, to come back
    pointer = QPoint(r.left() + 10, r.bottom() + 200);
    panel.pointerTick();
    EXPECT_TRUE(panel.isVisible());
    // When the panel comes back it is at full alpha straight away, with no fade-in.
    EXPECT_EQ(panel.life().alpha(), 220);
}

TEST(InfoPanel, FirstTitleAfterStartNeverShowsItTheSecondDoes) {
    // The stub engine reports a playing radio stream whose title the test changes between calls.
    class OneEngine final : public TransportEngine {
    public:
        void play(const QString&) override {}
        void pause() override {}
        void stop() override {}
        int status() const override { return 1; }
        double secondsPosition() const override { return 0; }
        void setSecondsPosition(double) override {}
        double secondsLength() const override { return 0; }
        void setVolume(int) override {}
        void setBalance(int) override {}
        bool isRadio() const override { return true; }
        QString timePosition() const override { return {}; }
        QString timeLength() const override { return {}; }
        QString title() const override { return titleText; }
        QString fileName() const override { return QStringLiteral("http://x/"); }
        int kHz() const override { return 44100; }
        int kbps() const override { return 0; }
        QString channelsText() const override { return QStringLiteral("stereo"); }
        QString titleText;
    } engine;
    // Apart from the engine, every input is null or empty.
    NowPlaying model(NowPlaying::Inputs{&engine, nullptr, {}, {}, {}, {}, nullptr, {}, {}});
    Form5 panel;
    panel.setPointerSource([] { return QPoint(-1000, -1000); });
    model.OnShowPanel = [&] {
        panel.setTrack(model);
        panel.showPanel(false);
    };
    model.OnRefreshed = [&] { panel.setTrack(model); };
    engine.titleText = QStringLiteral("One - First");
    model.BassTitle();
    // The first title after start never opens the panel.
    EXPECT_FALSE(panel.isVisible());
    engine.titleText = QStringLiteral("Two - Second");
    model.BassTitle();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.titleText(), QStringLiteral("Two - Second"));
    // For this radio stream the test expects the artist field to read "Radio", with the whole
    // stream title in the title field.
    EXPECT_EQ(panel.artistText(), QStringLiteral("Radio"));
    EXPECT_EQ(panel.secondsText(), QStringLiteral("3"));
}

}  // namespace
}  // namespace quira
