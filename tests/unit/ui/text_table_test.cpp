// The interface text table: every key a language file may carry, the
// built-in Russian texts, and replacing them key by key.

#include "core/ui/text_table.h"

#include <gtest/gtest.h>

#include <set>

#include "support/test_support.h"

namespace quira {
namespace {

TEST(TextTableTest, HoldsEveryLanguageKeyWithItsBuiltInText) {
    std::set<int> expected;
    for (int key = 1; key <= 219; ++key) expected.insert(key);
    for (int key = 258; key <= 261; ++key) expected.insert(key);
    expected.insert(264);
    for (int key = 266; key <= 284; ++key) expected.insert(key);
    const std::vector<int>& keys = TextTable::keys();
    EXPECT_EQ(std::set<int>(keys.begin(), keys.end()), expected);
    EXPECT_EQ(keys.size(), expected.size());  // no key twice

    const TextTable table;
    const std::pair<int, const char16_t*> samples[] = {
        {1, u"Вставить"},   {13, u"Отключить"}, {86, u"Звукозапись"},
        {106, u"Поиск..."}, {112, u"Редактор тегов"}, {164, u"Для жанра:"},
        {192, u"Жанры для \"Проиграть только\""}, {258, u"Запись с устройства"},
        {276, u"Следующий трек"}, {277, u"Меню \"Добавить\""}, {282, u"Развернуть"},
    };
    for (const auto& [key, text] : samples) {
        EXPECT_EQ(table.text(key), QString::fromUtf16(text)) << key;
        EXPECT_EQ(TextTable::builtIn(key), QString::fromUtf16(text)) << key;
    }
    // Texts that only a language file supplies still read as something
    // sensible: the clear-playlist question is a question.
    EXPECT_TRUE(table.text(213).endsWith(u'?'));
}

TEST(TextTableTest, ALanguageReplacesKnownKeysOnly) {
    TextTable table;
    EXPECT_TRUE(table.setText(71, QStringLiteral("Exit")));
    EXPECT_EQ(table.text(71), QStringLiteral("Exit"));
    EXPECT_TRUE(table.setText(3, QString()));  // present but empty: the text is empty
    EXPECT_TRUE(table.text(3).isEmpty());
    EXPECT_TRUE(table.has(3));
    for (int unknown : {0, 220, 262, 265, 285, -1}) {
        EXPECT_FALSE(table.setText(unknown, QStringLiteral("x"))) << unknown;
        EXPECT_FALSE(table.has(unknown));
        EXPECT_TRUE(table.text(unknown).isEmpty());
    }
    EXPECT_EQ(TextTable::builtIn(71), QStringLiteral("Выйти"));
}

TEST(TextTableTest, SearchHintDropsEveryEllipsis) {
    EXPECT_EQ(searchButtonHint(QStringLiteral("Поиск...")), QStringLiteral("Поиск"));
    EXPECT_EQ(searchButtonHint(QStringLiteral("Fi...nd...")), QStringLiteral("Find"));
    EXPECT_EQ(searchButtonHint(QStringLiteral("....")), QStringLiteral("."));
    EXPECT_EQ(searchButtonHint(QString()), QString());
}

}  // namespace
}  // namespace quira
