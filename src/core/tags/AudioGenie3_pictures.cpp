// Pictures of TAudioGenie3: ID3v2 APIC frames (MP3), FLAC picture blocks and
// ASF WM/Picture attributes (WMA). Read when first asked for, added through
// the same copy-and-rename write as the text fields.

#include <QBuffer>
#include <QFile>

#include <cstdlib>

#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include "core/tags/AudioGenie3.h"
#include "core/tags/tag_files.h"
#include "core/tags/tag_io.h"

namespace quira {

using tags::fromTagString;
using tags::toTagString;

namespace {

// A FLAC metadata block holds at most 2^24 - 1 bytes; the picture block adds
// its MIME type, description and 32 bytes of fixed fields to the image.
constexpr qint64 kFlacBlockLimit = (1 << 24) - 1;

// Width and height from an image's header (PNG, JPEG, GIF, BMP), for the
// FLAC picture block; reading the header alone keeps Qt's image readers
// (and Qt Gui) out of programs that only write tags. False when unknown.
bool imageHeaderSize(const QByteArray& bytes, int* width, int* height) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    auto be16 = [b](qsizetype at) { return (b[at] << 8) | b[at + 1]; };
    auto be32 = [b](qsizetype at) {
        return static_cast<qint64>((quint32(b[at]) << 24) | (quint32(b[at + 1]) << 16) |
                                   (quint32(b[at + 2]) << 8) | quint32(b[at + 3]));
    };
    auto le32 = [b](qsizetype at) {
        return static_cast<qint32>(quint32(b[at]) | (quint32(b[at + 1]) << 8) | (quint32(b[at + 2]) << 16) |
                                   (quint32(b[at + 3]) << 24));
    };
    qint64 w = 0;
    qint64 h = 0;
    if (n >= 24 && bytes.startsWith("\x89PNG\r\n\x1A\n") && bytes.mid(12, 4) == "IHDR") {
        w = be32(16);
        h = be32(20);
    } else if (n >= 10 && (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))) {
        w = b[6] | (b[7] << 8);
        h = b[8] | (b[9] << 8);
    } else if (n >= 26 && bytes.startsWith("BM")) {
        w = le32(18);
        h = std::abs(static_cast<qint64>(le32(22)));
    } else if (n >= 4 && b[0] == 0xFF && b[1] == 0xD8) {
        // Walk the markers to the first start-of-frame.
        qsizetype at = 2;
        while (at + 9 < n) {
            if (b[at] != 0xFF) {
                return false;
            }
            const int marker = b[at + 1];
            if (marker == 0xFF) {
                ++at;  // fill byte
                continue;
            }
            if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
                at += 2;  // markers without a length
                continue;
            }
            const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
            if (frame) {
                h = be16(at + 5);
                w = be16(at + 7);
                break;
            }
            const int length = be16(at + 2);
            if (length < 2) {
                return false;
            }
            at += 2 + length;
        }
    }
    if (w <= 0 || h <= 0 || w > 65535 || h > 65535) {
        return false;
    }
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}
// ID3v2 frames and ASF objects allow more, but a cover this big is a mistake.
constexpr qint64 kPictureLimit = 64LL * 1024 * 1024;

QByteArray toBytes(const TagLib::ByteVector& data) {
    return QByteArray(data.data(), static_cast<qsizetype>(data.size()));
}

TagLib::ByteVector toVector(const QByteArray& data) {
    return TagLib::ByteVector(data.constData(), static_cast<unsigned int>(data.size()));
}

// The MIME type of an image file, by its first bytes, else by its suffix.
QByteArray sniffImageMime(const QByteArray& data, const QString& fileName) {
    if (data.startsWith("\xFF\xD8\xFF"))
        return "image/jpeg";
    if (data.startsWith("\x89PNG\r\n\x1A\n"))
        return "image/png";
    if (data.startsWith("GIF87a") || data.startsWith("GIF89a"))
        return "image/gif";
    if (data.startsWith("BM"))
        return "image/bmp";
    if (data.size() >= 12 && data.startsWith("RIFF") && data.mid(8, 4) == "WEBP") {
        return "image/webp";
    }
    QString suffix = fileName.section(QLatin1Char('.'), -1).toLower();
    if (suffix == u"jpg") {
        suffix = QStringLiteral("jpeg");
    }
    return "image/" + suffix.toLatin1();
}

int homeIndex(TAudioGenie3::PictureHome home) {
    return static_cast<int>(home);
}

