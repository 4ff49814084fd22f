/*
 * Tells whether a path names an existing regular file, and optionally reports its size.
 */
#include "core/tags/regular_file.h"

#include <QFile>

#include <sys/stat.h>

namespace quira::tags {

bool isRegularFile(const QString& path, qint64* size) {
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    // stat follows symlinks, so a link to a regular file passes, while directories, FIFOs and
    // devices fail.
    if (name.isEmpty() || ::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    if (size != nullptr) {
        *size = static_cast<qint64>(st.st_size);
    }
    return true;
}

}  // namespace quira::tags
