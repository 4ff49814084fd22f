// The main window's now-playing display, housekeeping timer and main menu on
// the offscreen platform, over the real engine: the
// texts come from the window's text table and follow a language change, the
// cover falls back to the default picture, the hints keep their text at the
// list's ends, the post timer follows the play state, a radio stream's new
// title refreshes the title and the line but not the size.

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include "app/playlist/playlist_list_model.h"
#include "app/shell/default_cover.h"
#include "app/shell/info_panel.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_transport.h"
#include "app/shell/secondary_windows.h"
#include "app/shell/skin_widgets.h"
#include "app/ui/MediaTrackBar.h"
#include "app/ui/TextMarquee.h"
#include "core/common/event_dispatcher.h"
#include "core/common/message_sink.h"
#include "core/engine/bass_deck_fx.h"
#include "core/playlist/m3uLite.h"
#include "core/shell/now_playing.h"
#include "core/shell/transport.h"
#include "core/tags/bass_deck_tag.h"
#include "core/ui/colors.h"
#include "support/audio_fixtures.h"
#include "support/icecast_source.h"
#include "support/test_support.h"

namespace quira {
namespace {

QString labelText(const TForm1& form, const char* section) {
    auto* label = qobject_cast<QLabel*>(form.sectionWidget(QString::fromLatin1(section)));
    return label ? label->text() : QStringLiteral("<no label>");
}

// A window with its transport over the engine (the test's PulseAudio null
// sink, or silent real-time playback without a server), and a playlist of
// generated WAV files (no tags) whose display titles are `titles`.
struct Rig {
    explicit Rig(const QStringList& titles) : form(m3u, fav, test::binFolder() + u'/'), deck(dispatcher) {
        for (int i = 0; i < titles.size(); ++i) {
            const QString path = dir.filePath(QStringLiteral("tone%1.wav").arg(i));
            test::writeFileBytes(path, test::toneWav(330.0 + 110.0 * i, 0.5, 1.5));
            m3u.Files << path;
            m3u.Titles << titles[i];
            m3u.Durations << QStringLiteral("2");
        }
        wiring = std::make_unique<MainWindowTransport>(form, deck, m3u, fav);
        form.FormCreate();
        form.playlistChanged();
    }
    ~Rig() { wiring.reset(); }

    bool pumpUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 5000; ++i) {
            dispatcher.drain();
            QApplication::processEvents();
            if (done()) {
                return true;
            }
            QThread::msleep(2);
        }
        return false;
    }
    bool playRow(int row) {
        SelectRow(form.playlistView(), row);
        const int before = wiring->nowPlaying().refreshCount;
        wiring->transport().ListBox1DblClick();
        return pumpUntil([&] { return wiring->nowPlaying().refreshCount > before && deck.Status() == 1; });
    }

    RecordingMessageSink sink;
    ScopedMessageSink scopedSink{&sink};
    QTemporaryDir dir;
    TM3UList m3u;
    TM3UList fav;
    ManualDispatcher dispatcher;
    TForm1 form;
    TBassDeckFX deck;
    std::unique_ptr<MainWindowTransport> wiring;
};

TEST(MainWindowNowPlaying, FileWithoutTagsShowsTheTableTextsAndTheDefaultCoverAndFollowsTheLanguage) {
    Rig rig({QStringLiteral("One"), QStringLiteral("Two")});
    TextTable& texts = rig.form.texts();
    texts.setText(196, QStringLiteral("No Artist"));
    texts.setText(199, QStringLiteral("No Title"));
    texts.setText(198, QStringLiteral("No Album"));
    texts.setText(261, QStringLiteral("No Genre"));
    texts.setText(197, QStringLiteral("The End"));
    rig.form.applyTexts();
    // A picture that is not the default one, to see the refresh replace it.
    QImage red(8, 8, QImage::Format_ARGB32);
    red.fill(Qt::red);
    rig.form.showCover(red);

    ASSERT_TRUE(rig.playRow(0));
    EXPECT_EQ(labelText(rig.form, "LabelIspoln"), QStringLiteral("No Artist"));
    EXPECT_EQ(labelText(rig.form, "LabelTitle"), QStringLiteral("No Title"));
    EXPECT_EQ(labelText(rig.form, "LabelAlbum"), QStringLiteral("No Album"));
    const QString line = rig.form.marquee()->Text();
    EXPECT_TRUE(line.startsWith(QStringLiteral(" No Artist - No Title .::. No Album .::. "))) << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral(" .::. No Genre .::. The End "))) << line.toStdString();
    EXPECT_EQ(rig.form.albumPicture()->image(), DefaultCoverPicture());
    EXPECT_EQ(labelText(rig.form, "LabelCount"), texts.text(200).trimmed() + QStringLiteral(" 2"));
    EXPECT_EQ(rig.wiring->transport().CurrentEntryIndex(), 0);

    // Another language: the same track's texts are composed again, without
    // a second refresh (no journal line, no panel).
    const int refreshes = rig.wiring->nowPlaying().refreshCount;
    texts.setText(196, QStringLiteral("Sans artiste"));
    texts.setText(261, QStringLiteral("Sans genre"));
    texts.setText(276, QStringLiteral("Suivant"));
    rig.form.applyTexts();
    EXPECT_EQ(labelText(rig.form, "LabelIspoln"), QStringLiteral("Sans artiste"));
    EXPECT_TRUE(rig.form.marquee()->Text().contains(QStringLiteral("Sans genre")));
    EXPECT_EQ(rig.form.button(SkinPictureId::Back)->toolTip(), QStringLiteral("Suivant [Two]"));
    EXPECT_EQ(rig.wiring->nowPlaying().refreshCount, refreshes);
}

