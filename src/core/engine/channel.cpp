/*
 * Plays one decoded stream. A Channel owns its decoder and, unless made with kStreamDecode, an
 * output thread that decodes 1024-frame blocks, shapes them through the equalizer and gain, and
 * writes them to a device stream opened on the first play(). Control calls on other threads only
 * set m_playing, m_pauseFrame and m_flushPending under m_decodeMutex, then wake the thread through
 * m_stateCv; the thread itself performs flushes, rewinds and end of stream. m_heardFrame trails
 * m_decodeFrame by the device latency and is what position() reports. Every written block is also
 * kept in a ring buffer, which level() and fft512() read shifted back by that latency.
 */
#include "core/engine/channel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "core/engine/audio_layer.h"

namespace quira::engine {
namespace {

// Shared by all channels and atomic, so channels made on different threads get distinct handle
// numbers, starting from 1.
std::atomic<std::uint32_t> g_nextHandle{1};

// Frames decoded and written per pass of the output thread.
constexpr std::int64_t kBlockFrames = 1024;

// For the start-up benchmark: QUIRA_TRACE_FIRST_AUDIO=1 prints the wall-clock
// time at which the first audio went to the device.
void traceFirstAudio() {
    // The variable is checked once, on the first call.
    static const bool enabled = qEnvironmentVariableIsSet("QUIRA_TRACE_FIRST_AUDIO");
    if (enabled) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        std::fprintf(stderr, "first-audio %lld%09ld\n", static_cast<long long>(now.tv_sec), now.tv_nsec);
    }
}
constexpr std::int64_t kRingFrames = 32768;  // longer than the output buffer plus one FFT window

}  // namespace

Channel::Channel(std::unique_ptr<Decoder> decoder, std::uint32_t flags, ByteSource* cancelSource)
    : m_handle(g_nextHandle.fetch_add(1) | 0x10000u),
      m_flags(flags),
      m_cancelSource(cancelSource),
      m_format(decoder->format()),
      m_decoder(std::move(decoder)) {
    m_lengthFrames = m_decoder->lengthFrames();
    // The ring holds kRingFrames frames of every channel, with room for at least one channel even
    // for a zero-channel format.
    m_ring.assign(static_cast<std::size_t>(kRingFrames * std::max(m_format.channels, 1)), 0.0f);
    // The output thread is started only for channels that are not decode-only.
    if ((m_flags & kStreamDecode) == 0) {
        m_thread = std::thread([this] { threadMain(); });
    }
}

Channel::~Channel() {
    // The destroy callback runs first, while the thread may still be running.
    if (m_onDestroy) {
        m_onDestroy();
    }
    m_quit = true;
    m_playing = false;
    // Cancelling the source makes a read blocked inside the decoder return, so join() below does
    // not wait on it.
    if (m_cancelSource != nullptr) {
        m_cancelSource->cancel();
    }
    {
        // Taking and releasing the state lock before notifying means the thread is either before
        // its predicate check, where it sees m_quit, or already waiting, where the notify reaches
        // it.
        std::lock_guard lock(m_stateMutex);
    }
    m_stateCv.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    // Free is fired after the thread has stopped, so no End from the thread can follow it.
    fireSync(SyncType::Free, 0, {});
}

void Channel::setSync(SyncProc sync) {
    std::lock_guard lock(m_syncMutex);
    m_sync = std::move(sync);
}

// The callback is copied under the lock and called outside it, so it may call setSync itself
// without deadlock.
void Channel::fireSync(SyncType type, std::int64_t value, const QByteArray& data) {
    SyncProc sync;
    {
        std::lock_guard lock(m_syncMutex);
        sync = m_sync;
    }
    if (sync) {
        sync(type, value, data);
    }
}

std::int64_t Channel::frameBytes() const {
    // Bytes per frame: stereo 16-bit gives 4, stereo float gives 8.
    return static_cast<std::int64_t>(m_format.channels) * (isFloat() ? 4 : 2);
}

