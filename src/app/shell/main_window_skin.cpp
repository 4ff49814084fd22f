// TForm1: listing the skins and showing the applied one on the face.

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <iterator>

#include "app/shell/main_window.h"
#include "app/shell/skin_widgets.h"
#include "app/ui/MediaTrackBar.h"
#include "app/ui/TextMarquee.h"
#include "core/common/message_sink.h"
#include "core/ui/colors.h"

namespace quira {
namespace {

// Moves the widget to the skin's left and top, each optional: a coordinate the skin leaves out
// keeps the widget's current one. A null widget is passed over. Visibility changes only when the
// skin states it.
void showPlace(QWidget* widget, const SkinPlace& place) {
    if (!widget) {
        return;
    }
    QPoint pos = widget->pos();
    if (place.left) {
        pos.setX(*place.left);
    }
    if (place.top) {
        pos.setY(*place.top);
    }
    widget->move(pos);
    if (place.visible) {
        widget->setVisible(*place.visible);
    }
}

void showBox(QWidget* widget, const SkinBox& box) {
    if (!widget) {
        return;
    }
    // Starts from the current geometry so that each field the skin omits keeps its present value.
    QRect geometry = widget->geometry();
    if (box.left) {
        // moveLeft and moveTop keep the size, and setWidth and setHeight keep the top-left corner,
        // so the order of these steps does not matter.
        geometry.moveLeft(*box.left);
    }
    if (box.top) {
        geometry.moveTop(*box.top);
    }
    if (box.width) {
        // A negative size from the skin is clamped to zero. For example, a width of -3 gives 0.
        geometry.setWidth(std::max(0, *box.width));
    }
    if (box.height) {
        geometry.setHeight(std::max(0, *box.height));
    }
    widget->setGeometry(geometry);
    if (box.visible) {
        widget->setVisible(*box.visible);
    }
}

// A size is taken only when it is positive, so 0 or -2 keeps the widget's point size. An empty
// face name keeps the family.
void showFont(QWidget* widget, const std::optional<int>& size, const std::optional<QString>& face) {
    QFont font = widget->font();
    if (size && *size > 0) {
        font.setPointSize(*size);
    }
    if (face && !face->isEmpty()) {
        font.setFamily(*face);
    }
    widget->setFont(font);
}

void showColor(QWidget* widget, QPalette::ColorRole role, const std::optional<SkinColor>& color) {
    if (!color) {
        return;
    }
    // The palette is copied, one role is changed and the whole palette is written back, so the
    // other roles keep their colours. An absent colour leaves the palette untouched.
    QPalette palette = widget->palette();
    palette.setColor(role, colorFromBgr(*color));
    widget->setPalette(palette);
}

void showText(QLabel* label, const SkinText& text) {
    // The text entry serves as a box here, so its position, size and visibility are placed as for
    // any other control.
    showBox(label, text);
    showFont(label, text.size, text.font);
    showColor(label, QPalette::WindowText, text.color);
}

// Runs after showText so that the size and face set there remain. A skin that gives no bold value
// turns bold off, even if an earlier skin turned it on.
void showBold(QLabel* label, const SkinBoldText& text) {
    showText(label, text);
    QFont font = label->font();
    font.setBold(text.bold.value_or(false));
    label->setFont(font);
}

// Each property is set only when the skin states it; the others keep what the slider already has.
// The two border colours become pens one pixel wide.
void showSliderLook(TMediaTrackBar* slider, const SkinSliderLook& look) {
    if (look.color)
        slider->setColor(*look.color);
    if (look.colorFill)
        slider->setColorFill(*look.colorFill);
    if (look.colorHover)
        slider->setColorHover(*look.colorHover);
    if (look.colorPicker)
        slider->setColorPicker(*look.colorPicker);
    if (look.pickerOffset)
        slider->setPickerOffset(*look.pickerOffset);
    if (look.pickerWidth)
        slider->setPickerWidth(*look.pickerWidth);
    if (look.borderRadius)
        slider->setBorderRadius(*look.borderRadius);
    if (look.borderRadius2)
        slider->setBorderRadius2(*look.borderRadius2);
    if (look.penBorder1)
        slider->setPenBorder1(QPen(colorFromBgr(*look.penBorder1), 1));
    if (look.penBorder2)
        slider->setPenBorder2(QPen(colorFromBgr(*look.penBorder2), 1));
}

QTabWidget::TabPosition tabPosition(SkinTabSide side) {
    switch (side) {
        case SkinTabSide::Top:
            return QTabWidget::North;
        case SkinTabSide::Left:
            return QTabWidget::West;
        case SkinTabSide::Right:
            return QTabWidget::East;
        case SkinTabSide::Down:
            return QTabWidget::South;
    }
    // Used only for a side value outside the four cases above.
    return QTabWidget::North;
}

}  // namespace

// Reads the skin list again and keeps the selection by name, not by position. If the selected skin
// is no longer listed, indexOf gives -1, which means nothing is selected.
void TForm1::skinsearchClick() {
    const QString current = selectedSkinName();
    m_skinNames = listSkins(m_programFolder);
    m_skinIndex = m_skinNames.indexOf(current);
}

void TForm1::selectSkin(int index) {
    // Any index outside the list clears the selection. For example, index 5 with three names gives
    // -1.
    m_skinIndex = (index >= 0 && index < m_skinNames.size()) ? index : -1;
}

// Returns an empty name when nothing is selected. downloadskinClick treats an empty name as
// nothing to apply.
QString TForm1::selectedSkinName() const {
    return m_skinIndex >= 0 && m_skinIndex < m_skinNames.size() ? m_skinNames.at(m_skinIndex)
                                                                : QString();
}

// Returns true when nothing is selected or the skin applied without error, and false on an error.
// Even on an error, the layout and pictures now in m_skin are shown and skinApplied is emitted,
// but the window is not resized and the playlist is not refitted.
bool TForm1::downloadskinClick() {
    const QString item = selectedSkinName();
    if (item.isEmpty()) {
        return true;  // nothing selected: nothing happens
    }
    const SkinApplyResult result = applySkin(m_programFolder, item, devicePixelRatioF(), m_skin);
    // The theme's look first, so the colours and fonts the skin states for
    // its controls win over it; controls the skin leaves alone keep it.
    applyDialogTheme();
    // The face's theme palette goes on first, so the colours showLayout then sets for named
    // controls replace it.
    applyFaceThemeLook();
    showLayout();
    showPictures();
    if (result.error) {
        ShowEngineMessage(this, result.error->message(), QStringLiteral("Quira"),
                          kMessageStyleWarning);
        emit skinApplied();
        return false;
    }
    // The background picture decides the window size in device-independent pixels. For example, a
    // 600×300 picture at ratio 2 gives a 300×150 window.
    const QImage& fon = m_skin.pictures.image(SkinPictureId::Fon);
    if (!fon.isNull()) {
        resize(fon.deviceIndependentSize().toSize());
    }
    // The playlist fills its page, 25 pixels shorter than the panel.
    const bool sideTabs =
        m_panel->tabPosition() == QTabWidget::West || m_panel->tabPosition() == QTabWidget::East;
    // With the tabs on the left or right, the tab bar takes part of the width. For example, a
    // 400-pixel panel with a 60-pixel tab bar leaves 340. Both sizes are clamped at zero.
    const int listWidth = m_panel->width() - (sideTabs ? m_panel->tabBar()->sizeHint().width() : 0);
    m_playlistView->setGeometry(0, 0, std::max(0, listWidth), std::max(0, m_panel->height() - 25));
    // The spectrum's pick setting is changed only when this skin states it; otherwise the earlier
    // value stays.
    if (result.layout.spectrum.pick) {
        m_peakShow = *result.layout.spectrum.pick;
    }
    update();
    emit skinApplied();
    return true;
}

void TForm1::showLayout() {
    const SkinLayout& layout = m_skin.layout;
    // The window background changes only when the skin gives a colour for it.
    if (layout.other.fon) {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, colorFromBgr(*layout.other.fon));
        setPalette(palette);
    }

