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

// Creates the folder with any missing parents, plus n empty files t0.mp3 to t<n-1>.mp3, and
// returns their paths in creation order. A failed open is a test failure, but its name is still
// returned.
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
    // drain() returns how many queued items ran. Zero means the worker has posted nothing yet, so
    // the loop sleeps for 1 ms instead of spinning. The loop never ends if the adder stays busy.
    while (!adder.idle()) {
        if (dispatcher.drain() == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

// Installs the list's OnUpdate and OnUpdateComplete and the adder's OnFinished, replacing whatever
// was set before. The lambdas capture this, so the Recorder must outlive any event the adder
// raises.
struct Recorder {
    QStringList log;
    explicit Recorder(TM3UList& list, MediaAdder& adder) {
        // "update@N" records the list's size when the update begins. "complete@N last=L" records
        // the size and LastInsertIndex when it ends.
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
    // A stream already stands in row 0, so the folder rows start at 1 and the expected total is 1
    // + 700 + 300 = 1001.
    list.Add(QStringLiteral("http://radio.example/live"), true);
    MediaAdder adder(list, dispatcher);
    adder.batchSize = 64;
    Recorder rec(list, adder);
    int appendedRows = 0;
    // Each batch must be appended at the end of the list, which means firstRow + count equals the
    // size reached just then.
    adder.OnBatchAppended = [&](int firstRow, int count) {
        EXPECT_EQ(firstRow + count, list.count());
        appendedRows += count;
    };

    std::vector<MediaAdder::Progress> progress;
    adder.OnProgress = [&progress](const MediaAdder::Progress& p) { progress.push_back(p); };
    // Both jobs are queued before anything is drained. addFolder returns the job number used in
    // OnFinished and in Progress.job.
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
    // 1000 counts only the rows the two jobs appended, not the stream that was already there.
    EXPECT_EQ(appendedRows, 1000);
    // Each job's names in the scan's order, although two readers share the
    // tag reads and finish their batches in any order.
    QStringList scannedFirst, scannedSecond;
    // The creation order and the scan order are compared only as sets, because the scan order need
    // not follow the numbering of t0 to t699.
    ScanFolder(dir.path() + QStringLiteral("/one"), scannedFirst);
    ScanFolder(dir.path() + QStringLiteral("/two"), scannedSecond);
    EXPECT_EQ(QSet<QString>(scannedFirst.begin(), scannedFirst.end()),
              QSet<QString>(first.begin(), first.end()));
    // mid(1, 700) skips the stream in row 0. The next 700 rows must follow job a's scan order, and
    // everything from row 701 follows job b's.
    EXPECT_EQ(list.Files.mid(1, 700), scannedFirst);
    EXPECT_EQ(list.Files.mid(701), scannedSecond);
    EXPECT_EQ(QSet<QString>(second.begin(), second.end()).size(), 300);
    // Each job raises one update with the size before it, one complete with the size after it and
    // LastInsertIndex at its last row, and then OnFinished. Job b's events begin only after job a
    // has finished.
    EXPECT_EQ(rec.log,
              (QStringList{QStringLiteral("update@1"), QStringLiteral("complete@701 last=700"),
                           QStringLiteral("finished %1 +700").arg(a), QStringLiteral("update@701"),
                           QStringLiteral("complete@1001 last=1000"),
                           QStringLiteral("finished %1 +300").arg(b)}));
}

TEST(MediaAdderTest, FilesGetTheSameEntriesAsAddFilesAndEmptyJobsStillComplete) {
    test::PlaylistFolder folder;
    ASSERT_TRUE(folder.isValid());
    // The names mix an existing file, a missing file, a file in a subfolder, a text file, a stream
    // and another file. AddFiles on direct is the reference that the adder's entries must equal.
    const QStringList names{
        folder.path(QStringLiteral("a.mp3")),      folder.path(QStringLiteral("missing.mp3")),
        folder.path(QStringLiteral("Rock/c.mp3")), folder.path(QStringLiteral("notaudio.txt")),
        QStringLiteral("http://radio.example/x"),  folder.path(QStringLiteral("b.mp3"))};
    TM3UList direct;
    direct.AddFiles(names);

    ManualDispatcher dispatcher;
    TM3UList list;
    MediaAdder adder(list, dispatcher);
    // A batch size of 2 splits the six names into several batches, so the order has to hold across
    // batch boundaries.
    adder.batchSize = 2;
    Recorder rec(list, adder);
    std::vector<MediaAdder::Progress> progress;
    adder.OnProgress = [&progress](const MediaAdder::Progress& p) { progress.push_back(p); };
    adder.addFiles(names);
    // The empty job still reports progress, with done 0, and still finishes. Its OnFinished
    // reports job 2 with +0.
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
    // addDropped expands the folder and keeps only the names that isMp3 accepts, which here is all
    // 30000.
    adder.addDropped({dir.path() + QStringLiteral("/big")}, isMp3);
    pumpUntilIdle(dispatcher, adder);
    EXPECT_EQ(list.count(), 30000);

    // Cancelled work adds nothing more after cancelAll, and the views get
    // one closing update for rows already appended.
    TM3UList other;
    // A second adder shares the dispatcher with the first, which is idle by now. Draining stops as
    // soon as the first rows reach other, so the job is cancelled part way through.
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
    // After cancelAll the adder is idle at once. The rows already appended get exactly one closing
    // OnUpdateComplete.
    EXPECT_TRUE(second.idle());
    EXPECT_EQ(completes, 1);
    // The sleep gives the worker time to post anything it still had, and the drain runs it. The
    // size must not change.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    dispatcher.drain();
    EXPECT_EQ(other.count(), kept);
}

// Appends an entry directly, with no tag read and no list event, the way a loaded playlist stands
// before a rescan.
void addRaw(TM3UList& list, const QString& path, const QString& title, const QString& duration) {
    list.Files << path;
    list.Titles << title;
    list.Durations << duration;
}

TEST(MediaAdderTest, RescanEndsAsReScanAndKeepsWhatWasEditedMeanwhile) {
    test::PlaylistFolder folder;
    ASSERT_TRUE(folder.isValid());
    // A list as a load leaves it: titles and durations from "#EXTINF:" lines.
    const auto fill = [&](TM3UList& list) {
        addRaw(list, folder.path(QStringLiteral("a.mp3")), QStringLiteral("Old A"),
               QStringLiteral("999"));
        addRaw(list, folder.path(QStringLiteral("b.mp3")), QStringLiteral("Untagged"),
               QStringLiteral("5"));
        addRaw(list, folder.path(QStringLiteral("gone.mp3")), QStringLiteral("Gone"),
               QStringLiteral("60"));
        addRaw(list, QStringLiteral("http://radio.example/live"), QStringLiteral("Radio One"),
               QStringLiteral("-1"));
        addRaw(list, folder.path(QStringLiteral("a.mp3")), QStringLiteral("Twice"),
               QStringLiteral("1"));
        addRaw(list, folder.path(QStringLiteral("notaudio.txt")), QStringLiteral("Words"),
               QStringLiteral("7"));
    };
    TM3UList blocking;
    fill(blocking);
    // The blocking ReScan is the reference result. It leaves 5 of the 6 entries and gives the
    // untagged file its base name "b" as title.
    blocking.ReScan();
    // The fixture is what we think: fresh tags, the stream as its address
    // with "0", the missing file dropped.
    ASSERT_EQ(blocking.count(), 5);
    EXPECT_EQ(blocking.Titles[0], QStringLiteral("Artist - Song A"));
    EXPECT_EQ(blocking.Titles[1], QStringLiteral("b"));
    EXPECT_EQ(blocking.Titles[2], QStringLiteral("http://radio.example/live"));
    EXPECT_EQ(blocking.Durations[2], QStringLiteral("0"));

    ManualDispatcher dispatcher;
    TM3UList list;
    fill(list);
    MediaAdder adder(list, dispatcher);
    adder.batchSize = 2;
    Recorder rec(list, adder);
    std::vector<MediaAdder::Progress> progress;
    adder.OnProgress = [&progress](const MediaAdder::Progress& p) { progress.push_back(p); };
    // rescan only queues the work. The reads happen on the worker, and the list changes only when
    // the dispatcher is drained on this thread.
    const int job = adder.rescan(list.Files);
    // Nothing changes until the reads are handed over on this thread.
    EXPECT_FALSE(adder.idle());
    EXPECT_EQ(list.Titles[0], QStringLiteral("Old A"));
    pumpUntilIdle(dispatcher, adder);
    EXPECT_EQ(test::entriesOf(list), test::entriesOf(blocking));
    // The update sees all 6 rows and the complete sees 5, ending at row 4. OnFinished reports the
    // 5 entries left.
    EXPECT_EQ(rec.log, (QStringList{QStringLiteral("update@6"), QStringLiteral("complete@5 last=4"),
                                    QStringLiteral("finished %1 +5").arg(job)}));
    ASSERT_FALSE(progress.empty());
    // The six entries name a.mp3 twice, so there are five distinct paths to read.
    EXPECT_EQ(progress.back().total, 5);  // each distinct path read once
    EXPECT_EQ(progress.back().done, 5);

    // An entry deleted and one added while the tags are read: the deleted
    // one stays gone, the added one stays, in the edited order.
    TM3UList edited;
    fill(edited);
    MediaAdder second(edited, dispatcher);
    // The rescan is queued before the edits and applied after them. The results have to be matched
    // to the edited entries, not to rows by position.
    second.rescan(edited.Files);
    edited.Delete(0, true);
    edited.Add(folder.path(QStringLiteral("Rock/c.mp3")), true);
    // The expected list is the edited list run through the blocking ReScan, so it has the same
    // entries in the same order.
    TM3UList expected;
    for (int i = 0; i < edited.count(); ++i) {
        addRaw(expected, edited.Files[i], edited.Titles[i], edited.Durations[i]);
    }
    expected.ReScan();
    pumpUntilIdle(dispatcher, second);
    EXPECT_EQ(test::entriesOf(edited), test::entriesOf(expected));
    EXPECT_EQ(edited.Titles.last(), QStringLiteral("Группа - Песня"));

    // A rescan cancelled (the list cleared or replaced) changes nothing.
    TM3UList kept;
    fill(kept);
    MediaAdder third(kept, dispatcher);
    int completes = 0;
    kept.OnUpdateComplete = [&completes](TM3UList&) { ++completes; };
    // cancelAll runs before any drain, so nothing read is ever applied. Unlike the earlier drop
    // cancel, no OnUpdateComplete is raised.
    third.rescan(kept.Files);
    third.cancelAll();
    EXPECT_TRUE(third.idle());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    dispatcher.drain();
    EXPECT_EQ(kept.Titles[0], QStringLiteral("Old A"));
    EXPECT_EQ(kept.count(), 6);
    EXPECT_EQ(completes, 0);
}

TEST(MediaAdderTest, DropsExpandOnTheWorkerOneAfterAnotherAndOneNameIsOpened) {
    QTemporaryDir dir;
    const QString root = dir.path();
    // Folder one holds 2 files plus 3 in one/deep, and folder two holds 4, so the first drop adds
    // 9 names. single holds exactly 1 file.
    touchMany(root + QStringLiteral("/one/deep"), 3);
    touchMany(root + QStringLiteral("/one"), 2);
    touchMany(root + QStringLiteral("/two"), 4);
    touchMany(root + QStringLiteral("/single"), 1);
    const auto isMp3 = [](const QString& p) { return p.endsWith(QStringLiteral(".mp3")); };
    const QStringList firstDrop{root + QStringLiteral("/one"), root + QStringLiteral("/two")};

    ManualDispatcher dispatcher;
    TM3UList list;
    MediaAdder adder(list, dispatcher);
    adder.batchSize = 2;
    Recorder rec(list, adder);
    QStringList singles;
    // A drop that comes down to one name goes to OnSingleDrop instead of being appended, and its
    // job finishes with +0.
    adder.OnSingleDrop = [&](int job, const QString& name) {
        singles << name;
        rec.log << QStringLiteral("single %1").arg(job);
    };
    // Three drops are queued at once. They expand one after another, so job c's "/two" rows follow
    // job a's rows, and job b adds none between them.
    const int a = adder.addDropped(firstDrop, isMp3);
    const int b = adder.addDropped({root + QStringLiteral("/single")}, isMp3);
    const int c = adder.addDropped({root + QStringLiteral("/two")}, isMp3);
    pumpUntilIdle(dispatcher, adder);

    // The same names in the same order as the drop done at once.
    const DropPlan plan = PlanDrop(firstDrop, isMp3);
    ASSERT_FALSE(plan.single);
    ASSERT_EQ(plan.toAdd.size(), 9);
    const DropPlan again = PlanDrop({root + QStringLiteral("/two")}, isMp3);
    EXPECT_EQ(list.Files, plan.toAdd + again.toAdd);
    EXPECT_EQ(singles, QStringList{root + QStringLiteral("/single/t0.mp3")});
    // The single name raises no list event of its own; the jobs never mix.
    EXPECT_EQ(rec.log,
              (QStringList{
                  QStringLiteral("update@0"), QStringLiteral("complete@9 last=8"),
                  QStringLiteral("finished %1 +9").arg(a), QStringLiteral("single %1").arg(b),
                  QStringLiteral("finished %1 +0").arg(b), QStringLiteral("update@9"),
                  QStringLiteral("complete@13 last=12"), QStringLiteral("finished %1 +4").arg(c)}));
}

}  // namespace
}  // namespace quira
