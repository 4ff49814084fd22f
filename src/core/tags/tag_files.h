#pragma once
// TagLib file classes by kind, and text conversions, private to the tags folder.

#include <QString>
#include <memory>

#include <taglib/tfile.h>
#include <taglib/tstring.h>

#include "core/tags/AudioGenie3.h"

namespace quira::tags {

using Kind = TAudioGenie3::Kind;

// The kind of a file TagLib opened, None for classes the player does not handle.
Kind kindOf(const TagLib::File* file);
TAudioFormatID formatOf(Kind kind);

// Opens a file of a known kind on a stream (for writing through a copy).
std::unique_ptr<TagLib::File> openTagFile(Kind kind, TagLib::IOStream* stream);
// Opens a file of a known kind by name without reading audio properties
// (for pictures). The caller has checked that it is a regular file.
std::unique_ptr<TagLib::File> openTagFile(Kind kind, const QString& path);

// TagLib's String(const char*) is Latin-1; these go through UTF-8 both ways.
inline TagLib::String toTagString(const QString& text) {
    return TagLib::String(text.toUtf8().constData(), TagLib::String::UTF8);
}
inline QString fromTagString(const TagLib::String& text) {
    return QString::fromStdString(text.to8Bit(true));
}

// Installs, once per process, the ID3v1 text handler that decodes ID3v1 text
// as UTF-8 when valid, else in the legacy code page, and writes it in the
// legacy code page.
void installId3v1TextHandler();

}  // namespace quira::tags
