#pragma once
// Audio fixtures made by code, and the analysis that checks them (and the
// engine's output): tones as WAV, MP3 through the real lame, a tiny
// ProTracker module, levels by Goertzel.

#include <QByteArray>
#include <QString>

#include <vector>

namespace quira::test {

// A sine of `hz` at `amplitude` (0..1), 16-bit stereo WAV at 44100 Hz.
QByteArray toneWav(double hz, double amplitude, double seconds, int channels = 2);
// Two tones at once, each at `amplitude`.
QByteArray twoToneWav(double hz1, double hz2, double amplitude, double seconds);
// Encodes `wavPath` with lame into `mp3Path`; false when lame failed.
bool encodeMp3(const QString& wavPath, const QString& mp3Path, int kbps = 128);
// A valid four-channel ProTracker module: one pattern playing a square-wave
// sample for about a second and a quarter.
QByteArray tinyProTrackerModule();

// Interleaved float samples of a WAV file (16-bit or float), empty on junk.
struct Pcm {
    int rate = 0;
    int channels = 0;
    std::vector<float> samples;
    std::vector<float> channel(int index) const;
};
Pcm parseWav(const QByteArray& bytes);
// Raw s16le stereo 44100 Hz, as parec records it.
Pcm parseRawS16Stereo(const QByteArray& bytes);

// Amplitude of `hz` in a mono signal (Goertzel; a full-scale sine gives ~1).
double toneAmplitude(const std::vector<float>& mono, int rate, double hz);
double toDb(double ratio);
// The part of `mono` after the first sample above `threshold` (skips silence
// before the sound arrived), `skip` more seconds in, at most `seconds` long.
std::vector<float> soundingPart(const std::vector<float>& mono, int rate, float threshold, double skip,
                                double seconds);
float peak(const std::vector<float>& mono);

}  // namespace quira::test
