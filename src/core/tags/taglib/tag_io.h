#pragma once
// File access for tag writing, private to the tags folder.
//
// Tag writes never touch the original file: the original is copied to a
// temporary file beside it, TagLib edits the copy through a stream that
// remembers every failed read or write (TagLib's own file stream ignores
// write errors, so a full disk or a file-size limit would go unnoticed), the
// copy is flushed to disk and renamed over the original with the original's
// permissions. On any failure the original stays byte-for-byte as it was, the
// copy is removed and the caller gets a one-line reason.
//
// Used from the UI thread only; no globals.

#include <QString>
#include <functional>
#include <string>

#include <taglib/tiostream.h>

#include "core/tags/taglib/id3v2_scan.h"

namespace quira::tags {

// A TagLib stream over a POSIX file descriptor it does not own.
class FdStream : public TagLib::IOStream {
public:
    FdStream(int fd, std::string name);

    TagLib::FileName name() const override;
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector& data) override;
    void insert(const TagLib::ByteVector& data, unsigned long start = 0,
                unsigned long replace = 0) override;
    void removeBlock(unsigned long start = 0, unsigned long length = 0) override;
    bool readOnly() const override { return false; }
    bool isOpen() const override { return m_fd >= 0; }
    void seek(long offset, Position p = Beginning) override;
    void clear() override {}
    long tell() const override { return m_pos; }
    long length() override;
    void truncate(long length) override;

    // The first I/O error (errno text), empty when none happened.
    bool failed() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }

private:
    bool readAt(long offset, char* buffer, long count);
    bool writeAt(long offset, const char* data, long count);
    void fail(int err);

    int m_fd;
    std::string m_name;
    long m_pos = 0;
    QString m_error;
};

// Edits `path` through a temporary copy. `edit` gets a stream over the copy
// and returns false (with a reason) when the edit failed. Returns false with
// a reason in `error` on any failure; the original is then untouched.
using TagEdit = std::function<bool(FdStream& copy, QString* error)>;
bool editFileAtomically(const QString& path, const TagEdit& edit, QString* error);

// Looks at the copy about to be edited as probeFile() does and writes the
// patched frame headers into it, so the frames TagLib must not inflate stay
// inert. False (with a reason) when the copy must not reach TagLib at all.
bool defuseCopy(FdStream& copy, QString* error);

// Opens the file once without blocking (a FIFO would block), checks that it
// is a regular file and looks at its leading ID3v2 tag (id3v2_scan.h).
// False when it is no regular file.
bool probeFile(const QString& path, qint64* size, Id3v2Verdict* verdict);

}  // namespace quira::tags
