#pragma once
// The information panel Form5: a borderless strip across the top of the
// screen, on top of other windows, that fades in with the artist, the title
// and the cover of a new track, stays "BarTime" seconds (or for good with
// "OllTimeShowBar") and fades out. It gets out of the pointer's way.
//
// Timers run only while they have work: the fade timer at frame rate while
// fading, the seconds counter while holding, a slow look at the pointer while
// the panel is up (the area below it is not the panel's, so enter and leave
// events cannot tell). The life itself is InfoPanelLife (core/shell).
//
// UI thread. Owned by the main window (Qt parent) or standing alone.

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <functional>

#include "core/shell/info_panel_life.h"

class QLabel;
class QTimer;

namespace quira {

class NowPlaying;

class Form5 : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 78;
    static constexpr int kCoverSize = 70;
    static constexpr int kFrameMs = 16;
    static constexpr int kPointerPollMs = 150;

    explicit Form5(QWidget* parent = nullptr);

    // The texts and cover of the refresh (its Label1, Label2, Label3, Image1);
    // a null cover shows the default cover picture.
    void setTrack(const QString& artist, const QString& title, const QString& seconds,
                  const QImage& cover);
    void setTrack(const NowPlaying& nowPlaying);
    void setDefaultCover(const QImage& cover);
    // Colours as 0x00BBGGRR (the skin's info-panel section).
    void setColors(int background, int artistColor, int titleColor);
    // Places the panel across the top of the screen it is on.
    void placeOnScreen();

    // Shows the panel with the current texts ("ShowBar" asked for it).
    void showPanel(bool allTime);
    void closePanel();

    // Where the pointer is, in screen coordinates (tests replace it).
    void setPointerSource(std::function<QPoint()> source) { m_pointer = std::move(source); }

    const InfoPanelLife& life() const { return m_life; }
    QString artistText() const;
    QString titleText() const;
    QString secondsText() const;
    bool fadeTimerActive() const;
    bool secondTimerActive() const;
    bool pointerTimerActive() const;

    // One step of each timer (the timers call these; tests may too).
    void fadeTick();
    void secondTick();
    void pointerTick();

private:
    void sync();

    InfoPanelLife m_life;
    QLabel* m_artist = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_seconds = nullptr;
    QLabel* m_cover = nullptr;
    QImage m_defaultCover;
    QTimer* m_fadeTimer = nullptr;
    QTimer* m_secondTimer = nullptr;
    QTimer* m_pointerTimer = nullptr;
    std::function<QPoint()> m_pointer;
};

}  // namespace quira
