#pragma once
// The TagLib half of TAudioGenie3, private to the tags folder.
//
// TagLib (with the C++ runtime pieces it drags in) is mapped only when the
// first tag is read or written: the idle player opens no audio file, since a
// saved list carries titles and lengths. TAudioGenie3 keeps its state here,
// in the core, and asks a TagBackend for everything that touches a file's
// tags. The backend is built as the module quira_taglib_backend.so beside
// the programs (src/core/tags/taglib/, the only code that includes TagLib
// headers) and loaded once, on first use.
//
// The module shares no globals with the core: what it needs from the
// program (the legacy code page for ID3v1 text) comes through TagHost.
// Both sides are built from the same tree, so the interface is plain C++;
// kTagBackendAbi guards against a stale module from another build.
//
// Threads: the backend holds no state of its own and may be called from any
// thread, as TagLib may; tagBackend() is safe to call concurrently.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/tags/AudioGenie3.h"

namespace quira::tags {

using Kind = TAudioGenie3::Kind;
using Picture = TAudioGenie3::Picture;
using PictureHome = TAudioGenie3::PictureHome;

// The text fields, in the order TAudioGenie3 keeps them.
enum TagField : std::uint8_t { Title, Artist, Album, Comment, Composer, Genre, Track, Year };
constexpr int kFieldCount = 8;

// What analysing a file found.
struct Analysis {
    Kind kind = Kind::None;
    std::array<QString, kFieldCount> fields;
    QString channelMode;
    std::int32_t bitrate = 0;  // kbit/s
    std::int32_t channels = 0;
    std::int32_t sampleRate = 0;  // Hz
    std::int64_t fileSize = 0;    // bytes
    std::int64_t durationMs = 0;
    bool hasId3v2 = false;
};

// A file analysed before: its kind, path and format name (for messages).
struct TagTarget {
    Kind kind = Kind::None;
    QString path;
    QString formatName;
};

// New texts for the fields that changed; an empty text removes the field.
using FieldChanges = std::array<std::optional<QString>, kFieldCount>;

class TagBackend {
public:
    virtual ~TagBackend() = default;

    // True and `out` filled for an audio file with tags; false with a one-line
    // reason when the file is missing, no regular file, empty, no audio file
    // TagLib recognises or without audio.
    virtual bool analyse(const QString& path, Analysis* out, QString* error) const = 0;
    // The pictures `home` holds in the file, in file order; none when the
    // file cannot be read.
    virtual std::vector<Picture> readPictures(const TagTarget& target, PictureHome home) const = 0;
    // Writes the changed fields through a copy of the file (tag_io.h).
    virtual bool saveFields(const TagTarget& target, const FieldChanges& changes,
                            QString* error) const = 0;
    // Adds the pictures to `home` through a copy of the file.
    virtual bool savePictures(const TagTarget& target, PictureHome home,
                              const std::vector<Picture>& added, QString* error) const = 0;
};

// What the program lends the module. Plain function pointers: they are
// called from TagLib's ID3v1 text handler, on whatever thread reads a tag.
struct TagHost {
    // ID3v1 text (raw field bytes, NUL padding included) to a trimmed string.
    QString (*decodeId3v1)(QByteArrayView bytes);
    // A string to ID3v1 bytes.
    QByteArray (*encodeId3v1)(QStringView text);
};

constexpr int kTagBackendAbi = 1;
// The module's one export: the backend (owned by the module, alive until the
// process ends), or nullptr when `abi` is not its own.
using TagBackendFactory = const TagBackend* (*)(int abi, const TagHost* host);
#define QUIRA_TAG_BACKEND_FILE "quira_taglib_backend.so"
#define QUIRA_TAG_BACKEND_ENTRY "quira_taglib_backend_create"

// The backend, loaded on the first call from the program's folder (or, when
// QUIRA_PROGRAM_DIR points elsewhere, from the running program's own
// folder). nullptr with `error` saying why when the module is missing or
// does not match; later calls give the same answer.
const TagBackend* tagBackend(QString* error = nullptr);

// Loads the backend from the first of `folders` that has it, not remembered:
// tagBackend() with chosen folders, for tests.
const TagBackend* loadTagBackend(const QStringList& folders, QString* error);

}  // namespace quira::tags
