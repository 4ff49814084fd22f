#pragma once
// Where the engine's and the recorder's message boxes go.
//
// The GUI installs a sink that shows a modal QMessageBox, quira-cli one that
// prints to stderr, tests one that records. Call ShowEngineMessage() on the UI
// thread only. With no sink installed, messages go to stderr.

#include <QString>
#include <QStringList>

#include <vector>

namespace quira {

// The only style the engine and recorder use: warning icon, OK button.
inline constexpr int kMessageStyleWarning = 48;

class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void showMessage(const QString& text, const QString& caption, int style) = 0;
};

class StderrMessageSink final : public MessageSink {
public:
    void showMessage(const QString& text, const QString& caption, int style) override;
};

class RecordingMessageSink final : public MessageSink {
public:
    struct Message {
        QString text;
        QString caption;
        int style = 0;
    };
    void showMessage(const QString& text, const QString& caption, int style) override {
        m_messages.push_back({text, caption, style});
    }
    const std::vector<Message>& messages() const { return m_messages; }
    void clear() { m_messages.clear(); }

private:
    std::vector<Message> m_messages;
};

// Installs `sink` for the process (nullptr: back to stderr) and returns the
// previous one. The caller keeps ownership.
MessageSink* setMessageSink(MessageSink* sink);
MessageSink* messageSink();

// Installs a sink for the lifetime of this object, then restores the old one.
class ScopedMessageSink {
public:
    explicit ScopedMessageSink(MessageSink* sink) : m_previous(setMessageSink(sink)) {}
    ~ScopedMessageSink() { setMessageSink(m_previous); }
    ScopedMessageSink(const ScopedMessageSink&) = delete;
    ScopedMessageSink& operator=(const ScopedMessageSink&) = delete;

private:
    MessageSink* m_previous;
};

// `owner` is accepted for the callers' sake and ignored: every sink is modal
// to the whole program.
void ShowEngineMessage(const void* owner, const QString& text, const QString& caption, int style);

}  // namespace quira
