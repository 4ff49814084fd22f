#pragma once
// The arithmetic of the player's slider (TMediaTrackBar), kept apart from its
// painting so it can be checked without a display. Pure functions, any thread.
//
// Units: pixels of the control in logical (device-independent) coordinates.
// Positions are integers between the slider's Min and Max. Rounding is half to
// even throughout, so a pointer exactly between two positions lands on the
// even one, the same on every machine.

#include <optional>

#include "core/ui/rounding.h"

namespace quira {

struct TrackBarGeometry {
    int min = 0;
    int max = 100;
    int pickerWidth = 40;  // picker length along the track
    bool horizontal = true;
    int width = 150;
    int height = 20;

    // Extent along the track: the width, or the height when vertical.
    int length() const { return horizontal ? width : height; }
    // A control not longer than its picker has no room to move it.
    bool hasTravel() const { return length() > pickerWidth; }
};

// `value` limited to min .. max (min <= max assumed).
int clampTrackBarPosition(int value, int min, int max);

// The position a pointer at (x, y) in control coordinates selects; vertical
// sliders grow upwards. nullopt when min equals max (a press changes nothing).
// A control without travel (see hasTravel) always gives min.
std::optional<int> trackBarPositionAt(const TrackBarGeometry& g, int x, int y);

// Distance in pixels from the track's start (left edge, or bottom edge when
// vertical) to the picker's near side for `position`, kept within the track
// even for a position outside min .. max. 0 when max <= min or without travel.
int trackBarPickerStart(const TrackBarGeometry& g, int position);

}  // namespace quira
