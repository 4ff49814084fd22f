/*
 * Serves a TM3UList's rows to a view and builds each display line only when asked; the row count
 * is a snapshot that only refresh() updates.
 */
#include "app/shell/playlist_list_model.h"

#include "core/playlist/m3uLite.h"

namespace quira {

PlaylistListModel::PlaylistListModel(const TM3UList& list, DisplayKind kind, QObject* parent)
    : QAbstractListModel(parent), m_list(list), m_kind(kind), m_rows(list.count()) {}

int PlaylistListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

QVariant PlaylistListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return EntryDisplayLine(m_list, index.row(), m_rows, m_kind);
    }
    // The tooltip reads Files directly, so it is also checked against the live count, which can be
    // below the snapshot until refresh() runs.
    if (role == Qt::ToolTipRole && index.row() < m_list.count()) {
        return m_list.Files.at(index.row());
    }
    return {};
}

void PlaylistListModel::refresh() {
    // The reset makes attached views drop what they hold and ask rowCount() again.
    beginResetModel();
    m_rows = m_list.count();
    endResetModel();
}

}  // namespace quira
