/*
 * Runs the playlist's add and rescan jobs on one worker thread and applies their results on the UI
 * thread. Each public add call queues a Job, and run() takes jobs in order. runJob collects names,
 * scanning or expanding folders, then splits them into batches that one or two reader threads read
 * into scratch lists. push() queues each Result under m_mutex and posts a dispatcher event, and
 * applyResults, called for that event, appends batches to the list and raises the callbacks. A
 * serial taken when a job starts tags each of its results; cancelAll and the destructor bump it,
 * so older events, queued results and pushes are dropped.
 */
#include "core/playlist/add_media.h"

#include <QSet>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "core/playlist/folder_scan.h"
#include "core/playlist/m3uLite.h"

namespace quira {

MediaAdder::MediaAdder(TM3UList& list, EventDispatcher& dispatcher)
    : m_list(list), m_dispatcher(dispatcher) {
    // The filter rejects events whose serial is no longer current, so a cancel also discards
    // events already posted.
    m_subscription = m_dispatcher.subscribe(
        [this](std::uint64_t serial) {
            const std::lock_guard lock(m_mutex);
            return serial == m_serial;
        },
        [this](const Event& event) { applyResults(event.serial); });
    m_worker = std::thread([this] { run(); });
}

MediaAdder::~MediaAdder() {
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
        m_jobs.clear();
        ++m_serial;
    }
    m_cancel = true;
    m_wake.notify_all();
    m_worker.join();
}

int MediaAdder::addFiles(const QStringList& names) {
    Job job;
    job.kind = Job::Kind::Files;
    job.names = names;
    return enqueue(std::move(job));
}

int MediaAdder::addFolder(const QString& folder) {
    Job job;
    job.kind = Job::Kind::Folder;
    job.names = QStringList{folder};
    return enqueue(std::move(job));
}

int MediaAdder::addDropped(const QStringList& names,
                           std::function<bool(const QString&)> isSupported) {
    Job job;
    job.kind = Job::Kind::Dropped;
    job.names = names;
    job.isSupported = std::move(isSupported);
    return enqueue(std::move(job));
}

int MediaAdder::rescan(const QStringList& paths) {
    Job job;
    job.kind = Job::Kind::Rescan;
    job.names = paths;
    return enqueue(std::move(job));
}

int MediaAdder::enqueue(Job job) {
    // Ids and m_unfinished are UI-thread state. Batch size and reader count are fixed here, so
    // later changes affect only later jobs, and readers are clamped to 1 or 2.
    job.id = m_nextJob++;
    job.batchSize = batchSize;
    job.readers = std::clamp(readerThreads, 1, 2);
    const int id = job.id;
    ++m_unfinished;
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_all();
    return id;
}

// m_unfinished drops only when a job's last result is applied, or falls to 0 on cancelAll.
bool MediaAdder::idle() const {
    return m_unfinished == 0;
}

void MediaAdder::cancelAll() {
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.clear();
        m_results.clear();
        ++m_serial;
    }
    m_cancel = true;
    // m_currentAdded > 0 means a job has appended rows after its OnUpdate, with no closing Update
    // yet.
    const bool midJob = m_currentAdded > 0;
    m_unfinished = 0;
    m_currentAdded = 0;
    // Clears a half-done rescan's reads, so a later rescan starts empty.
    m_fresh.clear();
    if (midJob) {
        // Rows were appended without the closing update; bring the views in step.
        m_list.LastInsertIndex = m_list.count() - 1;
        m_list.Update();
    }
}

void MediaAdder::run() {
    for (;;) {
        Job job;
        std::uint64_t serial = 0;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quit || !m_jobs.empty(); });
            if (m_quit) {
                return;
            }
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            // The serial and the cancel reset are taken under the same lock as the job. A cancel
            // therefore either empties the queue before this job is taken or reaches it through
            // the new serial and m_cancel.
            serial = m_serial;
            m_cancel = false;
        }
        runJob(job, serial);
    }
}

void MediaAdder::push(Result result) {
    const std::uint64_t serial = result.serial;
    {
        const std::lock_guard lock(m_mutex);
        // Results of a cancelled generation are dropped here. One event is posted per result;
        // applyResults drains every queued result on the first event, leaving later events an
        // empty queue.
        if (serial != m_serial) {
            return;
        }
        m_results.push_back(std::move(result));
    }
    Event event;
    event.kind = EventKind::Custom;
    event.serial = serial;
    m_dispatcher.post(m_subscription.id(), std::move(event));
}

