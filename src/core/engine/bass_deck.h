#pragma once
// The playback engine: one TBassDeck plays one source at a time (a local
// file, tracker music, an internet stream or a memory block) over our audio
// layer, and the unit-level routines around it (device set-up, add-on
// loading, supported extensions, error texts, time texts).
//
// Threads: every operation runs on the UI thread. The audio layer's syncs
// (end, position set, free, metadata) happen on its threads; they only post
// events to the dispatcher given at construction, stamped with the stream's
// handle. Every notify event (OnReady, OnTitleChange, OnEndPlay, ...) is
// called from that dispatcher's drain on the UI thread, never from inside an
// operation of the engine, and an event of a stream that was replaced or
// freed meanwhile is dropped.
// Errors: shown through ShowEngineMessage (message_sink.h) with the fixed
// texts of EngineMessages; nothing is thrown.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/common/event_dispatcher.h"
#include "core/engine/audio_output.h"

namespace quira {

namespace engine {
class Channel;
class PendingUrlStream;
}

class TBassDeck;

struct TBassLevel {
    double left = 0;
    double right = 0;
};

#pragma pack(push, 1)
struct TAG_ID3 {
    char id[3];
    char title[30];
    char artist[30];
    char album[30];
    char year[4];
    char comment[30];
    std::uint8_t genre;
};
#pragma pack(pop)
static_assert(sizeof(TAG_ID3) == 128);

using TNotifyEvent = std::function<void(TBassDeck* sender)>;
// Replaces the device set-up when set; false and `error` when it failed.
using TDeviceInitHook = bool (*)(void* handle, bool tryMaxRate, QString* error);

// Unit-level state, shared by every engine, recorder and effect object.
extern bool DeviceReady;
extern int MessageLanguage;         // 0 English, 1 Russian (the default)
extern std::uint32_t FloatFlag;     // 0 or 256: float samples
extern std::uint32_t UnicodeFlag;   // set once LoadPlugins has run
extern TDeviceInitHook DeviceInitHook;
extern QString PluginExts;          // ";*.flac;*.fla;*.opus..." of the loaded add-ons
extern QString OpenDialogFilter;
extern QString SupportedExts;
// Which output device InitBassDevice opens (quira-cli --device, QUIRA_AUDIO_DEVICE).
extern engine::DeviceChoice AudioDeviceChoice;

enum EngineMessage { kMsgTypeNotSupported = 0, kMsgFileMissing = 1, kMsgStreamFailed = 2, kMsgPlayFailed = 3 };
// Each text ends with CR LF.
extern const char16_t* const EngineMessages[2][4];

QString BassErrorText(int code);
QString SecondsToTimeText(double seconds);
bool IsSupportedFile(const QString& name);
void ListFilesByMask(const QString& folder, const QString& mask, QStringList& list, bool append);
// false and `error` ("BASS.DLL not Loaded!" CR + the reason) when no device
// could be opened.
bool InitBassDevice(void* handle, bool tryMaxRate, QString* error);
void LoadPlugins();
// The core formats' masks, for the checks of LoadStream.
inline constexpr char16_t kMusicExts[] = u"*.mo3;*.xm;*.mod;*.s3m;*.it;*.mtm;*.umx";
inline constexpr char16_t kStreamExts[] = u"*.mp3;*.mp2;*.mp1;*.ogg;*.wav;*.aiff";

class TBassDeck {
public:
    // Create(handle). The device is initialised on first use; `initError()`
    // tells when that failed (the engine then opens nothing).
    explicit TBassDeck(EventDispatcher& dispatcher, void* handle = nullptr);
    virtual ~TBassDeck();
    TBassDeck(const TBassDeck&) = delete;
    TBassDeck& operator=(const TBassDeck&) = delete;

    void Play(const QString& filename = QString());
    void Play(const QByteArray* stream);
    void OpenFile(const QString& filename);
    void OpenStream(const QByteArray* stream);
    virtual void Pause();
    virtual void Stop();
    virtual void Reset();
    void FreeStream();

    int Status() const;
    double SecondsPosition() const;
    void SetSecondsPosition(double seconds);
    double SecondsLength() const;
    std::int64_t SecondsToBytes(double seconds) const;
    QString TimeLength() const;
    QString TimePosition() const;
    void SetVolume(int value);
    int Volume() const { return Rvolume; }
    int kbps() const;
    int kHz() const;
    int Channels() const;
    QString ChannelsText() const;
    void ChannelLevel(bool volume_calc);
    // The 256 FFT magnitudes of what is heard now; zeros unless playing.
    std::array<float, 256> FFT512() const;
    void ProcessPause();
    void ProcessContinue();

    QString filename() const { return Rfilename; }
    bool Radio() const { return bassRadio; }
    bool Memory() const { return bassMemory; }
    const QString& initError() const { return m_initError; }
    // The channel for the recorder and the visualisation; null without a stream.
    std::shared_ptr<engine::Channel> channel() const { return m_channel; }

    bool RadioTitleUnicode = true;
    bool FreeOnStop = true;
    void* Handle = nullptr;
    std::uint32_t Stream = 0;
    TNotifyEvent OnEndPlay, OnStop, OnPlay, OnFree, OnReady, OnChangePosition, OnTitleChange;
    TBassLevel Channel;
    TAG_ID3 IDv1Tag{};
    QString title;

protected:
    virtual void LoadStream();
    // An internet stream that LoadStream left opening in the background has
    // come (or failed): what a subclass does after LoadStream, it does here too.
    virtual void StreamOpened() {}
    virtual void ReadID3v1();
    // The title from metadata (the stream's latest, or `meta` when given).
    void MetaSync(const QByteArray* meta = nullptr);
    void EndSync();
    void SetPosSync();
    void FreeSync();

    int Rvolume = 100;
    bool Loaded = false;
    bool bassMemory = false;
    const QByteArray* MemoryPointer = nullptr;
    bool Played = false;
    bool Paused = false;
    bool Busy = false;
    bool bassRadio = false;
    QString Rfilename;
    double ProcessPosition = -1.0;
    int ProcessState = -1;
    std::shared_ptr<engine::Channel> m_channel;

private:
    enum class Notice : int { Ready, TitleChange, Play, Stop, Free, EndPlay, ChangePosition };
    // Posts a notify event; stream-bound ones are dropped when the stream is
    // gone by the time the dispatcher drains.
    void notify(Notice notice, bool streamBound);
    // An internet stream finished opening on its own thread (see LoadStream).
    void urlOpened(std::uint64_t token);
    // What LoadStream does once a stream exists (or failed to).
    void streamCreated(std::shared_ptr<engine::Channel> channel);
    void raise(Notice notice);
    void onStreamEvent(const Event& event);
    void installSyncs();

    // An internet stream opening in the background: the engine is Loaded and
    // shows the status asked for meanwhile; Play and Pause only record what
    // to do once it is there.
    std::unique_ptr<engine::PendingUrlStream> m_pendingUrl;
    std::uint64_t m_urlToken = 0;
    bool m_playWhenReady = false;

    EventDispatcher& m_dispatcher;
    Subscription m_streamEvents;
    Subscription m_notices;
    QString m_initError;
};

}  // namespace quira
