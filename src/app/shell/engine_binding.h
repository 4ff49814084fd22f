#pragma once
// The main window's sliders bound to the engine the program creates: the
// ten band sliders to the equalizer's bands in order, the balance sliders to
// the equalizer's balance, the volume slider to the engine's volume and the
// position slider to the playing position. UI thread only; the engine
// outlives the window.

#include "app/shell/main_window.h"

namespace quira {

class TBassDeckFX;

EngineHooks engineHooksFor(TBassDeckFX& deck);

}  // namespace quira
