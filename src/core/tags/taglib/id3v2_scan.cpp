/*
 * Scans the leading ID3v2.3 or 2.4 tag for zlib-compressed frames, inflating each into a scratch
 * buffer while charging the output to one shared budget, and builds replacement frame headers for
 * them. All reads go through the caller's ReadAt, except that a wholly unsynchronised ID3v2.3 tag
 * is read once, decoded, and then served from that decoded copy. applyPatches later lays the
 * resulting headers over blocks read from the file.
 */
#include "core/tags/taglib/id3v2_scan.h"

#include <algorithm>
#include <array>

#include <zlib.h>

namespace quira::tags {
namespace {

// Each byte gives only its low seven bits, so 00 00 02 01 reads as 2·128 + 1 = 257.
quint32 syncsafe(const char* p) {
    return (quint32(quint8(p[0]) & 0x7F) << 21) | (quint32(quint8(p[1]) & 0x7F) << 14) |
           (quint32(quint8(p[2]) & 0x7F) << 7) | (quint32(quint8(p[3]) & 0x7F));
}

quint32 bigEndian(const char* p) {
    return (quint32(quint8(p[0])) << 24) | (quint32(quint8(p[1])) << 16) |
           (quint32(quint8(p[2])) << 8) | quint32(quint8(p[3]));
}

// Undoes ID3v2 unsynchronisation: every 0xFF 0x00 pair loses its 0x00.
QByteArray resynchronise(const QByteArray& data) {
    QByteArray out;
    out.reserve(data.size());
    // The skipped index drops only the first zero after each 0xFF, so FF 00 00 becomes FF 00 and
    // FF 00 E0 becomes FF E0.
    for (qsizetype i = 0; i < data.size(); ++i) {
        out += data[i];
        if (quint8(data[i]) == 0xFF && i + 1 < data.size() && data[i + 1] == '\0') {
            ++i;
        }
    }
    return out;
}

// Inflates `data`, counting the output; false once `*left` is used up.
bool inflateWithin(const QByteArray& data, qint64* left) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return true;
    }
    std::array<Bytef, 64 * 1024> scratch{};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    bool within = true;
    // Each round fills at most 64 KiB and charges it to *left, so memory stays at one scratch
    // buffer whatever the frame claims; with a 64 MiB budget a larger stream stops after about
    // 1024 rounds.
    for (;;) {
        stream.next_out = scratch.data();
        stream.avail_out = static_cast<uInt>(scratch.size());
        const int rc = inflate(&stream, Z_NO_FLUSH);
        *left -= static_cast<qint64>(scratch.size() - stream.avail_out);
        if (*left < 0) {
            within = false;
            break;
        }
        // Broken data stops TagLib's inflate as early as ours.
        if (rc != Z_OK || (stream.avail_out != 0 && stream.avail_in == 0)) {
            // Z_STREAM_END or an error ends the loop, as does a round that left output room with
            // no input remaining.
            break;
        }
    }
    inflateEnd(&stream);
    return within;
}

}  // namespace

// Copies only the overlap of each patch's bytes with the block. Example: a 10-byte patch at 100
// and an 8-byte block read at 95 give from 100 and to 103, so block[5..7] get bytes[0..2].
void applyPatches(const std::vector<HeaderPatch>& patches, qint64 position, char* block,
                  qint64 size) {
    for (const HeaderPatch& patch : patches) {
        const qint64 from = std::max(patch.offset, position);
        const qint64 to = std::min(patch.offset + patch.bytes.size(), position + size);
        for (qint64 at = from; at < to; ++at) {
            block[at - position] = patch.bytes[at - patch.offset];
        }
    }
}

