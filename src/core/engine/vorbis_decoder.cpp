// Ogg Vorbis through libvorbisfile with ov_callbacks over a ByteSource; a
// source that cannot seek is opened as a live stream. libvorbisfile is loaded
// when the first such stream opens (decoder_libs.h).

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "core/engine/core_decoders.h"
#include "core/engine/decoder_libs.h"

namespace quira::engine {
namespace {

// This follows the fread convention: it returns whole items read, and 0 with errno set signals an
// error rather than end of data. A zero item size returns early, which also avoids dividing by
// zero.
size_t readCallback(void* buffer, size_t size, size_t count, void* handle) {
    auto* source = static_cast<ByteSource*>(handle);
    if (size == 0) {
        return 0;
    }
    const std::int64_t got = source->read(buffer, static_cast<std::int64_t>(size * count));
    if (got < 0) {
        errno = EIO;
        return 0;
    }
    return static_cast<size_t>(got) / size;
}

// Turns SEEK_CUR and SEEK_END into an absolute position, while SEEK_SET uses the offset as given.
// Returns 0 on success and -1 on failure, as fseek does.
int seekCallback(void* handle, ogg_int64_t offset, int whence) {
    auto* source = static_cast<ByteSource*>(handle);
    std::int64_t target = offset;
    if (whence == SEEK_CUR) {
        target += source->position();
    } else if (whence == SEEK_END) {
        target += source->size();
    }
    return source->seek(target) ? 0 : -1;
}

long tellCallback(void* handle) { return static_cast<long>(static_cast<ByteSource*>(handle)->position()); }

// Owns the byte source and borrows the API table, which must outlive it. Only decoders whose
// open() succeeded leave openVorbisDecoder.
class VorbisDecoder final : public Decoder {
public:
    VorbisDecoder(const VorbisfileApi& ov, std::unique_ptr<ByteSource> source) : m_ov(ov), m_source(std::move(source)) {}
    ~VorbisDecoder() override {
        // m_open is set as soon as open_callbacks succeeds, so a stream rejected for its header is
        // still cleared.
        if (m_open) {
            m_ov.clear(&m_file);
        }
    }
    VorbisDecoder(const VorbisDecoder&) = delete;
    VorbisDecoder& operator=(const VorbisDecoder&) = delete;

    bool open(QString* error) {
        ov_callbacks callbacks{};
        callbacks.read_func = readCallback;
        callbacks.close_func = nullptr;  // the source is ours to close
        if (m_source->seekable()) {
            callbacks.seek_func = seekCallback;
            callbacks.tell_func = tellCallback;
        }
        const int rc = m_ov.open_callbacks(m_source.get(), &m_file, nullptr, 0, callbacks);
        if (rc != 0) {
            *error = QStringLiteral("vorbisfile: not an Ogg Vorbis stream (%1)").arg(rc);
            return false;
        }
        m_open = true;
        const vorbis_info* info = m_ov.info(&m_file, -1);
        // Accepts 1 to 8 channels at a positive rate, taken from the current link (-1).
        if (info == nullptr || info->rate <= 0 || info->channels <= 0 || info->channels > 8) {
            *error = QStringLiteral("vorbisfile: bad stream header");
            return false;
        }
        m_format = {static_cast<int>(info->rate), info->channels};
        return true;
    }

    AudioFormat format() const override { return m_format; }

    std::int64_t read(float* out, std::int64_t frames) override {
        std::int64_t done = 0;
        int failures = 0;
        while (done < frames) {
            float** pcm = nullptr;
            int section = 0;
            // Asks for at most 4096 frames per call; the result counts frames per channel, not
            // samples.
            const long got = m_ov.read_float(&m_file, &pcm, static_cast<int>(std::min<std::int64_t>(frames - done, 4096)),
                                           &section);
            if (got == 0) {
                break;
            }
            if (got < 0) {
                // A hole in the data: skip it, give up only when nothing follows.
                if (++failures > 16) {
                    break;
                }
                continue;
            }
            const vorbis_info* info = m_ov.info(&m_file, -1);
            // A chained stream can change its channel count. Each chunk is mapped onto the opened
            // layout: channels the chunk lacks are filled from its channel 0, and extra ones are
            // dropped.
            const int inChannels = info != nullptr ? info->channels : m_format.channels;
            for (long i = 0; i < got; ++i) {
                for (int c = 0; c < m_format.channels; ++c) {
                    out[(done + i) * m_format.channels + c] = pcm[c < inChannels ? c : 0][i];
                }
            }
            done += got;
        }
        // Can be fewer frames than asked at end of stream or after repeated holes; 0 means nothing
        // more could be read.
        return done;
    }

    bool seek(std::int64_t frame) override {
        if (!m_source->seekable()) {
            return false;
        }
        return m_ov.pcm_seek(&m_file, frame) == 0;
    }

    std::int64_t lengthFrames() const override {
        if (!m_source->seekable()) {
            return -1;
        }
        // pcm_total takes a non-const handle; -1 asks for the whole stream, and an error becomes
        // -1 for unknown length.
        const ogg_int64_t total = m_ov.pcm_total(const_cast<OggVorbis_File*>(&m_file), -1);
        return total < 0 ? -1 : total;
    }

    std::int64_t sourceBytes() const override { return m_source->size(); }
    QString formatName() const override { return QStringLiteral("OGG"); }

private:
    const VorbisfileApi& m_ov;
    std::unique_ptr<ByteSource> m_source;
    OggVorbis_File m_file{};
    bool m_open = false;
    AudioFormat m_format;
};

}  // namespace

// Loads libvorbisfile on first use. On load or open failure `error` is set and null returned; the
// half-built decoder and its source are destroyed with it.
std::unique_ptr<Decoder> openVorbisDecoder(std::unique_ptr<ByteSource> source, QString* error) {
    const VorbisfileApi* ov = vorbisfileApi(error);
    if (ov == nullptr) {
        return nullptr;
    }
    auto decoder = std::make_unique<VorbisDecoder>(*ov, std::move(source));
    if (!decoder->open(error)) {
        return nullptr;
    }
    return decoder;
}

}  // namespace quira::engine
