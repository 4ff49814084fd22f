// The desktop side: the clipboard file lists read and written by the real
// xclip under a private Xvfb, and the freedesktop Trash.
//
// The clipboard tests need an X server, which the offscreen platform of the
// other widget tests is not: DesktopTest starts Xvfb on a display of its own
// and runs this binary again on it, with only the DesktopUnderX tests.

#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <csignal>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/winshell/WinExplorer.h"
#include "core/playlist/m3uLite.h"
#include "core/playlist/playlist_edit.h"
#include "support/test_support.h"

namespace quira {
namespace {

// Creates or truncates an empty file and returns its path, so the call can sit inside a list
// initializer; a failed open is reported, but the path is still returned.
QString touched(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    return path;
}

// Runs a program while this process keeps answering X requests (it may own
// the clipboard the program reads). Returns its standard output.
QByteArray runServing(const QString& program, const QStringList& args, int* exitCode) {
    // Polls in 10 ms steps for up to 20 s, processing events between polls. A plain blocking wait
    // would leave this process deaf to the selection requests xclip sends it, and neither side
    // would progress. A run that is still going at the deadline is killed, and a crash reports
    // exit code -1.
    QProcess process;
    process.start(program, args);
    const QDeadlineTimer deadline(20000);
    while (!process.waitForFinished(10) && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

// Owns one Xvfb server for the lifetime of a test; the destructor terminates it and waits up to 5
// s.
class Xvfb {
public:
    ~Xvfb() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            m_process.waitForFinished(5000);
        }
    }
    bool start() {
        // Display numbers start somewhere in 200..499, taken from the pid, so concurrent runs tend
        // to differ. Up to 50 numbers are tried in turn, skipping any whose socket or lock file
        // already exists.
        for (int n = 200 + getpid() % 300, tries = 0; tries < 50; ++n, ++tries) {
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
            if (QFileInfo::exists(socket) ||
                QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))) {
                continue;
            }
            m_display = QStringLiteral(":%1").arg(n);
            m_process.start(QStringLiteral("Xvfb"),
                            {m_display, QStringLiteral("-screen"), QStringLiteral("0"),
                             QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                             QStringLiteral("tcp"), QStringLiteral("-noreset")});
            if (!m_process.waitForStarted(5000)) {
                return false;
            }
            // The server counts as ready once its socket appears. If it exits first, for instance
            // because another server took the display in between, the loop moves on to the next
            // number.
            const QDeadlineTimer deadline(10000);
            while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
                if (QFileInfo::exists(socket)) {
                    return true;
                }
                QThread::msleep(20);
            }
            m_process.waitForFinished(1000);  // display taken meanwhile: try the next
        }
        return false;
    }
    const QString& display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};

// Re-runs this same binary on the private display with the xcb platform, selecting only the
// disabled DesktopUnderX tests. The channels are merged so that the child's whole log can be
// printed on failure.
TEST(DesktopTest, ClipboardFormatsWithXclipUnderXvfb) {
    Xvfb x;
    ASSERT_TRUE(x.start()) << "Xvfb did not start";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=DesktopUnderX.DISABLED_*")});
    ASSERT_TRUE(child.waitForFinished(90000));
    const QByteArray out = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    // Two is the number of DesktopUnderX tests below; a filter that matched none would still exit
    // 0.
    EXPECT_TRUE(out.contains("[  PASSED  ] 2 tests")) << out.toStdString();
}

