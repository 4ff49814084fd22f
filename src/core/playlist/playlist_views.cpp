/*
 * Decision helpers for the playlist views: a guarded search, the effect of each search-box action,
 * and the play-only filter. The filter turns three inputs into a skip decision: the submenu's
 * checked item, the settings' radio choice and a track's tags. PlayOnlyRejects reads the menu's
 * active slot and the mode from PlayOnlyModeOf, so both must be current when it is asked.
 */
#include "core/playlist/playlist_views.h"

#include "core/playlist/m3uLite.h"
#include "core/tags/bass_deck_tag.h"

namespace quira {

std::optional<int> SearchView(const TM3UList& list, int viewCount, int selected,
                              const QString& text) {
    // A count that differs means the view is not showing this list, so no index is searched for.
    if (viewCount != list.count()) {
        return std::nullopt;
    }
    // FindNextMatch starts after `start` and wraps round to it.
    return FindNextMatch(list.Titles, text, selected);
}

SearchBoxEffect SearchBoxDoes(SearchBoxAction action) {
    switch (action) {
        case SearchBoxAction::Click:
        case SearchBoxAction::RightClick:
            return {true, false, false};
        case SearchBoxAction::Enter:
        case SearchBoxAction::SearchButton:
        case SearchBoxAction::F3:
            return {false, true, false};
        case SearchBoxAction::SearchButtonDouble:
            return {false, true, true};
    }
    return {};
}

void PlayOnlyMenu::click(int item) {
    if (item < 0 || item >= kItems) {
        return;
    }
    // Clicking the checked item again unchecks it and leaves -1. For example, with 2 checked,
    // clicking 2 gives -1 and clicking 3 gives 3.
    m_checked = m_checked == item ? -1 : item;
}

PlayOnlyMode PlayOnlyModeOf(bool justGenre, bool justAlbum, bool justIspoln) {
    // The flags are tried in order, so Genre wins over Album, and Album over Artist, when several
    // are set.
    if (justGenre) {
        return PlayOnlyMode::Genre;
    }
    if (justAlbum) {
        return PlayOnlyMode::Album;
    }
    return justIspoln ? PlayOnlyMode::Artist : PlayOnlyMode::None;
}

bool PlayOnlyRejects(const PlayOnlyMenu& menu, const std::array<QString, 5>& genres,
                     PlayOnlyMode mode, const TBassTagStruct& tag) {
    const int slot = menu.activeSlot();
    if (slot < 0 || mode == PlayOnlyMode::None) {
        return false;
    }
    const QString& name = genres[static_cast<size_t>(slot)];
    switch (mode) {
        case PlayOnlyMode::Genre:
            return tag.Genre != name;
        case PlayOnlyMode::Album:
            return tag.Album != name;
        case PlayOnlyMode::Artist:
            return !tag.Artist.contains(name, Qt::CaseSensitive);
        case PlayOnlyMode::None:
            break;
    }
    return false;
}

}  // namespace quira
