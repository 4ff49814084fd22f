#pragma once
// The main window's playback: the transport over the real engine and the
// playlist view's selection, bound to the face's buttons, the playlist's
// double click, the volume, position and balance sliders, the position timer
// Timer1 and the housekeeping timer post, the title refresh (labels,
// scrolling line, cover, hints, information panel, journal), the keyboard
// shortcuts, the cover picture's context menu and the double clicks on the
// scrolling line (the panel) and the time label (steps aside).
//
// The journal's lines live in the session (Lifecycle::journal()); each title
// appends there and the journal view is refreshed from them, so whoever edits
// the journal edits those lines and then the view.
//
// Keys of menu commands run the menu's item by its name when pressed
// ("N25" add folder, "N33" save playlist, "N43" settings, ...); the parts
// that own those commands connect the items and add no key of their own.
// The session's settings ("ShowBar", "BarTime", "AutoEQ", "History") and its
// journal reach the title refresh through attachSession(), which also runs
// the window's own start; the window's text table gives the refresh its
// texts and a language change composes them again.
//
// Setting the environment variable QUIRA_TRACE_NOW_PLAYING prints one line
// on stderr for each title refresh and each showing of the information
// panel (the whole-program test reads them).
//
// The transport's parts live in the .cpp, so this header stays light.
//
// UI thread only. The window, the engine and the lists must outlive this
// object (main.cpp declares it after them).

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

#include "core/shell/lifecycle.h"

class QTimer;

namespace quira {

class Form5;
class NowPlaying;
class SecondaryWindows;
class ShellSession;
class TBassDeckFX;
class TForm1;
class TM3UList;
class Transport;

class MainWindowTransport final : public QObject {
public:
    MainWindowTransport(TForm1& form, TBassDeckFX& deck, TM3UList& m3u, TM3UList& fav);
    ~MainWindowTransport() override;

    // Binds the title refresh to the session's settings and journal, then
    // runs the window's start (TForm1::attachSession); CurrentEntryIndex
    // starts as the playlist selection the first show restored.
    FirstShowResult attachSession(ShellSession& session);

    Transport& transport();
    const NowPlaying& nowPlaying() const;
    QTimer* timer1() const { return m_timer1; }
    QTimer* post() const { return m_post; }
    // The information panel is shown through these windows when set.
    void setWindows(SecondaryWindows* windows) { m_windows = windows; }
    // The automatic equalizer (Button10Click): run by each title refresh
    // while "AutoEQ" is on.
    void setAutoEqualizer(std::function<void()> run) { m_autoEqualizer = std::move(run); }

protected:
    // Double clicks on the time label.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Parts;
    void connectFace();
    void buildCoverMenu();
    void installShortcuts();
    void BassReady();
    void Timer1Timer();
    void postTimer();
    void BassTitle();
    // The previous/next buttons' hints as they read now, for the refresh to
    // keep at the list's ends.
    void takeButtonHints();
    void showNowPlaying();
    void journalChanged();
    void showStatus(int status);
    Form5* infoPanel() const;
    void skinPanel(Form5& panel) const;

    TForm1& m_form;
    TBassDeckFX& m_deck;
    std::unique_ptr<Parts> m_p;
    QTimer* m_timer1 = nullptr;
    QTimer* m_post = nullptr;
    SecondaryWindows* m_windows = nullptr;
    std::function<void()> m_autoEqualizer;
    QStringList* m_journal = nullptr;
    mutable const Form5* m_coveredPanel = nullptr;
    int m_shownStatus = -2;  // the status picture shown last; -2 none yet
    bool m_trace = false;
    bool m_timeLabelShifted = false;
};

}  // namespace quira
