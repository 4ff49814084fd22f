#include "core/common/atomic_file.h"

#include <QFileInfo>
#include <QSaveFile>

namespace quira {

AtomicFile::AtomicFile(const QString& path) : m_path(path) {}

AtomicFile::~AtomicFile() {
    if (m_file) {
        m_file->cancelWriting();
    }
}

bool AtomicFile::open(QString* error) {
    // Write through symbolic links to the file they name, as an editor would.
    const QFileInfo info(m_path);
    const QString target = info.isSymLink() ? info.symLinkTarget() : m_path;
    m_file = std::make_unique<QSaveFile>(target);
    if (!m_file->open(QIODevice::WriteOnly)) {
        if (error != nullptr) {
            *error = m_file->errorString();
        }
        m_file.reset();
        return false;
    }
    m_failed = false;
    return true;
}

bool AtomicFile::write(QByteArrayView bytes) {
    if (!m_file || m_failed) {
        return false;
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        const qint64 n = m_file->write(bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            m_failed = true;
            return false;
        }
        done += n;
    }
    return true;
}

bool AtomicFile::commit(QString* error) {
    if (!m_file) {
        if (error != nullptr) {
            *error = QStringLiteral("file not open");
        }
        return false;
    }
    if (m_failed) {
        if (error != nullptr) {
            *error = m_file->errorString();
        }
        m_file->cancelWriting();
        m_file.reset();
        return false;
    }
    // QSaveFile buffers small writes and only writes them out while
    // committing, where it misses a short write (a full disk, a size limit)
    // and would rename the truncated file over the old one. Writing the
    // buffer out first makes such a failure visible here.
    if (!m_file->flush()) {
        if (error != nullptr) {
            *error = m_file->errorString();
        }
        m_file->cancelWriting();
        m_file.reset();
        return false;
    }
    const bool ok = m_file->commit();
    if (!ok && error != nullptr) {
        *error = m_file->errorString();
    }
    m_file.reset();
    return ok;
}

bool writeFileAtomically(const QString& path, QByteArrayView bytes, QString* error) {
    AtomicFile file(path);
    if (!file.open(error)) {
        return false;
    }
    file.write(bytes);
    return file.commit(error);
}

}  // namespace quira
