#include "overlay.h"

#include "ui/first_focus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

namespace keywell::ui {

namespace {
const char* hostProperty = "keywellOverlayHost";
}

QWidget* overlayHost(QWidget* from) {
    for (QWidget* widget = from; widget != nullptr; widget = widget->parentWidget()) {
        if (widget->property(hostProperty).toBool())
            return widget;
    }
    return from != nullptr ? from->window() : nullptr;
}

void markOverlayHost(QWidget* host) {
    host->setProperty(hostProperty, true);
}

QWidget* homeOf(QWidget* anchor) {
    const QWidget* host = overlayHost(anchor);
    QWidget* widget = anchor;
    while (widget != nullptr && widget->parentWidget() != host)
        widget = widget->parentWidget();
    return widget;
}

Overlay::Overlay(QWidget* anchor) : QWidget(overlayHost(anchor)), _panel(new QWidget(this)) {
    _panel->setObjectName(QStringLiteral("overlay-panel"));
    _panel->setAttribute(Qt::WA_StyledBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    // Holds the keyboard only when none of its controls does; never a Tab stop of its own.
    setFocusPolicy(Qt::ClickFocus);
    parentWidget()->installEventFilter(this);
    // Content that grows (an error line appearing) gets room, not squeezed fields.
    _panel->installEventFilter(this);
    setGeometry(parentWidget()->rect());
    if (QWidget* home = homeOf(anchor); home != nullptr && home != this) {
        _home = home;
        connect(home, &QObject::destroyed, this, [this, home] {
            // Half destroyed by now: no keyboard goes there, nor to a control inside it.
            _home = nullptr;
            if (_returnFocus && (_returnFocus == home || home->isAncestorOf(_returnFocus)))
                _returnFocus = nullptr;
            finish(QString());
        });
    }
}

Overlay::~Overlay() {
    // Whoever awaits the overlay always hears its end, also when the host goes first.
    if (!_finished) {
        _finished = true;
        _result.complete(QString());
        emit finished(QString());
    }
}

QCoro::Task<QString> Overlay::exec() {
    layoutPanel();
    _returnFocus = QApplication::focusWidget();
    show();
    raise();
    // The keyboard starts in the first field, else on the first control.
    focusFirst(_panel);
    // Not a member after this point: the overlay may be gone when the result arrives.
    const Completion<QString> result = _result;
    co_return co_await result;
}

void Overlay::finish(const QString& result) {
    if (_finished)
        return;
    _finished = true;
    hide();
    // The keyboard goes back to where it was before the overlay opened.
    if (_returnFocus && _returnFocus->isVisible())
        _returnFocus->setFocus(Qt::OtherFocusReason);
    else if (_home && _home->isVisible())
        // The control is gone (a rebuilt row): the screen below takes the keyboard, not
        // whichever control comes first in the window (the lock button).
        _home->setFocus(Qt::OtherFocusReason);
    _result.complete(result);
    emit finished(result);
    deleteLater();
}

void Overlay::layoutPanel() {
    _panel->setGeometry(panelGeometry(rect()));
}

bool Overlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        layoutPanel();
    } else if (watched == _panel && event->type() == QEvent::LayoutRequest && isVisible()) {
        layoutPanel();
    }
    return QWidget::eventFilter(watched, event);
}

void Overlay::paintEvent(QPaintEvent*) {
    if (!_dimmed)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 140));
}

void Overlay::mousePressEvent(QMouseEvent* event) {
    if (!_panel->geometry().contains(event->position().toPoint()))
        finish(QString());
}

bool Overlay::focusNextPrevChild(bool next) {
    return moveFocusWithin(_panel, next);
}

void Overlay::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        finish(QString());
        return;
    }
    // The number block's Enter carries the keypad flag and counts as Enter.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        QWidget* focused = QApplication::focusWidget();
        // A field that leads on to another (a password and its repetition) takes Enter as Tab.
        if (focused != nullptr && _panel->isAncestorOf(focused) &&
            focused->property(enterMovesOnProperty).toBool()) {
            moveFocusWithin(_panel, true);
            return;
        }
        // Enter presses the focused button, else the panel's main (default) button.
        if (auto* button = qobject_cast<QAbstractButton*>(focused);
            button != nullptr && _panel->isAncestorOf(button)) {
            button->click();
            return;
        }
        for (QPushButton* button : _panel->findChildren<QPushButton*>()) {
            if (button->isDefault() && button->isVisible() && button->isEnabled()) {
                button->click();
                return;
            }
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace keywell::ui
