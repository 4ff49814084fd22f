// Replay driver for the M3U fuzz target where libFuzzer is not used:
//   quira_fuzz_playlist_m3u FILE|DIR...        runs the target on each input
//   quira_fuzz_playlist_m3u --generate N [SEED] runs it on N inputs mutated
//                                              from built-in seed playlists
// Exits 0 when every input ran; a broken invariant aborts.

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

// Defined by the M3U target this driver is linked with; runOne discards the value it returns.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Passes the array's bytes without a terminator; an empty QByteArray gives size 0.
int runOne(const QByteArray& bytes) {
    return LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                  static_cast<std::size_t>(bytes.size()));
}

// Re-encodes UTF-8 text as UTF-16 little-endian behind the FF FE byte order mark, writing the low
// byte first for each UTF-16 code unit, so characters outside the basic plane come out as two
// surrogate units; "A" becomes FF FE 41 00.
QByteArray utf16le(const QByteArray& utf8) {
    const QString text = QString::fromUtf8(utf8);
    QByteArray out("\xFF\xFE", 2);
    for (const QChar c : text) {
        out.append(static_cast<char>(c.unicode() & 0xFF))
            .append(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

// A big-endian UTF-16 seed: the FE FF mark, then the high byte first in each unit. It ends
// mid-line with no line break, and the literal is split before the "1" so the \0 escape cannot
// swallow the digit as part of an octal escape.
constexpr char kUtf16BE[] =
    "\xFE\xFF\0#\0E\0X\0T\0I\0N\0F\0:\0"
    "1\0,\0T\0\n\0h\0t\0t\0p\0:";

// Six inputs that run unchanged before any mutation and also serve as mutation bases. They are: a
// CRLF playlist with a local file, a stream and a -1 duration; the same playlist in UTF-16LE; a
// UTF-8 BOM file with relative and backslash paths; an overflowing duration, a lowercase tag and
// bare CRs; a missing comma and an empty tag; and the UTF-16BE fragment.
std::vector<QByteArray> seeds() {
    const QByteArray saved =
        "#EXTM3U\r\n#EXTINF:187,Artist - Song\r\n/tmp/a.mp3\r\n#EXTINF:0,http://radio.example/x\r\n"
        "http://radio.example/x\r\n#EXTINF:-1,Radio One\r\nhttps://r.example/one\r\n";
    return {
        saved,
        utf16le(saved),
        "\xEF\xBB\xBF#EXTINF:5,\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0 - "
        "x\nrel/a.mp3\n\\Music\\a.mp3\nC:\\x.mp3\n",
        "#EXTINF:12345678901234567890,x\n#EXTINF:1,y\n#extinf:2,z\nHTTP://A\r\r\n\n",
        "#EXTINF:1 no comma\n/\n#EXTINF:,\n\n#EXTINF:7,Artist With A Very Long Name - "
        "Song\nhttp://s\n",
        QByteArray(kUtf16BE, sizeof kUtf16BE - 1),
    };
}

// Fragments that mutate inserts: playlist markers, each line-end form, a negative and an
// overflowing number, schemes in both cases, path separators, byte order marks and stray or
// invalid UTF-8 bytes.
const char* const kTokens[] = {"#EXTINF:",
                               "#EXTM3U",
                               ",",
                               " - ",
                               "\r\n",
                               "\r",
                               "\n",
                               "-1",
                               "999999999999999999999999999999",
                               "http://",
                               "HTTPS://",
                               "\\",
                               "/",
                               "/tmp/",
                               "..",
                               "\xFF\xFE",
                               "\xFE\xFF",
                               "\xEF\xBB\xBF",
                               "\xED\xA0\x80",
                               "\xD0",
                               "\t",
                               " "};

// Applies one to eight random edits to a copy of a seed. Each generated input starts again from a
// seed, so edits never pile up from one input to the next.
QByteArray mutate(QByteArray b, std::mt19937& rng) {
    const int steps = 1 + static_cast<int>(rng() % 8);
    for (int s = 0; s < steps; ++s) {
        const auto pos = [&] {
            // Insertion point from 0 to size inclusive, so an edit can land after the last byte.
            return b.isEmpty() ? 0 : static_cast<qsizetype>(rng() % (b.size() + 1));
        };
        // Six outcomes: cases 0 to 4 are explicit, and 5 falls to default.
        switch (rng() % 6) {
            case 0:
                if (!b.isEmpty()) {
                    b[static_cast<qsizetype>(rng() % b.size())] = static_cast<char>(rng());
                }
                break;
            case 1:
                // Inserts the token's bytes up to its terminating NUL.
                b.insert(pos(), kTokens[rng() % std::size(kTokens)]);
                break;
            case 2:
                // An embedded NUL, which no decoded line may contain according to the target's
                // checks.
                b.insert(pos(), 1, '\0');
                break;
            case 3:
                b.truncate(pos());
                break;
            case 4: {
                const qsizetype from = pos();
                // Copies up to 63 bytes from one random position to a second position chosen
                // independently; a start at the end copies nothing.
                b.insert(pos(), b.mid(from, static_cast<qsizetype>(rng() % 64)));
                break;
            }
            default:
                // Removes up to 15 bytes; a length that runs past the end removes through the end.
                b.remove(pos(), static_cast<qsizetype>(rng() % 16));
                break;
        }
    }
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    // Recognised only as the first argument; in this mode no files are read.
    if (argc >= 3 && QByteArray(argv[1]) == "--generate") {
        // A non-numeric or negative count runs only the seeds, because the loop below never
        // starts.
        const long count = std::strtol(argv[2], nullptr, 10);
        // The seed defaults to 1, so the same count and seed replay the same inputs.
        std::mt19937 rng(argc >= 4 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10))
                                   : 1u);
        const std::vector<QByteArray> base = seeds();
        for (const QByteArray& seed : base) {
            runOne(seed);
        }
        for (long i = 0; i < count; ++i) {
            runOne(mutate(base[rng() % base.size()], rng));
        }
        // The printed total includes the seeds as well as the mutated inputs.
        std::printf("playlist m3u: %ld generated inputs ran\n",
                    count + static_cast<long>(base.size()));
        return 0;
    }
    long ran = 0;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        QStringList files;
        // Directories are walked recursively for files in the iterator's order; any other argument
        // is opened as a file.
        if (QFileInfo(arg).isDir()) {
            QDirIterator it(arg, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                files << it.next();
            }
        } else {
            files << arg;
        }
        for (const QString& name : files) {
            QFile f(name);
            if (!f.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(name));
                // An unreadable path stops the run with status 2 before any later input runs.
                return 2;
            }
            runOne(f.readAll());
            ++ran;
        }
    }
    std::printf("playlist m3u: %ld inputs ran\n", ran);
    return 0;
}
