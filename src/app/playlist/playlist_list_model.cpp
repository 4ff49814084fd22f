/*
 * Shows a TM3UList in a Qt list view through a cached row count, m_viewCount, which changes only
 * in refresh() and appendRows(). Each row's text is built on demand by EntryDisplayLine from the
 * list, the row, that cached count and the display kind. The free functions select rows in a view
 * and refresh both lists after an update. They also install a filter that selects the row under
 * any mouse press.
 */
#include "app/playlist/playlist_list_model.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QMouseEvent>

#include "core/playlist/m3uLite.h"

namespace quira {

PlaylistListModel::PlaylistListModel(TM3UList& list, DisplayKind kind, QObject* parent)
    : QAbstractListModel(parent), m_list(list), m_kind(kind), m_viewCount(list.count()) {}

int PlaylistListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : m_viewCount;
}

QVariant PlaylistListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) {
        return {};
    }
    // The view's count is passed, not the list's, so lines match the rows the view believes it
    // has.
    return EntryDisplayLine(m_list, index.row(), m_viewCount, m_kind);
}

int PlaylistListModel::refresh() {
    beginResetModel();
    // A reset tells the view that every row may differ, so no per-row bookkeeping is needed.
    m_viewCount = m_list.count();
    endResetModel();
    return m_list.LastInsertIndex;
}

void PlaylistListModel::appendRows(int first, int count) {
    if (count <= 0) {
        return;
    }
    // The cheap insert is used only when the new rows start at the view's end and bring it level
    // with the list. For example, with 10 rows shown and a list of 15, appendRows(10, 5) inserts
    // rows 10 to 14. A call of appendRows(12, 3), or a list that has grown to 16, falls back to a
    // full reset.
    if (first != m_viewCount || first + count != m_list.count()) {
        refresh();
        return;
    }
    // Qt's last row is inclusive, hence the -1.
    beginInsertRows(QModelIndex(), first, first + count - 1);
    m_viewCount += count;
    endInsertRows();
}

int SelectedRow(const QAbstractItemView* view) {
    if (view == nullptr || view->selectionModel() == nullptr) {
        return -1;
    }
    const QModelIndexList rows = view->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void SelectRow(QAbstractItemView* view, int row) {
    if (view == nullptr || view->model() == nullptr) {
        return;
    }
    // A row of -1, or one at or past rowCount, gives an invalid index.
    const QModelIndex index = view->model()->index(row, 0);
    if (!index.isValid()) {
        view->clearSelection();
        return;
    }
    view->setCurrentIndex(index);
    // ClearAndSelect drops any earlier selection, so exactly one row ends up selected.
    view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    view->scrollTo(index);
}

void m3uOnUpdateComplete(PlaylistListModel& favModel, QAbstractItemView* favView,
                         PlaylistListModel& m3uModel, QAbstractItemView* playlistView) {
    // Bookmarks are refreshed first, then the playlist; each list gets a selection only when its
    // LastInsertIndex is 0 or more.
    const int favRow = favModel.refresh();
    if (favRow >= 0) {
        SelectRow(favView, favRow);
    }
    const int plRow = m3uModel.refresh();
    if (plRow >= 0) {
        SelectRow(playlistView, plRow);
    }
}

namespace {

// Parented to the view, so it is deleted with it.
class PressSelects final : public QObject {
public:
    explicit PressSelects(QAbstractItemView* view) : QObject(view), m_view(view) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* press = static_cast<QMouseEvent*>(event);
            const QModelIndex index = m_view->indexAt(press->position().toPoint());
            if (index.isValid()) {
                SelectRow(m_view, index.row());
            }
        }
        // The press is not consumed, so the view still handles it after the selection moves.
        return QObject::eventFilter(watched, event);
    }

private:
    QAbstractItemView* m_view;
};

}  // namespace

void InstallPressSelects(QAbstractItemView* view) {
    if (view != nullptr) {
        // Item views receive mouse events on their viewport, not on the view itself.
        view->viewport()->installEventFilter(new PressSelects(view));
    }
}

}  // namespace quira
