// Adding a folder of 10,000 small tagged MP3 files: MediaAdder (scan and tag
// reads on its worker, entries appended on the "UI" thread in batches)
// against a plain TagLib scan of the same folder, and the old blocking
// ScanFolder + AddFiles. Each reports `ui_gap_ms`, the longest time the UI
// thread spent in one go without returning to its loop.
// bench/add_media.sh runs it with repetitions and prints the ratios.
//
// The files are made once in $QUIRA_BENCH_DIR/media or /tmp/quira-bench-media.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <taglib/fileref.h>
#include <taglib/mpegfile.h>
#include <taglib/mpegproperties.h>
#include <taglib/tag.h>
#include <taglib/tpropertymap.h>

#include "core/common/event_dispatcher.h"
#include "core/playlist/add_media.h"
#include "core/playlist/folder_scan.h"
#include "core/playlist/m3uLite.h"

namespace {

constexpr int kFiles = 10000;
using Clock = std::chrono::steady_clock;

const QString& folder() {
    static const QString path = [] {
        const QString base =
            qEnvironmentVariableIsSet("QUIRA_BENCH_DIR")
                ? qEnvironmentVariable("QUIRA_BENCH_DIR") + QStringLiteral("/media")
                : QStringLiteral("/tmp/quira-bench-media");
        const QString files = base + QStringLiteral("/files");
        if (!QFile::exists(base + QStringLiteral("/complete"))) {
            QDir().mkpath(files);
            const QString templ = base + QStringLiteral("/template.mp3");
            const int rc = QProcess::execute(
                QStringLiteral("sh"),
                {QStringLiteral("-c"),
                 QStringLiteral(
                     "ffmpeg -loglevel error -y -f lavfi -i sine=d=1 -f wav - | "
                     "lame --quiet -b 64 --add-id3v2 --tt 'Bench title' --ta 'Bench artist' "
                     "--tl Album --tg Rock - '%1'")
                     .arg(templ)});
            if (rc != 0) {
                std::fprintf(stderr, "could not make the template file\n");
                std::exit(1);
            }
            for (int i = 0; i < kFiles; ++i) {
                QFile::copy(templ,
                            files + QStringLiteral("/%1.mp3").arg(i, 5, 10, QLatin1Char('0')));
            }
            QFile(base + QStringLiteral("/complete")).open(QIODevice::WriteOnly);
        }
        return files;
    }();
    return path;
}

// readdir, then the loop of the tags benchmark (bench/tags_load.cpp): the
// same fields straight from TagLib. The floor for adding a folder.
void BM_PlainTagLibScan(benchmark::State& state) {
    static const char* const keys[] = {"ALBUM", "ARTIST", "COMMENT",     "COMPOSER",
                                       "GENRE", "TITLE",  "TRACKNUMBER", "DATE"};
    const QByteArray dir = QFile::encodeName(folder());
    for (auto _ : state) {
        long long sum = 0;
        DIR* d = opendir(dir.constData());
        while (const dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') {
                continue;
            }
            const QByteArray path = dir + '/' + e->d_name;
            const TagLib::FileRef ref(path.constData(), true, TagLib::AudioProperties::Average);
            if (ref.isNull()) {
                continue;
            }
            const TagLib::PropertyMap properties = ref.file()->properties();
            for (const char* key : keys) {
                const auto it = properties.find(key);
                if (it != properties.end()) {
                    sum += static_cast<long long>(it->second.toString().to8Bit(true).size());
                }
            }
            if (const auto* audio = ref.audioProperties()) {
                sum += audio->bitrate() + audio->channels() + audio->sampleRate() +
                       audio->lengthInMilliseconds();
            }
            if (const auto* mpeg = dynamic_cast<const TagLib::MPEG::File*>(ref.file())) {
                sum += mpeg->audioProperties()->channelMode();
            }
            sum += ref.file()->length();
        }
        closedir(d);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["ui_gap_ms"] = 0;
}

void BM_BlockingAddFiles(benchmark::State& state) {
    double gap = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        quira::TM3UList list;
        QStringList names;
        quira::ScanFolder(folder(), names);
        list.AddFiles(names);
        gap = std::max(gap, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (list.count() != kFiles) {
            state.SkipWithError("not every file was added");
        }
    }
    state.counters["ui_gap_ms"] = gap;
}

void BM_MediaAdderFolder(benchmark::State& state) {
    double gap = 0;
    for (auto _ : state) {
        quira::ManualDispatcher ui;
        quira::TM3UList list;
        quira::MediaAdder adder(list, ui);
        adder.addFolder(folder());
        // The UI thread's loop: whatever it does for the adder happens in
        // drain(); between drains it would paint and take input.
        while (!adder.idle()) {
            const auto t0 = Clock::now();
            const int handled = ui.drain();
            gap =
                std::max(gap, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            if (handled == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        if (list.count() != kFiles) {
            state.SkipWithError("not every file was added");
        }
    }
    state.counters["ui_gap_ms"] = gap;
}

BENCHMARK(BM_PlainTagLibScan)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlockingAddFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MediaAdderFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
