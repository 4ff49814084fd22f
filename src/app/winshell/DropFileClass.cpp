/*
 * Makes a widget, and the viewport of a scroll area, a drop target for files and a source of file
 * drags. Incoming drags are accepted only while OnDropFiles is set and the data carries URLs or
 * the GNOME copied-files format. On a drop, the names from WinExplorer::FilesFromMimeData, or else
 * the local-file URLs, are stored in Files before OnDropFiles runs. DropOut builds outgoing drags
 * from existing files. DropEffect chooses both the offered Qt action and the effect bits written
 * into the mime data, and the outcome is returned as those same bits.
 */
#include "app/winshell/DropFileClass.h"

#include <QAbstractScrollArea>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include "app/winshell/WinExplorer.h"
#include "core/winshell/clipboard_formats.h"

namespace quira {

namespace {

int effectBits(TDropEffect effect) {
    switch (effect) {
        case TDropEffect::deNone:
            return 0;
        case TDropEffect::deCopy:
            return kDropEffectCopy;
        case TDropEffect::deMove:
            return kDropEffectMove;
        case TDropEffect::deLink:
            return kDropEffectLink;
    }
    // Reached only for a value outside the enum's four cases.
    return 0;
}

Qt::DropActions qtActions(TDropEffect effect) {
    switch (effect) {
        case TDropEffect::deNone:
            return Qt::IgnoreAction;
        case TDropEffect::deCopy:
            return Qt::CopyAction;
        case TDropEffect::deMove:
            return Qt::MoveAction;
        case TDropEffect::deLink:
            return Qt::LinkAction;
    }
    return Qt::IgnoreAction;
}

// TargetMoveAction counts as a move. IgnoreAction and anything else give 0, the same value DropOut
// returns when no drag starts.
int bitsOf(Qt::DropAction action) {
    switch (action) {
        case Qt::CopyAction:
            return kDropEffectCopy;
        case Qt::MoveAction:
        case Qt::TargetMoveAction:
            return kDropEffectMove;
        case Qt::LinkAction:
            return kDropEffectLink;
        default:
            return 0;
    }
}

bool carriesFiles(const QMimeData* data) {
    return data != nullptr &&
           (data->hasUrls() || data->hasFormat(QStringLiteral("x-special/gnome-copied-files")));
}

}  // namespace

TDropFile::TDropFile(QWidget* AOwner) : QObject(AOwner), m_owner(AOwner) {
    if (m_owner == nullptr) {
        return;
    }
    m_owner->setAcceptDrops(true);
    m_owner->installEventFilter(this);
    // A scroll area receives drag events on its viewport, so the viewport is watched too.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(m_owner)) {
        area->viewport()->setAcceptDrops(true);
        area->viewport()->installEventFilter(this);
    }
}

TDropFile::~TDropFile() = default;

bool TDropFile::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDropEvent*>(event);
            if (OnDropFiles && carriesFiles(drag->mimeData())) {
                drag->acceptProposedAction();
            } else {
                drag->ignore();
            }
            // Returning true consumes the event whether accepted or ignored, so the watched
            // widget's own drag handlers never see it.
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (!OnDropFiles || !carriesFiles(drop->mimeData())) {
                drop->ignore();
                return true;
            }
            QStringList names = WinExplorer::FilesFromMimeData(drop->mimeData());
            // The fallback keeps only local-file URLs and skips all others.
            if (names.isEmpty()) {
                for (const QUrl& url : drop->mimeData()->urls()) {
                    if (url.isLocalFile()) {
                        names << url.toLocalFile();
                    }
                }
            }
            // The drop is accepted even when no local name was found; OnDropFiles is not called
            // then.
            drop->acceptProposedAction();
            if (names.isEmpty()) {
                return true;
            }
            // OnDropFiles reads the dropped names from Files on the object it is given.
            Files = names;
            OnDropFiles(*this);
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
    }
}

bool TDropFile::MouseMoveDrop(const QObject* Sender, Qt::MouseButtons buttons, int X, int Y,
                              int offset) {
    const auto* control = qobject_cast<const QWidget*>(Sender);
    if (control == nullptr) {
        return false;
    }
    // Only the left button counts, and the decision uses the sender's own width and height.
    return quira::MouseMoveDrop(buttons.testFlag(Qt::LeftButton), X, Y, control->width(),
                                control->height(), offset);
}

int TDropFile::DropOut(const QString& AFileName) {
    const QFileInfo info(AFileName);
    // Files holds the single name only for the duration of the drag.
    Files = QStringList{info.fileName()};
    // Splits the path into a directory with a trailing slash and a bare name; /music/a.mp3 gives
    // /music/ and a.mp3.
    const int result = DropOut(info.absolutePath() + u'/', Files);
    Files.clear();
    return result;
}

int TDropFile::DropOut(const QString& Directory, const QStringList& AFileList) {
    QStringList paths;
    for (const QString& name : AFileList) {
        // Names are appended directly, so Directory must already end in a separator.
        const QString path = Directory + name;
        // A stream or a file that has gone cannot be dragged anywhere.
        if (!QFileInfo(path).isFile()) {
            // One missing file cancels the whole drag.
            return 0;
        }
        paths << path;
    }
    if (paths.isEmpty() || m_owner == nullptr || DropEffect == TDropEffect::deNone) {
        return 0;
    }
    auto* drag = new QDrag(m_owner);
    QMimeData* data = WinExplorer::MakeFileListMimeData(paths, effectBits(DropEffect));
    QList<QUrl> urls;
    for (const QString& path : paths) {
        urls << QUrl::fromLocalFile(path);
    }
    data->setUrls(urls);
    // The drag takes ownership of the mime data.
    drag->setMimeData(data);
    // QDrag's own loop cancels on Escape and drops on release of the button.
    return bitsOf(drag->exec(qtActions(DropEffect), Qt::CopyAction));
}

}  // namespace quira
