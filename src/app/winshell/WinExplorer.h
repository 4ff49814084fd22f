#pragma once
// The desktop's clipboard file lists and Trash, as the playlist's commands
// use them. UI thread only (QClipboard lives there).
//
// FilesToClipboard offers text/uri-list, x-special/gnome-copied-files and
// plain text together, so file managers paste the file and text fields get
// its path. ClipBoardGetFiles reads whichever of the two lists is there,
// names kept whole. DeleteToRecycle moves one file into the freedesktop
// Trash and says whether it did; it asks first when given a question.

#include <QString>
#include <QStringList>
#include <functional>

class QClipboard;
class QMimeData;
class QWidget;

namespace quira::WinExplorer {

// The clipboard holds `fileName` as a one-file list. `effect` is the desktop's
// drop effect (copy 1, move 2, link 4); the player passes 5, a copy.
void FilesToClipboard(const QString& fileName, int effect = 5);
void FilesToClipboard(const QStringList& fileNames, int effect = 5);

// The names of the file list on the clipboard, in order; empty without one.
QStringList ClipBoardGetFiles();
// The same for any MIME data (a drop, a clipboard snapshot).
QStringList FilesFromMimeData(const QMimeData* data);
// MIME data carrying `fileNames` as a file list (for the clipboard or a drag).
QMimeData* MakeFileListMimeData(const QStringList& fileNames, int effect = 5);

// Asked before a file goes to the Trash; false keeps it.
using ConfirmTrash = std::function<bool(const QString& fileName)>;
// The question a desktop asks, as a message box over `owner`.
ConfirmTrash AskBeforeTrash(QWidget* owner);

// Moves the file into the user's Trash with its ".trashinfo". False when
// the user declined, the file is gone or the move failed; the file then
// stays where it was.
bool DeleteToRecycle(const QString& FileName, const ConfirmTrash& confirm = {});

// Shows the file in a file manager with the file selected
// (org.freedesktop.FileManager1.ShowItems), else opens its folder. False when
// neither worked.
bool ShowInFolder(const QString& fileName);

}  // namespace quira::WinExplorer