TEST(MainWindowNowPlaying, TheFilesPictureReplacesTheDefaultCoverAndGoesWhenPlaybackStops) {
    Rig rig({QStringLiteral("Plain")});
    // An MP3 of the first tone with a red front cover.
    const QString mp3 = rig.dir.filePath(QStringLiteral("covered.mp3"));
    ASSERT_TRUE(test::encodeMp3(rig.m3u.Files[0], mp3));
    const QString png = rig.dir.filePath(QStringLiteral("red.png"));
    QImage red(16, 16, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    ASSERT_TRUE(red.save(png));
    TBassTag writer;
    writer.LoadFile(mp3);
    QString error;
    ASSERT_TRUE(writer.SavePictureByFile(png, false, &error)) << error.toStdString();
    rig.m3u.Files << mp3;
    rig.m3u.Titles << QStringLiteral("Covered");
    rig.m3u.Durations << QStringLiteral("2");
    rig.form.playlistChanged();

    ASSERT_TRUE(rig.playRow(1));
    const QImage shown = rig.form.albumPicture()->image();
    ASSERT_FALSE(shown.isNull());
    EXPECT_NE(shown, DefaultCoverPicture());
    EXPECT_EQ(QColor(shown.pixel(shown.width() / 2, shown.height() / 2)), QColor(255, 0, 0));

    // A file without a picture goes back to the default cover.
    ASSERT_TRUE(rig.playRow(0));
    EXPECT_EQ(rig.form.albumPicture()->image(), DefaultCoverPicture());

    // Once nothing plays, the position timer shows the default cover.
    ASSERT_TRUE(rig.playRow(1));
    ASSERT_NE(rig.form.albumPicture()->image(), DefaultCoverPicture());
    rig.wiring->transport().Image73Click();
    rig.wiring->timer1()->setInterval(1);
    EXPECT_TRUE(rig.pumpUntil([&] { return !rig.wiring->timer1()->isActive(); }));
    EXPECT_EQ(rig.form.albumPicture()->image(), DefaultCoverPicture());
}

TEST(MainWindowNowPlaying, HintsKeepTheirTextAtTheEndsAndNameTheTitleAfterTheLastBracket) {
    // Display lines are "[time] title": the hint names what follows the
    // line's last "]", even when the title has brackets of its own.
    Rig rig({QStringLiteral("Live [2001] First"), QStringLiteral("Middle"), QStringLiteral("Last [Remix] Song")});
    TSkinButton* previous = rig.form.button(SkinPictureId::Forward);
    TSkinButton* next = rig.form.button(SkinPictureId::Back);
    const QString plainPrevious = previous->toolTip();
    const QString plainNext = next->toolTip();
    ASSERT_FALSE(plainPrevious.isEmpty());

    ASSERT_TRUE(rig.playRow(0));
    EXPECT_EQ(previous->toolTip(), plainPrevious);  // no line before the first
    EXPECT_EQ(next->toolTip(), plainNext + QStringLiteral(" [Middle]"));

    ASSERT_TRUE(rig.playRow(2));
    EXPECT_EQ(previous->toolTip(), plainPrevious + QStringLiteral(" [Middle]"));
    EXPECT_EQ(next->toolTip(), plainNext + QStringLiteral(" [Middle]"));  // kept at the end
    EXPECT_EQ(rig.wiring->transport().CurrentEntryIndex(), 2);

    ASSERT_TRUE(rig.playRow(1));
    EXPECT_EQ(previous->toolTip(), plainPrevious + QStringLiteral(" [First]"));
    EXPECT_EQ(next->toolTip(), plainNext + QStringLiteral(" [Song]"));
}

TEST(MainWindowNowPlaying, PostTimerShowsThePlayStateAndTheBalanceReachesBothSliders) {
    Rig rig({QStringLiteral("One")});
    EXPECT_TRUE(rig.wiring->post()->isActive());
    EXPECT_EQ(rig.wiring->post()->interval(), 200);
    const SkinPictures& pictures = rig.form.skin().pictures;
    const QImage& playing = pictures.image(SkinPictureId::StatusPlay);
    const QImage& paused = pictures.image(SkinPictureId::StatusPause);
    const QImage& stopped = pictures.image(SkinPictureId::StatusStop);
    ASSERT_FALSE(playing.isNull());
    ASSERT_NE(playing, paused);
    ASSERT_NE(playing, stopped);
    TSkinPicture* status = rig.form.statusPicture();

    ASSERT_TRUE(rig.playRow(0));
    EXPECT_TRUE(rig.pumpUntil([&] { return status->image() == playing; }));
    rig.wiring->transport().pauseClick();
    EXPECT_TRUE(rig.pumpUntil([&] { return status->image() == paused; }));
    rig.wiring->transport().Image73Click();
    EXPECT_TRUE(rig.pumpUntil([&] { return status->image() == stopped; }));

    // The face's balance slider goes through the transport; the equalizer
    // page's slider follows.
    rig.form.balanceSlider()->setPosition(-4);
    emit rig.form.balanceSlider()->OnChange2();
    EXPECT_EQ(rig.wiring->transport().balance(), -4);
    EXPECT_EQ(rig.form.eqBalanceSlider()->Position(), -4);
}

TEST(MainWindowNowPlaying, MainMenuHoldsItsItemsInOrderAndOpensTheirWindows) {
    Rig rig({QStringLiteral("One")});
    windowFactory().setMaker(WindowId::Form5, [] { return new Form5; });
    SecondaryWindows windows(windowFactory(), rig.form.texts());
    rig.form.setWindows(&windows);
    rig.wiring->setWindows(&windows);
    rig.form.applyTexts();
    rig.form.show();
    QApplication::setActiveWindow(&rig.form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.form));

    auto* menu = rig.form.findChild<QMenu*>(QStringLiteral("PopupMenu1"));
    ASSERT_NE(menu, nullptr);
    QStringList items;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            items << action->text();
        }
    }
    EXPECT_EQ(items, (QStringList{QStringLiteral("О программе..."), QStringLiteral("Настройки..."),
                                  QStringLiteral("Свернуть"), QStringLiteral("Утилиты"),
                                  QStringLiteral("Справка..."), QStringLiteral("Выйти")}));
    emit rig.form.button(SkinPictureId::Menu)->clicked();
    EXPECT_TRUE(menu->isVisible());
    menu->hide();

    // "Настройки..." and Ctrl+P show the settings window; "О программе..."
    // the about window.
    QWidget* settingsWindow = windows.window(WindowId::Form8);
    QWidget* about = windows.window(WindowId::Form9);
    rig.form.findChild<QAction*>(QStringLiteral("N35"))->trigger();
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->windowModality(), Qt::ApplicationModal);
    about->hide();
    QApplication::setActiveWindow(&rig.form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.form));
    QTest::keyClick(&rig.form, Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(settingsWindow->isVisible());
    settingsWindow->hide();

    // The cover's context menu: the tag editor's window, the cover search,
    // and the settings through the main menu's item.
    auto* coverMenu = rig.form.findChild<QMenu*>(QStringLiteral("PopupMenuCover"));
    ASSERT_NE(coverMenu, nullptr);
    QStringList coverItems;
    for (QAction* action : coverMenu->actions()) {
        if (!action->isSeparator()) {
            coverItems << action->text();
        }
    }
    EXPECT_EQ(coverItems, (QStringList{QStringLiteral("Редактор тегов"), QStringLiteral("Поиск обложки"),
                                       QStringLiteral("Настройки"), QStringLiteral("О программе")}));
    rig.form.findChild<QAction*>(QStringLiteral("CoverSettings"))->trigger();
    EXPECT_TRUE(settingsWindow->isVisible());
    settingsWindow->hide();
    rig.form.findChild<QAction*>(QStringLiteral("CoverTagEditor"))->trigger();
    EXPECT_TRUE(windows.window(WindowId::Form2)->isVisible());
    windows.window(WindowId::Form2)->hide();

    // Playback keys reach the transport: Insert plays the selection.
    SelectRow(rig.form.playlistView(), 0);
    QApplication::setActiveWindow(&rig.form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.form));
    QTest::keyClick(&rig.form, Qt::Key_Insert);
    EXPECT_TRUE(rig.pumpUntil([&] { return rig.deck.Status() == 1; }));
    QApplication::setActiveWindow(&rig.form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.form));
    QTest::keyClick(&rig.form, Qt::Key_R, Qt::AltModifier);
    EXPECT_TRUE(rig.wiring->transport().repeat());

    // A double click on the scrolling line shows the information panel.
    auto* panel = qobject_cast<Form5*>(windows.window(WindowId::Form5));
    ASSERT_NE(panel, nullptr);
    panel->setPointerSource([] { return QPoint(-1000, -1000); });
    EXPECT_FALSE(panel->isVisible());
    QTest::mouseDClick(rig.form.marquee(), Qt::LeftButton);
    EXPECT_TRUE(panel->isVisible());
    // In the colours of the skin's InfoBar section (the shipped skins set it).
    const std::optional<SkinColor> background = rig.form.skin().layout.infoBar.color;
    ASSERT_TRUE(background.has_value());
    EXPECT_EQ(panel->palette().color(QPalette::Window), colorFromBgr(*background));
    // A double click on the time label moves it 5 pixels left, the next back.
    auto* time = rig.form.sectionWidget(u"LabelTime");
    const int x = time->x();
    QTest::mouseDClick(time, Qt::LeftButton);
    EXPECT_EQ(time->x(), x - 5);
    QTest::mouseDClick(time, Qt::LeftButton);
    EXPECT_EQ(time->x(), x);

    rig.form.findChild<QAction*>(QStringLiteral("N42"))->trigger();
    EXPECT_FALSE(rig.form.isVisible());
}

