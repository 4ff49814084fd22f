/*
 * Shows artist, title and cover in a frameless, always-on-top panel that never takes focus and
 * spans the top of its screen. Whether the panel is visible, and how opaque it is, is decided by
 * m_life. Each entry point and timer tick forwards to m_life and then calls sync(). sync() copies
 * m_life's state onto the window and starts or stops the fade, seconds and pointer timers to
 * match.
 */
#include "app/shell/info_panel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "core/shell/now_playing.h"

namespace quira {
namespace {

// Colours are ints with red in the low byte, green next and blue in bits 16 to 23. For example,
// bgr(27, 122, 150) is 27 + 122·256 + 150·65536 = 9861659, which fromBgr turns back into (27, 122,
// 150).
QColor fromBgr(int bgr) {
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}
constexpr int bgr(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}

}  // namespace

Form5::Form5(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus) {
    setWindowTitle(QStringLiteral("Информация о композиции"));
    // Together with WindowDoesNotAcceptFocus, this lets the panel appear without taking focus from
    // the window in use.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);

    m_cover = new QLabel(this);
    m_cover->setFixedSize(kCoverSize, kCoverSize);
    // Any cover image is stretched to fill the kCoverSize square.
    m_cover->setScaledContents(true);
    QFont font;
    font.setFamilies({QStringLiteral("Euphemia"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(20);
    font.setBold(true);
    m_artist = new QLabel(QStringLiteral("Label1"), this);
    m_title = new QLabel(QStringLiteral("Label2"), this);
    m_artist->setFont(font);
    m_title->setFont(font);
    m_seconds = new QLabel(this);
    // Never shown: it only stores the seconds text that showPanel passes to m_life.
    m_seconds->hide();

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->addWidget(m_artist);
    texts->addWidget(m_title);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->addWidget(m_cover);
    row->addLayout(texts, 1);

    // Must follow the label creation, because setColors changes the labels' palettes.
    setColors(bgr(69, 69, 69), bgr(27, 122, 150), bgr(193, 193, 193));
    setFixedHeight(kHeight);

    m_fadeTimer = new QTimer(this);
    m_fadeTimer->setInterval(kFrameMs);
    // Keeps fade frames evenly spaced.
    m_fadeTimer->setTimerType(Qt::PreciseTimer);
    connect(m_fadeTimer, &QTimer::timeout, this, &Form5::fadeTick);
    m_secondTimer = new QTimer(this);
    m_secondTimer->setInterval(1000);
    connect(m_secondTimer, &QTimer::timeout, this, &Form5::secondTick);
    m_pointerTimer = new QTimer(this);
    m_pointerTimer->setInterval(kPointerPollMs);
    connect(m_pointerTimer, &QTimer::timeout, this, &Form5::pointerTick);
    // A replaceable source of the pointer position; pointerTick skips the check when it is empty.
    m_pointer = [] { return QCursor::pos(); };

    // Runs before the first show, so it uses the screen already assigned or falls back to the
    // primary screen.
    placeOnScreen();
}

void Form5::setColors(int background, int artistColor, int titleColor) {
    QPalette p = palette();
    p.setColor(QPalette::Window, fromBgr(background));
    setPalette(p);
    QPalette a = m_artist->palette();
    a.setColor(QPalette::WindowText, fromBgr(artistColor));
    m_artist->setPalette(a);
    QPalette t = m_title->palette();
    t.setColor(QPalette::WindowText, fromBgr(titleColor));
    m_title->setPalette(t);
}

void Form5::placeOnScreen() {
    QScreen* s = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (s == nullptr) {
        return;
    }
    const QRect area = s->geometry();
    setGeometry(area.left(), area.top(), area.width(), kHeight);
    // The fixed width stops the layout from shrinking the panel below the screen's width.
    setFixedWidth(area.width());
}

void Form5::setDefaultCover(const QImage& cover) {
    m_defaultCover = cover;
}

void Form5::setTrack(const QString& artist, const QString& title, const QString& seconds,
                     const QImage& cover) {
    m_artist->setText(artist);
    m_title->setText(title);
    m_seconds->setText(seconds);
    // Falls back to the default cover; if that is null too, the pixmap is cleared.
    const QImage& shown = cover.isNull() ? m_defaultCover : cover;
    m_cover->setPixmap(shown.isNull() ? QPixmap() : QPixmap::fromImage(shown));
    // The refresh makes the panel topmost again.
    if (isVisible()) {
        raise();
    }
}

void Form5::setTrack(const NowPlaying& nowPlaying) {
    setTrack(nowPlaying.panelArtist, nowPlaying.panelTitle, nowPlaying.panelSeconds,
             nowPlaying.cover);
}

void Form5::showPanel(bool allTime) {
    // The current seconds text is used, so setTrack has to come first for a new track's text to
    // count.
    m_life.show(allTime, m_seconds->text());
    sync();
}

void Form5::closePanel() {
    m_life.close();
    sync();
}

QString Form5::artistText() const {
    return m_artist->text();
}
QString Form5::titleText() const {
    return m_title->text();
}
QString Form5::secondsText() const {
    return m_seconds->text();
}
bool Form5::fadeTimerActive() const {
    return m_fadeTimer->isActive();
}
bool Form5::secondTimerActive() const {
    return m_secondTimer->isActive();
}
bool Form5::pointerTimerActive() const {
    return m_pointerTimer->isActive();
}

void Form5::fadeTick() {
    m_life.frameTick();
    sync();
}

void Form5::secondTick() {
    m_life.secondTick();
    sync();
}

void Form5::pointerTick() {
    if (m_pointer) {
        m_life.pointerAt(m_pointer(), frameGeometry());
    }
    sync();
}

void Form5::sync() {
    if (m_life.visible()) {
        // Alpha 0 to 255 becomes an opacity of 0 to 1, so 128 gives about 0.5.
        setWindowOpacity(m_life.alpha() / 255.0);
        if (!isVisible()) {
            show();
        }
        raise();
        // Without a compositor the server only sees the change on a repaint.
        update();
    } else if (isVisible()) {
        hide();
    }
    // A timer is started or stopped only on a change, because start() on a running QTimer would
    // restart it and delay its next tick.
    auto want = [](QTimer* timer, bool on) {
        if (on && !timer->isActive()) {
            timer->start();
        } else if (!on && timer->isActive()) {
            timer->stop();
        }
    };
    want(m_fadeTimer, m_life.wantsFrameTimer());
    want(m_secondTimer, m_life.wantsSecondTimer());
    want(m_pointerTimer, m_life.wantsPointerWatch());
}

}  // namespace quira
