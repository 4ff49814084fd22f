// WAV and AIFF (and whatever else libsndfile reads) through its virtual I/O.
// libsndfile is loaded when the first such file opens (decoder_libs.h).

#include <cstdio>

#include "core/engine/core_decoders.h"
#include "core/engine/decoder_libs.h"

namespace quira::engine {
namespace {

// These callbacks let libsndfile read the ByteSource given as its user handle; the length reported
// is the source's whole size.
sf_count_t lengthCallback(void* handle) { return static_cast<ByteSource*>(handle)->size(); }

// Turns whence into an absolute target: SEEK_CUR with offset 10 at position 100 asks the source
// for 110. The new position is returned, or -1 when the source refuses.
sf_count_t seekCallback(sf_count_t offset, int whence, void* handle) {
    auto* source = static_cast<ByteSource*>(handle);
    std::int64_t target = offset;
    if (whence == SEEK_CUR) {
        target += source->position();
    } else if (whence == SEEK_END) {
        target += source->size();
    }
    if (!source->seek(target)) {
        return -1;
    }
    return source->position();
}

sf_count_t readCallback(void* buffer, sf_count_t count, void* handle) {
    const std::int64_t got = static_cast<ByteSource*>(handle)->read(buffer, count);
    // A failed read is reported as zero bytes, as if nothing remained.
    return got < 0 ? 0 : got;
}

// The file is opened for reading only, so a write always reports nothing written.
sf_count_t writeCallback(const void*, sf_count_t, void*) { return 0; }

sf_count_t tellCallback(void* handle) { return static_cast<ByteSource*>(handle)->position(); }

class SndfileDecoder final : public Decoder {
public:
    SndfileDecoder(const SndfileApi& sf, std::unique_ptr<ByteSource> source) : m_sf(sf), m_source(std::move(source)) {}
    // Closing in the body runs before members are destroyed, so m_source is still alive while the
    // file closes.
    ~SndfileDecoder() override {
        if (m_file != nullptr) {
            m_sf.close(m_file);
        }
    }
    SndfileDecoder(const SndfileDecoder&) = delete;
    SndfileDecoder& operator=(const SndfileDecoder&) = delete;

    bool open(QString* error) {
        // The seek callback needs a source that can seek, so one that cannot is refused before
        // libsndfile is asked.
        if (!m_source->seekable()) {
            *error = QStringLiteral("sndfile: the source cannot seek");
            return false;
        }
        m_io.get_filelen = lengthCallback;
        m_io.seek = seekCallback;
        m_io.read = readCallback;
        m_io.write = writeCallback;
        m_io.tell = tellCallback;
        // Fills m_info from the header; m_source.get() becomes the handle each callback receives.
        m_file = m_sf.open_virtual(&m_io, SFM_READ, &m_info, m_source.get());
        if (m_file == nullptr) {
            *error = QStringLiteral("sndfile: ") + QString::fromUtf8(m_sf.strerror(nullptr));
            return false;
        }
        // A header that opened yet names no rate, no channels or more than eight channels is
        // refused; m_file stays open until the destructor.
        if (m_info.samplerate <= 0 || m_info.channels <= 0 || m_info.channels > 8) {
            *error = QStringLiteral("sndfile: bad header");
            return false;
        }
        // Integer formats are scaled to -1..1; float files pass as they are.
        m_sf.command(m_file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
        return true;
    }

    AudioFormat format() const override { return {m_info.samplerate, m_info.channels}; }

    std::int64_t read(float* out, std::int64_t frames) override {
        const sf_count_t got = m_sf.readf_float(m_file, out, frames);
        // A negative count becomes -1; zero means no frames remain.
        return got < 0 ? -1 : got;
    }

    // The frame index counts from the start, and any non-negative position libsndfile returns
    // means success.
    bool seek(std::int64_t frame) override { return m_sf.seek(m_file, frame, SEEK_SET) >= 0; }
    std::int64_t lengthFrames() const override { return m_info.frames; }
    std::int64_t sourceBytes() const override { return m_source->size(); }
    QString formatName() const override {
        // Only the AIFF container is named as such; every other major format libsndfile opened
        // reports "WAV".
        return (m_info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_AIFF ? QStringLiteral("AIFF")
                                                                       : QStringLiteral("WAV");
    }

private:
    const SndfileApi& m_sf;
    std::unique_ptr<ByteSource> m_source;
    SF_VIRTUAL_IO m_io{};
    SF_INFO m_info{};
    SNDFILE* m_file = nullptr;
};

}  // namespace

std::unique_ptr<Decoder> openSndfileDecoder(std::unique_ptr<ByteSource> source, QString* error) {
    const SndfileApi* sf = sndfileApi(error);
    if (sf == nullptr) {
        return nullptr;
    }
    // The decoder lives on the heap, so the addresses of m_io and the source handed to libsndfile
    // stay fixed. A failed open destroys the decoder and its source.
    auto decoder = std::make_unique<SndfileDecoder>(*sf, std::move(source));
    if (!decoder->open(error)) {
        return nullptr;
    }
    return decoder;
}

}  // namespace quira::engine
