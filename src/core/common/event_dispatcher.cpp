/*
 * Subscriptions are handles that undo a registration when reset or destroyed, while the dispatcher
 * keeps receivers by id and a mutex-guarded event queue. post() appends to the queue under the
 * lock and calls the subclass's wake() only after releasing it. drain() takes events one at a time
 * and releases the lock before each handler runs, so handlers may post again. BlockingDispatcher's
 * wake sets a flag under its own mutex, and waitAndDrain waits on that flag.
 */
#include "core/common/event_dispatcher.h"

#include <chrono>

namespace quira {

// The current registration is dropped first. Clearing other leaves its destructor nothing to undo.
Subscription& Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        reset();
        m_dispatcher = other.m_dispatcher;
        m_id = other.m_id;
        other.m_dispatcher = nullptr;
        other.m_id = 0;
    }
    return *this;
}

void Subscription::reset() {
    if (m_dispatcher != nullptr) {
        m_dispatcher->unsubscribe(m_id);
    }
    m_dispatcher = nullptr;
    m_id = 0;
}

Subscription EventDispatcher::subscribe(SerialCheck isCurrent, Handler handler) {
    // Ids start at 1 and only increase, so 0 marks an empty Subscription.
    const ReceiverId id = m_nextId++;
    m_receivers.emplace(id,
                        std::make_shared<Receiver>(Receiver{std::move(isCurrent), std::move(handler)}));
    return Subscription(this, id);
}

void EventDispatcher::unsubscribe(ReceiverId id) { m_receivers.erase(id); }

void EventDispatcher::post(ReceiverId receiver, Event event) {
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.push_back(Queued{receiver, std::move(event)});
    }
    wake();
}

std::size_t EventDispatcher::pending() const {
    std::lock_guard lock(m_queueMutex);
    return m_queue.size();
}

int EventDispatcher::drain() {
    int handled = 0;
    for (;;) {
        Queued item;
        {
            std::lock_guard lock(m_queueMutex);
            if (m_queue.empty()) {
                break;
            }
            item = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Events for a receiver that has unsubscribed are skipped and not counted.
        const auto it = m_receivers.find(item.receiver);
        if (it == m_receivers.end()) {
            continue;
        }
        // Hold the receiver alive while its handler runs: the handler may
        // unsubscribe itself.
        const std::shared_ptr<Receiver> receiver = it->second;
        // A receiver with no serial check receives every event.
        if (receiver->isCurrent && !receiver->isCurrent(item.event.serial)) {
            continue;
        }
        receiver->handler(item.event);
        ++handled;
    }
    return handled;
}

int BlockingDispatcher::waitAndDrain(int timeoutMs) {
    {
        std::unique_lock lock(m_wakeMutex);
        // wake() sets the flag under this same mutex, so a wake between this check and the wait is
        // seen by the predicate rather than lost.
        if (pending() == 0) {
            m_wakeCv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [this] { return m_woken; });
        }
        // Cleared so that the next call waits again.
        m_woken = false;
    }
    return drain();
}

void BlockingDispatcher::interrupt() { wake(); }

void BlockingDispatcher::wake() {
    {
        std::lock_guard lock(m_wakeMutex);
        m_woken = true;
    }
    m_wakeCv.notify_one();
}

}  // namespace quira
