/*
 * Wraps Lifecycle so that a Unix signal, the session manager's commit request, the application's
 * quit and the main window's own close all end in one close(). That close writes only once,
 * because it returns early after the lifecycle is closed. start() runs the create and first-show
 * steps, shows their problems in a box, and starts the connectivity probe, whose answer may run
 * updateCheck. Closing problems go to a box, or to qWarning when a quiet close was asked; the
 * quiet flag only ever turns on.
 */
#include "app/shell/shell_session.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QSessionManager>

#include "app/shell/unix_signal_watcher.h"
#include "core/common/message_sink.h"
#include "core/shell/connectivity_probe.h"

namespace quira {

ShellSession::ShellSession(DataFolderLayout layout, LifecycleHooks hooks, QObject* parent)
    : QObject(parent),
      m_lifecycle(std::make_unique<Lifecycle>(std::move(layout), std::move(hooks))),
      m_probe(new ConnectivityProbe(this)),
      m_signals(new UnixSignalWatcher(this)) {
    connect(m_signals, &UnixSignalWatcher::received, this, [this] { requestClose(true); });
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The session is ending: save now, while the session manager waits.
        connect(gui, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager&) { requestClose(true); });
    }
    if (QCoreApplication::instance() != nullptr) {
        // Anything that quits the loop without closing the window still saves.
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
            // Set before close() so that any closing problems go to qWarning instead of a box.
            m_quietClose = true;
            close();
        });
    }
}

ShellSession::~ShellSession() = default;

void ShellSession::setMainWindow(QWidget* window) {
    // The filter moves from the old window to the new one, so only the latest window's close event
    // runs close().
    if (m_window) {
        m_window->removeEventFilter(this);
    }
    m_window = window;
    if (window != nullptr) {
        window->installEventFilter(this);
    }
}

FirstShowResult ShellSession::start() {
    const CreateResult created = m_lifecycle->create();
    report(created.problems, false);
    m_probe->start();
    FirstShowResult shown = m_lifecycle->firstShow();
    report(shown.problems, false);
    m_probe->whenFinished([this](bool online) {
        // All four must hold when the answer arrives, so a close during the probe skips the update
        // check.
        if (online && m_lifecycle->settings().autoUp && updateCheck && !m_lifecycle->isClosed()) {
            updateCheck();
        }
    });
    return shown;
}

bool ShellSession::isOnline() const { return m_probe->isOnline(); }

void ShellSession::requestClose(bool quietly) {
    // The flag is ORed in, so once any quiet request has come, a later user close stays quiet too.
    m_quietClose = m_quietClose || quietly;
    if (m_window) {
        m_window->close();  // the close event runs close()
    } else {
        close();
    }
}

bool ShellSession::eventFilter(QObject* watched, QEvent* event) {
    // The base result is still returned, so the window goes on to close as usual after the close
    // steps have run.
    if (watched == m_window && event->type() == QEvent::Close) {
        close();
    }
    return QObject::eventFilter(watched, event);
}

void ShellSession::close() {
    if (m_lifecycle->isClosed()) {
        return;
    }
    if (beforeClose) {
        beforeClose();
    }
    const CloseResult result =
        m_lifecycle->close(selectedSkinName ? selectedSkinName() : QString());
    report(result.problems, m_quietClose);
    emit closed(result.problems);
}

void ShellSession::report(const QStringList& problems, bool quietly) const {
    if (problems.isEmpty()) {
        return;
    }
    const QString text = problems.join(u'\n');
    if (quietly) {
        qWarning("%s", qUtf8Printable(text));
        return;
    }
    ShowEngineMessage(nullptr, text, QStringLiteral("Quira"), kMessageStyleWarning);
}

}  // namespace quira
