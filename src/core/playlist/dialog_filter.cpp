/*
 * Turns a pipe-separated list of description and pattern pairs into Qt name-filter entries, one
 * entry per pair that keeps at least one usable pattern.
 */
#include "core/playlist/dialog_filter.h"

namespace quira {

QStringList QtNameFilters(const QString& pipeFilter) {
    const QStringList parts = pipeFilter.split(u'|');
    QStringList filters;
    // A trailing description without patterns is ignored: "A|*.a|B" splits into three parts, and
    // the loop stops at i = 2 because i + 1 is not below 3.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(u';', Qt::SkipEmptyParts)) {
            const QString p = pattern.trimmed();
            if (p.isEmpty()) {
                continue;
            }
            patterns << (p == QStringLiteral("*.*") ? QStringLiteral("*") : p);
        }
        if (patterns.isEmpty()) {
            continue;
        }
        filters << parts[i].trimmed() + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return filters;
}

}  // namespace quira
