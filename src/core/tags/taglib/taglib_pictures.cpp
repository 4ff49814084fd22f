// The TagLib half of TAudioGenie3's pictures: ID3v2 APIC frames (MP3), FLAC
// picture blocks and ASF WM/Picture attributes (WMA), read on demand and
// added through the same copy-and-rename write as the text fields.

#include <cstdlib>
#include <cstring>

#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include "core/tags/taglib/tag_files.h"
#include "core/tags/taglib/tag_io.h"
#include "core/tags/taglib/taglib_backend.h"

namespace quira::tags {
namespace {

// A FLAC metadata block holds at most 2^24 - 1 bytes; the picture block adds
// its MIME type, description and 32 bytes of fixed fields to the image.
constexpr qint64 kFlacBlockLimit = (1 << 24) - 1;

// Width and height from an image's header (PNG, JPEG, GIF, BMP), for the
// FLAC picture block; reading the header alone keeps Qt's image readers
// (and Qt Gui) out of programs that only write tags. False when unknown.
bool imageHeaderSize(const QByteArray& bytes, int* width, int* height) {
    // Reading the bytes as unsigned keeps values above 0x7F from sign-extending. Each format
    // branch checks n against the highest offset it reads.
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    // Big-endian: the bytes 0x01 0x2C give 300.
    auto be16 = [b](qsizetype at) { return (b[at] << 8) | b[at + 1]; };
    auto be32 = [b](qsizetype at) {
        return static_cast<qint64>((quint32(b[at]) << 24) | (quint32(b[at + 1]) << 16) |
                                   (quint32(b[at + 2]) << 8) | quint32(b[at + 3]));
    };
    // This is kept signed, because a BMP height may be negative.
    auto le32 = [b](qsizetype at) {
        return static_cast<qint32>(quint32(b[at]) | (quint32(b[at + 1]) << 8) |
                                   (quint32(b[at + 2]) << 16) | (quint32(b[at + 3]) << 24));
    };
    qint64 w = 0;
    qint64 h = 0;
    // The 8-byte signature is followed by the IHDR chunk's length and name. Its data starts at
    // offset 16 with the width, then the height, each 32-bit big-endian.
    if (n >= 24 && bytes.startsWith("\x89PNG\r\n\x1A\n") && bytes.mid(12, 4) == "IHDR") {
        w = be32(16);
        h = be32(20);
    } else if (n >= 10 && (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))) {
        // The GIF logical screen width and height are 16-bit little-endian, at offsets 6 and 8.
        w = b[6] | (b[7] << 8);
        h = b[8] | (b[9] << 8);
    } else if (n >= 26 && bytes.startsWith("BM")) {
        w = le32(18);
        // A negative BMP height marks rows stored top-down, so only its magnitude is kept: -480
        // becomes 480.
        h = std::abs(static_cast<qint64>(le32(22)));
    } else if (n >= 4 && b[0] == 0xFF && b[1] == 0xD8) {
        // Walk the markers to the first start-of-frame.
        qsizetype at = 2;
        // The condition at + 9 < n keeps every byte up to the frame header's width (at + 7 and at
        // + 8) in range. A file that ends before a frame marker leaves w and h at 0, which is
        // rejected below.
        while (at + 9 < n) {
            if (b[at] != 0xFF) {
                return false;
            }
            const int marker = b[at + 1];
            if (marker == 0xFF) {
                ++at;  // fill byte
                continue;
            }
            // SOI, TEM and RST0 to RST7 are markers that carry no segment.
            if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
                at += 2;  // markers without a length
                continue;
            }
            // C4, C8 and CC fall inside C0 to CF but do not start a frame.
            const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 &&
                               marker != 0xC8 && marker != 0xCC;
            if (frame) {
                // After the marker come the frame header's length (2 bytes), its precision (1
                // byte), then the height and the width, in that order.
                h = be16(at + 5);
                w = be16(at + 7);
                break;
            }
            // The length counts its own two bytes, so a smaller value cannot be a real segment.
            const int length = be16(at + 2);
            if (length < 2) {
                return false;
            }
            // This skips the marker and its segment. For example, an APP0 marker at offset 2 with
            // length 16 moves on to offset 20.
            at += 2 + length;
        }
    }
    // Unrecognised data arrives here with w and h still 0, so it also returns false, and the
    // outputs stay untouched.
    if (w <= 0 || h <= 0 || w > 65535 || h > 65535) {
        return false;
    }
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}
QByteArray toBytes(const TagLib::ByteVector& data) {
    return QByteArray(data.data(), static_cast<qsizetype>(data.size()));
}

TagLib::ByteVector toVector(const QByteArray& data) {
    return TagLib::ByteVector(data.constData(), static_cast<unsigned int>(data.size()));
}

