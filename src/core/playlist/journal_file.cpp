/*
 * Loads and saves the journal's lines through the text-file helpers, and remembers a failed read
 * so that save refuses to replace a file whose lines could not be read.
 */
#include "core/playlist/journal_file.h"

#include <QFileInfo>

namespace quira {

bool JournalFile::load(const QString& path, QString* error) {
    // State is reset first, so a missing or unreadable file leaves an empty journal with the
    // default legacy code page, not the previous file's lines.
    m_file = TextFile{};
    m_file.codePage = defaultLegacyCodePage();
    m_unreadable = false;
    if (!QFileInfo::exists(path)) {
        return true;
    }
    std::optional<TextFile> read = readTextFileLines(path, error);
    if (!read) {
        m_unreadable = true;
        return false;
    }
    m_file = std::move(*read);
    return true;
}

bool JournalFile::save(const QString& path, QString* error) const {
    if (m_unreadable) {
        if (error != nullptr) {
            *error = QStringLiteral("kept as it was: it could not be read at start");
        }
        return false;
    }
    if (m_file.encoding == TextEncoding::Legacy) {
        const QString text = joinLines(m_file.lines);
        // Round-tripping the joined text through the code page detects characters the code page
        // cannot hold; if the text changes, the lines are written as UTF-8 with a mark instead of
        // in their own encoding.
        if (decodeLegacy(encodeLegacy(text, m_file.codePage), m_file.codePage) != text) {
            return writeTextFileLines(path, m_file.lines, TextEncoding::Utf8, true, error);
        }
    }
    return writeTextFileLines(path, m_file, error);
}

}  // namespace quira
