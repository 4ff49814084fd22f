/*
 * Path-string helpers that split on the last '/' only, plus lookups for the program, documents,
 * desktop and data folders. The folder functions try an environment override first, then a
 * platform location. Every result passes through withTrailingSeparator, so callers can append a
 * file name directly.
 */
#include "core/common/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace quira {
namespace {

// Returns -1 when there is no '/', so the +1 in the callers turns it into index 0: the whole path
// is the file name and the folder part is empty.
qsizetype lastSeparator(QStringView path) { return path.lastIndexOf(u'/'); }

QString envFolder(const char* name) {
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? QString() : withTrailingSeparator(QDir::cleanPath(value));
}

}  // namespace

QString fileNamePart(QStringView path) { return path.sliced(lastSeparator(path) + 1).toString(); }

QString folderPart(QStringView path) { return path.first(lastSeparator(path) + 1).toString(); }

QString extensionPart(QStringView path) {
    const qsizetype dot = path.lastIndexOf(u'.');
    // A dot before the last separator belongs to a folder name, as in "a.b/c", so such a path has
    // no extension.
    if (dot < 0 || dot < lastSeparator(path)) {
        return {};
    }
    return path.sliced(dot).toString();
}

QString withTrailingSeparator(QStringView folder) {
    if (folder.isEmpty() || folder.endsWith(u'/')) {
        return folder.toString();
    }
    return folder.toString() + u'/';
}

QString changeExtension(QStringView path, QStringView newExt) {
    const QString ext = extensionPart(path);
    // Example: "a/b.mp3" with ".wav" drops the 4 characters of ".mp3" from the 7 and gives
    // "a/b.wav"; a path with no extension simply gets newExt appended.
    return path.first(path.size() - ext.size()).toString() + newExt.toString();
}

QString programFolder() {
    const QString overridden = envFolder("QUIRA_PROGRAM_DIR");
    if (!overridden.isEmpty()) {
        return overridden;
    }
    if (QCoreApplication::instance() != nullptr) {
        return withTrailingSeparator(QCoreApplication::applicationDirPath());
    }
    // No application object (some tools and tests): ask the kernel.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    return withTrailingSeparator(QFileInfo(self.symLinkTarget()).absolutePath());
}

QString documentsFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty()) {
        folder = QDir::homePath();
    }
    return withTrailingSeparator(folder);
}

QString desktopFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (folder.isEmpty()) {
        folder = QDir::homePath();
    }
    return withTrailingSeparator(folder);
}

QString dataFolder() {
    const QString overridden = envFolder("QUIRA_DATA_DIR");
    if (!overridden.isEmpty()) {
        return overridden;
    }
    return documentsFolder() + QStringLiteral("Quira/");
}

}  // namespace quira
