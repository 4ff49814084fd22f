#include "app/shell/qt_dispatcher.h"

#include <QMetaObject>

namespace quira {

void QtDispatcher::wake() {
    if (!m_scheduled.exchange(true)) {
        QMetaObject::invokeMethod(this, &QtDispatcher::drainNow, Qt::QueuedConnection);
    }
}

void QtDispatcher::drainNow() {
    // Clear first: events posted while draining schedule the next round.
    m_scheduled.store(false);
    drain();
}

}  // namespace quira
