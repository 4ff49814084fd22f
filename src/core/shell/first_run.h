#pragma once
// Preparing the data folder (the main window's Button14Click).
//
// When the data folder does not exist yet, this is the first run: the folder
// is created, the templates settings.ini, favor.txt and journal.txt are
// copied from the program folder's "templates/" (a file already in the data
// folder is never replaced), and the installer's answers in the program
// folder's Olvex.ini (section "Settings": "AutoEQ", "Update", "Lang") are
// written into the new settings.ini as "AutoEQ", "AutoUp", "Lng", "LngName".
// At every start the "eqprofiles" subfolder is created when missing.
//
// UI thread, before any window reads a file. Errors are values: the start
// goes on with what could be done, and the caller shows `problems`.

#include <QString>
#include <QStringList>

namespace quira {

struct DataFolderLayout {
    QString dataFolder;     // ends with '/'
    QString programFolder;  // ends with '/'

    static DataFolderLayout current();  // paths.h: dataFolder(), programFolder()

    QString settingsFile() const { return dataFolder + QStringLiteral("settings.ini"); }
    QString playlistFile() const { return dataFolder + QStringLiteral("List.m3u"); }
    QString bookmarksFile() const { return dataFolder + QStringLiteral("favor.txt"); }
    QString journalFile() const { return dataFolder + QStringLiteral("journal.txt"); }
    QString handOverFile() const { return dataFolder + QStringLiteral("as.ini"); }
    QString eqProfilesFolder() const { return dataFolder + QStringLiteral("eqprofiles/"); }
    QString templatesFolder() const { return programFolder + QStringLiteral("templates/"); }
    QString installerAnswersFile() const { return programFolder + QStringLiteral("Olvex.ini"); }
};

// The installer's answers as found in Olvex.ini; missing keys read as empty.
struct InstallerAnswers {
    QString autoEQ;  // "True" turns the automatic equalizer on
    QString update;  // "True" turns the update check on
    QString lang;    // "Ru", "Ua", "En", "Fr", "Deu"
};

InstallerAnswers readInstallerAnswers(const QString& path);

// The language index and file an answer stands for; false for other answers.
bool languageForAnswer(const QString& answer, int* index, QString* fileName);

struct FirstRunResult {
    bool firstRun = false;
    QStringList problems;  // one line each: what failed and why
};

FirstRunResult prepareDataFolder(const DataFolderLayout& layout);

}  // namespace quira
