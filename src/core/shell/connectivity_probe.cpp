#include "core/shell/connectivity_probe.h"

#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include <sys/eventfd.h>
#include <unistd.h>

#include "core/shell/probe_request.h"

namespace quira {

// One request, shared by the probe and its worker; whichever lets go last
// frees it. The worker may outlive the probe (stuck in a name lookup), so
// everything it reads lives here, and it reaches the probe only through
// `owner`, which the probe clears under the lock when it gives up.
struct ConnectivityProbe::Attempt {
    ProbeRequest request;
    std::atomic<bool> cancelled{false};
    int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);  // -1 is ignored by poll

    std::mutex mutex;
    ConnectivityProbe* owner = nullptr;  // guarded by mutex

    Attempt() = default;
    Attempt(const Attempt&) = delete;
    Attempt& operator=(const Attempt&) = delete;
    ~Attempt() {
        if (wakeFd >= 0) {
            ::close(wakeFd);
        }
    }

    // The owner's thread: the answer is no longer wanted.
    void cancel() {
        {
            const std::lock_guard lock(mutex);
            owner = nullptr;
        }
        cancelled.store(true, std::memory_order_relaxed);
        if (wakeFd >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
        }
    }

    // The worker: hands the answer to the owner's thread, if anyone still
    // wants it. Posting under the lock means the owner cannot be destroyed
    // between the check and the post; an event posted to an object that is
    // destroyed before it runs is dropped by Qt.
    static void deliver(const std::shared_ptr<Attempt>& self, bool online) {
        const std::lock_guard lock(self->mutex);
        ConnectivityProbe* probe = self->owner;
        if (probe == nullptr) {
            return;
        }
        QMetaObject::invokeMethod(
            probe, [probe, self, online] { probe->onAnswer(self.get(), online); },
            Qt::QueuedConnection);
    }
};

namespace {

bool isLoopback(const QString& host) {
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0) {
        return true;
    }
    return host.startsWith(u"127.") || host == u"::1";
}

// Whether no_proxy exempts `host`: "*", or an entry that is the host or a
// domain it lies in (".example.org" and "example.org" alike).
bool exemptFromProxy(const QString& host, const QString& noProxy) {
    for (QString entry : noProxy.split(u',', Qt::SkipEmptyParts)) {
        entry = entry.trimmed();
        if (entry == u"*") {
            return true;
        }
        if (entry.startsWith(u'.')) {
            entry.remove(0, 1);
        }
        if (!entry.isEmpty() && (host.compare(entry, Qt::CaseInsensitive) == 0 ||
                                 host.endsWith(u'.' + entry, Qt::CaseInsensitive))) {
            return true;
        }
    }
    return false;
}

// A plain-http page goes through the proxy the environment names
// (http_proxy, read as curl and Qt read it), unless no_proxy exempts its
// host; a page on this machine never does. The request then connects to the
// proxy and names the whole address.
void applyProxy(const QUrl& url, ProbeRequest* out) {
    const QString host = url.host();
    const QString setting = qEnvironmentVariable("http_proxy").trimmed();
    if (out->https || setting.isEmpty() || isLoopback(host) ||
        exemptFromProxy(host, qEnvironmentVariable("no_proxy"))) {
        return;
    }
    // "proxy:3128" means http://proxy:3128.
    const QUrl proxy(setting.contains(u"://") ? setting : QStringLiteral("http://") + setting);
    if (!proxy.isValid() || proxy.host().isEmpty() || proxy.scheme().toLower() != u"http") {
        return;  // a proxy this probe cannot speak to: go direct
    }
    out->target = "http://" + out->hostHeader + out->target;
    out->host = proxy.host(QUrl::FullyEncoded).toStdString();
    out->port = std::to_string(proxy.port(1080));
    if (!proxy.userName().isEmpty()) {
        const QByteArray credentials =
            (proxy.userName(QUrl::FullyDecoded) + u':' + proxy.password(QUrl::FullyDecoded))
                .toUtf8();
        out->extraHeaders =
            "Proxy-Authorization: Basic " + credentials.toBase64().toStdString() + "\r\n";
    }
}

