/*
 * Builds and reads the desktop's clipboard file lists, moves files to the Trash and shows a file
 * in a file manager. MakeFileListMimeData packs one list of names in three forms. FilesToClipboard
 * hands that data to the clipboard, and FilesFromMimeData reads either list form back from a
 * clipboard or a drop. DeleteToRecycle checks the file, asks, moves it with QFile::moveToTrash,
 * checks the result and then percent-encodes the path stored in the matching ".trashinfo".
 * ShowInFolder tries the file manager's D-Bus call first and opens the containing folder when that
 * call fails.
 */
#include "app/winshell/WinExplorer.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QStandardPaths>
#include <QUrl>

#ifdef QUIRA_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#endif

#include "core/common/atomic_file.h"
#include "core/winshell/clipboard_formats.h"

namespace quira::WinExplorer {

namespace {

// The MIME names of the two list forms, shared by the writer and the reader so that both sides
// agree.
const QString kUriList = QStringLiteral("text/uri-list");
const QString kGnomeCopied = QStringLiteral("x-special/gnome-copied-files");

// Qt writes the original path into the ".trashinfo" as it is; file managers
// expect it percent-encoded and misread names with "%" or non-ASCII letters
// otherwise. Rewrites the line; the file stays as it was when that fails.
void encodeTrashInfoPath(const QString& inTrash, const QString& original) {
    const QFileInfo trashed(inTrash);
    // The info file is found from where the trashed file landed: for ".../Trash/files/a.mp3" the
    // directory is ".../Trash/files", which gives ".../Trash/info/a.mp3.trashinfo".
    const QString info = trashed.absoluteDir().absoluteFilePath(
        QStringLiteral("../info/") + trashed.fileName() + QStringLiteral(".trashinfo"));
    QFile file(info);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    // Splitting on '\n' and joining back keeps every other line as it was, byte for byte; only
    // lines that begin with "Path=" are replaced.
    QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    for (QByteArray& line : lines) {
        if (line.startsWith("Path=")) {
            // "/" is left unencoded so the separators stay readable, e.g. "/music/50% off.mp3"
            // becomes "/music/50%25%20off.mp3".
            line = "Path=" + QUrl::toPercentEncoding(QFileInfo(original).absoluteFilePath(), "/");
        }
    }
    // The result of the write is not checked: the move to the Trash stands either way, and
    // DeleteToRecycle still returns true.
    writeFileAtomically(info, lines.join('\n'));
}

}  // namespace

// Returns a new object that the caller must hand on. The clipboard and a QDrag both take ownership
// of mime data given to them. The text form joins the names with newlines.
QMimeData* MakeFileListMimeData(const QStringList& fileNames, int effect) {
    auto* data = new QMimeData;
    data->setData(kUriList, BuildUriList(fileNames));
    data->setData(kGnomeCopied, BuildGnomeCopiedFiles(fileNames, DropEffectIsCut(effect)));
    data->setText(fileNames.join(u'\n'));
    return data;
}

void FilesToClipboard(const QStringList& fileNames, int effect) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // When there is no clipboard or the list is empty, the clipboard keeps what it had.
    if (clipboard == nullptr || fileNames.isEmpty()) {
        return;
    }
    clipboard->setMimeData(MakeFileListMimeData(fileNames, effect), QClipboard::Clipboard);
}

void FilesToClipboard(const QString& fileName, int effect) {
    FilesToClipboard(QStringList{fileName}, effect);
}

QStringList FilesFromMimeData(const QMimeData* data) {
    if (data == nullptr) {
        return {};
    }
    // Qt does not turn the GNOME list into URLs, so read it ourselves; a
    // list from KDE or a browser comes as text/uri-list.
    if (data->hasFormat(kUriList)) {
        // When the uri-list parses to nothing, the code falls through to the GNOME list, so a
        // source that carries both forms still yields names.
        const QStringList names = ParseUriList(data->data(kUriList));
        if (!names.isEmpty()) {
            return names;
        }
    }
    if (data->hasFormat(kGnomeCopied)) {
        return ParseGnomeCopiedFiles(data->data(kGnomeCopied));
    }
    return {};
}

QStringList ClipBoardGetFiles() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard != nullptr ? FilesFromMimeData(clipboard->mimeData(QClipboard::Clipboard))
                                : QStringList{};
}

ConfirmTrash AskBeforeTrash(QWidget* owner) {
    // The closure keeps the raw owner pointer, so the owner must outlive every call to it. Yes is
    // the default button, and any other answer keeps the file.
    return [owner](const QString& fileName) {
        return QMessageBox::question(owner, QApplication::applicationDisplayName(),
                                     QStringLiteral("Переместить «%1» в корзину?")
                                         .arg(QFileInfo(fileName).fileName()),
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::Yes) == QMessageBox::Yes;
    };
}

bool DeleteToRecycle(const QString& FileName, const ConfirmTrash& confirm) {
    const QFileInfo info(FileName);
    // The existence check comes before the question, so the user is never asked about a file that
    // is missing.
    if (FileName.isEmpty() || !info.exists()) {
        return false;
    }
    if (confirm && !confirm(FileName)) {
        return false;
    }
    // Without the data folder Qt 6.4 "trashes" into the current folder and
    // says it succeeded; make sure the Trash can be made where it belongs.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // mkpath also succeeds when the folder already exists.
    if (dataHome.isEmpty() || !QDir().mkpath(dataHome)) {
        return false;
    }
    QFile file(FileName);
    if (!file.moveToTrash()) {
        return false;
    }
    // After a successful moveToTrash, QFile reports the new path inside the Trash.
    const QString inTrash = file.fileName();
    // Each of these cases counts as failure and skips the ".trashinfo" rewrite: a relative target
    // path, a source that still exists, or a target that is missing.
    if (QFileInfo(inTrash).isRelative() || QFileInfo::exists(FileName) ||
        !QFileInfo::exists(inTrash)) {
        return false;
    }
    encodeTrashInfoPath(inTrash, FileName);
    return true;
}

bool ShowInFolder(const QString& fileName) {
    if (fileName.isEmpty()) {
        return false;
    }
#ifdef QUIRA_HAVE_DBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        // ShowItems takes a list of fully encoded file URIs plus a startup id, which is passed
        // empty here.
        call << QStringList{QUrl::fromLocalFile(fileName).toString(QUrl::FullyEncoded)}
             << QString();
        // The call blocks for at most 3000 ms. An error reply or a timeout falls back to opening
        // the folder.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
        if (reply.type() == QDBusMessage::ReplyMessage) {
            return true;
        }
    }
#endif
    // The fallback opens only the parent folder, with no file selected. It returns false when that
    // folder is not a directory or the opener fails.
    const QString folder = QFileInfo(fileName).absolutePath();
    return QFileInfo(folder).isDir() && QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

}  // namespace quira::WinExplorer