    // The buttons and the pictures placed like them.
    const std::pair<const char*, const SkinPlace*> places[] = {
        {"Forward", &layout.forward},
        {"PlayPause", &layout.playPause},
        {"Back", &layout.back},
        {"PauseBtn", &layout.pauseBtn},
        {"StopBtn", &layout.stopBtn},
        {"Replay", &layout.replay},
        {"Random", &layout.random},
        {"Menu", &layout.menu},
        {"SearchBtn", &layout.searchBtn},
        {"AddBtn", &layout.addBtn},
        {"DelBtn", &layout.delBtn},
        {"SomeBtn", &layout.someBtn},
        {"SortBtn", &layout.sortBtn},
        {"PlayListBtn", &layout.playListBtn},
        {"MinimizeBtn", &layout.minimizeBtn},
        {"FixBtn", &layout.fixBtn},
        {"CloseBtn", &layout.closeBtn},
        {"SoundOffing", &layout.soundOffing},
        {"PLBtn", &layout.plBtn},
        {"EQBtn", &layout.eqBtn},
        {"StatusImg", &layout.statusImg},
    };
    for (const auto& [section, place] : places) {
        // Each name is looked up as a face section. A name with no widget yields null, which
        // showPlace passes over.
        showPlace(sectionWidget(QString::fromLatin1(section)), *place);
    }
    showBox(m_albumPic, layout.albumPic);
    showBox(m_sfxVis, layout.sfxVis);
    showBox(m_spectrum, layout.spectrum);
    // The spectrum's background is its Window palette role.
    showColor(m_spectrum, QPalette::Window, layout.spectrum.fon);

