/*
 * Drives one playback source at a time over the audio layer: LoadStream picks a memory block, an
 * internet URL, tracker music or a stream file, and streamCreated wires the resulting channel up.
 * The flags Loaded, Played, Paused, Busy, bassRadio and bassMemory, together with Stream and
 * m_channel, are the state that every operation reads and resets. Syncs from the layer's threads
 * only post events stamped with the stream's handle; a filtered subscription drops those whose
 * handle no longer equals Stream, and a second, unfiltered one carries notices, free reports and
 * URL-open reports. A URL opens in the background and finishes in urlOpened, which then runs the
 * same streamCreated path.
 */
#include "core/engine/bass_deck.h"

#include <QFileInfo>

#include <cstring>
#include <optional>

#include "core/common/message_sink.h"
#include "core/common/paths.h"
#include "core/common/text_codec.h"
#include "core/engine/audio_layer.h"
#include "core/engine/channel.h"
#include "core/engine/stream_meta.h"

namespace quira {
namespace {

// A MessageLanguage of 0 selects the first text row; any other value selects the second.
QString message(int which) {
    return QString::fromUtf16(EngineMessages[MessageLanguage == 0 ? 0 : 1][which]);
}

// ID3v1 fields are NUL- or blank-padded; bytes that are not UTF-8 are read
// in the legacy code page.
QString id3Field(const char* data, int size) {
    // Surrounding whitespace is trimmed, so blank padding does not count toward the two-character
    // minimum in ReadID3v1.
    return decodeText(QByteArrayView(data, size)).text.trimmed();
}

// Both are negative so they never collide with Notice values, which run from 0 to 6 in the notices
// receiver.
constexpr int kFreeNotice = -1;
constexpr int kUrlOpenedNotice = -2;

// This is a substring test of the extension against the whole mask list; an empty extension never
// matches.
bool occursIn(const QString& ext, const QString& masks) { return !ext.isEmpty() && masks.contains(ext); }

}  // namespace

TBassDeck::TBassDeck(EventDispatcher& dispatcher, void* handle) : m_dispatcher(dispatcher) {
    Loaded = false;
    // On failure the engine is still built: the reason stays in m_initError and is shown once.
    if (!InitBassDevice(handle, true, &m_initError)) {
        ShowEngineMessage(handle, m_initError, QStringLiteral("Error"), kMessageStyleWarning);
    }
    ProcessPosition = -1.0;
    ProcessState = -1;
    Handle = handle;
    RadioTitleUnicode = true;
    FreeOnStop = true;
    Stream = 0;
    Rvolume = 100;
    m_streamEvents = m_dispatcher.subscribe(
        [this](std::uint64_t serial) { return serial != 0 && serial == Stream; },
        [this](const Event& event) { onStreamEvent(event); });
    m_notices = m_dispatcher.subscribe(nullptr, [this](const Event& event) {
        if (event.value == kFreeNotice) {
            FreeSync();
        } else if (event.value == kUrlOpenedNotice) {
            urlOpened(event.serial);
        } else {
            raise(static_cast<Notice>(event.value));
        }
    });
    // Qualified so that the base version runs here regardless of overrides.
    TBassDeck::Reset();
}

TBassDeck::~TBassDeck() {
    // Nothing more may reach us: drop the subscriptions before the stream goes.
    m_streamEvents.reset();
    m_notices.reset();
    // Clearing Busy makes sure FreeStream does not skip the release, even if we die mid-load.
    Busy = false;
    Loaded = false;
    Rfilename.clear();
    FreeStream();
}

void TBassDeck::notify(Notice notice, bool streamBound) {
    Event event;
    event.kind = EventKind::Custom;
    event.value = static_cast<int>(notice);
    if (streamBound) {
        // The filter on m_streamEvents drops this event if Stream has changed or become 0 before
        // the drain.
        event.serial = Stream;
        m_dispatcher.post(m_streamEvents.id(), std::move(event));
    } else {
        m_dispatcher.post(m_notices.id(), std::move(event));
    }
}

void TBassDeck::raise(Notice notice) {
    const TNotifyEvent* handler = nullptr;
    switch (notice) {
    case Notice::Ready: handler = &OnReady; break;
    case Notice::TitleChange: handler = &OnTitleChange; break;
    case Notice::Play: handler = &OnPlay; break;
    case Notice::Stop: handler = &OnStop; break;
    case Notice::Free: handler = &OnFree; break;
    case Notice::EndPlay: handler = &OnEndPlay; break;
    case Notice::ChangePosition: handler = &OnChangePosition; break;
    }
    // A notice with no handler assigned is silently ignored.
    if (handler != nullptr && *handler) {
        (*handler)(this);
    }
}

void TBassDeck::onStreamEvent(const Event& event) {
    switch (event.kind) {
    case EventKind::StreamEnd: EndSync(); break;
    case EventKind::StreamPosition: SetPosSync(); break;
    case EventKind::StreamMeta: MetaSync(&event.payload); break;
    case EventKind::Custom: raise(static_cast<Notice>(event.value)); break;
    default: break;
    }
}

void TBassDeck::installSyncs() {
    EventDispatcher* dispatcher = &m_dispatcher;
    const ReceiverId streamReceiver = m_streamEvents.id();
    const ReceiverId noticeReceiver = m_notices.id();
    // Captured by value: events from this channel keep its handle even after Stream moves on,
    // which is how stale ones get filtered.
    const std::uint32_t serial = Stream;
    const bool radio = bassRadio;
    // Runs on the audio layer's threads: copy, post, return.
    m_channel->setSync([=](engine::SyncType type, std::int64_t value, const QByteArray& data) {
        Event event;
        event.serial = serial;
        event.value = value;
        switch (type) {
        case engine::SyncType::End: event.kind = EventKind::StreamEnd; break;
        case engine::SyncType::SetPos:
            // For internet streams, position-set syncs are dropped here and never reach
            // SetPosSync.
            if (radio) {
                return;
            }
            event.kind = EventKind::StreamPosition;
            break;
        case engine::SyncType::Meta:
            event.kind = EventKind::StreamMeta;
            event.payload = data;
            break;
        case engine::SyncType::Free:
            // The stream is gone by the time this is drained: it goes to the
            // receiver that does not check the stream.
            event.kind = EventKind::Custom;
            event.value = kFreeNotice;
            dispatcher->post(noticeReceiver, std::move(event));
            return;
        }
        dispatcher->post(streamReceiver, std::move(event));
    });
}

void TBassDeck::Play(const QString& filename) {
    OpenFile(filename);
    // OpenFile with an empty name keeps the current pending URL, so this only records the wish to
    // play.
    if (Loaded && m_pendingUrl) {
        // Still connecting: it plays as soon as it is there.
        m_playWhenReady = true;
        Paused = false;
        Played = true;
        return;
    }
    if (!Loaded || !m_channel) {
        return;
    }
    // The argument is true unless resuming from a pause.
    if (m_channel->play(!Paused)) {
        Paused = false;
        Played = true;
        notify(Notice::Play, false);
    } else {
        ShowEngineMessage(Handle, message(kMsgPlayFailed) + QStringLiteral("\r\n") + BassErrorText(-7),
                          QStringLiteral("Error Play"), kMessageStyleWarning);
    }
}

void TBassDeck::Play(const QByteArray* stream) {
    OpenStream(stream);
    Play(QString());
}

void TBassDeck::OpenFile(const QString& filename) {
    if (!filename.isEmpty()) {
        bassMemory = false;
    }
    // An empty name while in memory mode keeps the memory block as the source.
    if (bassMemory) {
        return;
    }
    if (filename.size() >= 3) {
        // Reloads only when nothing is loaded or the name changed, so replaying the current file
        // keeps its channel.
        if (!Loaded || filename != Rfilename) {
            Rfilename = filename;
            LoadStream();
        }
    } else if (!Loaded && Rfilename.size() > 3) {
        LoadStream();
    }
}

void TBassDeck::OpenStream(const QByteArray* stream) {
    MemoryPointer = stream;
    bassMemory = true;
    LoadStream();
}

void TBassDeck::Pause() {
    if (!Loaded) {
        return;
    }
    // Pause toggles: on a paused engine it resumes through Play.
    if (Paused) {
        Play(QString());
        return;
    }
    if (m_pendingUrl) {
        m_playWhenReady = false;
        Paused = true;
        Played = false;
        return;
    }
    m_channel->pause();
    Paused = true;
    Played = false;
}

void TBassDeck::Stop() {
    if (!Loaded) {
        return;
    }
    bassRadio = false;
    if (m_channel) {
        m_channel->stop();
    }
    // Rewinding and the Stop notice come before the optional free, so the notice is queued ahead
    // of the free report.
    SetSecondsPosition(0);
    Paused = false;
    Played = false;
    notify(Notice::Stop, false);
    if (FreeOnStop) {
        FreeStream();
    }
}

void TBassDeck::Reset() {
    Loaded = false;
    Played = false;
    Paused = false;
    Rfilename.clear();
    FreeStream();
}

void TBassDeck::FreeStream() {
    // Skipped while a load is in progress, so the half-built state is not torn down.
    if (Busy) {
        return;
    }
    if (m_pendingUrl) {
        // Cancels the connection; its thread lets go at once.
        m_pendingUrl.reset();
        m_playWhenReady = false;
        Played = false;
        Paused = false;
    }
    Loaded = false;
    // A pending URL has Stream 0, so cancelling it ends here after Loaded is cleared.
    if (Stream == 0) {
        return;
    }
    Played = false;
    Paused = false;
    Stream = 0;
    if (m_channel) {
        m_channel->stop();
        // Dropping the last reference stops the output thread and fires FREE.
        m_channel.reset();
    }
}

// Returns -1 when not loaded, 2 when paused, 1 when playing and 0 when loaded but stopped; a
// connecting URL reports from the recorded Played and Paused flags.
int TBassDeck::Status() const {
    if (!Loaded) {
        return -1;
    }
    if (Paused) {
        return 2;
    }
    return Played ? 1 : 0;
}

double TBassDeck::SecondsPosition() const {
    if (!Loaded || !m_channel) {
        return 0;
    }
    return m_channel->bytesToSeconds(m_channel->position());
}

void TBassDeck::SetSecondsPosition(double seconds) {
    if (!Loaded || !m_channel) {
        return;
    }
    m_channel->setPosition(m_channel->secondsToBytes(seconds));
}

double TBassDeck::SecondsLength() const {
    if (!Loaded || !m_channel) {
        return 0;
    }
    const std::int64_t bytes = m_channel->length();
    // A negative length, as an unknown one is reported, is shown as 0 seconds.
    return bytes < 0 ? 0 : m_channel->bytesToSeconds(bytes);
}

std::int64_t TBassDeck::SecondsToBytes(double seconds) const {
    if (!Loaded || !m_channel) {
        return 0;
    }
    return m_channel->secondsToBytes(seconds);
}

QString TBassDeck::TimeLength() const { return SecondsToTimeText(SecondsLength()); }
QString TBassDeck::TimePosition() const { return SecondsToTimeText(SecondsPosition()); }

void TBassDeck::SetVolume(int value) {
    // For example 150 becomes 100, applied as a gain of 1.0; -5 becomes 0.
    Rvolume = std::clamp(value, 0, 100);
    if (Loaded && m_channel) {
        m_channel->setVolume(static_cast<float>(Rvolume) / 100.0f);
    }
}

int TBassDeck::kbps() const {
    if (!Loaded || !m_channel) {
        return 0;
    }
    const double length = SecondsLength();
    const std::int64_t size = m_channel->fileSize();
    // A live stream has neither a length nor a size: no rate rather than a
    // division by zero.
    if (!(length > 0) || size <= 0) {
        return 0;
    }
    // Bytes per second divided by 125 gives kilobits per second: 4,000,000 bytes over 250 s gives
    // 4e6 / 31250 = 128; the 0.5 rounds to the nearest integer.
    return static_cast<int>(static_cast<double>(size) / (length * 125.0) + 0.5);
}

int TBassDeck::kHz() const { return Loaded && m_channel ? m_channel->rate() : 0; }

int TBassDeck::Channels() const { return Status() < 0 || !m_channel ? 0 : m_channel->channels(); }

QString TBassDeck::ChannelsText() const {
    // Any count other than 1, including 0, reads as stereo.
    return Channels() == 1 ? QStringLiteral("mono") : QStringLiteral("stereo");
}

void TBassDeck::ChannelLevel(bool volume_calc) {
    Channel = {};
    if (!Played || !m_channel) {
        return;
    }
    const std::uint32_t level = m_channel->level();
    // The low 16 bits hold the left level and the high 16 bits the right: 0x40002000 gives right
    // 16384/32768 = 0.5 and left 8192/32768 = 0.25, and at volume 50 these scale to 0.25 and
    // 0.125.
    Channel.left = static_cast<double>(level & 0xFFFF) / 32768.0;
    Channel.right = static_cast<double>(level >> 16) / 32768.0;
    if (volume_calc) {
        Channel.left *= Rvolume / 100.0;
        Channel.right *= Rvolume / 100.0;
    }
}

std::array<float, 256> TBassDeck::FFT512() const {
    std::array<float, 256> out{};
    if (m_channel) {
        m_channel->fft512(&out);
    }
    return out;
}

void TBassDeck::ProcessPause() {
    // A position of -1 marks that there is nothing to restore, as for a radio stream or when
    // nothing is loaded.
    if (Loaded && !bassRadio) {
        ProcessPosition = SecondsPosition();
        ProcessState = Status();
    } else {
        ProcessPosition = -1.0;
    }
    FreeStream();
}

void TBassDeck::ProcessContinue() {
    if (Loaded || ProcessPosition < 0) {
        return;
    }
    LoadStream();
    if (!Loaded || bassRadio) {
        return;
    }
    SetSecondsPosition(ProcessPosition);
    // Paused is set so that Play resumes rather than restarts; any saved state other than 1 is
    // left paused at the saved position.
    Paused = true;
    if (ProcessState == 1) {
        Play(QString());
    }
}

void TBassDeck::LoadStream() {
    if (Busy) {
        return;
    }
    // Freed before Busy is set, because FreeStream does nothing while Busy.
    FreeStream();
    Busy = true;
    Loaded = false;
    bassRadio = false;
    std::shared_ptr<engine::Channel> channel;
    if (bassMemory) {
        if (MemoryPointer != nullptr) {
            channel = engine::createMemoryStream(*MemoryPointer, FloatFlag);
        } else {
            // With no block, streamCreated below gets a null channel and shows the error.
            engine::setLastError(engine::kErrIllParam);
        }
    } else {
        if (Rfilename.size() < 4) {
            Busy = false;
            return;
        }
        const QString first4 = Rfilename.left(4).toLower();
        const QString ext = extensionPart(Rfilename).toLower();
        // Matched case-insensitively on the first four characters, so both http and https URLs
        // take this path.
        if (first4 == u"http") {
            title = QStringLiteral("Loading ...");
            bassRadio = true;
            notify(Notice::TitleChange, false);
            // The connection, the pre-buffer and the codec's headers take
            // from a moment to many seconds: they happen on a thread of the
            // layer, and the rest of the loading when it reports back. The
            // token tells a report of an open that was given up meanwhile.
            const std::uint64_t token = ++m_urlToken;
            EventDispatcher* dispatcher = &m_dispatcher;
            const ReceiverId receiver = m_notices.id();
            m_pendingUrl = engine::openUrlStreamAsync(
                Rfilename, FloatFlag | engine::kStreamAutoFree, [dispatcher, receiver, token] {
                    Event event;
                    event.kind = EventKind::Custom;
                    event.value = kUrlOpenedNotice;
                    event.serial = token;
                    dispatcher->post(receiver, std::move(event));
                });
            // A started open leaves the engine Loaded with no channel and Stream 0 until urlOpened
            // runs.
            if (m_pendingUrl) {
                Busy = false;
                Loaded = true;
                Played = false;
                Paused = false;
                m_playWhenReady = false;
                return;
            }
            // The open could not even start: set the title to the URL, then fall through to the
            // failure message in streamCreated.
            MetaSync();
        } else {
            if (!QFileInfo(Rfilename).isFile()) {
                ShowEngineMessage(Handle, message(kMsgFileMissing) + Rfilename, QStringLiteral("Error"),
                                  kMessageStyleWarning);
                Busy = false;
                return;
            }
            if (occursIn(ext, QString::fromUtf16(kMusicExts))) {
                // Tracker music is loaded without FloatFlag, while stream files below use it.
                channel = engine::loadMusic(Rfilename, UnicodeFlag | engine::kMusicPrescan);
            } else if (occursIn(ext, QString::fromUtf16(kStreamExts) + PluginExts)) {
                channel = engine::createFileStream(Rfilename, FloatFlag | UnicodeFlag);
            } else {
                ShowEngineMessage(Handle, message(kMsgTypeNotSupported) + Rfilename, QStringLiteral("Error"),
                                  kMessageStyleWarning);
                Busy = false;
                return;
            }
        }
    }
    streamCreated(std::move(channel));
}

void TBassDeck::urlOpened(std::uint64_t token) {
    // Comparing against m_urlToken rejects a report from an open that a later LoadStream replaced.
    if (!m_pendingUrl || token != m_urlToken) {
        return;  // given up (stopped, replaced) before it reported
    }
    int error = engine::kOk;
    QString detail;
    std::shared_ptr<engine::Channel> channel = m_pendingUrl->take(&error, &detail);
    m_pendingUrl.reset();
    const bool play = m_playWhenReady;
    m_playWhenReady = false;
    Loaded = false;
    Played = false;
    Paused = false;
    // Busy is held through the rest of the loading, as in LoadStream, until streamCreated clears
    // it.
    Busy = true;
    // The layer's error belongs to the thread that opened the stream.
    engine::setLastError(error);
    engine::setLastErrorDetail(detail);
    m_channel = channel;
    Stream = channel ? channel->handle() : 0;
    MetaSync();
    streamCreated(std::move(channel));
    StreamOpened();
    // Play runs only if a channel actually came, and only if Play was asked for while connecting
    // and not paused since.
    if (play && Loaded) {
        Play(QString());
    }
}

void TBassDeck::streamCreated(std::shared_ptr<engine::Channel> channel) {
    m_channel = channel;
    Stream = channel ? channel->handle() : 0;
    // A null channel also lands here, so every failed creation shows one message and leaves
    // nothing loaded.
    if (Stream == 0) {
        ShowEngineMessage(Handle, message(kMsgStreamFailed) + BassErrorText(-7),
                          QStringLiteral("Error BASS_StreamCreateFile"), kMessageStyleWarning);
        Busy = false;
        bassRadio = false;
        return;
    }
    Busy = false;
    Loaded = true;
    // Reapplies the deck's volume to the new channel, which starts at its own default.
    SetVolume(Rvolume);
    // Needs Stream already set, since the syncs capture it as their stamp.
    installSyncs();
    if (!bassMemory) {
        ReadID3v1();
    }
    // Posted stream-bound, so a stream replaced before the drain never announces itself.
    notify(Notice::Ready, true);
    if (!bassMemory && OnTitleChange) {
        notify(Notice::TitleChange, true);
    }
}

void TBassDeck::ReadID3v1() {
    std::memset(&IDv1Tag, 0, sizeof IDv1Tag);
    // Radio streams and missing channels keep an all-zero tag and leave title untouched.
    if (bassRadio || !m_channel) {
        return;
    }
    const QByteArray record = m_channel->id3v1();
    if (record.size() == 128) {
        std::memcpy(&IDv1Tag, record.constData(), 128);
        const QString artist = id3Field(IDv1Tag.artist, 30);
        const QString songTitle = id3Field(IDv1Tag.title, 30);
        // Both fields need at least two characters, otherwise the title falls back to the file
        // name.
        if (artist.size() >= 2 && songTitle.size() >= 2) {
            title = artist + QStringLiteral(" - ") + songTitle;
        } else {
            title = fileNamePart(Rfilename);
        }
    } else {
        // Marks that no tag was found, so the tag is not left blank.
        std::memcpy(IDv1Tag.id, "non", 3);
        title = fileNamePart(Rfilename);
    }
}

void TBassDeck::MetaSync(const QByteArray* meta) {
    title = Rfilename;
    const QByteArray bytes = meta != nullptr ? *meta : (m_channel ? m_channel->meta() : QByteArray());
    if (!bytes.isEmpty()) {
        // The title's own bytes decide how it is decoded: stations send
        // UTF-8, Latin-1 or Windows-1251 without saying which.
        const std::optional<QString> streamTitle = engine::streamTitleText(bytes, RadioTitleUnicode);
        if (!streamTitle) {
            // An unreadable title leaves title at Rfilename, with no TitleChange sent.
            return;
        }
        // A title shorter than two characters after trimming falls back to the file or URL name.
        title = streamTitle->trimmed().size() < 2 ? Rfilename : *streamTitle;
    }
    if (meta != nullptr) {
        // A non-null meta means we are already inside the dispatcher's drain, so the handler is
        // called directly; otherwise a notice is posted.
        raise(Notice::TitleChange);  // already on the dispatcher's drain
    } else {
        notify(Notice::TitleChange, false);
    }
}

void TBassDeck::EndSync() {
    Stop();
    // Queued behind what Stop queued, so the window hears of the stop and the
    // freeing before the end.
    notify(Notice::EndPlay, false);
}

void TBassDeck::SetPosSync() {
    raise(Notice::ChangePosition);
    // Reapplies the deck's volume after a seek unless a volume slide is running.
    if (m_channel && !m_channel->isVolumeSliding()) {
        SetVolume(Rvolume);
    }
}

void TBassDeck::FreeSync() {
    // Loaded survives a free report only while some stream is current, for example when a new one
    // loaded before this old report drained.
    Loaded = Stream != 0 && Loaded;
    raise(Notice::Free);
}

}  // namespace quira
