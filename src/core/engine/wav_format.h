#pragma once
// WAV files as bytes: headers for 16-bit integer and 32-bit float PCM, whole
// files from samples, and the short tune quira-cli plays when it is given
// nothing to play. Pure functions, no I/O.

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace quira::engine {

// A 44-byte RIFF header (WAVE_FORMAT_PCM or WAVE_FORMAT_IEEE_FLOAT).
QByteArray wavHeader(int rate, int channels, bool floatSamples, std::uint32_t dataBytes);
// Interleaved samples in -1..1 as a 16-bit (clipped) or float WAV file.
QByteArray makeWav(const std::vector<float>& interleaved, int rate, int channels, bool floatSamples = false);
// Interleaved stereo: a sine of `hz` at `amplitude` for `seconds`.
std::vector<float> sineFrames(double hz, double amplitude, double seconds, int rate, int channels);
// A few seconds of a tune, synthesised: the demo of quira-cli play.
QByteArray demoTuneWav();

}  // namespace quira::engine
