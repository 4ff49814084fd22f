// The dialog theme reaches the dialogs, menus and other windows without an
// application-wide style sheet, and the face keeps the theme's look without
// being polished through one.

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "app/shell/dialog_theme.h"
#include "app/shell/main_window.h"
#include "app/shell/skin_widgets.h"
#include "core/common/message_sink.h"
#include "core/playlist/m3uLite.h"
#include "core/ui/skin_apply.h"
#include "support/test_support.h"

namespace quira {
namespace {

double luminanceAtCentre(QWidget& widget) {
    const QImage image = widget.grab().toImage();
    const QRgb p = image.pixel(image.width() / 2, image.height() / 2);
    return (0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p)) / 255.0;
}

bool polishedThroughSheet(const QWidget& widget) {
    return widget.style()->inherits("QStyleSheetStyle");
}

// Graphite is dark, Ivory light: a themed control's middle tells which.
void expectTone(QWidget& widget, bool dark) {
    const double tone = luminanceAtCentre(widget);
    if (dark) {
        EXPECT_LT(tone, 0.3) << widget.metaObject()->className();
    } else {
        EXPECT_GT(tone, 0.7) << widget.metaObject()->className();
    }
}

int skinIndex(const QStringList& skins, const QString& name) {
    return static_cast<int>(skins.indexOf(name));
}

TEST(DialogThemeRouterTest, DialogsMenusAndWindowsTakeTheThemeAndTheFaceKeepsItsLook) {
    const QString program = test::binFolder() + u'/';
    TM3UList m3u;
    TM3UList fav;
    m3u.Files << QStringLiteral("/a.mp3");
    m3u.Titles << QStringLiteral("A");
    m3u.Durations << QStringLiteral("60");
    TForm1 form(m3u, fav, program);
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    form.skinsearchClick();
    const QStringList skins = listSkins(program);
    const int graphite = skinIndex(skins, QStringLiteral("Graphite.skn"));
    const int ivory = skinIndex(skins, QStringLiteral("Ivory.skn"));
    ASSERT_GE(graphite, 0);
    ASSERT_GE(ivory, 0);

    // A window made before the theme, shown later; a dialog of the face.
    QWidget later(nullptr, Qt::Window);
    auto* laterEdit = new QLineEdit(&later);
    (new QVBoxLayout(&later))->addWidget(laterEdit);
    QDialog dialog(&form);
    auto* dialogEdit = new QLineEdit(&dialog);
    (new QVBoxLayout(&dialog))->addWidget(dialogEdit);
    QMenu menu(&form);
    menu.addAction(QStringLiteral("Открыть"));

    for (const auto& [index, dark] :
         {std::pair{graphite, true}, std::pair{ivory, false}, std::pair{graphite, true}}) {
        SCOPED_TRACE(skins.at(index).toStdString());
        form.selectSkin(index);
        ASSERT_TRUE(form.downloadskinClick());
        form.show();
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(qApp->styleSheet().isEmpty());

        // The face draws itself from the skin: none of its own controls is
        // polished through a style sheet, and a label takes the colour and
        // size its skin section states, not the theme's.
        EXPECT_FALSE(polishedThroughSheet(form));
        EXPECT_FALSE(polishedThroughSheet(*form.button(SkinPictureId::PlayPause)));
        auto* count = qobject_cast<QLabel*>(form.sectionWidget(u"LabelCount"));
        ASSERT_NE(count, nullptr);
        EXPECT_FALSE(polishedThroughSheet(*count));
        // [LabelCount] Color=$0094837A (Graphite) or $0078868F (Ivory), Size=8.
        EXPECT_EQ(count->palette().color(QPalette::WindowText),
                  QColor(dark ? QStringLiteral("#7a8394") : QStringLiteral("#8f8678")));
        EXPECT_EQ(count->font().pointSizeF(), 8.0);
        // The panel's lists keep the themed look, the bookmarks' too once
        // their page shows.
        expectTone(*form.playlistView()->viewport(), dark);
        auto* panel = qobject_cast<QTabWidget*>(form.sectionWidget(u"Panel"));
        ASSERT_NE(panel, nullptr);
        const int shown = panel->currentIndex();
        panel->setCurrentIndex(panel->indexOf(form.bookmarksView()->parentWidget()));
        expectTone(*form.bookmarksView()->viewport(), dark);
        panel->setCurrentIndex(shown);
        // The search field: the skin's colours ([SearchEdit] Fon=$00171310
        // or $00FFFFFF) with the theme's selection colours, through a rule of
        // its own rather than a private copy of the whole theme.
        auto* search = qobject_cast<QLineEdit*>(form.sectionWidget(u"SearchEdit"));
        ASSERT_NE(search, nullptr);
        EXPECT_FALSE(search->styleSheet().contains(u"QMenu"));
        EXPECT_EQ(search->grab().toImage().pixelColor(2, 2),
                  QColor(dark ? QStringLiteral("#101317") : QStringLiteral("#ffffff")));
        const QPalette theme = form.playlistView()->palette();
        EXPECT_EQ(search->palette().color(QPalette::Highlight), theme.color(QPalette::Highlight));

        // Windows shown, a dialog of the face, a menu as it opens.
        later.show();
        dialog.show();
        expectTone(*laterEdit, dark);
        expectTone(*dialogEdit, dark);
        menu.popup(QPoint(0, 0));
        EXPECT_FALSE(menu.styleSheet().isEmpty());
        expectTone(menu, dark);
        menu.hide();
        later.hide();
        dialog.hide();
    }
    EXPECT_TRUE(sink.messages().empty());
}

TEST(DialogThemeRouterTest, AWindowMadeButNotShownCarriesNoSheetYet) {
    const QString program = test::binFolder() + u'/';
    TM3UList m3u;
    TM3UList fav;
    TForm1 form(m3u, fav, program);
    form.skinsearchClick();
    form.selectSkin(0);
    ASSERT_TRUE(form.downloadskinClick());
    ASSERT_FALSE(form.dialogTheme().isEmpty());

    QWidget hidden(nullptr, Qt::Window);
    new QLineEdit(&hidden);
    QMenu menu(&form);
    QCoreApplication::sendPostedEvents();  // Qt's early polish of new windows
    form.show();
    EXPECT_TRUE(hidden.styleSheet().isEmpty());
    EXPECT_TRUE(menu.styleSheet().isEmpty());
    // Another theme leaves it alone too; showing it gives it the one in force.
    form.selectSkin(1);
    ASSERT_TRUE(form.downloadskinClick());
    EXPECT_TRUE(hidden.styleSheet().isEmpty());
    hidden.show();
    const QString theme = QString::fromUtf8(
        test::readFileBytes(*dialogThemeStyleSheetPath(program, form.dialogTheme())));
    EXPECT_EQ(hidden.styleSheet(), theme);
}

// A control's share of the theme: the rules that name its kinds, whole and
// in order; a longer class name, an object name or a comment is no match.
TEST(DialogThemeRouterTest, RulesForAKindOfWidget) {
    const QString sheet = QStringLiteral(
        "/* QListView { color: red; } in a comment */\n"
        "QWidget { color: #111; }\n"
        "QWidgetAction { color: #222; }\n"
        "#QListView, QLabel { color: #333; }\n"
        "QListView::item:hover, QTreeView::item:hover { background: #444; }\n"
        "QScrollBar:vertical { width: 10px; }\n"
        "QMenu QScrollBar { width: 4px; }\n"
        "QTabBar::tab { padding: 1px; }\n"
        "QListView { unfinished: 1;");
    const QString rules =
        ThemeRulesFor(sheet, {QStringLiteral("QWidget"), QStringLiteral("QListView"), QStringLiteral("QScrollBar")});
    EXPECT_EQ(rules, QStringLiteral("QWidget { color: #111; }\n"
                                    "QListView::item:hover, QTreeView::item:hover { background: #444; }\n"
                                    "QScrollBar:vertical { width: 10px; }\n"
                                    "QMenu QScrollBar { width: 4px; }\n"));
    EXPECT_TRUE(ThemeRulesFor(sheet, {QStringLiteral("QComboBox")}).isEmpty());
}

}  // namespace
}  // namespace quira
