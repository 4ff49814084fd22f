#pragma once
// Reading and writing whole text files by the rules of text_codec.h. Writes
// are atomic (atomic_file.h).

#include <QString>
#include <QStringList>

#include <optional>

#include "core/common/text_codec.h"

namespace quira {

struct TextFile {
    QStringList lines;
    TextEncoding encoding = TextEncoding::Utf8;
    bool hadBom = false;
    LegacyCodePage codePage = LegacyCodePage::Windows1251;
};

// Reads the whole file; nullopt (and `error`) when it cannot be opened or read.
std::optional<DecodedText> readTextFile(const QString& path, QString* error = nullptr);
std::optional<TextFile> readTextFileLines(const QString& path, QString* error = nullptr);

// Writes `lines`, each followed by CR LF, in `encoding` (with a mark when
// `withBom`), atomically.
bool writeTextFileLines(const QString& path, const QStringList& lines, TextEncoding encoding,
                        bool withBom, QString* error = nullptr,
                        LegacyCodePage codePage = LegacyCodePage::Windows1251);

// Writes a file back in the encoding it was read in, with its mark if it had one.
bool writeTextFileLines(const QString& path, const TextFile& file, QString* error = nullptr);

// Playlists: UTF-16 LE with a mark, CR LF.
inline bool writePlaylistText(const QString& path, const QStringList& lines,
                              QString* error = nullptr) {
    return writeTextFileLines(path, lines, TextEncoding::Utf16LE, true, error);
}

}  // namespace quira