    // The tabbed panel keeps its designed width.
    QRect panel = m_panel->geometry();
    // Only left, top and height are taken here, which is how the panel keeps its designed width.
    if (layout.panel.left)
        panel.moveLeft(*layout.panel.left);
    if (layout.panel.top)
        panel.moveTop(*layout.panel.top);
    if (layout.panel.height)
        panel.setHeight(std::max(0, *layout.panel.height));
    m_panel->setGeometry(panel);
    // The tab side changes only when the skin states it. The playlist width in downloadskinClick
    // reads this side after showLayout has run.
    if (layout.panel.orient) {
        m_panel->setTabPosition(tabPosition(*layout.panel.orient));
    }

    const std::pair<const char*, const SkinText*> texts[] = {
        {"LabelIspoln", &layout.labelIspoln}, {"LabelTitle", &layout.labelTitle},
        {"LabelAlbum", &layout.labelAlbum},   {"LabelYear", &layout.labelYear},
        {"LabelCount", &layout.labelCount},   {"LabelSize", &layout.labelSize},
        {"Length", &layout.length},
    };
    for (const auto& [section, text] : texts) {
        // The label map is keyed by lowercased names, so "LabelIspoln" is looked up as
        // "labelispoln".
        showText(m_labels.at(QString::fromLatin1(section).toLower()), *text);
    }
    const std::pair<const char*, const SkinBoldText*> bolds[] = {
        {"LabelTime", &layout.labelTime},
        {"LabelBitrate", &layout.labelBitrate},
        {"LabelkHz", &layout.labelkHz},
        {"LabelStereo", &layout.labelStereo},
    };
    for (const auto& [section, text] : bolds) {
        // Bold labels go through showBold, which sets the bold flag explicitly after the plain
        // text settings.
        showBold(m_labels.at(QString::fromLatin1(section).toLower()), *text);
    }

