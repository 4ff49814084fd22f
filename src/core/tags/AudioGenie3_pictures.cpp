// Pictures of TAudioGenie3: ID3v2 APIC frames (MP3), FLAC picture blocks and
// ASF WM/Picture attributes (WMA). Read when first asked for, added through
// the same copy-and-rename write as the text fields (by the TagLib backend,
// tag_backend.h).

#include <QFile>
#include <algorithm>
#include <cstring>

#include "core/tags/AudioGenie3.h"
#include "core/tags/regular_file.h"
#include "core/tags/tag_backend.h"

namespace quira {

namespace {

// A FLAC metadata block holds at most 2^24 - 1 bytes; the picture block adds
// its MIME type, description and 32 bytes of fixed fields to the image.
constexpr qint64 kFlacBlockLimit = (1 << 24) - 1;
// ID3v2 frames and ASF objects allow more, but a cover this big is a mistake.
constexpr qint64 kPictureLimit = 64LL * 1024 * 1024;

// The MIME type of an image file, by its first bytes, else by its suffix.
QByteArray sniffImageMime(const QByteArray& data, const QString& fileName) {
    // The first bytes decide the type. The suffix is used only when no known signature matches.
    if (data.startsWith("\xFF\xD8\xFF"))
        return "image/jpeg";
    if (data.startsWith("\x89PNG\r\n\x1A\n"))
        return "image/png";
    if (data.startsWith("GIF87a") || data.startsWith("GIF89a"))
        return "image/gif";
    if (data.startsWith("BM"))
        return "image/bmp";
    // A RIFF file counts as WebP only when bytes 8..11 read "WEBP". The size test keeps mid()
    // within the data.
    if (data.size() >= 12 && data.startsWith("RIFF") && data.mid(8, 4) == "WEBP") {
        return "image/webp";
    }
    // The suffix is the text after the last dot, lowercased. "Cover.JPG" gives "image/jpeg", and
    // "art.tiff" gives "image/tiff".
    QString suffix = fileName.section(QLatin1Char('.'), -1).toLower();
    if (suffix == u"jpg") {
        suffix = QStringLiteral("jpeg");
    }
    return "image/" + suffix.toLatin1();
}

// The home's enumerator value is its slot in the three-entry cache and pending arrays, in the
// order Id3v2, Flac, Asf.
int homeIndex(TAudioGenie3::PictureHome home) {
    return static_cast<int>(home);
}

// Each home fits exactly one kind. An OggFlac file, for example, does not fit the Flac home.
bool homeFits(TAudioGenie3::Kind kind, TAudioGenie3::PictureHome home) {
    switch (home) {
        case TAudioGenie3::PictureHome::Id3v2:
            return kind == TAudioGenie3::Kind::Mpeg;
        case TAudioGenie3::PictureHome::Flac:
            return kind == TAudioGenie3::Kind::Flac;
        case TAudioGenie3::PictureHome::Asf:
            return kind == TAudioGenie3::Kind::Asf;
    }
    // Only a value outside the enum gets here.
    return false;
}

}  // namespace

const std::vector<TAudioGenie3::Picture>& TAudioGenie3::pictures(PictureHome home) {
    std::optional<std::vector<Picture>>& cached = m_pictures[homeIndex(home)];
    if (!cached) {
        // An empty list is cached first, so a kind that does not fit, or a backend that fails to
        // load, is remembered as "no pictures". The file is not asked again until reset() or a
        // successful save clears the slot.
        cached.emplace();
        // The backend is loaded only for a fitting home. No error text is collected, because reads
        // report none.
        const tags::TagBackend* backend = homeFits(m_kind, home) ? tags::tagBackend() : nullptr;
        if (backend != nullptr) {
            *cached = backend->readPictures({m_kind, m_path, formatName(m_format)}, home);
        }
    }
    return *cached;
}

const TAudioGenie3::Picture* TAudioGenie3::pictureAt(PictureHome home, std::int16_t index) {
    const std::vector<Picture>& list = pictures(home);
    // Indexes start at 1. With two pictures, index 2 gives list[1], while 0, negatives and 3 give
    // null.
    if (index < 1 || index > static_cast<int>(list.size())) {
        return nullptr;
    }
    // The pointer refers into the cache and stays valid only until the next analysis or picture
    // save.
    return &list[index - 1];
}

QString TAudioGenie3::pictureMime(PictureHome home, std::int16_t index) {
    const Picture* picture = pictureAt(home, index);
    return picture != nullptr ? QString::fromUtf8(picture->mime) : QString();
}

std::int32_t TAudioGenie3::pictureSize(PictureHome home, std::int16_t index) {
    const Picture* picture = pictureAt(home, index);
    return picture != nullptr ? static_cast<std::int32_t>(picture->data.size()) : 0;
}

std::int32_t TAudioGenie3::pictureArray(PictureHome home, char* buffer, std::int32_t size,
                                        std::int16_t index) {
    const Picture* picture = pictureAt(home, index);
    // A missing picture, a null buffer or a non-positive size copies nothing and returns 0.
    if (picture == nullptr || buffer == nullptr || size <= 0) {
        return 0;
    }
    // Copies as much as fits. A 1000-byte picture read with size 256 copies and returns 256, with
    // no error.
    const auto count = static_cast<std::int32_t>(std::min<qsizetype>(size, picture->data.size()));
    std::memcpy(buffer, picture->data.constData(), static_cast<size_t>(count));
    return count;
}

bool TAudioGenie3::addPictureFile(PictureHome home, const QString& imageFile,
                                  const QString& description, TPictureType type, bool link) {
    m_error.clear();
    // Adding is refused before the image is read when the current file cannot hold this home's
    // pictures.
    if (!homeFits(m_kind, home)) {
        return fail(QStringLiteral("this file cannot hold such a picture"));
    }
    Picture picture;
    picture.description = description;
    picture.type = static_cast<int>(type);
    if (link) {
        // A link stores the image file's path as UTF-8 data under the MIME marker "-->", and the
        // image is never opened.
        picture.mime = "-->";
        picture.data = imageFile.toUtf8();
    } else {
        QFile file(imageFile);
        // Folders, FIFOs and missing files are refused before the open is tried.
        if (!tags::isRegularFile(imageFile) || !file.open(QIODevice::ReadOnly)) {
            return fail(imageFile + QStringLiteral(": cannot read the picture"));
        }
        // FLAC holds back 1024 bytes of the block limit for the MIME type, the description and the
        // fixed fields. A 16,776,191-byte image passes, and one byte more fails.
        const qint64 limit = home == PictureHome::Flac ? kFlacBlockLimit - 1024 : kPictureLimit;
        if (file.size() > limit) {
            return fail(imageFile + QStringLiteral(": the picture is too big for this file"));
        }
        picture.data = file.readAll();
        // An image file that reads back empty is refused rather than stored as a zero-length
        // picture.
        if (picture.data.isEmpty()) {
            return fail(imageFile + QStringLiteral(": the picture is empty"));
        }
        picture.mime = sniffImageMime(picture.data, imageFile);
    }
    // Additions pile up per home and reach the file only through that home's Save call.
    m_newPictures[homeIndex(home)].push_back(std::move(picture));
    return true;
}

bool TAudioGenie3::savePictures(PictureHome home, const QString& fileName) {
    m_error.clear();
    // The pending list is moved out and then cleared, since a moved-from vector's contents are
    // unspecified. Either way the additions are dropped, whatever the outcome below.
    std::vector<Picture> added = std::move(m_newPictures[homeIndex(home)]);
    m_newPictures[homeIndex(home)].clear();
    // A home that does not fit fails even with nothing pending, and its additions are already
    // gone.
    if (!homeFits(m_kind, home)) {
        return fail(QStringLiteral("this file cannot hold such a picture"));
    }
    // With nothing added, the file is not touched and the call succeeds.
    if (added.empty()) {
        return true;
    }
    const tags::TagBackend* backend = tags::tagBackend(&m_error);
    if (backend == nullptr ||
        !backend->savePictures({m_kind, fileName, formatName(m_format)}, home, added, &m_error)) {
        return false;
    }
    // Clearing the cache makes the next read reload the pictures from the current path, so the
    // added ones appear.
    m_pictures[homeIndex(home)].reset();
    // Writing an ID3v2 picture leaves the file with an ID3v2 tag, so the flag follows.
    if (home == PictureHome::Id3v2) {
        m_hasId3v2 = true;
    }
    return true;
}

QString TAudioGenie3::ID3V2GetPictureMimeW(std::int16_t index) {
    return pictureMime(PictureHome::Id3v2, index);
}
std::int32_t TAudioGenie3::ID3V2GetPictureSizeW(std::int16_t index) {
    return pictureSize(PictureHome::Id3v2, index);
}
std::int32_t TAudioGenie3::ID3V2GetPictureArrayW(char* buffer, std::int32_t size,
                                                 std::int16_t index) {
    return pictureArray(PictureHome::Id3v2, buffer, size, index);
}
bool TAudioGenie3::ID3V2AddPictureFileW(const QString& imageFile, const QString& description,
                                        TPictureType type, std::int32_t link) {
    // Any nonzero link stores a link, not just -1.
    return addPictureFile(PictureHome::Id3v2, imageFile, description, type, link != 0);
}
bool TAudioGenie3::ID3V2SaveChangesToFileW(const QString& fileName) {
    return savePictures(PictureHome::Id3v2, fileName);
}

QString TAudioGenie3::FLACGetPictureMimeW(std::int16_t index) {
    return pictureMime(PictureHome::Flac, index);
}
std::int32_t TAudioGenie3::FLACGetPictureSizeW(std::int16_t index) {
    return pictureSize(PictureHome::Flac, index);
}
std::int32_t TAudioGenie3::FLACGetPictureArrayW(char* buffer, std::int32_t size,
                                                std::int16_t index) {
    return pictureArray(PictureHome::Flac, buffer, size, index);
}
bool TAudioGenie3::FLACAddPictureFileW(const QString& imageFile, const QString& description,
                                       TPictureType type, std::int32_t link) {
    return addPictureFile(PictureHome::Flac, imageFile, description, type, link != 0);
}
bool TAudioGenie3::FLACSaveChangesToFileW(const QString& fileName) {
    return savePictures(PictureHome::Flac, fileName);
}

QString TAudioGenie3::WMAGetPictureMimeW(std::int16_t index) {
    return pictureMime(PictureHome::Asf, index);
}
std::int32_t TAudioGenie3::WMAGetPictureSizeW(std::int16_t index) {
    return pictureSize(PictureHome::Asf, index);
}
std::int32_t TAudioGenie3::WMAGetPictureArrayW(char* buffer, std::int32_t size,
                                               std::int16_t index) {
    return pictureArray(PictureHome::Asf, buffer, size, index);
}
bool TAudioGenie3::WMAAddPictureFileW(const QString& imageFile, const QString& description,
                                      TPictureType type, std::int16_t /*index*/) {
    // New pictures go after the ones already there; the index is kept for the
    // call's shape only.
    return addPictureFile(PictureHome::Asf, imageFile, description, type, false);
}
bool TAudioGenie3::WMASaveChangesToFileW(const QString& fileName) {
    return savePictures(PictureHome::Asf, fileName);
}

}  // namespace quira