TEST(DesktopUnderX, DISABLED_CopiedEntryIsOfferedAsAFileList) {
    QTemporaryDir dir;
    // Cyrillic letters, spaces, '№' and '&' in the name exercise the percent-encoding of the
    // offered URI and its decoding on read-back.
    const QString path = touched(dir.path() + QStringLiteral("/Песня № 1 & more.mp3"));
    TM3UList list;
    list.Add(path, true);
    ASSERT_EQ(list.count(), 1);
    // Ctrl+C on the entry.
    WinExplorer::FilesToClipboard(list.Files[0], 5);

    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    int code = -1;
    // After FilesToClipboard this process owns the clipboard, so xclip is run through runServing.
    // The GNOME format is "copy\n" plus the URI with no trailing newline, while text/uri-list ends
    // each URI with CRLF.
    const QByteArray gnome =
        runServing(QStringLiteral("xclip"),
                   {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o"),
                    QStringLiteral("-t"), QStringLiteral("x-special/gnome-copied-files")},
                   &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(gnome, "copy\n" + uri);
    const QByteArray uriList =
        runServing(QStringLiteral("xclip"),
                   {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o"),
                    QStringLiteral("-t"), QStringLiteral("text/uri-list")},
                   &code);
    EXPECT_EQ(uriList, uri + "\r\n");
    // And we read back what we offered, the name whole.
    EXPECT_EQ(WinExplorer::ClipBoardGetFiles(), QStringList{path});
}

TEST(DesktopUnderX, DISABLED_ThreeFilesFromXclipArePastedInOrder) {
    QTemporaryDir dir;
    // A name far past the old cut at 260 characters.
    const QString deep = dir.path() + u'/' + QString(120, u'd') + u'/' + QString(120, u'e');
    ASSERT_TRUE(QDir().mkpath(deep));
    // The files are listed as b, the deep one, then "a b", which is not sorted order, so the check
    // proves that the order is kept rather than re-sorted.
    const QStringList files{touched(dir.path() + QStringLiteral("/b.mp3")),
                            touched(deep + u'/' + QString(100, u'f') + QStringLiteral(".mp3")),
                            touched(dir.path() + QStringLiteral("/a b.mp3"))};
    QByteArray text;
    for (const QString& f : files) {
        text += QUrl::fromLocalFile(f).toEncoded() + "\r\n";
    }
    const QString input = dir.path() + QStringLiteral("/clip.txt");
    ASSERT_TRUE(test::writeFileBytes(input, text));
    qint64 pid = 0;
    // With -quiet, xclip stays in the foreground serving the clipboard. Its pid is kept so it can
    // be sent SIGTERM once the paste has been read.
    ASSERT_TRUE(QProcess::startDetached(
        QStringLiteral("xclip"),
        {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
         QStringLiteral("-t"), QStringLiteral("text/uri-list"), QStringLiteral("-i"), input},
        QString(), &pid));
    QStringList pasted;
    const QDeadlineTimer deadline(20000);
    // Until xclip owns the clipboard, it may still hold an earlier list.
    while (pasted.size() != files.size() && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        pasted = WinExplorer::ClipBoardGetFiles();
        QThread::msleep(20);
    }
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    EXPECT_EQ(pasted, files);
    // Ctrl+V hands the list to AddFiles, which keeps the order.
    TM3UList list;
    list.AddFiles(pasted);
    EXPECT_EQ(list.Files, files);
}

TEST(DesktopTest, ShiftDeleteMovesTheFileToTheTrashAndRemovesTheEntry) {
    QTemporaryDir dir;
    // XDG_DATA_HOME is pointed into the temporary directory, so the Trash is created under
    // dir/share/Trash. The old value is saved so it can be restored at the end.
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    const QString dataHome = dir.path() + QStringLiteral("/share");
    qputenv("XDG_DATA_HOME", dataHome.toUtf8());
    QDir().mkpath(dir.path() + QStringLiteral("/music"));
    const QString path = touched(dir.path() + QStringLiteral("/music/Ёлка 100%.mp3"));
    TM3UList list;
    list.Add(QStringLiteral("http://radio.example/live"), true);
    list.Add(path, true);
    ASSERT_EQ(list.count(), 2);

    const RecycleFile recycle = [](const QString& p) { return WinExplorer::DeleteToRecycle(p); };
    // Row 0 is the stream address, which has no file to trash.
    EXPECT_FALSE(DeleteSelectedToTrash(list, 0, recycle));  // a stream: nothing
    int asked = 0;
    // The second argument is called once with the path. When it returns false, DeleteToRecycle
    // returns false and the file is left in place.
    EXPECT_FALSE(WinExplorer::DeleteToRecycle(path, [&asked](const QString&) {
        ++asked;
        return false;
    }));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(QFile::exists(path));

    // Row 1 is the real file: it is moved to the Trash and its entry is removed, leaving only the
    // stream.
    EXPECT_TRUE(DeleteSelectedToTrash(list, 1, recycle));
    EXPECT_EQ(list.count(), 1);
    EXPECT_FALSE(QFile::exists(path));
    // The freedesktop layout puts the file under files/ with its own name, and its record under
    // info/ with ".trashinfo" appended.
    const QString trashed = dataHome + QStringLiteral("/Trash/files/Ёлка 100%.mp3");
    const QString info = dataHome + QStringLiteral("/Trash/info/Ёлка 100%.mp3.trashinfo");
    EXPECT_TRUE(QFile::exists(trashed));
    const QByteArray infoText = test::readFileBytes(info);
    EXPECT_TRUE(infoText.startsWith("[Trash Info]")) << infoText.toStdString();
    // The Path= line holds the original location with everything but '/' percent-encoded, so 'Ё',
    // the space and '%' appear escaped.
    EXPECT_TRUE(infoText.contains("Path=" + QUrl::toPercentEncoding(path, "/") + "\n"))
        << infoText.toStdString();
    EXPECT_FALSE(WinExplorer::DeleteToRecycle(path));  // gone: false, nothing else
    // An empty saved value is treated as unset, so the variable is removed instead of being set to
    // empty.
    if (oldData.isEmpty()) {
        qunsetenv("XDG_DATA_HOME");
    } else {
        qputenv("XDG_DATA_HOME", oldData);
    }
}

}  // namespace
}  // namespace quira
