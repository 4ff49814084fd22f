/*
 * Helpers for tests against a local icecast2 server. httpGet does a blocking HTTP/1.0 GET over a
 * raw loopback socket and splits the reply into status, head and body. IcecastServer reads its
 * port and passwords from the environment and uses httpGet with admin credentials to list mounts
 * and set titles. IcecastSource runs an ffmpeg child that streams a sine tone to one mount, and
 * start() returns true only once mountIsLive() sees that mount, so a test can connect right after
 * it.
 */
#include "support/icecast_source.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace quira::test {

HttpAnswer httpGet(int port, const QByteArray& pathAndQuery, const QByteArray& user,
                   const QByteArray& password, int maxBytes) {
    HttpAnswer answer;
    // Until a full head is parsed, answer keeps status 0 and an empty head and body, as here when
    // no socket can be made.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return answer;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    QByteArray request = "GET " + pathAndQuery + " HTTP/1.0\r\nHost: 127.0.0.1\r\n";
    if (!user.isEmpty()) {
        // The credentials are the Base64 of user:password; with an empty user no Authorization
        // header is sent at all.
        request += "Authorization: Basic " + (user + ':' + password).toBase64() + "\r\n";
    }
    request += "\r\n";
    QByteArray all;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::send(fd, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL) == request.size()) {
        char buffer[4096];
        // Reading stops when the server closes, on an error, after 5 s without data, or at
        // maxBytes; the check runs per read, so all can pass maxBytes by up to one 4096-byte
        // buffer.
        while (all.size() < maxBytes) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) {
                break;
            }
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                break;
            }
            all.append(buffer, n);
        }
    }
    ::close(fd);
    // No blank line means no complete head arrived (failed connect, timeout or cut-off reply), so
    // the answer stays at status 0.
    const qsizetype end = all.indexOf("\r\n\r\n");
    if (end < 0) {
        return answer;
    }
    answer.head = all.left(end);
    answer.body = all.mid(end + 4);
    // The status is the second word of the first line: "HTTP/1.0 200 OK" gives 200, and a line
    // with fewer words gives 0.
    const QList<QByteArray> statusLine = answer.head.left(answer.head.indexOf('\r')).split(' ');
    answer.status = statusLine.size() >= 2 ? statusLine[1].toInt() : 0;
    return answer;
}

std::optional<IcecastServer> IcecastServer::fromEnvironment() {
    IcecastServer server;
    // qEnvironmentVariableIntValue gives 0 for an unset or non-numeric variable, which the check
    // below treats as no server.
    server.port = qEnvironmentVariableIntValue("QUIRA_TEST_ICECAST_PORT");
    server.sourcePassword = qgetenv("QUIRA_TEST_ICECAST_SOURCE_PASSWORD");
    server.adminPassword = qgetenv("QUIRA_TEST_ICECAST_ADMIN_PASSWORD");
    if (server.port <= 0 || server.sourcePassword.isEmpty() || server.adminPassword.isEmpty()) {
        return std::nullopt;
    }
    return server;
}

QString IcecastServer::url(const QString& mount) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(mount);
}

bool IcecastServer::mountIsLive(const QString& mount) const {
    const HttpAnswer answer = httpGet(port, "/admin/listmounts", "admin", adminPassword);
    // The mount must appear as a quoted attribute, e.g. mount="/live.mp3", so a mount that is only
    // a prefix of a listed one does not count.
    return answer.status == 200 && answer.body.contains("mount=\"" + mount.toUtf8() + '"');
}

bool IcecastServer::setTitle(const QString& mount, const QByteArray& utf8Title, bool declareUtf8) const {
    // Both the mount and the title are percent-encoded here because httpGet sends pathAndQuery as
    // given.
    QByteArray query = "/admin/metadata?mode=updinfo&mount=" + mount.toUtf8().toPercentEncoding() +
                       "&song=" + utf8Title.toPercentEncoding();
    if (declareUtf8) {
        query += "&charset=UTF-8";
    }
    const HttpAnswer answer = httpGet(port, query, "admin", adminPassword);
    return answer.status == 200;
}

bool IcecastSource::start(QString* error) {
    // A second start first ends the earlier ffmpeg, so one object never runs two sources.
    stop();
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // ffmpeg's errors go to the test's own stderr while its stdout is dropped.
    m_process->setStandardOutputFile(QProcess::nullDevice());
    const QString target = QStringLiteral("icecast://source:%1@127.0.0.1:%2%3")
                               .arg(QString::fromUtf8(m_server.sourcePassword))
                               .arg(m_server.port)
                               .arg(m_mount);
    // -re feeds the lavfi sine at real-time speed, so the mount behaves like a live station, and
    // -t 600 ends it after ten minutes of audio.
    QStringList args{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                     QStringLiteral("-re"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                     QStringLiteral("-i"), QStringLiteral("sine=frequency=440:sample_rate=44100"),
                     QStringLiteral("-t"), QStringLiteral("600"), QStringLiteral("-ac"), QStringLiteral("2")};
    switch (m_codec) {
    case IcecastCodec::Mp3:
        args << QStringLiteral("-c:a") << QStringLiteral("libmp3lame") << QStringLiteral("-b:a")
             << QStringLiteral("128k") << QStringLiteral("-content_type") << QStringLiteral("audio/mpeg")
             << QStringLiteral("-f") << QStringLiteral("mp3");
        break;
    case IcecastCodec::Vorbis:
        args << QStringLiteral("-c:a") << QStringLiteral("libvorbis") << QStringLiteral("-b:a")
             << QStringLiteral("128k") << QStringLiteral("-content_type") << QStringLiteral("audio/ogg")
             << QStringLiteral("-f") << QStringLiteral("ogg");
        break;
    case IcecastCodec::Opus:
        // Opus runs at 48 kHz; ffmpeg resamples the tone on the way.
        args << QStringLiteral("-ar") << QStringLiteral("48000") << QStringLiteral("-c:a")
             << QStringLiteral("libopus") << QStringLiteral("-b:a") << QStringLiteral("96k")
             << QStringLiteral("-content_type") << QStringLiteral("audio/ogg") << QStringLiteral("-f")
             << QStringLiteral("ogg");
        break;
    }
    args << target;
    m_process->start(QStringLiteral("ffmpeg"), args);
    if (!m_process->waitForStarted(10000)) {
        *error = QStringLiteral("ffmpeg did not start: %1").arg(m_process->errorString());
        m_process.reset();
        return false;
    }
    // Polls the admin listing every 100 ms for up to 15 s, and gives up early once ffmpeg has
    // exited.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        if (m_server.mountIsLive(m_mount)) {
            return true;
        }
        if (m_process->state() == QProcess::NotRunning) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    *error = QStringLiteral("The icecast mount %1 did not come up").arg(m_mount);
    stop();
    return false;
}

void IcecastSource::stop() {
    if (!m_process) {
        return;
    }
    // Asks ffmpeg to terminate first, then kills it if it has not exited within 5 s.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
}

}  // namespace quira::test
