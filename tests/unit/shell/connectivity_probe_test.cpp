#include "core/shell/connectivity_probe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace quira {
namespace {

// The probe lives on an event loop; this binary has no application object
// of its own.
void ensureApplication() {
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "quira_unit_shell";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }
}

enum class Behaviour {
    Answer200,
    Answer404,
    Redirect,
    Stall,
    Garbage,
    SplitStatus,    // the status line comes in pieces, a moment apart
    CloseSilently,  // reads the request, hangs up without a word
    LongGarbage,    // a megabyte without a line end, then stalls
    LongStatus,     // "HTTP/1.1 200 " and a reason that never ends
};

// A web server on loopback (IPv4 unless told) that answers every request
// one fixed way.
class LocalServer {
public:
    explicit LocalServer(Behaviour behaviour,
                         const QHostAddress& address = QHostAddress(QHostAddress::LocalHost))
        : m_behaviour(behaviour) {
        m_listening = m_server.listen(address);
        if (address == QHostAddress(QHostAddress::LocalHost)) {
            EXPECT_TRUE(m_listening);
        }
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] { accept(); });
    }
    bool listening() const { return m_listening; }
    QString authority() const {
        const QHostAddress address = m_server.serverAddress();
        const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                                 ? QStringLiteral("[%1]").arg(address.toString())
                                 : address.toString();
        return QStringLiteral("%1:%2").arg(host).arg(m_server.serverPort());
    }
    QUrl url(const char* path = "/check") const {
        return QUrl(QStringLiteral("http://%1%2").arg(authority(), QLatin1String(path)));
    }
    int requests() const { return m_requests; }
    std::vector<QTcpSocket*> connections() const {
        std::vector<QTcpSocket*> out;
        for (const auto& socket : m_sockets) {
            out.push_back(socket.get());
        }
        return out;
    }
    const QByteArray& lastRequest() const { return m_lastRequest; }

