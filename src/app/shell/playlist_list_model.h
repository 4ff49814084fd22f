#pragma once
// The playlist as a Qt list model: one row per entry of a TM3UList, each
// showing the entry's display line ("[03:25] Artist - Title"). Lines are made
// on demand for the rows a view paints, so a list of ten thousand entries
// costs nothing until it is scrolled. The model does not watch the list:
// whoever changes the list calls refresh() (the list's OnUpdateComplete).
//
// UI thread only; the list outlives the model.

#include <QAbstractListModel>

#include "core/playlist/playlist_display.h"

namespace quira {

class TM3UList;

class PlaylistListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    PlaylistListModel(const TM3UList& list, DisplayKind kind, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The list changed: rows follow its count again.
    void refresh();

private:
    const TM3UList& m_list;
    DisplayKind m_kind;
    int m_rows = 0;
};

}  // namespace quira
