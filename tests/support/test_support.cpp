/*
 * File, folder and process helpers shared by the tests; each one reports failure through its
 * return value rather than by stopping the test.
 */
#include "support/test_support.h"

#include <QFile>
#include <QProcess>

namespace quira::test {

QByteArray readFileBytes(const QString& path) {
    QFile file(path);
    // An unreadable file gives an empty array, the same as an empty file.
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

bool writeFileBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QString binFolder() {
    const QString fromEnv = qEnvironmentVariable("QUIRA_BIN_DIR");
    // QUIRA_BIN_DIR in the environment overrides the folder compiled in under the same name.
    return fromEnv.isEmpty() ? QStringLiteral(QUIRA_BIN_DIR) : fromEnv;
}

ProcessResult runProcess(const QString& program, const QStringList& args, int timeoutMs) {
    ProcessResult result;
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted(10000)) {
        return result;
    }
    // Closing stdin lets a program that reads input see its end instead of waiting out the
    // timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        // On a timeout the program is killed and exitCode stays -1, but the output gathered so far
        // is still returned.
        process.kill();
        process.waitForFinished();
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    // A crash also gives -1, as a failed start does.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

}  // namespace quira::test
