#pragma once
// The transport: the main window's playback commands, the choice of what plays
// when a track ends, repeat and random order, volume and mute, the position
// and balance sliders, and the logic of the window's two main timers.
//
// The transport has no list of its own: its position is the selected index of
// the playlist view, or of the bookmark view while PlayFromBookmarks is set
// (PlayableList, transport_inputs.h). The window's handlers call the methods
// named after them (Image4Click, N125Click, Button7Click, ...) and then read
// back the state they show (volume, repeat, order, ranges).
//
// Events: the engine's end of stream reaches BassEndPlay() through the event
// dispatcher, on the UI thread. A call that arrives while a command is still
// running (a message box's event loop drains the dispatcher) is held and run
// right after that command; an end whose stream is no longer the engine's
// (something plays again by then) is dropped. runWhenIdle() gives the title
// refresh the same treatment.
//
// Threads: UI thread only. Errors: none; commands that need a valid selection
// do nothing without one.

#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/shell/transport_inputs.h"

namespace quira {

// The status picture of the housekeeping tick.
enum class StatusPicture { Unchanged, NoStream, Paused, Playing };

// What the position timer's tick asks the window to show. The window moves
// its sliders with their change handling detached, so these moves never seek.
struct PositionRefresh {
    bool stopped = false;  // no stream or not playing: timer off, spectrum off,
                           // default cover, time and length labels cleared
    int position = 0;      // whole seconds, for both position sliders
    QString timeText;      // both time labels
};

struct HousekeepingRefresh {
    StatusPicture picture = StatusPicture::Unchanged;
    bool timeLabelVisible = true;  // Label1: hidden while a URL stream plays
    int positionMax = 0;           // taskbar progress
    int position = 0;
};

class Transport {
public:
    struct Inputs {
        TransportEngine* engine = nullptr;
        PlayableList* playlist = nullptr;
        PlayableList* bookmarks = nullptr;
        std::function<QueueBounds()> queue;  // absent: no range
        // The play-only test: reads the tags of `path` and answers whether
        // the filter rejects it; false when the filter is off.
        std::function<bool(const QString& path)> playOnlyRejects;
        std::function<bool()> deletePlayed;  // "DeleteOff"
        // A uniformly random index in [0, count) (tests make it predictable).
        std::function<int(int count)> randomIndex;
    };

    explicit Transport(Inputs inputs);
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    // The playlist side's inputs, installed once the window's playlist
    // commands exist (they are built after the transport).
    void setPlaylistInputs(std::function<QueueBounds()> queue,
                           std::function<bool(const QString& path)> playOnlyRejects,
                           std::function<bool()> deletePlayed) {
        m_in.queue = std::move(queue);
        m_in.playOnlyRejects = std::move(playOnlyRejects);
        m_in.deletePlayed = std::move(deletePlayed);
    }

    // Commands of the window's face, menus and keys.
    void Image4Click();                        // Play
    void N125Click(bool bookmarksTabShowing);  // the play key (Insert)
    void ListBox1DblClick();                   // double click on a playlist line
    void pauseClick();                         // Pause: toggles pause and resume
    void Image73Click();                       // Stop
    void Image5Click();                        // Next
    void Image3Click();                        // Previous
    void Image19Click();                       // repeat toggle
    void Image21Click();                       // order-mode toggle
    void Image81Click();                       // mute toggle
    void N135Click();                          // louder
    void N138Click();                          // quieter
    // Plays the selected bookmark and sets bookmark mode (opening a bookmark
    // that is not a playlist file).
    void playBookmark();

    // Slider changes (the sliders' OnChange2).
    void MediaTrackBar5Change2(int volume);   // volume 0..100
    void MediaTrackBar1Change2(int seconds);  // position
    void MediaTrackBar2Change2(int balance);  // balance -10..10

    // The end-of-track step, as the engine's end reaches it.
    void BassEndPlay();
    // The end-of-track step itself.
    void Button7Click();
    // BassReady: the length text for Label2; starts the position timer.
    QString BassReady();

    // Timers: Timer1 (1 s) and post (200 ms).
    PositionRefresh Timer1Timer();
    HousekeepingRefresh postTimer() const;
    bool timer1Enabled() const { return m_timer1Enabled; }

    // Runs `job` now, or right after the running command when one runs.
    void runWhenIdle(std::function<void()> job);

    // Marks a command as running for its lifetime: engine events that arrive
    // meanwhile wait until the outermost one is over. Every command here holds
    // one; the window may hold one around its own handlers that run a modal
    // dialog (a message box's event loop drains the dispatcher).
    class CommandScope {
    public:
        explicit CommandScope(Transport& transport);
        ~CommandScope();
        CommandScope(const CommandScope&) = delete;
        CommandScope& operator=(const CommandScope&) = delete;
        // A scope on `transport`, or none when there is no transport.
        static std::optional<CommandScope> of(Transport* transport) {
            if (transport == nullptr) {
                return std::nullopt;
            }
            return std::optional<CommandScope>(std::in_place, *transport);
        }

    private:
        Transport& m_t;
    };

    // State the window shows and the settings keep.
    bool PlayFromBookmarks() const { return m_playFromBookmarks; }
    void setPlayFromBookmarks(bool value) { m_playFromBookmarks = value; }
    bool repeat() const { return m_repeat; }
    bool randomOrder() const { return m_random; }
    int volume() const { return m_volume; }
    int savedVolume() const { return m_savedVolume; }
    int balance() const { return m_balance; }
    int positionMax() const { return m_positionMax; }
    int CurrentEntryIndex() const { return m_currentEntryIndex; }
    void setCurrentEntryIndex(int index) { m_currentEntryIndex = index; }
    // The playlist selection is a valid entry.
    bool ValidIndex() const;

    // Notifications for the window (each optional).
    std::function<void(int maxSeconds)> OnRangesSet;  // both position sliders
    std::function<void()> OnShowVisualisation;
    std::function<void(int volume)> OnVolumeChanged;    // MediaTrackBar5
    std::function<void(int balance)> OnBalanceChanged;  // MediaTrackBar7 follows
    std::function<void()> OnModesChanged;               // repeat or order toggled
    std::function<void()> OnSpectrumStart;              // BassReady
    std::function<void()> OnSpectrumStop;               // Timer1 found no playing

private:
    void enginePlay(const QString& path);
    void engineStop();
    void playEntry(PlayableList& list);
    void setRanges();
    void showVisualisation();
    void applyVolume(int volume);
    // Steps through the playlist in list order: queue range, then the
    // play-only test, then plays. Stops playback after one full pass of
    // rejections.
    void stepSequential();
    void stepRandom();
    void stepBookmarks(int delta);
    void endOfTrackStep();
    void finishCommand();

    Inputs m_in;
    bool m_playFromBookmarks = false;
    bool m_repeat = false;
    bool m_random = false;
    int m_volume = 100;
    int m_savedVolume = 0;
    int m_balance = 0;
    int m_positionMax = 0;
    int m_currentEntryIndex = 0;
    bool m_timer1Enabled = false;
    int m_depth = 0;
    bool m_endPending = false;
    // Counts the plays and stops the transport asked for; an end held while
    // a command ran is dropped when the count moved meanwhile.
    unsigned m_generation = 0;
    unsigned m_endGeneration = 0;
    std::vector<std::function<void()>> m_idleJobs;
};

}  // namespace quira
