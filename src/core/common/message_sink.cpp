#include "core/common/message_sink.h"

#include <atomic>
#include <cstdio>

namespace quira {
namespace {

StderrMessageSink g_stderrSink;
std::atomic<MessageSink*> g_sink{nullptr};

}  // namespace

void StderrMessageSink::showMessage(const QString& text, const QString& caption, int /*style*/) {
    // One line per message: the caption, then the text with its line breaks
    // folded, so scripts can read it.
    QString line = caption.isEmpty() ? text : caption + QStringLiteral(": ") + text;
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    const QByteArray bytes = line.toUtf8();
    std::fprintf(stderr, "%s\n", bytes.constData());
    std::fflush(stderr);
}

MessageSink* setMessageSink(MessageSink* sink) { return g_sink.exchange(sink); }

MessageSink* messageSink() {
    MessageSink* sink = g_sink.load();
    return sink != nullptr ? sink : &g_stderrSink;
}

void ShowEngineMessage(const void* /*owner*/, const QString& text, const QString& caption,
                       int style) {
    messageSink()->showMessage(text, caption, style);
}

}  // namespace quira
