// Stand-ins for the network reader and the add-on loader, which are built on
// their own branches. Weak, so the real definitions win; this file goes away
// once both are merged.

#include "core/engine/addon_registry.h"
#include "core/engine/net_stream.h"

namespace quira::engine {
namespace {

class EmptyRegistry final : public AddonRegistry {
public:
    bool load(const QString& /*path*/, AddonInfo* /*info*/) override { return false; }
    std::vector<AddonInfo> loaded() const override { return {}; }
    std::unique_ptr<Decoder> open(std::unique_ptr<ByteSource>& /*source*/) override { return nullptr; }
};

}  // namespace

__attribute__((weak)) AddonRegistry& addonRegistry() {
    static EmptyRegistry registry;
    return registry;
}

__attribute__((weak)) std::unique_ptr<NetStream> NetStream::open(const QString& /*url*/,
                                                                  const NetStreamOptions& /*options*/,
                                                                  MetaCallback /*onMeta*/, QString* error) {
    if (error != nullptr) {
        *error = QStringLiteral("network streams are not available in this build");
    }
    return nullptr;
}

}  // namespace quira::engine
