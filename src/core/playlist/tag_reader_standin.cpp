/*
 * Reads an audio file's artist, title and length with TagLib into TBassTag's public fields, which
 * callers read after LoadFile returns. Loaded tells whether the file opened at all. TagExists
 * tells whether both artist and title carry visible text.
 */
#include "core/playlist/tag_reader_standin.h"

#include <QFile>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <cmath>

namespace quira {
namespace {

QString fromTagLib(const TagLib::String& s) { return QString::fromStdString(s.to8Bit(true)); }

bool hasText(const QString& s) {
    for (const QChar c : s) {
        // Only code points above the space count, so a string of spaces or control characters has
        // no text.
        if (c.unicode() > u' ') {
            return true;
        }
    }
    return false;
}

}  // namespace

bool TBassTag::LoadFile(const QString& filename) {
    LastFile = filename;
    Loaded = false;
    TagExists = false;
    const QByteArray name = QFile::encodeName(filename);
    TagLib::FileRef ref(name.constData(), true, TagLib::AudioProperties::Fast);
    if (ref.isNull()) {
        return false;
    }
    Loaded = true;
    if (ref.tag() != nullptr) {
        tag.Artist = fromTagLib(ref.tag()->artist());
        tag.Title = fromTagLib(ref.tag()->title());
    }
    if (ref.audioProperties() != nullptr) {
        const double seconds = ref.audioProperties()->lengthInMilliseconds() / 1000.0;
        // The milliseconds are rounded to the nearest whole second: 61400 ms gives 61 and 61600 ms
        // gives 62.
        tag.Duration = static_cast<int>(std::nearbyint(seconds));
    }
    TagExists = hasText(tag.Artist) && hasText(tag.Title);
    return true;
}

}  // namespace quira
