#pragma once
// A tiny http server on 127.0.0.1 for network tests: every connection runs a
// script (a handler on its own thread) that reads the request and writes
// whatever answer the test wants, byte for byte: odd status lines, metadata
// blocks, stalls, dropped connections.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quira::test {

class ScriptedConnection {
public:
    ScriptedConnection(int fd, int index, const std::atomic<bool>* stopping)
        : m_fd(fd), m_index(index), m_stopping(stopping) {}

    // The request head (request line and headers), read before the handler runs.
    const QByteArray& request() const { return m_request; }
    QByteArray path() const;           // "/radio.mp3"
    QByteArray header(QByteArrayView name) const;  // case-insensitive, trimmed value
    int index() const { return m_index; }  // 0 for the server's first connection

    // False when the client has gone or the server is stopping.
    bool send(QByteArrayView bytes);
    // Holds the connection open without sending, until `ms` passed, the
    // client hung up or the server stops. True when it ran the full time.
    bool idle(int ms);

    bool readRequest();

private:
    int m_fd;
    int m_index;
    const std::atomic<bool>* m_stopping;
    QByteArray m_request;
};

class ScriptedHttpServer {
public:
    using Handler = std::function<void(ScriptedConnection&)>;

    explicit ScriptedHttpServer(Handler handler);
    ~ScriptedHttpServer();  // stops every script and closes every connection
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    bool listening() const { return m_listenFd >= 0; }
    int port() const { return m_port; }
    QString url(const QString& path) const;
    int connectionCount() const { return m_connections.load(); }

private:
    void acceptLoop();

    Handler m_handler;
    int m_listenFd = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connections{0};
    std::thread m_acceptThread;
    std::mutex m_mutex;
    std::vector<std::thread> m_workers;
};

// A port on 127.0.0.1 where nothing listens (bound, then released).
int unusedLocalPort();

// Deterministic, non-repeating-looking bytes for checking a stream's integrity.
QByteArray patternBytes(std::int64_t offset, int count);

}  // namespace quira::test
