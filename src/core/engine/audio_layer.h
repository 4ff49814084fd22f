#pragma once
// The face of our audio layer that the engine talks to: the process-wide
// device, the creation of channels from files, memory, URLs and tracker
// music, and the last error code of the calling thread.
//
// Error codes keep the numbers the engine's messages name (see
// BassErrorText): 2 file open, 8 device not initialised, 9 start, 32 no
// network, 40 timeout, 41 unknown file format, 44 codec, ...
//
// Threads: initDevice() and the creation functions on the UI thread; a URL
// stream's creation blocks for at most the reader's connect timeout plus its
// pre-buffer wait.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

#include "core/engine/audio_output.h"
#include "core/engine/channel.h"

namespace quira::engine {

enum AudioError : int {
    kOk = 0,
    kErrMem = 1,
    kErrFileOpen = 2,
    kErrDriver = 3,
    kErrHandle = 5,
    kErrFormat = 6,
    kErrPosition = 7,
    kErrInit = 8,
    kErrStart = 9,
    kErrAlready = 14,
    kErrIllParam = 20,
    kErrDevice = 23,
    kErrNoPlay = 24,
    kErrNotFile = 27,
    kErrEmpty = 31,
    kErrNoNet = 32,
    kErrCreate = 33,
    kErrNotAvail = 37,
    kErrTimeout = 40,
    kErrFileForm = 41,
    kErrCodec = 44,
    kErrEnded = 45,
    kErrUnknown = -1,
};

int lastError();
void setLastError(int code);
// A readable reason for the last failure of this thread (library text), may be empty.
QString lastErrorDetail();
void setLastErrorDetail(const QString& detail);

// Version of this layer in the 0xMMmm.... layout the engine checks.
inline constexpr std::uint32_t kAudioLayerVersion = 0x02040000;

struct DeviceState {
    bool ready = false;
    bool isNull = false;
    int rate = 44100;
    QString name;
};

// Opens the device once; later calls return true at once. The automatic
// choice never fails here: with no sound server its streams play silently
// (stderr says why, once, when the first one opens).
bool initDevice(DeviceChoice choice, int rate);
void freeDevice();
DeviceState deviceState();
OutputDevice* outputDevice();
// Tells whether the device plays float samples (the float probe).
bool probeFloatOutput();

std::shared_ptr<Channel> createFileStream(const QString& path, std::uint32_t flags);
std::shared_ptr<Channel> createMemoryStream(const QByteArray& bytes, std::uint32_t flags);
// onMetaReady: the channel's META sync fires through Channel::setSync as usual.
std::shared_ptr<Channel> createUrlStream(const QString& url, std::uint32_t flags);
std::shared_ptr<Channel> loadMusic(const QString& path, std::uint32_t flags);

// A URL stream opening on a thread of its own, so the caller (the UI thread)
// never waits for a connection: the connection, the pre-buffer and the
// decoder's first look all happen there. When it is done, with a channel or
// without, `onDone` runs on that thread; it must only post an event.
// Destroying the object cancels the open (a stalled server lets go within a
// poll interval) and frees a channel nobody took.
class PendingUrlStream {
public:
    virtual ~PendingUrlStream() = default;
    virtual void cancel() = 0;
    virtual bool finished() const = 0;
    // The channel, or nullptr with the layer's error code and detail. Waits
    // for the open when it is not finished yet; call it once.
    virtual std::shared_ptr<Channel> take(int* error, QString* detail) = 0;
};
// nullptr (and lastError) when no device is ready for a playing stream.
std::unique_ptr<PendingUrlStream> openUrlStreamAsync(const QString& url, std::uint32_t flags,
                                                     std::function<void()> onDone);

// Reads the last 128 bytes of a seekable source when they are an ID3v1
// record ("TAG"), and leaves the source at offset 0.
QByteArray readId3v1Record(ByteSource& source);

}  // namespace quira::engine
