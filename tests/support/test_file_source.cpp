/*
 * Wraps a QFile as an engine ByteSource. Its seekability, size reporting, name and content type
 * come from TestSourceOptions, so one file can pose as a seekable file or as a live stream.
 * openTestFileSource opens the file and gives nullptr when that fails.
 */
#include "support/test_file_source.h"

#include <QFile>

namespace quira::test {

namespace {

class TestFileSource final : public engine::ByteSource {
public:
    TestFileSource(const QString& path, const TestSourceOptions& options)
        : m_file(path), m_options(options) {
        // An empty name falls back to the path.
        if (m_options.name.isEmpty())
            m_options.name = path;
    }
    bool open() { return m_file.open(QIODevice::ReadOnly); }

    std::int64_t read(void* buffer, std::int64_t size) override {
        return m_file.read(static_cast<char*>(buffer), size);
    }
    bool seekable() const override { return m_options.seekable; }
    // A non-seekable source refuses every seek without moving the file, while position() still
    // reports the real read offset.
    bool seek(std::int64_t offset) override { return m_options.seekable && m_file.seek(offset); }
    std::int64_t position() const override { return m_file.pos(); }
    // With knownSize false the size is -1 even though the file's length is known.
    std::int64_t size() const override { return m_options.knownSize ? m_file.size() : -1; }
    QString name() const override { return m_options.name; }
    QString contentType() const override { return m_options.contentType; }

private:
    QFile m_file;
    TestSourceOptions m_options;
};

}  // namespace

std::unique_ptr<engine::ByteSource> openTestFileSource(const QString& path,
                                                       const TestSourceOptions& options) {
    auto source = std::make_unique<TestFileSource>(path, options);
    if (!source->open())
        return nullptr;
    return source;
}

}  // namespace quira::test
