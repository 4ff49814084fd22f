#pragma once
// A playlist folder made by code for the playlist tests: real MP3 files made
// with lame (tagged and untagged), a file no tag reader recognises, and
// helpers to write playlists in the encodings the player meets.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>

#include "core/playlist/m3uLite.h"

namespace quira::test {

// One second of a 440 Hz sine as 16-bit mono WAV.
QByteArray sineWav(double seconds);
// Encodes `wav` with lame; empty title and artist leave the file untagged.
bool makeMp3(const QString& path, const QString& title, const QString& artist);

class PlaylistFolder {
public:
    PlaylistFolder();
    bool isValid() const { return m_valid; }
    const QString& root() const { return m_root; }  // ends with "/"
    QString path(const QString& relative) const { return m_root + relative; }
    // Writes `lines` joined by CR LF as UTF-8 without a mark.
    QString writePlaylist(const QString& relative, const QStringList& lines) const;
    QString writeBytes(const QString& relative, const QByteArray& bytes) const;

private:
    QTemporaryDir m_dir;
    QString m_root;
    bool m_valid = false;
};

// Counts tag reads from construction.
class TagReadCounter {
public:
    TagReadCounter() : m_start(M3UTagReadCount()) {}
    std::uint64_t reads() const { return M3UTagReadCount() - m_start; }

private:
    std::uint64_t m_start;
};

struct Entry {
    QString path;
    QString title;
    QString duration;
    bool operator==(const Entry&) const = default;
};
std::vector<Entry> entriesOf(const TM3UList& list);
void PrintTo(const Entry& e, std::ostream* os);

}  // namespace quira::test