bool Channel::play(bool restart) {
    // Decode-only channels are pulled through render() and cannot be played.
    if (m_flags & kStreamDecode) {
        setLastError(kErrNotAvail);
        return false;
    }
    std::unique_lock lock(m_stateMutex);
    // The device stream is opened on the first play only and then kept, with the channel's own
    // rate, channel count and sample type.
    if (!m_output) {
        OutputDevice* device = outputDevice();
        if (device == nullptr) {
            setLastError(kErrInit);
            return false;
        }
        QString error;
        m_output = device->openStream(m_format.sampleRate, m_format.channels,
                                      isFloat() ? SampleType::Float32 : SampleType::S16, &error);
        if (!m_output) {
            setLastError(kErrStart);
            setLastErrorDetail(error);
            return false;
        }
    }
    lock.unlock();
    if (restart || m_ended.load()) {
        std::lock_guard decodeLock(m_decodeMutex);
        // The decoder is asked to rewind only when it is not already at frame 0; the flush is
        // requested either way, so old device audio is dropped.
        if (m_decodeFrame != 0 && m_decoder->seek(0)) {
            m_decodeFrame = 0;
            m_heardFrame = 0;
        }
        m_flushPending = true;
    }
    m_ended = false;
    {
        // Under the lock, so the thread cannot miss the wake-up between its
        // check and its wait.
        std::lock_guard stateLock(m_stateMutex);
        m_playing = true;
    }
    m_stateCv.notify_all();
    return true;
}

void Channel::pause() {
    // Freeze the position where the ear is now; the output thread drops what
    // the device still holds and goes back there.
    std::lock_guard lock(m_decodeMutex);
    m_playing = false;
    // m_pauseFrame is read by the output thread once it sees m_playing false.
    m_pauseFrame = m_heardFrame.load();
}

void Channel::stop() {
    std::lock_guard decodeLock(m_decodeMutex);
    m_playing = false;
    // -1 tells the thread not to rewind, and the pending flush makes it set the heard position to
    // the decoded one.
    m_pauseFrame = -1;
    m_flushPending = true;
}

std::int64_t Channel::position() const { return m_heardFrame.load() * frameBytes(); }

bool Channel::setPosition(std::int64_t bytes) {
    // Bytes are truncated to whole frames: 10 bytes on a 16-bit stereo stream (4 per frame) seek
    // to frame 2. With an unknown length (-1), any frame is allowed.
    const std::int64_t frame = std::max<std::int64_t>(bytes, 0) / frameBytes();
    if (m_lengthFrames >= 0 && frame > m_lengthFrames) {
        setLastError(kErrPosition);
        return false;
    }
    {
        std::lock_guard lock(m_decodeMutex);
        // Seeking under the decode lock keeps it from interleaving with a decoder read in
        // decodeShaped.
        if (!m_decoder->seek(frame)) {
            setLastError(kErrNotFile);
            return false;
        }
        m_decodeFrame = frame;
        m_heardFrame = frame;
        m_flushPending = true;
    }
    m_ended = false;
    // The sync gets the requested byte count, not the frame-rounded one.
    fireSync(SyncType::SetPos, bytes, {});
    return true;
}

std::int64_t Channel::length() const { return m_lengthFrames < 0 ? -1 : m_lengthFrames * frameBytes(); }

double Channel::bytesToSeconds(std::int64_t bytes) const {
    if (m_format.sampleRate <= 0) {
        return 0;
    }
    // Whole frames first: 176400 bytes of 44100 Hz 16-bit stereo are 44100 frames, i.e. 1.0 s.
    return static_cast<double>(bytes / frameBytes()) / m_format.sampleRate;
}

std::int64_t Channel::secondsToBytes(double seconds) const {
    // Zero, negatives and NaN all give 0.
    if (!(seconds > 0)) {
        return 0;
    }
    // Truncated to whole frames, so the result is always a multiple of frameBytes().
    return static_cast<std::int64_t>(seconds * m_format.sampleRate) * frameBytes();
}

QByteArray Channel::meta() const {
    std::lock_guard lock(m_metaMutex);
    return m_meta;
}