    showBox(m_searchEdit, layout.searchEdit);
    // The search field's font face comes from the field named name, not font as with the labels.
    showFont(m_searchEdit, layout.searchEdit.size, layout.searchEdit.name);
    showColor(m_searchEdit, QPalette::Text, layout.searchEdit.color);
    showColor(m_searchEdit, QPalette::Base, layout.searchEdit.fon);
    if (layout.searchEdit.fon || layout.searchEdit.color) {
        // The dialog theme styles line edits; the face's own field follows
        // the skin (the name outweighs the theme's rules for line edits).
        const QColor base = m_searchEdit->palette().color(QPalette::Base);
        const QColor ink = m_searchEdit->palette().color(QPalette::Text);
        m_searchSheet =
            QStringLiteral(
                "QLineEdit#sEdit1 { background: %1; color: %2; border: none; padding: 0 4px; }")
                .arg(base.name(), ink.name());
        // The rule is applied now through the same routine the theme uses, so it combines with the
        // theme's selection colours.
        updateSearchEditSheet();
    }

    showBox(m_marque, layout.marque);
    showFont(m_marque, layout.marque.size, layout.marque.name);
    // The marquee takes its colours through its own setters, not through the palette.
    if (layout.marque.fon)
        m_marque->setColor(*layout.marque.fon);
    if (layout.marque.color)
        m_marque->setFontColor(*layout.marque.color);

    showBox(m_volume, layout.volume);
    showSliderLook(m_volume, layout.volume);
    showBox(m_position, layout.position);
    showSliderLook(m_position, layout.position);
    showBox(m_balance, layout.balance);
    // The balance slider's look comes from skinBalanceLook on the whole layout, not from
    // layout.balance alone.
    showSliderLook(m_balance, skinBalanceLook(layout));
    // All equalizer bands and the equalizer's balance slider share the skin's single track-bar
    // look.
    for (TMediaTrackBar* band : m_bands) {
        showSliderLook(band, layout.trackBar);
    }
    showSliderLook(m_eqBalance, layout.trackBar);
    // The frequency captions take the skin's label colour.
    if (layout.labelAlbum.color) {
        // The band captions are recoloured only when the album label has a colour, and they take
        // that same colour.
        for (QLabel* label : m_bandLabels) {
            showColor(label, QPalette::WindowText, layout.labelAlbum.color);
        }
    }
}

void TForm1::showPictures() {
    const SkinPictures& pictures = m_skin.pictures;
    // Each button gets its normal, hover and pressed pictures from the current skin.
    for (const auto& [id, button] : m_buttons) {
        button->setPictures(pictures.image(id, SkinPictureState::Normal),
                            pictures.image(id, SkinPictureState::Move),
                            pictures.image(id, SkinPictureState::Down));
    }
    // Redraws the stored status so that the status picture takes the new skin's image.
    showStatusPicture(m_status);
}

void TForm1::showStatusPicture(int status) {
    m_status = status;
    // Status 1 shows play and 2 shows pause. Any other value, -1 included, shows stop.
    const SkinPictureId id = status == 1   ? SkinPictureId::StatusPlay
                             : status == 2 ? SkinPictureId::StatusPause
                                           : SkinPictureId::StatusStop;
    m_statusImg->setImage(m_skin.pictures.image(id));
}