// Appends to out and never clears it. home chooses the container that is read. A file of another
// class, or one with no tag, adds nothing.
void collectPictures(TagLib::File* file, PictureHome home, std::vector<Picture>* out) {
    using Home = PictureHome;
    if (home == Home::Id3v2) {
        auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file);
        if (mpeg == nullptr || !mpeg->hasID3v2Tag()) {
            return;
        }
        // Frames listed under APIC that are not AttachedPictureFrame objects are skipped.
        for (const TagLib::ID3v2::Frame* frame : mpeg->ID3v2Tag()->frameList("APIC")) {
            if (const auto* apic =
                    dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame)) {
                // to8Bit(true) gives the MIME type as UTF-8.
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
            // Attributes that do not hold a valid picture are skipped.
            if (picture.isValid()) {
                out->push_back({picture.mimeType().to8Bit(true).c_str(), toBytes(picture.picture()),
                                fromTagString(picture.description()),
                                static_cast<int>(picture.type())});
            }
        }
    }
}

}  // namespace

std::vector<Picture> TagLibBackend::readPictures(const TagTarget& target, PictureHome home) const {
    std::vector<Picture> list;
    qint64 size = 0;
    Id3v2Verdict verdict;
    // A failed probe, a refusal or an invalid file all give an empty list, the same as a file
    // without pictures.
    if (probeFile(target.path, &size, &verdict) && !verdict.refuse) {
        const OpenedFile opened = openTagFile(target.kind, target.path, false, verdict.patches);
        if (opened.file && opened.file->isValid()) {
            collectPictures(opened.file.get(), home, &list);
        }
    }
    return list;
}

// The caller has checked that the file's kind holds `home`'s pictures, so the
// file's class alone says where they go.
bool TagLibBackend::savePictures(const TagTarget& target, PictureHome /*home*/,
                                 const std::vector<Picture>& added, QString* error) const {
    // Only adds pictures: the ones the file already holds are kept.
    return editTagFile(target, error, [&](TagLib::File& file, QString* why) {
        bool saved = false;
        if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(&file)) {
            // The version is read before ID3v2Tag(true), which creates a tag when there is none. A
            // created tag is therefore saved as 2.4.
            TagLib::ID3v2::Version version = TagLib::ID3v2::v4;
            if (mpeg->hasID3v2Tag() && mpeg->ID3v2Tag()->header()->majorVersion() == 3) {
                version = TagLib::ID3v2::v3;
            }
            TagLib::ID3v2::Tag* tag = mpeg->ID3v2Tag(true);
            for (const Picture& picture : added) {
                // Ownership passes to the tag in addFrame.
                auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
                frame->setMimeType(
                    TagLib::String(picture.mime.constData(), TagLib::String::Latin1));
                frame->setDescription(toTagString(picture.description));
                frame->setType(
                    static_cast<TagLib::ID3v2::AttachedPictureFrame::Type>(picture.type));
                frame->setPicture(toVector(picture.data));
                // With UTF-16 text, a description outside Latin-1 is not lost.
                frame->setTextEncoding(TagLib::String::UTF16);
                tag->addFrame(frame);
            }
            // Same rule as saveMpeg: an ID3v1 or APE tag is kept up to date only when the file
            // already has one.
            int tags = TagLib::MPEG::File::ID3v2;
            if (mpeg->hasID3v1Tag()) {
                tags |= TagLib::MPEG::File::ID3v1;
            }
            if (mpeg->hasAPETag()) {
                tags |= TagLib::MPEG::File::APE;
            }
            saved =
                mpeg->save(tags, TagLib::File::StripNone, version, TagLib::File::DoNotDuplicate);
        } else if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(&file)) {
            for (const Picture& picture : added) {
                auto* block = new TagLib::FLAC::Picture;
                block->setMimeType(
                    TagLib::String(picture.mime.constData(), TagLib::String::Latin1));
                block->setDescription(toTagString(picture.description));
                block->setType(static_cast<TagLib::FLAC::Picture::Type>(picture.type));
                block->setData(toVector(picture.data));
                int width = 0;
                int height = 0;
                // Width and height are set only when the image header is recognised. Otherwise
                // they keep TagLib's defaults.
                if (imageHeaderSize(picture.data, &width, &height)) {
                    block->setWidth(width);
                    block->setHeight(height);
                    block->setColorDepth(24);
                }
                // The size is checked on the rendered block before it is added. The block is
                // deleted here because the file does not own it yet. Blocks added earlier in this
                // loop go only into the copy, which is not kept.
                if (block->render().size() > kFlacBlockLimit) {
                    delete block;
                    *why = QStringLiteral("the picture is too big for a FLAC file");
                    return false;
                }
                // Ownership passes to the file in addPicture.
                flac->addPicture(block);
            }
            saved = flac->save();
        } else if (auto* asf = dynamic_cast<TagLib::ASF::File*>(&file)) {
            for (const Picture& picture : added) {
                TagLib::ASF::Picture asfPicture;
                asfPicture.setMimeType(
                    TagLib::String(picture.mime.constData(), TagLib::String::Latin1));
                asfPicture.setDescription(toTagString(picture.description));
                asfPicture.setType(static_cast<TagLib::ASF::Picture::Type>(picture.type));
                asfPicture.setPicture(toVector(picture.data));
                // Appends to the WM/Picture list, after any pictures already there.
                asf->tag()->addAttribute("WM/Picture", TagLib::ASF::Attribute(asfPicture));
            }
            saved = asf->save();
        }
        // A file of any other class also reaches here, with saved still false.
        if (!saved) {
            *why = QStringLiteral("the picture could not be written");
        }
        return saved;
    });
}

}  // namespace quira::tags
