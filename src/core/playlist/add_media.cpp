#include "core/playlist/add_media.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "core/playlist/folder_scan.h"
#include "core/playlist/m3uLite.h"

namespace quira {

MediaAdder::MediaAdder(TM3UList& list, EventDispatcher& dispatcher)
    : m_list(list), m_dispatcher(dispatcher) {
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

int MediaAdder::enqueue(Job job) {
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
    const bool midJob = m_currentAdded > 0;
    m_unfinished = 0;
    m_currentAdded = 0;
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

void MediaAdder::runJob(Job& job, std::uint64_t serial) {
    Result start;
    start.job = job.id;
    start.serial = serial;
    start.first = true;
    start.progress = {job.id, job.kind != Job::Kind::Files, 0, 0};
    push(std::move(start));

    QStringList names;
    if (job.kind == Job::Kind::Folder) {
        ScanFolder(job.names.value(0), names, &m_cancel, [&](int found) {
            Result scanned;
            scanned.job = job.id;
            scanned.serial = serial;
            scanned.progress = {job.id, true, found, 0};
            push(std::move(scanned));
        });
    } else if (job.kind == Job::Kind::Dropped) {
        names = std::move(job.names);
        ExpandFolders(names, kExpandLimit, &m_cancel);
        for (qsizetype i = names.size() - 1; i >= 0; --i) {
            if (!job.isSupported || !job.isSupported(names[i])) {
                names.removeAt(i);
            }
        }
    } else {
        names = std::move(job.names);
    }

    // Batch boundaries first, so the readers can take batches in any order.
    const int total = static_cast<int>(names.size());
    const qsizetype step = std::max(1, job.batchSize);
    std::vector<std::pair<qsizetype, qsizetype>> ranges;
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
            const size_t b = nextToRead.fetch_add(1);
            if (b >= ranges.size() || m_cancel.load()) {
                return;
            }
            const auto [begin, end] = ranges[b];
            scratch.AddFiles(names.mid(begin, end - begin));
            Result batch;
            batch.job = job.id;
            batch.serial = serial;
            batch.progress = {job.id, false, static_cast<int>(end), total};
            batch.files = std::exchange(scratch.Files, {});
            batch.titles = std::exchange(scratch.Titles, {});
            batch.durations = std::exchange(scratch.Durations, {});
            const std::lock_guard lock(orderMutex);
            ready[b] = std::move(batch);
            while (nextToPush < ready.size() && ready[nextToPush]) {
                push(std::move(*ready[nextToPush]));
                ready[nextToPush].reset();
                ++nextToPush;
            }
        }
    };
    std::thread helper;
    if (job.readers > 1 && ranges.size() > 1) {
        helper = std::thread(reader);
    }
    reader();
    if (helper.joinable()) {
        helper.join();
    }
    if (m_cancel.load()) {
        return;
    }
    Result last;
    last.job = job.id;
    last.serial = serial;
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
        results.swap(m_results);
    }
    for (Result& result : results) {
        if (result.serial != serial) {
            continue;
        }
        if (result.first) {
            m_currentAdded = 0;
            if (m_list.OnUpdate) {
                m_list.OnUpdate(m_list);
            }
        }
        if (!result.files.isEmpty()) {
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
            const int added = m_currentAdded;
            m_currentAdded = 0;
            m_unfinished = std::max(0, m_unfinished - 1);
            m_list.LastInsertIndex = m_list.count() - 1;
            m_list.Update();
            if (OnFinished) {
                OnFinished(result.job, added);
            }
        }
        // A handler may have cancelled everything meanwhile.
        const std::lock_guard lock(m_mutex);
        if (serial != m_serial) {
            return;
        }
    }
}

}  // namespace quira
