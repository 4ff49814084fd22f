// Playlist model speed on 100,000 entries: loading a list the program saved
// (every entry with "#EXTINF:", every path an existing file) against a small
// reference reader that only reads, decodes, splits and looks once at each
// path; sorting by title; FindNextMatch over all titles.
//
// Targets: load at most 1.5 x the reference, sort at most 100 ms, search at
// most 20 ms. Run from the release build: bench_playlist_bench.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <random>

#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include "core/playlist/m3uLite.h"

namespace {

constexpr int kEntries = 100000;
constexpr int kPerFolder = 1000;

QString randomTitle(std::mt19937& rng) {
    static const char* const kWords[] = {"love", "Night", "river", "Fire",  "дорога", "Ночь",
                                         "blue", "Sky",   "город", "dance", "Moon",   "heart"};
    QString t;
    const int words = 2 + static_cast<int>(rng() % 4);
    for (int w = 0; w < words; ++w) {
        if (w == 1) {
            t += QStringLiteral(" - ");
        } else if (w > 0) {
            t += u' ';
        }
        t += QString::fromUtf8(kWords[rng() % std::size(kWords)]);
    }
    return t + u' ' + QString::number(rng() % 1000);
}

// 100,000 empty files in 100 folders and the playlist the program saves for
// them, made once per run.
struct Fixture {
    QTemporaryDir dir;
    QString playlist;
    QStringList titles;

    Fixture() {
        std::mt19937 rng(7);
        quira::TM3UList list;
        const QString root = dir.path() + u'/';
        for (int i = 0; i < kEntries; ++i) {
            const QString folder = root + QStringLiteral("Artist %1/").arg(i / kPerFolder);
            if (i % kPerFolder == 0) {
                QDir().mkpath(folder);
            }
            const QString file = folder + QStringLiteral("%1 - Track.mp3").arg(i);
            (void)QFile(file).open(QIODevice::WriteOnly);
            list.Files << file;
            list.Titles << randomTitle(rng);
            list.Durations << QString::number(rng() % 600);
        }
        titles = list.Titles;
        playlist = root + QStringLiteral("List.m3u");
        list.SaveToFile(playlist);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_PlaylistLoad(benchmark::State& state) {
    const QString file = fixture().playlist;
    for (auto _ : state) {
        // Only the load is timed; freeing the list afterwards is not loading.
        state.PauseTiming();
        auto list = std::make_unique<quira::TM3UList>();
        state.ResumeTiming();
        list->LoadFromFile(file);
        state.PauseTiming();
        if (list->count() != kEntries) {
            state.SkipWithError("entries lost");
            break;
        }
        list.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlaylistLoad)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Reads the bytes, decodes the UTF-16 text, splits it into lines and looks
// once at every path line: the least any reader must do.
void BM_ReferenceReader(benchmark::State& state) {
    const QString file = fixture().playlist;
    const QString folder = QFileInfo(file).absolutePath() + u'/';
    for (auto _ : state) {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll();
        const QString text = QString::fromUtf16(
            reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
        int found = 0;
        for (const QStringView line : QStringView(text).split(u"\r\n")) {
            if (line.isEmpty() || line.startsWith(u'#')) {
                continue;
            }
            const QByteArray name = QFile::encodeName(folder + line.toString());
            struct stat st {};
            found += ::stat(name.constData(), &st) == 0 ? 1 : 0;
        }
        if (found != kEntries) {
            state.SkipWithError("paths missing");
            break;
        }
    }
}
BENCHMARK(BM_ReferenceReader)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_SortByTitle(benchmark::State& state) {
    std::unique_ptr<quira::TM3UList> list;
    for (auto _ : state) {
        state.PauseTiming();
        list = std::make_unique<quira::TM3UList>();
        list->Titles = fixture().titles;
        list->Titles.detach();
        for (int i = 0; i < kEntries; ++i) {
            list->Files << QStringLiteral("http://h/%1").arg(i);
            list->Durations << QStringLiteral("0");
        }
        state.ResumeTiming();
        list->SortByTitle();
    }
}
BENCHMARK(BM_SortByTitle)->Unit(benchmark::kMillisecond);

void BM_FindNextMatchNoHit(benchmark::State& state) {
    const QStringList titles = fixture().titles;
    const QString text = QStringLiteral("Nowhere To Be Found");
    for (auto _ : state) {
        benchmark::DoNotOptimize(quira::FindNextMatch(titles, text, kEntries / 2));
    }
}
BENCHMARK(BM_FindNextMatchNoHit)->Unit(benchmark::kMillisecond);

void BM_FindNextMatchCyrillic(benchmark::State& state) {
    const QStringList titles = fixture().titles;
    const QString text = QStringLiteral("НОЧЬ - ГОРОД 999");
    for (auto _ : state) {
        benchmark::DoNotOptimize(quira::FindNextMatch(titles, text, 0));
    }
}
BENCHMARK(BM_FindNextMatchCyrillic)->Unit(benchmark::kMillisecond);

}  // namespace
