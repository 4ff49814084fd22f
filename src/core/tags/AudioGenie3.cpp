#include "core/tags/AudioGenie3.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <limits>
#include <vector>

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/asffile.h>
#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/mpegproperties.h>
#include <taglib/tpropertymap.h>
#include <taglib/trueaudiofile.h>
#include <taglib/wavfile.h>

#include "core/tags/tag_files.h"
#include "core/tags/tag_io.h"

namespace quira {

using tags::fromTagString;
using tags::toTagString;

namespace {

// The property names of the text fields, in the order of the Field enum.
const char* const kPropertyKeys[] = {"TITLE",    "ARTIST", "ALBUM",       "COMMENT",
                                     "COMPOSER", "GENRE",  "TRACKNUMBER", "DATE"};

QString joined(const TagLib::StringList& values) {
    QString text;
    for (const TagLib::String& value : values) {
        if (!text.isEmpty()) {
            text += QStringLiteral("; ");
        }
        text += fromTagString(value);
    }
    return text;
}

QString channelModeText(const TagLib::File* file, int channels) {
    if (const auto* mpeg = dynamic_cast<const TagLib::MPEG::File*>(file)) {
        if (const auto* props = mpeg->audioProperties()) {
            switch (props->channelMode()) {
                case TagLib::MPEG::Header::Stereo:
                    return QStringLiteral("Stereo");
                case TagLib::MPEG::Header::JointStereo:
                    return QStringLiteral("Joint Stereo");
                case TagLib::MPEG::Header::DualChannel:
                    return QStringLiteral("Dual Channel");
                case TagLib::MPEG::Header::SingleChannel:
                    return QStringLiteral("Mono");
            }
        }
    }
    switch (channels) {
        case 0:
            return {};
        case 1:
            return QStringLiteral("Mono");
        case 2:
            return QStringLiteral("Stereo");
        default:
            return QStringLiteral("Multichannel");
    }
}

QString asfAttribute(const TagLib::ASF::Tag* tag, const char* name) {
    const TagLib::ASF::AttributeListMap& map = tag->attributeListMap();
    const auto it = map.find(name);
    if (it == map.end() || it->second.isEmpty()) {
        return {};
    }
    return fromTagString(it->second.front().toString());
}

void readAsfFallbacks(const TagLib::ASF::File* file, QString* comment, QString* year) {
    const TagLib::ASF::Tag* tag = file->tag();
    if (tag == nullptr) {
        return;
    }
    if (comment->isEmpty()) {
        *comment = asfAttribute(tag, "Description");
    }
    if (year->isEmpty()) {
        *year = asfAttribute(tag, "date");
    }
}

// The ffmpeg program writes WMA fields as plain attributes ("title",
// "Description", "date", ...) beside the standard ones, and its readers
// prefer them; a changed field must reach those copies too.
void updateAsfAliases(TagLib::ASF::Tag* tag, int field, const QString& text) {
    static const std::vector<std::vector<const char*>> aliases = {
        {"title", "Title"}, {"artist", "author", "Author"},
        {"album"},          {"Description", "description", "comment"},
        {"composer"},       {"genre"},
        {"track"},          {"date", "year"}};
    for (const char* alias : aliases[field]) {
        if (!tag->contains(alias)) {
            continue;
        }
        if (text.isEmpty()) {
            tag->removeItem(alias);
        } else {
            tag->setAttribute(alias, TagLib::ASF::Attribute(toTagString(text)));
        }
    }
}

bool hasId3v2(const TagLib::File* file) {
    if (const auto* f = dynamic_cast<const TagLib::MPEG::File*>(file))
        return f->hasID3v2Tag();
    if (const auto* f = dynamic_cast<const TagLib::FLAC::File*>(file))
        return f->hasID3v2Tag();
    if (const auto* f = dynamic_cast<const TagLib::RIFF::WAV::File*>(file))
        return f->hasID3v2Tag();
    if (const auto* f = dynamic_cast<const TagLib::RIFF::AIFF::File*>(file))
        return f->hasID3v2Tag();
    if (const auto* f = dynamic_cast<const TagLib::TrueAudio::File*>(file))
        return f->hasID3v2Tag();
    return false;
}

// MP3: write ID3v2 in the version the file already has (2.4 for a new tag),
// keep an ID3v1 or APE tag that was there up to date, never add one.
bool saveMpeg(TagLib::MPEG::File& file) {
    int tags = TagLib::MPEG::File::ID3v2;
    if (file.hasID3v1Tag()) {
        tags |= TagLib::MPEG::File::ID3v1;
    }
    if (file.hasAPETag()) {
        tags |= TagLib::MPEG::File::APE;
    }
    TagLib::ID3v2::Version version = TagLib::ID3v2::v4;
    if (file.hasID3v2Tag() && file.ID3v2Tag()->header()->majorVersion() == 3) {
        version = TagLib::ID3v2::v3;
    }
    return file.save(tags, TagLib::File::StripNone, version, TagLib::File::DoNotDuplicate);
}

}  // namespace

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

TAudioGenie3::TAudioGenie3() {
    tags::installId3v1TextHandler();
}

TAudioGenie3::~TAudioGenie3() = default;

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
    m_error = reason;
    return false;
}

