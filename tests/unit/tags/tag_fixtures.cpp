/*
 * Builds the audio and picture fixtures for the tag tests. A half-amplitude 440 Hz sine is written
 * as a PCM WAV, and lame or ffmpeg, run as child processes, encode it into the test's temporary
 * directory. runLame and runFfmpeg go through runQuiet, which waits up to 60 s and prints the
 * tool's stderr on a nonzero exit, so a broken fixture explains itself in the test log.
 * ffprobeTags and runPython are the read-back side: they let tests check written tags with readers
 * other than the code under test. makePlainMp3 and makeFfmpegFile both write tone.wav first, so
 * they reuse and overwrite the same intermediate file in a directory.
 */
#include "tag_fixtures.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <cstdio>

namespace quira::test {
namespace {

// Appends the low `bytes` bytes of value, least significant first, as the WAV header needs. For
// example, value 0x0102 with bytes 2 appends 0x02 and then 0x01. Higher bytes are dropped without
// any check.
void appendLe(QByteArray* out, quint32 value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out->append(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

// True only on exit code 0. On failure the full command line and the captured stderr are printed,
// so a broken tool can be diagnosed without running it again.
bool runQuiet(const QString& program, const QStringList& args) {
    const ProcessResult result = runProcess(program, args, 60000);
    if (result.exitCode != 0) {
        std::fprintf(stderr, "%s %s failed (%d): %s\n", qPrintable(program),
                     qPrintable(args.join(QLatin1Char(' '))), result.exitCode,
                     result.err.constData());
    }
    return result.exitCode == 0;
}

}  // namespace

bool writeSineWav(const QString& path, double seconds, int channels, int rate) {
    // The frame count is truncated, so 1.0 s at 44100 Hz gives 44100 frames. Each frame holds one
    // 16-bit sample per channel, which is why frames*channels*2 bytes are reserved.
    const int frames = static_cast<int>(seconds * rate);
    QByteArray pcm;
    pcm.reserve(frames * channels * 2);
    double energy = 0;
    for (int i = 0; i < frames; ++i) {
        // Samples are scaled by 32767 and rounded, so the peaks land near ±16384. The same sample
        // value is written once for every channel of the frame.
        const double value = 0.5 * std::sin(2.0 * M_PI * 440.0 * i / rate);
        energy += value * value;
        const auto sample = static_cast<qint16>(std::lround(value * 32767));
        for (int c = 0; c < channels; ++c) {
            appendLe(&pcm, static_cast<quint16>(sample), 2);
        }
    }
    // A tone of amplitude 0.5 has an RMS of about 0.35; anything far off is
    // not the tone the tests expect.
    const double rms = std::sqrt(energy / std::max(1, frames));
    // With zero frames the max(1, frames) guard gives an rms of 0. A zero-length request therefore
    // fails here and no empty file is written.
    if (rms < 0.3 || rms > 0.4) {
        return false;
    }
    QByteArray wav("RIFF");
    // The RIFF size counts everything after this field: 36 bytes of WAVE id, fmt chunk and data
    // header, plus the PCM. One second of stereo has 176400 PCM bytes, so the field holds 176436.
    appendLe(&wav, 36 + pcm.size(), 4);
    wav += "WAVEfmt ";
    // The fmt chunk holds: size 16, format 1 (integer PCM), the channel count, the rate, the byte
    // rate rate*channels*2 (44100*2*2 = 176400), the block align channels*2, and 16 bits per
    // sample.
    appendLe(&wav, 16, 4);
    appendLe(&wav, 1, 2);
    appendLe(&wav, channels, 2);
    appendLe(&wav, rate, 4);
    appendLe(&wav, rate * channels * 2, 4);
    appendLe(&wav, channels * 2, 2);
    appendLe(&wav, 16, 2);
    wav += "data";
    appendLe(&wav, pcm.size(), 4);
    wav += pcm;
    return writeFileBytes(path, wav);
}

bool runLame(const QStringList& args) {
    // --quiet is placed before the caller's arguments, so it holds whatever arguments follow.
    return runQuiet(QStringLiteral("lame"), QStringList{QStringLiteral("--quiet")} + args);
}

bool runFfmpeg(const QStringList& args) {
    // These options hide the banner and all non-error logging. -nostdin stops ffmpeg from reading
    // the test's stdin, and -y overwrites an existing output file without asking.
    return runQuiet(
        QStringLiteral("ffmpeg"),
        QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                    QStringLiteral("error"), QStringLiteral("-nostdin"), QStringLiteral("-y")} +
            args);
}

ProcessResult runPython(const QString& script, const QStringList& args) {
    // The script runs inline through -c. Unlike runQuiet, the whole result is returned so that
    // tests can parse stdout; a failure is still logged here.
    ProcessResult result = runProcess(QStringLiteral("/usr/bin/python3"),
                                      QStringList{QStringLiteral("-c"), script} + args, 60000);
    if (result.exitCode != 0) {
        std::fprintf(stderr, "python failed (%d): %s\n", result.exitCode, result.err.constData());
    }
    return result;
}

QStringList ffprobeTags(const QString& path) {
    const ProcessResult result =
        runProcess(QStringLiteral("ffprobe"),
                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                    QStringLiteral("format_tags:stream_tags"), QStringLiteral("-of"),
                    QStringLiteral("default=noprint_wrappers=1:nokey=0"), path});
    QStringList lines;
    for (const QString& line :
         QString::fromUtf8(result.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QString entry = line;
        if (entry.startsWith(u"TAG:")) {
            entry = entry.mid(4);
        }
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        // Only the key is lowercased and the value keeps its case, so TAG:TITLE=Old becomes
        // title=Old. A line without '=' is kept unchanged.
        lines << (eq < 0 ? entry : entry.left(eq).toLower() + entry.mid(eq));
    }
    return lines;
}

bool encodeWithFfmpeg(const QString& wav, const QString& out, const QStringList& metadata) {
    QStringList args{QStringLiteral("-i"), wav};
    const QString suffix = QFileInfo(out).suffix().toLower();
    // The codec is picked from the lowercased suffix. Any other suffix, such as flac, names no
    // codec and leaves the choice to ffmpeg's default for that container.
    if (suffix == u"ogg") {
        args << QStringLiteral("-c:a") << QStringLiteral("libvorbis");
    } else if (suffix == u"opus") {
        args << QStringLiteral("-c:a") << QStringLiteral("libopus");
    } else if (suffix == u"m4a") {
        // AAC and WMA get a fixed 64 kbit/s, while the other codecs run at ffmpeg's default
        // bitrate.
        args << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a")
             << QStringLiteral("64k");
    } else if (suffix == u"wma") {
        args << QStringLiteral("-c:a") << QStringLiteral("wmav2") << QStringLiteral("-b:a")
             << QStringLiteral("64k");
    } else if (suffix == u"mp3") {
        args << QStringLiteral("-c:a") << QStringLiteral("libmp3lame");
    }
    for (const QString& entry : metadata) {
        // Each metadata entry becomes its own option pair, so title=Old is passed as -metadata
        // title=Old.
        args << QStringLiteral("-metadata") << entry;
    }
    args << out;
    return runFfmpeg(args);
}

QByteArray makeImage(const char* format, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The pixels form a gradient so the picture is not one flat colour. At the default
            // 16x12, red reaches 15*15 = 225 and green 11*20 = 220.
            image.setPixel(x, y, qRgb(x * 15, y * 20, 128));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format)) {
        return {};
    }
    QImage check;
    // The bytes are decoded again and the size compared. A missing image plugin or a bad encoder
    // then yields an empty array rather than bytes that cannot be read.
    if (!check.loadFromData(bytes, format) || check.size() != image.size()) {
        return {};
    }
    return bytes;
}

QString makePlainMp3(const QTemporaryDir& dir, const QString& name) {
    const QString wav = dir.filePath(QStringLiteral("tone.wav"));
    const QString path = dir.filePath(name);
    // An empty return path tells the caller that writing the WAV or the lame encode failed.
    if (!writeSineWav(wav) || !runLame({QStringLiteral("-b"), QStringLiteral("128"), wav, path})) {
        return {};
    }
    return path;
}

QString makeFfmpegFile(const QTemporaryDir& dir, const QString& name, const QStringList& metadata) {
    const QString wav = dir.filePath(QStringLiteral("tone.wav"));
    const QString path = dir.filePath(name);
    if (!writeSineWav(wav) || !encodeWithFfmpeg(wav, path, metadata)) {
        return {};
    }
    return path;
}

QString quiraCli() {
    // Path of the command-line binary inside binFolder().
    return binFolder() + QStringLiteral("/quira-cli");
}

}  // namespace quira::test
