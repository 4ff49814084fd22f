#pragma once
// The real engine behind the transport's and the now-playing model's engine
// interface, and the wiring of the engine's notify events to them.
//
// UI thread. The adapter does not own the deck; the deck must outlive it.

#include "core/shell/transport_inputs.h"

namespace quira {

class TBassDeck;
class TBassDeckFX;
class Transport;

class DeckEngine final : public TransportEngine {
public:
    // `fx` (may be null) carries the balance; it is the same object as `deck`
    // when the player's TBassDeckFX is given.
    explicit DeckEngine(TBassDeck& deck, TBassDeckFX* fx = nullptr) : m_deck(deck), m_fx(fx) {}

    void play(const QString& path) override;
    void pause() override;
    void stop() override;
    int status() const override;
    double secondsPosition() const override;
    void setSecondsPosition(double seconds) override;
    double secondsLength() const override;
    void setVolume(int volume) override;
    void setBalance(int position) override;
    bool isRadio() const override;
    QString timePosition() const override;
    QString timeLength() const override;
    QString title() const override;
    QString fileName() const override;
    int kHz() const override;
    int kbps() const override;
    QString channelsText() const override;

private:
    TBassDeck& m_deck;
    TBassDeckFX* m_fx;
};

// Attaches the deck's OnEndPlay to transport.BassEndPlay(), and OnReady and
// OnTitleChange to the given handlers run through transport.runWhenIdle(), so
// none of them runs inside a user command. The handlers may be empty.
void ConnectDeckEvents(TBassDeck& deck, Transport& transport, std::function<void()> onReady,
                       std::function<void()> onTitle);

}  // namespace quira
