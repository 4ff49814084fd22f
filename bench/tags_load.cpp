// TBassTag::LoadFile over 10,000 small tagged MP3 files against a plain
// TagLib loop that reads the same fields, in one run. bench/tags_load.sh runs
// it with repetitions and prints the ratio of the medians.
//
// The files are made once (a tagged one-second MP3 by lame, copied) in
// $QUIRA_BENCH_DIR or /tmp/quira-bench-tags and reused by later runs.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <taglib/fileref.h>
#include <taglib/mpegfile.h>
#include <taglib/mpegproperties.h>
#include <taglib/tpropertymap.h>

#include "core/tags/bass_deck_tag.h"

namespace {

// Both benchmarks go through all of these files once per iteration, and SetItemsProcessed
// multiplies by the same count, so the report reads as files per second.
constexpr int kFiles = 10000;

// Builds a one-second mono 16-bit WAV in memory: a 440 Hz sine at amplitude 12000, then a 44-byte
// header placed in front of the samples. With 44100 frames of 2 bytes, the data chunk holds 88200
// bytes.
QByteArray sineWav() {
    const int rate = 44100;
    const int frames = rate;
    QByteArray pcm;
    for (int i = 0; i < frames; ++i) {
        const auto sample =
            static_cast<qint16>(std::lround(12000 * std::sin(2 * M_PI * 440.0 * i / rate)));
        pcm.append(reinterpret_cast<const char*>(&sample), 2);
    }
    QByteArray wav("RIFF");
    auto le32 = [&wav](quint32 v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    auto le16 = [&wav](quint16 v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    // The RIFF size counts everything after this field: "WAVE" (4), the fmt chunk (24) and the
    // data header (8), plus the samples, so 36 + 88200 = 88236 here.
    le32(36 + pcm.size());
    wav += "WAVEfmt ";
    // The fmt chunk has a 16-byte body: format 1 (PCM), 1 channel, the rate, a byte rate of rate *
    // 2 and a block align of 2 for one 16-bit channel, and 16 bits per sample.
    le32(16);
    le16(1);
    le16(1);
    le32(rate);
    le32(rate * 2);
    le16(2);
    le16(16);
    wav += "data";
    le32(pcm.size());
    return wav + pcm;
}

// The benchmark's files, made on first use.
const std::vector<std::string>& files() {
    // The static lambda runs once per process, on the first call. Every later call and both
    // benchmarks get the same list.
    static const std::vector<std::string> list = [] {
        const QString folder = qEnvironmentVariableIsSet("QUIRA_BENCH_DIR")
                                   ? qEnvironmentVariable("QUIRA_BENCH_DIR")
                                   : QStringLiteral("/tmp/quira-bench-tags");
        QDir().mkpath(folder);
        const QString done = folder + QStringLiteral("/complete");
        // The marker is written only after every copy, so a run that stopped part way makes all
        // files again on the next run.
        if (!QFile::exists(done)) {
            const QString wav = folder + QStringLiteral("/tone.wav");
            const QString templ = folder + QStringLiteral("/template.mp3");
            QFile out(wav);
            // Without the tone the benchmarks cannot run, so the whole process ends here rather
            // than timing missing files.
            if (!out.open(QIODevice::WriteOnly) || out.write(sineWav()) < 0) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(wav));
                std::exit(1);
            }
            out.close();
            // lame encodes the tone at 64 kbit/s with an ID3v2 tag. The title set here is the one
            // BM_TBassTag_LoadFile checks after its loop.
            const int rc =
                QProcess::execute(QStringLiteral("lame"), {QStringLiteral("--quiet"),
                                                           QStringLiteral("-b"),
                                                           QStringLiteral("64"),
                                                           QStringLiteral("--add-id3v2"),
                                                           QStringLiteral("--tt"),
                                                           QStringLiteral("Benchmark title"),
                                                           QStringLiteral("--ta"),
                                                           QStringLiteral("Benchmark artist"),
                                                           QStringLiteral("--tl"),
                                                           QStringLiteral("Benchmark album"),
                                                           QStringLiteral("--ty"),
                                                           QStringLiteral("2024"),
                                                           QStringLiteral("--tn"),
                                                           QStringLiteral("3/12"),
                                                           QStringLiteral("--tg"),
                                                           QStringLiteral("Rock"),
                                                           QStringLiteral("--tc"),
                                                           QStringLiteral("comment"),
                                                           QStringLiteral("--tv"),
                                                           QStringLiteral("TCOM=Composer"),
                                                           wav,
                                                           templ});
            if (rc != 0) {
                std::fprintf(stderr, "lame failed\n");
                std::exit(1);
            }
            for (int i = 0; i < kFiles; ++i) {
                const QString name =
                    folder + QStringLiteral("/%1.mp3").arg(i, 5, 10, QLatin1Char('0'));
                // QFile::copy does not overwrite an existing file, so a copy left by an earlier,
                // unfinished run is removed first.
                QFile::remove(name);
                QFile::copy(templ, name);
            }
            QFile(done).open(QIODevice::WriteOnly);
        }
        // The names are rebuilt from the same zero-padded pattern whether or not the files were
        // just made: 00000.mp3 to 09999.mp3. They are held in the 8-bit form that TagLib's FileRef
        // takes as a char path.
        std::vector<std::string> names;
        for (int i = 0; i < kFiles; ++i) {
            names.push_back(QFile::encodeName(
                                folder + QStringLiteral("/%1.mp3").arg(i, 5, 10, QLatin1Char('0')))
                                .toStdString());
        }
        return names;
    }();
    return list;
}

void BM_TBassTag_LoadFile(benchmark::State& state) {
    const std::vector<std::string>& names = files();
    // The names are turned back into QStrings before the timed loop, so only LoadFile is measured.
    QStringList paths;
    for (const std::string& name : names) {
        paths << QFile::decodeName(name.c_str());
    }
    // One TBassTag is reused for every file. Each result feeds the sum given to DoNotOptimize, so
    // no load can be left out.
    quira::TBassTag tag;
    for (auto _ : state) {
        qint64 sum = 0;
        for (const QString& path : paths) {
            tag.LoadFile(path);
            sum += tag.tag.Duration + tag.tag.BitRate + tag.tag.Title.size() + tag.tag.Year.size();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
    // This checks only the last file loaded, after all iterations. A wrong title means the tag
    // reader did not see what lame wrote.
    if (!tag.Loaded() || tag.tag.Title != u"Benchmark title") {
        state.SkipWithError("the files did not load");
    }
}

// The same fields straight from TagLib: text properties as UTF-8, audio
// properties, channel mode and file size.
void BM_TagLib_Plain(benchmark::State& state) {
    const std::vector<std::string>& names = files();
    static const char* const keys[] = {"ALBUM", "ARTIST", "COMMENT",     "COMPOSER",
                                       "GENRE", "TITLE",  "TRACKNUMBER", "DATE"};
    for (auto _ : state) {
        qint64 sum = 0;
        for (const std::string& name : names) {
            // Audio properties are read at Average accuracy. A null ref, meaning TagLib could not
            // open or recognise the file, is skipped rather than counted.
            const TagLib::FileRef ref(name.c_str(), true, TagLib::AudioProperties::Average);
            if (ref.isNull()) {
                continue;
            }
            const TagLib::PropertyMap properties = ref.file()->properties();
            for (const char* key : keys) {
                const auto it = properties.find(key);
                if (it != properties.end()) {
                    // to8Bit(true) converts to UTF-8, and only the byte length is added, so the
                    // conversion cannot be optimised away.
                    sum += static_cast<qint64>(it->second.toString().to8Bit(true).size());
                }
            }
            if (const auto* audio = ref.audioProperties()) {
                sum += audio->bitrate() + audio->channels() + audio->sampleRate() +
                       audio->lengthInMilliseconds();
            }
            // The cast gives null for files that are not MPEG, so the channel mode is read only
            // for MP3s.
            if (const auto* mpeg = dynamic_cast<const TagLib::MPEG::File*>(ref.file())) {
                sum += mpeg->audioProperties()->channelMode();
            }
            sum += ref.file()->length();
        }
        benchmark::DoNotOptimize(sum);
    }
    // This is the same per-file count as the TBassTag run, so the two item rates compare directly.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}

// Alternating runs, so a busy moment of the machine hits both sides alike.
BENCHMARK(BM_TagLib_Plain)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_TBassTag_LoadFile)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace
