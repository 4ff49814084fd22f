// MediaAdder: names read on a worker thread and appended in order on the
// thread that drains the dispatcher, with the list's events once per job.

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "core/common/event_dispatcher.h"
#include "core/playlist/add_media.h"
#include "core/playlist/folder_scan.h"
#include "core/playlist/m3uLite.h"
#include "playlist_fixture.h"

namespace quira {
namespace {

QStringList touchMany(const QString& folder, int n) {
    QDir().mkpath(folder);
    QStringList names;
    for (int i = 0; i < n; ++i) {
        names << folder + QStringLiteral("/t") + QString::number(i) + QStringLiteral(".mp3");
        QFile file(names.last());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    }
    return names;
}

// Drains until the adder is idle (no timing is asserted).
void pumpUntilIdle(ManualDispatcher& dispatcher, const MediaAdder& adder) {
    while (!adder.idle()) {
        if (dispatcher.drain() == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

struct Recorder {
    QStringList log;
    explicit Recorder(TM3UList& list, MediaAdder& adder) {
        list.OnUpdate = [this](TM3UList& l) { log << QStringLiteral("update@%1").arg(l.count()); };
        list.OnUpdateComplete = [this](TM3UList& l) {
            log << QStringLiteral("complete@%1 last=%2").arg(l.count()).arg(l.LastInsertIndex);
        };
        adder.OnFinished = [this](int job, int added) {
            log << QStringLiteral("finished %1 +%2").arg(job).arg(added);
        };
    }
};

TEST(MediaAdderTest, TwoFoldersAddedAtOnceKeepTheirOwnNamesInOrder) {
    QTemporaryDir dir;
    const QStringList first = touchMany(dir.path() + QStringLiteral("/one"), 700);
    const QStringList second = touchMany(dir.path() + QStringLiteral("/two"), 300);
    ManualDispatcher dispatcher;
    TM3UList list;
    list.Add(QStringLiteral("http://radio.example/live"), true);
    MediaAdder adder(list, dispatcher);
    adder.batchSize = 64;
    Recorder rec(list, adder);
    int appendedRows = 0;
    adder.OnBatchAppended = [&](int firstRow, int count) {
        EXPECT_EQ(firstRow + count, list.count());
        appendedRows += count;
    };

    std::vector<MediaAdder::Progress> progress;
    adder.OnProgress = [&progress](const MediaAdder::Progress& p) { progress.push_back(p); };
    const int a = adder.addFolder(dir.path() + QStringLiteral("/one"));
    const int b = adder.addFolder(dir.path() + QStringLiteral("/two"));
    EXPECT_FALSE(adder.idle());
    pumpUntilIdle(dispatcher, adder);

    ASSERT_EQ(list.count(), 1001);
    // The scan of the first folder counts its names, then the reads count up.
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress[1].job, a);
    EXPECT_TRUE(progress[1].scanning);
    EXPECT_EQ(progress[1].done, 500);
    EXPECT_FALSE(progress.back().scanning);
    EXPECT_EQ(progress.back().job, b);
    EXPECT_EQ(progress.back().done, 300);
    EXPECT_EQ(progress.back().total, 300);
    EXPECT_EQ(appendedRows, 1000);
    // Each job's names in the scan's order, although two readers share the
    // tag reads and finish their batches in any order.
    QStringList scannedFirst, scannedSecond;
    ScanFolder(dir.path() + QStringLiteral("/one"), scannedFirst);
    ScanFolder(dir.path() + QStringLiteral("/two"), scannedSecond);
    EXPECT_EQ(QSet<QString>(scannedFirst.begin(), scannedFirst.end()),
              QSet<QString>(first.begin(), first.end()));
    EXPECT_EQ(list.Files.mid(1, 700), scannedFirst);
    EXPECT_EQ(list.Files.mid(701), scannedSecond);
    EXPECT_EQ(QSet<QString>(second.begin(), second.end()).size(), 300);
    EXPECT_EQ(rec.log,
              (QStringList{QStringLiteral("update@1"), QStringLiteral("complete@701 last=700"),
                           QStringLiteral("finished %1 +700").arg(a), QStringLiteral("update@701"),
                           QStringLiteral("complete@1001 last=1000"),
                           QStringLiteral("finished %1 +300").arg(b)}));
}

TEST(MediaAdderTest, FilesGetTheSameEntriesAsAddFilesAndEmptyJobsStillComplete) {
    test::PlaylistFolder folder;
    ASSERT_TRUE(folder.isValid());
    const QStringList names{
        folder.path(QStringLiteral("a.mp3")),      folder.path(QStringLiteral("missing.mp3")),
        folder.path(QStringLiteral("Rock/c.mp3")), folder.path(QStringLiteral("notaudio.txt")),
        QStringLiteral("http://radio.example/x"),  folder.path(QStringLiteral("b.mp3"))};
    TM3UList direct;
    direct.AddFiles(names);

    ManualDispatcher dispatcher;
    TM3UList list;
    MediaAdder adder(list, dispatcher);
    adder.batchSize = 2;
    Recorder rec(list, adder);
    std::vector<MediaAdder::Progress> progress;
    adder.OnProgress = [&progress](const MediaAdder::Progress& p) { progress.push_back(p); };
    adder.addFiles(names);
    adder.addFiles({});
    pumpUntilIdle(dispatcher, adder);

    EXPECT_EQ(test::entriesOf(list), test::entriesOf(direct));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().done, 0);  // the empty job
    EXPECT_EQ(
        rec.log.last(2),
        (QStringList{QStringLiteral("complete@%1 last=%2").arg(list.count()).arg(list.count() - 1),
                     QStringLiteral("finished 2 +0")}));
}

TEST(MediaAdderTest, ThirtyThousandDroppedFilesAreAllAddedAndCancelStopsTheRest) {
    QTemporaryDir dir;
    touchMany(dir.path() + QStringLiteral("/big"), 30000);
    ManualDispatcher dispatcher;
    TM3UList list;
    MediaAdder adder(list, dispatcher);
    const auto isMp3 = [](const QString& p) { return p.endsWith(QStringLiteral(".mp3")); };
    adder.addDropped({dir.path() + QStringLiteral("/big")}, isMp3);
    pumpUntilIdle(dispatcher, adder);
    EXPECT_EQ(list.count(), 30000);

    // Cancelled work adds nothing more after cancelAll, and the views get
    // one closing update for rows already appended.
    TM3UList other;
    MediaAdder second(other, dispatcher);
    int completes = 0;
    other.OnUpdateComplete = [&completes](TM3UList&) { ++completes; };
    second.addDropped({dir.path() + QStringLiteral("/big")}, isMp3);
    while (other.count() == 0) {
        if (dispatcher.drain() == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    second.cancelAll();
    const int kept = other.count();
    EXPECT_TRUE(second.idle());
    EXPECT_EQ(completes, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    dispatcher.drain();
    EXPECT_EQ(other.count(), kept);
}

}  // namespace
}  // namespace quira
