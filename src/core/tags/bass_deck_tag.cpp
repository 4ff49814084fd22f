/*
 * Fills a flat tag record from the calls of the TAudioGenie3 base and writes it, or a cover
 * picture, back to the file last loaded. LoadFile() analyses a file and copies the base's getters
 * into `tag`, recording the path, the format and whether Title and Artist are set. SaveToFile(),
 * AUDIOPictureExtract() and SavePictureByFile() all act on that remembered state, so each needs a
 * successful LoadFile() first. Free helpers shorten years, round durations, test picture MIME
 * types and map ID3v1 genre names to their indices.
 */
#include "core/tags/bass_deck_tag.h"

#include <QBuffer>
#include <limits>

#include "core/common/text_codec.h"
#include "core/tags/regular_file.h"

namespace quira {
namespace {

// Space and every C0 control character count as trimmable; nothing above U+0020 does.
bool isTrimmed(QChar c) {
    return c.unicode() <= 0x20;
}

// Strips trimmable characters from both ends with two indices rather than QString::trimmed(),
// which keeps controls that are not whitespace such as U+0001; text made only of trimmable
// characters gives an empty string.
QString trimControls(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text[begin])) {
        ++begin;
    }
    while (end > begin && isTrimmed(text[end - 1])) {
        --end;
    }
    return text.mid(begin, end - begin);
}

}  // namespace

TBassTag::TBassTag() = default;

void TBassTag::LoadFile(const QString& filename) {
    m_lastFile = filename;
    // Both flags are cleared first so a failed analysis leaves Loaded() and TagExists() false,
    // while `tag` keeps its old contents.
    m_loaded = false;
    m_tagExists = false;
    // The getters below take no file argument and read what this analysis left in the base, so
    // they must come after it.
    m_fileFormat = AUDIOAnalyzeFileW(filename);
    if (m_fileFormat == TAudioFormatID::UNKNOWN) {
        return;
    }
    m_loaded = true;
    tag.BitRate = AUDIOGetBitrateW();
    tag.Album = AUDIOGetAlbumW();
    tag.Artist = AUDIOGetArtistW();
    tag.Comment = AUDIOGetCommentW();
    tag.Composer = AUDIOGetComposerW();
    // The duration arrives in milliseconds and is stored as whole seconds, rounded half to even.
    tag.Duration = RoundDuration(durationMilliseconds());
    tag.FileSize = AUDIOGetFileSizeW();
    tag.Genre = AUDIOGetGenreW();
    tag.SampleRate = AUDIOGetSampleRateW();
    tag.Title = AUDIOGetTitleW();
    tag.Track = AUDIOGetTrackW();
    // Only the first 4 characters of the year are kept; SaveToFile() relies on this to tell an
    // untouched year from an edited one.
    tag.Year = ShortYear(AUDIOGetYearW());
    tag.Channels = AUDIOGetChannelsW();
    tag.ChannelMode = AUDIOGetChannelModeW();
    // TagExists() means only that Title and Artist are both non-blank after trimming;
    // AUDIOPictureExtract() uses it as one of its gates.
    m_tagExists = HasTitleAndArtist(tag);
}

bool TBassTag::SaveToFile(QString* error) {
    // The path is checked again at save time because the file may have been removed, or replaced
    // by something that is not a regular file, since LoadFile().
    if (!m_loaded || !tags::isRegularFile(m_lastFile)) {
        if (error != nullptr) {
            *error = m_lastFile + QStringLiteral(": no tags loaded from this file, or it is gone");
        }
        return false;
    }
    // The setters take no path; AUDIOSaveChangesToFileW below is the one call here that names the
    // file to write.
    AUDIOSetAlbumW(tag.Album);
    AUDIOSetArtistW(tag.Artist);
    AUDIOSetCommentW(tag.Comment);
    AUDIOSetComposerW(tag.Composer);
    AUDIOSetGenreW(tag.Genre);
    AUDIOSetTitleW(tag.Title);
    AUDIOSetTrackW(tag.Track);
    // The record holds only the first 4 characters of the year; when the
    // caller left them alone the file keeps its full text ("2021-05-04").
    const QString year = ShortYear(tag.Year);
    // tag.Year is shortened again in case a caller stored a longer text: record "2021" against
    // file "2021-05-04" writes "2021-05-04", while a record of "2022" or "2022-01-01" writes
    // "2022".
    AUDIOSetYearW(year == ShortYear(AUDIOGetYearW()) ? AUDIOGetYearW() : year);
    // On failure the reason is taken from the base's lastError().
    const bool ok = AUDIOSaveChangesToFileW(m_lastFile);
    if (!ok && error != nullptr) {
        *error = lastError();
    }
    return ok;
}

