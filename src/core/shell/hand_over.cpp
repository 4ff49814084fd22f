#include "core/shell/hand_over.h"

#include "core/common/ini.h"

namespace quira {

HandOverResult takeHandOverItem(const QString& handOverFile) {
    HandOverResult result;
    IniFile file(handOverFile);
    const QString address = file.readString(u"File", u"Adress");
    if (address.isEmpty()) {
        // Nothing to clear: a missing file or key reads as empty already.
        return result;
    }
    file.writeString(u"File", u"Adress", QString());
    QString error;
    if (!file.save(&error)) {
        result.problem = QStringLiteral("%1: %2").arg(handOverFile, error);
    }
    result.item = HandOverItem{address};
    return result;
}

}  // namespace quira
