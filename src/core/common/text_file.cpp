/*
 * Reads whole files into decoded text or lines, and writes lines back through encodeText and
 * writeFileAtomically. Reading decodes with the default legacy code page. readTextFileLines
 * records the encoding, mark and code page found, so the TextFile overload of writeTextFileLines
 * writes the file back in the same form.
 */
#include "core/common/text_file.h"

#include <QFile>

#include "core/common/atomic_file.h"

namespace quira {

std::optional<DecodedText> readTextFile(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error != nullptr) {
            *error = file.errorString();
        }
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    // A read error after a successful open also yields nullopt, so partial contents are never
    // decoded.
    if (file.error() != QFileDevice::NoError) {
        if (error != nullptr) {
            *error = file.errorString();
        }
        return std::nullopt;
    }
    return decodeText(bytes);
}

std::optional<TextFile> readTextFileLines(const QString& path, QString* error) {
    std::optional<DecodedText> decoded = readTextFile(path, error);
    if (!decoded) {
        return std::nullopt;
    }
    TextFile file;
    file.lines = splitLines(decoded->text);
    file.encoding = decoded->encoding;
    file.hadBom = decoded->hadBom;
    file.codePage = decoded->codePage;
    return file;
}

bool writeTextFileLines(const QString& path, const QStringList& lines, TextEncoding encoding,
                        bool withBom, QString* error, LegacyCodePage codePage) {
    // joinLines uses CR LF and ends the last line with it too.
    return writeFileAtomically(path, encodeText(joinLines(lines), encoding, withBom, codePage),
                               error);
}

bool writeTextFileLines(const QString& path, const TextFile& file, QString* error) {
    return writeTextFileLines(path, file.lines, file.encoding, file.hadBom, error, file.codePage);
}

}  // namespace quira
