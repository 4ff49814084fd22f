#pragma once
// The windows the program creates once at start, after the main window and
// in this order: tag editor (Form2), delete-by-pattern (Form33), information
// panel (Form5), compact window (Form6), radio catalogue (Form7), settings
// (Form8), about (Form9), update (Form10). They are shown and hidden as
// needed and live until the program ends.
//
// A window that has no content yet is a plain shell with its caption. A real
// window replaces its shell by registering a maker in the WindowFactory
// before the main window is created (e.g. the information panel's own file
// calls windowFactory().setMaker(WindowId::Form5, ...)); the main window only
// ever sees QWidget pointers, so no header of a later window is needed here.
//
// UI thread only. Windows are top-level widgets owned by SecondaryWindows.

#include <QString>
#include <QWidget>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>

namespace quira {

class TextTable;

enum class WindowId { Form2, Form33, Form5, Form6, Form7, Form8, Form9, Form10 };
inline constexpr std::size_t kSecondaryWindowCount = 8;

// The creation order.
const std::array<WindowId, kSecondaryWindowCount>& secondaryWindowOrder();
// "Form2", "Form33", ...
QString windowObjectName(WindowId id);
// The caption of a window: from its text key where it has one, else built in.
QString windowCaption(WindowId id, const TextTable& texts);

class WindowFactory {
public:
    using Maker = std::function<QWidget*()>;
    void setMaker(WindowId id, Maker maker);
    // The registered maker's window, or an empty shell with its caption.
    QWidget* make(WindowId id, const TextTable& texts) const;

private:
    std::array<Maker, kSecondaryWindowCount> m_makers;
};

// The process's factory, filled before the windows are created.
WindowFactory& windowFactory();

class SecondaryWindows {
public:
    // Creates every window in order; `created` sees each as it is made.
    SecondaryWindows(const WindowFactory& factory, const TextTable& texts,
                     const std::function<void(WindowId, QWidget*)>& created = {});
    ~SecondaryWindows();
    SecondaryWindows(const SecondaryWindows&) = delete;
    SecondaryWindows& operator=(const SecondaryWindows&) = delete;

    QWidget* window(WindowId id) const;
    // Sets the captions again from the text table (after a language change).
    void applyTexts(const TextTable& texts);

private:
    std::array<std::unique_ptr<QWidget>, kSecondaryWindowCount> m_windows;
};

}  // namespace quira