QStringList MediaAdder::collectNames(Job& job, std::uint64_t serial, bool* single) {
    // Reports the running count of names found while scanning, as a scanning progress result.
    const auto found = [&](int count) {
        Result scanned;
        scanned.job = job.id;
        scanned.serial = serial;
        scanned.progress = {job.id, true, count, 0};
        push(std::move(scanned));
    };
    QStringList names;
    switch (job.kind) {
        case Job::Kind::Folder:
            ScanFolder(job.names.value(0), names, &m_cancel, found);
            break;
        case Job::Kind::Dropped:
            names = std::move(job.names);
            ExpandFolders(names, kExpandLimit, &m_cancel, found);
            // A lone name is kept even if isSupported would reject it; it is handed to
            // OnSingleDrop instead.
            if (names.size() == 1) {
                *single = true;
                break;
            }
            // Walks backwards so removeAt never shifts an index still to be visited. With no
            // isSupported, every name is removed.
            for (qsizetype i = names.size() - 1; i >= 0; --i) {
                if (!job.isSupported || !job.isSupported(names[i])) {
                    names.removeAt(i);
                }
            }
            break;
        case Job::Kind::Rescan: {
            // Each distinct path once: the same file gives the same entry.
            QSet<QString> seen;
            for (QString& name : job.names) {
                if (!seen.contains(name)) {
                    seen.insert(name);
                    names.append(std::move(name));
                }
            }
            break;
        }
        case Job::Kind::Files:
            names = std::move(job.names);
            break;
    }
    return names;
}

void MediaAdder::runJob(Job& job, std::uint64_t serial) {
    const bool rescanning = job.kind == Job::Kind::Rescan;
    const auto result = [&] {
        Result r;
        r.job = job.id;
        r.serial = serial;
        r.rescan = rescanning;
        return r;
    };
    Result start = result();
    start.first = true;
    start.progress = {job.id, job.kind == Job::Kind::Folder, 0, 0};
    // Only a drop delays its `first` result: it is pushed after expansion, and never when one name
    // is left.
    if (job.kind == Job::Kind::Dropped) {
        // A drop that ends as one name raises no list event, so the job only
        // starts once its folders are expanded; the bar counts meanwhile.
        Result expanding = result();
        expanding.progress = {job.id, true, 0, 0};
        push(std::move(expanding));
    } else {
        push(std::move(start));
    }

    bool single = false;
    QStringList names = collectNames(job, serial, &single);
    // A cancelled job stops without a `last` result; cancelAll has already reset m_unfinished.
    if (m_cancel.load()) {
        return;
    }
    if (single) {
        Result one = result();
        one.last = true;
        one.single = true;
        one.singleName = names.first();
        one.progress = {job.id, false, 1, 1};
        push(std::move(one));
        return;
    }
    if (job.kind == Job::Kind::Dropped) {
        start.progress = {job.id, false, 0, static_cast<int>(names.size())};
        push(std::move(start));
    }

    // Batch boundaries first, so the readers can take batches in any order.
    const int total = static_cast<int>(names.size());
    const qsizetype step = std::max(1, job.batchSize);
    std::vector<std::pair<qsizetype, qsizetype>> ranges;
    // With batchSize 256 and an #EXTINF line at names[255], the first batch grows to [0, 257) so
    // the tag line keeps its path.
    for (qsizetype begin = 0; begin < names.size();) {
        qsizetype end = std::min(begin + step, names.size());
        // Keep an "#EXTINF:" line together with the path line after it.
        while (end < names.size() && names[end - 1].startsWith(u'#')) {
            ++end;
        }
        ranges.emplace_back(begin, end);
        begin = end;
    }

    // Tag reads dominate; with two cores two readers halve the wait. Each
    // reader has its own list and tag reader, nothing shared with the UI
    // thread's playlist; batches are handed over strictly in order.
    // Lock order: orderMutex, then m_mutex (in push).
    std::vector<std::optional<Result>> ready(ranges.size());
    std::mutex orderMutex;
    size_t nextToPush = 0;  // guarded by orderMutex
    std::atomic<size_t> nextToRead{0};
    const auto reader = [&] {
        TM3UList scratch;
        for (;;) {
            // Each reader claims the next unread batch index; after a cancel, both stop at their
            // next claim.
            const size_t b = nextToRead.fetch_add(1);
            if (b >= ranges.size() || m_cancel.load()) {
                return;
            }
            const auto [begin, end] = ranges[b];
            Result batch = result();
            if (rescanning) {
                // One name at a time, so a path that makes no entry is known.
                for (qsizetype k = begin; k < end; ++k) {
                    // A name that leaves the count unchanged made no entry and is reported gone.
                    const int before = scratch.count();
                    scratch.AddFiles(QStringList{names[k]});
                    if (scratch.count() == before) {
                        batch.gone.append(names[k]);
                    }
                }
            } else {
                scratch.AddFiles(names.mid(begin, end - begin));
            }
            // done is the batch's end index, which is meaningful because batches are pushed in
            // order.
            batch.progress = {job.id, false, static_cast<int>(end), total};
            batch.files = std::exchange(scratch.Files, {});
            batch.titles = std::exchange(scratch.Titles, {});
            batch.durations = std::exchange(scratch.Durations, {});
            const std::lock_guard lock(orderMutex);
            ready[b] = std::move(batch);
            // Releases every consecutive ready batch. If batch 1 finishes before batch 0, it waits
            // in `ready`, and both go out when batch 0 does.
            while (nextToPush < ready.size() && ready[nextToPush]) {
                push(std::move(*ready[nextToPush]));
                ready[nextToPush].reset();
                ++nextToPush;
            }
        }
    };
    std::thread helper;
    // The calling thread is always one reader; a helper joins it only when two readers are allowed
    // and there are at least two batches.
    if (job.readers > 1 && ranges.size() > 1) {
        helper = std::thread(reader);
    }
    reader();
    // The helper is joined before `last`, so the final result follows every batch.
    if (helper.joinable()) {
        helper.join();
    }
    if (m_cancel.load()) {
        return;
    }
    Result last = result();
    last.last = true;
    last.progress = {job.id, false, total, total};
    push(std::move(last));
}

