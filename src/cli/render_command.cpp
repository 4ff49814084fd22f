// quira-cli render: the playing chain (decode, equalizer, balance) written to
// a WAV file as fast as the machine allows, for checks and benchmarks.

#include <QFile>
#include <QSaveFile>

#include <vector>

#include "cli/command.h"
#include "cli/engine_options.h"
#include "core/common/paths.h"
#include "core/engine/audio_layer.h"
#include "core/engine/bass_deck_fx.h"
#include "core/engine/wav_format.h"

namespace {

int runRender(const QStringList& args) {
    using namespace quira;
    cli::EngineOptions options;
    QString error;
    if (!cli::parseEngineOptions(args, &options, &error)) {
        cli::printError(error);
        return 2;
    }
    // The two positional items are the input and the output path, in that order.
    if (options.items.size() != 2) {
        cli::printError(QStringLiteral("usage: render [--eq PRESET|--bands ...] [--balance N] [--no-float] ITEM OUT.wav"));
        return 2;
    }
    const QString item = options.items[0];
    const QString outPath = options.items[1];
    LoadPlugins();
    // Float samples are the default; only an explicit option value turns them off.
    const bool floatSamples = options.floatSamples.value_or(true);
    const std::uint32_t flags = engine::kStreamDecode | (floatSamples ? engine::kSampleFloat : 0);
    std::shared_ptr<engine::Channel> channel;
    const QString ext = extensionPart(item).toLower();
    // An item whose first four characters are "http" in any case, https included, opens as a URL
    // stream. Otherwise an extension listed in kMusicExts picks loadMusic, and everything else
    // opens as a file stream.
    if (item.left(4).compare(QLatin1String("http"), Qt::CaseInsensitive) == 0) {
        channel = engine::createUrlStream(item, flags);
    } else if (!ext.isEmpty() && QString::fromUtf16(kMusicExts).contains(ext)) {
        channel = engine::loadMusic(item, flags);
    } else {
        channel = engine::createFileStream(item, flags);
    }
    if (!channel) {
        const QString detail = engine::lastErrorDetail();
        // The message reads "ITEM: error text", with ": detail" added only when the engine gave a
        // detail.
        cli::printError(QStringLiteral("%1: %2%3").arg(item, BassErrorText(engine::lastError()),
                                                       detail.isEmpty() ? QString() : QStringLiteral(": ") + detail));
        return 1;
    }
    // All ten bands are set, each at its default centre frequency, with the gain taken from the
    // options and 0.7 as the last argument.
    for (int band = 0; band < 10; ++band) {
        channel->equalizer().setBand(band, static_cast<float>(DefaultBandHz[static_cast<std::size_t>(band)]),
                                     static_cast<float>(options.gains[static_cast<std::size_t>(band)]), 0.7f);
    }
    // Balance -100..100 maps to pan -1.0..1.0, e.g. 50 gives 0.5.
    channel->setPan(static_cast<float>(options.balance) / 100.0f);

    // "-": the WAV stream goes to standard output with open sizes, for pipes
    // (lame, the benchmarks); otherwise the file is written atomically.
    const bool toStdout = outPath == u"-";
    // The QSaveFile is built even when writing to standard output, but it is only opened in the
    // file case.
    QSaveFile saveFile(outPath);
    QFile stdoutFile;
    QFileDevice& out = toStdout ? static_cast<QFileDevice&>(stdoutFile) : saveFile;
    const bool opened = toStdout ? stdoutFile.open(stdout, QIODevice::WriteOnly) : saveFile.open(QIODevice::WriteOnly);
    if (!opened) {
        cli::printError(outPath + QStringLiteral(": ") + out.errorString());
        return 1;
    }
    const int channels = channel->channels();
    const bool channelFloat = channel->isFloat();
    // A file gets zero as the data size here, replaced once the real size is known. Standard
    // output cannot be rewound, so it gets the all-ones size of an open-ended stream.
    out.write(engine::wavHeader(channel->rate(), channels, channelFloat, toStdout ? 0xFFFFFFFFu : 0u));
    constexpr std::int64_t kBlock = 4096;
    // The buffer holds kBlock interleaved frames, so its length is 4096 times the channel count;
    // pcm has the same length for the 16-bit conversion.
    std::vector<float> block(static_cast<std::size_t>(kBlock * channels));
    std::vector<std::int16_t> pcm(block.size());
    std::uint64_t dataBytes = 0;
    // A positive seconds value becomes a frame limit: 2.5 s at 44100 Hz gives 110250 frames, which
    // is 26 full blocks of 4096 and a last block of 3754. A value of -1 means render until the
    // channel ends.
    const std::int64_t limitFrames = options.seconds > 0 ? static_cast<std::int64_t>(options.seconds * channel->rate()) : -1;
    std::int64_t frames = 0;
    for (;;) {
        std::int64_t want = kBlock;
        if (limitFrames >= 0) {
            want = std::min(want, limitFrames - frames);
            if (want <= 0) {
                break;
            }
        }
        const std::int64_t got = channel->render(block.data(), want);
        // A count of zero or less ends the render, whether the stream ended or failed.
        if (got <= 0) {
            break;
        }
        frames += got;
        const std::int64_t samples = got * channels;
        // Float channels are written as 4-byte samples; other channels are converted and written
        // as 2-byte samples. dataBytes totals what the final header must state.
        if (channelFloat) {
            out.write(reinterpret_cast<const char*>(block.data()), samples * 4);
            dataBytes += static_cast<std::uint64_t>(samples) * 4;
        } else {
            engine::floatToS16(block.data(), pcm.data(), samples);
            out.write(reinterpret_cast<const char*>(pcm.data()), samples * 2);
            dataBytes += static_cast<std::uint64_t>(samples) * 2;
        }
    }
    if (toStdout) {
        return stdoutFile.flush() && stdoutFile.error() == QFileDevice::NoError ? 0 : 1;
    }
    // The size is clamped so that adding 36 to it cannot overflow 32 bits; longer renders get the
    // all-ones value.
    const std::uint32_t size32 = dataBytes > 0xFFFFFFFFull - 36 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(dataBytes);
    // Rewinds and writes the header again, with the real size, over the placeholder.
    saveFile.seek(0);
    saveFile.write(engine::wavHeader(channel->rate(), channels, channelFloat, size32));
    // Only commit makes the file appear at outPath; if it fails, any earlier file there stays as
    // it was.
    if (!saveFile.commit()) {
        cli::printError(outPath + QStringLiteral(": ") + out.errorString());
        return 1;
    }
    return 0;
}

}  // namespace

QUIRA_CLI_COMMAND(render, "render",
                  "render [--eq PRESET|--bands G1,..,G10] [--balance -100..100] [--no-float] [--seconds N]\n"
                  "       ITEM OUT.wav|-",
                  runRender);
