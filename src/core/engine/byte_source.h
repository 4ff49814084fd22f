#pragma once
// Where a decoder's bytes come from: a local file, a memory block or a
// network stream.
//
// Threads: one ByteSource is used by one thread at a time (the decoding
// thread), except cancel(), which any thread may call to make a blocked read()
// return at once.
// Errors: read() returns the number of bytes read, 0 at the end, -1 on an
// error (errorText() then says why). A network read blocks at most for the
// source's own timeout.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

namespace quira::engine {

class ByteSource {
public:
    virtual ~ByteSource() = default;

    virtual std::int64_t read(void* buffer, std::int64_t size) = 0;
    virtual bool seekable() const = 0;
    virtual bool seek(std::int64_t offset) = 0;  // absolute; false when not seekable
    virtual std::int64_t position() const = 0;
    virtual std::int64_t size() const = 0;  // -1 when unknown (live streams)
    virtual void cancel() {}

    // A name for messages, and the extension/MIME hints decoders probe by.
    virtual QString name() const = 0;
    virtual QString contentType() const { return {}; }
    virtual QString errorText() const { return {}; }
};

std::unique_ptr<ByteSource> openFileSource(const QString& path, QString* error = nullptr);
// The block is copied; the caller may free its buffer at once.
std::unique_ptr<ByteSource> openMemorySource(QByteArray bytes, const QString& name);

}  // namespace quira::engine