bool homeFits(TAudioGenie3::Kind kind, TAudioGenie3::PictureHome home) {
    switch (home) {
        case TAudioGenie3::PictureHome::Id3v2:
            return kind == TAudioGenie3::Kind::Mpeg;
        case TAudioGenie3::PictureHome::Flac:
            return kind == TAudioGenie3::Kind::Flac;
        case TAudioGenie3::PictureHome::Asf:
            return kind == TAudioGenie3::Kind::Asf;
    }
    return false;
}

void readPictures(TagLib::File* file, TAudioGenie3::PictureHome home,
                  std::vector<TAudioGenie3::Picture>* out) {
    using Home = TAudioGenie3::PictureHome;
    if (home == Home::Id3v2) {
        auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file);
        if (mpeg == nullptr || !mpeg->hasID3v2Tag()) {
            return;
        }
        for (const TagLib::ID3v2::Frame* frame : mpeg->ID3v2Tag()->frameList("APIC")) {
            if (const auto* apic =
                    dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame)) {
                out->push_back({apic->mimeType().to8Bit(true).c_str(), toBytes(apic->picture()),
                                fromTagString(apic->description()),
                                static_cast<int>(apic->type())});
            }
        }
    } else if (home == Home::Flac) {
        auto* flac = dynamic_cast<TagLib::FLAC::File*>(file);
        if (flac == nullptr) {
            return;
        }
        for (const TagLib::FLAC::Picture* picture : flac->pictureList()) {
            out->push_back({picture->mimeType().to8Bit(true).c_str(), toBytes(picture->data()),
                            fromTagString(picture->description()),
                            static_cast<int>(picture->type())});
        }
    } else {
        auto* asf = dynamic_cast<TagLib::ASF::File*>(file);
        if (asf == nullptr || asf->tag() == nullptr) {
            return;
        }
        const TagLib::ASF::AttributeListMap& map = asf->tag()->attributeListMap();
        const auto it = map.find("WM/Picture");
        if (it == map.end()) {
            return;
        }
        for (const TagLib::ASF::Attribute& attribute : it->second) {
            const TagLib::ASF::Picture picture = attribute.toPicture();
            if (picture.isValid()) {
                out->push_back({picture.mimeType().to8Bit(true).c_str(), toBytes(picture.picture()),
                                fromTagString(picture.description()),
                                static_cast<int>(picture.type())});
            }
        }
    }
}

}  // namespace

const std::vector<TAudioGenie3::Picture>& TAudioGenie3::pictures(PictureHome home) {
    std::optional<std::vector<Picture>>& cached = m_pictures[homeIndex(home)];
    if (!cached) {
        cached.emplace();
        qint64 size = 0;
        tags::Id3v2Verdict verdict;
        if (homeFits(m_kind, home) && tags::probeFile(m_path, &size, &verdict) && !verdict.refuse) {
            const tags::OpenedFile opened =
                tags::openTagFile(m_kind, m_path, false, verdict.patches);
            if (opened.file && opened.file->isValid()) {
                readPictures(opened.file.get(), home, &*cached);
            }
        }
    }
    return *cached;
}

const TAudioGenie3::Picture* TAudioGenie3::pictureAt(PictureHome home, std::int16_t index) {
    const std::vector<Picture>& list = pictures(home);
    if (index < 1 || index > static_cast<int>(list.size())) {
        return nullptr;
    }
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
    if (picture == nullptr || buffer == nullptr || size <= 0) {
        return 0;
    }
    const auto count = static_cast<std::int32_t>(std::min<qsizetype>(size, picture->data.size()));
    std::memcpy(buffer, picture->data.constData(), static_cast<size_t>(count));
    return count;
}

bool TAudioGenie3::addPictureFile(PictureHome home, const QString& imageFile,
                                  const QString& description, TPictureType type, bool link) {
    m_error.clear();
    if (!homeFits(m_kind, home)) {
        return fail(QStringLiteral("this file cannot hold such a picture"));
    }
    Picture picture;
    picture.description = description;
    picture.type = static_cast<int>(type);
    if (link) {
        picture.mime = "-->";
        picture.data = imageFile.toUtf8();
    } else {
        QFile file(imageFile);
        if (!tags::isRegularFile(imageFile) || !file.open(QIODevice::ReadOnly)) {
            return fail(imageFile + QStringLiteral(": cannot read the picture"));
        }
        const qint64 limit = home == PictureHome::Flac ? kFlacBlockLimit - 1024 : kPictureLimit;
        if (file.size() > limit) {
            return fail(imageFile + QStringLiteral(": the picture is too big for this file"));
        }
        picture.data = file.readAll();
        if (picture.data.isEmpty()) {
            return fail(imageFile + QStringLiteral(": the picture is empty"));
        }
        picture.mime = sniffImageMime(picture.data, imageFile);
    }
    m_newPictures[homeIndex(home)].push_back(std::move(picture));
    return true;
}

