#pragma once
// Add-on decoders: shared objects named bass*.so in the program folder, built
// against the versioned C interface in include/quira/plugin/decoder.h.
//
// Threads: load on the UI thread before any stream is opened; open() may then
// be called from any thread. Ownership: the registry owns the loaded modules
// and keeps them loaded for the life of the process.
// Errors: a file that is not a valid add-on is skipped (loaded() stays
// false for it); open() returns nullptr when no add-on takes the source.

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "core/engine/decoder.h"

namespace quira::engine {

struct AddonFormat {
    QString name;  // "FLAC"
    QString exts;  // "*.flac;*.fla": the extension masks, ";"-joined
};

struct AddonInfo {
    QString fileName;  // "bassflac.so"
    std::vector<AddonFormat> formats;
    QString name;              // the add-on's own name, "FLAC decoder"
    QStringList contentTypes;  // "audio/aac", ... for network streams
};

class AddonRegistry {
public:
    virtual ~AddonRegistry() = default;

    // Loads one add-on by path; false when it is not a valid one (see
    // lastLoadError()). Loading the same module again just returns its info.
    virtual bool load(const QString& path, AddonInfo* info = nullptr) = 0;
    virtual std::vector<AddonInfo> loaded() const = 0;
    // Asks each loaded add-on in load order whose masks match the source's name
    // (or that accept its content type, for network streams) to open it.
    // A seekable source is read from its start whatever its position; a live
    // one from where it stands, by the first willing add-on only.
    // On success the decoder owns the source (`source` is then empty); on
    // failure the caller keeps it, rewound to the start when it can seek.
    virtual std::unique_ptr<Decoder> open(std::unique_ptr<ByteSource>& source) = 0;
    // Why the last load() refused its file, for logs; empty after a success.
    virtual QString lastLoadError() const { return {}; }
};

// The process-wide registry.
AddonRegistry& addonRegistry();
// A registry of its own (tests, tools); modules stay loaded for the process.
std::unique_ptr<AddonRegistry> createAddonRegistry();

// Names holding any of these (lowercased) are effect, encoder, visualisation
// or mixer modules, not decoders: "x.so", "ow.so", "sp.so", "enc.so".
QStringList addonExclusions();
// Bare names of the bass*.so files in `folder`, sorted, minus the excluded.
QStringList listAddonFiles(const QString& folder);
// ";" and the masks of every format of every add-on, in order: the text the
// engine appends to its own masks (";*.flac;*.fla;*.opus").
QString addonExtMasks(const std::vector<AddonInfo>& addons);
// Loads every listed add-on of `folder` into `registry`, silently skipping
// the ones that are not valid; returns addonExtMasks() of those loaded now.
QString loadAddonFolder(AddonRegistry& registry, const QString& folder);
// True when the file name (a bare name, path or URL path) matches one of the
// ";"-joined masks, case-insensitively.
bool matchesExtMasks(const QString& fileName, const QString& masks);

}  // namespace quira::engine
