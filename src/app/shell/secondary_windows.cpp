/*
 * Creates the eight secondary windows once, in a fixed order, each from a maker registered in the
 * process-wide factory or as a plain captioned shell, and keeps them until the owner is destroyed.
 * Windows with a text key take their caption from the text table, and the others use built-in
 * captions; applyTexts() sets only the keyed ones again. Every lookup indexes arrays by the enum's
 * value, so WindowId's order and kSecondaryWindowCount must stay in step.
 */
#include "app/shell/secondary_windows.h"

#include "core/ui/text_table.h"

namespace quira {
namespace {

// A window's array index is its enum's declared position, Form2 at 0 through Form10 at 7.
std::size_t slot(WindowId id) {
    return static_cast<std::size_t>(id);
}

// Text keys of the captions a language file can change (0: none).
int captionKey(WindowId id) {
    switch (id) {
    case WindowId::Form2: return 112;
    case WindowId::Form33: return 124;
    case WindowId::Form7: return 69;
    case WindowId::Form8: return 172;
    case WindowId::Form10: return 111;
    default: return 0;
    }
}

}  // namespace

const std::array<WindowId, kSecondaryWindowCount>& secondaryWindowOrder() {
    static const std::array<WindowId, kSecondaryWindowCount> order = {
        WindowId::Form2, WindowId::Form33, WindowId::Form5, WindowId::Form6,
        WindowId::Form7, WindowId::Form8,  WindowId::Form9, WindowId::Form10};
    return order;
}

QString windowObjectName(WindowId id) {
    switch (id) {
    case WindowId::Form2: return QStringLiteral("Form2");
    case WindowId::Form33: return QStringLiteral("Form33");
    case WindowId::Form5: return QStringLiteral("Form5");
    case WindowId::Form6: return QStringLiteral("Form6");
    case WindowId::Form7: return QStringLiteral("Form7");
    case WindowId::Form8: return QStringLiteral("Form8");
    case WindowId::Form9: return QStringLiteral("Form9");
    case WindowId::Form10: return QStringLiteral("Form10");
    }
    return {};
}

QString windowCaption(WindowId id, const TextTable& texts) {
    // Form2, Form33, Form7, Form8 and Form10 take the text of their key; Form5, Form6 and Form9
    // fall through to the fixed captions below.
    if (const int key = captionKey(id)) {
        return texts.text(key);
    }
    switch (id) {
    case WindowId::Form5: return QStringLiteral("Информация о композиции");
    case WindowId::Form6: return QStringLiteral("Quira");
    case WindowId::Form9: return QStringLiteral("О программе");
    default: return {};
    }
}

void WindowFactory::setMaker(WindowId id, Maker maker) {
    m_makers[slot(id)] = std::move(maker);
}

QWidget* WindowFactory::make(WindowId id, const TextTable& texts) const {
    QWidget* window = nullptr;
    // A maker that is empty and a maker that returns null both lead to the shell below.
    if (const Maker& maker = m_makers[slot(id)]) {
        window = maker();
    }
    if (!window) {
        window = new QWidget(nullptr, Qt::Window);
        window->resize(360, 240);
        window->setWindowTitle(windowCaption(id, texts));
    }
    // The object name is set on every window, made or shell, replacing any name the maker gave.
    window->setObjectName(windowObjectName(id));
    return window;
}

WindowFactory& windowFactory() {
    static WindowFactory factory;
    return factory;
}

SecondaryWindows::SecondaryWindows(const WindowFactory& factory, const TextTable& texts,
                                   const std::function<void(WindowId, QWidget*)>& created) {
    for (WindowId id : secondaryWindowOrder()) {
        m_windows[slot(id)].reset(factory.make(id, texts));
        if (created) {
            created(id, m_windows[slot(id)].get());
        }
    }
}

SecondaryWindows::~SecondaryWindows() = default;

QWidget* SecondaryWindows::window(WindowId id) const {
    return m_windows[slot(id)].get();
}

void SecondaryWindows::applyTexts(const TextTable& texts) {
    for (WindowId id : secondaryWindowOrder()) {
        // Only keyed captions follow the language; the built-in ones and any title a maker set
        // stay as they are.
        if (captionKey(id) != 0) {
            m_windows[slot(id)]->setWindowTitle(windowCaption(id, texts));
        }
    }
}

}  // namespace quira
