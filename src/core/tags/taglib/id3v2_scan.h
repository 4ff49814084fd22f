#pragma once
// A look at the ID3v2 tag at the start of a file before TagLib reads it.
//
// ID3v2.3 and 2.4 frames may be zlib-compressed, and TagLib inflates them
// without any limit, whatever the frame: a 1 MB file can claim gigabytes of
// memory. This scan walks the frame headers and inflates compressed frames
// into a scratch buffer, counting, and stops once their total passes the
// budget. TagLib then sees those frames through patched headers: an
// experimental frame ID ("XCMP") without the compression flag, which it keeps
// as an inert unknown frame.
//
// Reads through `read(offset, length)`, which returns fewer bytes at the end
// of the file; no other I/O, no globals.

#include <QByteArray>
#include <functional>
#include <vector>

namespace quira::tags {

using ReadAt = std::function<QByteArray(qint64 offset, qint64 length)>;

constexpr qint64 kInflateBudget = 64LL * 1024 * 1024;

// A frame header to show TagLib instead of the file's own bytes.
struct HeaderPatch {
    qint64 offset = 0;
    QByteArray bytes;  // 10 bytes
};

struct Id3v2Verdict {
    bool refuse = false;  // a bomb the patches cannot reach (whole-tag unsynchronisation)
    std::vector<HeaderPatch> patches;  // empty when the frames stay within the budget
};

Id3v2Verdict scanId3v2Compression(const ReadAt& read, qint64 budget = kInflateBudget);

// Overwrites the parts of `block` (read at `position`) that the patches cover.
void applyPatches(const std::vector<HeaderPatch>& patches, qint64 position, char* block,
                  qint64 size);

}  // namespace quira::tags
