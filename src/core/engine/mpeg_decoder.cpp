// MPEG audio layers 1-3 through libmpg123, reading through our own reader
// callbacks so that files, memory blocks and network streams all work.
// libmpg123 is loaded when the first such stream opens (decoder_libs.h).

#include <cerrno>

#include "core/engine/core_decoders.h"
#include "core/engine/decoder_libs.h"

namespace quira::engine {
namespace {

// Adapts ByteSource to libmpg123's reader interface; the handle is the ByteSource given to
// open_handle. A negative read becomes -1 with errno EIO, and 0 passes through as end of data.
ssize_t readCallback(void* handle, void* buffer, size_t size) {
    auto* source = static_cast<ByteSource*>(handle);
    const std::int64_t got = source->read(buffer, static_cast<std::int64_t>(size));
    if (got < 0) {
        errno = EIO;
        return -1;
    }
    return static_cast<ssize_t>(got);
}

// Turns whence into an absolute target, lseek-style, and returns the new position. A source that
// cannot seek reports ESPIPE.
off_t seekCallback(void* handle, off_t offset, int whence) {
    auto* source = static_cast<ByteSource*>(handle);
    if (!source->seekable()) {
        errno = ESPIPE;
        return -1;
    }
    std::int64_t target = offset;
    if (whence == SEEK_CUR) {
        target += source->position();
    } else if (whence == SEEK_END) {
        target += source->size();
    }
    if (!source->seek(target)) {
        errno = EINVAL;
        return -1;
    }
    return static_cast<off_t>(source->position());
}

class MpegDecoder final : public Decoder {
public:
    MpegDecoder(const Mpg123Api& mpg, std::unique_ptr<ByteSource> source) : m_mpg(mpg), m_source(std::move(source)) {}
    // Closes the stream before deleting the handle; the handle is null when new_handle failed.
    ~MpegDecoder() override {
        if (m_handle != nullptr) {
            m_mpg.close(m_handle);
            m_mpg.delete_handle(m_handle);
        }
    }
    MpegDecoder(const MpegDecoder&) = delete;
    MpegDecoder& operator=(const MpegDecoder&) = delete;