TAudioFormatID TAudioGenie3::AUDIOAnalyzeFileW(const QString& fileName) {
    reset();
    m_error.clear();
    qint64 size = 0;
    tags::Id3v2Verdict verdict;
    // A URL, a folder or a FIFO is no tag file; opening a FIFO would block.
    if (fileName.contains(QStringLiteral("://")) || !tags::probeFile(fileName, &size, &verdict) ||
        size == 0 || verdict.refuse) {
        fail(QStringLiteral("not a readable file"));
        return m_format;
    }
    TagLib::FileRef ref;
    tags::OpenedFile opened;
    const TagLib::File* file = nullptr;
    if (!verdict.patches.empty()) {
        // Only MP3, FLAC and TTA files start with an ID3v2 tag.
        const QString suffix = QFileInfo(fileName).suffix().toLower();
        opened = tags::openTagFile(suffix == u"flac"  ? Kind::Flac
                                   : suffix == u"tta" ? Kind::TrueAudio
                                                      : Kind::Mpeg,
                                   fileName, true, verdict.patches);
        file = opened.file.get();
    } else {
        ref = TagLib::FileRef(QFile::encodeName(fileName).constData(), true,
                              TagLib::AudioProperties::Average);
        file = ref.file();
    }
    const Kind kind = tags::kindOf(file);
    if (file == nullptr || !file->isValid() || kind == Kind::None) {
        fail(QStringLiteral("not an audio file with tags"));
        return m_format;
    }
    // TagLib takes an empty or garbage file named .mp3, .wav, .ape or .mpc
    // for that format; without real audio it is no audio file (and must not
    // get a tag written into it).
    const TagLib::AudioProperties* audio = file->audioProperties();
    if (audio == nullptr || audio->sampleRate() <= 0) {
        fail(QStringLiteral("no audio in the file"));
        return m_format;
    }
    m_path = fileName;
    m_kind = kind;
    m_format = tags::formatOf(kind);
    m_fileSize = size;

    const TagLib::PropertyMap properties = file->properties();
    for (int field = 0; field < FieldCount; ++field) {
        const auto it = properties.find(kPropertyKeys[field]);
        if (it != properties.end()) {
            m_fields[field] = joined(it->second);
        }
    }
    // Other writers' names for the same fields: Vorbis comments often carry
    // the comment as DESCRIPTION, and the ffmpeg program writes WMA comments
    // and years as plain "Description" and "date" attributes.
    if (m_fields[Comment].isEmpty()) {
        const auto it = properties.find("DESCRIPTION");
        if (it != properties.end()) {
            m_fields[Comment] = joined(it->second);
        }
    }
    if (const auto* asf = dynamic_cast<const TagLib::ASF::File*>(file)) {
        readAsfFallbacks(asf, &m_fields[Comment], &m_fields[Year]);
    }
    m_bitrate = audio->bitrate();
    m_channels = audio->channels();
    m_sampleRate = audio->sampleRate();
    m_durationMs = std::max(0, audio->lengthInMilliseconds());
    m_channelMode = channelModeText(file, m_channels);
    m_hasId3v2 = hasId3v2(file);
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
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(m_fileSize, std::numeric_limits<std::int32_t>::max()));
}
float TAudioGenie3::AUDIOGetDurationW() const {
    return static_cast<float>(m_durationMs) / 1000.0F;
}
std::int64_t TAudioGenie3::durationMilliseconds() const {
    return m_durationMs;
}

void TAudioGenie3::setField(Field field, const QString& text) {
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
    std::array<std::optional<QString>, FieldCount> changes;
    bool any = false;
    for (int field = 0; field < FieldCount; ++field) {
        if (m_pending[field] && *m_pending[field] != m_fields[field]) {
            changes[field] = m_pending[field];
            any = true;
        }
    }
    m_pending.fill(std::nullopt);
    if (!any) {
        return true;  // nothing changed: the file is not rewritten
    }
    const Kind kind = m_kind;
    const bool ok = tags::editFileAtomically(
        fileName,
        [&](tags::FdStream& stream, QString* error) {
            if (!tags::defuseCopy(stream, error)) {
                return false;
            }
            const std::unique_ptr<TagLib::File> file = tags::openTagFile(kind, &stream);
            if (!file || !file->isValid()) {
                *error =
                    QStringLiteral("the file is no longer a %1 file").arg(formatName(m_format));
                return false;
            }
            // Merge into what the file holds: setProperties() drops every
            // field missing from the map it is given.
            TagLib::PropertyMap properties = file->properties();
            for (int field = 0; field < FieldCount; ++field) {
                if (!changes[field]) {
                    continue;
                }
                TagLib::String key = kPropertyKeys[field];
                // A comment read from DESCRIPTION is written back there.
                if (field == Comment && !properties.contains(key) &&
                    properties.contains("DESCRIPTION")) {
                    key = "DESCRIPTION";
                }
                if (changes[field]->isEmpty()) {
                    properties.erase(key);
                } else {
                    properties.replace(key, TagLib::StringList(toTagString(*changes[field])));
                }
            }
            file->setProperties(properties);
            if (auto* asf = dynamic_cast<TagLib::ASF::File*>(file.get())) {
                for (int field = 0; field < FieldCount; ++field) {
                    if (changes[field]) {
                        updateAsfAliases(asf->tag(), field, *changes[field]);
                    }
                }
            }
            auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file.get());
            const bool saved = mpeg != nullptr ? saveMpeg(*mpeg) : file->save();
            if (!saved) {
                *error = QStringLiteral("the tags could not be written");
            }
            return saved;
        },
        &m_error);
    if (!ok) {
        return false;
    }
    for (int field = 0; field < FieldCount; ++field) {
        if (changes[field]) {
            m_fields[field] = *changes[field];
        }
    }
    if (m_kind == Kind::Mpeg) {
        m_hasId3v2 = true;
    }
    return true;
}

bool TAudioGenie3::ID3V2ExistsW() const {
    return m_hasId3v2;
}

}  // namespace quira
