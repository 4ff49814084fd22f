#pragma once
// The Decoder face of one stream opened by an add-on: it owns the ByteSource
// and the quira_io bridge the add-on reads through, and closes the add-on's
// stream before either goes away.

#include <QByteArray>
#include <QString>
#include <memory>

#include "core/engine/decoder.h"
#include "quira/plugin/decoder.h"

namespace quira::engine {

// The bridge from a ByteSource to the add-on's C callbacks. Lives on the heap
// so the quira_io pointer the add-on keeps stays put.
class AddonIoBridge {
public:
    explicit AddonIoBridge(ByteSource* source);
    const quira_io* io() const { return &m_io; }

private:
    QByteArray m_name;
    QByteArray m_contentType;
    quira_io m_io{};
};

// Tries `plugin` on the source. On success the returned decoder owns the
// source; on failure `source` is left as it was and `error` says why.
std::unique_ptr<Decoder> openAddonDecoder(const quira_decoder_plugin* plugin,
                                          std::unique_ptr<ByteSource>& source, QString* error);

}  // namespace quira::engine
