/*
 * Drives a ShellSession against a temporary data folder. start() reads the settings and hand-over
 * files, creates missing folders and launches a connectivity probe. A SIGTERM, a hand close of the
 * window, or the probe's answer then lead to saving, a user message, or the update check. The
 * window is set before start(), and the probe address comes from an environment variable set just
 * before start() and cleared right after.
 */
#include "app/shell/shell_session.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <vector>

#include "app/shell/unix_signal_watcher.h"
#include "core/common/ini.h"
#include "core/common/message_sink.h"
#include "core/shell/connectivity_probe.h"
#include "support/test_support.h"

namespace quira {
namespace {

template <typename Done>
bool spinUntil(Done done) {
    QElapsedTimer guard;
    guard.start();
    // The 30-second guard bounds each wait, and done() is asked once more after the loop, so a
    // condition met on the last pass still counts.
    while (!done() && guard.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

// A player window whose data folder is a temporary one, started and then
// ended the way a desktop session or `kill` ends it.
TEST(ShellSessionTest, ASignalClosesTheWindowAndEverythingIsSaved) {
    QTemporaryDir root;
    DataFolderLayout layout{root.filePath(QStringLiteral("Quira/")),
                            test::binFolder() + QStringLiteral("/")};
    QDir().mkpath(layout.dataFolder);
    // Settings are written as INI text with CRLF line ends, and start() should read Volume back as
    // 40.
    ASSERT_TRUE(test::writeFileBytes(layout.settingsFile(), "[Settings]\r\nVolume=40\r\n"));
    // The hand-over file's address should come back in shown.handOver.
    ASSERT_TRUE(test::writeFileBytes(layout.handOverFile(), "[File]\r\nAdress=/m/a.mp3\r\n"));
    // No network in tests: a refused local address keeps the probe quick.
    qputenv("QUIRA_PROBE_URL", "http://127.0.0.1:1/");
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);

    QWidget window;
    ShellSession session(layout, {});
    session.setMainWindow(&window);
    const FirstShowResult shown = session.start();
    qunsetenv("QUIRA_PROBE_URL");
    window.show();
    ASSERT_TRUE(shown.handOver);
    EXPECT_EQ(shown.handOver->address, QStringLiteral("/m/a.mp3"));
    EXPECT_EQ(session.lifecycle().settings().volume, 40);
    // A normal start raises no message for the user.
    EXPECT_TRUE(sink.messages().empty());
    EXPECT_TRUE(QFileInfo(layout.eqProfilesFolder()).isDir());

    // These changes exist only in memory, so 65 and the journal line can reach disk only through
    // the save that closing performs.
    session.lifecycle().settings().volume = 65;
    session.lifecycle().journal().lines() << QStringLiteral("[x] A - B");
    QSignalSpy closed(&session, &ShellSession::closed);
    // The process survives the signal; the closing happens later on the event loop, hence the
    // spin.
    ASSERT_EQ(raise(SIGTERM), 0);
    ASSERT_TRUE(spinUntil([&] { return closed.count() > 0; }));
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(IniFile(layout.settingsFile()).readInteger(u"Settings", u"Volume", -1), 65);
    EXPECT_EQ(test::readFileBytes(layout.journalFile()), QByteArray("[x] A - B\r\n"));
    EXPECT_TRUE(spinUntil([&] { return session.probe().isFinished(); }));
    // Port 1 on the loopback address refuses the connection, so the probe finishes offline.
    EXPECT_FALSE(session.isOnline());

    // The quit that follows the last window's close does not write again.
    ASSERT_TRUE(test::writeFileBytes(layout.settingsFile(), "[Settings]\r\nVolume=1\r\n"));
    // The settings file was just overwritten with Volume=1, so that a second save would show as a
    // changed value.
    session.close();
    // Emitting aboutToQuit directly runs its handlers at once without quitting the test's
    // application.
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    EXPECT_EQ(closed.count(), 1);
    // The value 1 survives and closed fired only once, so the quit path did not save again.
    EXPECT_EQ(IniFile(layout.settingsFile()).readInteger(u"Settings", u"Volume", -1), 1);
}

TEST(ShellSessionTest, ClosingTheWindowByHandSavesAndReportsProblemsToTheUser) {
    QTemporaryDir root;
    DataFolderLayout layout{root.filePath(QStringLiteral("Quira/")),
                            test::binFolder() + QStringLiteral("/")};
    qputenv("QUIRA_PROBE_URL", "http://127.0.0.1:1/");
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    QWidget window;
    ShellSession session(layout, {});
    session.setMainWindow(&window);
    const FirstShowResult shown = session.start();
    qunsetenv("QUIRA_PROBE_URL");
    // The data folder was never created here, so this start counts as a first run and the
    // templates are copied from the bin folder.
    EXPECT_TRUE(session.lifecycle().isFirstRun());
    // The shipped templates arrived, with no installer answers.
    EXPECT_EQ(IniFile(layout.settingsFile()).readString(u"Settings", u"AutoEQ"),
              QStringLiteral("0"));
    EXPECT_EQ(session.lifecycle().settings().lng, 1);
    EXPECT_TRUE(sink.messages().empty());
    window.show();

    // The data folder vanishes under the player: the close cannot write and
    // says so in a message, instead of failing silently.
    ASSERT_TRUE(QDir(layout.dataFolder).removeRecursively());
    // A plain file now sits where the folder was, so the folder cannot be created again and the
    // settings write must fail.
    ASSERT_TRUE(test::writeFileBytes(root.filePath(QStringLiteral("Quira")), "a file now"));
    window.close();
    ASSERT_EQ(sink.messages().size(), 1u);
    EXPECT_TRUE(sink.messages()[0].text.contains(QStringLiteral("settings.ini")));
    // The lifecycle still ends closed even though the save failed.
    EXPECT_TRUE(session.lifecycle().isClosed());
}

TEST(ShellSessionTest, TheUpdateCheckWaitsForTheProbeAndAutoUp) {
    // A local page that answers: the player is online.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    // The server answers each request with an empty 200 response and hangs up; the vector owns the
    // accepted sockets.
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            sockets.emplace_back(socket);
            QObject::connect(socket, &QTcpSocket::readyRead, [socket] {
                socket->readAll();
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
            });
        }
    });
    // Each pass uses its own folder and session but the same server, with AutoUp first on and then
    // off.
    for (const bool autoUp : {true, false}) {
        SCOPED_TRACE(autoUp);
        QTemporaryDir root;
        DataFolderLayout layout{root.filePath(QStringLiteral("Quira/")),
                                test::binFolder() + QStringLiteral("/")};
        QDir().mkpath(layout.dataFolder);
        ASSERT_TRUE(
            test::writeFileBytes(layout.settingsFile(), autoUp ? "[Settings]\r\nAutoUp=1\r\n"
                                                               : "[Settings]\r\nAutoUp=0\r\n"));
        qputenv("QUIRA_PROBE_URL",
                QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()).toUtf8());
        ShellSession session(layout, {});
        int checks = 0;
        session.updateCheck = [&] { ++checks; };
        session.start();
        qunsetenv("QUIRA_PROBE_URL");
        // start() returns before the probe has its answer, so the check cannot have run yet.
        EXPECT_EQ(checks, 0);  // not before the answer
        ASSERT_TRUE(spinUntil([&] { return session.probe().isFinished(); }));
        // One more pass of the event loop after the probe finishes, before the online state and
        // the check count are read.
        QCoreApplication::processEvents();
        EXPECT_TRUE(session.isOnline());
        EXPECT_EQ(checks, autoUp ? 1 : 0);
        session.close();
    }
}

}  // namespace
}  // namespace quira
