/*
 * Prepares the user's data folder at start. On first run it creates the folder, copies three
 * template files from the program folder and writes the installer's answers into the copied
 * settings. On every run it makes sure the equalizer profile folder exists. Each failure becomes
 * one text line in the result and the remaining steps still run. The exceptions are a data folder
 * that cannot be created and a path that is not a folder: both stop at once.
 */
#include "core/shell/first_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/common/ini.h"
#include "core/common/paths.h"
#include "core/shell/settings_model.h"

namespace quira {
namespace {

// The comparison ignores case, so "true" and "TRUE" count. Anything else, including the empty text
// of a missing key, counts as false.
bool isTrue(const QString& answer) { return answer.compare(u"True", Qt::CaseInsensitive) == 0; }

// Copies a template unless the target exists. The copy belongs to the user
// and must be writable even when the program folder is read-only.
void copyTemplate(const DataFolderLayout& layout, const QString& name, QStringList& problems) {
    const QString source = layout.templatesFolder() + name;
    const QString target = layout.dataFolder + name;
    // An existing file is left untouched and no problem is recorded, so a user's own copy is never
    // overwritten.
    if (QFileInfo::exists(target)) {
        return;
    }
    if (!QFileInfo::exists(source)) {
        problems << QStringLiteral("%1: template missing").arg(source);
        return;
    }
    QFile file(source);
    if (!file.copy(target)) {
        problems << QStringLiteral("%1: %2").arg(target, file.errorString());
        return;
    }
    // Sets read-write for the owner and read-only for group and others, whatever mode the source
    // had.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                      QFile::ReadOther);
}

void writeInstallerAnswers(const DataFolderLayout& layout, QStringList& problems) {
    const InstallerAnswers answers = readInstallerAnswers(layout.installerAnswersFile());
    IniFile settings(layout.settingsFile());
    // Both options are always written, so a missing or unrecognised answer turns the option off
    // instead of keeping the template's value.
    settings.writeBool(kSettingsSection, settings_key::AutoEQ, isTrue(answers.autoEQ));
    settings.writeBool(kSettingsSection, settings_key::AutoUp, isTrue(answers.update));
    int index = 0;
    QString fileName;
    // The language entries are written only for a recognised answer; otherwise nothing is written
    // for them.
    if (languageForAnswer(answers.lang, &index, &fileName)) {
        settings.writeInteger(kSettingsSection, settings_key::Lng, index);
        settings.writeString(kSettingsSection, settings_key::LngName, fileName);
    }
    QString error;
    if (!settings.save(&error)) {
        problems << QStringLiteral("%1: %2").arg(settings.path(), error);
    }
}

}  // namespace

DataFolderLayout DataFolderLayout::current() {
    return {quira::dataFolder(), quira::programFolder()};
}

InstallerAnswers readInstallerAnswers(const QString& path) {
    const IniFile file(path);
    const auto section = QStringView(u"Settings");
    return {file.readString(section, u"AutoEQ"), file.readString(section, u"Update"),
            file.readString(section, u"Lang")};
}

bool languageForAnswer(const QString& answer, int* index, QString* fileName) {
    struct Language {
        QStringView answer;
        int index;
        QStringView file;
    };
    // Matching ignores case, so "ru" and "RU" select the same row. The out-parameters are written
    // only on a match and are left as the caller passed them otherwise.
    static constexpr Language kLanguages[] = {
        {u"Ru", 3, u"Русский.lng"},  {u"Ua", 4, u"Українська.lng"}, {u"En", 1, u"English.lng"},
        {u"Fr", 2, u"France.lng"},   {u"Deu", 0, u"Deutsch.lng"},
    };
    for (const Language& language : kLanguages) {
        if (answer.compare(language.answer, Qt::CaseInsensitive) == 0) {
            *index = language.index;
            *fileName = language.file.toString();
            return true;
        }
    }
    return false;
}

FirstRunResult prepareDataFolder(const DataFolderLayout& layout) {
    FirstRunResult result;
    if (!QFileInfo::exists(layout.dataFolder)) {
        result.firstRun = true;
        if (!QDir().mkpath(layout.dataFolder)) {
            result.problems
                << QStringLiteral("%1: cannot create the folder").arg(layout.dataFolder);
            return result;
        }
        // The templates are copied before the installer's answers are written, so the answers land
        // in the copied settings file.
        for (const QString& name : {QStringLiteral("settings.ini"), QStringLiteral("favor.txt"),
                                    QStringLiteral("journal.txt")}) {
            copyTemplate(layout, name, result.problems);
        }
        writeInstallerAnswers(layout, result.problems);
    } else if (!QFileInfo(layout.dataFolder).isDir()) {
        result.problems << QStringLiteral("%1: not a folder").arg(layout.dataFolder);
        // When a file stands where the folder should be, the function returns here and the profile
        // folder is not attempted beneath it.
        return result;
    }
    if (!QDir().mkpath(layout.eqProfilesFolder())) {
        result.problems << QStringLiteral("%1: cannot create the folder")
                               .arg(layout.eqProfilesFolder());
    }
    return result;
}

}  // namespace quira