bool TBassTag::PictureSupport() const {
    // Requires a successful load, and only MPEG, WMA and FLAC files pass.
    return m_loaded &&
           (m_fileFormat == TAudioFormatID::MPEG || m_fileFormat == TAudioFormatID::WMA ||
            m_fileFormat == TAudioFormatID::FLAC);
}

QString TBassTag::AUDIOPictureExtract(QByteArray* img) {
    const QString none = QStringLiteral("none");
    // `img` is emptied up front so every "none" return below leaves it empty, as long as it is not
    // null.
    if (img != nullptr) {
        img->clear();
    }
    if (!PictureSupport() || img == nullptr) {
        return none;
    }
    // Also returns "none" when the file has no ID3v2 tag and Title or Artist is blank, for FLAC
    // and WMA files as well.
    if (!ID3V2ExistsW() && !m_tagExists) {
        return none;
    }
    QString mime;
    std::int32_t size = 0;
    // Index 1 selects the first picture; the default branch is WMA because PictureSupport() admits
    // only these three formats.
    switch (m_fileFormat) {
        case TAudioFormatID::MPEG:
            mime = ID3V2GetPictureMimeW(1).toLower();
            size = ID3V2GetPictureSizeW(1);
            break;
        case TAudioFormatID::FLAC:
            mime = FLACGetPictureMimeW(1).toLower();
            size = FLACGetPictureSizeW(1);
            break;
        default:
            mime = WMAGetPictureMimeW(1).toLower();
            size = WMAGetPictureSizeW(1);
            break;
    }
    // A non-positive size or a MIME type without jpeg, jpg or png yields "none" before any buffer
    // is allocated.
    if (size <= 0 || !IsPictureMime(mime)) {
        return none;
    }
    // The buffer is sized from the reported size, and the copy must return exactly that count; a
    // short or failed copy empties `img`, so no partial picture is returned.
    img->resize(size);
    std::int32_t copied = 0;
    switch (m_fileFormat) {
        case TAudioFormatID::MPEG:
            copied = ID3V2GetPictureArrayW(img->data(), size, 1);
            break;
        case TAudioFormatID::FLAC:
            copied = FLACGetPictureArrayW(img->data(), size, 1);
            break;
        default:
            copied = WMAGetPictureArrayW(img->data(), size, 1);
            break;
    }
    if (copied != size) {
        img->clear();
        return none;
    }
    return mime;
}

bool TBassTag::SavePictureByFile(const QString& fileImage, bool asLink, QString* error) {
    // Stores the reason when the caller asked for one and returns false, so each failure path
    // stays one line.
    auto failed = [&](const QString& reason) {
        if (error != nullptr) {
            *error = reason;
        }
        return false;
    };
    if (!PictureSupport()) {
        return failed(m_lastFile + QStringLiteral(": this file cannot hold pictures"));
    }
    if (!tags::isRegularFile(fileImage)) {
        return failed(fileImage + QStringLiteral(": no such image file"));
    }
    // For MPEG and FLAC, -1 requests a link and 0 requests embedded bytes; the WMA branch passes 1
    // whatever asLink says.
    const std::int32_t link = asLink ? -1 : 0;
    bool ok = false;
    switch (m_fileFormat) {
        case TAudioFormatID::MPEG:
            // With && the file is written only when the picture was added; if either step fails,
            // lastError() becomes the reason. The picture gets type OTHER and an empty
            // description.
            ok = ID3V2AddPictureFileW(fileImage, QString(), TPictureType::OTHER, link) &&
                 ID3V2SaveChangesToFileW(m_lastFile);
            break;
        case TAudioFormatID::FLAC:
            ok = FLACAddPictureFileW(fileImage, QString(), TPictureType::OTHER, link) &&
                 FLACSaveChangesToFileW(m_lastFile);
            break;
        default:
            ok = WMAAddPictureFileW(fileImage, QString(), TPictureType::OTHER, 1) &&
                 WMASaveChangesToFileW(m_lastFile);
            break;
    }
    return ok ? true : failed(lastError());
}

