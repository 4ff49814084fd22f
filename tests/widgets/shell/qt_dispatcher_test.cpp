/*
 * Checks that events posted from a worker thread wait for the Qt event loop and are then delivered
 * on the UI thread in posting order, while events whose serial fails the subscription's filter are
 * dropped.
 */
#include "app/shell/qt_dispatcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace quira {
namespace {

TEST(QtDispatcherTest, DrainsOnTheEventLoopInPostingOrderAndDropsStaleEvents) {
    QtDispatcher dispatcher;
    std::uint64_t current = 7;
    std::vector<std::int64_t> seen;
    bool onUiThread = true;
    Subscription sub = dispatcher.subscribe(
        [&](std::uint64_t serial) { return serial == current; }, [&](const Event& e) {
            onUiThread = onUiThread && QThread::currentThread() == qApp->thread();
            seen.push_back(e.value);
        });
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            // Every tenth post (i = 9, 19, …, 99) carries serial 6, which the filter rejects, so
            // 90 of the 100 values arrive.
            dispatcher.post(sub.id(), Event{EventKind::StreamMeta, i % 10 == 9 ? 6u : 7u, i, {}});
        }
    });
    worker.join();
    EXPECT_TRUE(seen.empty());  // nothing runs inside post()
    QElapsedTimer timer;
    timer.start();
    while (seen.size() < 90 && timer.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    ASSERT_EQ(seen.size(), 90u);
    for (std::size_t k = 1; k < seen.size(); ++k) {
        // Each value is its post index, so strictly rising values prove posting order was kept.
        EXPECT_LT(seen[k - 1], seen[k]);
        EXPECT_NE(seen[k] % 10, 9);
    }
    EXPECT_TRUE(onUiThread);
}

}  // namespace
}  // namespace quira
