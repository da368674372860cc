// Enter as Tab, Ctrl+K and the keypad's decimal comma for the program's forms.
#include "key_handling.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace orvan::gui {

// Parented to the window, so it is deleted with it. Controls created after construction are not
// watched.
FormKeys::FormKeys(QWidget* window, Options options)
    : QObject(window), window_(window), options_(std::move(options)) {
    window->installEventFilter(this);
    for (QWidget* child : window->findChildren<QWidget*>()) child->installEventFilter(this);
}

// Returning true consumes the key. Ctrl+K is consumed only when `on_ctrl_k` is set; otherwise it
// passes on to the control.
bool FormKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;

    if (key->key() == Qt::Key_K && (key->modifiers() & Qt::ControlModifier)) {
        if (!options_.on_ctrl_k) return false;
        options_.on_ctrl_k();
        return true;
    }
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        !(key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))) {
        // A push button is clicked. Anything else, a checkable box included, receives a
        // synthesized Tab and so moves along the tab order.
        if (auto* button = qobject_cast<QAbstractButton*>(widget); button && !button->isCheckable()) {
            button->click();
        } else {
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QApplication::sendEvent(widget, &tab);
        }
        return true;
    }
    // The keypad's "." or "," is replaced by a "," sent to the same control, whatever the keyboard
    // layout's decimal key would type.
    if (options_.keypad_comma && (key->modifiers() & Qt::KeypadModifier) &&
        (key->key() == Qt::Key_Period || key->key() == Qt::Key_Comma)) {
        QKeyEvent comma(QEvent::KeyPress, Qt::Key_Comma, Qt::NoModifier, QStringLiteral(","));
        QApplication::sendEvent(widget, &comma);
        return true;
    }
    return false;
}

} // namespace orvan::gui
