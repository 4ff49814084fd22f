// The main window's shortcut table: every row is a key sequence Qt reads
// back as written, and no key runs two commands.

#include "core/shell/shortcuts.h"

#include <QKeySequence>
#include <QSet>

#include <gtest/gtest.h>

namespace quira {
namespace {

TEST(Shortcuts, EveryRowIsOneDistinctKeySequence) {
    QSet<QString> seen;
    for (const Shortcut& row : MainWindowShortcuts()) {
        const QString text = row.keys.toString();
        const QKeySequence keys = QKeySequence::fromString(text, QKeySequence::PortableText);
        ASSERT_EQ(keys.count(), 1) << text.toStdString();
        EXPECT_EQ(keys.toString(QKeySequence::PortableText), text);
        EXPECT_FALSE(seen.contains(text)) << text.toStdString();
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 26);
    const QKeySequence insert(Qt::Key_Insert);
    const QKeySequence louder(Qt::KeypadModifier | Qt::Key_Plus);
    EXPECT_TRUE(seen.contains(insert.toString(QKeySequence::PortableText)));
    EXPECT_TRUE(seen.contains(louder.toString(QKeySequence::PortableText)));
}

}  // namespace
}  // namespace quira
