/*
 * Makes one file at a time the object's current file through the TagLib backend, which is loaded
 * on first use, and caches its eight text fields and audio properties. Each analysis starts with
 * reset(), so a failed one leaves Kind::None. With that kind the setters are ignored and a save
 * fails. The setters only stage text in m_pending. AUDIOSaveChangesToFileW sends the backend just
 * the staged fields that differ from the cache, and copies them into the cache once the write
 * succeeded. Failures put a one-line reason in m_error.
 */
#include "core/tags/AudioGenie3.h"

#include <algorithm>
#include <limits>

#include "core/tags/regular_file.h"
#include "core/tags/tag_backend.h"

namespace quira {

namespace {

using Kind = TAudioGenie3::Kind;

// Maps the backend's finer Kind to the public format code. The four Ogg kinds all report
// OGGVORBIS, Wav and Aiff both report WAV, and no kind yields AAC.
TAudioFormatID formatOf(Kind kind) {
    switch (kind) {
        case Kind::Mpeg:
            return TAudioFormatID::MPEG;
        case Kind::Flac:
            return TAudioFormatID::FLAC;
        case Kind::OggVorbis:
        case Kind::OggOpus:
        case Kind::OggSpeex:
        case Kind::OggFlac:
            return TAudioFormatID::OGGVORBIS;
        case Kind::Asf:
            return TAudioFormatID::WMA;
        case Kind::Ape:
            return TAudioFormatID::MONKEY;
        case Kind::Wav:
        case Kind::Aiff:
            return TAudioFormatID::WAV;
        case Kind::Mpc:
            return TAudioFormatID::MPEGPLUS;
        case Kind::Mp4:
            return TAudioFormatID::MP4M4A;
        case Kind::TrueAudio:
            return TAudioFormatID::TTA;
        case Kind::WavPack:
            return TAudioFormatID::WAVPACK;
        case Kind::None:
            break;
    }
    // Only Kind::None, or a value outside the enum, gets here.
    return TAudioFormatID::UNKNOWN;
}

}  // namespace

// The name travels with the kind to the backend's read and save calls. UNKNOWN, or a code outside
// the enum, falls through to "UNKNOWN".
QString formatName(TAudioFormatID format) {
    switch (format) {
        case TAudioFormatID::UNKNOWN:
            break;
        case TAudioFormatID::MPEG:
            return QStringLiteral("MPEG");
        case TAudioFormatID::WMA:
            return QStringLiteral("WMA");
        case TAudioFormatID::MONKEY:
            return QStringLiteral("MONKEY");
        case TAudioFormatID::FLAC:
            return QStringLiteral("FLAC");
        case TAudioFormatID::WAV:
            return QStringLiteral("WAV");
        case TAudioFormatID::OGGVORBIS:
            return QStringLiteral("OGGVORBIS");
        case TAudioFormatID::MPEGPLUS:
            return QStringLiteral("MPEGPLUS");
        case TAudioFormatID::AAC:
            return QStringLiteral("AAC");
        case TAudioFormatID::MP4M4A:
            return QStringLiteral("MP4M4A");
        case TAudioFormatID::TTA:
            return QStringLiteral("TTA");
        case TAudioFormatID::WAVPACK:
            return QStringLiteral("WAVPACK");
    }
    return QStringLiteral("UNKNOWN");
}

QString tagSupportError() {
    QString error;
    // An empty result means the backend is available; otherwise the loader's reason is returned.
    return tags::tagBackend(&error) != nullptr ? QString() : error;
}

TAudioGenie3::TAudioGenie3() = default;

TAudioGenie3::~TAudioGenie3() = default;

// m_error is left alone here, so callers clear or set it themselves.
void TAudioGenie3::reset() {
    m_path.clear();
    m_format = TAudioFormatID::UNKNOWN;
    m_kind = Kind::None;
    m_fields.fill(QString());
    m_pending.fill(std::nullopt);
    m_channelMode.clear();
    m_bitrate = m_channels = m_sampleRate = 0;
    m_fileSize = m_durationMs = 0;
    m_hasId3v2 = false;
    m_pictures.fill(std::nullopt);
    for (auto& list : m_newPictures) {
        list.clear();
    }
}

bool TAudioGenie3::fail(const QString& reason) {
    // Returning false lets failing paths write return fail(...).
    m_error = reason;
    return false;
}

TAudioFormatID TAudioGenie3::AUDIOAnalyzeFileW(const QString& fileName) {
    // The fields are moved and compared slot by slot with the backend's arrays, so both enums must
    // list them in the same order.
    static_assert(FieldCount == tags::kFieldCount && int(Year) == int(tags::Year));
    reset();
    m_error.clear();
    // URLs, missing files, folders, FIFOs and empty files are settled before
    // the TagLib backend is loaded for them.
    qint64 size = 0;
    // Any "://" counts as a URL. Anything isRegularFile rejects, and a zero size, is refused
    // before the backend is loaded.
    if (fileName.contains(QStringLiteral("://")) || !tags::isRegularFile(fileName, &size) ||
        size == 0) {
        fail(QStringLiteral("not a readable file"));
        // reset() already ran, so this returns UNKNOWN with the kind at None.
        return m_format;
    }
    // Without the backend no file is recognised; the reason names the module.
    const tags::TagBackend* backend = tags::tagBackend(&m_error);
    tags::Analysis found;
    // On a failed analysis the reset state stands, including the empty path that picture reads
    // use.
    if (backend == nullptr || !backend->analyse(fileName, &found, &m_error)) {
        return m_format;
    }
    // The path is stored only on success. The picture reads later reopen this path.
    m_path = fileName;
    m_kind = found.kind;
    m_format = formatOf(found.kind);
    // Moves the backend's field texts into the cache slot for slot.
    std::move(found.fields.begin(), found.fields.end(), m_fields.begin());
    m_channelMode = found.channelMode;
    m_bitrate = found.bitrate;
    m_channels = found.channels;
    m_sampleRate = found.sampleRate;
    m_fileSize = found.fileSize;
    m_durationMs = found.durationMs;
    m_hasId3v2 = found.hasId3v2;
    return m_format;
}

QString TAudioGenie3::AUDIOGetTitleW() const {
    return m_fields[Title];
}
QString TAudioGenie3::AUDIOGetArtistW() const {
    return m_fields[Artist];
}
QString TAudioGenie3::AUDIOGetAlbumW() const {
    return m_fields[Album];
}
QString TAudioGenie3::AUDIOGetCommentW() const {
    return m_fields[Comment];
}
QString TAudioGenie3::AUDIOGetComposerW() const {
    return m_fields[Composer];
}
QString TAudioGenie3::AUDIOGetGenreW() const {
    return m_fields[Genre];
}
QString TAudioGenie3::AUDIOGetTrackW() const {
    return m_fields[Track];
}
QString TAudioGenie3::AUDIOGetYearW() const {
    return m_fields[Year];
}
QString TAudioGenie3::AUDIOGetChannelModeW() const {
    return m_channelMode;
}
std::int32_t TAudioGenie3::AUDIOGetBitrateW() const {
    return m_bitrate;
}
std::int32_t TAudioGenie3::AUDIOGetChannelsW() const {
    return m_channels;
}
std::int32_t TAudioGenie3::AUDIOGetSampleRateW() const {
    return m_sampleRate;
}
std::int32_t TAudioGenie3::AUDIOGetFileSizeW() const {
    // Sizes past the 32-bit range are clamped, so a 3,221,225,472-byte file reports 2,147,483,647.
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(m_fileSize, std::numeric_limits<std::int32_t>::max()));
}
float TAudioGenie3::AUDIOGetDurationW() const {
    // The stored milliseconds become seconds, so 215,500 ms reads as 215.5.
    return static_cast<float>(m_durationMs) / 1000.0F;
}
std::int64_t TAudioGenie3::durationMilliseconds() const {
    return m_durationMs;
}

