/*
 * Converts pointer coordinates to slider positions and positions back to picker offsets, both
 * scaled by the same travel (track length minus picker width), so each undoes the other on the
 * pixel grid.
 */
#include "core/ui/track_bar_math.h"

#include <algorithm>
#include <cstdint>

namespace quira {

int clampTrackBarPosition(int value, int min, int max) {
    return std::clamp(value, min, std::max(min, max));
}

std::optional<int> trackBarPositionAt(const TrackBarGeometry& g, int x, int y) {
    if (g.min == g.max) {
        return std::nullopt;
    }
    if (!g.hasTravel()) {
        return g.min;
    }
    const int length = g.length();
    const int pickerWidth = std::max(0, g.pickerWidth);
    // The pointer marks the picker's centre: with the default geometry half is 20 and travel 110,
    // so x 75 gives a 55 and position 100 × 55 / 110 = 50.
    const auto half = static_cast<int>(roundHalfEvenDiv(pickerWidth, 2));
    int p = g.horizontal ? x : length - y;
    p = std::max(p, 0);
    int a = 0;
    if (p < half) {
        a = 0;
    } else if (p > length - half) {
        a = length - pickerWidth;
    } else {
        a = p - half;
    }
    // For an odd picker width, twice the rounded half can be one more than the width, so the
    // middle branch could pass the travel by a pixel.
    a = std::clamp(a, 0, length - pickerWidth);
    const std::int64_t range = static_cast<std::int64_t>(g.max) - g.min;
    const std::int64_t step = roundHalfEvenDiv(range * a, length - pickerWidth);
    return static_cast<int>(g.min + step);
}

int trackBarPickerStart(const TrackBarGeometry& g, int position) {
    if (g.max <= g.min || !g.hasTravel()) {
        return 0;
    }
    const int travel = g.length() - std::max(0, g.pickerWidth);
    const std::int64_t along = std::clamp<std::int64_t>(
        static_cast<std::int64_t>(position) - g.min, 0, static_cast<std::int64_t>(g.max) - g.min);
    return static_cast<int>(
        roundHalfEvenDiv(along * travel, static_cast<std::int64_t>(g.max) - g.min));
}

}  // namespace quira