bool TAudioGenie3::savePictures(PictureHome home, const QString& fileName) {
    m_error.clear();
    std::vector<Picture> added = std::move(m_newPictures[homeIndex(home)]);
    m_newPictures[homeIndex(home)].clear();
    if (!homeFits(m_kind, home)) {
        return fail(QStringLiteral("this file cannot hold such a picture"));
    }
    if (added.empty()) {
        return true;
    }
    const Kind kind = m_kind;
    const bool ok = tags::editFileAtomically(
        fileName,
        [&](tags::FdStream& stream, QString* error) {
            if (!tags::defuseCopy(stream, error)) {
                return false;
            }
            const std::unique_ptr<TagLib::File> file = tags::openTagFile(kind, &stream);
            if (!file || !file->isValid()) {
                *error =
                    QStringLiteral("the file is no longer a %1 file").arg(formatName(m_format));
                return false;
            }
            bool saved = false;
            if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file.get())) {
                TagLib::ID3v2::Version version = TagLib::ID3v2::v4;
                if (mpeg->hasID3v2Tag() && mpeg->ID3v2Tag()->header()->majorVersion() == 3) {
                    version = TagLib::ID3v2::v3;
                }
                TagLib::ID3v2::Tag* tag = mpeg->ID3v2Tag(true);
                for (const Picture& picture : added) {
                    auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
                    frame->setMimeType(
                        TagLib::String(picture.mime.constData(), TagLib::String::Latin1));
                    frame->setDescription(toTagString(picture.description));
                    frame->setType(
                        static_cast<TagLib::ID3v2::AttachedPictureFrame::Type>(picture.type));
                    frame->setPicture(toVector(picture.data));
                    frame->setTextEncoding(TagLib::String::UTF16);
                    tag->addFrame(frame);
                }
                int tags = TagLib::MPEG::File::ID3v2;
                if (mpeg->hasID3v1Tag()) {
                    tags |= TagLib::MPEG::File::ID3v1;
                }
                if (mpeg->hasAPETag()) {
                    tags |= TagLib::MPEG::File::APE;
                }
                saved = mpeg->save(tags, TagLib::File::StripNone, version,
                                   TagLib::File::DoNotDuplicate);
            } else if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file.get())) {
                for (const Picture& picture : added) {
                    auto* block = new TagLib::FLAC::Picture;
                    block->setMimeType(
                        TagLib::String(picture.mime.constData(), TagLib::String::Latin1));
                    block->setDescription(toTagString(picture.description));
                    block->setType(static_cast<TagLib::FLAC::Picture::Type>(picture.type));
                    block->setData(toVector(picture.data));
                    int width = 0;
                    int height = 0;
                    if (imageHeaderSize(picture.data, &width, &height)) {
                        block->setWidth(width);
                        block->setHeight(height);
                        block->setColorDepth(24);
                    }
                    if (block->render().size() > kFlacBlockLimit) {
                        delete block;
                        *error = QStringLiteral("the picture is too big for a FLAC file");
                        return false;
                    }
                    flac->addPicture(block);
                }
                saved = flac->save();
            } else if (auto* asf = dynamic_cast<TagLib::ASF::File*>(file.get())) {
                for (const Picture& picture : added) {
                    TagLib::ASF::Picture asfPicture;
                    asfPicture.setMimeType(
                        TagLib::String(picture.mime.constData(), TagLib::String::Latin1));
                    asfPicture.setDescription(toTagString(picture.description));
                    asfPicture.setType(static_cast<TagLib::ASF::Picture::Type>(picture.type));
                    asfPicture.setPicture(toVector(picture.data));
                    asf->tag()->addAttribute("WM/Picture", TagLib::ASF::Attribute(asfPicture));
                }
                saved = asf->save();
            }
            if (!saved) {
                *error = QStringLiteral("the picture could not be written");
            }
            return saved;
        },
        &m_error);
    if (ok) {
        m_pictures[homeIndex(home)].reset();
        if (home == PictureHome::Id3v2) {
            m_hasId3v2 = true;
        }
    }
    return ok;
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