TEST(MainWindowNowPlaying, StreamTitleChangeRefreshesTitleAndLineButNotTheSize) {
    const std::optional<test::IcecastServer> server = test::IcecastServer::fromEnvironment();
    if (!server) {
        GTEST_SKIP() << "no local icecast2 (test.sh starts one)";
    }
    const QString mount = QStringLiteral("/now-playing-window.mp3");
    test::IcecastSource source(*server, mount);
    QString error;
    ASSERT_TRUE(source.start(&error)) << error.toStdString();
    ASSERT_TRUE(server->setTitle(mount, "First - Song", false));

    Rig rig({QStringLiteral("File")});
    rig.m3u.Files << server->url(mount);
    rig.m3u.Titles << server->url(mount);
    rig.m3u.Durations << QStringLiteral("0");
    rig.form.playlistChanged();
    ASSERT_TRUE(rig.playRow(0));
    const QString size = labelText(rig.form, "LabelSize");
    ASSERT_TRUE(size.endsWith(QStringLiteral(" MB"))) << size.toStdString();

    ASSERT_TRUE(rig.playRow(1));
    ASSERT_TRUE(rig.pumpUntil([&] { return labelText(rig.form, "LabelTitle") == QStringLiteral("First - Song"); }))
        << labelText(rig.form, "LabelTitle").toStdString();
    auto* time = qobject_cast<QLabel*>(rig.form.sectionWidget(u"LabelTime"));
    EXPECT_TRUE(rig.pumpUntil([&] { return time->isHidden(); }));
    const int refreshes = rig.wiring->nowPlaying().refreshCount;

    ASSERT_TRUE(server->setTitle(mount, "Second - Tune", false));
    ASSERT_TRUE(rig.pumpUntil([&] { return labelText(rig.form, "LabelTitle") == QStringLiteral("Second - Tune"); }))
        << labelText(rig.form, "LabelTitle").toStdString();
    EXPECT_GT(rig.wiring->nowPlaying().refreshCount, refreshes);
    EXPECT_EQ(labelText(rig.form, "LabelIspoln"), QStringLiteral("Radio"));
    EXPECT_TRUE(rig.form.marquee()->Text().startsWith(QStringLiteral(" Internet Radio .::. Second - Tune ")));
    EXPECT_EQ(labelText(rig.form, "LabelSize"), size);
    EXPECT_TRUE(time->isHidden());
    rig.wiring->transport().Image73Click();
}

}  // namespace
}  // namespace quira
