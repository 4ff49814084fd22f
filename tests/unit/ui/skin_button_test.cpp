#include "core/ui/skin_button.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace quira {
namespace {

using S = SkinPictureState;

// Events: m move, l leave, d press, + mode on, - mode off.
S afterEvents(bool toggle, const char* events) {
    SkinButtonState button(toggle);
    for (const char* e = events; *e; ++e) {
        switch (*e) {
        case 'm':
            button.mouseMove();
            break;
        case 'l':
            button.mouseLeave();
            break;
        case 'd':
            button.mouseDown();
            break;
        case '+':
            button.setOn(true);
            break;
        case '-':
            button.setOn(false);
            break;
        }
    }
    return button.picture();
}

TEST(SkinButtonTest, HoverPressAndToggleRules) {
    struct Case {
        bool toggle;
        const char* events;
        S expected;
    };
    const Case cases[] = {
        {false, "", S::Normal},      {false, "m", S::Move},     {false, "md", S::Down},
        {false, "mdm", S::Move},     {false, "mdl", S::Normal}, {false, "ml", S::Normal},
        // A plain button (pause included) ignores a mode.
        {false, "+", S::Normal},     {false, "m+l", S::Normal},
        // Toggles: on shows pressed at once and keeps it after the pointer
        // leaves; off shows the normal picture, even under the pointer.
        {true, "", S::Normal},       {true, "+", S::Down},      {true, "md+", S::Down},
        {true, "md+m", S::Move},     {true, "md+l", S::Down},   {true, "md+lm", S::Move},
        {true, "+md-", S::Normal},   {true, "+md-l", S::Normal}, {true, "+ml", S::Down},
        {true, "+md-m", S::Move},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(afterEvents(c.toggle, c.events), c.expected)
            << (c.toggle ? "toggle " : "button ") << c.events;
    }
}

TEST(SkinButtonTest, PicturesArePlacedByTheirSections) {
    SkinLayout l;
    l.forward.left = 1;
    l.back.left = 2;
    l.statusImg.left = 3;
    l.minimizeSoundOff.left = 4;
    EXPECT_EQ(skinPictureSection(l, SkinPictureId::Forward)->left, 1);
    EXPECT_EQ(skinPictureSection(l, SkinPictureId::Back)->left, 2);
    EXPECT_EQ(skinPictureSection(l, SkinPictureId::StatusPause)->left, 3);
    EXPECT_EQ(skinPictureSection(l, SkinPictureId::MiniSoundOff)->left, 4);
    EXPECT_EQ(skinPictureSection(l, SkinPictureId::Fon), nullptr);
    EXPECT_EQ(skinPictureSection(l, SkinPictureId::InfoImg), nullptr);
    // Every button has a place of its own.
    for (std::size_t i = 0; i < kSkinPictureCount; ++i) {
        const auto id = static_cast<SkinPictureId>(i);
        if (skinPictureHasStates(id)) {
            EXPECT_NE(skinPictureSection(l, id), nullptr) << i;
        }
    }
}

}  // namespace
}  // namespace quira
