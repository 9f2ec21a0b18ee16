/*
 * Installs one application-wide event filter that turns a plain Return or Enter press into a
 * click. The press must land on the focused, enabled, visible button inside a given root or its
 * window. Any other key, a modifier, an auto-repeat, or a focus on something that is not a button
 * passes through untouched.
 */
#include "ui/enter_presses.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

namespace keywell::ui {

namespace {

class EnterPresses final : public QObject {
public:
    // Parented to root, so the filter is deleted with it; _root is a QPointer and goes null if
    // root is destroyed first.
    explicit EnterPresses(QWidget* root) : QObject(root), _root(root) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad modifier is masked out, so the keypad's Enter counts as a plain press.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || key->isAutoRepeat())
            return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (button == nullptr || button != QApplication::focusWidget() || !button->isEnabled() ||
            !button->isVisible() || !_root)
            return false;
        // This app's controls only: its root (also inside the magnifier) and the window around it.
        if (!_root->isAncestorOf(button) && !_root->window()->isAncestorOf(button))
            return false;
        button->click();
        // Returning true consumes the press, so the button does not handle it a second time.
        return true;
    }

private:
    QPointer<QWidget> _root;
};

} // namespace

void installEnterPresses(QWidget* root) {
    qApp->installEventFilter(new EnterPresses(root));
}

} // namespace keywell::ui
