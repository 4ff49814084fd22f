#pragma once
// The movement of the player's scrolling text line (TTextMarquee), apart from
// its painting so it can be checked without a display. UI thread only.
//
// Units: logical pixels. XPos is the text's horizontal offset; how it maps to
// the drawn text depends on the mode:
//   Still:   the text stands at the left margin; XPos is not used.
//   Classic: the text is drawn at XPos + margin; it enters at one edge, leaves
//            at the other and comes in again.
//   Endless: three copies of text + separator are drawn from XPos - copyWidth,
//            so the line is always covered; XPos stays within one copy width
//            either side of 0 and wrapping by a whole copy is invisible.
// `running` is the state in which the text moves and the widget's timer ticks.

namespace quira {

enum class MarqueeMode { Still, Classic, Endless };

struct MarqueeInput {
    bool active = false;     // moving at all
    bool autoStart = false;  // endless mode
    int width = 0;           // control width
    int textWidth = 0;       // width of the text alone
    int copyWidth = 0;       // width of the text followed by the separator
};

class MarqueeMotion {
public:
    // Measuring restarts the movement from the right edge.
    void measure(int controlWidth, int measuredWidth) {
        m_xPos = controlWidth;
        m_tw = measuredWidth;
    }
    // Stops the movement; the next prepare() decides afresh.
    void stop() { m_running = false; }

    // Decides the mode from the inputs and starts the movement where it
    // should run. Call after any input changed, before painting.
    MarqueeMode prepare(const MarqueeInput& in);

    // One timer tick: moves by vectorX pixels and wraps. Nothing happens
    // unless running.
    void step(int vectorX, int controlWidth);

    // The pointer drags the text: the offset follows it directly.
    void dragTo(int xPos);

    bool running() const { return m_running; }
    MarqueeMode mode() const { return m_mode; }
    int xPos() const { return m_xPos; }
    // Width as last measured: the text, or three copies in the endless mode.
    int measuredWidth() const { return m_tw; }
    // One period of the endless line (text + separator).
    int copyWidth() const { return m_tw / 3; }

private:
    int m_xPos = 0;
    int m_tw = 0;
    bool m_running = false;
    MarqueeMode m_mode = MarqueeMode::Still;
};

}  // namespace quira