bool HasTitleAndArtist(const TBassTagStruct& tag) {
    return !trimControls(tag.Title).isEmpty() && !trimControls(tag.Artist).isEmpty();
}

bool IsPictureMime(QStringView text) {
    // A plain case-sensitive substring test, so "image/jpeg" and "image/png" pass but "IMAGE/PNG"
    // fails unless it is lowercased first.
    return text.contains(u"jpeg") || text.contains(u"jpg") || text.contains(u"png");
}

QString ShortYear(const QString& year) {
    // The cut works on encoded bytes, so it keeps 4 bytes of the legacy code page rather than 4
    // QChars; for example "2021-05-04" becomes "2021".
    const LegacyCodePage codePage = defaultLegacyCodePage();
    return decodeLegacy(encodeLegacy(year, codePage).left(255).left(4), codePage);
}

std::int32_t RoundDuration(std::int64_t milliseconds) {
    // Zero and negative durations give 0.
    if (milliseconds <= 0) {
        return 0;
    }
    std::int64_t seconds = milliseconds / 1000;
    const std::int64_t rest = milliseconds % 1000;
    // Ties go to the even second: 2500 ms stays 2, 3500 ms becomes 4, and 2501 ms becomes 3.
    if (rest > 500 || (rest == 500 && seconds % 2 == 1)) {
        ++seconds;
    }
    // Clamped so that very long inputs saturate at the int32 maximum instead of wrapping.
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(seconds, std::numeric_limits<std::int32_t>::max()));
}

