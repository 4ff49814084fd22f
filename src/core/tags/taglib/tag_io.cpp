/*
 * Edits tags by copying the file to a temporary beside it, letting a callback edit the copy
 * through FdStream, then giving the copy the original's mode, syncing it and renaming it over the
 * original. FdStream implements TagLib's stream interface on pread and pwrite with its own
 * position, records the first errno it meets and skips later writes once failed, so a failed edit
 * shows after the callback returns. probeFile runs the ID3v2 compression scan on a file before it
 * is read, defuseCopy on the copy before it is edited. TempFile and Fd close descriptors on every
 * early return, and TempFile also unlinks the copy until its path is cleared.
 */
#include "core/tags/taglib/tag_io.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/tags/taglib/id3v2_scan.h"

namespace quira::tags {
namespace {

// Chunk size (1 MiB) for copying files and for shifting data inside the copy in insert and
// removeBlock.
constexpr long kChunk = 1 << 20;

QString errnoText(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

// Closes a descriptor and removes the temporary file unless released.
class TempFile {
public:
    ~TempFile() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        if (!m_path.empty()) {
            ::unlink(m_path.c_str());
        }
    }
    int m_fd = -1;
    std::string m_path;
};

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// copy_file_range with null offsets advances both descriptors' own offsets, and 0 means end of
// input. Errors saying the call cannot serve these files switch to read and write for the rest,
// continuing from the offsets already reached.
bool copyAll(int from, int to, QString* error) {
    bool plain = false;
    std::vector<char> buffer;
    for (;;) {
        if (!plain) {
            const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, kChunk, 0);
            if (n > 0) {
                continue;
            }
            if (n == 0) {
                return true;
            }
            if (errno == EINTR) {
                continue;
            }
            if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
                plain = true;
                buffer.resize(kChunk);
                continue;
            }
            *error = errnoText(errno);
            return false;
        }
        // Each chunk read is written in full, retrying short writes; a write of zero bytes is
        // reported as ENOSPC.
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got == 0) {
            return true;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            *error = errnoText(errno);
            return false;
        }
        ssize_t done = 0;
        while (done < got) {
            const ssize_t put = ::write(to, buffer.data() + done, got - done);
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put <= 0) {
                *error = errnoText(put < 0 ? errno : ENOSPC);
                return false;
            }
            done += put;
        }
    }
}

}  // namespace

FdStream::FdStream(int fd, std::string name) : m_fd(fd), m_name(std::move(name)) {}

TagLib::FileName FdStream::name() const {
    return m_name.c_str();
}

// Only the first error is kept, so the reason given is the one that started the failure, not its
// knock-on effects.
void FdStream::fail(int err) {
    if (m_error.isEmpty()) {
        m_error = errnoText(err);
    }
}

// Reads exactly count bytes, retrying interrupted and short reads; hitting the end early counts as
// EIO.
bool FdStream::readAt(long offset, char* buffer, long count) {
    long done = 0;
    while (done < count) {
        const ssize_t n = ::pread(m_fd, buffer + done, count - done, offset + done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            fail(errno);
            return false;
        }
        if (n == 0) {
            fail(EIO);  // the file shrank under us
            return false;
        }
        done += n;
    }
    return true;
}

// A write that makes no progress is reported as ENOSPC and ends the loop rather than retrying
// forever.
bool FdStream::writeAt(long offset, const char* data, long count) {
    long done = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(m_fd, data + done, count - done, offset + done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            fail(n < 0 ? errno : ENOSPC);
            return false;
        }
        done += n;
    }
    return true;
}

// The request is clamped to what lies between m_pos and the end, so reading at or past the end
// returns an empty vector with no error, and an end reached mid-read returns a shorter block.
TagLib::ByteVector FdStream::readBlock(unsigned long length) {
    if (length == 0 || failed()) {
        return {};
    }
    const long available = std::max(0L, this->length() - m_pos);
    const long count = std::min(static_cast<long>(length), available);
    if (count <= 0) {
        return {};
    }
    TagLib::ByteVector data(static_cast<unsigned int>(count), '\0');
    long done = 0;
    while (done < count) {
        const ssize_t n = ::pread(m_fd, data.data() + done, count - done, m_pos + done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            fail(errno);
            break;
        }
        if (n == 0) {
            break;
        }
        done += n;
    }
    // m_pos advances only by the bytes actually read.
    data.resize(static_cast<unsigned int>(done));
    m_pos += done;
    return data;
}

void FdStream::writeBlock(const TagLib::ByteVector& data) {
    if (failed()) {
        return;
    }
    if (writeAt(m_pos, data.data(), data.size())) {
        m_pos += data.size();
    }
}

