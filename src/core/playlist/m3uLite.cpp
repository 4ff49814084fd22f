#include "core/playlist/m3uLite.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <string_view>

#include "core/common/atomic_file.h"
#include "core/common/paths.h"
#include "core/playlist/m3u_codec.h"

namespace quira {
namespace {

std::atomic<std::uint64_t> g_tagReads{0};

// Playlists beyond this size are not playlists; refusing them keeps a
// mistaken pick (a disc image, a video) from eating all memory.
constexpr qint64 kMaxPlaylistBytes = qint64(512) * 1024 * 1024;

bool isRegularFile(const QString& path) {
    if (path.isEmpty() || path.contains(QChar(u'\0'))) {
        return false;
    }
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    return ::stat(name.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDriveLetterLine(QStringView line) {
    return line.size() >= 2 && line[1] == u':' &&
           ((line[0] >= u'A' && line[0] <= u'Z') || (line[0] >= u'a' && line[0] <= u'z'));
}

QString slashed(const QString& line) {
    QString out = line;
    out.replace(u'\\', u'/');
    return out;
}

// A relative path line must read back as the same file: lines that would be
// taken as a comment, a stream, a Windows path or a rooted path stay absolute.
bool readsBackAsRelative(QStringView rest) {
    return !rest.isEmpty() && !rest.startsWith(u'#') && !isStreamPath(rest) &&
           !rest.contains(u'\\') && !isDriveLetterLine(rest);
}

std::u16string_view units(const QString& s) {
    return {reinterpret_cast<const char16_t*>(s.constData()), static_cast<size_t>(s.size())};
}

qint64 durationValue(const QString& text) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? value : 0;
}

QString stem(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    // A name that is only an extension keeps it rather than showing nothing.
    return dot > 0 ? name.first(dot) : name;
}

}  // namespace

std::uint64_t M3UTagReadCount() { return g_tagReads.load(); }

bool IsUsablePath(QStringView path) {
    if (isStreamPath(path)) {
        return true;
    }
    // A file that exists under a non-empty folder part: the folder exists too,
    // so one look at the file answers both.
    return path.contains(u'/') && isRegularFile(path.toString());
}

QString MakeEntryTitle(TBassTag& reader, const QString& path, int limit, bool* loaded) {
    bool recognised = false;
    QString title;
    if (isStreamPath(path)) {
        title = path;
    } else {
        g_tagReads.fetch_add(1, std::memory_order_relaxed);
        reader.LoadFile(path);
        recognised = reader.Loaded();
        if (reader.TagExists()) {
            title = reader.tag.Artist.left(std::max(limit, 0)) + QStringLiteral(" - ") +
                    reader.tag.Title;
        } else {
            const QString name = fileNamePart(path);
            title = recognised ? stem(name) : name;
        }
    }
    if (loaded != nullptr) {
        *loaded = recognised;
    }
    return title;
}

QString EntryDurationText(const TBassTag& reader, bool loaded) {
    return loaded ? QString::number(reader.tag.Duration) : QStringLiteral("0");
}

QString ResolveEntryPath(const QString& playlistFile, const QString& line) {
    if (line.isEmpty()) {
        return {};
    }
    if (line.startsWith(u'\\') && !playlistFile.isEmpty()) {
        // Rooted on the playlist's drive, which here is the root; a network
        // share names nothing on this system.
        return line.startsWith(u"\\\\") ? QString() : slashed(line);
    }
    if (playlistFile.isEmpty() || line.startsWith(u'/') || isStreamPath(line)) {
        return IsUsablePath(line) ? line : QString();
    }
    if (isDriveLetterLine(line)) {
        return {};
    }
    const QString candidate = folderPart(playlistFile) + slashed(line);
    return isRegularFile(candidate) ? candidate : QString();
}

bool ReadEntry(const QStringList& lines, qsizetype index, const QString& playlistFile,
               TBassTag& reader, int limit, M3UEntry* entry, qsizetype* next) {
    *next = -1;
    if (index < 0 || index >= lines.size()) {
        return false;
    }
    const QString& line = lines[index];
    if (line.startsWith(kExtInfMarker)) {
        if (index + 1 >= lines.size()) {
            return false;
        }
        *next = index + 2;
        QString path = ResolveEntryPath(playlistFile, lines[index + 1]);
        if (path.isEmpty()) {
            return false;
        }
        if (std::optional<ExtInfValues> values = parseExtInf(line, limit)) {
            entry->duration = QString::number(values->duration);
            entry->title = std::move(values->title);
        } else {
            bool loaded = false;
            entry->title = MakeEntryTitle(reader, path, limit, &loaded);
            entry->duration = EntryDurationText(reader, loaded);
        }
        entry->path = std::move(path);
        return true;
    }
    *next = index + 1;
    if (line.startsWith(u'#')) {
        return false;
    }
    QString path = ResolveEntryPath(playlistFile, line);
    if (path.isEmpty()) {
        return false;
    }
    bool loaded = false;
    entry->title = MakeEntryTitle(reader, path, limit, &loaded);
    entry->duration = EntryDurationText(reader, loaded);
    entry->path = std::move(path);
    return true;
}

QString MakeRelativePath(const QString& playlistFile, const QString& path) {
    if (!isWritablePathLine(path) || !IsUsablePath(path)) {
        return {};
    }
    const QString folder = folderPart(playlistFile);
    if (!folder.isEmpty() && path.startsWith(folder)) {
        const QStringView rest = QStringView(path).sliced(folder.size());
        if (readsBackAsRelative(rest)) {
            return rest.toString();
        }
    }
    return path;
}

IntArray SortKeyList(QStringList& keys, bool numeric) {
    IntArray order(static_cast<size_t>(keys.size()));
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = static_cast<int>(i);
    }
    if (numeric) {
        std::vector<qint64> values(order.size());
        for (size_t i = 0; i < values.size(); ++i) {
            values[i] = durationValue(keys[static_cast<qsizetype>(i)]);
        }
        std::stable_sort(order.begin(), order.end(),
                         [&values](int a, int b) { return values[a] < values[b]; });
    } else {
        std::vector<std::u16string_view> views(order.size());
        for (size_t i = 0; i < views.size(); ++i) {
            views[i] = units(keys[static_cast<qsizetype>(i)]);
        }
        std::stable_sort(order.begin(), order.end(),
                         [&views](int a, int b) { return views[a] < views[b]; });
    }
    ApplyPermutation(keys, order);
    return order;
}

void ApplyPermutation(QStringList& list, const IntArray& permutation) {
    if (static_cast<size_t>(list.size()) != permutation.size()) {
        return;  // not this list's permutation; leave it alone
    }
    QStringList sorted;
    sorted.reserve(list.size());
    for (const int from : permutation) {
        sorted.append(std::move(list[from]));
    }
    list = std::move(sorted);
}

int FindNextMatch(const QStringList& titles, const QString& text, int start) {
    const int n = static_cast<int>(titles.size());
    if (trimBlanks(text).isEmpty() || n == 0) {
        return -1;
    }
    start = std::min(start, n - 1);
    const QString needle = text.toLower();
    // Entries after start to the end, then from the first up to start itself;
    // a start below 0 makes that the whole list from the top.
    const int first = start < 0 ? 0 : start + 1;
    for (int k = 0; k < n; ++k) {
        const int i = (first + k) % n;
        if (titles[i].toLower().contains(needle)) {
            return i;
        }
    }
    return -1;
}

void TM3UList::Add(const QString& musicfile, bool canupdate) {
    temp.clear();
    temp.append(musicfile);
    M3UEntry entry;
    qsizetype next = -1;
    if (ReadEntry(temp, 0, QString(), IDTag, MaxLengthArtist, &entry, &next)) {
        Files.append(entry.path);
        Titles.append(entry.title);
        Durations.append(entry.duration);
    }
    temp.clear();
    LastInsertIndex = count() - 1;
    if (canupdate) {
        Update();
    }
}

void TM3UList::appendEntries(const QStringList& lines, const QString& playlistFile) {
    M3UEntry entry;
    qsizetype next = 0;
    while (next >= 0) {
        if (ReadEntry(lines, next, playlistFile, IDTag, MaxLengthArtist, &entry, &next)) {
            Files.append(std::move(entry.path));
            Titles.append(std::move(entry.title));
            Durations.append(std::move(entry.duration));
        }
    }
}

void TM3UList::AddFiles(const QStringList& fileaddrs) {
    if (OnUpdate) {
        OnUpdate(*this);
    }
    appendEntries(fileaddrs, QString());
    LastInsertIndex = count() - 1;
    Update();
}

void TM3UList::Delete(int index, bool canupdate) {
    if (index < 0 || index >= count()) {
        return;
    }
    LastInsertIndex = index;
    Files.removeAt(index);
    Titles.removeAt(index);
    Durations.removeAt(index);
    if (canupdate) {
        Update();
    }
}

void TM3UList::Clear(bool canupdate) {
    Files.clear();
    Titles.clear();
    Durations.clear();
    temp.clear();
    if (canupdate) {
        Update();
    }
}

bool TM3UList::LoadFromFile(const QString& filename, QString* error) {
    const QFileInfo info(filename);
    if (!info.exists()) {
        if (error != nullptr) {
            *error = QStringLiteral("Error : M3U LoadFromFile - File is not Exists\r") + filename;
        }
        return false;
    }
    // Read everything before touching the list, so that an unreadable file
    // leaves the list and its views as they were.
    QFile file(filename);
    QString reason;
    QByteArray bytes;
    if (!info.isFile()) {
        // A folder, a pipe or a device: opening a pipe would block for ever.
        reason = QStringLiteral("not a regular file");
    } else if (info.size() > kMaxPlaylistBytes) {
        reason = QStringLiteral("file too large for a playlist");
    } else if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
    } else {
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            reason = file.errorString();
        }
    }
    if (!reason.isEmpty()) {
        if (error != nullptr) {
            *error = QStringLiteral("Cannot read playlist ") + filename + QStringLiteral(": ") + reason;
        }
        return false;
    }
    LoadFromBytes(bytes, info.absoluteFilePath());
    return true;
}

