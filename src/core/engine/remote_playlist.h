#pragma once
// Play lists behind a radio URL (.pls, .m3u/.m3u8 plain lists) and the choice
// of what an http answer is. Pure functions, no I/O.
//
// Only http and https entries are followed: a list fetched from the network
// must not make the player open local files or other schemes.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>

namespace quira::engine {

enum class RemotePlaylistKind { None, Pls, M3u };

// What an answer's body holds, judged by its content type (without
// parameters, any case), the path of the URL and the first body bytes.
enum class BodyKind { Audio, PlsPlaylist, M3uPlaylist, NotAudio };
BodyKind classifyBody(QByteArrayView contentType, QStringView urlPath, QByteArrayView firstBytes);

struct RemotePlaylist {
    QStringList entries;  // in play order, as written
    bool segmented = false;  // an HLS media or master list: not a plain list
};

// Parses a list. PLS: "FileN=" keys in any case, ordered by N. M3U: every
// line that is not empty and not a '#' comment. The bytes are UTF-8 when
// valid, else Latin-1; a byte-order mark is skipped.
RemotePlaylist parseRemotePlaylist(QByteArrayView body, RemotePlaylistKind kind);

// The entries as absolute http(s) URLs, relative ones resolved against
// `base`; other schemes and junk are dropped.
QList<QUrl> playableEntries(const QStringList& entries, const QUrl& base);

}  // namespace quira::engine
