#pragma once
// The main window's playback: the transport over the real engine and the
// playlist view's selection, bound to the face's buttons, the playlist's
// double click, the volume and position sliders, the position timer, the
// title refresh (labels, scrolling line, information panel) and the keyboard
// shortcuts.
//
// The transport's parts live in the .cpp, so this header stays light.
//
// UI thread only. The window, the engine and the lists must outlive this
// object (main.cpp declares it after them).

#include <QObject>

#include <memory>

class QTimer;

namespace quira {

class Form5;
class NowPlaying;
class SecondaryWindows;
class TBassDeckFX;
class TForm1;
class TM3UList;
class Transport;

class MainWindowTransport final : public QObject {
public:
    MainWindowTransport(TForm1& form, TBassDeckFX& deck, TM3UList& m3u, TM3UList& fav);
    ~MainWindowTransport() override;

    Transport& transport();
    const NowPlaying& nowPlaying() const;
    QTimer* timer1() const { return m_timer1; }
    // The information panel is shown through these windows when set.
    void setWindows(SecondaryWindows* windows) { m_windows = windows; }

private:
    struct Parts;
    void connectFace();
    void installShortcuts();
    void BassReady();
    void Timer1Timer();
    void BassTitle();
    Form5* infoPanel() const;

    TForm1& m_form;
    TBassDeckFX& m_deck;
    std::unique_ptr<Parts> m_p;
    QTimer* m_timer1 = nullptr;
    SecondaryWindows* m_windows = nullptr;
};

}  // namespace quira
