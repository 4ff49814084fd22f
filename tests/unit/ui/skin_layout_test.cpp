#include "core/ui/skin_layout.h"

#include <QStringList>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace quira {
namespace {

// The QByteArray(const char*) constructor stops at the first NUL, so this helper suits only
// NUL-free literals.
SkinLayout parse(const char* text) { return SkinLayout::fromBytes(QByteArray(text)); }

TEST(SkinLayoutTest, ReadsSectionsAndKeysWithoutRegardToCase) {
    const SkinLayout l = parse(
        "[other]\r\nSKIN=Graphite\r\nInfo=Тёмный\r\nfon=$00251E1A\r\nname=graphite\r\n"
        "[FORWARD]\r\nleft=128\r\nTOP=286\r\nvisible=1\r\n"
        "[PLBtn]\r\nOpen=600\r\nOffen=372\r\n"
        "[LabelTime]\r\nWidth=60\r\nSize=8\r\nColor=$00C2B3AA\r\nFont=DejaVu Sans\r\nBold=5\r\n"
        "[SearchEdit]\r\nFon=$00171310\r\nName=DejaVu Serif\r\n"
        "[Position]\r\nHeight=14\r\nPickerOffset=4\r\nPenBorder2=0xFF\r\nBorderRadius2=12\r\n"
        "[Balance]\r\nColorPicker=7\r\nPickerWidth=30\r\n"
        "[TrackBar]\r\nColorFill=$0000FF00\r\n"
        "[MinimizeImage]\r\nHeight=60\r\nWidth=61\r\n"
        "[InfoBar]\r\nColorTitle=3\r\nImageVisible=0\r\n");
    // Section names such as other and FORWARD, and keys such as SKIN and fon, all reach their
    // fields.
    EXPECT_EQ(l.other.skin, QStringLiteral("Graphite"));
    EXPECT_EQ(l.other.info, QStringLiteral("Тёмный"));
    // $00251E1A is read as hex.
    EXPECT_EQ(l.other.fon, 0x00251E1A);
    EXPECT_EQ(l.other.name, QStringLiteral("graphite"));
    EXPECT_EQ(l.forward.left, 128);
    EXPECT_EQ(l.forward.top, 286);
    EXPECT_EQ(l.forward.visible, true);
    // A section or key the text does not give stays nullopt.
    EXPECT_EQ(l.back.left, std::nullopt);
    EXPECT_EQ(l.plBtn.open, 600);
    EXPECT_EQ(l.plBtn.offen, 372);
    EXPECT_EQ(l.plBtn.left, std::nullopt);
    EXPECT_EQ(l.labelTime.width, 60);
    EXPECT_EQ(l.labelTime.size, 8);
    EXPECT_EQ(l.labelTime.color, 0x00C2B3AA);
    EXPECT_EQ(l.labelTime.font, QStringLiteral("DejaVu Sans"));
    // Bold=5 reads as true.
    EXPECT_EQ(l.labelTime.bold, true);
    EXPECT_EQ(l.searchEdit.fon, 0x00171310);
    EXPECT_EQ(l.searchEdit.name, QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(l.position.height, 14);
    EXPECT_EQ(l.position.pickerOffset, 4);
    // 0xFF is read as 255.
    EXPECT_EQ(l.position.penBorder2, 0xFF);
    EXPECT_EQ(l.position.borderRadius2, 12);
    // The face balance slider takes four colours only; its picker width follows Position.
    EXPECT_EQ(l.balance.colorPicker, 7);
    EXPECT_EQ(l.trackBar.colorFill, 0x0000FF00);
    EXPECT_EQ(l.minimizeImage.height, 60);
    EXPECT_EQ(l.minimizeImage.width, 61);
    EXPECT_EQ(l.infoBar.colorTitle, 3);
    EXPECT_EQ(l.infoBar.imageVisible, false);
}

TEST(SkinLayoutTest, RedAsDecimalDollarOrHexIsTheSameColour) {
    // Every spelling gives 255, including the one with surrounding spaces.
    for (const char* value : {"255", "$FF", "0xFF", "$000000FF", "0x000000ff", " 255 "}) {
        const SkinLayout l = SkinLayout::fromBytes(
            QByteArray("[Other]\r\nFon=") + value + "\r\n[Spectrum]\r\nColor=" + value + "\r\n");
        EXPECT_EQ(l.other.fon, 0x000000FF) << value;
        EXPECT_EQ(l.spectrum.color, 0x000000FF) << value;
    }
    // Negative values name system colours and are kept as they are.
    EXPECT_EQ(parse("[Other]\r\nFon=-16777201\r\n").other.fon, -16777201);
}

TEST(SkinLayoutTest, OrientMovesTabsOnlyWhenWrittenWithCase) {
    const std::vector<std::pair<const char*, std::optional<SkinTabSide>>> cases = {
        {"Top", SkinTabSide::Top},     {"Left", SkinTabSide::Left},
        {"Right", SkinTabSide::Right}, {"Down", SkinTabSide::Down},
        {"left", std::nullopt},        {"LEFT", std::nullopt},
        {"Bottom", std::nullopt},      {"", std::nullopt},
        {"\"Left\"", SkinTabSide::Left},  // the INI reader drops one pair of quotes
    };
    for (const auto& [text, expected] : cases) {
        // Only the four exact spellings Top, Left, Right and Down set a side; other case, other
        // words and the empty string give nullopt.
        const SkinLayout l = SkinLayout::fromBytes(QByteArray("[Panel]\r\nOrient=") + text + "\r\n");
        EXPECT_EQ(l.panel.orient, expected) << text;
    }
    // Tabs on the left stay there when the next skin writes "left".
    SkinLayout current;
    parse("[Panel]\r\nOrient=Left\r\n").applyOnto(current);
    // Orient=left does not parse, so it counts as absent: Left from the first skin stays while
    // Top=10 applies.
    parse("[Panel]\r\nOrient=left\r\nTop=10\r\n").applyOnto(current);
    EXPECT_EQ(current.panel.orient, SkinTabSide::Left);
    EXPECT_EQ(current.panel.top, 10);
}

TEST(SkinLayoutTest, AbsentKeysKeepTheCurrentValues) {
    SkinLayout current;
    current.spectrum.visible = true;  // the window's own design
    current.spectrum.width = 300;
    current.labelTitle.size = 10;

    parse("[Spectrum]\r\nVisible=0\r\nFon=$00101010\r\n[LabelTitle]\r\nColor=255\r\n")
        .applyOnto(current);
    // Given keys overwrite; width 300 and size 10 were not given and stay.
    EXPECT_EQ(current.spectrum.visible, false);
    EXPECT_EQ(current.spectrum.width, 300);
    EXPECT_EQ(current.labelTitle.size, 10);
    EXPECT_EQ(current.labelTitle.color, 255);

    // The next skin has no Spectrum section: the spectrum stays hidden. Values
    // that do not parse count as absent too.
    parse("[LabelTitle]\r\nSize=12abc\r\nColor=$00FF0000\r\n[Spectrum2]\r\nVisible=1\r\n")
        .applyOnto(current);
    // Spectrum2 is another section, so its Visible does not touch the spectrum; Size=12abc does
    // not parse and leaves 10.
    EXPECT_EQ(current.spectrum.visible, false);
    EXPECT_EQ(current.spectrum.fon, 0x00101010);
    EXPECT_EQ(current.labelTitle.size, 10);
    EXPECT_EQ(current.labelTitle.color, 0x00FF0000);

    // An empty skin changes nothing at all.
    const SkinLayout before = current;
    // A default SkinLayout has every field absent, so applying it changes nothing.
    SkinLayout().applyOnto(current);
    EXPECT_EQ(current, before);
}

TEST(SkinLayoutTest, BoldIsClearedUnlessTheSkinSetsIt) {
    SkinLayout current;
    parse("[LabelTime]\r\nBold=1\r\n[LabelBitrate]\r\nBold=1\r\n").applyOnto(current);
    EXPECT_EQ(current.labelTime.bold, true);
    EXPECT_EQ(current.labelBitrate.bold, true);
    // LabelTime is given without Bold and LabelBitrate with a Bold that does not parse, and both
    // end false, unlike other keys, which keep their value when absent; labelkHz was never set and
    // reads false too.
    parse("[LabelTime]\r\nSize=9\r\n[LabelBitrate]\r\nBold=yes\r\n").applyOnto(current);
    EXPECT_EQ(current.labelTime.bold, false);
    EXPECT_EQ(current.labelBitrate.bold, false);
    EXPECT_EQ(current.labelkHz.bold, false);
}

TEST(SkinLayoutTest, GarbageAppliesWhatParses) {
    // Before the first complete header come binary noise, an unclosed "[Forward", a line with an
    // empty key, and a Left that belongs to no section.
    QByteArray bytes("\xff\xfd\x01 garbage \x01\x02\r\n[Forward\r\n=5\r\nLeft=1\r\n");
    // Top=oops fails to parse and a key made of non-ASCII bytes matches nothing, while Left=17
    // still applies.
    bytes.append("[Forward]\r\nLeft=17\r\nTop=oops\r\n\x80\x81\x82=3\r\n");
    bytes.append(QByteArray(3000, 'x'));
    // "$" has no digits, "0x1G" has a non-hex digit and 99999999999 does not fit an int, so all
    // three count as absent; Visible=0 still applies.
    bytes.append("\r\n[Back]\r\nTop=$\r\nLeft=0x1G\r\nVisible=0\r\n[Panel]\r\nHeight=99999999999\r\n");
    // Bare LF line endings are read too.
    bytes.append("[Volume]\nWidth=120\n");
    bytes.append('\0');  // the text ends at a NUL, as the platform's INI reader does
    bytes.append("[Random]\r\nLeft=4");
    const SkinLayout l = SkinLayout::fromBytes(bytes);
    EXPECT_EQ(l.forward.left, 17);
    EXPECT_EQ(l.forward.top, std::nullopt);
    EXPECT_EQ(l.back.top, std::nullopt);
    EXPECT_EQ(l.back.left, std::nullopt);
    EXPECT_EQ(l.back.visible, false);
    EXPECT_EQ(l.panel.height, std::nullopt);
    EXPECT_EQ(l.volume.width, 120);
    // The Random section after the NUL is never seen.
    EXPECT_EQ(l.random.left, std::nullopt);

    // Random bytes never crash the reader.
    QByteArray noise;
    // A linear congruential generator with a fixed seed gives the same noise on every run, so a
    // failure can be reproduced.
    quint32 seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The alphabet holds an embedded NUL, so the reader may see the noise end early, just as
        // above.
        const char alphabet[] = "[]=\r\n$0x1aF;Left Top Visible PLBtn Other \"'\x00\xc3\xa9";
        // The high bits are used because the low bits of this generator repeat with short periods;
        // sizeof minus one leaves out the terminating NUL.
        noise.append(alphabet[(seed >> 16) % (sizeof(alphabet) - 1)]);
    }
    const SkinLayout fromNoise = SkinLayout::fromBytes(noise);
    SkinLayout current;
    fromNoise.applyOnto(current);
    // Applying onto a default layout gives back exactly the parsed layout.
    EXPECT_EQ(current, fromNoise);
}

TEST(SkinLayoutTest, BalanceTakesItsPickerFromPosition) {
    const SkinLayout l = parse(
        "[Position]\r\nPickerOffset=4\r\nPickerWidth=12\r\nBorderRadius=6\r\nColorFill=1\r\n"
        "[Balance]\r\nColorFill=5\r\nPickerWidth=30\r\nBorderRadius=9\r\n");
    const SkinSliderLook look = skinBalanceLook(l);
    // Picker offset and width come from Position (4 and 12), not from Balance's own PickerWidth of
    // 30.
    EXPECT_EQ(look.pickerOffset, 4);
    EXPECT_EQ(look.pickerWidth, 12);
    // The fill colour is Balance's own 5, not Position's 1.
    EXPECT_EQ(look.colorFill, 5);
    // Neither section's BorderRadius reaches the balance look, and an unset pen border stays
    // nullopt.
    EXPECT_EQ(look.borderRadius, std::nullopt);
    EXPECT_EQ(look.penBorder1, std::nullopt);
}

TEST(SkinLayoutTest, WritesBackWhatItRead) {
    const SkinLayout l = parse(
        "[Other]\r\nSkin=Ivory\r\nFon=-5\r\n[Panel]\r\nOrient=Down\r\nHeight=178\r\n"
        "[LabelStereo]\r\nFont=Noto Sans\r\n[Spectrum]\r\nPick=1\r\nColor2=$00FF8000\r\n"
        "[MinVolume]\r\nBorderRadius=4\r\n[InfoBar]\r\nImageLeft=-3\r\n");
    // The layout is written out as text and parsed again from scratch.
    const SkinLayout again = SkinLayout::fromDocument(IniDocument::parse(l.toDocument().toText()));
    EXPECT_EQ(again, l);
    // No Bold was written for LabelStereo, yet it reads back false.
    EXPECT_EQ(again.labelStereo.bold, false);
    EXPECT_EQ(again.panel.orient, SkinTabSide::Down);
}

}  // namespace
}  // namespace quira
