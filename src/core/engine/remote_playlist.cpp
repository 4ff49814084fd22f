/*
 * Decides what an http answer holds and turns a fetched list into URLs. classifyBody returns
 * PlsPlaylist or M3uPlaylist, which match the Pls and M3u kinds that parseRemotePlaylist takes.
 * The strings that parseRemotePlaylist collects are what playableEntries resolves against a base
 * URL and filters. None of the three keeps state between calls.
 */
#include "core/engine/remote_playlist.h"

#include "core/common/text_codec.h"

#include <algorithm>
#include <map>

namespace quira::engine {

namespace {

// Drops parameters and case, so "Audio/MPEG; charset=UTF-8" becomes "audio/mpeg"; a type with no
// ';' is used whole.
QByteArray lowerTrimmedType(QByteArrayView contentType) {
    const qsizetype semi = contentType.indexOf(';');
    return (semi < 0 ? contentType : contentType.first(semi)).toByteArray().trimmed().toLower();
}

// The prefix is compared in any case after a byte-order mark and leading blanks and line breaks,
// so "\r\n  [Playlist]" matches "[playlist]". Bytes shorter than the prefix never match.
bool startsWithText(QByteArrayView bytes, QByteArrayView prefix) {
    if (bytes.startsWith(QByteArrayView("\xEF\xBB\xBF"))) {
        bytes = bytes.sliced(3);
    }
    while (!bytes.isEmpty() && (bytes.front() == ' ' || bytes.front() == '\t' ||
                                bytes.front() == '\r' || bytes.front() == '\n')) {
        bytes = bytes.sliced(1);
    }
    return bytes.size() >= prefix.size() &&
           bytes.first(prefix.size()).toByteArray().toLower() == prefix.toByteArray().toLower();
}

// Plain lists often lack "#EXTM3U": text whose first line is an http URL.
bool looksLikeUrlList(QByteArrayView bytes) {
    return startsWithText(bytes, "http://") || startsWithText(bytes, "https://");
}

}  // namespace

BodyKind classifyBody(QByteArrayView contentType, QStringView urlPath, QByteArrayView firstBytes) {
    const QByteArray type = lowerTrimmedType(contentType);
    static const char* const plsTypes[] = {"audio/x-scpls", "audio/scpls", "application/pls+xml",
                                           "application/pls"};
    static const char* const m3uTypes[] = {"audio/x-mpegurl", "audio/mpegurl",
                                           "application/x-mpegurl", "application/mpegurl",
                                           "application/vnd.apple.mpegurl"};
    // An exact type match decides before the body or the URL path is looked at.
    for (const char* t : plsTypes) {
        if (type == t) {
            return BodyKind::PlsPlaylist;
        }
    }
    for (const char* t : m3uTypes) {
        if (type == t) {
            return BodyKind::M3uPlaylist;
        }
    }
    // The body's own first line is the surest sign; an MP3 or Ogg stream
    // never starts like this.
    if (startsWithText(firstBytes, "[playlist]")) {
        return BodyKind::PlsPlaylist;
    }
    if (startsWithText(firstBytes, "#EXTM3U")) {
        return BodyKind::M3uPlaylist;
    }
    // Once the type is audio, video or Ogg, the URL's extension is ignored: "audio/mpeg" at
    // "/live.pls" is Audio, while "text/plain" there is a PLS list. HTML types also skip these
    // checks and end as NotAudio.
    const bool audioType = type.startsWith("audio/") || type.startsWith("video/") ||
                           type == "application/ogg";
    if (!audioType && type != "text/html" && type != "application/xhtml+xml") {
        const QString path = urlPath.toString().toLower();
        if (path.endsWith(u".pls")) {
            return BodyKind::PlsPlaylist;
        }
        if (path.endsWith(u".m3u") || path.endsWith(u".m3u8")) {
            return BodyKind::M3uPlaylist;
        }
        if (type.startsWith("text/") && looksLikeUrlList(firstBytes)) {
            return BodyKind::M3uPlaylist;
        }
    }
    // No type at all, or a generic binary one, is taken as audio.
    if (audioType || type.isEmpty() || type == "application/octet-stream" ||
        type == "binary/octet-stream") {
        return BodyKind::Audio;
    }
    return BodyKind::NotAudio;
}

RemotePlaylist parseRemotePlaylist(QByteArrayView body, RemotePlaylistKind kind) {
    RemotePlaylist result;
    if (body.startsWith(QByteArrayView("\xEF\xBB\xBF"))) {
        body = body.sliced(3);
    }
    // Bytes that are not valid UTF-8 are read as Latin-1 instead.
    const QString text = isValidUtf8(body) ? QString::fromUtf8(body)
                                           : decodeLegacy(body, LegacyCodePage::Latin1);
    const QStringList lines = splitLines(text);
    if (kind == RemotePlaylistKind::Pls) {
        std::map<long long, QString> files;
        for (const QString& raw : lines) {
            const QString line = raw.trimmed();
            // Keys match in any case and only their numbers decide order: "File2=b" written before
            // "File1=a" still yields a, b.
            if (!line.startsWith(u"file", Qt::CaseInsensitive)) {
                continue;
            }
            const qsizetype eq = line.indexOf(u'=');
            if (eq < 0) {
                continue;
            }
            bool ok = false;
            // The number sits between "file" and '=', so "File=x" or "FileName=x" fail toLongLong
            // and are skipped.
            const long long index = QStringView(line).sliced(4, eq - 4).trimmed().toLongLong(&ok);
            const QString value = line.sliced(eq + 1).trimmed();
            // A repeated index keeps its first value. An empty value is dropped without claiming
            // its index, so a later non-empty line with that number still counts.
            if (ok && !value.isEmpty() && files.find(index) == files.end()) {
                files.emplace(index, value);
            }
        }
        // std::map iterates in ascending key order, which becomes the play order; negative numbers
        // come first.
        for (const auto& [index, value] : files) {
            result.entries.append(value);
        }
    } else if (kind == RemotePlaylistKind::M3u) {
        for (const QString& raw : lines) {
            const QString line = raw.trimmed();
            // Any #EXT-X- tag marks the list as segmented, but its URI lines are still collected
            // as entries.
            if (line.startsWith(u"#EXT-X-", Qt::CaseInsensitive)) {
                result.segmented = true;
            }
            if (!line.isEmpty() && !line.startsWith(u'#')) {
                result.entries.append(line);
            }
        }
    }
    return result;
}

QList<QUrl> playableEntries(const QStringList& entries, const QUrl& base) {
    QList<QUrl> urls;
    for (const QString& entry : entries) {
        const QUrl relative = QUrl(entry, QUrl::TolerantMode);
        if (!relative.isValid()) {
            continue;
        }
        // A bare "C:\music\a.mp3" parses with scheme "c": dropped below.
        const QUrl url = relative.isRelative() ? base.resolved(relative) : relative;
        const QString scheme = url.scheme().toLower();
        if ((scheme == u"http" || scheme == u"https") && !url.host().isEmpty()) {
            urls.append(url);
        }
    }
    return urls;
}

}  // namespace quira::engine
