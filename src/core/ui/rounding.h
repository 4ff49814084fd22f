#pragma once
// Rounding as the player's controls need it: to the nearest integer, halves to
// the even neighbour, done in integers so no half is lost to floating point.
// Pure, any thread.

#include <cstdint>

namespace quira {

// num / den rounded to the nearest integer, halves to the even neighbour.
// den must be positive.
constexpr std::int64_t roundHalfEvenDiv(std::int64_t num, std::int64_t den) {
    std::int64_t q = num / den;
    std::int64_t r = num % den;
    if (r < 0) {
        --q;
        r += den;
    }
    const std::int64_t twice = 2 * r;
    if (twice > den || (twice == den && (q % 2) != 0)) {
        ++q;
    }
    return q;
}

}  // namespace quira