void TForm1::applyDialogTheme() {
    const std::optional<QString> name = m_skin.layout.other.skin;
    // Nothing is done when the skin names no theme or names the one already applied. The match
    // ignores case, so "Dark" equals "dark".
    if (!name || name->compare(m_dialogTheme, Qt::CaseInsensitive) == 0) {
        return;
    }
    const std::optional<QString> path = dialogThemeStyleSheetPath(m_programFolder, *name);
    if (!path) {
        return;  // unknown theme: the current one stays
    }
    QFile file(*path);
    // If the file cannot be read, m_dialogTheme stays unchanged, so the next skin naming this
    // theme tries again.
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    const QString sheet = QString::fromUtf8(file.readAll());
    m_themeRouter->setSheet(sheet);
    // The measured look is what applyFaceThemeLook and updateSearchEditSheet read afterwards.
    m_themeLook = MeasureThemeLook(sheet);
    // The lists and the tab bar look as the theme says, each through the
    // theme's rules for its own kind of widget; the pages take the theme's
    // colours as a palette (applyFaceThemeLook).
    m_listRules =
        ThemeRulesFor(sheet, {QStringLiteral("QWidget"), QStringLiteral("QAbstractScrollArea"),
                              QStringLiteral("QAbstractItemView"), QStringLiteral("QListView"),
                              QStringLiteral("QScrollBar")});
    // Only lists that are showing, or that already carry a sheet, take the new rules now.
    updateListSheets();
    m_panel->tabBar()->setStyleSheet(
        ThemeRulesFor(sheet, {QStringLiteral("QWidget"), QStringLiteral("QTabBar")}) +
        compactTabsRule());
    // Must follow setSheet, because a search field the skin leaves uncoloured copies the router's
    // sheet.
    updateSearchEditSheet();
    // Updated last, so only a theme that was actually applied counts as current.
    m_dialogTheme = *name;
}

void TForm1::updateListSheets() {
    // Each list keeps its own parse and rule data: one on a page never shown
    // (bookmarks, journal) takes them when its page first shows.
    for (QListView* view : {m_playlistView, m_bookmarksView, m_journalView}) {
        const bool shown =
            m_panel->currentWidget() != nullptr && m_panel->currentWidget()->isAncestorOf(view);
        // A sheet is set only when the list needs one and it differs from the current one, so an
        // unchanged sheet is not parsed again.
        if ((shown || !view->styleSheet().isEmpty()) && view->styleSheet() != m_listRules) {
            view->setStyleSheet(m_listRules);
        }
    }
}

void TForm1::updateSearchEditSheet() {
    // A field the skin colours needs nothing of the theme but its selection
    // colours: its own short rule then costs a fraction of what a private
    // parse of the whole theme keeps per widget, and the skin's font is not
    // overruled by the theme's font size. A field the skin leaves alone
    // looks as the theme says.
    QString sheet;
    if (m_searchSheet.isEmpty()) {
        // The field has no skin colours, so it takes the router's whole theme sheet.
        sheet = m_themeRouter->sheet();
    } else if (m_themeLook.valid) {
        const QPalette& theme = m_themeLook.widget;
        sheet = m_searchSheet +
                QStringLiteral(
                    "\nQLineEdit#sEdit1 { selection-background-color: %1; selection-color: %2; }")
                    .arg(theme.color(QPalette::Highlight).name(),
                         theme.color(QPalette::HighlightedText).name());
    } else {
        // Without a measured theme, the skin's own rule stands alone.
        sheet = m_searchSheet;
    }
    // Setting an identical sheet is skipped.
    if (m_searchEdit->styleSheet() != sheet) {
        m_searchEdit->setStyleSheet(sheet);
    }
}

void TForm1::applyFaceThemeLook() {
    // Without a measured theme, every widget keeps its palette and font.
    if (!m_themeLook.valid) {
        return;
    }
    ApplyThemeLook(this, m_themeLook.widget, m_themeLook.font);
    // Windows take the sheet; the lists, the tab bar and the search field
    // carry rules of their own.
    const QWidget* ownRules[] = {m_playlistView, m_bookmarksView, m_journalView, m_panel->tabBar(),
                                 m_searchEdit};
    // findChildren searches all descendants. Child windows and anything inside the lists, tab bar
    // or search field are skipped. Labels take the theme's label look, and every other widget
    // takes the widget look.
    for (QWidget* child : findChildren<QWidget*>()) {
        const bool carriesRules =
            std::any_of(std::begin(ownRules), std::end(ownRules),
                        [child](const QWidget* w) { return child == w || w->isAncestorOf(child); });
        if (child->isWindow() || carriesRules) {
            continue;
        }
        ApplyThemeLook(child, qobject_cast<QLabel*>(child) ? m_themeLook.label : m_themeLook.widget,
                       m_themeLook.font);
    }
}

}  // namespace quira
