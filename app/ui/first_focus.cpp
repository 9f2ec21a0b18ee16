#include "ui/first_focus.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace keywell::ui {

namespace {

bool takesTab(const QWidget* widget, const QWidget* container, const QWidget* skip) {
    return container->isAncestorOf(widget) && widget->isVisible() && widget->isEnabled() &&
           (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
           (skip == nullptr || (skip != widget && !skip->isAncestorOf(widget)));
}

bool isTextField(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(widget) != nullptr ||
           qobject_cast<const QTextEdit*>(widget) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(widget) != nullptr;
}

} // namespace

QWidget* firstFocusTarget(QWidget* container, const QWidget* skip) {
    QWidget* firstControl = nullptr;
    for (QWidget* widget = container->nextInFocusChain(); widget != container;
         widget = widget->nextInFocusChain()) {
        if (!takesTab(widget, container, skip))
            continue;
        if (isTextField(widget))
            return widget;
        if (firstControl == nullptr)
            firstControl = widget;
    }
    return firstControl;
}

bool moveFocusWithin(QWidget* layer, bool next) {
    QWidget* focused = QApplication::focusWidget();
    QWidget* start = focused != nullptr && layer->isAncestorOf(focused) ? focused : layer;
    // The focus chain is a ring through the whole window: one turn at most.
    for (QWidget* widget = next ? start->nextInFocusChain() : start->previousInFocusChain();
         widget != start;
         widget = next ? widget->nextInFocusChain() : widget->previousInFocusChain()) {
        if (takesTab(widget, layer, nullptr)) {
            widget->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true;
}

void focusFirst(QWidget* container, const QWidget* skip) {
    QWidget* target = firstFocusTarget(container, skip);
    (target != nullptr ? target : container)->setFocus(Qt::OtherFocusReason);
}

} // namespace keywell::ui
