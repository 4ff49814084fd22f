/*
 * Builds and parses the two file-list formats. Builders write each path as a fully percent-encoded
 * file URI. Parsers split the bytes into lines and keep, in order, the paths of lines that parse
 * strictly as local-file URIs.
 */
#include "core/winshell/clipboard_formats.h"

#include <QUrl>

namespace quira {

namespace {

QByteArray fileUri(const QString& path) {
    return QUrl::fromLocalFile(path).toEncoded(QUrl::FullyEncoded);
}

// A local file's name from one line, or an empty string.
QString localName(QByteArrayView line) {
    const QByteArray trimmed = line.toByteArray().trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith('#')) {
        return {};
    }
    const QUrl url = QUrl::fromEncoded(trimmed, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile()) {
        return {};
    }
    return url.toLocalFile();
}

QStringList namesOf(const QList<QByteArrayView>& lines, qsizetype first) {
    QStringList names;
    for (qsizetype i = first; i < lines.size(); ++i) {
        QString name = localName(lines[i]);
        if (!name.isEmpty()) {
            names.append(std::move(name));
        }
    }
    return names;
}

// Splits at LF or NUL and drops a trailing CR, so CR LF and LF input both work. The piece after
// the last separator is kept too, and is empty when the bytes end with one. Empty lines are
// skipped later.
QList<QByteArrayView> splitLines(QByteArrayView bytes) {
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= bytes.size(); ++i) {
        if (i == bytes.size() || bytes[i] == '\n' || bytes[i] == '\0') {
            QByteArrayView line = bytes.sliced(start, i - start);
            if (line.endsWith('\r')) {
                line.chop(1);
            }
            lines.append(line);
            start = i + 1;
        }
    }
    return lines;
}

}  // namespace

QByteArray BuildUriList(const QStringList& paths) {
    QByteArray out;
    for (const QString& path : paths) {
        out += fileUri(path);
        out += "\r\n";
    }
    return out;
}

QStringList ParseUriList(QByteArrayView bytes) {
    return namesOf(splitLines(bytes), 0);
}

QByteArray BuildGnomeCopiedFiles(const QStringList& paths, bool cut) {
    QByteArray out = cut ? QByteArray("cut") : QByteArray("copy");
    for (const QString& path : paths) {
        out += '\n';
        out += fileUri(path);
    }
    return out;
}

QStringList ParseGnomeCopiedFiles(QByteArrayView bytes, bool* cut) {
    const QList<QByteArrayView> lines = splitLines(bytes);
    if (lines.isEmpty()) {
        return {};
    }
    const QByteArray verb = lines.first().toByteArray().trimmed();
    // cut is written before the verb is checked, so an unknown verb sets it to false and also
    // returns no names.
    if (cut != nullptr) {
        *cut = verb == "cut";
    }
    if (verb != "copy" && verb != "cut") {
        return {};
    }
    return namesOf(lines, 1);
}

bool MouseMoveDrop(bool leftButtonHeld, int x, int y, int width, int height, int offset) {
    if (!leftButtonHeld) {
        return false;
    }
    // With width 100 and offset 0 the band is x <= 0 or x >= 95, and the same for y with the
    // height.
    return x <= offset || x >= width - 5 - offset || y <= offset || y >= height - 5 - offset;
}

}  // namespace quira