void Channel::onMeta(std::int64_t audioOffset, const QByteArray& meta) {
    {
        std::lock_guard lock(m_metaMutex);
        m_meta = meta;
    }
    fireSync(SyncType::Meta, audioOffset, meta);
}

std::int64_t Channel::decodeShaped(float* out, std::int64_t frames) {
    std::int64_t got = 0;
    {
        // Only the decoder read is under the lock; the equalizer and gain run outside it.
        std::lock_guard lock(m_decodeMutex);
        got = m_decoder->read(out, frames);
        if (got > 0) {
            m_decodeFrame += got;
        }
    }
    if (got <= 0) {
        return got;
    }
    const std::int64_t samples = got * m_format.channels;
    // A 16-bit channel carries 16-bit samples in and out; the shaping between
    // runs in float and the result is clipped back to 16 bits.
    if (!isFloat()) {
        quantizeTo16(out, samples);
    }
    m_eq.process(out, got, m_format.channels, m_format.sampleRate);
    m_gain.process(out, got, m_format.channels, m_format.sampleRate);
    if (!isFloat()) {
        quantizeTo16(out, samples);
    }
    return got;
}

std::int64_t Channel::render(float* out, std::int64_t frames) {
    const std::int64_t got = decodeShaped(out, frames);
    if (got > 0) {
        // With no device in between, what is rendered counts as heard at once.
        m_heardFrame = m_decodeFrame;
    }
    return got;
}

void Channel::remember(const float* samples, std::int64_t frames) {
    const int ch = m_format.channels;
    std::lock_guard lock(m_visMutex);
    for (std::int64_t i = 0; i < frames; ++i) {
        // m_ringFrames counts every frame ever stored, so the slot wraps: at 32767, two new frames
        // land in slots 32767 and 0.
        const std::int64_t slot = (m_ringFrames + i) % kRingFrames;
        std::copy_n(samples + i * ch, ch, m_ring.begin() + slot * ch);
    }
    m_ringFrames += frames;
}

void Channel::heardWindow(std::int64_t frames, std::vector<float>* out) const {
    const int ch = m_format.channels;
    out->assign(static_cast<std::size_t>(frames * ch), 0.0f);
    std::lock_guard lock(m_visMutex);
    // The window ends latency frames before the newest stored frame, with the latency clamped so
    // the window stays inside the ring. With 10000 frames stored, latency 4000 and a 512-frame
    // window, it covers frames 5488 to 5999.
    const std::int64_t end = m_ringFrames - std::clamp<std::int64_t>(m_outLatency.load(), 0, kRingFrames - frames);
    for (std::int64_t i = 0; i < frames; ++i) {
        const std::int64_t frame = end - frames + i;
        // Frames before the start of the stream stay zero.
        if (frame < 0) {
            continue;
        }
        const std::int64_t slot = frame % kRingFrames;
        std::copy_n(m_ring.begin() + slot * ch, ch, out->begin() + i * ch);
    }
}

std::uint32_t Channel::level() const {
    if (!m_playing.load()) {
        return 0;
    }
    // 20 ms around what is heard now.
    std::vector<float> window;
    // At 44100 Hz that is 882 frames.
    heardWindow(std::max<std::int64_t>(m_format.sampleRate / 50, 1), &window);
    int left = 0;
    int right = 0;
    peakLevels(window.data(), static_cast<std::int64_t>(window.size()) / m_format.channels, m_format.channels,
               &left, &right);
    // Left peak in the low 16 bits, right peak in the high 16 bits.
    return static_cast<std::uint32_t>(left) | (static_cast<std::uint32_t>(right) << 16);
}

bool Channel::fft512(std::array<float, 256>* out) const {
    if (!m_playing.load()) {
        out->fill(0.0f);
        return false;
    }
    std::vector<float> window;
    heardWindow(512, &window);
    std::array<float, 512> mono{};
    const int ch = m_format.channels;
    // Channels are averaged into one mono window before the transform.
    for (int i = 0; i < 512; ++i) {
        float sum = 0;
        for (int c = 0; c < ch; ++c) {
            sum += window[static_cast<std::size_t>(i * ch + c)];
        }
        mono[static_cast<std::size_t>(i)] = sum / static_cast<float>(ch);
    }
    *out = fft512Magnitudes(mono.data());
    return true;
}

