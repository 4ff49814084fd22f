// Fuzz target for the M3U playlist codec and the playlist model reading it.
// Built two ways: with libFuzzer (playlist_m3u_libfuzzer.sh) and with the
// replay driver playlist_m3u_replay.cpp, which CTest runs over generated
// inputs. Any broken invariant aborts.

#include <QByteArrayView>
#include <QString>
#include <QStringList>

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
    for (const QString& line : lines) {
        check(!line.contains(u'\r') && !line.contains(u'\n') && !line.contains(QChar(u'\0')));
        const auto values = quira::parseExtInf(line, 20);
        if (!values) {
            continue;
        }
        check(!values->title.isEmpty() && quira::trimBlanks(values->title) == values->title);
        // What the writer makes of the values reads back as the same values.
        const QString written = quira::makeExtInfLine(QString::number(values->duration), values->title);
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
