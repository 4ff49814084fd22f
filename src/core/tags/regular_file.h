#pragma once
// A file check of the tags folder that needs no TagLib.

#include <QString>

namespace quira::tags {

// Regular-file test without following into FIFOs or devices (opening a FIFO
// for reading would block for ever). Fills the size when given.
bool isRegularFile(const QString& path, qint64* size = nullptr);

}  // namespace quira::tags
