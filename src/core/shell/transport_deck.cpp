/*
 * Forwards each TransportEngine call to the wrapped TBassDeck, and scales the balance for the FX
 * equalizer. ConnectDeckEvents sends the deck's three notify events into the transport. End of
 * stream goes straight to BassEndPlay, which holds it itself while a command runs. The ready and
 * title handlers are queued through runWhenIdle.
 */
#include "core/shell/transport_deck.h"

#include "core/engine/bass_deck_fx.h"
#include "core/shell/transport.h"

namespace quira {

void DeckEngine::play(const QString& path) {
    m_deck.Play(path);
}
void DeckEngine::pause() {
    m_deck.Pause();
}
void DeckEngine::stop() {
    m_deck.Stop();
}
int DeckEngine::status() const {
    return m_deck.Status();
}
double DeckEngine::secondsPosition() const {
    return m_deck.SecondsPosition();
}
void DeckEngine::setSecondsPosition(double seconds) {
    m_deck.SetSecondsPosition(seconds);
}
double DeckEngine::secondsLength() const {
    return m_deck.SecondsLength();
}
void DeckEngine::setVolume(int volume) {
    m_deck.SetVolume(volume);
}

void DeckEngine::setBalance(int position) {
    // With no FX object, or one without an equalizer, the balance call does nothing. Otherwise
    // slider -3 becomes -30.
    if (m_fx != nullptr && m_fx->Eqalizer) {
        // The equalizer's balance runs -100..100, the slider -10..10.
        m_fx->Eqalizer->SetBalance(position * 10);
    }
}

bool DeckEngine::isRadio() const {
    return m_deck.Radio();
}
QString DeckEngine::timePosition() const {
    return m_deck.TimePosition();
}
QString DeckEngine::timeLength() const {
    return m_deck.TimeLength();
}
QString DeckEngine::title() const {
    return m_deck.title;
}
QString DeckEngine::fileName() const {
    return m_deck.filename();
}
int DeckEngine::kHz() const {
    return m_deck.kHz();
}
int DeckEngine::kbps() const {
    return m_deck.kbps();
}
QString DeckEngine::channelsText() const {
    return m_deck.ChannelsText();
}

void ConnectDeckEvents(TBassDeck& deck, Transport& transport, std::function<void()> onReady,
                       std::function<void()> onTitle) {
    // The transport is captured by reference, so it must outlive any event the deck can still
    // raise.
    deck.OnEndPlay = [&transport](TBassDeck*) { transport.BassEndPlay(); };
    // Each handler is copied into its lambda and tested at every event, so an empty handler never
    // reaches runWhenIdle.
    deck.OnReady = [&transport, onReady](TBassDeck*) {
        if (onReady) {
            transport.runWhenIdle(onReady);
        }
    };
    deck.OnTitleChange = [&transport, onTitle](TBassDeck*) {
        if (onTitle) {
            transport.runWhenIdle(onTitle);
        }
    };
}

}  // namespace quira