void Channel::threadMain() {
    const int ch = m_format.channels;
    std::vector<float> block(static_cast<std::size_t>(kBlockFrames * ch));
    std::vector<std::int16_t> pcm16(static_cast<std::size_t>(kBlockFrames * ch));
    bool wasPlaying = false;
    while (!m_quit.load()) {
        if (!m_playing.load()) {
            if (wasPlaying) {
                // Paused or stopped: what the device still holds was not heard.
                // Drop it, and go back to where the ear is so a resume goes on
                // from there.
                wasPlaying = false;
                if (m_output) {
                    m_output->flush();
                }
                m_outLatency = 0;
                std::lock_guard lock(m_decodeMutex);
                // The rewind to the paused frame is skipped when a stop or seek left a flush
                // pending, or when the decoder already sits there.
                if (!m_flushPending && m_pauseFrame >= 0 && m_pauseFrame != m_decodeFrame &&
                    m_decoder->seek(m_pauseFrame)) {
                    m_decodeFrame = m_pauseFrame;
                }
                if (!m_flushPending && m_pauseFrame >= 0) {
                    m_heardFrame = m_pauseFrame;
                } else {
                    // After a stop or a seek, the decoded position is the true one.
                    m_heardFrame = m_decodeFrame;
                }
            }
            std::unique_lock lock(m_stateMutex);
            // The predicate is checked under m_stateMutex, the same lock play() and the destructor
            // take before notifying.
            m_stateCv.wait(lock, [this] { return m_playing.load() || m_quit.load(); });
            continue;
        }
        wasPlaying = true;
        {
            std::lock_guard lock(m_decodeMutex);
            // A flush requested by play, stop or setPosition is carried out here, before the next
            // block, so device audio from the old position is dropped.
            if (m_flushPending) {
                m_flushPending = false;
                m_output->flush();
                m_outLatency = 0;
            }
        }
        const std::int64_t got = decodeShaped(block.data(), kBlockFrames);
        if (got <= 0) {
            // A short read caused by quitting or pausing is not treated as the end of the stream.
            if (m_quit.load() || !m_playing.load()) {
                continue;
            }
            // Waits until the device has played what it holds before reporting End.
            m_output->drain();
            m_outLatency = 0;
            {
                std::lock_guard lock(m_decodeMutex);
                if (m_flushPending) {
                    continue;  // a seek came in while draining: play on from there
                }
                m_heardFrame = m_decodeFrame;
            }
            wasPlaying = false;
            m_playing = false;
            m_ended = true;
            fireSync(SyncType::End, 0, {});
            continue;
        }
        // Stored before writing so the ring holds exactly what goes to the device.
        remember(block.data(), got);
        bool ok = true;
        if (isFloat()) {
            ok = m_output->write(block.data(), got);
        } else {
            floatToS16(block.data(), pcm16.data(), got * ch);
            ok = m_output->write(pcm16.data(), got);
        }
        if (!m_firstWriteTraced) {
            m_firstWriteTraced = true;
            traceFirstAudio();
        }
        const std::int64_t latency = m_output->latencyFrames();
        m_outLatency = latency;
        {
            std::lock_guard lock(m_decodeMutex);
            if (!m_flushPending && m_playing.load()) {
                // The ear trails the decoder by what the device holds: 44100 frames decoded with
                // 8820 pending gives 35280. This is skipped while a flush is pending, so a seek's
                // position is not overwritten.
                m_heardFrame = std::max<std::int64_t>(m_decodeFrame - latency, 0);
            }
        }
        if (!ok) {
            // The server went away: end the stream rather than spin.
            m_playing = false;
            m_ended = true;
            wasPlaying = false;
            fireSync(SyncType::End, 0, {});
        }
    }
}

}  // namespace quira::engine
