// Remote play lists and answer classification: any bytes as a PLS or M3U
// body, with the first bytes also read as a content type and a URL path.
#include "fuzz_target.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstdlib>

#include "core/engine/remote_playlist.h"

using namespace quira::engine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArrayView head = bytes.first(std::min<qsizetype>(bytes.size(), 40));
    (void)classifyBody(head, QString::fromLatin1(head), bytes);
    static const QUrl base(QStringLiteral("http://host/dir/list.pls"));
    for (RemotePlaylistKind kind : {RemotePlaylistKind::Pls, RemotePlaylistKind::M3u}) {
        const RemotePlaylist list = parseRemotePlaylist(bytes, kind);
        for (const QUrl& url : playableEntries(list.entries, base)) {
            const QString scheme = url.scheme();
            if ((scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) || url.host().isEmpty()) {
                std::abort();  // only web addresses may come out of a remote list
            }
        }
    }
    return 0;
}
