// The playlist views' model, the press-selects rule and the delete-by-pattern
// window, on Qt's offscreen platform.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include "app/playlist/delete_by_pattern.h"
#include "app/playlist/playlist_list_model.h"
#include "core/playlist/m3uLite.h"

namespace quira {
namespace {

// Rebuilds the list with n rows, keeping Files, Titles and Durations the same length. Durations
// cycle through 0..3999 seconds, so row 3600 gets 3600 and row 99999 gets 3999.
void fill(TM3UList& list, int n) {
    list.Clear(false);
    for (int i = 0; i < n; ++i) {
        list.Files << QStringLiteral("http://radio.example/%1").arg(i);
        list.Titles << QStringLiteral("title %1").arg(i);
        list.Durations << QString::number(i % 4000);
    }
}

// Reads the default display role of column 0 for the given row.
QString lineOf(const PlaylistListModel& model, int row) {
    return model.data(model.index(row, 0)).toString();
}

TEST(PlaylistModelTest, StaysInStepThroughTheUpdateHandlerAndAppendedRows) {
    TM3UList m3u, fav;
    fill(m3u, 100000);
    PlaylistListModel plModel(m3u, DisplayKind::Playlist);
    PlaylistListModel favModel(fav, DisplayKind::Bookmarks);
    QListView plView, favView;
    plView.setUniformItemSizes(true);
    plView.setModel(&plModel);
    favView.setModel(&favModel);
    // One handler serves both lists, so an update of either one refreshes both models and both
    // views through m3uOnUpdateComplete.
    const auto handler = [&](TM3UList&) {
        m3uOnUpdateComplete(favModel, &favView, plModel, &plView);
    };
    m3u.OnUpdateComplete = handler;
    fav.OnUpdateComplete = handler;

    EXPECT_EQ(plModel.rowCount(), 100000);
    // Row 0 has duration 0 and shows the "[Radio]" tag. Row 3600 has 3600 seconds, which shows as
    // hours, minutes and seconds.
    EXPECT_EQ(lineOf(plModel, 0), QStringLiteral("[Radio] title 0"));
    EXPECT_EQ(lineOf(plModel, 3600), QStringLiteral("[1:00:00] title 3600"));
    // Row 99999 has 99999 % 4000 = 3999 seconds, formatted by PlaylistTimeText.
    EXPECT_EQ(lineOf(plModel, 99999), QStringLiteral("[") + PlaylistTimeText(99999 % 4000) +
                                          QStringLiteral("] title 99999"));

    // Between a change of the list and its update every line is a space.
    m3u.Delete(5, false);
    EXPECT_EQ(lineOf(plModel, 0), QStringLiteral(" "));
    m3u.Update();
    EXPECT_EQ(plModel.rowCount(), 99999);
    // After the update the selection is expected on row 5, the row that followed the deleted one.
    EXPECT_EQ(SelectedRow(&plView), 5);

    // A bookmark update refreshes both views; an index outside selects nothing.
    fav.Files << QStringLiteral("/music/List.m3u");
    fav.Titles << QStringLiteral("List.m3u");
    fav.Durations << QStringLiteral("0");
    // The three lists get one row each before Update. A ".m3u" file shows with the "[PlayList]"
    // tag and its title without the extension.
    fav.LastInsertIndex = 0;
    fav.Update();
    EXPECT_EQ(lineOf(favModel, 0), QStringLiteral("[PlayList] List"));
    // After the earlier deletion the last index is 99998.
    m3u.Delete(m3u.count() - 1, true);
    EXPECT_EQ(SelectedRow(&plView), -1);

    // Rows appended by a running addition show at once.
    const int before = m3u.count();
    m3u.Files << QStringLiteral("http://x");
    m3u.Titles << QStringLiteral("x");
    m3u.Durations << QStringLiteral("65");
    // appendRows announces rows already pushed onto the three lists. 65 seconds is shown as
    // "01:05".
    plModel.appendRows(before, 1);
    EXPECT_EQ(plModel.rowCount(), before + 1);
    EXPECT_EQ(lineOf(plModel, before), QStringLiteral("[01:05] x"));
}

TEST(PlaylistModelTest, AnyButtonPressSelectsTheLineUnderThePointer) {
    TM3UList list;
    fill(list, 5);
    PlaylistListModel model(list, DisplayKind::Playlist);
    QListView view;
    view.setModel(&model);
    view.resize(300, 400);
    // The press-selects rule is installed before the view is shown, so the right-button presses
    // below go through it.
    InstallPressSelects(&view);
    view.show();
    // The view must be exposed before visualRect and the mouse events are used, so the press lands
    // on the laid-out third row.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QRect third = view.visualRect(model.index(2, 0));
    QTest::mousePress(view.viewport(), Qt::RightButton, {}, third.center());
    EXPECT_EQ(SelectedRow(&view), 2);
    QTest::mouseRelease(view.viewport(), Qt::RightButton, {}, third.center());
    // Below the last line: nothing changes.
    QTest::mousePress(view.viewport(), Qt::RightButton, {}, QPoint(10, 390));
    EXPECT_EQ(SelectedRow(&view), 2);
}

TEST(Form33Test, ApplyTwiceThenCancelRestoresTheFirstSnapshot) {
    TM3UList list;
    const QStringList titles{QStringLiteral("Alpha"), QStringLiteral("Beta"),
                             QStringLiteral("Gamma")};
    for (int i = 0; i < 3; ++i) {
        list.Files << QStringLiteral("http://s/%1").arg(i);
        list.Titles << titles[i];
        list.Durations << QString::number(120 + 60 * i);  // 120, 180, 240
    }
    QWidget main;
    main.move(100, 100);
    Form33 window(list);
    window.showBeside(&main);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Удаление по шаблону"));
    EXPECT_TRUE(window.removeMatching->isChecked());
    EXPECT_FALSE(window.okButton->isVisible());

    window.useDuration->setChecked(true);
    // A limit of 00:03:00 becomes 180 seconds. With the default comparison, the apply below drops
    // Beta (180) and Gamma (240) and keeps Alpha (120).
    window.limit->setTime(QTime(0, 3, 0));
    EXPECT_EQ(window.pattern().limitSeconds, 180);
    window.applyButton->click();
    EXPECT_EQ(list.Titles, QStringList{QStringLiteral("Alpha")});
    window.useDuration->setChecked(false);
    window.useText->setChecked(true);
    // The text "ALPHA" still matches "Alpha", so the match ignores case and the last row goes.
    window.text->setText(QStringLiteral("ALPHA"));
    window.applyButton->click();
    EXPECT_EQ(list.count(), 0);
    window.close();  // the title bar keeps the snapshot
    EXPECT_TRUE(window.snapshotSaved());
    window.showBeside(&main);
    // Cancel puts back the snapshot taken before the first apply (all three rows), not the state
    // between the applies, and hides the window.
    window.cancelButton->click();
    EXPECT_EQ(list.Titles, titles);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.snapshotSaved());

    // "Удалить все кроме шаблона" with "Меньше чем" 00:03:00 keeps the short ones only.
    window.showBeside(&main);
    window.keepMatching->setChecked(true);
    window.useText->setChecked(false);
    window.useDuration->setChecked(true);
    window.comparison->setCurrentIndex(1);
    window.applyButton->click();
    EXPECT_EQ(list.Titles, QStringList{QStringLiteral("Alpha")});
    // OK drops the snapshot, so the later Cancel finds nothing to restore and the list stays at
    // Alpha alone.
    window.okButton->click();
    EXPECT_FALSE(window.snapshotSaved());
    window.cancelButton->click();
    EXPECT_EQ(list.Titles, QStringList{QStringLiteral("Alpha")});
}

}  // namespace
}  // namespace quira
