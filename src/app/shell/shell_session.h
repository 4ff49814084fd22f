#pragma once
// The main window's start and stop around the core's Lifecycle: runs its
// steps at the right moments and turns every way the program can be asked to
// end into one normal close of the main window.
//
//   start()        before the window is shown: FormCreate's file steps, the
//                  connectivity probe in the background, then the first-show
//                  steps (settings read, hand-over item taken); the update
//                  check waits for the probe's answer.
//   the window's close event, SIGTERM/SIGINT/SIGHUP (UnixSignalWatcher), the
//   session manager's request to end the session, and QCoreApplication quit
//                  all lead to close(): the files and settings are written
//                  once, by the first of them.
//
// Problems found while starting are shown through the message sink; problems
// while closing too when the user closed the window, but only on stderr when
// a signal or the session ends the program (nobody is there to answer a box).
//
// UI thread; Qt parent ownership.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "core/shell/lifecycle.h"

namespace quira {

class ConnectivityProbe;
class UnixSignalWatcher;

class ShellSession final : public QObject {
    Q_OBJECT
public:
    ShellSession(DataFolderLayout layout, LifecycleHooks hooks, QObject* parent = nullptr);
    ~ShellSession() override;

    // The window whose close ends the program. Set before start().
    void setMainWindow(QWidget* window);
    // Returns what the first show found (the window applies it).
    FirstShowResult start();
    // Runs the close steps if they have not run yet.
    void close();

    Lifecycle& lifecycle() { return *m_lifecycle; }
    ConnectivityProbe& probe() { return *m_probe; }
    UnixSignalWatcher& signalWatcher() { return *m_signals; }
    bool isOnline() const;

    // The skin name close() puts into "SkinA"; empty keeps it.
    std::function<QString()> selectedSkinName;
    // Runs first in close(), before anything is written: the windows put
    // the state of their controls into the settings here.
    std::function<void()> beforeClose;
    // The update check: run once the probe has answered, if the player is
    // online and "AutoUp" is on.
    std::function<void()> updateCheck;

signals:
    void closed(const QStringList& problems);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void requestClose(bool quietly);
    void report(const QStringList& problems, bool quietly) const;

    std::unique_ptr<Lifecycle> m_lifecycle;
    ConnectivityProbe* m_probe = nullptr;
    UnixSignalWatcher* m_signals = nullptr;
    QPointer<QWidget> m_window;
    bool m_quietClose = false;
};

}  // namespace quira
