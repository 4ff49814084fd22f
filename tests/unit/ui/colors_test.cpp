// Skin and form colours arrive as 0x00BBGGRR integers; every view converts
// them through one helper.

#include <QColor>

#include <gtest/gtest.h>

#include "core/ui/colors.h"

namespace quira {
namespace {

// One conversion per case: the stored value, the RGB expected without alpha, and a label printed
// on failure.
struct ColorCase {
    BgrColor bgr;
    QRgb rgb;
    const char* what;
};

TEST(Colors, BgrValuesBecomeRgb) {
    // The low byte is red, the next is green and the third is blue; for example, 0x0000BCFF gives
    // red FF, green BC and blue 00, which is (255, 188, 0). Values whose high byte is 0xFF are
    // treated as system colour codes, and an unknown code gives black.
    const ColorCase cases[] = {
        {255, qRgb(255, 0, 0), "decimal 255 is red"},
        {0x00FF0000, qRgb(0, 0, 255), "high byte of the three is blue"},
        {0x0000BCFF, qRgb(255, 188, 0), "default picker colour, orange"},
        {0x00F8CD95, qRgb(0x95, 0xCD, 0xF8), "default fill colour"},
        {4539717, qRgb(0x45, 0x45, 0x45), "equalizer band fill"},
        {9861659, qRgb(0x1B, 0x7A, 0x96), "now-playing text colour"},
        {0x7F00FF00, qRgb(0, 255, 0), "a stray high byte is ignored"},
        {static_cast<BgrColor>(0xFF00000F), qRgb(0xF0, 0xF0, 0xF0), "system button face"},
        {static_cast<BgrColor>(0xFF000008), qRgb(0, 0, 0), "system window text"},
        {static_cast<BgrColor>(0xFF0000FE), qRgb(0, 0, 0), "unknown system colour"},
    };
    for (const ColorCase& c : cases) {
        const QColor color = colorFromBgr(c.bgr);
        // QColor::rgb() carries alpha in its top byte, so the expected value is made fully opaque
        // before comparing.
        EXPECT_EQ(color.rgb(), c.rgb | 0xFF000000u) << c.what;
        EXPECT_EQ(color.alpha(), 255) << c.what;
    }
}

TEST(Colors, NoneIsTransparent) {
    // The none value converts to a fully transparent colour rather than to any RGB.
    EXPECT_EQ(colorFromBgr(kBgrNone).alpha(), 0);
}

TEST(Colors, RoundTripThroughQColor) {
    for (const BgrColor v : {0x00000000, 0x00FFFFFF, 0x0000BCFF, 0x00123456, 0x00F8CD95}) {
        // Opaque colours survive the round trip unchanged; an alpha of 7 is dropped and does not
        // reach the stored value.
        EXPECT_EQ(bgrFromColor(colorFromBgr(v)), v);
    }
    EXPECT_EQ(bgrFromColor(QColor(0x12, 0x34, 0x56, 7)), 0x00563412) << "alpha is dropped";
}

}  // namespace
}  // namespace quira
