#pragma once
// Stand-in for the tag accessor `TBassTag` until the tags layer lands: the
// few members the playlist model reads (LoadFile, Loaded, TagExists and the
// artist, title and duration of `tag`), over TagLib. Replaced by
// core/tags/bass_deck_tag.h on merge.
//
// UI thread only. LoadFile never throws; an unreadable or unknown file
// leaves Loaded false and the record as it was.

#include <QString>

namespace quira {

struct TBassTagStruct {
    QString Artist;
    QString Title;
    int Duration = 0;  // whole seconds, rounded to nearest
};

class TBassTag {
public:
    bool LoadFile(const QString& filename);

    QString LastFile;
    bool Loaded = false;
    bool TagExists = false;
    TBassTagStruct tag;
};

}  // namespace quira
