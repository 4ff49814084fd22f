#pragma once
// MediaAdder: adds many names to a playlist without stopping the window.
//
// `TM3UList::AddFiles` reads every file's tags before it returns, which for
// a large folder leaves the window unanswering for seconds. MediaAdder does
// the folder scan and the tag reads on one worker thread and appends the
// entries on the UI thread, in order, in batches, through the event
// dispatcher. Jobs run one after another in the order they were started, each
// with its own names: a second folder added while the first is being read
// adds only its own files, after the first's.
//
// Events of the list, as AddFiles raises them: `OnUpdate` before a job's
// first entry is appended; once the job is over, `LastInsertIndex` := count-1
// and `Update()` (so `OnUpdateComplete` runs once per job, also when the job
// added nothing). Between those, `OnBatchAppended` tells views that rows were
// appended, and `OnProgress` how far the job is.
//
// A drop expands its folders on the worker too; when exactly one name is
// left, the job raises no list event and hands the name to `OnSingleDrop`,
// which opens it the way the command line opens one item.
//
// A rescan reads the tags of the paths the list held when it was started,
// each distinct path once, while the list stays as it was; once all are read
// it raises `OnUpdate`, gives every entry with such a path its fresh title
// and duration (dropping the entries whose path is no longer a stream or an
// existing file), sets `LastInsertIndex` := count-1 and calls `Update()`,
// the end result of `TM3UList::ReScan`. Entries removed, added or moved
// meanwhile stay removed, added or moved.
//
// Threads: every public member is for the UI thread; the callbacks run there,
// from the dispatcher's drain. The worker (with one helper thread for the tag
// reads of a long job) touches only its own scratch lists and tag readers and
// never calls the application; it hands results over, in order, under a leaf
// mutex and posts a wake-up event. cancelAll() drops the queued jobs
// and every result not applied yet (their events carry an old serial).
//
// Ownership: the list and the dispatcher must outlive the adder; the
// destructor stops and joins the worker.

#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "core/common/event_dispatcher.h"

namespace quira {

class TM3UList;

class MediaAdder {
public:
    struct Progress {
        int job = 0;
        bool scanning = false;  // still collecting names (total not known yet)
        int done = 0;           // names scanned, or names read
        int total = 0;          // names to read (0 while scanning)
    };

    MediaAdder(TM3UList& list, EventDispatcher& dispatcher);
    ~MediaAdder();
    MediaAdder(const MediaAdder&) = delete;
    MediaAdder& operator=(const MediaAdder&) = delete;

    // Reads the names' tags and appends their entries, as AddFiles would.
    // Returns the job's number.
    int addFiles(const QStringList& names);
    // Scans the folder (ScanFolder), then adds what it found.
    int addFolder(const QString& folder);
    // Expands dropped folders (ExpandFolders), keeps the names `isSupported`
    // accepts, then adds them; a single name left after the expansion goes to
    // OnSingleDrop instead. `isSupported` runs on the worker thread.
    int addDropped(const QStringList& names, std::function<bool(const QString&)> isSupported);
    // Reads the tags of `paths` (the list's Files now) again; see above.
    int rescan(const QStringList& paths);

    // No job queued, running or waiting to be applied.
    bool idle() const;
    // Drops every job not finished; entries already appended stay.
    void cancelAll();

    // Taken by each job when it is started.
    int batchSize = 256;
    int readerThreads = 2;  // tag readers per job, 1 or 2

    std::function<void(const Progress&)> OnProgress;
    // Rows [first, first + count) were appended to the list.
    std::function<void(int first, int count)> OnBatchAppended;
    // A job ended; `added` entries came from it (for a rescan: the count).
    std::function<void(int job, int added)> OnFinished;
    // A drop whose expansion left exactly one name; OnFinished follows.
    std::function<void(int job, const QString& name)> OnSingleDrop;

private:
    struct Job {
        int id = 0;
        enum class Kind { Files, Folder, Dropped, Rescan } kind = Kind::Files;
        QStringList names;  // or the folder as the only name
        std::function<bool(const QString&)> isSupported;
        int batchSize = 256;
        int readers = 1;
    };
    struct Result {
        int job = 0;
        std::uint64_t serial = 0;
        bool first = false;   // the job's first result
        bool last = false;    // the job's last result
        bool rescan = false;  // entries to put in place, not to append
        bool single = false;  // a drop that left one name (with `last`)
        Progress progress;
        QStringList files, titles, durations;
        QStringList gone;    // rescan: paths that no longer make an entry
        QString singleName;  // with `single`
    };
    struct Fresh {
        bool kept = false;
        QString title, duration;
    };

    int enqueue(Job job);
    void run();
    void runJob(Job& job, std::uint64_t serial);
    void push(Result result);
    QStringList collectNames(Job& job, std::uint64_t serial, bool* single);
    void applyResults(std::uint64_t serial);
    void finishRescan();

    TM3UList& m_list;
    EventDispatcher& m_dispatcher;
    Subscription m_subscription;
    int m_nextJob = 1;
    int m_unfinished = 0;    // UI thread: jobs started and not yet applied to the end
    int m_currentAdded = 0;  // UI thread: entries the running job appended
    QHash<QString, Fresh> m_fresh;  // UI thread: the running rescan's reads so far

    // Lock order: m_mutex is a leaf; no callback and no tag read under it.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;        // guarded by m_mutex
    std::deque<Result> m_results;  // guarded by m_mutex
    std::uint64_t m_serial = 1;    // guarded by m_mutex; bumped by cancelAll
    bool m_quit = false;           // guarded by m_mutex
    std::atomic<bool> m_cancel{false};
    std::thread m_worker;
};

}  // namespace quira
