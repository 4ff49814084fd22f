#pragma once
// The event dispatcher of the GUI: a wake-up posts one queued call onto the Qt
// event loop of the object's thread, which drains the queue there. Wake-ups
// that arrive before that call ran are folded into it.

#include <QObject>

#include <atomic>

#include "core/common/event_dispatcher.h"

namespace quira {

class QtDispatcher final : public QObject, public EventDispatcher {
    Q_OBJECT
public:
    explicit QtDispatcher(QObject* parent = nullptr) : QObject(parent) {}

protected:
    void wake() override;

private:
    void drainNow();
    std::atomic<bool> m_scheduled{false};
};

}  // namespace quira
