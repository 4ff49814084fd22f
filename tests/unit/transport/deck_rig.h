/*
 * Sets up transport tests against a real TBassDeckFX. The constructor writes one WAV tone per
 * track into a temporary directory and lists the tones in the playlist model. It then builds a
 * DeckEngine over the deck and a Transport over the engine, playlist and bookmarks, and connects
 * the deck's events to the transport. Events wait in a ManualDispatcher until a test calls pump,
 * which drains it repeatedly until a condition holds or the timeout passes.
 */
#pragma once
// The transport over the real engine on the null device, with short tones
// written here and a hand-pumped dispatcher.

#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "core/common/event_dispatcher.h"
#include "core/common/message_sink.h"
#include "core/engine/bass_deck_fx.h"
#include "core/playlist/m3uLite.h"
#include "core/shell/transport.h"
#include "core/shell/transport_deck.h"
#include "support/audio_fixtures.h"
#include "support/test_support.h"

namespace quira::test {

// Each round drains first and tests after, so work already queued is handled even with a zero
// timeout. Rounds are 2 ms apart, and false is returned once the deadline passes without done()
// becoming true.
inline bool pumpUntil(EventDispatcher& dispatcher, const std::function<bool()>& done,
                      int timeoutMs = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        dispatcher.drain();
        if (done()) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

class DeckRig {
public:
    // `tracks` tones of `seconds` each, 300 Hz apart, in the playlist.
    explicit DeckRig(int tracks, double seconds = 1.0) {
        // The deck is given the dispatcher, so its events only run when a test pumps.
        deck = std::make_unique<TBassDeckFX>(dispatcher);
        engine = std::make_unique<DeckEngine>(*deck, deck.get());
        for (int i = 0; i < tracks; ++i) {
            const QString path = dir.filePath(QStringLiteral("t%1.wav").arg(i));
            // Track i sounds at 400 + 300*i Hz: t0 at 400 Hz, t1 at 700 Hz, t2 at 1000 Hz. The
            // listed duration is always "1", whatever `seconds` is.
            writeFileBytes(path, toneWav(400.0 + 300.0 * i, 0.5, seconds));
            m3u.Files << path;
            m3u.Titles << QStringLiteral("t%1").arg(i);
            m3u.Durations << QStringLiteral("1");
        }
        transport = std::make_unique<Transport>(Transport::Inputs{
            engine.get(), &playlist, &bookmarks, [this] { return queue; }, {}, {}, {}});
        ConnectDeckEvents(
            *deck, *transport, [this] { transport->BassReady(); }, [this] { ++titles; });
    }
    ~DeckRig() {
        // The transport and then the deck are released explicitly, before the members declared
        // earlier, such as the dispatcher and the temporary directory, are destroyed.
        transport.reset();
        deck.reset();
    }

    QString path(int i) const { return m3u.Files.at(i); }
    bool pump(const std::function<bool()>& done, int timeoutMs = 10000) {
        return pumpUntil(dispatcher, done, timeoutMs);
    }
    // Brings the playing track close to its end so that it ends soon.
    void nearEnd() { deck->SetSecondsPosition(std::max(0.0, deck->SecondsLength() - 0.05)); }

    QTemporaryDir dir;
    ManualDispatcher dispatcher;
    RecordingMessageSink sink;
    ScopedMessageSink scopedSink{&sink};
    std::unique_ptr<TBassDeckFX> deck;
    std::unique_ptr<DeckEngine> engine;
    TM3UList m3u;
    TM3UList fav;
    // playlist and bookmarks are built over m3u and fav, so they must be declared after them.
    M3UPlayableList playlist{m3u, M3UPlayableList::Kind::Playlist};
    M3UPlayableList bookmarks{fav, M3UPlayableList::Kind::Bookmarks};
    QueueBounds queue;
    std::unique_ptr<Transport> transport;
    int titles = 0;
};

}  // namespace quira::test