void MediaAdder::applyResults(std::uint64_t serial) {
    std::deque<Result> results;
    {
        const std::lock_guard lock(m_mutex);
        if (serial != m_serial) {
            return;
        }
        // The queue is swapped out under the lock so the callbacks below run without holding
        // m_mutex.
        results.swap(m_results);
    }
    for (Result& result : results) {
        if (result.serial != serial) {
            continue;
        }
        if (result.first) {
            m_currentAdded = 0;
            m_fresh.clear();
            // A rescan changes the list only at its end.
            if (!result.rescan && m_list.OnUpdate) {
                m_list.OnUpdate(m_list);
            }
        }
        if (result.rescan) {
            for (qsizetype i = 0; i < result.files.size(); ++i) {
                // Values are keyed by path, so every list entry with that path takes them. A gone
                // path is stored with kept false.
                m_fresh.insert(result.files[i], Fresh{true, result.titles[i], result.durations[i]});
            }
            for (const QString& path : result.gone) {
                m_fresh.insert(path, Fresh{});
            }
        } else if (!result.files.isEmpty()) {
            const int first = m_list.count();
            const int n = static_cast<int>(result.files.size());
            m_list.Files.append(std::move(result.files));
            m_list.Titles.append(std::move(result.titles));
            m_list.Durations.append(std::move(result.durations));
            m_currentAdded += n;
            if (OnBatchAppended) {
                OnBatchAppended(first, n);
            }
        }
        if (OnProgress) {
            OnProgress(result.progress);
        }
        if (result.last) {
            int added = m_currentAdded;
            m_currentAdded = 0;
            m_unfinished = std::max(0, m_unfinished - 1);
            if (result.single) {
                if (OnSingleDrop) {
                    OnSingleDrop(result.job, result.singleName);
                }
            } else {
                if (result.rescan) {
                    finishRescan();
                    added = m_list.count();
                }
                m_list.LastInsertIndex = m_list.count() - 1;
                m_list.Update();
            }
            if (OnFinished) {
                OnFinished(result.job, added);
            }
        }
        // A handler may have cancelled everything meanwhile.
        const std::lock_guard lock(m_mutex);
        // Once the serial has moved on, the remaining swapped results are dropped.
        if (serial != m_serial) {
            return;
        }
    }
}

// Rebuilds the three lists in their current order. Read paths take the fresh title and duration,
// gone paths are left out, and entries whose path the rescan never read keep their values.
// OnUpdate comes before the change, and the caller then sets LastInsertIndex and calls Update.
void MediaAdder::finishRescan() {
    if (m_list.OnUpdate) {
        m_list.OnUpdate(m_list);
    }
    QStringList files, titles, durations;
    files.reserve(m_list.Files.size());
    titles.reserve(m_list.Files.size());
    durations.reserve(m_list.Files.size());
    for (qsizetype i = 0; i < m_list.Files.size(); ++i) {
        const QString& path = m_list.Files[i];
        const auto fresh = m_fresh.constFind(path);
        if (fresh == m_fresh.constEnd()) {
            // Added after the rescan started: read just now anyway.
            files.append(path);
            titles.append(m_list.Titles.value(i));
            durations.append(m_list.Durations.value(i));
        } else if (fresh->kept) {
            files.append(path);
            titles.append(fresh->title);
            durations.append(fresh->duration);
        }
    }
    m_fresh.clear();
    m_list.Files = std::move(files);
    m_list.Titles = std::move(titles);
    m_list.Durations = std::move(durations);
}

}  // namespace quira
