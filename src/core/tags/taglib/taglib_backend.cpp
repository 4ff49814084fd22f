// The TagLib half of TAudioGenie3: analysing a file and writing its text
// fields (the pictures are in taglib_pictures.cpp), and the module's entry.

#include "core/tags/taglib/taglib_backend.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <iterator>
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

#include "core/tags/taglib/tag_files.h"
#include "core/tags/taglib/tag_io.h"

namespace quira::tags {
namespace {

// The property names of the text fields, in the order of TagField.
const char* const kPropertyKeys[] = {"TITLE",    "ARTIST", "ALBUM",       "COMMENT",
                                     "COMPOSER", "GENRE",  "TRACKNUMBER", "DATE"};
static_assert(std::size(kPropertyKeys) == kFieldCount);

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

bool TagLibBackend::analyse(const QString& fileName, Analysis* out, QString* error) const {
    *out = Analysis();
    qint64 size = 0;
    Id3v2Verdict verdict;
    // A URL, a folder or a FIFO is no tag file; opening a FIFO would block.
    if (fileName.contains(QStringLiteral("://")) || !probeFile(fileName, &size, &verdict) ||
        size == 0 || verdict.refuse) {
        *error = QStringLiteral("not a readable file");
        return false;
    }
    TagLib::FileRef ref;
    OpenedFile opened;
    const TagLib::File* file = nullptr;
    if (!verdict.patches.empty()) {
        // Only MP3, FLAC and TTA files start with an ID3v2 tag.
        const QString suffix = QFileInfo(fileName).suffix().toLower();
        opened = openTagFile(suffix == u"flac"  ? Kind::Flac
                             : suffix == u"tta" ? Kind::TrueAudio
                                                : Kind::Mpeg,
                             fileName, true, verdict.patches);
        file = opened.file.get();
    } else {
        ref = TagLib::FileRef(QFile::encodeName(fileName).constData(), true,
                              TagLib::AudioProperties::Average);
        file = ref.file();
    }
    const Kind kind = kindOf(file);
    if (file == nullptr || !file->isValid() || kind == Kind::None) {
        *error = QStringLiteral("not an audio file with tags");
        return false;
    }
    // TagLib takes an empty or garbage file named .mp3, .wav, .ape or .mpc
    // for that format; without real audio it is no audio file (and must not
    // get a tag written into it).
    const TagLib::AudioProperties* audio = file->audioProperties();
    if (audio == nullptr || audio->sampleRate() <= 0) {
        *error = QStringLiteral("no audio in the file");
        return false;
    }
    out->kind = kind;
    out->fileSize = size;

    const TagLib::PropertyMap properties = file->properties();
    for (int field = 0; field < kFieldCount; ++field) {
        const auto it = properties.find(kPropertyKeys[field]);
        if (it != properties.end()) {
            out->fields[field] = joined(it->second);
        }
    }
    // Other writers' names for the same fields: Vorbis comments often carry
    // the comment as DESCRIPTION, and the ffmpeg program writes WMA comments
    // and years as plain "Description" and "date" attributes.
    if (out->fields[Comment].isEmpty()) {
        const auto it = properties.find("DESCRIPTION");
        if (it != properties.end()) {
            out->fields[Comment] = joined(it->second);
        }
    }
    if (const auto* asf = dynamic_cast<const TagLib::ASF::File*>(file)) {
        readAsfFallbacks(asf, &out->fields[Comment], &out->fields[Year]);
    }
    out->bitrate = audio->bitrate();
    out->channels = audio->channels();
    out->sampleRate = audio->sampleRate();
    out->durationMs = std::max(0, audio->lengthInMilliseconds());
    out->channelMode = channelModeText(file, out->channels);
    out->hasId3v2 = hasId3v2(file);
    return true;
}

bool editTagFile(const TagTarget& target, QString* error,
                 const std::function<bool(TagLib::File& file, QString* why)>& edit) {
    return editFileAtomically(
        target.path,
        [&](FdStream& stream, QString* why) {
            if (!defuseCopy(stream, why)) {
                return false;
            }
            const std::unique_ptr<TagLib::File> file = openTagFile(target.kind, &stream);
            if (!file || !file->isValid()) {
                *why = QStringLiteral("the file is no longer a %1 file").arg(target.formatName);
                return false;
            }
            return edit(*file, why);
        },
        error);
}

bool TagLibBackend::saveFields(const TagTarget& target, const FieldChanges& changes,
                               QString* error) const {
    return editTagFile(target, error, [&](TagLib::File& file, QString* why) {
        // Merge into what the file holds: setProperties() drops every
        // field missing from the map it is given.
        TagLib::PropertyMap properties = file.properties();
        for (int field = 0; field < kFieldCount; ++field) {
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
        file.setProperties(properties);
        if (auto* asf = dynamic_cast<TagLib::ASF::File*>(&file)) {
            for (int field = 0; field < kFieldCount; ++field) {
                if (changes[field]) {
                    updateAsfAliases(asf->tag(), field, *changes[field]);
                }
            }
        }
        auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(&file);
        const bool saved = mpeg != nullptr ? saveMpeg(*mpeg) : file.save();
        if (!saved) {
            *why = QStringLiteral("the tags could not be written");
        }
        return saved;
    });
}

}  // namespace quira::tags

// The module's entry point, the one symbol of ours it exports.
extern "C" __attribute__((visibility("default"))) const quira::tags::TagBackend*
quira_taglib_backend_create(int abi, const quira::tags::TagHost* host) {
    if (abi != quira::tags::kTagBackendAbi || host == nullptr || host->decodeId3v1 == nullptr ||
        host->encodeId3v1 == nullptr) {
        return nullptr;
    }
    static const quira::tags::TagLibBackend backend{};
    quira::tags::installId3v1TextHandler(host);
    return &backend;
}
