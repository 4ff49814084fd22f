#include "app/shell/unix_signal_watcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace quira {
namespace {

template <typename Done>
bool spinUntil(Done done) {
    QElapsedTimer guard;
    guard.start();
    while (!done() && guard.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

TEST(UnixSignalWatcherTest, TurnsEachWatchedSignalIntoAQtSignalOnTheEventLoop) {
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        UnixSignalWatcher watcher;
        ASSERT_TRUE(watcher.isActive());
        QSignalSpy spy(&watcher, &UnixSignalWatcher::received);
        ASSERT_EQ(raise(signalNumber), 0);  // the process lives on
        EXPECT_EQ(spy.count(), 0);          // nothing ran inside the handler
        ASSERT_TRUE(spinUntil([&] { return spy.count() > 0; }));
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.at(0).at(0).toInt(), signalNumber);
    }
    // Once the watcher is gone the previous disposition is back.
    struct sigaction now = {};
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST(UnixSignalWatcherTest, ASecondSignalEndsTheProcessTheDefaultWay) {
    UnixSignalWatcher watcher;
    ASSERT_TRUE(watcher.isActive());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The first request to close is only queued for the event loop, which
        // never runs here, as in a player stuck while closing.
        raise(SIGTERM);
        raise(SIGTERM);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WIFSIGNALED(status) ? WTERMSIG(status) : 0, SIGTERM);
}

}  // namespace
}  // namespace quira
