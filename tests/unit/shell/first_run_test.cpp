/*
 * Tests prepareDataFolder, which sets up a user's data folder from the templates in the program
 * folder. Each test builds a Folders fixture in a temporary directory, copies the three shipped
 * templates into the layout's templates folder, and can also write the installer's answers file.
 * It then calls prepareDataFolder and checks the returned FirstRunResult and the files on disk.
 * The checks cover how answers map into settings.ini, that existing user files stay untouched on
 * later starts, and that missing templates or an uncreatable data folder show up in problems while
 * the remaining work still happens.
 */
#include "core/shell/first_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/common/ini.h"
#include "support/test_support.h"

namespace quira {
namespace {

// A program folder holding the templates the build ships, and optionally
// the installer's answers.
struct Folders {
    // Declared before layout, so the temporary root already exists when the constructor body
    // builds paths from it; it is removed with the fixture, so every case starts from an empty
    // tree.
    QTemporaryDir root;
    DataFolderLayout layout;

    Folders() {
        // Both folders sit under the same root but apart, so a test can remove or block either one
        // alone. templatesFolder() is joined directly to a bare file name below, so it must end in
        // a separator.
        layout.programFolder = root.filePath(QStringLiteral("program/"));
        layout.dataFolder = root.filePath(QStringLiteral("home/Documents/Quira/"));
        QDir().mkpath(layout.templatesFolder());
        // The build places the templates beside the test binary. A failed copy is reported with
        // its name but does not abort, so later checks still run and show what the missing
        // template caused.
        for (const char* name : {"settings.ini", "favor.txt", "journal.txt"}) {
            const QString shipped = test::binFolder() + QStringLiteral("/templates/") +
                                    QString::fromLatin1(name);
            EXPECT_TRUE(QFile::copy(shipped, layout.templatesFolder() + QString::fromLatin1(name)))
                << name;
        }
    }
    // An ASSERT inside a void helper returns only from this helper, not from the calling test.
    void answers(const QByteArray& text) {
        ASSERT_TRUE(test::writeFileBytes(layout.installerAnswersFile(), text));
    }
    // Reads settings.ini from disk on every call, so checks see what prepareDataFolder actually
    // wrote.
    IniDocument settings() const {
        return IniDocument::fromBytes(test::readFileBytes(layout.settingsFile()));
    }
};

// The other tests' expected values rest on these template contents. For example, with no answers
// the settings keep Lng 1 and English.lng straight from here.
TEST(FirstRunTest, ShippedTemplatesAreSensible) {
    Folders f;
    const QString templates = f.layout.templatesFolder();
    const IniDocument t = IniDocument::fromBytes(
        test::readFileBytes(templates + QStringLiteral("settings.ini")));
    EXPECT_EQ(t.readInteger(u"Settings", u"Volume", -1), 100);
    EXPECT_EQ(t.readInteger(u"Settings", u"Lng", -1), 1);
    EXPECT_EQ(t.readString(u"Settings", u"LngName"), QStringLiteral("English.lng"));
    // No window positions: the windows' own design decides where they open.
    EXPECT_FALSE(t.hasKey(u"Settings", u"Top"));
    EXPECT_TRUE(test::readFileBytes(templates + QStringLiteral("favor.txt")).isEmpty());
    EXPECT_TRUE(test::readFileBytes(templates + QStringLiteral("journal.txt")).isEmpty());
}

// From the table: only "True", in any letter case, gives 1, and any other value gives 0. For
// example, "AutoEQ=1" yields 0 and "Update=yes" yields AutoUp 0. Section and key names match
// without regard to case, and an unknown Lang keeps the template's language (1, English.lng).
TEST(FirstRunTest, InstallerAnswersAreWrittenIntoTheNewSettings) {
    struct Case {
        const char* olvex;  // nullptr: no Olvex.ini at all
        int autoEQ, autoUp, lng;
        const char* lngName;
    };
    const Case cases[] = {
        {nullptr, 0, 0, 1, "English.lng"},  // no answers: "Lng" stays the template's
        {"[Settings]\r\n", 0, 0, 1, "English.lng"},
        {"[Settings]\r\nAutoEQ=True\r\nUpdate=True\r\nLang=Ru\r\n", 1, 1, 3, "Русский.lng"},
        {"[Settings]\r\nAutoEQ=False\r\nUpdate=true\r\nLang=Ua\r\n", 0, 1, 4, "Українська.lng"},
        {"[settings]\r\nautoeq=TRUE\r\nLang=Deu\r\n", 1, 0, 0, "Deutsch.lng"},
        {"[Settings]\r\nAutoEQ=1\r\nLang=Fr\r\n", 0, 0, 2, "France.lng"},
        {"[Settings]\r\nLang=Klingon\r\nUpdate=yes\r\n", 0, 0, 1, "English.lng"},
    };
    for (const Case& c : cases) {
        // Labels any failure with the answers text, so the failing row can be told apart.
        SCOPED_TRACE(c.olvex == nullptr ? "none" : c.olvex);
        // A fresh fixture for each row, so one row's answers and output never reach the next.
        Folders f;
        if (c.olvex != nullptr) {
            f.answers(c.olvex);
        }
        const FirstRunResult result = prepareDataFolder(f.layout);
        EXPECT_TRUE(result.firstRun);
        EXPECT_TRUE(result.problems.isEmpty()) << result.problems.join(u'\n').toStdString();
        const IniDocument s = f.settings();
        EXPECT_EQ(s.value(u"Settings", u"AutoEQ"), QString::number(c.autoEQ));
        EXPECT_EQ(s.value(u"Settings", u"AutoUp"), QString::number(c.autoUp));
        EXPECT_EQ(s.readInteger(u"Settings", u"Lng", -1), c.lng);
        EXPECT_EQ(s.readString(u"Settings", u"LngName"), QString::fromUtf8(c.lngName));
        // The rest of the template came along.
        EXPECT_EQ(s.readString(u"Settings", u"Genre9"), QStringLiteral("Dance"));
        EXPECT_TRUE(QFileInfo::exists(f.layout.bookmarksFile()));
        EXPECT_TRUE(QFileInfo::exists(f.layout.journalFile()));
        EXPECT_TRUE(QFileInfo(f.layout.eqProfilesFolder()).isDir());
        // The user owns the copies.
        EXPECT_TRUE(QFileInfo(f.layout.bookmarksFile()).permissions() & QFile::WriteOwner);
    }
}

// The user's settings and journal exist before the first call, so neither call is a first run, and
// the answers file is never applied.
TEST(FirstRunTest, TemplatesNeverReplaceTheUsersFiles) {
    Folders f;
    f.answers("[Settings]\r\nAutoEQ=True\r\nLang=Ru\r\n");
    QDir().mkpath(f.layout.dataFolder);
    const QByteArray mine = "[Settings]\r\nVolume=12\r\nAutoEQ=0\r\n";
    ASSERT_TRUE(test::writeFileBytes(f.layout.settingsFile(), mine));
    ASSERT_TRUE(test::writeFileBytes(f.layout.journalFile(), "[01.01.2026 - 10:00:00] Mine\r\n"));

    // A second call in a row shows that a repeated start also leaves the files alone and reports
    // nothing.
    for (int start = 0; start < 2; ++start) {
        const FirstRunResult result = prepareDataFolder(f.layout);
        EXPECT_FALSE(result.firstRun);
        EXPECT_TRUE(result.problems.isEmpty());
    }
    EXPECT_EQ(test::readFileBytes(f.layout.settingsFile()), mine);
    EXPECT_EQ(test::readFileBytes(f.layout.journalFile()),
              QByteArray("[01.01.2026 - 10:00:00] Mine\r\n"));
    // Not a first run: the missing bookmarks are left to the start-up steps.
    EXPECT_FALSE(QFileInfo::exists(f.layout.bookmarksFile()));
    // "eqprofiles" comes back at every start.
    EXPECT_TRUE(QFileInfo(f.layout.eqProfilesFolder()).isDir());
    // After the folder is removed, the next call re-creates it even though this is not a first
    // run.
    ASSERT_TRUE(QDir(f.layout.eqProfilesFolder()).removeRecursively());
    prepareDataFolder(f.layout);
    EXPECT_TRUE(QFileInfo(f.layout.eqProfilesFolder()).isDir());
}

TEST(FirstRunTest, MissingTemplatesAndUnusableFoldersAreReportedNotFatal) {
    {
        Folders f;
        // With no templates folder, each of the three copies fails, giving three problems.
        QDir(f.layout.templatesFolder()).removeRecursively();
        f.answers("[Settings]\r\nUpdate=True\r\n");
        const FirstRunResult result = prepareDataFolder(f.layout);
        EXPECT_TRUE(result.firstRun);
        EXPECT_EQ(result.problems.size(), 3);  // the three templates
        // The answers still make a settings file of their own.
        EXPECT_EQ(f.settings().value(u"Settings", u"AutoUp"), QStringLiteral("1"));
    }
    {
        Folders f;
        // The data folder's parent is a file: nothing can be created there.
        const QString blocker = f.root.filePath(QStringLiteral("blocker"));
        ASSERT_TRUE(test::writeFileBytes(blocker, "x"));
        // The data folder lies below a regular file, so creating it has to fail.
        f.layout.dataFolder = blocker + QStringLiteral("/Quira/");
        const FirstRunResult result = prepareDataFolder(f.layout);
        EXPECT_TRUE(result.firstRun);
        // Exactly one problem is expected, naming the data folder, so the files that could not be
        // placed inside it add no entries of their own.
        ASSERT_EQ(result.problems.size(), 1);
        EXPECT_TRUE(result.problems[0].contains(f.layout.dataFolder));
    }
}

}  // namespace
}  // namespace quira
