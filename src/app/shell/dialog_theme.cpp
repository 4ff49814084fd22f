#include "app/shell/dialog_theme.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QWidget>

namespace quira {

namespace {

// Marks a window whose sheet came from the router, so a new theme replaces
// it and a sheet of the window's own is left alone.
constexpr char kThemedProperty[] = "quiraDialogTheme";
// Marks a menu whose opening gives it the sheet.
constexpr char kHookedProperty[] = "quiraDialogThemeHook";

}  // namespace

DialogThemeRouter::DialogThemeRouter(QWidget* face) : QObject(face), m_face(face) {
    if (qApp != nullptr) {
        qApp->installEventFilter(this);
    }
}

DialogThemeRouter::~DialogThemeRouter() = default;

bool DialogThemeRouter::takesSheet(const QWidget* window) const {
    if (window == nullptr || !window->isWindow() || window == m_face.data() ||
        window->windowType() == Qt::Desktop) {
        return false;
    }
    return window->property(kThemedProperty).toBool() || window->styleSheet().isEmpty();
}

void DialogThemeRouter::give(QWidget* window) const {
    if (window->styleSheet() != m_sheet) {
        window->setStyleSheet(m_sheet);
    }
    window->setProperty(kThemedProperty, !m_sheet.isEmpty());
}

void DialogThemeRouter::setSheet(const QString& sheet) {
    m_sheet = sheet;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Hidden windows without it take it when they are shown.
        if (window->property(kThemedProperty).toBool() ||
            (window->isVisible() && takesSheet(window))) {
            give(window);
        }
    }
}

bool DialogThemeRouter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type != QEvent::PolishRequest && type != QEvent::Polish && type != QEvent::Show) ||
        m_sheet.isEmpty() || !watched->isWidgetType()) {
        return QObject::eventFilter(watched, event);
    }
    auto* window = static_cast<QWidget*>(watched);
    if (!takesSheet(window)) {
        return QObject::eventFilter(watched, event);
    }
    if (auto* menu = qobject_cast<QMenu*>(window)) {
        // A menu is polished with the window that owns it, long before it
        // opens, if ever: it takes the sheet just before it measures itself.
        if (!menu->property(kHookedProperty).toBool()) {
            menu->setProperty(kHookedProperty, true);
            connect(menu, &QMenu::aboutToShow, this, [this, menu] {
                if (!m_sheet.isEmpty() && takesSheet(menu)) {
                    give(menu);
                }
            });
        }
        return QObject::eventFilter(watched, event);
    }
    switch (type) {
        case QEvent::PolishRequest:
            // Qt polishes every new window soon after it is made. Each window
            // with a sheet of its own keeps its own parse of it, so windows made
            // at start and shown later (if ever) take it when they are shown.
            // A window that colours itself (a skinned one) takes it now, as
            // before its own code colours it again, so its colours stay on top.
            if (!window->testAttribute(Qt::WA_SetPalette)) {
                ++m_deferring;
                window->ensurePolished();
                --m_deferring;
            }
            break;
        case QEvent::Polish:
            // A window polished on its way to the screen (a dialog, a message
            // box, a tooltip): before its children are polished and before it
            // measures itself, so the sheet styles it from the start.
            if (m_deferring == 0) {
                give(window);
            }
            break;
        default:  // Show: a window whose polish came early
            give(window);
            break;
    }
    return QObject::eventFilter(watched, event);
}

ThemeLook MeasureThemeLook(const QString& sheet) {
    ThemeLook look;
    if (sheet.isEmpty()) {
        return look;
    }
    QWidget widget;
    widget.setStyleSheet(sheet);
    widget.ensurePolished();
    auto* label = new QLabel(&widget);
    label->ensurePolished();
    look.widget = widget.palette();
    look.label = label->palette();
    look.font = label->font();
    look.valid = true;
    return look;
}

void ApplyThemeLook(QWidget* widget, const QPalette& palette, const QFont& font) {
    if (widget == nullptr) {
        return;
    }
    widget->setPalette(palette.resolve(widget->palette()));
    widget->setFont(font.resolve(widget->font()));
}

namespace {

// Whether `selectors` (a rule's comma-separated list) names `kind` as a type:
// at the start of a compound selector, not inside a longer class name.
bool namesKind(QStringView selectors, QStringView kind) {
    for (qsizetype at = selectors.indexOf(kind); at >= 0; at = selectors.indexOf(kind, at + 1)) {
        const qsizetype end = at + kind.size();
        const bool startsWord =
            at == 0 || !(selectors[at - 1].isLetterOrNumber() || selectors[at - 1] == u'_' ||
                         selectors[at - 1] == u'#' || selectors[at - 1] == u'.');
        const bool endsWord = end == selectors.size() ||
                              !(selectors[end].isLetterOrNumber() || selectors[end] == u'_');
        if (startsWord && endsWord) {
            return true;
        }
    }
    return false;
}

}  // namespace

QString ThemeRulesFor(const QString& sheet, const QStringList& kinds) {
    // Comments out first: a brace or a class name in one means nothing.
    QString text;
    text.reserve(sheet.size());
    for (qsizetype i = 0; i < sheet.size(); ++i) {
        if (sheet[i] == u'/' && i + 1 < sheet.size() && sheet[i + 1] == u'*') {
            const qsizetype close = sheet.indexOf(QStringLiteral("*/"), i + 2);
            if (close < 0) {
                break;
            }
            i = close + 1;
            continue;
        }
        text += sheet[i];
    }
    QString out;
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype open = text.indexOf(u'{', start);
        const qsizetype close = open < 0 ? -1 : text.indexOf(u'}', open);
        if (close < 0) {
            break;  // an unfinished rule: Qt would drop it too
        }
        const QStringView selectors = QStringView(text).sliced(start, open - start).trimmed();
        for (const QString& kind : kinds) {
            if (namesKind(selectors, kind)) {
                out += QStringView(text).sliced(start, close + 1 - start).trimmed();
                out += u'\n';
                break;
            }
        }
        start = close + 1;
    }
    return out;
}

}  // namespace quira
