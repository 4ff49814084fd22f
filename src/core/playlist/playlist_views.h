#pragma once
// What the playlist and bookmark views do besides drawing: the search box,
// F3, and the play-only filter with its menu state. Display lines are in
// playlist_display.h.
//
// Threads: UI thread. Pure logic; the views pass their count and selection.

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace quira {

class TM3UList;
struct TBassTagStruct;

// A search with the box's text through FindNextMatch, starting after the
// view's selection: the index to select, -1 for none (no match, empty text).
// nullopt when the view's count differs from the list's: nothing happens then.
std::optional<int> SearchView(const TM3UList& list, int viewCount, int selected,
                              const QString& text);

// The search box's own actions.
enum class SearchBoxAction { Click, RightClick, Enter, SearchButton, F3, SearchButtonDouble };
struct SearchBoxEffect {
    bool clearBox = false;
    bool search = false;
    bool playlistOnly = false;  // search the playlist whichever tab is shown
};
SearchBoxEffect SearchBoxDoes(SearchBoxAction action);

// The "Проигрывать только" submenu: item 0 "Отключить", items 1..5 the genre
// slots. One radio group where a click turns the item's mark over.
class PlayOnlyMenu {
public:
    static constexpr int kItems = 6;

    PlayOnlyMenu() = default;
    void click(int item);
    bool isChecked(int item) const { return m_checked == item && item >= 0; }
    int checked() const { return m_checked; }  // -1 when none
    // The slot (0..4) in force, or -1.
    int activeSlot() const { return m_checked >= 1 ? m_checked - 1 : -1; }

private:
    int m_checked = 0;  // "Отключить" at start
};

enum class PlayOnlyMode { None, Genre, Album, Artist };

// The radio button set in the settings ("JustGenre", "JustAlbum", "JustIspoln").
PlayOnlyMode PlayOnlyModeOf(bool justGenre, bool justAlbum, bool justIspoln);

// True when the transport must skip the candidate whose tags are `tag`.
bool PlayOnlyRejects(const PlayOnlyMenu& menu, const std::array<QString, 5>& genres,
                     PlayOnlyMode mode, const TBassTagStruct& tag);

}  // namespace quira
