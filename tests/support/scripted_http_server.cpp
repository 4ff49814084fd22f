/*
 * Runs a loopback HTTP server whose accept thread starts one worker thread per connection. Each
 * worker wraps its socket in a ScriptedConnection, reads the request head, hands it to the test's
 * handler and then shuts the socket down. Every blocking wait here uses a short poll timeout and
 * rechecks the shared m_stopping flag, so the destructor can set that flag and join the threads.
 * m_mutex guards only the list of workers.
 */
#include "support/scripted_http_server.h"

#include <QList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace quira::test {

namespace {

// Binding port 0 lets the kernel choose a free port, which getsockname reads back into *port; on
// any failure the socket is closed and -1 returned.
int listenLocal(int* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(addr.sin_port);
    return fd;
}

}  // namespace

QByteArray ScriptedConnection::path() const {
    // The path is the second word of the request line: "GET /radio.mp3 HTTP/1.1" gives
    // "/radio.mp3".
    const QList<QByteArray> parts = m_request.left(m_request.indexOf('\r')).split(' ');
    return parts.size() >= 2 ? parts[1] : QByteArray();
}

QByteArray ScriptedConnection::header(QByteArrayView name) const {
    const QByteArray wanted = name.toByteArray().toLower();
    // Splitting on '\n' leaves a trailing '\r' that trimmed() removes. The first line with a
    // matching name wins, and a missing header gives an empty array.
    for (const QByteArray& line : m_request.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == wanted) {
            return line.mid(colon + 1).trimmed();
        }
    }
    return {};
}

bool ScriptedConnection::readRequest() {
    char buffer[4096];
    while (!m_request.contains("\r\n\r\n")) {
        pollfd p{m_fd, POLLIN, 0};
        // The 100 ms timeout only makes the loop recheck m_stopping. A hangup or error still
        // reaches recv, which then returns 0 or -1 and ends the read.
        if (m_stopping->load() || ::poll(&p, 1, 100) < 0) {
            return false;
        }
        if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) {
            continue;
        }
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return false;
        }
        m_request.append(buffer, n);
    }
    return true;
}

bool ScriptedConnection::send(QByteArrayView bytes) {
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        if (m_stopping->load()) {
            return false;
        }
        pollfd p{m_fd, POLLOUT, 0};
        if (::poll(&p, 1, 100) <= 0) {
            continue;
        }
        if (p.revents & (POLLERR | POLLHUP)) {
            return false;
        }
        // A short write moves data forward and the loop goes on; MSG_NOSIGNAL turns a closed peer
        // into an error return instead of SIGPIPE.
        const ssize_t n = ::send(m_fd, data, static_cast<size_t>(left), MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

bool ScriptedConnection::idle(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (m_stopping->load()) {
            return false;
        }
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
            char c;
            // MSG_PEEK leaves any incoming byte unread; recv returning 0 means the peer closed its
            // end.
            if (::recv(m_fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) {
                return false;  // the client hung up
            }
        }
    }
    return true;
}

ScriptedHttpServer::ScriptedHttpServer(Handler handler) : m_handler(std::move(handler)) {
    m_listenFd = listenLocal(&m_port);
    if (m_listenFd >= 0) {
        m_acceptThread = std::thread([this] { acceptLoop(); });
    }
}

ScriptedHttpServer::~ScriptedHttpServer() {
    // The accept thread is joined before the workers are taken, so no worker can be added after
    // the swap; the workers are joined outside the lock.
    m_stopping.store(true);
    if (m_acceptThread.joinable()) {
        m_acceptThread.join();
    }
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(m_mutex);
        workers.swap(m_workers);
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
    }
}

QString ScriptedHttpServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

void ScriptedHttpServer::acceptLoop() {
    while (!m_stopping.load()) {
        pollfd p{m_listenFd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) {
            continue;
        }
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // The number is taken on accept, before the request is read, so connectionCount() also
        // counts connections that never sent a full head.
        const int index = m_connections.fetch_add(1);
        std::lock_guard lock(m_mutex);
        m_workers.emplace_back([this, fd, index] {
            ScriptedConnection connection(fd, index, &m_stopping);
            if (connection.readRequest()) {
                m_handler(connection);
            }
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
        });
    }
}

int unusedLocalPort() {
    int port = 0;
    const int fd = listenLocal(&port);
    if (fd >= 0) {
        ::close(fd);
    }
    return port;
}

QByteArray patternBytes(std::int64_t offset, int count) {
    QByteArray bytes(count, Qt::Uninitialized);
    for (int i = 0; i < count; ++i) {
        const std::int64_t k = offset + i;
        // Each byte depends only on its absolute offset, so any slice can be checked alone:
        // offsets 0, 1 and 2 give 0x00, 0x83 (131) and 0x06 (262 & 0xFF), and offset 256 gives
        // 0x07.
        bytes[i] = static_cast<char>((k * 131 + (k >> 8) * 7 + (k >> 16)) & 0xFF);
    }
    return bytes;
}

}  // namespace quira::test
