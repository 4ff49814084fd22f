#pragma once
// The open-file dialog's filter: the engine's `OpenDialogFilter` is written
// as pairs "description|*.a;*.b|..."; Qt's file dialogs want one entry per
// pair, "description (*.a *.b)". Pure function.

#include <QString>
#include <QStringList>

namespace quira {

// Empty patterns (";;") are dropped, "*.*" becomes "*" (every file, also
// those without a dot); a pair without patterns is left out.
QStringList QtNameFilters(const QString& pipeFilter);

}  // namespace quira
