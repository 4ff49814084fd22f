/*
 * Tests the queue that carries Event values from any thread to handlers that run only when the
 * owning thread drains it. subscribe returns a Subscription whose id addresses posts. An optional
 * filter can reject events by serial, and resetting the subscription causes posts to its id to be
 * dropped. ManualDispatcher counts wake-ups and drains on demand. BlockingDispatcher waits until a
 * post arrives or a timeout passes.
 */
#include "core/common/event_dispatcher.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace quira {
namespace {

TEST(EventDispatcherTest, EventsFromOtherThreadsRunOnTheDrainingThreadInOrder) {
    ManualDispatcher dispatcher;
    const std::thread::id uiThread = std::this_thread::get_id();
    std::vector<std::int64_t> seen;
    bool allOnUiThread = true;
    // A null filter accepts every event, whatever its serial.
    Subscription sub = dispatcher.subscribe(nullptr, [&](const Event& e) {
        allOnUiThread = allOnUiThread && std::this_thread::get_id() == uiThread;
        seen.push_back(e.value);
    });
    std::thread worker([&] {
        for (int i = 0; i < 1000; ++i) {
            // The second Event field is the serial and the third the value that handlers read.
            dispatcher.post(sub.id(), Event{EventKind::StreamMeta, 1, i, {}});
        }
    });
    worker.join();
    EXPECT_TRUE(seen.empty());  // nothing runs until the UI thread drains
    // Every post counts as one wake-up; 1000 posts from the worker give 1000 wakes, with none
    // merged.
    EXPECT_EQ(dispatcher.wakeCount(), 1000);
    // drain returns how many handlers it ran.
    EXPECT_EQ(dispatcher.drain(), 1000);
    ASSERT_EQ(seen.size(), 1000u);
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(seen[i], i);
    }
    EXPECT_TRUE(allOnUiThread);
}

TEST(EventDispatcherTest, StaleSerialsAndGoneReceiversAreDropped) {
    ManualDispatcher dispatcher;
    std::uint64_t currentSerial = 1;
    std::vector<std::uint64_t> handled;
    // The filter is consulted at drain time, not at post time. The serial-1 event was posted while
    // currentSerial was still 1, yet it is dropped because currentSerial is 2 when the queue
    // drains.
    Subscription sub = dispatcher.subscribe(
        [&](std::uint64_t serial) { return serial == currentSerial; },
        [&](const Event& e) { handled.push_back(e.serial); });
    dispatcher.post(sub.id(), Event{EventKind::StreamEnd, 1, 0, {}});
    dispatcher.post(sub.id(), Event{EventKind::StreamEnd, 2, 0, {}});
    currentSerial = 2;  // the stream was replaced before the queue was drained
    dispatcher.post(sub.id(), Event{EventKind::StreamEnd, 2, 0, {}});
    // Of three queued events, the two with serial 2 pass the filter.
    EXPECT_EQ(dispatcher.drain(), 2);
    EXPECT_EQ(handled, (std::vector<std::uint64_t>{2, 2}));

    const ReceiverId gone = sub.id();
    sub.reset();
    dispatcher.post(gone, Event{EventKind::StreamEnd, 2, 0, {}});
    // An event addressed to a reset subscription neither runs nor stays queued, so pending drops
    // to zero.
    EXPECT_EQ(dispatcher.drain(), 0);
    EXPECT_EQ(dispatcher.pending(), 0u);
}

TEST(EventDispatcherTest, HandlersMayPostAndUnsubscribeWhileDraining) {
    ManualDispatcher dispatcher;
    std::vector<int> order;
    // second is declared first so that the first handler can capture it by reference; it is only
    // assigned after first exists.
    Subscription second;
    Subscription first = dispatcher.subscribe(nullptr, [&](const Event& e) {
        order.push_back(static_cast<int>(e.value));
        if (e.value == 1) {
            dispatcher.post(second.id(), Event{EventKind::Custom, 0, 3, {}});
            first.reset();  // a handler that ends its own subscription
        }
    });
    second = dispatcher.subscribe(nullptr,
                                  [&](const Event& e) { order.push_back(static_cast<int>(e.value)); });
    const ReceiverId firstId = first.id();
    dispatcher.post(firstId, Event{EventKind::Custom, 0, 1, {}});
    dispatcher.post(firstId, Event{EventKind::Custom, 0, 2, {}});  // receiver gone by then
    dispatcher.drain();
    // The event with value 3, posted from inside a handler, runs in the same drain. The event with
    // value 2 is skipped because its receiver reset itself while handling value 1.
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
}

TEST(BlockingDispatcherTest, WaitsForAPostFromAnotherThread) {
    BlockingDispatcher dispatcher;
    int handled = 0;
    Subscription sub = dispatcher.subscribe(nullptr, [&](const Event&) { ++handled; });
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        dispatcher.post(sub.id(), Event{});
    });
    int total = 0;
    // Up to 100 waits of 1000 ms each cover the worker's 20 ms delay; the loop stops as soon as
    // one handler has run.
    for (int i = 0; i < 100 && total == 0; ++i) {
        total += dispatcher.waitAndDrain(1000);
    }
    worker.join();
    EXPECT_EQ(total, 1);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(dispatcher.waitAndDrain(10), 0);  // times out quietly
}

}  // namespace
}  // namespace quira
