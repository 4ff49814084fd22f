/*
 * Moves the information panel through its phases on the view's calls. show starts or renews a
 * title, frameTick steps the fade, secondTick counts the hold, and pointerAt hides or closes the
 * panel near the pointer. The view then reads phase and alpha and starts or stops its timers by
 * the wants methods.
 */
#include "core/shell/info_panel_life.h"

#include <algorithm>

namespace quira {

int BarTimeSeconds(const QString& barTime) {
    bool ok = false;
    const int value = barTime.trimmed().toInt(&ok);
    // Surrounding spaces are ignored: " 5 " gives 5, while "abc" or "" gives 3. A negative number
    // is kept as it is.
    return ok ? value : 3;
}

void InfoPanelLife::show(bool allTime, const QString& barTime) {
    m_allTime = allTime;
    m_holdSeconds = BarTimeSeconds(barTime);
    m_counter = 0;
    switch (m_phase) {
        case Phase::Closed:
            m_alpha = 0;
            m_phase = Phase::FadingIn;
            break;
        case Phase::FadingOut:
            m_phase = Phase::FadingIn;
            break;
        case Phase::HiddenForPointer:
            // The pointer still rests over the panel's place: it stays out of
            // the way until the pointer leaves.
            break;
        case Phase::FadingIn:
        case Phase::Holding:
            break;
    }
}

void InfoPanelLife::close() {
    m_phase = Phase::Closed;
    m_alpha = 0;
    m_counter = 0;
}

void InfoPanelLife::frameTick() {
    if (m_phase == Phase::FadingIn) {
        // Starting from 0, the panel reaches 220 after 22 frames; the hold count then starts from
        // zero.
        m_alpha = std::min(m_alpha + kAlphaStep, kFullAlpha);
        if (m_alpha >= kFullAlpha) {
            m_phase = Phase::Holding;
            m_counter = 0;
        }
    } else if (m_phase == Phase::FadingOut) {
        m_alpha = std::max(m_alpha - kAlphaStep, 0);
        if (m_alpha == 0) {
            close();
        }
    }
}

void InfoPanelLife::secondTick() {
    // A panel shown for all time never counts down. With a hold of 3, the fade-out starts on the
    // third tick.
    if (m_phase != Phase::Holding || m_allTime) {
        return;
    }
    ++m_counter;
    // A hold of 0 seconds or less lets the panel go at the first second.
    if (m_counter >= m_holdSeconds) {
        m_phase = Phase::FadingOut;
    }
}

void InfoPanelLife::pointerAt(QPoint pointer, QRect panel) {
    if (m_phase == Phase::Closed) {
        return;
    }
    // The comparisons are strict: with left 100 and width 200, x from 101 to 349 counts as inside.
    const bool inside =
        pointer.x() > panel.left() && pointer.x() < panel.left() + panel.width() + kPointerMargin &&
        pointer.y() > panel.top() && pointer.y() < panel.top() + panel.height() + kPointerMargin;
    if (inside) {
        if (m_allTime) {
            m_phase = Phase::HiddenForPointer;
        } else if (m_phase != Phase::HiddenForPointer) {
            close();
        }
    } else if (m_phase == Phase::HiddenForPointer) {
        // Leaving the area brings the panel straight back at full alpha, with no fade and a fresh
        // hold count.
        m_phase = Phase::Holding;
        m_alpha = kFullAlpha;
        m_counter = 0;
    }
}

}  // namespace quira
