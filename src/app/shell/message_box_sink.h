#pragma once
// Engine and recorder messages as modal message boxes.

#include "core/common/message_sink.h"

namespace quira {

class MessageBoxSink final : public MessageSink {
public:
    void showMessage(const QString& text, const QString& caption, int style) override;
};

}  // namespace quira
