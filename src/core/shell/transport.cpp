/*
 * Drives playback through an engine and two playable lists, the playlist and the bookmarks, in
 * answer to window events. Every command that touches the engine opens a CommandScope; while one
 * is open, end-of-track notices and idle jobs are held and run only when the outermost scope
 * closes, each as a command of its own. A generation counter, raised on every play and stop, lets
 * a held end-of-track be dropped when playback changed after it arrived. Volume, balance, repeat
 * and random modes, and the position range live here and are reported through optional callbacks.
 */
#include "core/shell/transport.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

#include "core/playlist/m3uLite.h"
#include "core/playlist/playlist_display.h"

namespace quira {

// True only for 0..count-1; any index is invalid when count is 0 or less.
bool ValidIndex(int index, int count) {
    return index >= 0 && count > 0 && index < count;
}

// --- M3UPlayableList ---------------------------------------------------------

int M3UPlayableList::count() const {
    return m_list.count();
}

QString M3UPlayableList::path(int index) const {
    // An index outside the list yields an empty string.
    return ValidIndex(index, m_list.count()) ? m_list.Files.at(index) : QString();
}

QString M3UPlayableList::displayLine(int index) const {
    return EntryDisplayLine(
        m_list, index, m_list.count(),
        m_kind == Kind::Bookmarks ? DisplayKind::Bookmarks : DisplayKind::Playlist);
}

int M3UPlayableList::selectedIndex() const {
    // A view's getter, when one is given, takes the place of the locally kept selection.
    return m_get ? m_get() : m_selected;
}

void M3UPlayableList::setSelectedIndex(int index) {
    // A view given an index outside its lines shows no selection.
    const int value = ValidIndex(index, m_list.count()) ? index : -1;
    if (m_set) {
        m_set(value);
    } else {
        m_selected = value;
    }
}

void M3UPlayableList::remove(int index) {
    if (!ValidIndex(index, m_list.count())) {
        return;
    }
    // After the delete, the selection is set from the list's LastInsertIndex.
    m_list.Delete(index, true);
    // The view follows the update's index; doing it here too keeps a list
    // without a view in step (the window's update handler sets the same).
    setSelectedIndex(m_list.LastInsertIndex);
}

// --- Transport ---------------------------------------------------------------

Transport::CommandScope::CommandScope(Transport& transport) : m_t(transport) {
    // Scopes nest; only the outermost one's destruction runs finishCommand.
    ++m_t.m_depth;
}

Transport::CommandScope::~CommandScope() {
    // Reaching zero means no command is still running, so held work can run now.
    if (--m_t.m_depth == 0) {
        m_t.finishCommand();
    }
}

Transport::Transport(Inputs inputs) : m_in(std::move(inputs)) {
    // The default source gives 0..count-1 and needs count above 0; every caller checks for an
    // empty playlist before stepRandom.
    if (!m_in.randomIndex) {
        m_in.randomIndex = [](int count) {
            return static_cast<int>(QRandomGenerator::global()->bounded(count));
        };
    }
}

bool Transport::ValidIndex() const {
    return quira::ValidIndex(m_in.playlist->selectedIndex(), m_in.playlist->count());
}

void Transport::finishCommand() {
    // Each held job runs as a command of its own; jobs it holds in turn run
    // in this same loop.
    while (m_endPending || !m_idleJobs.empty()) {
        // Raising the depth means anything the step or job triggers is queued and picked up by
        // this loop instead of nesting.
        ++m_depth;
        if (m_endPending) {
            m_endPending = false;
            // Something was played or stopped since the end arrived: that
            // end no longer stands for the engine's stream.
            if (m_endGeneration == m_generation && m_in.engine->status() < 1) {
                endOfTrackStep();
            }
        } else {
            // Jobs run first in, first out.
            auto job = std::move(m_idleJobs.front());
            m_idleJobs.erase(m_idleJobs.begin());
            job();
        }
        --m_depth;
    }
}

void Transport::runWhenIdle(std::function<void()> job) {
    // Inside a command the job waits; otherwise it runs at once under its own scope, so whatever
    // it triggers is held until it returns.
    if (m_depth > 0) {
        m_idleJobs.push_back(std::move(job));
        return;
    }
    CommandScope scope(*this);
    job();
}

void Transport::enginePlay(const QString& path) {
    // Raised before playing, so an end held from the previous stream no longer matches.
    ++m_generation;
    m_in.engine->play(path);
}

void Transport::engineStop() {
    ++m_generation;
    m_in.engine->stop();
}

void Transport::playEntry(PlayableList& list) {
    const int index = list.selectedIndex();
    if (quira::ValidIndex(index, list.count())) {
        enginePlay(list.path(index));
    }
}

void Transport::setRanges() {
    const double length = m_in.engine->secondsLength();
    // A length of 183.7 seconds gives a maximum of 183; an unknown or non-positive length gives 0.
    m_positionMax = length > 0 ? static_cast<int>(std::floor(length)) : 0;
    if (OnRangesSet) {
        OnRangesSet(m_positionMax);
    }
}

void Transport::showVisualisation() {
    if (OnShowVisualisation) {
        OnShowVisualisation();
    }
}

void Transport::applyVolume(int volume) {
    // Clamped to the 0..100 scale, so calls of +5 or -5 stop at either end.
    m_volume = std::clamp(volume, 0, 100);
    m_in.engine->setVolume(m_volume);
    if (OnVolumeChanged) {
        OnVolumeChanged(m_volume);
    }
}

// Stops, then replays the selected entry of whichever list was last played from.
void Transport::Image4Click() {
    CommandScope scope(*this);
    engineStop();
    playEntry(m_playFromBookmarks ? *m_in.bookmarks : *m_in.playlist);
    setRanges();
    showVisualisation();
}

void Transport::N125Click(bool bookmarksTabShowing) {
    CommandScope scope(*this);
    // Any status other than -1 means a stream exists, and the button only toggles pause; playback
    // starts only when there is no stream, with the list chosen by the visible tab.
    if (m_in.engine->status() != -1) {
        m_in.engine->pause();
        return;
    }
    m_playFromBookmarks = bookmarksTabShowing;
    playEntry(bookmarksTabShowing ? *m_in.bookmarks : *m_in.playlist);
    setRanges();
    showVisualisation();
}

void Transport::ListBox1DblClick() {
    CommandScope scope(*this);
    m_playFromBookmarks = false;
    playEntry(*m_in.playlist);
    setRanges();
    showVisualisation();
}

void Transport::playBookmark() {
    CommandScope scope(*this);
    // An invalid selection does nothing and leaves the list last played from unchanged.
    if (!quira::ValidIndex(m_in.bookmarks->selectedIndex(), m_in.bookmarks->count())) {
        return;
    }
    m_playFromBookmarks = true;
    playEntry(*m_in.bookmarks);
    setRanges();
    showVisualisation();
}

void Transport::pauseClick() {
    CommandScope scope(*this);
    m_in.engine->pause();
}

void Transport::Image73Click() {
    CommandScope scope(*this);
    engineStop();
}

void Transport::stepBookmarks(int delta) {
    PlayableList& list = *m_in.bookmarks;
    const int count = list.count();
    if (count == 0) {
        return;
    }
    // Wraps at both ends: one past the last gives 0, and one before 0 gives the last.
    int index = list.selectedIndex() + delta;
    if (index >= count) {
        index = 0;
    } else if (index < 0) {
        index = count - 1;
    }
    list.setSelectedIndex(index);
    playEntry(list);
    setRanges();
}

void Transport::stepSequential() {
    PlayableList& list = *m_in.playlist;
    const int count = list.count();
    if (count == 0) {
        return;
    }
    // Every candidate the play-only test turns down costs one step; after
    // as many as there are entries no entry can pass, and playback stops.
    for (int rejected = 0; rejected < count;) {
        // A selection of -1, or any lower value, starts from entry 0.
        int next = std::max(list.selectedIndex() + 1, 0);
        if (m_in.queue) {
            const QueueBounds q = m_in.queue();
            // A step past the range's end goes back to its start. Checked
            // before wrapping round, so a range that ends at the last entry
            // holds too; a range ending before it starts holds nothing.
            if (q.on && q.start <= q.end && q.start < count && next >= q.start && next > q.end) {
                next = std::max(q.start, 0);
            }
        }
        if (next >= count) {
            next = 0;
        }
        list.setSelectedIndex(next);
        // A rejected entry stays selected, so the next pass starts from it.
        if (m_in.playOnlyRejects && m_in.playOnlyRejects(list.path(next))) {
            ++rejected;
            continue;
        }
        playEntry(list);
        setRanges();
        return;
    }
    // After count rejections in a row, no entry can pass.
    engineStop();
    setRanges();
}

void Transport::stepRandom() {
    PlayableList& list = *m_in.playlist;
    const int count = list.count();
    if (count == 0) {
        return;
    }
    // The clamp keeps a supplied randomIndex that goes out of range from selecting a line that
    // does not exist.
    list.setSelectedIndex(std::clamp(m_in.randomIndex(count), 0, count - 1));
    playEntry(list);
    setRanges();
}

void Transport::Image5Click() {
    CommandScope scope(*this);
    if (m_playFromBookmarks) {
        stepBookmarks(+1);
        showVisualisation();
        return;
    }
    // An empty playlist does nothing, not even showing the visualisation.
    if (m_in.playlist->count() == 0) {
        return;
    }
    if (m_random) {
        stepRandom();
    } else {
        stepSequential();
    }
    showVisualisation();
}

void Transport::Image3Click() {
    CommandScope scope(*this);
    if (m_playFromBookmarks) {
        stepBookmarks(-1);
        showVisualisation();
        return;
    }
    PlayableList& list = *m_in.playlist;
    const int count = list.count();
    if (count == 0) {
        return;
    }
    if (m_random) {
        stepRandom();
    } else {
        int index = list.selectedIndex() - 1;
        if (index < 0) {
            index = count - 1;
        }
        list.setSelectedIndex(index);
        playEntry(list);
        setRanges();
    }
    showVisualisation();
}

void Transport::endOfTrackStep() {
    if (m_playFromBookmarks) {
        // After the last bookmark playback goes on with the first.
        stepBookmarks(+1);
        return;
    }
    PlayableList& list = *m_in.playlist;
    // Removes the entry that just ended, then plays whatever the selection now points at.
    if (m_in.deletePlayed && m_in.deletePlayed()) {
        const int index = list.selectedIndex();
        if (quira::ValidIndex(index, list.count())) {
            list.remove(index);
        }
        playEntry(list);
        setRanges();
        showVisualisation();
        return;
    }
    // Repeat passes an empty path to the engine and raises the generation, leaving the selection
    // where it is.
    if (m_repeat) {
        enginePlay(QString());
        return;
    }
    if (list.count() == 0) {
        return;
    }
    if (m_random) {
        stepRandom();
    } else {
        stepSequential();
    }
    showVisualisation();
}

void Transport::Button7Click() {
    CommandScope scope(*this);
    endOfTrackStep();
}

void Transport::BassEndPlay() {
    // During a command the end is only recorded with the current generation, and finishCommand
    // decides on it later.
    if (m_depth > 0) {
        m_endPending = true;
        m_endGeneration = m_generation;
        return;
    }
    CommandScope scope(*this);
    // The engine has stopped and freed the stream that ended; a stream that
    // plays again means a command came first and this end is stale.
    if (m_in.engine->status() < 1) {
        endOfTrackStep();
    }
}

void Transport::Image19Click() {
    // The mode toggles open no scope because they never touch the engine.
    m_repeat = !m_repeat;
    if (OnModesChanged) {
        OnModesChanged();
    }
}

void Transport::Image21Click() {
    m_random = !m_random;
    if (OnModesChanged) {
        OnModesChanged();
    }
}

void Transport::Image81Click() {
    CommandScope scope(*this);
    // Muting remembers the current volume; unmuting restores the remembered one.
    if (m_volume != 0) {
        m_savedVolume = m_volume;
        applyVolume(0);
    } else {
        applyVolume(m_savedVolume);
    }
}

void Transport::N135Click() {
    CommandScope scope(*this);
    // Five steps per press; the clamp in applyVolume keeps the result at 100 or below.
    applyVolume(m_volume + 5);
}

void Transport::N138Click() {
    CommandScope scope(*this);
    applyVolume(m_volume - 5);
}

// Unlike applyVolume, this reports nothing through OnVolumeChanged.
void Transport::MediaTrackBar5Change2(int volume) {
    m_volume = std::clamp(volume, 0, 100);
    m_in.engine->setVolume(m_volume);
}

void Transport::MediaTrackBar1Change2(int seconds) {
    // A negative position is sent as 0.
    m_in.engine->setSecondsPosition(std::max(seconds, 0));
}

void Transport::MediaTrackBar2Change2(int balance) {
    m_balance = std::clamp(balance, -10, 10);
    m_in.engine->setBalance(m_balance);
    if (OnBalanceChanged) {
        OnBalanceChanged(m_balance);
    }
}

QString Transport::BassReady() {
    // Turns the position timer on, starts the spectrum, and returns the engine's length text.
    m_timer1Enabled = true;
    if (OnSpectrumStart) {
        OnSpectrumStart();
    }
    return m_in.engine->timeLength();
}

PositionRefresh Transport::Timer1Timer() {
    PositionRefresh out;
    // Once the engine is neither playing nor paused, the timer turns itself off and stops the
    // spectrum.
    if (m_in.engine->status() < 1) {
        out.stopped = true;
        m_timer1Enabled = false;
        if (OnSpectrumStop) {
            OnSpectrumStop();
        }
        return out;
    }
    const double position = m_in.engine->secondsPosition();
    out.position = position > 0 ? static_cast<int>(std::floor(position)) : 0;
    out.timeText = m_in.engine->timePosition();
    return out;
}

HousekeepingRefresh Transport::postTimer() const {
    HousekeepingRefresh out;
    switch (m_in.engine->status()) {
        case -1:
            out.picture = StatusPicture::NoStream;
            break;
        case 1:
            out.picture = StatusPicture::Playing;
            break;
        case 2:
            out.picture = StatusPicture::Paused;
            break;
        default:
            out.picture = StatusPicture::Unchanged;
            break;
    }
    // The time label is hidden only for a radio stream whose status is 0 or above.
    out.timeLabelVisible = !(m_in.engine->isRadio() && m_in.engine->status() >= 0);
    out.positionMax = m_positionMax;
    const double position = m_in.engine->secondsPosition();
    out.position = position > 0 ? static_cast<int>(std::floor(position)) : 0;
    return out;
}

}  // namespace quira
