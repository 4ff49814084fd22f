#pragma once
// The desktop's file-list formats as pure codecs: bytes in, names out, and
// back. No clipboard and no file access here (src/app/winshell does that).
//
//   text/uri-list                 RFC 2483: one URI per line, CR LF, lines
//                                 starting with "#" are comments
//   x-special/gnome-copied-files  "copy" or "cut", then one URI per line (LF)
//
// Names are kept whole, however long. Only local files (file: URIs) become
// names; other URIs and lines that do not parse are skipped.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace quira {

QByteArray BuildUriList(const QStringList& paths);
QStringList ParseUriList(QByteArrayView bytes);

QByteArray BuildGnomeCopiedFiles(const QStringList& paths, bool cut = false);
// `cut`, when given, receives whether the files were cut rather than copied.
QStringList ParseGnomeCopiedFiles(QByteArrayView bytes, bool* cut = nullptr);

// The edge band that starts a drag-out: true when the left button is held and
// the point lies within `offset` of the left or top edge, or within 5 + offset
// of the right or bottom edge of a `width` x `height` view.
bool MouseMoveDrop(bool leftButtonHeld, int x, int y, int width, int height, int offset = 0);

// The drop effect bits of the desktop (copy 1, move 2, link 4) and what a
// file manager makes of them: "cut" only for a move without copy.
inline constexpr int kDropEffectCopy = 1;
inline constexpr int kDropEffectMove = 2;
inline constexpr int kDropEffectLink = 4;
inline bool DropEffectIsCut(int effect) {
    return (effect & kDropEffectMove) != 0 && (effect & kDropEffectCopy) == 0;
}

}  // namespace quira
