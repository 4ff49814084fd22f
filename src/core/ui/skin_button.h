#pragma once
// Which of its three pictures a skinned button shows, and which section of a
// layout places it.
//
// A button shows its hover picture while the pointer moves over it, its
// pressed picture from a press until the pointer moves again or leaves, and
// its normal picture otherwise. Toggle buttons (repeat, random order, always
// on top) keep the pressed picture while their mode is on: leaving them
// restores the pressed picture, not the normal one, and switching the mode on
// shows it at once. Pure logic, UI thread; the window feeds it its mouse events.

#include "core/ui/skin_layout.h"
#include "core/ui/skin_pictures.h"

namespace quira {

class SkinButtonState {
public:
    explicit SkinButtonState(bool toggle = false) : m_toggle(toggle) {}

    void mouseMove() {
        m_hover = true;
        m_pressed = false;
    }
    void mouseLeave() {
        m_hover = false;
        m_pressed = false;
    }
    void mouseDown() { m_pressed = true; }
    // The toggle's mode (ignored by plain buttons). Switching it on shows the
    // pressed picture; switching it off, the normal one, as if the pointer had
    // left (the next move shows the hover picture again).
    void setOn(bool on);

    bool isToggle() const { return m_toggle; }
    bool isOn() const { return m_toggle && m_on; }
    SkinPictureState picture() const;

private:
    bool m_toggle = false;
    bool m_on = false;
    bool m_hover = false;
    bool m_pressed = false;
};

// The section that places a picture: the button's own section for the
// buttons, `StatusImg` for the three status pictures, `MinimizeSoundOff` for
// the compact window's restore button. Nothing for the backgrounds and the
// information panel's picture (placed by `InfoBar`'s ImageTop/ImageLeft).
const SkinPlace* skinPictureSection(const SkinLayout& layout, SkinPictureId id);

}  // namespace quira
