// Drives a fuzz target without libFuzzer: replays every file named on the
// command line (folders: every file inside), then, with --generate N, N inputs
// made from the corpus by seeded mutation (flips, cuts, splices, random runs).
// Deterministic for a given --seed; exits non-zero only through a crash.
#include "fuzz_target.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <random>
#include <vector>

namespace {

// Discards the target's return value, so only a crash inside the target makes a run fail.
void run(const QByteArray& input) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.constData()),
                           static_cast<std::size_t>(input.size()));
}

// Edits a copy of one input in one to eight random steps drawn from rng. The result depends only
// on the seed and the order of the corpus.
QByteArray mutate(QByteArray input, const std::vector<QByteArray>& corpus, std::mt19937& rng) {
    // Gives an index below n, or 0 when n is 0, so an empty input never divides by zero.
    auto pick = [&](std::size_t n) { return n == 0 ? std::size_t(0) : std::size_t(rng() % n); };
    const int steps = 1 + static_cast<int>(rng() % 8);
    for (int s = 0; s < steps; ++s) {
        switch (rng() % 5) {
        case 0:  // flip bits
            if (!input.isEmpty()) {
                input[qsizetype(pick(size_t(input.size())))] ^= char(1u << (rng() % 8));
            }
            break;
        case 1:  // cut
            // Keeps 0 to size bytes; keeping all of them changes nothing.
            input.truncate(qsizetype(pick(size_t(input.size()) + 1)));
            break;
        case 2: {  // splice another input in
            // Takes a suffix of any corpus entry, which may be the entry this input came from. The
            // corpus is never empty here because main adds an empty entry before generating.
            const QByteArray& other = corpus[pick(corpus.size())];
            const qsizetype at = qsizetype(pick(size_t(input.size()) + 1));
            input.insert(at, other.mid(qsizetype(pick(size_t(other.size()) + 1))));
            break;
        }
        case 3: {  // a run of random bytes
            // Up to 299 bytes, each filled from rng because the array starts uninitialized.
            QByteArray run(qsizetype(rng() % 300), Qt::Uninitialized);
            for (char& c : run) {
                c = char(rng());
            }
            input.insert(qsizetype(pick(size_t(input.size()) + 1)), run);
            break;
        }
        default:  // an interesting byte
            if (!input.isEmpty()) {
                static const char values[] = {'\0', '\'', ';', '=', '\n', '\r', '#', '[', char(0xFF), char(0xC0)};
                input[qsizetype(pick(size_t(input.size())))] = values[rng() % sizeof values];
            }
            break;
        }
    }
    // Caps each generated input at 65536 bytes, since splices and runs can otherwise grow it at
    // every step.
    return input.left(1 << 16);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<QByteArray> corpus;
    long generate = 0;
    unsigned seed = 1;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        // Options can appear anywhere and consume the next argument; a trailing --generate or
        // --seed with no value is read as a path.
        if (arg == QStringLiteral("--generate") && i + 1 < argc) {
            generate = std::strtol(argv[++i], nullptr, 10);
            continue;
        }
        if (arg == QStringLiteral("--seed") && i + 1 < argc) {
            seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
            continue;
        }
        QStringList files;
        if (QFileInfo(arg).isDir()) {
            QDirIterator it(arg, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                files << it.next();
            }
            // Sorting makes the corpus order, and so the mutated inputs for a given seed,
            // independent of the order the directory lists its files.
            files.sort();
        } else {
            files << arg;
        }
        for (const QString& path : files) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
                return 2;
            }
            corpus.push_back(file.readAll());
        }
    }
    // Every corpus input is replayed unchanged before any generated one.
    for (const QByteArray& input : corpus) {
        run(input);
    }
    // An empty corpus gets one empty input so the generator has something to index and splice. It
    // is added after the replay, so it only runs in mutated form.
    if (corpus.empty()) {
        corpus.push_back(QByteArray());
    }
    // Seeded after all arguments are read, so --seed takes effect wherever it appears.
    std::mt19937 rng(seed);
    for (long n = 0; n < generate; ++n) {
        run(mutate(corpus[size_t(rng() % corpus.size())], corpus, rng));
    }
    std::printf("ran %zu corpus inputs and %ld generated ones\n", corpus.size(), generate);
    return 0;
}
