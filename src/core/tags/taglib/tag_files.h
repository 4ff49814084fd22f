#pragma once
// TagLib file classes by kind, and text conversions: the TagLib backend's own.

#include <QString>
#include <memory>
#include <vector>

#include <taglib/tfile.h>
#include <taglib/tstring.h>

#include "core/tags/tag_backend.h"
#include "core/tags/taglib/id3v2_scan.h"

namespace quira::tags {

// The kind of a file TagLib opened, None for classes the player does not handle.
Kind kindOf(const TagLib::File* file);

// Opens a file of a known kind on a stream (for writing through a copy).
std::unique_ptr<TagLib::File> openTagFile(Kind kind, TagLib::IOStream* stream);
// A file opened by name, with the stream it reads through when the file's
// frame headers are shown patched (id3v2_scan.h). The file goes first.
struct OpenedFile {
    std::unique_ptr<TagLib::IOStream> stream;
    std::unique_ptr<TagLib::File> file;
};
// Opens a file of a known kind by name, with or without audio properties.
// The caller has checked that it is a regular file.
OpenedFile openTagFile(Kind kind, const QString& path, bool readProperties,
                       const std::vector<HeaderPatch>& patches);

// TagLib's String(const char*) is Latin-1; these go through UTF-8 both ways.
inline TagLib::String toTagString(const QString& text) {
    return TagLib::String(text.toUtf8().constData(), TagLib::String::UTF8);
}
inline QString fromTagString(const TagLib::String& text) {
    return QString::fromStdString(text.to8Bit(true));
}

// Installs, once per process, the ID3v1 text handler that hands ID3v1 text
// to the program's host functions both ways (UTF-8 when valid, else the
// legacy code page). `host` must live until the process ends.
void installId3v1TextHandler(const TagHost* host);

}  // namespace quira::tags
