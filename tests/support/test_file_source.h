#pragma once
// A plain file ByteSource for tests, independent of the engine's own sources,
// with knobs a test needs: a content type, and a source that cannot seek
// (as a live network stream).

#include <QString>
#include <memory>

#include "core/engine/byte_source.h"

namespace quira::test {

struct TestSourceOptions {
    QString name;         // what name() reports; the path when empty
    QString contentType;  // what contentType() reports
    bool seekable = true;
    bool knownSize = true;  // false: size() is -1, as for a live stream
};

std::unique_ptr<engine::ByteSource> openTestFileSource(const QString& path,
                                                       const TestSourceOptions& options = {});

}  // namespace quira::test
