#pragma once
// The playlist model `TM3UList` and the routines of its unit.
//
// A playlist entry is the triple of texts at one index of `Files`, `Titles`
// and `Durations`: a path (an absolute file path or a stream address), the
// title shown for it, and its length in whole seconds as decimal text ("0"
// when unknown). The three lists always have the same count; only the
// operations below change them.
//
// Threads: UI thread only. Tag reads happen synchronously while entries are
// added, through the list's own tag reader `IDTag`; an entry that comes with a
// usable "#EXTINF:" line costs no tag read, so loading a list the program
// saved itself opens no audio file.
//
// Events: `OnUpdate` is raised before a bulk addition or a load,
// `OnUpdateComplete` after every change that asks for an update. Handlers run
// synchronously and must not throw. `LastInsertIndex` tells the views which
// index to select after the update (-1 for none):
//   Add, AddFiles, ReScan  count - 1        Delete of entry i   i
//   Clear                  unchanged        LoadFromFile        0, or -1 when empty
//   any sort               -1
//
// Errors are values: LoadFromFile and SaveToFile return false with a
// one-line reason and leave the list (and, for a save, the old file) as it
// was.
//
// Paths: "/" separates folders. In a playlist, a line beginning with "/" is
// absolute; a relative line is taken from the playlist's folder, backslashes
// of lines written on Windows becoming "/"; a line beginning with a single
// backslash is rooted at "/" and kept without a check, as such lines have
// always been; drive-letter and network-share lines name nothing here and are
// skipped like missing files.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/tags/bass_deck_tag.h"

namespace quira {

using IntArray = std::vector<int>;

// The title of a file or stream: the URL itself for a stream (no tag read);
// else "Artist - Title" from the tags (the artist cut to `limit` characters)
// when both are there; else the file name, without its extension when the
// reader recognised the format. `loaded` receives whether it did (false for
// streams): only then does the reader's tag.Duration belong to `path`.
QString MakeEntryTitle(TBassTag& reader, const QString& path, int limit, bool* loaded = nullptr);
// The duration text of an entry titled by MakeEntryTitle.
QString EntryDurationText(const TBassTag& reader, bool loaded);

// A stream address, or an existing file whose folder part is not empty.
bool IsUsablePath(QStringView path);

// The path a playlist line stands for, or an empty string for none.
// `playlistFile` may be empty (lines added by hand).
QString ResolveEntryPath(const QString& playlistFile, const QString& line);

// Reads the entry that starts at `lines[index]`. Returns whether an entry was
// found; `next` receives the index of the next line to read, -1 when reading
// is over.
struct M3UEntry {
    QString path;
    QString title;
    QString duration;
};
bool ReadEntry(const QStringList& lines, qsizetype index, const QString& playlistFile,
               TBassTag& reader, int limit, M3UEntry* entry, qsizetype* next);

// The path line written for `path` in the playlist `playlistFile`: empty for
// a file that no longer exists (or a path no line can hold), relative for a
// file in the playlist's folder or below it (compared with case), else the
// path itself.
QString MakeRelativePath(const QString& playlistFile, const QString& path);

// Sorts `keys` ascending (text by UTF-16 code units with case, or as integers
// when `numeric`); equal keys keep their order. Returns the permutation P:
// new entry k was old entry P[k].
IntArray SortKeyList(QStringList& keys, bool numeric);
void ApplyPermutation(QStringList& list, const IntArray& permutation);

// Index of the next title containing `text` (both lower-cased) after `start`,
// wrapping round to `start` itself; -1 when none or when `text` is blank.
// A start below 0 searches from the first entry.
int FindNextMatch(const QStringList& titles, const QString& text, int start);

// Tag reads done by MakeEntryTitle in this process (a diagnostic counter).
std::uint64_t M3UTagReadCount();

class TM3UList {
public:
    using Notify = std::function<void(TM3UList& sender)>;

    TM3UList() = default;
    TM3UList(const TM3UList&) = delete;
    TM3UList& operator=(const TM3UList&) = delete;

    int count() const { return static_cast<int>(Files.size()); }

    void Add(const QString& musicfile, bool canupdate);
    void AddFiles(const QStringList& fileaddrs);
    void Delete(int index, bool canupdate);
    void Clear(bool canupdate);
    // Fails with "Error : M3U LoadFromFile - File is not Exists" + CR + name
    // for a missing file, or the system's reason for an unreadable one.
    bool LoadFromFile(const QString& filename, QString* error = nullptr);
    // Replaces the content by the entries of M3U bytes as if read from
    // `filename` (which resolves relative lines; the file is not opened).
    void LoadFromBytes(QByteArrayView bytes, const QString& filename);
    bool SaveToFile(const QString& filename, QString* error = nullptr);
    // The bytes SaveToFile writes for `filename`.
    QByteArray SaveToBytes(const QString& filename);
    void ReScan();
    void SortByTitle();
    void SortByFileName();
    void SortByDuration();
    void Update();

    int MaxLengthArtist = 20;
    int LastInsertIndex = -1;
    Notify OnUpdate;
    Notify OnUpdateComplete;
    TBassTag IDTag;
    QStringList Files;
    QStringList Titles;
    QStringList Durations;

private:
    void appendEntries(const QStringList& lines, const QString& playlistFile);
    void sortBy(QStringList& keys, bool numeric);

    QStringList temp;
};

}  // namespace quira
