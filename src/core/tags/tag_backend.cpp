/*
 * Finds and loads the TagLib backend module and hands it the program's ID3v1 text codec. load()
 * builds candidate paths from the given folders, resolves the module's factory and calls it with
 * the ABI number and kHost. tagBackend() does this once and caches the outcome, while
 * loadTagBackend() repeats it on every call. backendOf() turns a load result into the backend
 * pointer or an error.
 */
#include "core/tags/tag_backend.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "core/common/paths.h"
#include "core/common/text_codec.h"
#include "core/engine/lazy_library.h"

namespace quira::tags {
namespace {

// ID3v1 has no encoding byte: valid UTF-8 is taken as such (newer taggers
// write it), anything else is the legacy code page the user chose.
QString decodeId3v1(QByteArrayView bytes) {
    // The field bytes end at the first NUL, so padding never reaches the decoder.
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0) {
        bytes = bytes.first(nul);
    }
    const QString text = isValidUtf8(bytes) ? QString::fromUtf8(bytes)
                                            : decodeLegacy(bytes, defaultLegacyCodePage());
    return text.trimmed();
}

QByteArray encodeId3v1(QStringView text) {
    return encodeLegacy(text, defaultLegacyCodePage());
}

// kHost has static storage, so the pointer given to the module stays valid for the life of the
// process.
const TagHost kHost = {&decodeId3v1, &encodeId3v1};

engine::LoadedLibrary<const TagBackend*> load(const QStringList& folders) {
    engine::LoadedLibrary<const TagBackend*> loaded;
    std::vector<QByteArray> paths;
    for (const QString& folder : folders) {
        const QByteArray path =
            QFile::encodeName(QDir(folder).filePath(QStringLiteral(QUIRA_TAG_BACKEND_FILE)));
        // Empty folders are skipped and duplicate paths dropped while the given order is kept;
        // this covers, for example, the program folder and the executable's folder being the same.
        if (!folder.isEmpty() && std::find(paths.begin(), paths.end(), path) == paths.end()) {
            paths.push_back(path);
        }
    }
    if (paths.empty()) {
        loaded.error = QStringLiteral("Tags need " QUIRA_TAG_BACKEND_FILE
                                      ", and the program's folder is unknown");
        return loaded;
    }
    engine::LibraryResolver r(paths, QUIRA_TAG_BACKEND_FILE, "Tags");
    TagBackendFactory create = nullptr;
    r.resolve(QUIRA_TAG_BACKEND_ENTRY, &create);
    if (!r.finish(&loaded.error)) {
        return loaded;
    }
    // The factory returns nullptr when kTagBackendAbi differs from its own, and that is reported
    // as a build mismatch.
    loaded.api = create(kTagBackendAbi, &kHost);
    if (loaded.api == nullptr) {
        loaded.error = QStringLiteral("Tags need " QUIRA_TAG_BACKEND_FILE
                                      " from the same build as the program");
        return loaded;
    }
    loaded.ok = true;
    return loaded;
}

const TagBackend* backendOf(const engine::LoadedLibrary<const TagBackend*>& loaded,
                            QString* error) {
    const TagBackend* const* backend = engine::LoadedApi(loaded, error);
    return backend != nullptr ? *backend : nullptr;
}

}  // namespace

const TagBackend* tagBackend(QString* error) {
    // The lambda runs once; every later call, concurrent ones included, reuses its result, and a
    // failure is reused too.
    static const engine::LoadedLibrary<const TagBackend*> loaded = [] {
        // The module is a binary of the program, so it lies beside the running
        // executable even when QUIRA_PROGRAM_DIR moves the program folder.
        const QString self =
            QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
        return load({programFolder(), self});
    }();
    return backendOf(loaded, error);
}

const TagBackend* loadTagBackend(const QStringList& folders, QString* error) {
    // Loads afresh on each call and keeps nothing.
    return backendOf(load(folders), error);
}

}  // namespace quira::tags
