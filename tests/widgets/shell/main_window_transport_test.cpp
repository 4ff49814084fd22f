// The main window plays from its face: the play and next buttons drive the
// real engine on the null device through the transport, and the title
// refresh fills the window's labels.

#include "app/shell/main_window_transport.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include "app/playlist/playlist_list_model.h"
#include "app/shell/main_window.h"
#include "app/shell/skin_widgets.h"
#include "app/ui/TextMarquee.h"
#include "core/common/event_dispatcher.h"
#include "core/common/message_sink.h"
#include "core/engine/bass_deck_fx.h"
#include "core/playlist/m3uLite.h"
#include "core/shell/now_playing.h"
#include "support/audio_fixtures.h"
#include "support/test_support.h"

namespace quira {
namespace {

void click(QWidget& widget) {
    const QPointF pos(widget.width() / 2.0, widget.height() / 2.0);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons buttons =
            type == QEvent::MouseButtonPress ? Qt::MouseButtons(Qt::LeftButton) : Qt::NoButton;
        QMouseEvent event(type, pos, widget.mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
    }
}

// Drains the engine's events until `done` (the engine reports from its own
// thread; a bounded wait keeps a broken engine from hanging the test).
bool pumpUntil(EventDispatcher& dispatcher, const std::function<bool()>& done) {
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

TEST(MainWindowTransportTest, PlayAndNextButtonsPlayTheEntriesAndTheTitleShows) {
    qputenv("QUIRA_AUDIO_DEVICE", "null");
    RecordingMessageSink sink;
    ScopedMessageSink scopedSink(&sink);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TM3UList m3u;
    TM3UList fav;
    const QStringList titles = {QStringLiteral("Low Tone"), QStringLiteral("High Tone")};
    for (int i = 0; i < 2; ++i) {
        const QString path = dir.filePath(QStringLiteral("tone%1.wav").arg(i));
        const QByteArray wav = test::toneWav(440.0 + 440.0 * i, 0.5, 1.5);
        // The fixture really sounds: its tone is there at about half scale.
        const test::Pcm pcm = test::parseWav(wav);
        ASSERT_GT(test::toneAmplitude(pcm.channel(0), pcm.rate, 440.0 + 440.0 * i), 0.4);
        ASSERT_TRUE(test::writeFileBytes(path, wav));
        m3u.Files << path;
        m3u.Titles << titles[i];
        m3u.Durations << QStringLiteral("2");
    }

    ManualDispatcher dispatcher;
    TForm1 form(m3u, fav, test::binFolder() + u'/');
    TBassDeckFX deck(dispatcher);
    MainWindowTransport wiring(form, deck, m3u, fav);
    form.FormCreate();
    form.playlistChanged();
    SelectRow(form.playlistView(), 0);

    TSkinButton* play = form.button(SkinPictureId::PlayPause);
    TSkinButton* next = form.button(SkinPictureId::Back);
    ASSERT_NE(play, nullptr);
    ASSERT_NE(next, nullptr);

    click(*play);
    ASSERT_TRUE(pumpUntil(dispatcher, [&] { return deck.filename() == m3u.Files[0] && deck.Status() == 1; }))
        << deck.filename().toStdString();
    auto* titleLabel = qobject_cast<QLabel*>(form.sectionWidget(u"LabelTitle"));
    ASSERT_NE(titleLabel, nullptr);
    // A WAV has no tags: the title comes from the missing-tag text or the
    // file; either way the refresh ran and the count shows two entries.
    EXPECT_TRUE(pumpUntil(dispatcher, [&] { return wiring.nowPlaying().refreshCount >= 1; }));
    EXPECT_EQ(titleLabel->text(), wiring.nowPlaying().title);
    EXPECT_FALSE(titleLabel->text().isEmpty());
    EXPECT_TRUE(wiring.timer1()->isActive());
    // The entries' own titles reach the face: the next button names the
    // second entry, and the scrolling line shows the refresh's text.
    EXPECT_TRUE(next->toolTip().contains(titles[1])) << next->toolTip().toStdString();
    EXPECT_FALSE(form.marquee()->Text().isEmpty());

    click(*next);
    ASSERT_TRUE(pumpUntil(dispatcher, [&] { return deck.filename() == m3u.Files[1] && deck.Status() == 1; }));
    EXPECT_EQ(SelectedRow(form.playlistView()), 1);
    TSkinButton* previous = form.button(SkinPictureId::Forward);
    EXPECT_TRUE(pumpUntil(dispatcher, [&] { return previous->toolTip().contains(titles[0]); }))
        << previous->toolTip().toStdString();
    EXPECT_TRUE(pumpUntil(dispatcher, [&] { return wiring.nowPlaying().refreshCount >= 2; }));
    EXPECT_EQ(titleLabel->text(), wiring.nowPlaying().title);

    click(*form.button(SkinPictureId::StopBtn));
    EXPECT_NE(deck.Status(), 1);
}

}  // namespace
}  // namespace quira
