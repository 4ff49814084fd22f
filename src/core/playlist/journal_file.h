#pragma once
// The play journal's lines and their file journal.txt.
//
// The file is read by the byte-order-mark rules of text_codec.h and written
// back in the encoding it was read in, with its mark if it had one, every
// line ending with CR LF. Lines are kept as they are; they are never parsed.
// One exception keeps titles intact: a file read in a legacy code page that
// can no longer hold every line (a title in another script was recorded) is
// written as UTF-8 with a mark, which every reader of these rules decodes.
//
// UI thread. Errors are values.

#include <QString>
#include <QStringList>

#include "core/common/text_file.h"

namespace quira {

class JournalFile {
public:
    // A missing file gives an empty journal and succeeds. A file that exists
    // but cannot be read gives an empty journal, fails, and is then never
    // overwritten by save(), so its lines survive for the user.
    bool load(const QString& path, QString* error = nullptr);
    // Atomic: on failure the old file stays whole.
    bool save(const QString& path, QString* error = nullptr) const;

    QStringList& lines() { return m_file.lines; }
    const QStringList& lines() const { return m_file.lines; }
    TextEncoding encoding() const { return m_file.encoding; }
    bool hadBom() const { return m_file.hadBom; }

private:
    TextFile m_file;
    bool m_unreadable = false;
};

}  // namespace quira
