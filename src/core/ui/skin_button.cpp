/*
 * Turns a button's hover, pressed and toggle flags into the picture it shows, and maps each
 * picture id to the layout section that places it. Mouse events only set flags, and picture()
 * reads them in a fixed priority, so its answer depends only on the most recent calls.
 */
#include "core/ui/skin_button.h"

namespace quira {

// Pressed wins over hover, and hover wins over the toggle mode. For example, a toggle that is on
// shows Move while hovered, then Down again once mouseLeave clears both flags.
SkinPictureState SkinButtonState::picture() const {
    if (m_pressed) {
        return SkinPictureState::Down;
    }
    if (m_hover) {
        return SkinPictureState::Move;
    }
    return isOn() ? SkinPictureState::Down : SkinPictureState::Normal;
}

// Setting pressed together with on makes picture() return Down at once. Switching off also drops
// hover, so Normal shows until the next move.
void SkinButtonState::setOn(bool on) {
    if (!m_toggle) {
        return;
    }
    m_on = on;
    m_pressed = on;
    if (!on) {
        m_hover = false;
    }
}

const SkinPlace* skinPictureSection(const SkinLayout& l, SkinPictureId id) {
    switch (id) {
    case SkinPictureId::Forward:
        return &l.forward;
    case SkinPictureId::PlayPause:
        return &l.playPause;
    case SkinPictureId::Back:
        return &l.back;
    case SkinPictureId::PauseBtn:
        return &l.pauseBtn;
    case SkinPictureId::StopBtn:
        return &l.stopBtn;
    case SkinPictureId::Replay:
        return &l.replay;
    case SkinPictureId::Random:
        return &l.random;
    case SkinPictureId::Menu:
        return &l.menu;
    case SkinPictureId::SearchBtn:
        return &l.searchBtn;
    case SkinPictureId::AddBtn:
        return &l.addBtn;
    case SkinPictureId::DelBtn:
        return &l.delBtn;
    case SkinPictureId::SomeBtn:
        return &l.someBtn;
    case SkinPictureId::SortBtn:
        return &l.sortBtn;
    case SkinPictureId::PlayListBtn:
        return &l.playListBtn;
    case SkinPictureId::MinimizeBtn:
        return &l.minimizeBtn;
    case SkinPictureId::FixBtn:
        return &l.fixBtn;
    case SkinPictureId::CloseBtn:
        return &l.closeBtn;
    case SkinPictureId::SoundOffing:
        return &l.soundOffing;
    case SkinPictureId::PLBtn:
        return &l.plBtn;
    case SkinPictureId::EQBtn:
        return &l.eqBtn;
    case SkinPictureId::MinimizeLeftBtn:
        return &l.minimizeLeftBtn;
    case SkinPictureId::MinimizePlayBtn:
        return &l.minimizePlayBtn;
    case SkinPictureId::MinimizeRightBtn:
        return &l.minimizeRightBtn;
    case SkinPictureId::MiniSoundOff:
        return &l.minimizeSoundOff;
    // The three status pictures share one section. The backgrounds and the information picture
    // return nullptr, so callers must check before reading the place.
    case SkinPictureId::StatusPlay:
    case SkinPictureId::StatusPause:
    case SkinPictureId::StatusStop:
        return &l.statusImg;
    case SkinPictureId::Fon:
    case SkinPictureId::MiniFon:
    case SkinPictureId::InfoImg:
        return nullptr;
    }
    return nullptr;
}

}  // namespace quira
