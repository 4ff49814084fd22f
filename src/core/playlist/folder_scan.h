#pragma once
// Collecting the names that adding media hands to the playlist: the folder
// scan (`ScanFolder`), the expansion of dropped folders (`ExpandFolders`), and
// what a drop or a single item does (`FromDropFiles`, `OpenFile`).
//
// Threads: the scan and the expansion touch only their arguments and the file
// system, so they may run on a worker thread; `cancel`, when given, is polled
// after every entry and stops the walk early. `OpenFile` and `FromDropFiles`
// change the playlist and run on the UI thread.
//
// Order: entries come in the order the file system returns them (readdir
// order, no sorting). Symbolic links to folders are never entered, so a link
// loop cannot make a scan endless; a folder that cannot be read adds nothing.

#include <QString>
#include <QStringList>
#include <QStringView>
#include <atomic>
#include <functional>

namespace quira {

class TM3UList;

// The engine's test of whether a file name is playable (`IsSupportedFile`).
using SupportedFileTest = std::function<bool(const QString& path)>;

// True when `name` ends with one of the 44 audio endings of the folder scan,
// compared with case: ".mp3" and ".MP3" are taken, ".Mp3" is not.
bool HasScanEnding(QStringView name);

// Appends the accepted names below `folder` to `list`, a subfolder's names at
// the subfolder's place in its parent's order (the subfolder is scanned first,
// then its own name is tested like any other). Hidden entries are included.
// Returns false when it was cancelled.
// `progress`, when given, hears the number of names in `list` every
// kScanProgressStep names.
inline constexpr int kScanProgressStep = 500;
using ScanProgress = std::function<void(int found)>;
bool ScanFolder(const QString& folder, QStringList& list, const std::atomic<bool>* cancel = nullptr,
                const ScanProgress& progress = {});

// The limit past which dropped folders are no longer expanded.
inline constexpr int kExpandLimit = 20000;

// Replaces each plain folder in `files` by every entry inside it (hidden
// ones too), appended at the end, breadth-first as the loop reaches them.
// Expansion stops once more than `limit` names are collected; the folders not
// reached yet stay in the list as they are. A folder that cannot be read, or
// a symbolic link to a folder, is left as it is. Returns false when cancelled.
// `progress`, when given, hears the number of names each time it has grown
// by kScanProgressStep or more.
bool ExpandFolders(QStringList& files, int limit = kExpandLimit,
                   const std::atomic<bool>* cancel = nullptr, const ScanProgress& progress = {});

// One item opened the way the command line opens it. A name whose lower-cased
// extension is ".m3u" replaces the playlist (`loaded`); any other name is
// added when `isSupported` holds. `playIndex` is the entry a drop plays: the
// first entry after a load, the last entry when it is the item; -1 for
// nothing. The command line plays nothing after a load.
struct OpenFileResult {
    bool loaded = false;  // the playlist was replaced by the file
    bool added = false;   // an entry was appended
    int playIndex = -1;   // -1: nothing to play
    QString error;        // the load's reason when it failed
};
OpenFileResult OpenFile(TM3UList& list, const QString& f, const SupportedFileTest& isSupported);

// What a drop does once its folders are expanded: exactly one name is opened
// with OpenFile (`single`), any other number are filtered by `isSupported`
// (from the last to the first) and left in `toAdd` for AddFiles, in order.
struct DropPlan {
    bool single = false;
    QString singleName;
    QStringList toAdd;
};
DropPlan PlanDrop(QStringList files, const SupportedFileTest& isSupported,
                  int limit = kExpandLimit);

// `FromDropFiles`, done at once on the UI thread: a single name through
// OpenFile (the result says what to play; after a load that is the first
// entry), several through AddFiles. The main window hands drops to
// MediaAdder::addDropped instead, which follows the same steps off the window;
// see add_media.h.
OpenFileResult FromDropFiles(TM3UList& list, const QStringList& files,
                             const SupportedFileTest& isSupported);

// The add-station input: a non-empty answer goes to Add with update. Returns
// whether an entry was added (a text that is neither a stream URL nor an
// existing file adds nothing).
bool AddStation(TM3UList& list, const QString& answer);

// The synchronisation hook of the start-up steps: scans `folder` and adds
// its names to `list` at once (the window is not shown yet).
std::function<void(const QString& folder)> MakeScanFolderHook(TM3UList& list);

}  // namespace quira