Id3v2Verdict scanId3v2Compression(const ReadAt& read, qint64 budget) {
    Id3v2Verdict verdict;
    const QByteArray header = read(0, 10);
    if (header.size() < 10 || !header.startsWith("ID3")) {
        return verdict;
    }
    const int version = quint8(header[3]);
    const quint8 tagFlags = quint8(header[5]);
    if (version != 3 && version != 4) {
        return verdict;  // ID3v2.2 has no compressed frames
    }
    // The stored tag size excludes the 10-byte header, so tagEnd is the file offset just past the
    // tag.
    const qint64 tagEnd = 10 + qint64(syncsafe(header.constData() + 6));
    qint64 left = budget;

    // ID3v2.3 may unsynchronise the whole tag; its frames are then only
    // readable after decoding all of it.
    const bool wholeUnsynced = version == 3 && (tagFlags & 0x80) != 0;
    QByteArray whole;
    if (wholeUnsynced) {
        const QByteArray raw = read(10, tagEnd - 10);
        whole = resynchronise(raw);
    }
    const auto readTag = [&](qint64 offset, qint64 length) {
        return wholeUnsynced ? whole.mid(offset - 10, length) : read(offset, length);
    };
    qint64 pos = 10;
    const qint64 end = wholeUnsynced ? 10 + whole.size() : tagEnd;
    if ((tagFlags & 0x40) != 0) {  // extended header
        const QByteArray ext = readTag(pos, 4);
        if (ext.size() < 4) {
            return verdict;
        }
        // The ID3v2.4 extended-header size is syncsafe and counts its own four bytes; the ID3v2.3
        // size does not, hence the added 4.
        pos += version == 4 ? qint64(syncsafe(ext.constData()))
                            : 4 + qint64(bigEndian(ext.constData()));
    }
    // A frame whose size runs past the tag simply moves pos beyond end and stops the walk.
    while (pos + 10 <= end) {
        const QByteArray frame = readTag(pos, 10);
        if (frame.size() < 10 || frame[0] == '\0') {
            break;  // padding or the end of the file
        }
        const qint64 size =
            version == 4 ? syncsafe(frame.constData() + 4) : bigEndian(frame.constData() + 4);
        const quint8 format = quint8(frame[9]);
        const bool compressed = version == 4 ? (format & 0x08) != 0 : (format & 0x80) != 0;
        const bool encrypted = version == 4 ? (format & 0x04) != 0 : (format & 0x40) != 0;
        // Encrypted frames are not inflated, and a size of 4 or less leaves nothing after the size
        // field.
        if (compressed && !encrypted && size > 4) {
            // The compressed bytes follow a 4-byte size (ID3v2.3) or data
            // length indicator (ID3v2.4).
            QByteArray data = readTag(pos + 10, std::min(size, end - pos - 10));
            // ID3v2.4 unsynchronises per frame (0x02), or every frame when the tag flag is set, so
            // the bytes are decoded before inflating.
            if (version == 4 && ((format & 0x02) != 0 || (tagFlags & 0x80) != 0)) {
                data = resynchronise(data);
            }
            // The patched header keeps the original size bytes, so TagLib still skips exactly the
            // frame's length; in 2.4 the data length indicator flag (0x01) goes with the
            // compression flag.
            QByteArray patched = frame;
            patched.replace(0, 4, "XCMP");
            patched[9] = static_cast<char>(format & (version == 4 ? ~0x09 : ~0x80));
            verdict.patches.push_back({pos, patched});
            // Once the budget is spent left stays -1, so no later frame is inflated, yet each
            // later compressed frame still gets its patch.
            if (left >= 0 && !inflateWithin(data.mid(4), &left)) {
                left = -1;
            }
        }
        pos += 10 + size;
    }
    // Within budget no patches are needed; over budget the patches stay, unless the whole tag was
    // decoded, where offsets are in decoded coordinates and would not line up with the file, so
    // the file is refused instead.
    if (left >= 0) {
        verdict.patches.clear();  // within the budget: TagLib may inflate them
    } else if (wholeUnsynced) {
        verdict.patches.clear();
        verdict.refuse = true;
    }
    return verdict;
}

}  // namespace quira::tags
