/*
 * Loads decoder add-on modules with dlopen, validates the descriptor each one's entry point
 * returns, and records its formats and content types. open() picks the loaded add-ons whose
 * content types or extension masks fit a source and tries them through openAddonDecoder in load
 * order, rewinding between attempts. One mutex guards the module list and the last load error;
 * open() copies plugin pointers under it and runs add-on code outside it. A successfully loaded
 * module is never closed. The free functions list a folder's candidate files, drop excluded names,
 * load them and join their masks.
 */
#include "core/engine/addon_registry.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <mutex>

#include <dlfcn.h>

#include "core/engine/addon_decoder.h"
#include "quira/plugin/decoder.h"

namespace quira::engine {

namespace {

// The handle detects duplicate loads; plugin is the descriptor from the entry point; info is the
// copy handed to callers.
struct LoadedAddon {
    void* handle = nullptr;
    const quira_decoder_plugin* plugin = nullptr;
    AddonInfo info;
};

// A null C string becomes a null QString rather than a crash.
QString fromC(const char* text) {
    return text ? QString::fromUtf8(text) : QString();
}

// Checks what the host relies on before it calls anything but the entry.
QString validate(const quira_decoder_plugin* plugin) {
    // The entry point returning null is how an add-on declines the version it was passed.
    if (!plugin)
        return QStringLiteral("the add-on refused this host version");
    if (plugin->magic != QUIRA_DECODER_MAGIC)
        return QStringLiteral("wrong magic number");
    if (plugin->abi_version < QUIRA_DECODER_ABI_MIN ||
        plugin->abi_version > QUIRA_DECODER_ABI_VERSION)
        return QStringLiteral("interface version %1 is outside %2..%3")
            .arg(plugin->abi_version)
            .arg(QUIRA_DECODER_ABI_MIN)
            .arg(QUIRA_DECODER_ABI_VERSION);
    // init is optional and checked at its call; these five are called unconditionally later.
    if (!plugin->open || !plugin->read || !plugin->seek || !plugin->length || !plugin->close)
        return QStringLiteral("a required function is missing");
    // format_count is bounded to 1..256 and each entry checked, so later loops over formats can
    // dereference name and exts.
    if (plugin->format_count <= 0 || plugin->format_count > 256 || !plugin->formats)
        return QStringLiteral("no formats declared");
    for (int i = 0; i < plugin->format_count; ++i) {
        if (!plugin->formats[i].name || !plugin->formats[i].exts)
            return QStringLiteral("a format without name or masks");
    }
    return {};
}

// "http://host/live.aac?x=1" -> "live.aac"; a local path -> its file name.
QString probeName(const QString& sourceName) {
    // Only text with a scheme is parsed as a URL; an invalid one falls back to QFileInfo.
    if (sourceName.contains(QLatin1String("://"))) {
        const QUrl url(sourceName);
        if (url.isValid())
            return url.fileName();
    }
    return QFileInfo(sourceName).fileName();
}

QString bareContentType(const QString& contentType) {
    // "Audio/AAC; charset=x" becomes "audio/aac"; declared and source types both pass through
    // this, so contains() compares like with like.
    return contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
}

class AddonRegistryImpl final : public AddonRegistry {
public:
    bool load(const QString& path, AddonInfo* info) override {
        std::lock_guard lock(m_mutex);
        // Cleared first so a successful load leaves lastLoadError() empty.
        m_lastError.clear();
        const QByteArray nativePath = QFile::encodeName(path);
        // RTLD_NOW makes unresolved symbols fail here rather than mid-playback; RTLD_LOCAL keeps
        // the module's symbols from other modules.
        void* handle = dlopen(nativePath.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            m_lastError = why ? QString::fromLocal8Bit(why) : QStringLiteral("cannot load");
            return false;
        }
        // dlopen of an already loaded module returns the same handle with its reference count
        // raised; the dlclose below drops that extra count.
        for (const LoadedAddon& addon : m_addons) {
            if (addon.handle == handle) {
                // Loading the same module twice would list its formats twice.
                dlclose(handle);
                if (info)
                    *info = addon.info;
                return true;
            }
        }
        auto entry =
            reinterpret_cast<quira_decoder_entry_fn>(dlsym(handle, QUIRA_DECODER_ENTRY_NAME));
        if (!entry) {
            m_lastError =
                QStringLiteral("no %1 entry point").arg(QLatin1String(QUIRA_DECODER_ENTRY_NAME));
            dlclose(handle);
            return false;
        }
        const quira_decoder_plugin* plugin = entry(QUIRA_DECODER_ABI_VERSION);
        m_lastError = validate(plugin);
        // init runs only once validation has passed.
        if (m_lastError.isEmpty() && plugin->init && plugin->init() != 0)
            m_lastError = QStringLiteral("the add-on failed to initialise");
        if (!m_lastError.isEmpty()) {
            // On any failure the module is closed and nothing of its descriptor is kept.
            dlclose(handle);
            return false;
        }

        LoadedAddon addon;
        addon.handle = handle;
        addon.plugin = plugin;
        addon.info.fileName = QFileInfo(path).fileName();
        addon.info.name = fromC(plugin->name);
        for (int i = 0; i < plugin->format_count; ++i)
            addon.info.formats.push_back(
                {fromC(plugin->formats[i].name), fromC(plugin->formats[i].exts)});
        // content_types is an optional null-terminated array; a null pointer means none.
        for (const char* const* type = plugin->content_types; type && *type; ++type)
            addon.info.contentTypes.append(bareContentType(fromC(*type)));
        if (info)
            *info = addon.info;
        m_addons.push_back(std::move(addon));
        return true;
    }

