#pragma once
// TDropFile: the playlist view as a drop target for files from the desktop,
// and the source of a drag-out of one entry's file.
//
// Drops: the owner (and, for a scroll area, its viewport) accepts drags that
// carry file URLs or a GNOME file list; on a drop `Files` receives the full
// names in the desktop's order and OnDropFiles runs. Without a handler a drop
// is refused.
//
// Drag-out: the owner's mouse-move handler asks MouseMoveDrop whether the
// pointer, with the left button held, has reached the view's edge band, and
// then calls DropOut with the selected entry's file. The drag carries the
// file's URL (text/uri-list, the GNOME list and the path as text); Escape
// cancels it, releasing the left button drops it.
//
// UI thread. The owner owns the object (Qt parent).

#include <QObject>
#include <QStringList>
#include <functional>

class QWidget;

namespace quira {

enum class TDropEffect { deNone, deCopy, deMove, deLink };

class TDropFile : public QObject {
    Q_OBJECT
public:
    explicit TDropFile(QWidget* AOwner);
    ~TDropFile() override;

    TDropEffect DropEffect = TDropEffect::deCopy;
    QStringList Files;
    std::function<void(TDropFile& sender)> OnDropFiles;

    // True when a drag-out should start now (offset 0 in the player).
    static bool MouseMoveDrop(const QObject* Sender, Qt::MouseButtons buttons, int X, int Y,
                              int offset = 0);
    // Runs the drag of one file; the effect the target chose (copy 1, move 2,
    // link 4), 0 when nothing was dropped or the file does not exist.
    int DropOut(const QString& AFileName);
    int DropOut(const QString& Directory, const QStringList& AFileList);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_owner = nullptr;
};

}  // namespace quira
