#pragma once
// The local icecast2 started by test.sh (quira_start_icecast), and an ffmpeg
// source that feeds one of its mounts with a 440 Hz sine tone, as 128 kbps
// MP3 or, as stations also do, Ogg Vorbis or Ogg Opus (audio/ogg).
// Tests call IcecastServer::fromEnvironment() and GTEST_SKIP() without one.

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <memory>
#include <optional>

namespace quira::test {

struct HttpAnswer {
    int status = 0;  // 0 when the request failed
    QByteArray head;
    QByteArray body;
};

// A plain HTTP/1.0 GET to 127.0.0.1 (the body is read until the server closes
// or `maxBytes` arrived). `pathAndQuery` must be percent-encoded already.
HttpAnswer httpGet(int port, const QByteArray& pathAndQuery, const QByteArray& user = {},
                   const QByteArray& password = {}, int maxBytes = 1 << 20);

struct IcecastServer {
    int port = 0;
    QByteArray sourcePassword;
    QByteArray adminPassword;

    // From QUIRA_TEST_ICECAST_PORT and the two passwords; nullopt when unset.
    static std::optional<IcecastServer> fromEnvironment();
    QString url(const QString& mount) const;
    bool mountIsLive(const QString& mount) const;
    // The admin metadata URL. With `declareUtf8` the request says
    // charset=UTF-8 and icecast sends the title on as Latin-1; without it the
    // bytes reach the listeners as they are.
    bool setTitle(const QString& mount, const QByteArray& utf8Title, bool declareUtf8) const;
};

enum class IcecastCodec { Mp3, Vorbis, Opus };

class IcecastSource {
public:
    IcecastSource(IcecastServer server, QString mount, IcecastCodec codec = IcecastCodec::Mp3)
        : m_server(std::move(server)), m_mount(std::move(mount)), m_codec(codec) {}
    ~IcecastSource() { stop(); }
    IcecastSource(const IcecastSource&) = delete;
    IcecastSource& operator=(const IcecastSource&) = delete;

    // Starts ffmpeg and waits until icecast lists the mount (up to 15 s).
    bool start(QString* error);
    // Ends the source; listeners see their body end.
    void stop();

private:
    IcecastServer m_server;
    QString m_mount;
    IcecastCodec m_codec;
    std::unique_ptr<QProcess> m_process;
};

}  // namespace quira::test
