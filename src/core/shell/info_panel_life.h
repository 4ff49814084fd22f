#pragma once
// The information panel's life as a state machine the panel's timers drive:
// fade in by 10 alpha per frame up to 220, hold for "BarTime" seconds (or for
// good with "OllTimeShowBar"), fade out by 10 per frame, close. The pointer
// entering the panel's area (widened by 50 pixels to the right and downward)
// closes it, or with "OllTimeShowBar" hides it until the pointer leaves.
//
// The view runs a frame-rate timer only while fading, a one-second timer only
// while holding, and looks at the pointer only while the panel is up.
//
// UI thread; pure logic, no timers of its own.

#include <QPoint>
#include <QRect>
#include <QString>

namespace quira {

class InfoPanelLife {
public:
    enum class Phase { Closed, FadingIn, Holding, FadingOut, HiddenForPointer };
    static constexpr int kFullAlpha = 220;
    static constexpr int kAlphaStep = 10;
    static constexpr int kPointerMargin = 50;

    // A new title to show. A closed panel fades in from nothing; one that is
    // up fades back in if it was fading out, and its counter starts again.
    void show(bool allTime, const QString& barTime);
    void close();

    void frameTick();
    void secondTick();
    // The pointer in screen coordinates, and the panel's rectangle.
    void pointerAt(QPoint pointer, QRect panel);

    Phase phase() const { return m_phase; }
    bool visible() const { return m_phase != Phase::Closed && m_phase != Phase::HiddenForPointer; }
    int alpha() const { return m_alpha; }
    int counter() const { return m_counter; }
    int holdSeconds() const { return m_holdSeconds; }

    bool wantsFrameTimer() const {
        return m_phase == Phase::FadingIn || m_phase == Phase::FadingOut;
    }
    bool wantsSecondTimer() const { return m_phase == Phase::Holding && !m_allTime; }
    bool wantsPointerWatch() const { return m_phase != Phase::Closed; }

private:
    Phase m_phase = Phase::Closed;
    int m_alpha = 0;
    int m_counter = 0;
    int m_holdSeconds = 3;
    bool m_allTime = false;
};

// "BarTime" as whole seconds; text that is not a whole number gives 3.
int BarTimeSeconds(const QString& barTime);

}  // namespace quira