const QStringList& GenreNames() {
    // Built on the first call; C++ initialises the static only once even under concurrent calls,
    // and the returned reference stays valid for the program's life. A name's position in the list
    // is its genre index.
    static const QStringList names = {
        QStringLiteral("Blues"),
        QStringLiteral("Classic Rock"),
        QStringLiteral("Country"),
        QStringLiteral("Dance"),
        QStringLiteral("Disco"),
        QStringLiteral("Funk"),
        QStringLiteral("Grunge"),
        QStringLiteral("Hip-Hop"),
        QStringLiteral("Jazz"),
        QStringLiteral("Metal"),
        QStringLiteral("New Age"),
        QStringLiteral("Oldies"),
        QStringLiteral("Other"),
        QStringLiteral("Pop"),
        QStringLiteral("R&B"),
        QStringLiteral("Rap"),
        QStringLiteral("Reggae"),
        QStringLiteral("Rock"),
        QStringLiteral("Techno"),
        QStringLiteral("Industrial"),
        QStringLiteral("Alternative"),
        QStringLiteral("Ska"),
        QStringLiteral("Death Metal"),
        QStringLiteral("Pranks"),
        QStringLiteral("Soundtrack"),
        QStringLiteral("Euro-Techno"),
        QStringLiteral("Ambient"),
        QStringLiteral("Trip-Hop"),
        QStringLiteral("Vocal"),
        QStringLiteral("Jazz+Funk"),
        QStringLiteral("Fusion"),
        QStringLiteral("Trance"),
        QStringLiteral("Classical"),
        QStringLiteral("Instrumental"),
        QStringLiteral("Acid"),
        QStringLiteral("House"),
        QStringLiteral("Game"),
        QStringLiteral("Sound Clip"),
        QStringLiteral("Gospel"),
        QStringLiteral("Noise"),
        QStringLiteral("AlternRock"),
        QStringLiteral("Bass"),
        QStringLiteral("Soul"),
        QStringLiteral("Punk"),
        QStringLiteral("Space"),
        QStringLiteral("Meditative"),
        QStringLiteral("Instrumental Pop"),
        QStringLiteral("Instrumental Rock"),
        QStringLiteral("Ethnic"),
        QStringLiteral("Gothic"),
        QStringLiteral("Darkwave"),
        QStringLiteral("Techno-Industrial"),
        QStringLiteral("Electronic"),
        QStringLiteral("Pop-Folk"),
        QStringLiteral("Eurodance"),
        QStringLiteral("Dream"),
        QStringLiteral("Southern Rock"),
        QStringLiteral("Comedy"),
        QStringLiteral("Cult"),
        QStringLiteral("Gangsta"),
        QStringLiteral("Top 40"),
        QStringLiteral("Christian Rap"),
        QStringLiteral("Pop/Funk"),
        QStringLiteral("Jungle"),
        QStringLiteral("Native American"),
        QStringLiteral("Cabaret"),
        QStringLiteral("New Wave"),
        QStringLiteral("Psychadelic"),
        QStringLiteral("Rave"),
        QStringLiteral("Showtunes"),
        QStringLiteral("Trailer"),
        QStringLiteral("Lo-Fi"),
        QStringLiteral("Tribal"),
        QStringLiteral("Acid Punk"),
        QStringLiteral("Acid Jazz"),
        QStringLiteral("Polka"),
        QStringLiteral("Retro"),
        QStringLiteral("Musical"),
        QStringLiteral("Rock & Roll"),
        QStringLiteral("Hard Rock"),
        QStringLiteral("Folk"),
        QStringLiteral("Folk-Rock"),
        QStringLiteral("National Folk"),
        QStringLiteral("Swing"),
        QStringLiteral("Fast Fusion"),
        QStringLiteral("Bebob"),
        QStringLiteral("Latin"),
        QStringLiteral("Revival"),
        QStringLiteral("Celtic"),
        QStringLiteral("Bluegrass"),
        QStringLiteral("Avantgarde"),
        QStringLiteral("Gothic Rock"),
        QStringLiteral("Progessive Rock"),
        QStringLiteral("Psychedelic Rock"),
        QStringLiteral("Symphonic Rock"),
        QStringLiteral("Slow Rock"),
        QStringLiteral("Big Band"),
        QStringLiteral("Chorus"),
        QStringLiteral("Easy Listening"),
        QStringLiteral("Acoustic"),
        QStringLiteral("Humour"),
        QStringLiteral("Speech"),
        QStringLiteral("Chanson"),
        QStringLiteral("Opera"),
        QStringLiteral("Chamber Music"),
        QStringLiteral("Sonata"),
        QStringLiteral("Symphony"),
        QStringLiteral("Booty Bass"),
        QStringLiteral("Primus"),
        QStringLiteral("Porn Groove"),
        QStringLiteral("Satire"),
        QStringLiteral("Slow Jam"),
        QStringLiteral("Club"),
        QStringLiteral("Tango"),
        QStringLiteral("Samba"),
        QStringLiteral("Folklore"),
        QStringLiteral("Ballad"),
        QStringLiteral("Power Ballad"),
        QStringLiteral("Rhythmic Soul"),
        QStringLiteral("Freestyle"),
        QStringLiteral("Duet"),
        QStringLiteral("Punk Rock"),
        QStringLiteral("Drum Solo"),
        QStringLiteral("A capella"),
        QStringLiteral("Euro-House"),
        QStringLiteral("Dance Hall"),
        QStringLiteral("Goa"),
        QStringLiteral("Drum & Bass"),
        QStringLiteral("Club-House"),
        QStringLiteral("Hardcore"),
        QStringLiteral("Terror"),
        QStringLiteral("Indie"),
        QStringLiteral("BritPop"),
        QStringLiteral("Afro-Punk"),
        QStringLiteral("Polsk Punk"),
        QStringLiteral("Beat"),
        QStringLiteral("Christian Gangsta Rap"),
        QStringLiteral("Heavy Metal"),
        QStringLiteral("Black Metal"),
        QStringLiteral("Crossover"),
        QStringLiteral("Contemporary Christian"),
        QStringLiteral("Christian Rock"),
        QStringLiteral("Merengue"),
        QStringLiteral("Salsa"),
        QStringLiteral("Trash Metal"),
        QStringLiteral("Anime"),
        QStringLiteral("JPop"),
        QStringLiteral("Synthpop"),
    };
    return names;
}

int GenreIndex(QStringView name) {
    const QStringList& names = GenreNames();
    for (qsizetype i = 0; i < names.size(); ++i) {
        // A linear, case-insensitive scan that returns the first match; for example "blues" gives
        // 0, and an unknown or empty name falls through to -1.
        if (name.compare(names[i], Qt::CaseInsensitive) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace quira
