// The TagLib backend module as the programs find it: beside the program
// whatever the working directory, and when it is missing or broken, tags fail
// with a reason naming the module instead of the program crashing.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/tags/tag_backend.h"
#include "tag_fixtures.h"

namespace quira {
namespace {

const QString kModule = QStringLiteral(QUIRA_TAG_BACKEND_FILE);

struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

CliRun runCli(const QString& program, const QStringList& args, const QString& workingDir) {
    QProcess process;
    process.setWorkingDirectory(workingDir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QUIRA_PROGRAM_DIR"));
    process.setProcessEnvironment(env);
    process.start(program, args);
    CliRun run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        run.err = QStringLiteral("crashed or hung");
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// A folder holding something under the module's name, or nothing.
struct BadModuleCase {
    const char* name;
    const char* copyOf;  // a file of the program folder to put there, or null
    const char* contents;
    const char* reasonPart;
};

TEST(TagBackendModule, MissingOrForeignModuleFailsWithAReasonNamingIt) {
    const BadModuleCase cases[] = {
        {"missing", nullptr, nullptr, "could not be loaded"},
        {"not a library", nullptr, "garbage, not ELF", "could not be loaded"},
        // A real library without the backend's entry point.
        {"foreign library", "bassflac.so", nullptr, "lacks " QUIRA_TAG_BACKEND_ENTRY},
    };
    for (const BadModuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString target = dir.filePath(kModule);
        if (c.copyOf != nullptr) {
            ASSERT_TRUE(
                QFile::copy(QStringLiteral(QUIRA_BIN_DIR "/") + QLatin1String(c.copyOf), target));
        } else if (c.contents != nullptr) {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.contents);
        }
        QString error;
        EXPECT_EQ(tags::loadTagBackend({dir.path()}, &error), nullptr);
        EXPECT_TRUE(error.contains(kModule)) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.reasonPart))) << error.toStdString();
    }
}

TEST(TagBackendModule, LaterFoldersAreTriedAndTheModuleReadsTags) {
    QTemporaryDir empty;
    QTemporaryDir files;
    const QString mp3 = test::makePlainMp3(files);
    ASSERT_FALSE(mp3.isEmpty());
    QString error;
    const tags::TagBackend* backend =
        tags::loadTagBackend({empty.path(), QStringLiteral(QUIRA_BIN_DIR)}, &error);
    ASSERT_NE(backend, nullptr) << error.toStdString();
    tags::Analysis found;
    ASSERT_TRUE(backend->analyse(mp3, &found, &error)) << error.toStdString();
    EXPECT_EQ(found.kind, TAudioGenie3::Kind::Mpeg);
    EXPECT_EQ(found.sampleRate, 44100);
}

// The whole program: quira-cli finds the module beside itself from any
// working directory, and alone in a folder it reports the missing module for
// reads and writes alike and exits normally.
TEST(TagBackendModule, CliFindsTheModuleBesideItselfOrSaysItIsMissing) {
    QTemporaryDir files;
    const QString mp3 = test::makePlainMp3(files);
    ASSERT_FALSE(mp3.isEmpty());

    const CliRun elsewhere = runCli(
        test::quiraCli(),
        {QStringLiteral("tags"), mp3, QStringLiteral("--set"), QStringLiteral("title=Far away")},
        QDir::rootPath());
    EXPECT_EQ(elsewhere.exitCode, 0) << elsewhere.err.toStdString();
    EXPECT_TRUE(elsewhere.out.contains(QStringLiteral("title: Far away")))
        << elsewhere.out.toStdString();

    QTemporaryDir alone;
    const QString cli = alone.filePath(QStringLiteral("quira-cli"));
    ASSERT_TRUE(QFile::copy(test::quiraCli(), cli));
    const QByteArray before = [&] {
        QFile f(mp3);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    for (const QStringList& extra :
         {QStringList{},
          QStringList{QStringLiteral("--set"), QStringLiteral("title=Never written")}}) {
        const CliRun run =
            runCli(cli, QStringList{QStringLiteral("tags"), mp3} + extra, alone.path());
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(kModule)) << run.err.toStdString();
    }
    QFile after(mp3);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
}

}  // namespace
}  // namespace quira
