#pragma once
// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the UI thread, so a
// logout, `kill` or Ctrl+C closes the main window the normal way and every
// file is saved as on a click on "close".
//
// The C handler only writes the signal number into a pipe (the one thing a
// handler may safely do); a QSocketNotifier on the pipe's other end emits
// received() from the event loop. Any further signal ends the process the
// default way, so a player that hangs while closing can still be stopped.
//
// One watcher per process; construct it on the UI thread. Destroying it
// puts the previous handlers back.

#include <QObject>

#include <vector>

class QSocketNotifier;

namespace quira {

class UnixSignalWatcher final : public QObject {
    Q_OBJECT
public:
    explicit UnixSignalWatcher(QObject* parent = nullptr);
    ~UnixSignalWatcher() override;

    // False when the pipe or a handler could not be installed.
    bool isActive() const { return m_notifier != nullptr; }

signals:
    void received(int signalNumber);

private:
    void drain();

    int m_fds[2] = {-1, -1};
    QSocketNotifier* m_notifier = nullptr;
    std::vector<int> m_installed;
};

}  // namespace quira