// Three cases by new size against replace: a shrink overwrites then removes the excess, a growth
// first shifts the tail right, an equal size just overwrites. Example: at 10, replace 4, 6 new
// bytes, length 100: bytes 14..100 move to 16..102, then the 6 bytes go at 10 and m_pos becomes
// 16.
void FdStream::insert(const TagLib::ByteVector& data, unsigned long start, unsigned long replace) {
    if (failed()) {
        return;
    }
    const long size = static_cast<long>(data.size());
    const long replaced = static_cast<long>(replace);
    const long at = static_cast<long>(start);
    if (size < replaced) {
        if (writeAt(at, data.data(), size)) {
            removeBlock(at + size, replaced - size);
        }
        // Here m_pos moves even when the write failed; the recorded error then stops every later
        // write.
        m_pos = at + size;
        return;
    }
    if (size > replaced) {
        // Move the tail right by the growth, last chunk first, so nothing is
        // overwritten before it has been copied.
        const long grow = size - replaced;
        const long tailStart = at + replaced;
        long end = length();
        std::vector<char> buffer;
        // A failed read or write returns at once, leaving m_pos where it was and the error
        // recorded.
        while (end > tailStart && !failed()) {
            const long count = std::min(kChunk, end - tailStart);
            buffer.resize(count);
            if (!readAt(end - count, buffer.data(), count) ||
                !writeAt(end - count + grow, buffer.data(), count)) {
                return;
            }
            end -= count;
        }
    }
    if (writeAt(at, data.data(), size)) {
        m_pos = at + size;
    }
}

// Shifts the bytes after the removed range left, front chunk first; the destination lies before
// the source, so no byte is overwritten before it is copied. Example: start 10, length 4, file 100
// bytes: bytes 14..100 move to 10..96 and the file is cut to 96.
void FdStream::removeBlock(unsigned long start, unsigned long length) {
    if (failed() || length == 0) {
        return;
    }
    const long total = this->length();
    long from = static_cast<long>(start + length);
    long to = static_cast<long>(start);
    std::vector<char> buffer;
    while (from < total) {
        const long count = std::min(kChunk, total - from);
        buffer.resize(count);
        if (!readAt(from, buffer.data(), count) || !writeAt(to, buffer.data(), count)) {
            return;
        }
        from += count;
        to += count;
    }
    truncate(to);
}

// A position before the start is clamped to 0; one past the end is kept and only makes reads
// return empty.
void FdStream::seek(long offset, Position p) {
    switch (p) {
        case Beginning:
            m_pos = offset;
            break;
        case Current:
            m_pos += offset;
            break;
        case End:
            m_pos = length() + offset;
            break;
    }
    m_pos = std::max(0L, m_pos);
}

// The size comes from fstat on each call, so it follows writes and truncations at once; on error
// it is 0 and the stream is marked failed.
long FdStream::length() {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
        fail(errno);
        return 0;
    }
    return static_cast<long>(st.st_size);
}

void FdStream::truncate(long length) {
    if (::ftruncate(m_fd, length) != 0) {
        fail(errno);
    }
}

// The scan reads through the copy's own stream, so its reads and the patch writes share one error
// record; the patched headers are written into the copy's bytes, so TagLib reads them as the
// file's own and they stay in the copy after the edit.
bool defuseCopy(FdStream& copy, QString* error) {
    const ReadAt read = [&copy](qint64 offset, qint64 length) {
        copy.seek(static_cast<long>(offset));
        const TagLib::ByteVector data = copy.readBlock(static_cast<unsigned long>(length));
        return QByteArray(data.data(), static_cast<qsizetype>(data.size()));
    };
    const Id3v2Verdict verdict = scanId3v2Compression(read);
    if (verdict.refuse) {
        *error = QStringLiteral("the tag holds compressed frames too large to read");
        return false;
    }
    for (const HeaderPatch& patch : verdict.patches) {
        copy.seek(static_cast<long>(patch.offset));
        copy.writeBlock(TagLib::ByteVector(patch.bytes.constData(),
                                           static_cast<unsigned int>(patch.bytes.size())));
    }
    // The scan and the patch writes moved m_pos; returning to 0 hands TagLib the stream at its
    // start.
    copy.seek(0);
    return !copy.failed();
}