// What the worker needs of `url`, or false when it is nothing to fetch.
bool describe(const QUrl& url, ProbeRequest* out) {
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https") {
        return false;
    }
    out->https = scheme == u"https";
    const int defaultPort = out->https ? 443 : 80;
    const int port = url.port(defaultPort);
    // ACE form for names beyond ASCII; IPv6 addresses come without brackets.
    const QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    const bool ipv6 = host.contains(':');
    QByteArray hostHeader = host;
    if (ipv6) {
        hostHeader.prepend('[').append(']');
    }
    if (port != defaultPort) {
        hostHeader.append(':').append(QByteArray::number(port));
    }
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) {
        target = "/";
    }
    if (url.hasQuery()) {
        target.append('?').append(url.query(QUrl::FullyEncoded).toLatin1());
    }
    out->url = url.toEncoded(QUrl::RemoveFragment).toStdString();
    out->host = host.toStdString();
    out->port = std::to_string(port);
    out->hostHeader = hostHeader.toStdString();
    out->target = target.toStdString();
    applyProxy(url, out);
    return true;
}

}  // namespace

QUrl ConnectivityProbe::defaultUrl() {
    const QString fromEnv = qEnvironmentVariable("QUIRA_PROBE_URL");
    if (!fromEnv.isEmpty()) {
        return QUrl(fromEnv);
    }
    // Served by the GNOME project for network-status checks: a tiny plain-text
    // answer, no redirect, no tracking beyond a request log.
    return QUrl(QStringLiteral("http://nmcheck.gnome.org/check_network_status.txt"));
}

ConnectivityProbe::ConnectivityProbe(QObject* parent) : QObject(parent) {}

ConnectivityProbe::~ConnectivityProbe() {
    // Never waits: the worker ends on its own and finds nobody to tell.
    if (m_attempt != nullptr) {
        m_attempt->cancel();
    }
}

void ConnectivityProbe::start(const QUrl& url, int timeoutMs) {
    if (m_running) {
        return;
    }
    m_running = true;
    m_finished = false;
    m_online = false;
    auto attempt = std::make_shared<Attempt>();
    if (!describe(url, &attempt->request)) {
        // Deferred like any network answer, so callers see one behaviour.
        QTimer::singleShot(0, this, [this] { finish(false); });
        return;
    }
    attempt->request.deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    attempt->owner = this;  // no worker yet: no lock needed
    m_attempt = attempt;
    // The worker keeps to the same bound, but a name lookup cannot be cut
    // short; this one holds whatever the worker does.
    m_deadline = new QTimer(this);
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] { finish(false); });
    m_deadline->start(std::max(timeoutMs, 0));
    try {
        std::thread([attempt] {
            const bool online =
                runProbeRequest(attempt->request, attempt->wakeFd, attempt->cancelled);
            Attempt::deliver(attempt, online);
        }).detach();
    } catch (const std::system_error&) {
        QTimer::singleShot(0, this, [this] { finish(false); });  // no thread to be had
    }
}

void ConnectivityProbe::onAnswer(const Attempt* attempt, bool online) {
    // An answer of an attempt already given up on (the bound fired first) is stale.
    if (attempt == m_attempt.get() && m_running) {
        finish(online);
    }
}

void ConnectivityProbe::finish(bool online) {
    if (!m_running) {
        return;
    }
    if (m_attempt != nullptr) {
        m_attempt->cancel();
        m_attempt.reset();
    }
    if (m_deadline != nullptr) {
        m_deadline->stop();
        m_deadline->deleteLater();
        m_deadline = nullptr;
    }
    m_running = false;
    m_finished = true;
    m_online = online;
    emit finished(online);
}

void ConnectivityProbe::whenFinished(std::function<void(bool online)> callback) {
    if (m_finished) {
        callback(m_online);
        return;
    }
    auto shared = std::make_shared<QMetaObject::Connection>();
    *shared = connect(this, &ConnectivityProbe::finished, this,
                      [shared, callback = std::move(callback)](bool online) {
                          QObject::disconnect(*shared);
                          callback(online);
                      });
}

}  // namespace quira
