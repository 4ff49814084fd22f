#pragma once
// The dialog theme without an application-wide style sheet.
//
// A style sheet on the application makes Qt polish every widget through its
// style sheet style and keep rule data for each one, the skinned face's
// hundred-odd controls included, although the face draws itself from the
// skin. So the theme's sheet goes only where it styles something:
// - DialogThemeRouter gives it to every top-level window on its way to the
//   screen (dialogs, message boxes, file dialogs, menus, tooltips, the
//   secondary windows), except the face and windows that carry a sheet of
//   their own; a new theme replaces it on the windows that have it. Each
//   window keeps its own parse of the sheet, so windows that are made but
//   not shown do not take it yet.
// - The face keeps the theme's look where the theme showed through: its
//   lists and the tabbed panel's tab bar carry the theme's rules for their
//   own kinds of widget (ThemeRulesFor), and the face's labels, panels and
//   pages take the colours and font size the sheet would give them
//   (ThemeLook) as a plain palette and font. A sheet on a container would
//   have Qt keep rule data for every widget below it, the pages' sliders
//   and labels that draw themselves included (about a megabyte).
//
// UI thread only.

#include <QFont>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QStringList>

class QLabel;
class QWidget;

namespace quira {

class DialogThemeRouter final : public QObject {
public:
    // Watches the application's windows; `face` (the skinned window) never
    // gets the sheet. Owned by the face; installed on the application until
    // destroyed.
    explicit DialogThemeRouter(QWidget* face);
    ~DialogThemeRouter() override;

    // The sheet for windows polished from now on and for those that carry
    // the previous one. An empty sheet removes it.
    void setSheet(const QString& sheet);
    const QString& sheet() const { return m_sheet; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool takesSheet(const QWidget* window) const;
    void give(QWidget* window) const;

    QPointer<QWidget> m_face;
    QString m_sheet;
    int m_deferring = 0;
};

// What a sheet does to a plain label and a plain widget: their palettes and
// the font attributes the sheet sets. Measured on throwaway widgets, so it is
// exactly what Qt would have given the face's controls.
struct ThemeLook {
    bool valid = false;
    QPalette label;
    QPalette widget;
    QFont font;  // only the attributes in its resolve mask come from the sheet
};
ThemeLook MeasureThemeLook(const QString& sheet);

// Gives `widget` the look: the palette roles the sheet sets, and the font
// attributes it sets over the widget's own font.
void ApplyThemeLook(QWidget* widget, const QPalette& palette, const QFont& font);

// The rules of `sheet` whose selectors name one of `kinds` (class names such
// as "QListView" or "QWidget", with or without sub-controls, states and
// descendants), in their order, comments left out. A sheet holds no nested
// blocks, so a rule ends at its closing brace.
QString ThemeRulesFor(const QString& sheet, const QStringList& kinds);

}  // namespace quira
