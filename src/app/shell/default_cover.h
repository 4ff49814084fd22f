#pragma once
// The default cover picture: shown in the main window's cover and the
// information panel while nothing plays or the playing file has no picture.
// Drawn in code, so it is the same on every build and needs no image file.
//
// UI thread (it draws text, so a QGuiApplication must exist).

#include <QColor>
#include <QImage>

namespace quira {

// A quiet rounded square with a note, 104 x 104 logical pixels (drawn at
// twice that on screens with a pixel ratio above 1), in `ink` so it suits
// dark and light skins. Calls with the same ink share one picture.
QImage DefaultCoverPicture(QColor ink = QColor(0x88, 0x88, 0x88));

}  // namespace quira
