#pragma once
// Colours as skins, form defaults and the settings store them: a signed 32-bit
// value laid out 0x00BBGGRR (red in the low byte). Negative values name the
// desktop's system colours by their index in the low byte (the classic
// defaults are used, so the result does not depend on a running GUI); the
// value 0x1FFFFFFF means "no colour" and converts to a transparent colour.
// Every view converts through these two functions and nothing else.
// Pure functions, any thread.

#include <QColor>

#include <cstdint>

namespace quira {

// A colour in the 0x00BBGGRR layout.
using BgrColor = std::int32_t;

inline constexpr BgrColor kBgrNone = 0x1FFFFFFF;

// Opaque colour for 0x00BBGGRR values (the high byte is ignored), a system
// colour for negative values, transparent for kBgrNone.
QColor colorFromBgr(BgrColor value);

// The 0x00BBGGRR value of a colour's red, green and blue (alpha is dropped).
BgrColor bgrFromColor(const QColor& color);

}  // namespace quira
