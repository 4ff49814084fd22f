/*
 * Implements the two local byte sources: one reads a file through QFile, the other reads a private
 * copy of a memory block. Each keeps a single read position, reported by position().
 * openFileSource opens the file before handing it out and returns null when that fails, with the
 * reason in error if one was given; openMemorySource cannot fail. Both refuse negative seek
 * offsets and move offsets past the end to the size, and neither overrides cancel() or
 * contentType().
 */
#include "core/engine/byte_source.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace quira::engine {
namespace {

class FileSource final : public ByteSource {
public:
    explicit FileSource(const QString& path) : m_file(path) {}

    bool open(QString* error) {
        if (!m_file.open(QIODevice::ReadOnly)) {
            if (error != nullptr) {
                *error = m_file.errorString();
            }
            return false;
        }
        return true;
    }

    // A non-positive request reads nothing; a QFile read error becomes -1, and errorText() then
    // gives QFile's reason.
    std::int64_t read(void* buffer, std::int64_t size) override {
        if (size <= 0) {
            return 0;
        }
        const qint64 got = m_file.read(static_cast<char*>(buffer), size);
        return got < 0 ? -1 : got;
    }
    bool seekable() const override { return true; }
    bool seek(std::int64_t offset) override {
        if (offset < 0) {
            return false;
        }
        // An offset past the end is moved to the end, so a later read returns 0.
        return m_file.seek(std::min<std::int64_t>(offset, m_file.size()));
    }
    std::int64_t position() const override { return m_file.pos(); }
    std::int64_t size() const override { return m_file.size(); }
    QString name() const override { return m_file.fileName(); }
    QString errorText() const override { return m_file.errorString(); }

private:
    QFile m_file;
};

class MemorySource final : public ByteSource {
public:
    MemorySource(QByteArray bytes, const QString& name) : m_bytes(std::move(bytes)), m_name(name) {}

    std::int64_t read(void* buffer, std::int64_t size) override {
        // Reads at most what is left: with 10 bytes at position 8, a request for 5 copies 2 and
        // leaves the position at 10; a negative request copies nothing.
        const std::int64_t left = m_bytes.size() - m_pos;
        const std::int64_t n = std::clamp<std::int64_t>(size, 0, left);
        if (n > 0) {
            std::memcpy(buffer, m_bytes.constData() + m_pos, static_cast<std::size_t>(n));
            m_pos += n;
        }
        return n;
    }
    bool seekable() const override { return true; }
    bool seek(std::int64_t offset) override {
        if (offset < 0) {
            return false;
        }
        // Same clamping as the file source: seeking to 50 in a 10-byte block leaves the position
        // at 10.
        m_pos = std::min<std::int64_t>(offset, m_bytes.size());
        return true;
    }
    std::int64_t position() const override { return m_pos; }
    std::int64_t size() const override { return m_bytes.size(); }
    QString name() const override { return m_name; }

private:
    QByteArray m_bytes;
    QString m_name;
    std::int64_t m_pos = 0;
};

}  // namespace

std::unique_ptr<ByteSource> openFileSource(const QString& path, QString* error) {
    auto source = std::make_unique<FileSource>(path);
    if (!source->open(error)) {
        return nullptr;
    }
    return source;
}

std::unique_ptr<ByteSource> openMemorySource(QByteArray bytes, const QString& name) {
    // QByteArray is shared on copy; detach so the caller may free its buffer.
    bytes.detach();
    return std::make_unique<MemorySource>(std::move(bytes), name);
}

}  // namespace quira::engine
