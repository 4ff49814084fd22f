#pragma once
// TAudioGenie3: the tag-library binding over TagLib.
//
// One object works on one file at a time: AUDIOAnalyzeFileW() makes a file
// the object's current file and reads its text fields and audio properties;
// every other call acts on that file. Objects never share state, so two
// objects (the playlist's and the tag editor's) can hold different files and
// each write reaches its own file.
//
// Reading: the text fields come from whichever tag of the file carries them
// (for MP3 the ID3v2 tag first, then APE, then ID3v1; ID3v1 text is decoded
// as UTF-8 when valid, else in the legacy code page of text_codec.h).
// Pictures are read only when first asked for.
//
// Writing: the AUDIOSet*W calls and the Add*PictureFileW calls only record
// changes; the matching Save*ChangesToFileW call writes them through a copy
// of the file that replaces the original only when everything went well
// (tag_io.h). Fields whose text did not change are left in the file as they
// are, so unchanged multi-value fields and full dates survive. Failures come
// back as false with a one-line reason in lastError().
//
// Broken or hostile files are read as far as TagLib can; compressed ID3v2
// frames that would inflate past 64 MB are kept from TagLib
// (taglib/id3v2_scan.h); empty files and files without audio count as
// unrecognised. Nothing throws.
//
// TagLib itself lives in a module loaded on the first file analysed
// (tag_backend.h), so a player that reads no tag never maps it. When the
// module cannot be loaded every file is unrecognised, and lastError() names
// the module and what the loader said.
// Threads: the UI thread only; no globals apart from TagLib's ID3v1 text
// handler, installed once by the module.

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace quira {

enum class TAudioFormatID : std::uint8_t {
    UNKNOWN = 0,
    MPEG = 1,
    WMA = 2,
    MONKEY = 3,
    FLAC = 4,
    WAV = 5,
    OGGVORBIS = 6,  // also Opus, Speex and FLAC in Ogg
    MPEGPLUS = 7,
    AAC = 8,
    MP4M4A = 9,
    TTA = 10,
    WAVPACK = 11,
};

// The name of a format code ("MPEG", "OGGVORBIS", ...).
QString formatName(TAudioFormatID format);

// Empty when tags can be read and written; else the one-line reason (the
// TagLib module could not be loaded). Loads the module if nothing did yet.
QString tagSupportError();

// ID3v2 picture types; only OTHER is used by the player.
enum class TPictureType : std::uint8_t { OTHER = 0, FRONT_COVER = 3 };

class TAudioGenie3 {
public:
    TAudioGenie3();
    virtual ~TAudioGenie3();
    TAudioGenie3(const TAudioGenie3&) = delete;
    TAudioGenie3& operator=(const TAudioGenie3&) = delete;

    // Makes `fileName` the current file. UNKNOWN when the file is missing, not
    // a regular file, a URL or not an audio file TagLib recognises; pending
    // changes of the previous file are dropped either way.
    TAudioFormatID AUDIOAnalyzeFileW(const QString& fileName);

    QString AUDIOGetTitleW() const;
    QString AUDIOGetArtistW() const;
    QString AUDIOGetAlbumW() const;
    QString AUDIOGetCommentW() const;
    QString AUDIOGetComposerW() const;
    QString AUDIOGetGenreW() const;
    QString AUDIOGetTrackW() const;
    QString AUDIOGetYearW() const;
    QString AUDIOGetChannelModeW() const;
    std::int32_t AUDIOGetBitrateW() const;  // kbit/s
    std::int32_t AUDIOGetChannelsW() const;
    std::int32_t AUDIOGetSampleRateW() const;  // Hz
    std::int32_t AUDIOGetFileSizeW() const;    // bytes, clamped to the 32-bit range
    float AUDIOGetDurationW() const;           // seconds
    std::int64_t durationMilliseconds() const;

    void AUDIOSetTitleW(const QString& text);
    void AUDIOSetArtistW(const QString& text);
    void AUDIOSetAlbumW(const QString& text);
    void AUDIOSetCommentW(const QString& text);
    void AUDIOSetComposerW(const QString& text);
    void AUDIOSetGenreW(const QString& text);
    void AUDIOSetTrackW(const QString& text);
    void AUDIOSetYearW(const QString& text);
    // Writes the changed text fields into `fileName` (normally the current file).
    bool AUDIOSaveChangesToFileW(const QString& fileName);

    bool ID3V2ExistsW() const;

    // Pictures, first one at index 1. MIME "" and size 0 when there is none.
    QString ID3V2GetPictureMimeW(std::int16_t index);
    std::int32_t ID3V2GetPictureSizeW(std::int16_t index);
    // Copies at most `size` bytes; returns the number copied.
    std::int32_t ID3V2GetPictureArrayW(char* buffer, std::int32_t size, std::int16_t index);
    // `link` -1 stores a link to the image file instead of its bytes.
    bool ID3V2AddPictureFileW(const QString& imageFile, const QString& description,
                              TPictureType type, std::int32_t link);
    bool ID3V2SaveChangesToFileW(const QString& fileName);

    QString FLACGetPictureMimeW(std::int16_t index);
    std::int32_t FLACGetPictureSizeW(std::int16_t index);
    std::int32_t FLACGetPictureArrayW(char* buffer, std::int32_t size, std::int16_t index);
    bool FLACAddPictureFileW(const QString& imageFile, const QString& description,
                             TPictureType type, std::int32_t link);
    bool FLACSaveChangesToFileW(const QString& fileName);

    QString WMAGetPictureMimeW(std::int16_t index);
    std::int32_t WMAGetPictureSizeW(std::int16_t index);
    std::int32_t WMAGetPictureArrayW(char* buffer, std::int32_t size, std::int16_t index);
    bool WMAAddPictureFileW(const QString& imageFile, const QString& description, TPictureType type,
                            std::int16_t index);
    bool WMASaveChangesToFileW(const QString& fileName);

    // The reason of the last failed call, one line.
    QString lastError() const { return m_error; }

    // Which TagLib file class the current file needs (finer than the format code).
    enum class Kind : std::uint8_t {
        None,
        Mpeg,
        Flac,
        OggVorbis,
        OggOpus,
        OggSpeex,
        OggFlac,
        Asf,
        Ape,
        Wav,
        Aiff,
        Mpc,
        Mp4,
        TrueAudio,
        WavPack
    };

    struct Picture {
        QByteArray mime;
        QByteArray data;
        QString description;
        int type = 0;
    };
    enum class PictureHome : std::uint8_t { Id3v2, Flac, Asf };

protected:
    enum Field { Title, Artist, Album, Comment, Composer, Genre, Track, Year, FieldCount };

private:
    void reset();
    const std::vector<Picture>& pictures(PictureHome home);
    const Picture* pictureAt(PictureHome home, std::int16_t index);
    QString pictureMime(PictureHome home, std::int16_t index);
    std::int32_t pictureSize(PictureHome home, std::int16_t index);
    std::int32_t pictureArray(PictureHome home, char* buffer, std::int32_t size,
                              std::int16_t index);
    bool addPictureFile(PictureHome home, const QString& imageFile, const QString& description,
                        TPictureType type, bool link);
    bool savePictures(PictureHome home, const QString& fileName);
    void setField(Field field, const QString& text);
    bool fail(const QString& reason);

    QString m_path;
    TAudioFormatID m_format = TAudioFormatID::UNKNOWN;
    Kind m_kind = Kind::None;
    std::array<QString, FieldCount> m_fields;
    std::array<std::optional<QString>, FieldCount> m_pending;
    QString m_channelMode;
    std::int32_t m_bitrate = 0;
    std::int32_t m_channels = 0;
    std::int32_t m_sampleRate = 0;
    std::int64_t m_fileSize = 0;
    std::int64_t m_durationMs = 0;
    bool m_hasId3v2 = false;
    std::array<std::optional<std::vector<Picture>>, 3> m_pictures;
    std::array<std::vector<Picture>, 3> m_newPictures;
    QString m_error;
};

}  // namespace quira
