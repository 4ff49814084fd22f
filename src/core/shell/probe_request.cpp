/*
 * Answers whether one GET gets back a status from 200 to 399, either over a raw non-blocking
 * socket or through libcurl, and runProbeRequest picks the route. On the socket route, connectTo,
 * sendAll and the receive loop share one Waiter. It turns each blocking step into a poll that also
 * watches wakeFd and checks the cancel flag and the deadline, so any step can end the whole
 * request. After each read, the bytes gathered so far go to parseStatusLine, and the first verdict
 * ends the request. On the libcurl route the deadline becomes the transfer timeout and the
 * progress callback reads the cancel flag; wakeFd plays no part.
 */
#include "core/shell/probe_request.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <utility>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/engine/curl_api.h"

namespace quira {
namespace {

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline) {
    // duration_cast truncates, so 0.4 ms left gives 0 and the +1 makes it 1. A deadline already
    // passed gives a negative value that clamps to 0, and poll then returns at once.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Rounded up, so a wait never spins on a last fraction of a millisecond.
    return static_cast<int>(std::clamp<long long>(left + 1, 0, INT_MAX));
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

class Socket {
public:
    explicit Socket(int fd) : m_fd(fd) {}
    ~Socket() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return m_fd; }
    // Hands the descriptor out and leaves -1 behind, so the destructor no longer closes it.
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

struct Waiter {
    const ProbeRequest& request;
    int wakeFd;
    const std::atomic<bool>& cancelled;

    bool givenUp() const {
        return cancelled.load(std::memory_order_relaxed) || Clock::now() >= request.deadline;
    }

    // True once `fd` reports `events` (or an error or hang-up, which the
    // next call on it tells); false at the deadline or when woken.
    bool waitFor(int fd, short events) const {
        for (;;) {
            // Checked before each poll, so a cancel or a passed deadline ends the wait even when
            // poll keeps returning early.
            if (givenUp()) {
                return false;
            }
            pollfd fds[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
            // A timeout (n of 0) or EINTR loops back to the givenUp check, which ends the wait
            // once the deadline is reached.
            const int n = ::poll(fds, 2, remainingMs(request.deadline));
            if (n < 0 && errno != EINTR) {
                return false;
            }
            // The wake descriptor is tested first, so a wake wins even when the socket is ready in
            // the same poll.
            if (n > 0 && fds[1].revents != 0) {
                return false;
            }
            if (n > 0 && fds[0].revents != 0) {
                return true;
            }
        }
    }
};

// A connected, non-blocking socket to the first address that accepts, or -1.
int connectTo(const ProbeRequest& request, const Waiter& waiter) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The port string must be numeric; a service name makes the lookup fail, and the probe reports
    // offline.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(request.host.c_str(), request.port.c_str(), &hints, &found) != 0) {
        return -1;
    }
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);
    for (const addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
        if (waiter.givenUp()) {
            return -1;
        }
        const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                ai->ai_protocol);
        if (fd < 0) {
            continue;
        }
        // Closes the descriptor on each continue or early return; only the release below keeps it
        // open.
        Socket socket(fd);
        if (::connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
            if (errno != EINPROGRESS) {
                continue;  // refused at once (loopback), or no route: the next address
            }
            // A non-blocking connect reports through writability, and SO_ERROR below then tells
            // success from failure. A failed wait here abandons every remaining address, not just
            // this one.
            if (!waiter.waitFor(fd, POLLOUT)) {
                return -1;
            }
            int error = 0;
            socklen_t length = sizeof error;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
                continue;
            }
        }
        return socket.release();
    }
    return -1;
}

bool sendAll(int fd, const std::string& bytes, const Waiter& waiter) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // With MSG_NOSIGNAL, a peer that has closed gives an EPIPE error instead of a SIGPIPE that
        // would end the process.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waiter.waitFor(fd, POLLOUT)) {
                return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

bool plainHttpGet(const ProbeRequest& request, int wakeFd, const std::atomic<bool>& cancelled) {
    const Waiter waiter{request, wakeFd, cancelled};
    const Socket socket(connectTo(request, waiter));
    if (socket.fd() < 0) {
        return false;
    }
    // extraHeaders must already end in CR LF, since the next header follows it directly.
    const std::string get = "GET " + request.target + " HTTP/1.1\r\nHost: " + request.hostHeader +
                            "\r\n" + request.extraHeaders +
                            "Connection: close\r\nUser-Agent: Quira\r\n\r\n";
    if (!sendAll(socket.fd(), get, waiter)) {
        return false;
    }
    std::string received;
    char buffer[2048];
    for (;;) {
        // Parsing comes before the first read: an empty buffer is Incomplete, so the loop goes on
        // to wait for data.
        switch (parseStatusLine(received)) {
            case StatusLine::Good:
                return true;
            case StatusLine::Bad:
                return false;
            case StatusLine::Incomplete:
                break;
        }
        if (!waiter.waitFor(socket.fd(), POLLIN)) {
            return false;
        }
        const ssize_t n = ::recv(socket.fd(), buffer, sizeof buffer, 0);
        if (n > 0) {
            received.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            return false;  // closed before a whole status line
        } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            return false;
        }
    }
}

