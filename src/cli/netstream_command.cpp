// quira-cli netstream: reads an internet radio stream through the player's
// own network reader, for checking a station or the reader itself. Prints the
// stream's particulars, each metadata block with its audio offset and the
// title the player would show; optionally keeps the audio in a file.

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "cli/command.h"
#include "core/common/atomic_file.h"
#include "core/engine/net_stream.h"
#include "core/engine/stream_meta.h"

namespace {

using quira::cli::printError;
using quira::cli::printLine;
using namespace quira::engine;

// Metadata arrives on the reader's thread; it is queued here and printed by
// the main thread between reads.
struct MetaQueue {
    std::mutex mutex;
    std::deque<std::pair<std::int64_t, QByteArray>> blocks;
    void push(std::int64_t offset, const QByteArray& meta) {
        std::lock_guard lock(mutex);
        blocks.emplace_back(offset, meta);
    }
    // Swaps the queue out under the lock and prints outside it, so the reader thread never waits
    // on stdout. Each block prints "meta: OFFSET TEXT", plus a "title:" line when the block holds
    // a stream title.
    void print(bool radioTitleUnicode) {
        std::deque<std::pair<std::int64_t, QByteArray>> taken;
        {
            std::lock_guard lock(mutex);
            taken.swap(blocks);
        }
        for (const auto& [offset, meta] : taken) {
            printLine(QStringLiteral("meta: %1 %2").arg(offset).arg(decodeStreamText(meta, radioTitleUnicode)));
            if (const auto title = streamTitleText(meta, radioTitleUnicode)) {
                printLine(QStringLiteral("title: ") + title->trimmed());
            }
        }
    }
};

int runNetStream(const QStringList& args) {
    double seconds = 0;
    QString outPath;
    QString url;
    bool unicode = true;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // An option whose value is missing falls through to the last branch, so "netstream URL
        // --seconds" fails with "unexpected argument --seconds".
        if (arg == u"--seconds" && i + 1 < args.size()) {
            bool ok = false;
            seconds = args[++i].toDouble(&ok);
            if (!ok || seconds < 0) {
                printError(QStringLiteral("netstream: --seconds wants a number of seconds"));
                return 2;
            }
        } else if (arg == u"--out" && i + 1 < args.size()) {
            outPath = args[++i];
        } else if (arg == u"--legacy-titles") {
            unicode = false;
        } else if (url.isEmpty() && !arg.startsWith(u"--")) {
            url = arg;
        } else {
            printError(QStringLiteral("netstream: unexpected argument %1").arg(arg));
            return 2;
        }
    }
    if (url.isEmpty()) {
        printError(QStringLiteral("netstream: which URL?"));
        return 2;
    }

    std::unique_ptr<quira::AtomicFile> out;
    QString error;
    // The output file is opened before connecting, so a bad path fails without any network
    // traffic.
    if (!outPath.isEmpty()) {
        out = std::make_unique<quira::AtomicFile>(outPath);
        if (!out->open(&error)) {
            printError(QStringLiteral("netstream: %1").arg(error));
            return 1;
        }
    }

    MetaQueue queue;
    // The callback runs on the reader's thread and only queues the block.
    auto stream = NetStream::open(url, NetStreamOptions{},
                                  [&queue](std::int64_t offset, const QByteArray& meta) { queue.push(offset, meta); },
                                  &error);
    if (!stream) {
        printError(QStringLiteral("netstream: %1").arg(error));
        return 1;
    }
    printLine(QStringLiteral("url: ") + stream->finalUrl());
    printLine(QStringLiteral("content-type: ") + stream->contentType());
    printLine(QStringLiteral("metaint: %1").arg(stream->metaInterval()));
    // The icy-name header is decoded the same way as the metadata.
    if (const QByteArray name = stream->header("icy-name"); !name.isEmpty()) {
        printLine(QStringLiteral("name: ") + decodeStreamText(name, unicode));
    }

    // The time limit ends a blocked read too.
    std::mutex timerMutex;
    std::condition_variable timerWake;
    bool done = false;
    std::thread timer;
    if (seconds > 0) {
        // Waits until the limit passes or `done` is set. The predicate covers both a spurious wake
        // and a notify that arrives before the wait starts. Only a timeout cancels the stream.
        timer = std::thread([&] {
            std::unique_lock lock(timerMutex);
            if (!timerWake.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return done; })) {
                stream->cancel();
            }
        });
    }
    std::int64_t total = 0;
    std::int64_t n = 0;
    char buffer[16384];
    // The loop ends when a read returns 0 or less, or when a write to the output fails. In that
    // last case `total` leaves out the failed chunk.
    while ((n = stream->read(buffer, sizeof buffer)) > 0) {
        queue.print(unicode);
        if (out && !out->write(QByteArrayView(buffer, static_cast<qsizetype>(n)))) {
            break;
        }
        total += n;
    }
    // Prints any blocks that were queued during the final read.
    queue.print(unicode);
    {
        // `done` is set under the mutex before the notify, so the timer cannot miss it. The join
        // comes before returning because the lambda refers to locals.
        std::lock_guard lock(timerMutex);
        done = true;
    }
    timerWake.notify_all();
    if (timer.joinable()) {
        timer.join();
    }
    // The output is committed before the read error is checked, so audio already received is kept
    // even when the stream failed.
    if (out && !out->commit(&error)) {
        printError(QStringLiteral("netstream: %1").arg(error));
        return 1;
    }
    printLine(QStringLiteral("audio bytes: %1").arg(total));
    // A negative last read is reported with the stream's error text and exit 1; reaching the end
    // returns 0.
    if (n < 0) {
        printError(QStringLiteral("netstream: %1").arg(stream->errorText()));
        return 1;
    }
    return 0;
}

}  // namespace

QUIRA_CLI_COMMAND(netstream, "netstream",
                  "netstream [--seconds N] [--out FILE] [--legacy-titles] URL", runNetStream);
