/*
 * Turns each message into a modal box with one OK button over the active window, its icon picked
 * from the style's icon bits.
 */
#include "app/shell/message_box_sink.h"

#include <QApplication>
#include <QMessageBox>

namespace quira {

void MessageBoxSink::showMessage(const QString& text, const QString& caption, int style) {
    // 48 is the warning icon; 16 stop, 32 question, 64 information.
    QMessageBox::Icon icon = QMessageBox::Warning;
    // Only the bits in 0xF0 count: style 52 masks to 48 and, like any unlisted value, keeps
    // Warning.
    switch (style & 0xF0) {
        case 16:
            icon = QMessageBox::Critical;
            break;
        case 32:
            icon = QMessageBox::Question;
            break;
        case 64:
            icon = QMessageBox::Information;
            break;
        default:
            break;
    }
    QMessageBox box(icon, caption, text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

}  // namespace quira