// The status is all the probe wants: the first byte of a body ends the
// transfer (libcurl then reports a write error, with the status known).
size_t stopAtBody(char*, size_t, size_t, void*) {
    // Returning 0 instead of the byte count makes libcurl stop with CURLE_WRITE_ERROR. A response
    // with no body never calls this and ends with CURLE_OK, which is accepted too.
    return 0;
}

int stopWhenCancelled(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A non-zero return aborts the transfer, so curlGet's result is then neither OK nor a write
    // error, and the probe fails.
    return static_cast<const std::atomic<bool>*>(data)->load(std::memory_order_relaxed) ? 1 : 0;
}

bool curlGet(const ProbeRequest& request, const std::atomic<bool>& cancelled) {
    const engine::CurlApi* curl = engine::curlApi();
    // Read once: the time already spent makes the libcurl timeout smaller, and a passed deadline
    // gives 0, so no transfer starts.
    const int ms = remainingMs(request.deadline);
    if (curl == nullptr || ms <= 0 || cancelled.load()) {
        return false;
    }
    CURL* e = curl->easy_init();
    if (e == nullptr) {
        return false;
    }
    curl->easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl->easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
    curl->easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);  // a redirect is an answer already
    curl->easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl->easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(ms));
    curl->easy_setopt(e, CURLOPT_USERAGENT, "Quira");
    curl->easy_setopt(e, CURLOPT_WRITEFUNCTION, static_cast<curl_write_callback>(stopAtBody));
    curl->easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl->easy_setopt(e, CURLOPT_XFERINFOFUNCTION,
                      static_cast<curl_xferinfo_callback>(stopWhenCancelled));
    curl->easy_setopt(e, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(&cancelled));
    const CURLcode result = curl->easy_perform(e);
    long status = 0;
    // A status that cannot be read counts as 0, which fails the range check below.
    if (curl->easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) {
        status = 0;
    }
    curl->easy_cleanup(e);
    return (result == CURLE_OK || result == CURLE_WRITE_ERROR) && status >= 200 && status < 400;
}

}  // namespace

StatusLine parseStatusLine(std::string_view received) {
    constexpr std::string_view kPrefix = "HTTP/";
    const std::size_t prefix = std::min(received.size(), kPrefix.size());
    // Compares only as much of "HTTP/" as has arrived: "HT" waits for more, while "HX" is bad at
    // once.
    if (received.substr(0, prefix) != kPrefix.substr(0, prefix)) {
        return StatusLine::Bad;
    }
    const std::size_t end = received.find('\n');
    if (end == std::string_view::npos) {
        // The length limit applies only while no newline has come; a line with its newline is
        // judged on its content.
        return received.size() > kMaxStatusLine ? StatusLine::Bad : StatusLine::Incomplete;
    }
    // "HTTP/1.1 204 No Content\r\n" gives the line "HTTP/1.1 204 No Content". It has digits at 5
    // and 7 and blanks at 8 and 12, so the status is 204 and the line is Good.
    std::string_view line = received.substr(0, end);
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    // "HTTP/1.1 200" followed by the end or a space and the reason.
    if (line.size() < 12 || !isDigit(line[5]) || line[6] != '.' || !isDigit(line[7]) ||
        line[8] != ' ' || !isDigit(line[9]) || !isDigit(line[10]) || !isDigit(line[11]) ||
        (line.size() > 12 && line[12] != ' ')) {
        return StatusLine::Bad;
    }
    const int status = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
    return status >= 200 && status < 400 ? StatusLine::Good : StatusLine::Bad;
}

bool runProbeRequest(const ProbeRequest& request, int wakeFd, const std::atomic<bool>& cancelled) {
    // The https route takes no wakeFd; only the cancel flag and the timeout end it early.
    return request.https ? curlGet(request, cancelled) : plainHttpGet(request, wakeFd, cancelled);
}

}  // namespace quira
