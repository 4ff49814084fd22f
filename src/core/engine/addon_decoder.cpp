/*
 * Adapts one stream opened by a C decoder add-on to the engine's Decoder interface.
 * openAddonDecoder wraps the ByteSource in an AddonIoBridge, whose noexcept callbacks forward the
 * add-on's read, seek, tell and size requests to that source, then calls the plugin's open and
 * checks the format it reports. Only then are the source and bridge moved into an AddonDecoder,
 * which owns both and forwards read, seek and length to the plugin.
 */
#include "core/engine/addon_decoder.h"

#include <algorithm>
#include <cstring>

namespace quira::engine {

namespace {

// The callbacks run inside C code: nothing may be thrown through them.
std::int64_t ioRead(void* user, void* buffer, std::int64_t size) noexcept {
    try {
        if (size <= 0)
            return 0;
        return static_cast<ByteSource*>(user)->read(buffer, size);
    } catch (...) {
        // An exception would unwind through C frames, so the add-on sees -1 as a plain failure
        // instead.
        return -1;
    }
}

int ioSeek(void* user, std::int64_t offset) noexcept {
    try {
        auto* source = static_cast<ByteSource*>(user);
        // A negative offset or an unseekable source is refused without touching the source; the
        // add-on gets 0 on success and -1 otherwise.
        if (offset < 0 || !source->seekable())
            return -1;
        return source->seek(offset) ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

std::int64_t ioTell(void* user) noexcept {
    try {
        return static_cast<ByteSource*>(user)->position();
    } catch (...) {
        return -1;
    }
}

std::int64_t ioSize(void* user) noexcept {
    try {
        return static_cast<ByteSource*>(user)->size();
    } catch (...) {
        return -1;
    }
}

class AddonDecoder final : public Decoder {
public:
    AddonDecoder(const quira_decoder_plugin* plugin, quira_decoder_stream* stream,
                 const quira_stream_info& info, std::unique_ptr<ByteSource> source,
                 std::unique_ptr<AddonIoBridge> bridge)
        : m_plugin(plugin),
          m_stream(stream),
          m_source(std::move(source)),
          m_bridge(std::move(bridge)) {
        m_format.sampleRate = info.sample_rate;
        m_format.channels = info.channels;
        m_length = info.length_frames;
        // format_name is a fixed-size array the add-on may fill without a terminator; strnlen
        // keeps the read inside the array.
        const auto nameLength = strnlen(info.format_name, sizeof info.format_name);
        m_formatName = QString::fromUtf8(info.format_name, qsizetype(nameLength));
        // An empty name falls back to the first declared format's name; format_count is checked so
        // formats[0] exists.
        if (m_formatName.isEmpty() && plugin->format_count > 0)
            m_formatName = QString::fromUtf8(plugin->formats[0].name);
    }

    // The destructor body runs before any member is destroyed, so the add-on's stream is closed
    // while the source and bridge it reads through still exist.
    ~AddonDecoder() override { m_plugin->close(m_stream); }

    AudioFormat format() const override { return m_format; }

    std::int64_t read(float* out, std::int64_t frames) override {
        if (frames <= 0)
            return 0;
        // A negative plugin read makes failure sticky: later reads return -1 without calling the
        // plugin until a successful seek clears it.
        if (m_failed)
            return -1;
        const std::int64_t got = m_plugin->read(m_stream, out, frames);
        if (got < 0) {
            m_failed = true;
            return -1;
        }
        // Caps an over-reporting add-on: got 2048 for frames 1024 returns 1024.
        return std::min(got, frames);
    }

    bool seek(std::int64_t frame) override {
        if (frame < 0 || !m_source->seekable())
            return false;
        if (m_plugin->seek(m_stream, frame) != 0)
            return false;
        m_failed = false;
        return true;
    }

    std::int64_t lengthFrames() const override {
        const std::int64_t length = m_plugin->length(m_stream);
        // A negative length from the plugin falls back to the length it reported at open.
        return length >= 0 ? length : m_length;
    }

    std::int64_t sourceBytes() const override { return m_source->size(); }
    QString formatName() const override { return m_formatName; }

private:
    const quira_decoder_plugin* m_plugin;
    quira_decoder_stream* m_stream;
    std::unique_ptr<ByteSource> m_source;
    std::unique_ptr<AddonIoBridge> m_bridge;
    AudioFormat m_format;
    std::int64_t m_length = -1;
    QString m_formatName;
    bool m_failed = false;
};

}  // namespace

AddonIoBridge::AddonIoBridge(ByteSource* source)
    : m_name(source->name().toUtf8()), m_contentType(source->contentType().toUtf8()) {
    // The raw source pointer is what every callback casts back; the owner must keep the source
    // alive as long as the bridge.
    m_io.user = source;
    m_io.read = ioRead;
    m_io.seek = ioSeek;
    m_io.tell = ioTell;
    m_io.size = ioSize;
    // Seekability is captured once, here.
    m_io.seekable = source->seekable() ? 1 : 0;
    // The pointers refer into the bridge's own UTF-8 copies, so they stay valid as long as the
    // bridge.
    m_io.name = m_name.constData();
    m_io.content_type = m_contentType.constData();
}

std::unique_ptr<Decoder> openAddonDecoder(const quira_decoder_plugin* plugin,
                                          std::unique_ptr<ByteSource>& source, QString* error) {
    if (!source)
        return nullptr;
    auto bridge = std::make_unique<AddonIoBridge>(source.get());
    quira_stream_info info{};
    // Zeroed so an add-on that writes no reason yields an empty error; the terminator below covers
    // one that fills all 256 bytes.
    char reason[256] = {};
    quira_decoder_stream* stream = plugin->open(bridge->io(), &info, reason, sizeof reason);
    reason[sizeof reason - 1] = '\0';
    if (!stream) {
        if (error)
            *error = QString::fromUtf8(reason);
        return nullptr;
    }
    // An add-on that reports no usable format would hand the mixer garbage.
    if (info.sample_rate <= 0 || info.sample_rate > 1'000'000 || info.channels <= 0 ||
        info.channels > 64) {
        // No AddonDecoder exists yet to close the stream, so it is closed here.
        plugin->close(stream);
        if (error)
            *error = QStringLiteral("the add-on reported an invalid sample format");
        return nullptr;
    }
    // The source is moved only here; on both failure paths the caller's pointer is untouched.
    return std::make_unique<AddonDecoder>(plugin, stream, info, std::move(source),
                                          std::move(bridge));
}

}  // namespace quira::engine
