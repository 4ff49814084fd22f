#include "core/playlist/m3uLite.h"

#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <algorithm>
#include <atomic>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/common/atomic_file.h"
#include "core/common/paths.h"
#include "core/playlist/m3u_codec.h"

namespace quira {
namespace {

std::atomic<std::uint64_t> g_tagReads{0};

// Playlists beyond this size are not playlists; refusing them keeps a
// mistaken pick (a disc image, a video) from eating all memory.
constexpr qint64 kMaxPlaylistBytes = qint64(512) * 1024 * 1024;

// Whether `path` names a regular file; a relative path is taken from the
// folder open as `dirFd` (AT_FDCWD: the current folder).
bool isRegularFileAt(int dirFd, QStringView path) {
    if (path.isEmpty() || path.contains(QChar(u'\0'))) {
        return false;
    }
    // File names are UTF-8 here. Encoding into a reused buffer spares a
    // playlist load one allocation per entry.
    thread_local QByteArray name;
    thread_local QStringEncoder encoder(QStringEncoder::Utf8);
    encoder.resetState();
    name.resize(encoder.requiredSpace(path.size()) + 1);
    char* end = encoder.appendToBuffer(name.data(), path);
    *end = '\0';
    struct stat st {};
    return ::fstatat(dirFd, name.constData(), &st, 0) == 0 && S_ISREG(st.st_mode);
}

bool isRegularFile(QStringView path) {
    return isRegularFileAt(AT_FDCWD, path);
}

bool isDriveLetterLine(QStringView line) {
    return line.size() >= 2 && line[1] == u':' &&
           ((line[0] >= u'A' && line[0] <= u'Z') || (line[0] >= u'a' && line[0] <= u'z'));
}

// `prefix` followed by `line` with its backslashes turned into slashes.
QString joinSlashed(QStringView prefix, QStringView line) {
    QString out;
    out.reserve(prefix.size() + line.size());
    out += prefix;
    out += line;
    if (line.contains(u'\\')) {
        out.replace(u'\\', u'/');
    }
    return out;
}

// A relative path line must read back as the same file: lines that would be
// taken as a comment, a stream, a Windows path or a rooted path stay absolute.
bool readsBackAsRelative(QStringView rest) {
    return !rest.isEmpty() && !rest.startsWith(u'#') && !isStreamPath(rest) &&
           !rest.contains(u'\\') && !isDriveLetterLine(rest);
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

// What reading one playlist needs again and again: its folder, and the
// duration texts already made (most lists repeat the same few hundred
// lengths, and shared texts cost no memory).
struct ReadContext {
    explicit ReadContext(const QString& playlist)
        : playlistFile(playlist), folder(folderPart(playlist)) {}
    ~ReadContext() {
        if (folderFd >= 0) {
            ::close(folderFd);
        }
    }
    ReadContext(const ReadContext&) = delete;
    ReadContext& operator=(const ReadContext&) = delete;

    QString durationText(int seconds) {
        if (seconds < 0 || seconds >= kCachedDurations) {
            return QString::number(seconds);
        }
        if (durations.empty()) {
            durations.resize(kCachedDurations);
        }
        QString& text = durations[static_cast<size_t>(seconds)];
        if (text.isNull()) {
            text = QString::number(seconds);
        }
        return text;
    }

    // Whether `candidate` (the folder followed by a relative line) is a file.
    // Looking from the open folder spares the kernel walking the folder's own
    // path again for every entry, which is most of a large load.
    bool isFileInFolder(const QString& candidate) {
        if (folderFd == kNotOpened) {
            const QByteArray name = QFile::encodeName(folder);
            folderFd = folder.isEmpty()
                           ? kNoFolder
                           : ::open(name.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        if (folderFd < 0) {
            return isRegularFile(candidate);
        }
        return isRegularFileAt(folderFd, QStringView(candidate).sliced(folder.size()));
    }

    static constexpr int kCachedDurations = 4 * 3600;
    static constexpr int kNotOpened = -2;
    static constexpr int kNoFolder = -1;
    QString playlistFile;
    QString folder;
    std::vector<QString> durations;
    int folderFd = kNotOpened;
};

QString resolve(ReadContext& ctx, QStringView line) {
    if (line.isEmpty()) {
        return {};
    }
    if (line.startsWith(u'\\') && !ctx.playlistFile.isEmpty()) {
        // Rooted on the playlist's drive, which here is the root; a network
        // share names nothing on this system.
        return line.startsWith(u"\\\\") ? QString() : joinSlashed({}, line);
    }
    if (ctx.playlistFile.isEmpty() || line.startsWith(u'/') || isStreamPath(line)) {
        return IsUsablePath(line) ? line.toString() : QString();
    }
    if (isDriveLetterLine(line)) {
        return {};
    }
    QString candidate = joinSlashed(ctx.folder, line);
    return ctx.isFileInFolder(candidate) ? candidate : QString();
}

void titleFromTags(ReadContext& ctx, TBassTag& reader, int limit, M3UEntry* entry) {
    bool loaded = false;
    entry->title = MakeEntryTitle(reader, entry->path, limit, &loaded);
    entry->duration = loaded ? ctx.durationText(reader.tag.Duration) : ctx.durationText(0);
}

// ReadEntry over any list of lines: `lineAt(i)` gives line i as a view.
template <typename LineAt>
bool readEntryAt(qsizetype count, const LineAt& lineAt, qsizetype index, ReadContext& ctx,
                 TBassTag& reader, int limit, M3UEntry* entry, qsizetype* next) {
    *next = -1;
    if (index < 0 || index >= count) {
        return false;
    }
    const QStringView line = lineAt(index);
    if (line.startsWith(kExtInfMarker)) {
        if (index + 1 >= count) {
            return false;
        }
        *next = index + 2;
        entry->path = resolve(ctx, lineAt(index + 1));
        if (entry->path.isEmpty()) {
            return false;
        }
        if (std::optional<ExtInfValues> values = parseExtInf(line, limit)) {
            entry->duration = ctx.durationText(values->duration);
            entry->title = std::move(values->title);
        } else {
            titleFromTags(ctx, reader, limit, entry);
        }
        return true;
    }
    *next = index + 1;
    if (line.startsWith(u'#')) {
        return false;
    }
    entry->path = resolve(ctx, line);
    if (entry->path.isEmpty()) {
        return false;
    }
    titleFromTags(ctx, reader, limit, entry);
    return true;
}

// The path line for `path` in a playlist in `folder` (see MakeRelativePath).
QString relativePathLine(const QString& folder, const QString& path) {
    if (!isWritablePathLine(path) || !IsUsablePath(path)) {
        return {};
    }
    if (!folder.isEmpty() && path.startsWith(folder)) {
        const QStringView rest = QStringView(path).sliced(folder.size());
        if (readsBackAsRelative(rest)) {
            return rest.toString();
        }
    }
    return path;
}

}  // namespace

std::uint64_t M3UTagReadCount() {
    return g_tagReads.load();
}

bool IsUsablePath(QStringView path) {
    if (isStreamPath(path)) {
        return true;
    }
    // A file that exists under a non-empty folder part: the folder exists too,
    // so one look at the file answers both.
    return path.contains(u'/') && isRegularFile(path);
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
    ReadContext ctx(playlistFile);
    return resolve(ctx, line);
}

bool ReadEntry(const QStringList& lines, qsizetype index, const QString& playlistFile,
               TBassTag& reader, int limit, M3UEntry* entry, qsizetype* next) {
    ReadContext ctx(playlistFile);
    return readEntryAt(
        lines.size(), [&lines](qsizetype i) { return QStringView(lines[i]); }, index, ctx, reader,
        limit, entry, next);
}

QString MakeRelativePath(const QString& playlistFile, const QString& path) {
    return relativePathLine(folderPart(playlistFile), path);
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
        // Case-sensitive comparison of QStringViews goes by UTF-16 code units.
        // Keys and indices sort together, which keeps the comparisons in cache.
        struct Key {
            QStringView text;
            int index;
        };
        std::vector<Key> sorted(order.size());
        for (size_t i = 0; i < sorted.size(); ++i) {
            sorted[i] = {keys[static_cast<qsizetype>(i)], static_cast<int>(i)};
        }
        std::stable_sort(sorted.begin(), sorted.end(), [](const Key& a, const Key& b) {
            return a.text.compare(b.text, Qt::CaseSensitive) < 0;
        });
        for (size_t i = 0; i < sorted.size(); ++i) {
            order[i] = sorted[i].index;
        }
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

namespace {

// Lower-cases `title` into `out` the way QString::toLower() does, without
// allocating per title. Returns false for titles holding characters whose
// lower case is not one code unit for one (surrogate pairs, U+0130); those
// take the slow way.
bool lowerInto(QStringView title, std::u16string& out) {
    out.resize(static_cast<size_t>(title.size()));
    const char16_t* in = title.utf16();
    for (qsizetype i = 0; i < title.size(); ++i) {
        const char16_t c = in[i];
        if (c < 0x80) {
            out[static_cast<size_t>(i)] = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
        } else if ((c >= 0xD800 && c <= 0xDFFF) || c == 0x0130) {
            return false;
        } else {
            out[static_cast<size_t>(i)] = QChar::toLower(c);
        }
    }
    return true;
}

}  // namespace

int FindNextMatch(const QStringList& titles, const QString& text, int start) {
    const int n = static_cast<int>(titles.size());
    if (trimBlanks(text).isEmpty() || n == 0) {
        return -1;
    }
    start = std::min(start, n - 1);
    const QString needle = text.toLower();
    const std::u16string_view needleUnits(reinterpret_cast<const char16_t*>(needle.utf16()),
                                          static_cast<size_t>(needle.size()));
    std::u16string lowered;
    // Entries after start to the end, then from the first up to start itself;
    // a start below 0 makes that the whole list from the top.
    const int first = start < 0 ? 0 : start + 1;
    for (int k = 0; k < n; ++k) {
        const int i = (first + k) % n;
        const QString& title = titles[i];
        const bool found = lowerInto(title, lowered)
                               ? lowered.find(needleUnits) != std::u16string::npos
                               : title.toLower().contains(needle);
        if (found) {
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
    ReadContext ctx(playlistFile);
    const auto lineAt = [&lines](qsizetype i) { return QStringView(lines[i]); };
    M3UEntry entry;
    qsizetype next = 0;
    while (next >= 0) {
        if (readEntryAt(lines.size(), lineAt, next, ctx, IDTag, MaxLengthArtist, &entry, &next)) {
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
            *error =
                QStringLiteral("Cannot read playlist ") + filename + QStringLiteral(": ") + reason;
        }
        return false;
    }
    LoadFromBytes(bytes, info.absoluteFilePath());
    return true;
}

void TM3UList::LoadFromBytes(QByteArrayView bytes, const QString& filename) {
    Clear(false);
    // The lines stay views into the decoded text: a playlist of a hundred
    // thousand entries then costs no string per line.
    const QString text = decodeM3UText(bytes);
    const std::vector<QStringView> lines = splitM3ULineViews(text);
    if (OnUpdate) {
        OnUpdate(*this);
    }
    const qsizetype expected = static_cast<qsizetype>(lines.size() / 2 + 1);
    Files.reserve(expected);
    Titles.reserve(expected);
    Durations.reserve(expected);
    // Relative lines are taken from the playlist's folder, so that folder
    // must not depend on the current one.
    ReadContext ctx(filename.isEmpty() ? filename : QFileInfo(filename).absoluteFilePath());
    const auto lineAt = [&lines](qsizetype i) { return lines[static_cast<size_t>(i)]; };
    const auto lineCount = static_cast<qsizetype>(lines.size());
    M3UEntry entry;
    qsizetype next = 0;
    while (next >= 0) {
        if (readEntryAt(lineCount, lineAt, next, ctx, IDTag, MaxLengthArtist, &entry, &next)) {
            Files.append(std::move(entry.path));
            Titles.append(std::move(entry.title));
            Durations.append(std::move(entry.duration));
        }
    }
    LastInsertIndex = count() > 0 ? 0 : -1;
    Update();
}

QByteArray TM3UList::SaveToBytes(const QString& filename) {
    const QString folder = folderPart(QFileInfo(filename).absoluteFilePath());
    temp.clear();
    temp.reserve(1 + 2 * Files.size());
    temp.append(kExtM3UHeader.toString());
    for (qsizetype k = 0; k < Files.size(); ++k) {
        temp.append(makeExtInfLine(Durations[k], Titles[k]));
        temp.append(relativePathLine(folder, Files[k]));
    }
    QByteArray bytes = encodeM3ULines(temp);
    temp.clear();
    return bytes;
}

bool TM3UList::SaveToFile(const QString& filename, QString* error) {
    const QByteArray bytes = SaveToBytes(filename);
    QString reason;
    if (!writeFileAtomically(filename, bytes, &reason)) {
        if (error != nullptr) {
            *error =
                QStringLiteral("Cannot write playlist ") + filename + QStringLiteral(": ") + reason;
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

void TM3UList::SortByTitle() {
    sortBy(Titles, false);
}
void TM3UList::SortByFileName() {
    sortBy(Files, false);
}
void TM3UList::SortByDuration() {
    sortBy(Durations, true);
}

void TM3UList::Update() {
    if (OnUpdateComplete) {
        OnUpdateComplete(*this);
    }
}

}  // namespace quira