// O_NONBLOCK keeps open from waiting for a FIFO writer; S_ISREG on the opened descriptor then
// rejects it, so the check and the reads concern the same file.
bool probeFile(const QString& path, qint64* size, Id3v2Verdict* verdict) {
    const QByteArray name = QFile::encodeName(path);
    const Fd fd(name.isEmpty() ? -1 : ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    *size = static_cast<qint64>(st.st_size);
    // The first block serves the tag header and most frame headers at once.
    QByteArray head(4096, Qt::Uninitialized);
    const ssize_t got = ::pread(fd.get(), head.data(), head.size(), 0);
    // A failed pread leaves head empty, which fails the ID3 check, so no scan runs.
    head.resize(std::max<ssize_t>(got, 0));
    const ReadAt read = [&](qint64 offset, qint64 length) {
        // Requests inside head are served from memory; others are clamped to the file size.
        // Example: 100 bytes asked at 4000 of a 4050-byte file exceed head's 4050 bytes, so count
        // is 50.
        if (offset + length <= head.size()) {
            return head.mid(offset, length);
        }
        const qint64 count = std::max<qint64>(0, std::min(length, *size - offset));
        QByteArray data(count, Qt::Uninitialized);
        const ssize_t n = count > 0 ? ::pread(fd.get(), data.data(), count, offset) : 0;
        data.resize(std::max<ssize_t>(n, 0));
        return data;
    };
    *verdict = head.startsWith("ID3") ? scanId3v2Compression(read) : Id3v2Verdict{};
    return true;
}

// Every failure goes through failWith, which prefixes the path and accepts a null error;
// TempFile's destructor then closes and removes the copy, leaving the original untouched.
bool editFileAtomically(const QString& path, const TagEdit& edit, QString* error) {
    QString reason;
    auto failWith = [&](const QString& text) {
        if (error != nullptr) {
            *error = path + QStringLiteral(": ") + text;
        }
        return false;
    };
    // Write through symbolic links to the file they name, as an editor would.
    const QFileInfo info(path);
    const QString target = info.isSymLink() ? info.symLinkTarget() : path;
    const QByteArray targetName = QFile::encodeName(target);

    struct stat st {};
    // stat follows links, so st describes the file whose bytes are copied and whose mode the copy
    // takes.
    if (targetName.isEmpty() || ::stat(targetName.constData(), &st) != 0) {
        return failWith(errnoText(errno == 0 ? ENOENT : errno));
    }
    if (!S_ISREG(st.st_mode)) {
        return failWith(QStringLiteral("not a regular file"));
    }
    // Replacing the file by rename would pass over a read-only mark that an
    // in-place write respects; a read-only file stays as it is.
    if ((st.st_mode & 0222) == 0 || ::access(targetName.constData(), W_OK) != 0) {
        return failWith(QStringLiteral("the file is read-only"));
    }
    const Fd source(::open(targetName.constData(), O_RDONLY | O_CLOEXEC));
    if (source.get() < 0) {
        return failWith(errnoText(errno));
    }

    const QFileInfo targetInfo(target);
    TempFile temp;
    // A short name of our own: the file's name plus a suffix could pass the
    // file system's limit on name length.
    std::string pattern =
        QFile::encodeName(targetInfo.absolutePath() + QStringLiteral("/.quira-tags-XXXXXX"))
            .toStdString();
    // The temporary lies in the target's own folder so the final rename stays within one file
    // system; mkostemp fills in the XXXXXX of pattern in place, so pattern then holds the real
    // path.
    temp.m_fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (temp.m_fd < 0) {
        return failWith(errnoText(errno));
    }
    temp.m_path = pattern;

    if (!copyAll(source.get(), temp.m_fd, &reason)) {
        return failWith(reason);
    }
    FdStream stream(temp.m_fd, temp.m_path);
    // The callback may fail itself or leave an error in the stream; the stream is checked next
    // even when it returned true.
    if (!edit(stream, &reason)) {
        return failWith(reason.isEmpty() ? QStringLiteral("the tags could not be written")
                                         : reason);
    }
    if (stream.failed()) {
        return failWith(stream.error());
    }
    // The mask keeps the setuid, setgid and sticky bits with the permissions, since the copy takes
    // the original's place.
    if (::fchmod(temp.m_fd, st.st_mode & 07777) != 0) {
        return failWith(errnoText(errno));
    }
    // Only root can give the copy to another owner; for a root-owned original the copy already
    // belongs to root.
    if (::geteuid() == 0 && (st.st_uid != 0 || st.st_gid != 0)) {
        // Keep the owner of another user's file; failing to is not worth losing the edit.
        [[maybe_unused]] const int ignored = ::fchown(temp.m_fd, st.st_uid, st.st_gid);
    }
    // Syncing before the rename means the name points to either the old content or the complete
    // new one after a crash.
    if (::fsync(temp.m_fd) != 0) {
        return failWith(errnoText(errno));
    }
    // m_fd is cleared before close so the destructor never closes the descriptor again, whatever
    // close returns.
    const int fd = temp.m_fd;
    temp.m_fd = -1;
    if (::close(fd) != 0) {
        return failWith(errnoText(errno));
    }
    if (::rename(temp.m_path.c_str(), targetName.constData()) != 0) {
        return failWith(errnoText(errno));
    }
    // After the rename the temporary path names the edited file, so the destructor must no longer
    // unlink it.
    temp.m_path.clear();
    // The rename itself reaches the disk with the folder.
    const Fd folder(::open(QFile::encodeName(targetInfo.absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A failed folder sync is not reported, as the rename has already been done.
    if (folder.get() >= 0) {
        ::fsync(folder.get());
    }
    return true;
}

}  // namespace quira::tags
