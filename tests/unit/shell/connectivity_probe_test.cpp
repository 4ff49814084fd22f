#include "core/shell/connectivity_probe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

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

enum class Behaviour { Answer200, Answer404, Redirect, Stall, Garbage };

// A web server on 127.0.0.1 that answers every request one fixed way.
class LocalServer {
public:
    explicit LocalServer(Behaviour behaviour) : m_behaviour(behaviour) {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] { accept(); });
    }
    QUrl url(const char* path = "/check") const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2")
                        .arg(m_server.serverPort())
                        .arg(QLatin1String(path)));
    }
    int requests() const { return m_requests; }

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
                answer(socket, request);
            });
        }
    }
    void answer(QTcpSocket* socket, const QByteArray& request) {
        switch (m_behaviour) {
        case Behaviour::Answer200:
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
            break;
        case Behaviour::Answer404:
            socket->write(
                "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            break;
        case Behaviour::Redirect:
            if (request.startsWith("GET /moved ")) {
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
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
        }
        socket->disconnectFromHost();
    }

    Behaviour m_behaviour;
    QTcpServer m_server;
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
    for (const Case& c : {Case{"200", Behaviour::Answer200, true},
                          Case{"redirect to 200", Behaviour::Redirect, true},
                          Case{"404", Behaviour::Answer404, false},
                          Case{"not http", Behaviour::Garbage, false},
                          Case{"stalls", Behaviour::Stall, false}}) {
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
    for (const QUrl& url : {refusingUrl(), QUrl(QStringLiteral("ftp://127.0.0.1/")),
                            QUrl(QStringLiteral("not a url at all")), QUrl()}) {
        SCOPED_TRACE(url.toString().toStdString());
        ConnectivityProbe probe;
        probe.start(url, 5000);
        ASSERT_TRUE(waitForAnswer(probe));
        EXPECT_FALSE(probe.isOnline());
    }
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

TEST(ConnectivityProbeTest, DestroyingARunningProbeIsSafe) {
    ensureApplication();
    LocalServer server(Behaviour::Stall);
    {
        ConnectivityProbe probe;
        probe.start(server.url(), 5000);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    SUCCEED();
}

}  // namespace
}  // namespace quira