private:
    void accept() {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            m_sockets.emplace_back(socket);
            QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] {
                const QByteArray request = socket->readAll();
                if (!request.contains("\r\n\r\n")) {
                    return;
                }
                ++m_requests;
                m_lastRequest = request;
                answer(socket, request);
            });
        }
    }
    void answer(QTcpSocket* socket, const QByteArray& request) {
        switch (m_behaviour) {
            case Behaviour::Answer200:
                socket->write(
                    "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                break;
            case Behaviour::Answer404:
                socket->write(
                    "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                break;
            case Behaviour::Redirect:
                if (request.startsWith("GET /moved ")) {
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                } else {
                    socket->write(
                        "HTTP/1.1 302 Found\r\nLocation: /moved\r\nContent-Length: 0\r\n\r\n");
                    return;
                }
                break;
            case Behaviour::Stall:
                return;  // keeps the connection open and says nothing
            case Behaviour::Garbage:
                socket->write("\x01\x02 this is not HTTP\r\n\r\n");
                break;
            case Behaviour::SplitStatus:
                socket->write("HT");
                socket->flush();
                QTimer::singleShot(50, socket, [socket] {
                    socket->write("TP/1.1 2");
                    socket->flush();
                    QTimer::singleShot(50, socket, [socket] {
                        socket->write("04 No Content\r\nConnection: close\r\n\r\n");
                        socket->disconnectFromHost();
                    });
                });
                return;
            case Behaviour::CloseSilently:
                break;
            case Behaviour::LongGarbage:
                socket->write(QByteArray(1 << 20, 'x'));
                return;
            case Behaviour::LongStatus:
                socket->write("HTTP/1.1 200 " + QByteArray(64 * 1024, 'k'));
                return;
        }
        socket->disconnectFromHost();
    }

    Behaviour m_behaviour;
    QTcpServer m_server;
    bool m_listening = false;
    QByteArray m_lastRequest;
    std::vector<std::unique_ptr<QTcpSocket>> m_sockets;
    int m_requests = 0;
};

// Spins the event loop until the probe answers; a generous guard only keeps
// a broken probe from hanging the suite.
bool waitForAnswer(ConnectivityProbe& probe) {
    QElapsedTimer guard;
    guard.start();
    while (!probe.isFinished() && guard.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return probe.isFinished();
}

QUrl refusingUrl() {
    // A port that was just free on loopback: the connection is refused.
    QTcpServer server;
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
    const quint16 port = server.serverPort();
    server.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
}

TEST(ConnectivityProbeTest, OnlineOnlyForAGoodAnswer) {
    ensureApplication();
    struct Case {
        const char* name;
        Behaviour behaviour;
        bool online;
    };
    for (const Case& c :
         {Case{"200", Behaviour::Answer200, true},
          Case{"redirect to 200", Behaviour::Redirect, true},
          Case{"404", Behaviour::Answer404, false}, Case{"not http", Behaviour::Garbage, false},
          Case{"stalls", Behaviour::Stall, false},
          Case{"status line in pieces", Behaviour::SplitStatus, true},
          Case{"hangs up without answering", Behaviour::CloseSilently, false},
          Case{"a megabyte of garbage", Behaviour::LongGarbage, false},
          Case{"a status line without end", Behaviour::LongStatus, false}}) {
        SCOPED_TRACE(c.name);
        LocalServer server(c.behaviour);
        ConnectivityProbe probe;
        std::vector<bool> answers;
        QObject::connect(&probe, &ConnectivityProbe::finished,
                         [&](bool online) { answers.push_back(online); });
        // The stalling server is given up on after the bound.
        probe.start(server.url(), c.behaviour == Behaviour::Stall ? 300 : 5000);
        EXPECT_FALSE(probe.isFinished());  // started in the background
        ASSERT_TRUE(waitForAnswer(probe));
        EXPECT_EQ(probe.isOnline(), c.online);
        EXPECT_EQ(answers, std::vector<bool>{c.online});
        EXPECT_GE(server.requests(), c.behaviour == Behaviour::Garbage ? 0 : 1);
    }
}

TEST(ConnectivityProbeTest, RefusedAndUnusableAddressesMeanOffline) {
    ensureApplication();
    QUrl refusedHttps = refusingUrl();
    refusedHttps.setScheme(QStringLiteral("https"));  // through libcurl
    for (const QUrl& url : {refusingUrl(), refusedHttps, QUrl(QStringLiteral("ftp://127.0.0.1/")),
                            QUrl(QStringLiteral("http:///no-host")),
                            QUrl(QStringLiteral("http://no-such-host.invalid/")),
                            QUrl(QStringLiteral("not a url at all")), QUrl()}) {
        SCOPED_TRACE(url.toString().toStdString());
        ConnectivityProbe probe;
        probe.start(url, 5000);
        ASSERT_TRUE(waitForAnswer(probe));
        EXPECT_FALSE(probe.isOnline());
    }
}

// What goes on the wire: the request line, the Host header with the port
// and an IPv6 address in brackets, and nothing that keeps the line open.
TEST(ConnectivityProbeTest, SpeaksPlainHttpToIpv4AndIpv6Hosts) {
    ensureApplication();
    for (const QHostAddress& address :
         {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)}) {
        SCOPED_TRACE(address.toString().toStdString());
        LocalServer server(Behaviour::Answer200, address);
        if (!server.listening()) {
            // A machine (container) without IPv6 on loopback: nothing to probe.
            std::fprintf(stderr, "skipped: no loopback for %s\n", qPrintable(address.toString()));
            continue;
        }
        ConnectivityProbe probe;
        probe.start(server.url("/check?a=1%20b"), 5000);
        ASSERT_TRUE(waitForAnswer(probe));
        EXPECT_TRUE(probe.isOnline());
        const QByteArray request = server.lastRequest();
        EXPECT_TRUE(request.startsWith("GET /check?a=1%20b HTTP/1.1\r\n")) << request.constData();
        EXPECT_TRUE(request.contains("\r\nHost: " + server.authority().toLatin1() + "\r\n"))
            << request.constData();
        EXPECT_TRUE(request.contains("\r\nConnection: close\r\n")) << request.constData();
    }
}

// Sets (or, for an empty value, unsets) a variable and puts the old one back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : m_name(name), m_was(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
        value.isEmpty() ? qunsetenv(name) : qputenv(name, value);
    }
    ~ScopedEnv() { m_was ? qputenv(m_name, m_old) : qunsetenv(m_name); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    bool m_was;
    QByteArray m_old;
};

