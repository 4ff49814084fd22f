#pragma once
// Audio files for the tag tests, made at test time by programs that are not
// ours (lame, the ffmpeg program, python3-mutagen) from a short sine tone.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "support/test_support.h"

namespace quira::test {

// One second (by default) of a 440 Hz sine as 16-bit PCM WAV. The samples are
// checked to be a real tone (not silence) before the file is written.
bool writeSineWav(const QString& path, double seconds = 1.0, int channels = 2, int rate = 44100);

// Runs the tools with quiet output; true when they exit 0. On failure the
// tool's error output goes to the test log.
bool runLame(const QStringList& args);
bool runFfmpeg(const QStringList& args);
// Runs a Python snippet with Debian's python3 (mutagen); `args` become sys.argv[1:].
ProcessResult runPython(const QString& script, const QStringList& args);

// ffprobe's format tags of a file as "key=value" lines, keys lowercased.
QStringList ffprobeTags(const QString& path);

// Encodes `wav` with the ffmpeg program and these metadata
// ("key=value") to `out`, codec chosen by the suffix.
bool encodeWithFfmpeg(const QString& wav, const QString& out, const QStringList& metadata);

// A one-second MP3 without any tag, encoded by lame at 128 kbit/s, 44.1 kHz.
QString makePlainMp3(const QTemporaryDir& dir, const QString& name = QStringLiteral("plain.mp3"));
// A one-second file made by ffmpeg with these metadata, codec by the suffix.
QString makeFfmpegFile(const QTemporaryDir& dir, const QString& name, const QStringList& metadata);

// A small JPEG or PNG picture, checked to decode.
QByteArray makeImage(const char* format, int width = 16, int height = 12);

// quira-cli's path.
QString quiraCli();

}  // namespace quira::test
