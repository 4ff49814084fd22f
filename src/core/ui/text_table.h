#pragma once
// The interface texts of every window, keyed by the numeric keys language
// files use (section "Player"). The table starts with the built-in Russian
// texts; a language file replaces them key by key (an absent key keeps the
// current text, a present empty one empties it). Windows never hold a
// caption, hint or menu text of their own: they look it up here and set it
// again whenever the table changes.
//
// Plain data, UI thread. Unknown keys read as an empty text and are ignored
// when set, so a language file cannot grow the table.

#include <QString>

#include <map>
#include <vector>

namespace quira {

class TextTable {
public:
    // A table holding the built-in texts.
    TextTable();

    // The current text of `key`; empty for a key the program does not use.
    QString text(int key) const;
    // Replaces the text of a known key; false (and nothing changes) otherwise.
    bool setText(int key, const QString& value);
    bool has(int key) const { return m_texts.count(key) != 0; }

    // Every key the program reads, ascending.
    static const std::vector<int>& keys();
    // The built-in text of a key (empty for unknown keys).
    static QString builtIn(int key);

private:
    std::map<int, QString> m_texts;
};

// The search button's hint: the search field's text with every "..." removed.
QString searchButtonHint(const QString& searchFieldText);

}  // namespace quira
