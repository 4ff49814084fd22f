// Fuzz target for the M3U playlist codec and the playlist model reading it.
// Built two ways: with libFuzzer (playlist_m3u_libfuzzer.sh) and with the
// replay driver playlist_m3u_replay.cpp, which CTest runs over generated
// inputs. Any broken invariant aborts.

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/playlist/m3uLite.h"
#include "core/playlist/m3u_codec.h"

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool sameEntries(const quira::TM3UList& list) {
    return list.Files.size() == list.Titles.size() && list.Files.size() == list.Durations.size();
}

// Absolute lines name real files, whose tags are then read; keep the fuzzer
// away from the kernel's pseudo-files, some of which block on read.
bool touchesPseudoFiles(QByteArrayView bytes) {
    for (const char* p : {"/proc", "/sys", "/dev", "/run"}) {
        if (bytes.contains(QByteArrayView(p))) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    // The codec: decoded lines survive an encode and decode unchanged.
    const QStringList lines = quira::decodeM3ULines(bytes);
    check(quira::decodeM3ULines(quira::encodeM3ULines(lines)) == lines);
    // The model reads views of the same lines.
    const QString text = quira::decodeM3UText(bytes);
    const std::vector<QStringView> views = quira::splitM3ULineViews(text);
    check(views.size() == static_cast<size_t>(lines.size()));
    for (size_t i = 0; i < views.size(); ++i) {
        check(views[i] == lines[static_cast<qsizetype>(i)]);
    }
    // The search's fast lower-casing finds what plain lower-casing finds.
    if (!lines.isEmpty()) {
        const QString needle = lines.back().left(2);
        const int start = static_cast<int>(size % 7) - 1;
        int expected = -1;
        if (!quira::trimBlanks(needle).isEmpty()) {
            const int n = static_cast<int>(lines.size());
            const int from = start < 0 ? 0 : std::min(start, n - 1) + 1;
            for (int k = 0; k < n && expected < 0; ++k) {
                const int i = (from + k) % n;
                if (lines[i].toLower().contains(needle.toLower())) {
                    expected = i;
                }
            }
        }
        check(quira::FindNextMatch(lines, needle, start) == expected);
    }
    for (const QString& line : lines) {
        // The artist cut agrees with the plain rule.
        const int limit = static_cast<int>(line.size() % 23);
        const qsizetype dash = line.indexOf(QStringLiteral(" - "));
        check(quira::cutArtistPart(line, limit) ==
              (dash > limit ? line.left(limit) + line.mid(dash) : line));
        check(!line.contains(u'\r') && !line.contains(u'\n') && !line.contains(QChar(u'\0')));
        const auto values = quira::parseExtInf(line, 20);
        if (!values) {
            continue;
        }
        check(!values->title.isEmpty() && quira::trimBlanks(values->title) == values->title);
        // What the writer makes of the values reads back as the same values.
        const QString written =
            quira::makeExtInfLine(QString::number(values->duration), values->title);
        const auto again = quira::parseExtInf(written, 20);
        check(again && again->duration == values->duration);
        QString cleaned = values->title;
        cleaned.replace(QChar(u'\0'), u' ');
        check(again->title == quira::trimBlanks(cleaned).toString());
    }

    if (touchesPseudoFiles(bytes)) {
        return 0;
    }
    // The model: a playlist in a folder that does not exist, so only absolute
    // lines and streams can become entries.
    const QString playlist = QStringLiteral("/nonexistent-quira-fuzz/list.m3u");
    quira::TM3UList list;
    list.LoadFromBytes(bytes, playlist);
    check(sameEntries(list));
    check(list.LastInsertIndex == (list.count() > 0 ? 0 : -1));
    for (int i = 0; i < list.count(); ++i) {
        bool ok = false;
        list.Durations[i].toLongLong(&ok);
        check(ok);
    }
    quira::TM3UList back;
    back.LoadFromBytes(list.SaveToBytes(playlist), playlist);
    check(sameEntries(back));
    check(back.count() <= list.count());
    list.SortByTitle();
    list.SortByDuration();
    check(sameEntries(list));
    if (list.count() > 0) {
        const int found = quira::FindNextMatch(list.Titles, list.Titles[0].left(3), -1);
        check(found >= -1 && found < list.count());
    }
    return 0;
}
