#pragma once
// Carries events from library threads (decoding, network, output, recording)
// to the UI thread.
//
// Contract:
// - post() may be called from any thread. It copies the event into the queue,
//   wakes the draining thread and returns at once; it never calls a handler.
// - drain() runs on the UI thread only. It takes every queued event in posting
//   order, asks the receiver whether the event's serial is still current and
//   calls its handler only then. Stale events (a stream that was replaced or
//   stopped meanwhile) are dropped without a trace.
// - Receivers register with subscribe() and get an RAII Subscription; events
//   for a receiver that has gone are dropped. Subscribe and unsubscribe on the
//   UI thread.
// - Handlers may post further events and may subscribe or unsubscribe; events
//   posted while draining run in the same drain, after the ones before them.
//
// Lock order: the queue mutex is a leaf lock; no callback runs under it.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace quira {

enum class EventKind : int {
    StreamEnd,       // END sync: the stream played to its end
    StreamPosition,  // SETPOS sync: a seek happened
    StreamFree,      // FREE sync: the stream was freed
    StreamMeta,      // META sync: new metadata text (payload: raw bytes)
    StreamFailed,    // the stream could not go on (network gave up)
    RecordData,      // recording callback
    Custom,          // anything else; `value` tells the receiver what
};

struct Event {
    EventKind kind = EventKind::Custom;
    std::uint64_t serial = 0;  // the receiver's stream serial when the event was made
    std::int64_t value = 0;    // kind-specific number (position, byte offset, ...)
    QByteArray payload;        // kind-specific bytes (metadata text, ...)
};

using ReceiverId = std::uint64_t;

class EventDispatcher;

// Unsubscribes on destruction. Movable, not copyable.
class Subscription {
public:
    Subscription() = default;
    Subscription(EventDispatcher* dispatcher, ReceiverId id) : m_dispatcher(dispatcher), m_id(id) {}
    Subscription(Subscription&& other) noexcept { *this = std::move(other); }
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }

    void reset();
    ReceiverId id() const { return m_id; }
    explicit operator bool() const { return m_dispatcher != nullptr; }

private:
    EventDispatcher* m_dispatcher = nullptr;
    ReceiverId m_id = 0;
};

class EventDispatcher {
public:
    // Tells whether `serial` is still the receiver's current one (UI thread).
    using SerialCheck = std::function<bool(std::uint64_t serial)>;
    using Handler = std::function<void(const Event&)>;

    EventDispatcher() = default;
    virtual ~EventDispatcher() = default;
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    // UI thread.
    [[nodiscard]] Subscription subscribe(SerialCheck isCurrent, Handler handler);

    // Any thread.
    void post(ReceiverId receiver, Event event);

    // UI thread. Returns the number of events handed to a handler.
    int drain();

    // Any thread: events waiting to be drained.
    std::size_t pending() const;

protected:
    // Called after an event was queued, on the posting thread, without locks
    // held. Implementations make the UI thread call drain() soon.
    virtual void wake() = 0;

private:
    friend class Subscription;
    void unsubscribe(ReceiverId id);

    struct Receiver {
        SerialCheck isCurrent;
        Handler handler;
    };
    struct Queued {
        ReceiverId receiver;
        Event event;
    };

    mutable std::mutex m_queueMutex;
    std::deque<Queued> m_queue;  // guarded by m_queueMutex
    // UI thread only.
    std::unordered_map<ReceiverId, std::shared_ptr<Receiver>> m_receivers;
    ReceiverId m_nextId = 1;
};

// For tests: nothing happens until the test calls drain().
class ManualDispatcher final : public EventDispatcher {
public:
    int wakeCount() const { return m_wakes.load(); }

protected:
    void wake() override { ++m_wakes; }

private:
    std::atomic<int> m_wakes{0};
};

// For headless programs: the main thread waits in waitAndDrain().
class BlockingDispatcher final : public EventDispatcher {
public:
    // Waits up to `timeoutMs` for a wake-up (returns at once when events are
    // pending), then drains. Returns the number of events handled.
    int waitAndDrain(int timeoutMs);
    // Makes a waiting waitAndDrain() return without an event (any thread).
    void interrupt();

protected:
    void wake() override;

private:
    std::mutex m_wakeMutex;
    std::condition_variable m_wakeCv;
    bool m_woken = false;  // guarded by m_wakeMutex
};

}  // namespace quira
