#pragma once
// Stream titles out of ICY metadata blocks. Pure functions, no I/O.
//
// A block reads StreamTitle='Artist - Song';StreamUrl='...'; padded with NULs.
// Stations send UTF-8, Latin-1 (icecast re-encodes MP3 titles) or
// Windows-1251 (many Russian stations), and never say which.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace quira::engine {

// The bytes between the quotes after "StreamTitle=" (case as written).
// nullopt when the block has no "StreamTitle=". The field ends at the first
// "';" so a title may carry quotes ("It's"); without that terminator it ends
// at the last quote, and an unquoted value ends at ';'. Trailing NUL padding
// never belongs to the title.
std::optional<QByteArray> extractStreamTitle(QByteArrayView meta);

// Decodes title bytes. With `radioTitleUnicode`: UTF-8 when the bytes are
// valid UTF-8, else Windows-1251 when they read as Cyrillic words, else
// Latin-1. Without it: the legacy code page (defaultLegacyCodePage()).
// A NUL ends the text.
QString decodeStreamText(QByteArrayView bytes, bool radioTitleUnicode);

// Both steps: the title of a metadata block as text, nullopt without a
// "StreamTitle=" field. Only the title's own bytes decide its encoding.
std::optional<QString> streamTitleText(QByteArrayView meta, bool radioTitleUnicode);

// True when single-byte text reads better as Windows-1251 Cyrillic than as
// Latin-1: it has words made only of bytes >= 0xC0 (or Ё/ё), and more of
// them than words mixing such bytes with ASCII letters (Latin accents).
bool looksLikeCyrillic1251(QByteArrayView bytes);

}  // namespace quira::engine
