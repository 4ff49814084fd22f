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
};

class AddonRegistry {
public:
    virtual ~AddonRegistry() = default;

    // Loads one add-on by path; nullptr-like false when it is not a valid one.
    virtual bool load(const QString& path, AddonInfo* info = nullptr) = 0;
    virtual std::vector<AddonInfo> loaded() const = 0;
    // Asks each loaded add-on in load order whose masks match the source's name
    // (or that accept its content type, for network streams) to open it.
    virtual std::unique_ptr<Decoder> open(std::unique_ptr<ByteSource>& source) = 0;
};

// The process-wide registry.
AddonRegistry& addonRegistry();

}  // namespace quira::engine