    std::vector<AddonInfo> loaded() const override {
        std::lock_guard lock(m_mutex);
        std::vector<AddonInfo> result;
        for (const LoadedAddon& addon : m_addons)
            result.push_back(addon.info);
        return result;
    }

    std::unique_ptr<Decoder> open(std::unique_ptr<ByteSource>& source) override {
        if (!source)
            return nullptr;
        // Plugin descriptors stay put while their module is loaded, which is
        // for good; the vector holding them may grow meanwhile.
        std::vector<const quira_decoder_plugin*> plugins;
        {
            std::lock_guard lock(m_mutex);
            const QString name = probeName(source->name());
            const QString type = bareContentType(source->contentType());
            for (const LoadedAddon& addon : m_addons) {
                // A content-type match adds the add-on and skips its masks, so each add-on is
                // listed at most once.
                if (!type.isEmpty() && addon.info.contentTypes.contains(type)) {
                    plugins.push_back(addon.plugin);
                    continue;
                }
                for (const AddonFormat& format : addon.info.formats) {
                    if (matchesExtMasks(name, format.exts)) {
                        plugins.push_back(addon.plugin);
                        break;
                    }
                }
            }
        }

        // The mutex is released by now, so add-on code runs without blocking loads or other opens.
        for (const quira_decoder_plugin* plugin : plugins) {
            // Add-ons read from the start; whoever probed before us may not
            // have rewound.
            if (source->seekable() && source->position() != 0 && !source->seek(0))
                break;
            QString error;
            // openAddonDecoder empties source only on success; the error text is dropped here.
            if (auto decoder = openAddonDecoder(plugin, source, &error))
                return decoder;
            // A live stream has lost the bytes the first add-on read.
            if (!source->seekable() || !source->seek(0))
                break;
        }
        return nullptr;
    }

    QString lastLoadError() const override {
        std::lock_guard lock(m_mutex);
        return m_lastError;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<LoadedAddon> m_addons;
    QString m_lastError;
};

}  // namespace

AddonRegistry& addonRegistry() {
    // Constructed on first call; C++ makes that initialisation thread-safe.
    static AddonRegistryImpl registry;
    return registry;
}

std::unique_ptr<AddonRegistry> createAddonRegistry() {
    return std::make_unique<AddonRegistryImpl>();
}

QStringList addonExclusions() {
    // Matched as substrings of the lowercased name: "bassmix.so" contains "x.so" and is excluded,
    // "bassflac.so" matches none and is listed.
    return QStringLiteral("x.so|ow.so|sp.so|enc.so").split(QLatin1Char('|'));
}

QStringList listAddonFiles(const QString& folder) {
    const QStringList exclusions = addonExclusions();
    QStringList result;
    // Only readable regular files, sorted by name ignoring case, which fixes the load order.
    const QStringList names = QDir(folder).entryList(
        {QStringLiteral("bass*.so")}, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names) {
        const QString lower = name.toLower();
        const bool excluded = std::any_of(exclusions.begin(), exclusions.end(),
                                          [&](const QString& e) { return lower.contains(e); });
        if (!excluded)
            result.append(name);
    }
    return result;
}

QString addonExtMasks(const std::vector<AddonInfo>& addons) {
    QString masks;
    for (const AddonInfo& addon : addons) {
        for (const AddonFormat& format : addon.formats)
            masks += QLatin1Char(';') + format.exts;
    }
    return masks;
}

QString loadAddonFolder(AddonRegistry& registry, const QString& folder) {
    std::vector<AddonInfo> loadedNow;
    const QDir dir(folder);
    for (const QString& name : listAddonFiles(folder)) {
        AddonInfo info;
        // Invalid files are skipped silently; an already loaded module returns true, so its masks
        // appear again in the result.
        if (registry.load(dir.filePath(name), &info))
            loadedNow.push_back(std::move(info));
    }
    return addonExtMasks(loadedNow);
}

bool matchesExtMasks(const QString& fileName, const QString& masks) {
    // A path is reduced to its bare name; a name ending in "/" yields empty and never matches.
    const QString name = QFileInfo(fileName).fileName();
    if (name.isEmpty())
        return false;
    // SkipEmptyParts and the trim below drop the empty piece that the leading ";" of addonExtMasks
    // produces.
    const QStringList list = masks.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& mask : list) {
        const QString trimmed = mask.trimmed();
        if (trimmed.isEmpty())
            continue;
        // The wildcard pattern must match the whole name: "*.flac" matches "Song.FLAC" but not
        // "song.flac.bak". A regex is built for each mask on every call.
        const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(trimmed),
                                    QRegularExpression::CaseInsensitiveOption);
        if (re.match(name).hasMatch())
            return true;
    }
    return false;
}

}  // namespace quira::engine
