#pragma once
// The playlist model TM3UList as the start and stop steps see it.
//
// UI thread. The adapter does not own the list; the list must outlive it.

#include "core/playlist/m3uLite.h"
#include "core/shell/lifecycle.h"

namespace quira {

class M3UListFile final : public PlaylistFileModel {
public:
    explicit M3UListFile(TM3UList& list) : m_list(list) {}

    bool loadFromFile(const QString& path, QString* error) override {
        return m_list.LoadFromFile(path, error);
    }
    bool saveToFile(const QString& path, QString* error) override {
        return m_list.SaveToFile(path, error);
    }
    int count() const override { return m_list.count(); }
    void clear() override { m_list.Clear(true); }
    void sortByTitle() override { m_list.SortByTitle(); }

private:
    TM3UList& m_list;
};

}  // namespace quira