// Behind a proxy (http_proxy) a page elsewhere is asked of the proxy by its
// whole address, with the proxy's credentials; no_proxy and pages on this
// machine go direct.
TEST(ConnectivityProbeTest, PlainHttpGoesThroughTheProxyTheEnvironmentNames) {
    ensureApplication();
    LocalServer proxy(Behaviour::Answer200);
    LocalServer local(Behaviour::Answer200);
    const QByteArray proxyAddress = "127.0.0.1:" + QByteArray::number(proxy.url().port());
    const QUrl elsewhere(QStringLiteral("http://probe.invalid/check?x=1"));
    struct Case {
        const char* what;
        QByteArray httpProxy;
        QByteArray noProxy;
        QUrl url;
        bool online;
        int proxied;  // requests the proxy has seen by then
    };
    const Case cases[] = {
        {"through the proxy", "http://" + proxyAddress, "", elsewhere, true, 1},
        {"a proxy named without scheme, with credentials", "user:p%40ss@" + proxyAddress, "",
         elsewhere, true, 2},
        {"a domain exempted by no_proxy", "http://" + proxyAddress, "localhost, .invalid",
         elsewhere, false, 2},
        {"a page on this machine", "http://" + proxyAddress, "", local.url(), true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScopedEnv httpProxy("http_proxy", c.httpProxy);
        const ScopedEnv noProxy("no_proxy", c.noProxy);
        ConnectivityProbe probe;
        probe.start(c.url, 5000);
        ASSERT_TRUE(waitForAnswer(probe));
        EXPECT_EQ(probe.isOnline(), c.online);
        EXPECT_EQ(proxy.requests(), c.proxied);
    }
    const QByteArray request = proxy.lastRequest();
    EXPECT_TRUE(request.startsWith("GET http://probe.invalid/check?x=1 HTTP/1.1\r\n"))
        << request.constData();
    EXPECT_TRUE(request.contains("\r\nHost: probe.invalid\r\n")) << request.constData();
    // "user:p@ss" in Base64.
    EXPECT_TRUE(request.contains("\r\nProxy-Authorization: Basic dXNlcjpwQHNz\r\n"))
        << request.constData();
    EXPECT_EQ(local.requests(), 1);
}

TEST(ConnectivityProbeTest, LateAndEarlyListenersBothGetTheAnswer) {
    ensureApplication();
    LocalServer server(Behaviour::Answer200);
    ConnectivityProbe probe;
    int early = -1;
    probe.whenFinished([&](bool online) { early = online ? 1 : 0; });
    probe.start(server.url());
    ASSERT_TRUE(waitForAnswer(probe));
    EXPECT_EQ(early, 1);
    int late = -1;
    probe.whenFinished([&](bool online) { late = online ? 1 : 0; });
    EXPECT_EQ(late, 1);  // at once, without another request
    EXPECT_EQ(server.requests(), 1);

    // The page comes from the environment when set.
    qputenv("QUIRA_PROBE_URL", server.url("/elsewhere").toString().toUtf8());
    EXPECT_EQ(ConnectivityProbe::defaultUrl(), server.url("/elsewhere"));
    qunsetenv("QUIRA_PROBE_URL");
    EXPECT_EQ(ConnectivityProbe::defaultUrl().scheme(), QStringLiteral("http"));
}

// Spins the event loop until `done` holds; the same generous guard.
template <typename Done>
bool waitUntil(Done done) {
    QElapsedTimer guard;
    guard.start();
    while (!done() && guard.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

TEST(ConnectivityProbeTest, DestroyingARunningProbeIsSafe) {
    ensureApplication();
    LocalServer server(Behaviour::Stall);
    {
        ConnectivityProbe probe;
        probe.start(server.url(), 5000);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    // Gone while its worker waits for the answer: the worker is woken,
    // answers nobody and lets go of its connection, long before the bound.
    LocalServer stalling(Behaviour::Stall);
    {
        ConnectivityProbe probe;
        probe.start(stalling.url(), 60000);
        ASSERT_TRUE(waitUntil([&] { return stalling.requests() == 1; }));
    }
    EXPECT_TRUE(waitUntil([&] {
        const auto sockets = stalling.connections();
        return sockets.size() == 1 && sockets.front()->state() == QAbstractSocket::UnconnectedState;
    }));

    // Gone while the answer is on its way back: it reaches nobody.
    LocalServer answering(Behaviour::Answer200);
    {
        ConnectivityProbe probe;
        probe.start(answering.url(), 5000);
        ASSERT_TRUE(waitUntil([&] { return answering.requests() == 1; }));
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

}  // namespace
}  // namespace quira