void TM3UList::LoadFromBytes(QByteArrayView bytes, const QString& filename) {
    Clear(false);
    temp = decodeM3ULines(bytes);
    if (OnUpdate) {
        OnUpdate(*this);
    }
    appendEntries(temp, filename);
    temp.clear();
    LastInsertIndex = count() > 0 ? 0 : -1;
    Update();
}

QByteArray TM3UList::SaveToBytes(const QString& filename) {
    temp.clear();
    temp.reserve(1 + 2 * Files.size());
    temp.append(kExtM3UHeader.toString());
    for (qsizetype k = 0; k < Files.size(); ++k) {
        temp.append(makeExtInfLine(Durations[k], Titles[k]));
        temp.append(MakeRelativePath(filename, Files[k]));
    }
    QByteArray bytes = encodeM3ULines(temp);
    temp.clear();
    return bytes;
}

bool TM3UList::SaveToFile(const QString& filename, QString* error) {
    const QByteArray bytes = SaveToBytes(QFileInfo(filename).absoluteFilePath());
    QString reason;
    if (!writeFileAtomically(filename, bytes, &reason)) {
        if (error != nullptr) {
            *error = QStringLiteral("Cannot write playlist ") + filename + QStringLiteral(": ") + reason;
        }
        return false;
    }
    return true;
}

void TM3UList::ReScan() {
    temp = Files;
    Files.clear();
    Titles.clear();
    Durations.clear();
    const QStringList paths = std::move(temp);
    temp.clear();
    AddFiles(paths);
}

void TM3UList::sortBy(QStringList& keys, bool numeric) {
    LastInsertIndex = -1;
    const IntArray permutation = SortKeyList(keys, numeric);
    for (QStringList* list : {&Files, &Titles, &Durations}) {
        if (list != &keys) {
            ApplyPermutation(*list, permutation);
        }
    }
    Update();
}

void TM3UList::SortByTitle() { sortBy(Titles, false); }
void TM3UList::SortByFileName() { sortBy(Files, false); }
void TM3UList::SortByDuration() { sortBy(Durations, true); }

void TM3UList::Update() {
    if (OnUpdateComplete) {
        OnUpdateComplete(*this);
    }
}

}  // namespace quira
