#pragma once
// PlaylistListModel: a TM3UList (the playlist `m3u` or the bookmarks `fav`)
// as a virtual list for a QListView. The model keeps only a count, the view's
// count, and builds each line when the view asks for it, so 100,000 entries
// cost nothing until painted (give the view uniform item sizes).
//
// The count follows the list only through refresh(), which the handler of
// the lists' OnUpdateComplete (`m3uOnUpdateComplete`) calls for both views;
// until then a list whose count changed shows lines of a single space. Rows
// a MediaAdder appends in batches come in through appendRows().
//
// UI thread. The list must outlive the model.

#include <QAbstractListModel>

#include "core/playlist/playlist_display.h"

class QAbstractItemView;

namespace quira {

class TM3UList;

class PlaylistListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    PlaylistListModel(TM3UList& list, DisplayKind kind, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Count := the list's count, every line repainted. Returns the list's
    // LastInsertIndex (the row to select when 0 or more).
    int refresh();
    // Rows [first, first + count) were appended to the list.
    void appendRows(int first, int count);

    int viewCount() const { return m_viewCount; }
    TM3UList& list() { return m_list; }

private:
    TM3UList& m_list;
    DisplayKind m_kind;
    int m_viewCount = 0;
};

// The handler of both lists' OnUpdateComplete: refreshes both views and
// selects each list's LastInsertIndex when it is 0 or more.
void m3uOnUpdateComplete(PlaylistListModel& favModel, QAbstractItemView* favView,
                         PlaylistListModel& m3uModel, QAbstractItemView* playlistView);

// Selects `row` in the view, or clears the selection when it is outside.
void SelectRow(QAbstractItemView* view, int row);
// The view's selected row, -1 for none.
int SelectedRow(const QAbstractItemView* view);

// Pressing any mouse button over a line selects it first (so a context menu
// acts on the line under the pointer); a press below the last line changes
// nothing. Installed on the view's viewport; owned by the view.
void InstallPressSelects(QAbstractItemView* view);

}  // namespace quira
