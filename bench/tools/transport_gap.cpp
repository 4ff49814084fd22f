// Measures the step from the end of one local track to the next.
//
//   transport_gap play DIR N     writes N tones of 0.6 s into DIR and plays
//                                them one after the other through the
//                                transport's end-of-track step; prints, per
//                                step, the time from the engine's end notice
//                                on the UI thread to the next Play returning
//   transport_gap analyse FILE   reads a capture of the sink (raw s16le
//                                stereo 44100 Hz, as parec writes it) and
//                                prints the silent gaps between the tones
//
// bench/transport_gap.sh runs both against a PulseAudio null sink.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "core/common/event_dispatcher.h"
#include "core/engine/audio_layer.h"
#include "core/engine/bass_deck_fx.h"
#include "core/playlist/m3uLite.h"
#include "core/shell/transport.h"
#include "core/shell/transport_deck.h"

namespace {

QByteArray toneWav(double hz, double seconds) {
    const int rate = 44100;
    const int frames = static_cast<int>(seconds * rate);
    QByteArray data;
    data.resize(frames * 4);
    auto* out = reinterpret_cast<qint16*>(data.data());
    for (int i = 0; i < frames; ++i) {
        const auto v = static_cast<qint16>(16000 * std::sin(2 * std::numbers::pi * hz * i / rate));
        out[2 * i] = v;
        out[2 * i + 1] = v;
    }
    QByteArray wav("RIFF");
    auto put32 = [&](quint32 v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](quint16 v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    put32(36 + data.size());
    wav.append("WAVEfmt ");
    put32(16);
    put16(1);
    put16(2);
    put32(rate);
    put32(rate * 4);
    put16(4);
    put16(16);
    wav.append("data");
    put32(data.size());
    return wav + data;
}

int play(const QString& dir, int count) {
    quira::AudioDeviceChoice = quira::engine::deviceChoiceFromEnvironment();
    quira::BlockingDispatcher dispatcher;
    quira::TBassDeckFX deck(dispatcher);
    if (!deck.initError().isEmpty()) {
        std::fprintf(stderr, "no device: %s\n", qPrintable(deck.initError()));
        return 1;
    }
    quira::TM3UList m3u;
    for (int i = 0; i < count; ++i) {
        const QString path = QDir(dir).filePath(QStringLiteral("gap%1.wav").arg(i));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(toneWav(660, 0.6)) < 0) {
            return 1;
        }
        m3u.Files << path;
        m3u.Titles << path;
        m3u.Durations << QStringLiteral("1");
    }
    quira::M3UPlayableList playlist(m3u, quira::M3UPlayableList::Kind::Playlist);
    quira::TM3UList fav;
    quira::M3UPlayableList bookmarks(fav, quira::M3UPlayableList::Kind::Bookmarks);
    quira::DeckEngine engine(deck, &deck);
    quira::Transport transport(
        quira::Transport::Inputs{&engine, &playlist, &bookmarks, {}, {}, {}, {}});
    quira::ConnectDeckEvents(deck, transport, {}, {});

    std::vector<double> steps;
    bool done = false;
    QElapsedTimer clock;
    deck.OnEndPlay = [&](quira::TBassDeck*) {
        if (playlist.selectedIndex() == count - 1) {
            done = true;
            return;
        }
        clock.start();
        transport.BassEndPlay();
        steps.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    };
    playlist.setSelectedIndex(0);
    transport.ListBox1DblClick();
    while (!done) {
        dispatcher.waitAndDrain(1000);
    }
    std::sort(steps.begin(), steps.end());
    if (!steps.empty()) {
        std::printf(
            "end notice to next Play returned: median %.2f ms, max %.2f ms over %zu steps\n",
            steps[steps.size() / 2], steps.back(), steps.size());
    }
    return 0;
}

int analyse(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        return 1;
    }
    const QByteArray bytes = f.readAll();
    const auto* s = reinterpret_cast<const qint16*>(bytes.constData());
    const qsizetype frames = bytes.size() / 4;
    // A sine of this level stays below 200 for at most one sample around its
    // zero crossings: a run of three or more quiet samples is silence.
    auto quiet = [&](qsizetype i) { return std::abs(static_cast<int>(s[2 * i])) < 200; };
    constexpr qsizetype kMinRun = 3;
    std::vector<double> gaps;
    std::vector<double> sounds;
    qsizetype i = 0;
    while (i < frames && quiet(i)) {
        ++i;
    }
    qsizetype soundStart = i;
    while (i < frames) {
        qsizetype j = i;
        while (j < frames && quiet(j)) {
            ++j;
        }
        if (j - i >= kMinRun) {
            if (i > soundStart) {
                sounds.push_back(static_cast<double>(i - soundStart) * 1000.0 / 44100);
            }
            if (j < frames) {
                gaps.push_back(static_cast<double>(j - i) * 1000.0 / 44100);
            }
            soundStart = j;
        }
        i = std::max(j, i + 1);
    }
    std::printf("tones heard: %zu, lengths (ms):", sounds.size());
    for (double v : sounds) {
        std::printf(" %.0f", v);
    }
    std::printf("\nsilence between tones at the sink (ms):");
    for (double v : gaps) {
        std::printf(" %.2f", v);
    }
    std::printf("\n");
    if (!gaps.empty()) {
        std::sort(gaps.begin(), gaps.end());
        std::printf("gap median %.2f ms, max %.2f ms (sample resolution)\n", gaps[gaps.size() / 2],
                    gaps.back());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args.at(1) == u"play") {
        return play(args.at(2), args.at(3).toInt());
    }
    if (args.size() >= 3 && args.at(1) == u"analyse") {
        return analyse(args.at(2));
    }
    std::fprintf(stderr, "usage: transport_gap play DIR N | analyse FILE\n");
    return 2;
}
