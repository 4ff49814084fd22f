/*
 * Walks folders with POSIX directory calls to collect playable names for recursive scans, drop
 * expansion and single-item opening. forEachEntry lists one folder and classifies each entry with
 * typeOf without following links. ScanFolder recurses through it and filters names with
 * HasScanEnding, while ExpandFolders replaces plain folders in the list one level at a time.
 * PlanDrop expands first, then chooses OpenFile for one name or AddFiles for several;
 * FromDropFiles and MakeScanFolderHook apply those results to a TM3UList at once. The cancel flag
 * is read with relaxed ordering and only stops a walk at the next entry.
 */
#include "core/playlist/folder_scan.h"

#include <QByteArray>
#include <QFile>
#include <array>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/playlist/m3uLite.h"

namespace quira {

namespace {

// HasScanEnding matches these as case-sensitive suffixes, so both lower-case and upper-case
// spellings are listed.
constexpr std::array<QStringView, 44> kEndings = {
    u".mp3", u".aac", u".ac3", u".adx", u".aix", u".ape", u".mpc", u".ofr", u".wav",
    u".mid", u"midi", u".cda", u".tta", u"flac", u"alac", u".wma", u".wv",  u".mp4",
    u".mp2", u".mp1", u".ogg", u"wave", u".MP3", u".AAC", u".AC3", u".ADX", u".AIX",
    u".APE", u".MPC", u".OFR", u".WAV", u".MID", u"MIDI", u".CDA", u".TTA", u"FLAC",
    u"ALAC", u".WMA", u".WV",  u".MP4", u".MP2", u".MP1", u".OGG", u"WAVE"};

// A null pointer means the walk can never be cancelled.
bool cancelled(const std::atomic<bool>* cancel) {
    return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

// Deleter for the unique_ptr in forEachEntry, so the DIR handle is closed on every return,
// including an early stop.
struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

enum class EntryType { File, Folder, Other };

// The entry's type without following a symbolic link: a link to a folder is
// "Other", so it is neither entered nor expanded.
EntryType typeOf(const QByteArray& path, const dirent* entry) {
    // When no entry is given or the file system leaves d_type unknown, lstat decides; a failed
    // lstat makes the entry Other.
    int type = entry != nullptr ? static_cast<int>(entry->d_type) : static_cast<int>(DT_UNKNOWN);
    if (type == DT_UNKNOWN) {
        struct stat info {};
        if (lstat(path.constData(), &info) != 0) {
            return EntryType::Other;
        }
        type = S_ISDIR(info.st_mode)   ? static_cast<int>(DT_DIR)
               : S_ISLNK(info.st_mode) ? static_cast<int>(DT_LNK)
                                       : static_cast<int>(DT_REG);
    }
    if (type == DT_DIR) {
        return EntryType::Folder;
    }
    // Any symbolic link, whatever it points to, counts as File, so ScanFolder tests its name like
    // a regular file and never recurses into it.
    return type == DT_LNK || type == DT_REG ? EntryType::File : EntryType::Other;
}

// Visits the entries of `folder` in readdir order, "." and ".." left out.
// Returns false when the folder cannot be opened or when `visit` says stop.
template <typename Visit>
bool forEachEntry(const QString& folder, Visit&& visit) {
    // The encoded form goes to opendir and prefixes every full path handed to visit; callers turn
    // it back with QFile::decodeName.
    const QByteArray encoded = QFile::encodeName(folder);
    std::unique_ptr<DIR, DirCloser> dir(opendir(encoded.constData()));
    if (!dir) {
        return false;
    }
    // A folder given with a trailing slash, such as "/music/", yields "/music/a.mp3" rather than
    // "/music//a.mp3".
    const QByteArray prefix = encoded.endsWith('/') ? encoded : encoded + '/';
    while (const dirent* entry = readdir(dir.get())) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        const QByteArray full = prefix + name;
        if (!visit(full, typeOf(full, entry))) {
            return false;
        }
    }
    return true;
}

bool isPlainFolder(const QString& path) {
    struct stat info {};
    const QByteArray encoded = QFile::encodeName(path);
    // lstat: a symbolic link to a folder is left as it is; an unreadable
    // folder too, as its content cannot be listed.
    return lstat(encoded.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           access(encoded.constData(), R_OK | X_OK) == 0;
}

bool hasM3uExtension(const QString& f) {
    const qsizetype slash = f.lastIndexOf(u'/');
    const qsizetype dot = f.lastIndexOf(u'.');
    // The check dot > slash keeps a dot in a folder name from counting: "/a.m3u/b" is rejected. A
    // name with no dot gives -1 and fails too. Case is ignored, so ".M3U" passes.
    return dot > slash && QStringView(f).sliced(dot).compare(u".m3u", Qt::CaseInsensitive) == 0;
}

}  // namespace

bool HasScanEnding(QStringView name) {
    for (const QStringView ending : kEndings) {
        if (name.endsWith(ending)) {
            return true;
        }
    }
    return false;
}

bool ScanFolder(const QString& folder, QStringList& list, const std::atomic<bool>* cancel,
                const ScanProgress& progress) {
    bool stopped = false;
    // The return value of forEachEntry is ignored, so an unreadable folder adds nothing yet still
    // returns true; only cancellation gives false.
    forEachEntry(folder, [&](const QByteArray& full, EntryType type) {
        if (cancelled(cancel)) {
            stopped = true;
            return false;
        }
        const QString path = QFile::decodeName(full);
        // A subfolder's names are appended before its own name is tested; a false from the
        // recursion means cancellation and stops the parent too.
        if (type == EntryType::Folder && !ScanFolder(path, list, cancel, progress)) {
            stopped = true;
            return false;
        }
        if (HasScanEnding(path)) {
            list.append(path);
            // Names already in the list count here: with 300 present on entry, the first report
            // comes at 500, after 200 new names.
            if (progress && list.size() % kScanProgressStep == 0) {
                progress(static_cast<int>(list.size()));
            }
        }
        return true;
    });
    return !stopped;
}

bool ExpandFolders(QStringList& files, int limit, const std::atomic<bool>* cancel,
                   const ScanProgress& progress) {
    // Starting from the initial size means progress first fires once the list has grown by 500
    // beyond what it held on entry.
    qsizetype reported = files.size();
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (cancelled(cancel)) {
            return false;
        }
        if (isPlainFolder(files[i])) {
            const QString folder = files[i];
            // Entries of every type are appended at the end, so subfolders are reached later by
            // this same loop, which gives breadth-first expansion.
            forEachEntry(folder, [&files](const QByteArray& full, EntryType) {
                files.append(QFile::decodeName(full));
                return true;
            });
            files.removeAt(i);
            // Stepping back makes the next pass look at the item that moved into the removed
            // folder's place.
            --i;
            if (progress && files.size() - reported >= kScanProgressStep) {
                reported = files.size();
                progress(static_cast<int>(reported));
            }
        }
        // The limit is tested after each item, so the list can exceed it by one folder's entries;
        // items not reached stay unexpanded.
        if (files.size() > limit) {
            break;
        }
    }
    // Also reached after the limit break, so only cancellation returns false.
    return true;
}

OpenFileResult OpenFile(TM3UList& list, const QString& f, const SupportedFileTest& isSupported) {
    OpenFileResult result;
    // An .m3u name replaces the list through LoadFromFile whatever isSupported says; playIndex 0
    // is set only when the load succeeded and left entries.
    if (hasM3uExtension(f)) {
        result.loaded = list.LoadFromFile(f, &result.error);
        if (result.loaded && list.count() > 0) {
            result.playIndex = 0;
        }
        return result;
    }
    if (isSupported && isSupported(f)) {
        const int before = list.count();
        list.Add(f, true);
        result.added = list.count() > before;
    }
    // playIndex points at the last entry whenever its path equals f, even when nothing new was
    // added because f was already last.
    if (list.count() > 0 && list.Files.last() == f) {
        result.playIndex = list.count() - 1;
    }
    return result;
}

DropPlan PlanDrop(QStringList files, const SupportedFileTest& isSupported, int limit) {
    // This expansion runs without a cancel flag or progress, and its result is not checked.
    ExpandFolders(files, limit);
    DropPlan plan;
    // The count is taken after expansion: one dropped folder holding several files becomes a
    // multi-name add, and one holding a single file opens that file.
    if (files.size() == 1) {
        plan.single = true;
        plan.singleName = files.first();
        return plan;
    }
    // Walking backwards keeps removeAt from shifting names not yet tested; with no isSupported
    // every name is removed and toAdd ends empty.
    for (qsizetype i = files.size() - 1; i >= 0; --i) {
        if (!isSupported || !isSupported(files[i])) {
            files.removeAt(i);
        }
    }
    plan.toAdd = std::move(files);
    return plan;
}

OpenFileResult FromDropFiles(TM3UList& list, const QStringList& files,
                             const SupportedFileTest& isSupported) {
    DropPlan plan = PlanDrop(files, isSupported);
    if (plan.single) {
        return OpenFile(list, plan.singleName, isSupported);
    }
    list.AddFiles(plan.toAdd);
    // A multi-name drop returns the default result (nothing loaded, added false, playIndex -1),
    // even when AddFiles appended entries.
    return {};
}

bool AddStation(TM3UList& list, const QString& answer) {
    if (answer.isEmpty()) {
        return false;
    }
    const int before = list.count();
    list.Add(answer, true);
    // Add appends only when the text resolves to a path, so comparing counts tells whether
    // anything was added.
    return list.count() > before;
}

std::function<void(const QString& folder)> MakeScanFolderHook(TM3UList& list) {
    // The function holds a reference to list, which must outlive every call; the scan has no
    // cancel flag, and its names go in through one AddFiles call.
    return [&list](const QString& folder) {
        QStringList names;
        ScanFolder(folder, names);
        list.AddFiles(names);
    };
}

}  // namespace quira
