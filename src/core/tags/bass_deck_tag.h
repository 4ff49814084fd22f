#pragma once
// TBassTag: the common tag fields and the cover picture of one audio file as
// a plain record, and writing the record or a new picture back.
//
// Each object keeps the result of its own last LoadFile() until the next one;
// writes go to LastFile() and compare with what LoadFile() read, so fields the
// caller did not change stay in the file as they were (a full date such as
// "2021-05-04" survives a title edit although the record holds "2021").
//
// Errors are values: writes return false with a one-line reason; callers that
// do not care may ignore it. Nothing throws. UI thread only.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>

#include "core/tags/AudioGenie3.h"

namespace quira {

struct TBassTagStruct {
    QString Album;
    QString Artist;
    std::int32_t BitRate = 0;  // kbit/s
    QString ChannelMode;
    std::int32_t Channels = 0;
    QString Comment;
    QString Composer;
    std::int32_t Duration = 0;  // whole seconds, rounded half to even
    std::int32_t FileSize = 0;  // bytes
    QString Genre;              // as stored
    std::int32_t SampleRate = 0;
    QString Title;
    QString Track;  // as stored: "3" or "3/12"
    QString Year;   // at most 4 characters of the legacy single-byte code page

    bool operator==(const TBassTagStruct&) const = default;
};

class TBassTag : public TAudioGenie3 {
public:
    TBassTag();

    // Reads the file's fields into `tag`. An unrecognised or unreadable file
    // (also a URL) leaves Loaded() false and `tag` as it was.
    void LoadFile(const QString& filename);
    // Writes the text fields of `tag` into LastFile(). Does nothing and
    // returns false unless Loaded() and the file exists; the file stays intact
    // on any failure. Bit rate, channels, duration, size and sample rate are
    // never written.
    bool SaveToFile(QString* error = nullptr);

    // MP3, WMA and FLAC files carry pictures here.
    bool PictureSupport() const;
    // The first picture's bytes in `img` and its MIME type in lower case, or
    // "none" (and `img` emptied) when there is no JPEG or PNG picture.
    QString AUDIOPictureExtract(QByteArray* img);
    // Decodes the first picture into `bitmap`. False with `error` empty when
    // there is no picture; false with the reason in `error` when the bytes do
    // not decode; `bitmap` is then unchanged.
    bool getPicture(QImage* bitmap, QString* error = nullptr);
    // Adds an image file as a picture (bytes as they are) and saves. Does
    // nothing unless PictureSupport() and the image file exists.
    bool SavePictureByFile(const QString& fileImage, bool asLink, QString* error = nullptr);

    const QString& LastFile() const { return m_lastFile; }
    bool Loaded() const { return m_loaded; }
    bool TagExists() const { return m_tagExists; }
    TAudioFormatID FileFormat() const { return m_fileFormat; }

    TBassTagStruct tag;

private:
    QString m_lastFile;
    bool m_loaded = false;
    bool m_tagExists = false;
    TAudioFormatID m_fileFormat = TAudioFormatID::UNKNOWN;
};

// Title and Artist both non-empty once spaces and control characters at
// either end are trimmed.
bool HasTitleAndArtist(const TBassTagStruct& tag);
// True when the text contains "jpeg", "jpg" or "png" (callers lowercase it).
bool IsPictureMime(QStringView text);
// The year as held: converted to the legacy code page, cut to 4 characters.
QString ShortYear(const QString& year);
// Whole seconds, ties to even: 2500 ms -> 2, 3500 ms -> 4.
std::int32_t RoundDuration(std::int64_t milliseconds);

// The 148 ID3v1 genre names (Winamp extensions included) in index order.
const QStringList& GenreNames();
// The index of `name` in GenreNames() ignoring case, -1 when absent.
int GenreIndex(QStringView name);

}  // namespace quira
