/*
 * Builds the temporary folder the playlist tests share. A one-second sine is made as WAV bytes in
 * memory, written next to the target and encoded to MP3 by the lame command, with or without title
 * and artist tags. The PlaylistFolder constructor fills the folder once, and isValid reports
 * whether every step worked. The write helpers put playlists or raw bytes under its root.
 * entriesOf turns a TM3UList's three parallel lists into comparable entries, and PrintTo lets
 * gtest show them in failure messages.
 */
#include "playlist_fixture.h"

#include <QDir>
#include <QFile>
#include <cmath>
#include <cstring>
#include <ostream>

#include "support/test_support.h"

namespace quira::test {
namespace {

// Little-endian order, as WAV needs: 0x12345678 is written as the bytes 78 56 34 12.
void put32(QByteArray& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b.append(static_cast<char>(v >> (8 * i) & 0xFF));
    }
}
void put16(QByteArray& b, std::uint16_t v) {
    b.append(static_cast<char>(v & 0xFF));
    b.append(static_cast<char>(v >> 8));
}

// The folder every test uses: two tagged MP3s, one untagged, one text file.
bool populate(const QString& root) {
    // && stops at the first step that fails. The names are joined straight to root, which already
    // ends with "/".
    return QDir(root).mkpath(QStringLiteral("Rock")) &&
           makeMp3(root + QStringLiteral("a.mp3"), QStringLiteral("Song A"),
                   QStringLiteral("Artist")) &&
           makeMp3(root + QStringLiteral("Rock/c.mp3"), QStringLiteral("Песня"),
                   QStringLiteral("Группа")) &&
           makeMp3(root + QStringLiteral("b.mp3"), QString(), QString()) &&
           writeFileBytes(root + QStringLiteral("notaudio.txt"), "just words\n");
}

}  // namespace

QByteArray sineWav(double seconds) {
    const int rate = 44100;
    // The count is truncated, so 1.0 second gives 44100 frames.
    const int frames = static_cast<int>(seconds * rate);
    QByteArray b("RIFF");
    // The RIFF size is the 36 header bytes after this field plus 2 bytes per frame.
    put32(b, 36 + 2 * frames);
    b.append("WAVEfmt ");
    put32(b, 16);
    // PCM format 1 and one channel; the byte rate is rate × 2, because each frame is one 2-byte
    // sample.
    put16(b, 1);
    put16(b, 1);
    put32(b, rate);
    put32(b, rate * 2);
    put16(b, 2);
    put16(b, 16);
    b.append("data");
    put32(b, 2 * frames);
    for (int i = 0; i < frames; ++i) {
        const double s = std::sin(2 * M_PI * 440 * i / rate);
        // The amplitude is 12000 out of 32767. Casting through int16 first makes negative samples
        // two's-complement words.
        put16(b, static_cast<std::uint16_t>(static_cast<std::int16_t>(s * 12000)));
    }
    return b;
}

bool makeMp3(const QString& path, const QString& title, const QString& artist) {
    const QString wav = path + QStringLiteral(".wav");
    const QByteArray pcm = sineWav(1.0);
    // A silent "sine" would test nothing: check the generator made a signal.
    if (pcm.size() < 44 + 2000 || std::memcmp(pcm.constData() + 44 + 40, "\0\0\0\0", 4) == 0) {
        return false;
    }
    if (!writeFileBytes(wav, pcm)) {
        return false;
    }
    QStringList args{QStringLiteral("--silent")};
    if (!title.isEmpty()) {
        // Tags are passed only when the title is set; the artist then goes along even if it is
        // empty.
        args << QStringLiteral("--tt") << title << QStringLiteral("--ta") << artist;
    }
    args << wav << path;
    const ProcessResult r = runProcess(QStringLiteral("lame"), args);
    // The WAV is removed whether lame succeeded or not.
    QFile::remove(wav);
    return r.exitCode == 0 && QFile::exists(path);
}

PlaylistFolder::PlaylistFolder() {
    if (m_dir.isValid()) {
        // The trailing slash lets path() simply append a relative name.
        m_root = m_dir.path() + u'/';
        // If the temporary folder could not be made, m_valid stays false and nothing is written.
        m_valid = populate(m_root);
    }
}

QString PlaylistFolder::writePlaylist(const QString& relative, const QStringList& lines) const {
    QString text;
    for (const QString& line : lines) {
        text += line + QStringLiteral("\r\n");
    }
    return writeBytes(relative, text.toUtf8());
}

QString PlaylistFolder::writeBytes(const QString& relative, const QByteArray& bytes) const {
    const QString p = path(relative);
    // An empty string signals a failed write.
    return writeFileBytes(p, bytes) ? p : QString();
}

std::vector<Entry> entriesOf(const TM3UList& list) {
    std::vector<Entry> out;
    // Mismatched lengths are recorded as failures with EXPECT, and the loop still runs up to
    // list.count().
    EXPECT_EQ(list.Files.size(), list.Titles.size());
    EXPECT_EQ(list.Files.size(), list.Durations.size());
    for (int i = 0; i < list.count(); ++i) {
        out.push_back({list.Files[i], list.Titles[i], list.Durations[i]});
    }
    return out;
}

// gtest looks up PrintTo to show an Entry in failure messages, as "{path | title | duration}".
void PrintTo(const Entry& e, std::ostream* os) {
    *os << "{" << e.path.toStdString() << " | " << e.title.toStdString() << " | "
        << e.duration.toStdString() << "}";
}

}  // namespace quira::test
