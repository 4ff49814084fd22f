#pragma once
// The hand-over file as.ini in the data folder: an outside launcher puts one
// path or URL under section "File", key "Adress", and the player opens it at
// its next start. Taking the item empties the key again, so it is opened
// once and only once.
//
// UI thread. Errors are values.

#include <QString>

#include <optional>

namespace quira {

struct HandOverItem {
    QString address;
    // A playlist replaces the playlist; anything else is played at once.
    bool isPlaylist() const { return address.contains(QStringLiteral(".m3u")); }
};

struct HandOverResult {
    std::optional<HandOverItem> item;  // nullopt when the key was missing or empty
    QString problem;                   // emptying the key failed (the item is still given)
};

HandOverResult takeHandOverItem(const QString& handOverFile);

}  // namespace quira
