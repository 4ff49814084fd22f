/*
 * Checks three steps for a remote answer: classifyBody decides from content type, path and first
 * bytes whether it is audio, a PLS or M3U list, or not audio; parseRemotePlaylist reads a list's
 * entries and marks HLS lists as segmented; playableEntries turns the entries into URLs against
 * the list's own URL, keeping only http and https.
 */
#include "core/engine/remote_playlist.h"

#include "support/test_support.h"

using namespace quira::engine;

namespace {

TEST(RemotePlaylist, ClassifiesAnswers) {
    struct Case {
        QByteArray type;
        QString path;
        QByteArray first;
        BodyKind kind;
    };
    // Audio types and generic types with audio bytes give Audio; text/plain and octet-stream defer
    // to a .pls, .m3u or .m3u8 path or to the body; parameters and case in the type are ignored;
    // an #EXTM3U body wins over audio/mpeg; HTML stays NotAudio even at a .m3u path, while MP3
    // bytes at one stay Audio.
    const Case cases[] = {
        {"audio/mpeg", u"/radio"_qs, "\xFF\xFB\x90", BodyKind::Audio},
        {"audio/aacp", u"/radio"_qs, "", BodyKind::Audio},
        {"application/ogg", u"/x.ogg"_qs, "OggS", BodyKind::Audio},
        {"", u"/stream"_qs, "\xFF\xFB", BodyKind::Audio},
        {"application/octet-stream", u"/stream"_qs, "", BodyKind::Audio},
        {"audio/x-scpls", u"/listen"_qs, "", BodyKind::PlsPlaylist},
        {"Audio/X-MpegURL; charset=utf-8", u"/listen"_qs, "", BodyKind::M3uPlaylist},
        {"application/vnd.apple.mpegurl", u"/a"_qs, "", BodyKind::M3uPlaylist},
        {"text/plain", u"/radio.pls"_qs, "", BodyKind::PlsPlaylist},
        {"application/octet-stream", u"/radio.M3U"_qs, "http://x/", BodyKind::M3uPlaylist},
        {"text/plain", u"/radio.m3u8"_qs, "", BodyKind::M3uPlaylist},
        {"text/plain", u"/list"_qs, "\r\nhttp://host/stream\r\n", BodyKind::M3uPlaylist},
        {"text/plain", u"/list"_qs, "[Playlist]\nFile1=http://x\n", BodyKind::PlsPlaylist},
        {"audio/mpeg", u"/x"_qs, "\xEF\xBB\xBF#EXTM3U\n", BodyKind::M3uPlaylist},
        {"text/html; charset=UTF-8", u"/radio.m3u"_qs, "<html>", BodyKind::NotAudio},
        {"text/html", u"/"_qs, "<!DOCTYPE html>", BodyKind::NotAudio},
        {"text/plain", u"/readme"_qs, "hello", BodyKind::NotAudio},
        {"image/png", u"/x"_qs, "\x89PNG", BodyKind::NotAudio},
        {"application/json", u"/api"_qs, "{}", BodyKind::NotAudio},
        // A real MP3 served from a path that merely ends like a list.
        {"audio/mpeg", u"/live.m3u"_qs, "\xFF\xFB", BodyKind::Audio},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classifyBody(c.type, c.path, c.first), c.kind) << c.type.toStdString() << " "
                                                                 << c.path.toStdString();
    }
}

TEST(RemotePlaylist, ParsesPlsInIndexOrder) {
    // The BOM and CRLF ends are skipped, keys match in any case with spaces trimmed, entries sort
    // by number so File10 follows file2, and the empty File3, the unnumbered Filex and the Title
    // and Version keys give nothing.
    const QByteArray pls =
        "\xEF\xBB\xBF[playlist]\r\nNumberOfEntries=3\r\nfile2=http://b/2\r\nTitle1=One\r\n"
        "File1 = http://a/1 \r\nFILE10=http://c/10\r\nFile3=\r\nFilex=http://junk\r\nVersion=2\r\n";
    const RemotePlaylist list = parseRemotePlaylist(pls, RemotePlaylistKind::Pls);
    EXPECT_EQ(list.entries, (QStringList{u"http://a/1"_qs, u"http://b/2"_qs, u"http://c/10"_qs}));
    EXPECT_FALSE(list.segmented);
}

TEST(RemotePlaylist, ParsesM3uAndSpotsHls) {
    // Comments, #EXTINF and blank lines are skipped and entries trimmed; a relative entry is kept
    // as written for later resolution.
    const RemotePlaylist plain = parseRemotePlaylist(
        "#EXTM3U\n#EXTINF:-1,Radio\nhttp://a/stream\n\n  relative.mp3  \r\n# comment\n",
        RemotePlaylistKind::M3u);
    EXPECT_EQ(plain.entries, (QStringList{u"http://a/stream"_qs, u"relative.mp3"_qs}));
    EXPECT_FALSE(plain.segmented);

    // A target duration marks segmented HLS.
    const RemotePlaylist hls = parseRemotePlaylist(
        "#EXTM3U\n#EXT-X-TARGETDURATION:10\nseg1.aac\n", RemotePlaylistKind::M3u);
    EXPECT_TRUE(hls.segmented);

    // A byte that is not valid UTF-8 is read as Latin-1.
    const RemotePlaylist latin1 =
        parseRemotePlaylist("http://a/caf\xE9\n", RemotePlaylistKind::M3u);
    EXPECT_EQ(latin1.entries, QStringList{u"http://a/caf\u00E9"_qs});

    EXPECT_TRUE(parseRemotePlaylist("", RemotePlaylistKind::M3u).entries.isEmpty());
    // Empty and binary input give no entries rather than failing.
    EXPECT_TRUE(parseRemotePlaylist("\x00\xFF\xFE", RemotePlaylistKind::Pls).entries.isEmpty());
}

TEST(RemotePlaylist, FollowsOnlyHttpEntries) {
    const QUrl base(u"http://host/lists/radio.m3u"_qs);
    const QList<QUrl> urls = playableEntries(
        {u"relative.mp3"_qs, u"/abs/path"_qs, u"https://secure/x"_qs, u"file:///etc/passwd"_qs,
         u"C:\\music\\a.mp3"_qs, u"/home/user/a.mp3"_qs, u"ftp://x/y"_qs, u"HTTP://UPPER/x"_qs,
         u"http://"_qs},
        base);
    QStringList texts;
    for (const QUrl& url : urls) {
        texts << url.toString();
    }
    // relative.mp3 resolves into the list's folder and both rooted paths onto the host; https
    // stays; file, ftp, a Windows path and an http URL without host are dropped, and the capital
    // scheme and host come back in lower case.
    EXPECT_EQ(texts, (QStringList{u"http://host/lists/relative.mp3"_qs, u"http://host/abs/path"_qs,
                                  u"https://secure/x"_qs, u"http://host/home/user/a.mp3"_qs,
                                  u"http://upper/x"_qs}));
}

}  // namespace