    bool open(QString* error) {
        int err = MPG123_OK;
        m_handle = m_mpg.new_handle(nullptr, &err);
        if (m_handle == nullptr) {
            *error = QStringLiteral("mpg123: ") + QString::fromUtf8(m_mpg.plain_strerror(err));
            return false;
        }
        // FORCE_FLOAT asks for the 32-bit float output that is checked below, and GAPLESS trims
        // encoder delay and padding.
        long flags = MPG123_QUIET | MPG123_FORCE_FLOAT | MPG123_GAPLESS;
        if (!m_source->seekable()) {
            // A live stream has no end to peek at; let the library buffer what
            // it needs to find the next frame header.
            flags |= MPG123_NO_PEEK_END | MPG123_SEEKBUFFER;
        }
        m_mpg.param(m_handle, MPG123_ADD_FLAGS, flags, 0.0);
        // Caps how far the library scans for the next valid frame header, at 64 KiB.
        m_mpg.param(m_handle, MPG123_RESYNC_LIMIT, 64 * 1024, 0.0);
        // The custom reader must be installed before open_handle, whose m_source.get() argument is
        // the handle both callbacks receive.
        m_mpg.replace_reader_handle(m_handle, readCallback, seekCallback, nullptr);
        if (m_mpg.open_handle(m_handle, m_source.get()) != MPG123_OK) {
            return fail(error);
        }
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        // Accepts only mono or stereo output with a positive rate.
        if (m_mpg.getformat(m_handle, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 ||
            channels <= 0 || channels > 2) {
            return fail(error);
        }
        if (encoding != MPG123_ENC_FLOAT_32) {
            *error = QStringLiteral("mpg123: no float output");
            return false;
        }
        // Pin the format: a stream that changes rate mid-way keeps ours.
        m_mpg.format_none(m_handle);
        m_mpg.format(m_handle, rate, channels, MPG123_ENC_FLOAT_32);
        m_format = {static_cast<int>(rate), channels};
        return true;
    }

    AudioFormat format() const override { return m_format; }

    // mpg123 reads in bytes, so frames are converted: 1024 stereo frames are 8192 bytes.
    std::int64_t read(float* out, std::int64_t frames) override {
        const std::size_t frameBytes = sizeof(float) * static_cast<std::size_t>(m_format.channels);
        std::size_t wanted = static_cast<std::size_t>(frames) * frameBytes;
        auto* bytes = reinterpret_cast<unsigned char*>(out);
        std::size_t total = 0;
        int idle = 0;
        while (total < wanted) {
            std::size_t done = 0;
            const int rc = m_mpg.read(m_handle, bytes + total, wanted - total, &done);
            total += done;
            if (rc == MPG123_DONE) {
                break;
            }
            // OK or NEW_FORMAT with no output counts toward 64 idle turns, so a loop that makes no
            // progress still ends.
            if (rc == MPG123_NEW_FORMAT || rc == MPG123_OK) {
                if (done == 0 && ++idle > 64) {
                    break;
                }
                continue;
            }
            // NEED_MORE means the reader has no more bytes at the moment, so the call returns what
            // has been decoded so far.
            if (rc == MPG123_NEED_MORE) {
                break;
            }
            // Damaged data: the library resyncs by itself on the next call;
            // only give up when it keeps failing without output.
            if (done == 0 && ++idle > 8) {
                // After repeated errors it returns any partial output. Otherwise it returns 0 when
                // audio came earlier, which reads as the end, and -1 when the stream never
                // produced audio.
                return total > 0 ? static_cast<std::int64_t>(total / frameBytes) : (m_gotAny ? 0 : -1);
            }
        }
        if (total > 0) {
            m_gotAny = true;
        }
        return static_cast<std::int64_t>(total / frameBytes);
    }

    bool seek(std::int64_t frame) override {
        if (!m_source->seekable()) {
            return false;
        }
        // The offset is in samples per channel; a negative result means the seek failed.
        return m_mpg.seek(m_handle, static_cast<off_t>(frame), SEEK_SET) >= 0;
    }

    // -1 means the length is unknown. A stream that cannot seek never reports one.
    std::int64_t lengthFrames() const override {
        if (!m_source->seekable()) {
            return -1;
        }
        const off_t length = m_mpg.length(m_handle);
        return length < 0 ? -1 : static_cast<std::int64_t>(length);
    }

    std::int64_t sourceBytes() const override { return m_source->size(); }
    QString formatName() const override {
        mpg123_frameinfo info{};
        if (m_mpg.info(m_handle, &info) == MPG123_OK) {
            // Uses the layer from the current frame header, so 2 gives "MP2"; it falls back to
            // "MP3" when no frame info is available.
            return QStringLiteral("MP%1").arg(info.layer);
        }
        return QStringLiteral("MP3");
    }

private:
    bool fail(QString* error) {
        *error = QStringLiteral("mpg123: ") + QString::fromUtf8(m_mpg.strerror(m_handle));
        return false;
    }

    const Mpg123Api& m_mpg;
    std::unique_ptr<ByteSource> m_source;
    mpg123_handle* m_handle = nullptr;
    AudioFormat m_format;
    bool m_gotAny = false;
};

}  // namespace

std::unique_ptr<Decoder> openMpegDecoder(std::unique_ptr<ByteSource> source, QString* error) {
    const Mpg123Api* mpg = mpg123Api(error);
    if (mpg == nullptr) {
        return nullptr;
    }
    auto decoder = std::make_unique<MpegDecoder>(*mpg, std::move(source));
    if (!decoder->open(error)) {
        return nullptr;
    }
    return decoder;
}

}  // namespace quira::engine
