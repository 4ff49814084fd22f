/*
 * Converts between the stored signed 0x00BBGGRR colour values and QColor, in both directions.
 * Plain values are split byte by byte, and negative values are looked up in a fixed table, so no
 * running desktop is needed.
 */
#include "core/ui/colors.h"

#include <array>

namespace quira {

namespace {

// The classic desktop's system colours as 0xRRGGBB, by index (scroll bar,
// background, active caption, ...). Unknown indices fall back to black.
constexpr std::array<QRgb, 31> kSystemColors = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x3399FF, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x434E54, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0,
};

}  // namespace

QColor colorFromBgr(BgrColor value) {
    // This is checked first because kBgrNone is positive: read as a plain value, with its high
    // byte ignored, it would give white instead of transparent.
    if (value == kBgrNone) {
        return QColor(Qt::transparent);
    }
    if (value < 0) {
        // Only the low byte selects the entry. For example, an index of 40 is past the 31 entries
        // and gives black. QColor::fromRgb(QRgb) ignores alpha, so the result is opaque.
        const auto index = static_cast<std::uint32_t>(value) & 0xFFu;
        const QRgb rgb = index < kSystemColors.size() ? kSystemColors[index] : 0x000000;
        return QColor::fromRgb(rgb);
    }
    const auto v = static_cast<std::uint32_t>(value);
    // Red is the low byte. For example, 0x00336699 gives red 0x99, green 0x66 and blue 0x33.
    return QColor(static_cast<int>(v & 0xFFu), static_cast<int>((v >> 8) & 0xFFu),
                  static_cast<int>((v >> 16) & 0xFFu));
}

BgrColor bgrFromColor(const QColor& color) {
    const QColor rgb = color.toRgb();
    // The high byte is always zero, so the result is never negative and never equals kBgrNone. A
    // transparent colour therefore comes back as opaque black, not as kBgrNone.
    return static_cast<BgrColor>(static_cast<std::uint32_t>(rgb.red()) |
                                 (static_cast<std::uint32_t>(rgb.green()) << 8) |
                                 (static_cast<std::uint32_t>(rgb.blue()) << 16));
}

}  // namespace quira
