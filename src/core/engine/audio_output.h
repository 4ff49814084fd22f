#pragma once
// The process-wide output device and the output streams opened on it.
//
// Devices: PulseAudio through libpulse (works with PipeWire too) and a null
// device that swallows audio at real-time pace. QUIRA_AUDIO_DEVICE=null picks
// the null device; "default" or unset tries PulseAudio and falls back to the
// null device when no server answers (the caller is told, to say so once).
// libpulse is loaded on first use: a server found by its socket gets a device
// that loads the library and connects when the first stream opens, so an idle
// player neither maps libpulse nor holds a connection.
//
// Threads: initOutputDevice() on the UI thread, once. An OutputStream is
// used by the one thread that writes to it (a channel's output thread).
// Buffers: about 250 ms ahead of the ear, the least that does not underrun on
// a loaded machine.

#include <QString>

#include <cstdint>
#include <memory>

namespace quira::engine {

enum class DeviceChoice { Automatic, Pulse, Null };

enum class SampleType { S16, Float32 };

class OutputStream {
public:
    virtual ~OutputStream() = default;
    // Blocks until the device took all frames; false when the device failed.
    virtual bool write(const void* data, std::int64_t frames) = 0;
    // Frames written that have not been heard yet.
    virtual std::int64_t latencyFrames() = 0;
    // Drops what was written and not heard yet.
    virtual void flush() = 0;
    // Waits until everything written was heard.
    virtual void drain() = 0;
};

class OutputDevice {
public:
    virtual ~OutputDevice() = default;
    virtual std::unique_ptr<OutputStream> openStream(int rate, int channels, SampleType type,
                                                     QString* error) = 0;
    virtual bool isNull() const = 0;
    virtual QString name() const = 0;
    // Whether the device plays 32-bit float samples (the float probe).
    virtual bool floatSupported() { return true; }
};

constexpr int kOutputBufferMs = 250;

// Parses "null", "default"/"pulse"/"" ; false for anything else.
bool parseDeviceChoice(const QString& text, DeviceChoice* choice);
// QUIRA_AUDIO_DEVICE, Automatic when unset or unknown.
DeviceChoice deviceChoiceFromEnvironment();

std::unique_ptr<OutputDevice> makeNullDevice();
// Loads libpulse and connects now (a stream kept for the first track);
// nullptr and `error` when the library is missing or no server answers.
std::unique_ptr<OutputDevice> makePulseDevice(QString* error);
// Without libpulse: when the per-user server's socket (pulseSocketPath of
// PULSE_SERVER, PULSE_RUNTIME_PATH, XDG_RUNTIME_DIR) takes a connection, a
// device that loads the library and connects when its first stream opens
// (when the library cannot be loaded, its streams are silent and stderr says
// why, once); else nullptr, and only libpulse can tell.
std::unique_ptr<OutputDevice> makeDeferredPulseDevice();
// Without libpulse either, for a server found no other way: the first stream
// loads the library and looks for the server as makePulseDevice does; when
// none answers (or the library is missing), that stream and every later one
// is silent and stderr says why, once.
std::unique_ptr<OutputDevice> makeLookingPulseDevice();
// The native socket the server would be reached at: PULSE_SERVER when it is
// one "unix:/path" (or "/path") entry, else PULSE_RUNTIME_PATH/native, else
// XDG_RUNTIME_DIR/pulse/native. Empty when the server is named another way
// (a list, a host, tcp) or no folder is known; libpulse then has to look.
QString pulseSocketPath(const QString& server, const QString& runtimePath, const QString& xdgRuntimeDir);

}  // namespace quira::engine
