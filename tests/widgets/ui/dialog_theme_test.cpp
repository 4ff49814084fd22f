// The dialog themes the shipped skins name: Qt reads them without complaint
// and they give the controls the skin's light or dark look.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "core/ui/skin_apply.h"
#include "support/test_support.h"

namespace quira {
namespace {

// Messages gathered while one skin's sheet is applied; cleared before each skin.
QStringList g_warnings;

// Keeps every message except debug and info, so any warning Qt gives while reading or applying the
// sheet fails the test.
void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtDebugMsg && type != QtInfoMsg) {
        g_warnings << text;
    }
}

// Perceived brightness of the centre pixel on a 0..1 scale with the Rec. 601 weights; white gives
// (0.299 + 0.587 + 0.114) * 255 / 255 = 1.0, black 0.
double luminanceAtCentre(QWidget& widget) {
    const QImage image = widget.grab().toImage();
    const QRgb p = image.pixel(image.width() / 2, image.height() / 2);
    return (0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p)) / 255.0;
}

TEST(DialogThemeTest, ShippedThemesParseAndSetTheLook) {
    const QString program = test::binFolder();
    // Each shipped skin with whether its dialog theme should look dark.
    const std::vector<std::pair<QString, bool>> skins = {
        {QStringLiteral("Graphite.skn"), true}, {QStringLiteral("Ivory.skn"), false}};
    for (const auto& [item, dark] : skins) {
        SCOPED_TRACE(item.toStdString());
        const SkinLayout layout =
            SkinLayout::fromBytes(test::readFileBytes(skinsFolder(program) + item));
        // The skin must name a dialog theme, and that name must lead to a non-empty stylesheet
        // file.
        ASSERT_TRUE(layout.other.skin);
        const auto path = dialogThemeStyleSheetPath(program, *layout.other.skin);
        ASSERT_TRUE(path);
        const QString sheet = QString::fromUtf8(test::readFileBytes(*path));
        ASSERT_FALSE(sheet.isEmpty());

        g_warnings.clear();
        // Installed before setStyleSheet so warnings from parsing and from styling the widgets are
        // caught; the previous handler comes back afterwards.
        const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
        qApp->setStyleSheet(sheet);
        QWidget window;
        auto* layoutBox = new QVBoxLayout(&window);
        auto* edit = new QLineEdit(&window);
        layoutBox->addWidget(edit);
        layoutBox->addWidget(new QPushButton(QStringLiteral("Применить"), &window));
        auto* combo = new QComboBox(&window);
        combo->addItems({QStringLiteral("Graphite.skn"), QStringLiteral("Ivory.skn")});
        layoutBox->addWidget(combo);
        layoutBox->addWidget(new QCheckBox(QStringLiteral("Пики"), &window));
        auto* tabs = new QTabWidget(&window);
        tabs->addTab(new QListWidget, QStringLiteral("Общие"));
        layoutBox->addWidget(tabs);
        layoutBox->addWidget(new QSlider(Qt::Horizontal, &window));
        QMenu menu;
        menu.addAction(QStringLiteral("Открыть"));
        window.resize(320, 360);
        // Grabbing paints the window and the menu, so the sheet's rules for each control type are
        // applied and any unreadable rule warns here.
        window.grab();
        menu.grab();
        const double editTone = luminanceAtCentre(*edit);
        // Cleared before the handler is restored, so later tests run unstyled and warnings from
        // removing the sheet still count.
        qApp->setStyleSheet(QString());
        qInstallMessageHandler(previous);

        EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join(u'\n').toStdString();
        // A dark theme gives the edit box a centre below 0.2, a light one above 0.8.
        if (dark) {
            EXPECT_LT(editTone, 0.2);
        } else {
            EXPECT_GT(editTone, 0.8);
        }
    }
}

}  // namespace
}  // namespace quira
