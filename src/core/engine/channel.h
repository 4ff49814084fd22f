#pragma once
// A channel of our audio layer: one decoded source with its sound shaping,
// played on the output device by a thread of its own, or pulled block by
// block (a decode-only channel, for rendering).
//
// Units: positions and lengths in bytes of the channel's sample format
// (frames x channels x 2 for 16-bit channels, x 4 for float ones), like the
// rest of the engine expects; bytesToSeconds()/secondsToBytes() convert.
//
// Threads: the public operations run on the UI thread (the owner), except the
// accessors marked "any thread". The output thread decodes, shapes and writes.
// Syncs (END, SETPOS, FREE, META) call the sync procedure on whichever thread
// noticed the event (END: the output thread; META: the network thread;
// SETPOS and FREE: the caller's); the procedure must only copy and post.
//
// Lock order: m_decodeMutex (decoder and decode position) before m_visMutex
// (the ring of recently played samples); m_metaMutex and m_stateMutex are
// leaves. No sync procedure is ever called with a lock held.

#include <QByteArray>
#include <QString>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/engine/audio_output.h"
#include "core/engine/decoder.h"
#include "core/engine/dsp.h"

namespace quira::engine {

enum class SyncType { End, SetPos, Free, Meta };
using SyncProc = std::function<void(SyncType type, std::int64_t value, const QByteArray& data)>;

// Creation flags, OR'ed.
inline constexpr std::uint32_t kSampleFloat = 0x100;   // float samples instead of 16-bit
inline constexpr std::uint32_t kMusicPrescan = 0x20000;
inline constexpr std::uint32_t kStreamAutoFree = 0x40000;
inline constexpr std::uint32_t kStreamDecode = 0x200000;  // no output: pull with render()
inline constexpr std::uint32_t kUnicodeNames = 0x80000000u;

class Channel {
public:
    Channel(std::unique_ptr<Decoder> decoder, std::uint32_t flags, ByteSource* cancelSource);
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // Never 0; unique in the process. Serves as the stream serial of events.
    std::uint32_t handle() const { return m_handle; }
    std::uint32_t flags() const { return m_flags; }
    bool isFloat() const { return (m_flags & kSampleFloat) != 0; }

    // Installs the sync procedure (before playing).
    void setSync(SyncProc sync);
    // Runs first thing in the destructor, before the thread stops (used to
    // cut the network reader's metadata path to this channel).
    void setOnDestroy(std::function<void()> onDestroy) { m_onDestroy = std::move(onDestroy); }

    // restart: from the beginning; else resume where it stood. false when
    // the device cannot take the stream (lastError says why).
    bool play(bool restart);
    void pause();
    void stop();
    bool isPlaying() const { return m_playing.load(); }
    bool hasEnded() const { return m_ended.load(); }

    std::int64_t position() const;  // any thread
    bool setPosition(std::int64_t bytes);
    std::int64_t length() const;    // -1 when unknown
    double bytesToSeconds(std::int64_t bytes) const;
    std::int64_t secondsToBytes(double seconds) const;
    std::int64_t fileSize() const { return m_decoder->sourceBytes(); }
    int rate() const { return m_format.sampleRate; }
    int channels() const { return m_format.channels; }
    QString formatName() const { return m_decoder->formatName(); }

    // Low word left, high word right, each 0..32768; 0 unless playing. Any thread.
    std::uint32_t level() const;
    // 256 magnitudes of the last 512 samples heard; false unless playing. Any thread.
    bool fft512(std::array<float, 256>* out) const;

    void setVolume(float volume) { m_gain.setVolume(volume); }
    float volume() const { return m_gain.volume(); }
    void slideVolume(float target, int ms) { m_gain.slideVolume(target, ms); }
    bool isVolumeSliding() const { return m_gain.sliding(); }
    void setPan(float pan) { m_gain.setPan(pan); }
    float pan() const { return m_gain.pan(); }
    PeakEq& equalizer() { return m_eq; }

    // The 128-byte ID3v1 record, empty when the source has none.
    void setId3v1(const QByteArray& record) { m_id3v1 = record; }
    QByteArray id3v1() const { return m_id3v1; }
    // The latest stream metadata text; any thread.
    QByteArray meta() const;
    // Called by the network reader's thread with each new metadata block.
    void onMeta(std::int64_t audioOffset, const QByteArray& meta);

    // Decode-only channels: the next frames, shaped; 0 at the end.
    std::int64_t render(float* out, std::int64_t frames);

private:
    void threadMain();
    std::int64_t decodeShaped(float* out, std::int64_t frames);
    void fireSync(SyncType type, std::int64_t value, const QByteArray& data);
    std::int64_t frameBytes() const;
    void remember(const float* samples, std::int64_t frames);
    void heardWindow(std::int64_t frames, std::vector<float>* out) const;

    const std::uint32_t m_handle;
    const std::uint32_t m_flags;
    ByteSource* const m_cancelSource;  // owned by the decoder; for cancel() only
    AudioFormat m_format;

    mutable std::mutex m_decodeMutex;
    std::unique_ptr<Decoder> m_decoder;  // guarded by m_decodeMutex while the thread runs
    std::int64_t m_decodeFrame = 0;      // guarded by m_decodeMutex
    std::int64_t m_lengthFrames = -1;
    bool m_flushPending = false;         // guarded by m_decodeMutex
    std::int64_t m_pauseFrame = -1;      // where pause() found the ear; guarded by m_decodeMutex

    std::atomic<std::int64_t> m_heardFrame{0};
    std::atomic<bool> m_playing{false};
    std::atomic<bool> m_ended{false};
    std::atomic<bool> m_quit{false};

    std::mutex m_stateMutex;
    std::condition_variable m_stateCv;
    std::unique_ptr<OutputStream> m_output;  // created by play(), then the thread's
    bool m_firstWriteTraced = false;         // output thread only
    std::thread m_thread;

    mutable std::mutex m_syncMutex;
    SyncProc m_sync;  // guarded by m_syncMutex (copied out before the call)

    PeakEq m_eq;
    Gain m_gain;

    mutable std::mutex m_visMutex;
    std::vector<float> m_ring;           // guarded by m_visMutex
    std::int64_t m_ringFrames = 0;       // frames written to the output, guarded by m_visMutex
    std::atomic<std::int64_t> m_outLatency{0};

    std::function<void()> m_onDestroy;
    QByteArray m_id3v1;
    mutable std::mutex m_metaMutex;
    QByteArray m_meta;  // guarded by m_metaMutex
};

}  // namespace quira::engine
