// quira-cli playlist: show, sort and extend M3U playlists with the player's
// own playlist model, so what it prints is what the playlist view shows.

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>

#include "cli/command.h"
#include "core/playlist/m3uLite.h"
#include "core/playlist/m3u_codec.h"
#include "core/playlist/playlist_display.h"

namespace {

using quira::TM3UList;
using quira::cli::printError;
using quira::cli::printLine;

// Endings the folder scan takes, compared with case as the player's folder
// command does.
bool isScannedName(const QString& name) {
    // Only all-lower and all-upper spellings are listed, so ".Mp3" matches nothing. The
    // four-letter entries have no dot and match any name ending in those letters, e.g. both
    // "x.flac" and "xflac".
    static const char* const kEndings[] = {
        ".mp3", ".aac", ".ac3", ".adx", ".aix", ".ape", ".mpc", ".ofr", ".wav", ".mid", "midi",
        ".cda", ".tta", "flac", "alac", ".wma", ".wv",  ".mp4", ".mp2", ".mp1", ".ogg", "wave",
        ".MP3", ".AAC", ".AC3", ".ADX", ".AIX", ".APE", ".MPC", ".OFR", ".WAV", ".MID", "MIDI",
        ".CDA", ".TTA", "FLAC", "ALAC", ".WMA", ".WV",  ".MP4", ".MP2", ".MP1", ".OGG", "WAVE"};
    // The whole path is tested, not just the file name, because scanFolder passes in what the
    // iterator returns.
    return std::any_of(std::begin(kEndings), std::end(kEndings), [&name](const char* ending) {
        return name.endsWith(QLatin1String(ending));
    });
}

// Files below a folder, in name order so that the result does not depend on
// the file system's order.
QStringList scanFolder(const QString& folder) {
    QStringList names;
    // Hidden files are included and subfolders are walked to any depth; QDir::Files leaves the
    // folders themselves out.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (isScannedName(path)) {
            names.append(path);
        }
    }
    // QString ordering compares UTF-16 code units with case, so "B.mp3" sorts before "a.mp3".
    // Whole paths are sorted, so each folder's files stay together.
    std::sort(names.begin(), names.end());
    return names;
}

bool load(TM3UList& list, const QString& file) {
    QString error;
    if (!list.LoadFromFile(file, &error)) {
        // Carriage returns in the loader's message become spaces, so the error prints as one line.
        printError(error.replace(u'\r', u' '));
        return false;
    }
    return true;
}

bool save(TM3UList& list, const QString& file) {
    QString error;
    if (!list.SaveToFile(file, &error)) {
        printError(error);
        return false;
    }
    return true;
}

// Exits with 2 for wrong arguments, 1 when the playlist cannot be loaded, and 0 otherwise.
int runShow(const QStringList& args) {
    if (args.size() != 1) {
        printError(QStringLiteral("usage: playlist show FILE.m3u"));
        return 2;
    }
    TM3UList list;
    if (!load(list, args[0])) {
        return 1;
    }
    for (int i = 0; i < list.count(); ++i) {
        // Each row holds the 0-based index, the entry's display line and its stored file path,
        // separated by tabs.
        printLine(QString::number(i) + u'\t' + quira::EntryDisplayLine(list, i, list.count()) +
                  u'\t' + list.Files[i]);
    }
    return 0;
}

// The number of entries only: for scripts, and for timing a load on its own.
int runCount(const QStringList& args) {
    if (args.size() != 1) {
        printError(QStringLiteral("usage: playlist count FILE.m3u"));
        return 2;
    }
    TM3UList list;
    if (!load(list, args[0])) {
        return 1;
    }
    printLine(QString::number(list.count()));
    return 0;
}

int runSort(const QStringList& args) {
    // Expects exactly "--by KEY IN OUT", e.g. "--by title a.m3u b.m3u". The key is checked before
    // anything is loaded, so a bad key touches no file.
    if (args.size() != 4 || args[0] != u"--by") {
        printError(QStringLiteral("usage: playlist sort --by title|file|duration IN OUT"));
        return 2;
    }
    const QString& by = args[1];
    if (by != u"title" && by != u"file" && by != u"duration") {
        printError(QStringLiteral("unknown sort key: ") + by);
        return 2;
    }
    TM3UList list;
    if (!load(list, args[2])) {
        return 1;
    }
    if (by == u"title") {
        list.SortByTitle();
    } else if (by == u"file") {
        list.SortByFileName();
    } else {
        list.SortByDuration();
    }
    // The sorted list goes to OUT. IN is only read, unless it names the same file as OUT.
    return save(list, args[3]) ? 0 : 1;
}

int runAdd(const QStringList& args) {
    if (args.size() < 2) {
        printError(QStringLiteral("usage: playlist add OUT ITEM..."));
        return 2;
    }
    const QString& out = args[0];
    TM3UList list;
    // A missing OUT starts as an empty playlist. If OUT exists but fails to load, the command
    // stops before anything is written.
    if (QFileInfo::exists(out) && !load(list, out)) {
        return 1;
    }
    QStringList items;
    for (const QString& item : args.mid(1)) {
        // Stream paths are taken as given, with no file-system check.
        if (quira::isStreamPath(item)) {
            items.append(item);
            continue;
        }
        const QFileInfo info(item);
        if (info.isDir()) {
            items.append(scanFolder(info.absoluteFilePath()));
        } else if (info.isFile()) {
            // Absolute, so that the playlist written elsewhere still finds it.
            items.append(info.absoluteFilePath());
        } else {
            // A missing item is reported, but the remaining items are still added and the exit
            // status stays 0.
            printError(QStringLiteral("skipped, no such file: ") + item);
        }
    }
    // The count before AddFiles lets the report show how many entries were really added, which can
    // be fewer than the items offered, e.g. "added 3 of 5 items; 12 entries".
    const int before = list.count();
    list.AddFiles(items);
    if (!save(list, out)) {
        return 1;
    }
    printLine(QStringLiteral("added %1 of %2 items; %3 entries")
                  .arg(list.count() - before)
                  .arg(items.size())
                  .arg(list.count()));
    return 0;
}

int runPlaylist(const QStringList& args) {
    // value(0) gives an empty string when there are no arguments, so that case falls through to
    // the usage message.
    const QString sub = args.value(0);
    if (sub == u"show") {
        return runShow(args.mid(1));
    }
    if (sub == u"count") {
        return runCount(args.mid(1));
    }
    if (sub == u"sort") {
        return runSort(args.mid(1));
    }
    if (sub == u"add") {
        return runAdd(args.mid(1));
    }
    printError(QStringLiteral("usage: playlist show|count|sort|add ..."));
    return 2;
}

}  // namespace

QUIRA_CLI_COMMAND(playlist, "playlist",
                  "playlist show FILE.m3u\n"
                  "playlist count FILE.m3u\n"
                  "playlist sort --by title|file|duration IN OUT\n"
                  "playlist add OUT ITEM...",
                  runPlaylist);
