#include "core/shell/connectivity_probe.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace quira {
namespace {

bool isLoopback(const QUrl& url) {
    const QString host = url.host();
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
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
    if (m_reply != nullptr) {
        m_reply->disconnect(this);
        m_reply->abort();
        delete m_reply;
        m_reply = nullptr;
    }
}

void ConnectivityProbe::start(const QUrl& url, int timeoutMs) {
    if (m_running) {
        return;
    }
    m_running = true;
    m_finished = false;
    m_online = false;
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https")) {
        // Deferred like any network answer, so callers see one behaviour.
        QTimer::singleShot(0, this, [this] { finish(false); });
        return;
    }
    // The manager lives only for the request: it keeps a thread and its
    // caches, which a player idling for hours has no use for.
    if (m_manager == nullptr) {
        m_manager = new QNetworkAccessManager(this);
    }
    // A local page (tests, a portable set-up) is never fetched through a proxy.
    m_manager->setProxy(isLoopback(url) ? QNetworkProxy(QNetworkProxy::NoProxy)
                                        : QNetworkProxy(QNetworkProxy::DefaultProxy));
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    m_reply = m_manager->get(request);
    connect(m_reply, &QNetworkReply::finished, this, &ConnectivityProbe::onReplyFinished);
    // The transfer timeout restarts with every byte; this bounds the whole probe.
    m_deadline = new QTimer(this);
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] {
        if (m_reply != nullptr) {
            m_reply->abort();  // finished() follows with an error
        }
    });
    m_deadline->start(timeoutMs);
}

void ConnectivityProbe::onReplyFinished() {
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    if (reply == nullptr) {
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool online = reply->error() == QNetworkReply::NoError && status >= 200 && status < 400;
    reply->deleteLater();
    finish(online);
}

void ConnectivityProbe::finish(bool online) {
    if (m_deadline != nullptr) {
        m_deadline->stop();
        m_deadline->deleteLater();
        m_deadline = nullptr;
    }
    if (m_manager != nullptr) {
        // Later, not now: the reply that ended the probe is still on the stack.
        m_manager->deleteLater();
        m_manager = nullptr;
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
