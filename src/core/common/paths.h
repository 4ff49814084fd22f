#pragma once
// File-name helpers with the semantics the player's formats expect, and the
// folders it works with.
//
// Program folder: the folder of the running binary (skins, localizations, sfx,
// add-ons, templates are assembled next to it); QUIRA_PROGRAM_DIR overrides it.
// Data folder: <Documents>/Quira/; QUIRA_DATA_DIR overrides it (tests, portable
// use). Folder paths returned here end with a separator.

#include <QString>
#include <QStringView>

namespace quira {

// "a/b/c.mp3" -> "c.mp3"; works on URLs too ("http://h/x.mp3" -> "x.mp3").
QString fileNamePart(QStringView path);
// "a/b/c.mp3" -> "a/b/"; "c.mp3" -> "".
QString folderPart(QStringView path);
// "a/b/c.tar.gz" -> ".gz"; "a.b/c" -> ""; "c." -> ".". The dot is included.
QString extensionPart(QStringView path);
// Appends a separator unless `folder` is empty or already ends with one.
QString withTrailingSeparator(QStringView folder);
// `path` with its extension replaced by `newExt` (given with the dot).
QString changeExtension(QStringView path, QStringView newExt);

QString programFolder();
QString documentsFolder();
QString desktopFolder();
QString dataFolder();

}  // namespace quira
