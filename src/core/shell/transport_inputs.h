#pragma once
// What the transport drives and reads, as small interfaces, so the main
// window (and tests) plug in the real engine, the two lists with their views'
// selections, the queue range and the play-only test.
//
// Threads: UI thread only. Nothing here owns what it refers to.

#include <QString>
#include <functional>

namespace quira {

class TM3UList;

// The engine as the transport and the now-playing model see it. The real one
// is DeckEngine (transport_deck.h) over TBassDeck/TBassDeckFX.
class TransportEngine {
public:
    virtual ~TransportEngine() = default;
    // Plays `path`; an empty path reopens the source that played last and
    // plays it from its start.
    virtual void play(const QString& path) = 0;
    virtual void pause() = 0;  // toggles pause and resume
    virtual void stop() = 0;
    // -1 no stream, 0 loaded and stopped, 1 playing, 2 paused.
    virtual int status() const = 0;
    virtual double secondsPosition() const = 0;
    virtual void setSecondsPosition(double seconds) = 0;
    virtual double secondsLength() const = 0;
    virtual void setVolume(int volume) = 0;  // 0..100
    // Balance slider position -10..10.
    virtual void setBalance(int position) = 0;
    virtual bool isRadio() const = 0;
    virtual QString timePosition() const = 0;
    virtual QString timeLength() const = 0;
    // For the now-playing refresh.
    virtual QString title() const = 0;
    virtual QString fileName() const = 0;
    virtual int kHz() const = 0;
    virtual int kbps() const = 0;
    virtual QString channelsText() const = 0;
};

// One list the transport walks (the playlist or the bookmarks) with its
// view's selected index, which is the transport's position in it.
class PlayableList {
public:
    virtual ~PlayableList() = default;
    virtual int count() const = 0;
    virtual QString path(int index) const = 0;
    // The display line of the view (for the button hints).
    virtual QString displayLine(int index) const = 0;
    // -1 for none.
    virtual int selectedIndex() const = 0;
    // An index outside the list leaves no selection.
    virtual void setSelectedIndex(int index) = 0;
    // The plain delete of an entry; the view then selects the index the
    // list's update names.
    virtual void remove(int index) = 0;
};

// A TM3UList and a selection. By default the selection is held here; the main
// window hands in its view's getter and setter instead.
class M3UPlayableList final : public PlayableList {
public:
    enum class Kind { Playlist, Bookmarks };
    M3UPlayableList(TM3UList& list, Kind kind) : m_list(list), m_kind(kind) {}

    void bindSelection(std::function<int()> get, std::function<void(int)> set) {
        m_get = std::move(get);
        m_set = std::move(set);
    }

    int count() const override;
    QString path(int index) const override;
    QString displayLine(int index) const override;
    int selectedIndex() const override;
    void setSelectedIndex(int index) override;
    void remove(int index) override;

private:
    TM3UList& m_list;
    Kind m_kind;
    int m_selected = -1;
    std::function<int()> m_get;
    std::function<void(int)> m_set;
};

// The queue range as the transport reads it (the editing commands keep the
// range itself in QueueRange, playlist_edit.h).
struct QueueBounds {
    int start = 0;    // QueueStart
    int end = 0;      // QueueEnd
    bool on = false;  // QueueOn
};

// The playlist test: index >= 0, at least one entry, index < count.
bool ValidIndex(int index, int count);

}  // namespace quira
