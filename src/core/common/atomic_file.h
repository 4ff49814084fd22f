#pragma once
// Writing files so that a crash, a full disk or a failed write never leaves a
// truncated file behind: the bytes go to a temporary file in the same folder,
// which is flushed to disk and then renamed over the target. On any failure
// the old file stays as it was and the temporary file is removed.
//
// Errors are values: the functions return false and fill `error` with a
// one-line reason (the system's text) when given.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

class QSaveFile;

namespace quira {

bool writeFileAtomically(const QString& path, QByteArrayView bytes, QString* error = nullptr);

// For writers that produce their output in pieces. Nothing reaches `path`
// unless commit() succeeds; destroying an uncommitted AtomicFile discards it.
class AtomicFile {
public:
    explicit AtomicFile(const QString& path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool open(QString* error = nullptr);
    // A failed write is remembered; commit() then fails and keeps the old file.
    bool write(QByteArrayView bytes);
    bool commit(QString* error = nullptr);

private:
    QString m_path;
    std::unique_ptr<QSaveFile> m_file;
    bool m_failed = false;
};

}  // namespace quira
