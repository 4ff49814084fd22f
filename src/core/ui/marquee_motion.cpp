#include "core/ui/marquee_motion.h"

#include <algorithm>

namespace quira {

MarqueeMode MarqueeMotion::prepare(const MarqueeInput& in) {
    // An empty text has nothing to move: no timer for it.
    if (!in.active || in.textWidth <= 0) {
        measure(in.width, in.textWidth);
        m_running = false;
        m_mode = MarqueeMode::Still;
        return m_mode;
    }
    if (!in.autoStart) {
        if (!m_running || m_tw == 0 || m_mode != MarqueeMode::Classic) {
            measure(in.width, in.textWidth);
        }
        m_running = true;
        m_mode = MarqueeMode::Classic;
        return m_mode;
    }
    // Endless: a text that fits stands still. A running line compares the
    // width of all three copies instead, so it keeps running until the
    // control grows wider than the whole band (no flicker between the modes
    // while a window is resized).
    const bool runningEndless = m_running && m_mode == MarqueeMode::Endless;
    if ((runningEndless ? m_tw : in.textWidth) < in.width) {
        measure(in.width, in.textWidth);
        m_running = false;
        m_mode = MarqueeMode::Still;
        return m_mode;
    }
    if (!runningEndless) {
        measure(in.width, 3 * std::max(in.copyWidth, 1));
    }
    m_running = true;
    m_mode = MarqueeMode::Endless;
    return m_mode;
}

void MarqueeMotion::step(int vectorX, int controlWidth) {
    if (!m_running) {
        return;
    }
    m_xPos += vectorX;
    if (m_mode == MarqueeMode::Classic) {
        if (m_xPos < -m_tw || m_xPos > controlWidth) {
            m_xPos = vectorX <= 0 ? controlWidth : -m_tw;
        }
    } else if (m_mode == MarqueeMode::Endless) {
        // Wrap by whole copies, keeping the remainder: the picture moves on by
        // exactly vectorX pixels, with neither a pause nor a gap at the wrap.
        const int copy = copyWidth();
        if (copy > 0 && (m_xPos <= -copy || m_xPos >= copy)) {
            m_xPos %= copy;
        }
    }
}

void MarqueeMotion::dragTo(int xPos) {
    m_xPos = xPos;
    const int copy = copyWidth();
    if (m_mode == MarqueeMode::Endless && copy > 0) {
        m_xPos %= copy;
    }
}

}  // namespace quira