void TAudioGenie3::setField(Field field, const QString& text) {
    // Staging needs an analysed file. Setting the same field twice keeps only the last text.
    if (m_kind != Kind::None) {
        m_pending[field] = text;
    }
}

void TAudioGenie3::AUDIOSetTitleW(const QString& text) {
    setField(Title, text);
}
void TAudioGenie3::AUDIOSetArtistW(const QString& text) {
    setField(Artist, text);
}
void TAudioGenie3::AUDIOSetAlbumW(const QString& text) {
    setField(Album, text);
}
void TAudioGenie3::AUDIOSetCommentW(const QString& text) {
    setField(Comment, text);
}
void TAudioGenie3::AUDIOSetComposerW(const QString& text) {
    setField(Composer, text);
}
void TAudioGenie3::AUDIOSetGenreW(const QString& text) {
    setField(Genre, text);
}
void TAudioGenie3::AUDIOSetTrackW(const QString& text) {
    setField(Track, text);
}
void TAudioGenie3::AUDIOSetYearW(const QString& text) {
    setField(Year, text);
}

bool TAudioGenie3::AUDIOSaveChangesToFileW(const QString& fileName) {
    m_error.clear();
    if (m_kind == Kind::None) {
        return fail(QStringLiteral("no audio file loaded"));
    }
    tags::FieldChanges changes;
    bool any = false;
    for (int field = 0; field < FieldCount; ++field) {
        // A field counts only when it was set and its text differs from the cache. Setting the
        // title to its current text changes nothing.
        if (m_pending[field] && *m_pending[field] != m_fields[field]) {
            changes[field] = m_pending[field];
            any = true;
        }
    }
    // Staged texts are dropped before the write, so they are lost on failure as well as on
    // success.
    m_pending.fill(std::nullopt);
    if (!any) {
        return true;  // nothing changed: the file is not rewritten
    }
    // A file was analysed, so the backend is there.
    const tags::TagBackend* backend = tags::tagBackend(&m_error);
    // The backend gets the kind, the target file and the format name, which is enough to pick the
    // TagLib file class.
    if (backend == nullptr ||
        !backend->saveFields({m_kind, fileName, formatName(m_format)}, changes, &m_error)) {
        return false;
    }
    // The cache follows the file only after a successful write, so a failed save leaves the old
    // texts readable.
    for (int field = 0; field < FieldCount; ++field) {
        if (changes[field]) {
            m_fields[field] = *changes[field];
        }
    }
    // After a successful save to an MPEG file, the object reports an ID3v2 tag from then on.
    if (m_kind == Kind::Mpeg) {
        m_hasId3v2 = true;
    }
    return true;
}

bool TAudioGenie3::ID3V2ExistsW() const {
    // Set by analysis and by successful saves. The file is not read again here.
    return m_hasId3v2;
}

}  // namespace quira
