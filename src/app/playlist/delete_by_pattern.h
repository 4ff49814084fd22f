#pragma once
// Form33, "Удаление по шаблону": removes the entries of the playlist that
// match (or do not match) a text and a duration. Shown without blocking the
// main window, 20 pixels right of and below its top-left corner.
//
// "Применить" keeps a snapshot of the playlist the first time and then
// removes; "Отмена" puts the snapshot back and closes; "OK" (hidden) forgets
// the snapshot and closes. Closing by the title bar keeps the snapshot for a
// later "Отмена". The rules live in core/playlist/playlist_edit.h.
//
// UI thread. The playlist must outlive the window.

#include <QWidget>

#include "core/playlist/playlist_edit.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimeEdit;

namespace quira {

class Form33 final : public QWidget {
    Q_OBJECT
public:
    explicit Form33(TM3UList& playlist, QWidget* parent = nullptr);

    // Shows the window beside `mainWindow` (or where it was without one).
    void showBeside(const QWidget* mainWindow);
    // The criteria as the controls stand.
    DeletePattern pattern() const;
    bool snapshotSaved() const { return m_logic.saved(); }

    // The controls, for the main window's skin and for tests.
    QRadioButton* keepMatching = nullptr;    // "Удалить все кроме шаблона"
    QRadioButton* removeMatching = nullptr;  // "Удалить все по шаблону"
    QCheckBox* useText = nullptr;            // "Содержит строку:"
    QLineEdit* text = nullptr;
    QCheckBox* useDuration = nullptr;  // "Продолжительность:"
    QComboBox* comparison = nullptr;   // "Больше чем" / "Меньше чем"
    QTimeEdit* limit = nullptr;
    QPushButton* applyButton = nullptr;   // "Применить"
    QPushButton* cancelButton = nullptr;  // "Отмена"
    QPushButton* okButton = nullptr;      // "OK", not shown

private:
    void apply();
    void cancel();
    void ok();

    TM3UList& m_playlist;
    DeleteByPattern m_logic;
};

}  // namespace quira
