/*
 * Fills EngineHooks with lambdas that capture the deck by reference and pass slider values on to
 * its equalizer, volume and position.
 */
#include "app/shell/engine_binding.h"

#include "core/engine/bass_deck_fx.h"

namespace quira {

EngineHooks engineHooksFor(TBassDeckFX& deck) {
    EngineHooks hooks;
    hooks.setBand = [&deck](int band, int gainDb) {
        TBassEqalizer& eq = *deck.Eqalizer;
        // Bands outside the equalizer's range are ignored.
        if (band >= 0 && band < eq.BandCount()) {
            eq.writeHzLevel(eq.ReadHz(band), gainDb);
        }
    };
    hooks.setBalance = [&deck](int balance) { deck.Eqalizer->SetBalance(balance); };
    hooks.setVolume = [&deck](int volume) { deck.SetVolume(volume); };
    hooks.seek = [&deck](int seconds) {
        // Seeks only while Status() is non-negative.
        if (deck.Status() >= 0) {
            deck.SetSecondsPosition(seconds);
        }
    };
    return hooks;
}

}  // namespace quira
