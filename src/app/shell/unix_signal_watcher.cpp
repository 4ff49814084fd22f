/*
 * Installs a handler for SIGTERM, SIGINT and SIGHUP that writes each signal's number as one byte
 * into a non-blocking pipe. A QSocketNotifier on the read end calls drain() from the event loop,
 * and drain() emits received() once per byte. The handler and the watcher share g_writeFd and
 * g_pending. The destructor restores the previous handlers saved in g_previous, but only for the
 * signals whose installation succeeded.
 */
#include "app/shell/unix_signal_watcher.h"

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace quira {
namespace {

// The position of each signal here is the index into g_previous and the value stored in
// m_installed.
constexpr std::array<int, 3> kWatched = {SIGTERM, SIGINT, SIGHUP};

// Shared with the C handler; only lock-free atomics are touched there.
std::atomic<int> g_writeFd{-1};
std::atomic<bool> g_pending{false};
struct sigaction g_previous[std::size(kWatched)];

void onSignal(int signalNumber) {
    const int savedErrno = errno;
    // exchange sets the flag and returns its old value, so the first signal after construction
    // skips this branch and every later one takes it.
    if (g_pending.exchange(true)) {
        // The player was already asked to close and is still here: a second
        // request ends it the way the sender meant.
        signal(signalNumber, SIG_DFL);
        raise(signalNumber);
    }
    // Each watched signal number fits in one byte.
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    const int fd = g_writeFd.load();
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t n = write(fd, &byte, 1);
    }
    // Restoring errno keeps the interrupted code's error state unchanged by the write().
    errno = savedErrno;
}

}  // namespace

UnixSignalWatcher::UnixSignalWatcher(QObject* parent) : QObject(parent) {
    // O_NONBLOCK makes the handler's write fail on a full pipe instead of blocking, and ends
    // drain()'s read loop once the pipe is empty; O_CLOEXEC keeps both ends out of executed
    // children.
    if (pipe2(m_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_fds[0] = m_fds[1] = -1;
        return;
    }
    g_pending = false;
    g_writeFd = m_fds[1];
    for (std::size_t i = 0; i < kWatched.size(); ++i) {
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (sigaction(kWatched[i], &action, &g_previous[i]) == 0) {
            m_installed.push_back(static_cast<int>(i));
        }
    }
    // If any handler failed, no notifier is created and isActive() stays false.
    if (m_installed.size() != kWatched.size()) {
        return;
    }
    m_notifier = new QSocketNotifier(m_fds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UnixSignalWatcher::drain);
}

UnixSignalWatcher::~UnixSignalWatcher() {
    for (const int i : m_installed) {
        sigaction(kWatched[i], &g_previous[i], nullptr);
    }
    // Cleared before the pipe is closed, so a late signal finds no descriptor to write to.
    g_writeFd = -1;
    g_pending = false;
    for (int& fd : m_fds) {
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    }
}

void UnixSignalWatcher::drain() {
    unsigned char byte = 0;
    std::vector<int> numbers;
    // All pending bytes are collected before any emit, so slots connected to received() run only
    // after the pipe has been emptied.
    while (read(m_fds[0], &byte, 1) == 1) {
        numbers.push_back(byte);
    }
    for (const int signalNumber : numbers) {
        emit received(signalNumber);
    }
}

}  // namespace quira
