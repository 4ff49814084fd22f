/*
 * Builds a tool window whose radio buttons, checkboxes, text field, comparison box and time edit
 * are read into a DeletePattern, and hands that pattern to a DeleteByPattern object (m_logic)
 * together with the playlist, which the window holds by reference. Apply reads the controls afresh
 * on every click. Cancel and OK only call the logic and close the window. Whether a snapshot
 * exists is kept by m_logic, not by the window.
 */
#include "app/playlist/delete_by_pattern.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace quira {

Form33::Form33(TM3UList& playlist, QWidget* parent)
    : QWidget(parent, Qt::Tool), m_playlist(playlist) {
    setObjectName(QStringLiteral("Form33"));
    setWindowTitle(QStringLiteral("Удаление по шаблону"));

    auto* action = new QGroupBox(QStringLiteral("Действие"), this);
    keepMatching = new QRadioButton(QStringLiteral("Удалить все кроме шаблона"), action);
    removeMatching = new QRadioButton(QStringLiteral("Удалить все по шаблону"), action);
    // The two radio buttons share a parent, so Qt keeps just one checked; a form left untouched
    // therefore reads as action 1.
    removeMatching->setChecked(true);
    auto* actionLayout = new QVBoxLayout(action);
    actionLayout->addWidget(keepMatching);
    actionLayout->addWidget(removeMatching);

    auto* patternBox = new QGroupBox(QStringLiteral("Шаблон"), this);
    useText = new QCheckBox(QStringLiteral("Содержит строку:"), patternBox);
    text = new QLineEdit(patternBox);
    useDuration = new QCheckBox(QStringLiteral("Продолжительность:"), patternBox);
    comparison = new QComboBox(patternBox);
    // The item order matters: pattern() treats index 0 as "more than".
    comparison->addItems({QStringLiteral("Больше чем"), QStringLiteral("Меньше чем")});
    // The time edit starts at zero, and with this format its value stays within one day, so
    // limitSeconds ranges from 0 to 86399.
    limit = new QTimeEdit(QTime(0, 0, 0), patternBox);
    limit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    auto* durationRow = new QHBoxLayout;
    durationRow->addWidget(comparison);
    durationRow->addWidget(limit);
    auto* patternLayout = new QVBoxLayout(patternBox);
    patternLayout->addWidget(useText);
    patternLayout->addWidget(text);
    patternLayout->addWidget(useDuration);
    patternLayout->addLayout(durationRow);

    applyButton = new QPushButton(QStringLiteral("Применить"), this);
    cancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    okButton = new QPushButton(QStringLiteral("OK"), this);
    // Invisible, so ok() is reached only by a click made in code through the public member.
    okButton->setVisible(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(applyButton);
    buttons->addWidget(cancelButton);
    buttons->addWidget(okButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(action);
    layout->addWidget(patternBox);
    layout->addLayout(buttons);

    connect(applyButton, &QPushButton::clicked, this, &Form33::apply);
    connect(cancelButton, &QPushButton::clicked, this, &Form33::cancel);
    connect(okButton, &QPushButton::clicked, this, &Form33::ok);
}

void Form33::showBeside(const QWidget* mainWindow) {
    if (mainWindow != nullptr) {
        // Without a main window the position stays where it was.
        move(mainWindow->frameGeometry().topLeft() + QPoint(20, 20));
    }
    show();
    // Brings the window to the front when it is already open behind others.
    raise();
}

DeletePattern Form33::pattern() const {
    DeletePattern p;
    // 0 keeps the matching entries, 1 removes them.
    p.action = keepMatching->isChecked() ? 0 : 1;
    p.useText = useText->isChecked();
    p.text = text->text();
    p.useDuration = useDuration->isChecked();
    p.moreThan = comparison->currentIndex() == 0;
    // Seconds since midnight, for example 00:03:30 gives 210.
    p.limitSeconds = QTime(0, 0).secsTo(limit->time());
    return p;
}

void Form33::apply() {
    m_logic.Apply(m_playlist, pattern());
}

void Form33::cancel() {
    // The playlist is passed so the logic can put its snapshot back before the window closes.
    m_logic.Cancel(m_playlist);
    close();
}

void Form33::ok() {
    m_logic.Ok();
    close();
}

}  // namespace quira
