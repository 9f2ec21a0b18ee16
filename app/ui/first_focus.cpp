#include "ui/first_focus.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>

namespace keywell::ui {

namespace {

bool takesTab(const QWidget* widget, const QWidget* container, const QWidget* skip) {
    return container->isAncestorOf(widget) && widget->isVisible() && widget->isEnabled() &&
           (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
           widget->focusProxy() == nullptr &&
           (skip == nullptr || (skip != widget && !skip->isAncestorOf(widget)));
}

bool isTextField(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(widget) != nullptr ||
           qobject_cast<const QTextEdit*>(widget) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(widget) != nullptr;
}

} // namespace

QList<QWidget*> tabStopsInReadingOrder(QWidget* container, const QWidget* skip) {
    // A stop is a control, or a scrolling area with the controls in it: those keep their own
    // order inside it, by where they are in its content, and the area takes its place by where
    // it shows. (By their own places, controls scrolled out of sight below the area would come
    // after what lies below it, and one scrolled into view would then move before it.)
    struct Stop {
        QWidget* widget;
        QScrollArea* area;
        QRect rect;
        bool lineOfItsOwn = false;
    };
    QList<Stop> stops;
    QList<QWidget*> controls;
    for (QWidget* widget : container->findChildren<QWidget*>()) {
        if (!takesTab(widget, container, skip))
            continue;
        controls.append(widget);
        QScrollArea* area = nullptr;
        for (QWidget* parent = widget->parentWidget(); parent != nullptr && parent != container;
             parent = parent->parentWidget()) {
            auto* scroll = qobject_cast<QScrollArea*>(parent);
            if (scroll != nullptr && scroll->widget() != nullptr &&
                scroll->widget()->isAncestorOf(widget))
                area = scroll;
        }
        if (area == nullptr) {
            stops.append(
                {widget, nullptr, QRect(widget->mapTo(container, QPoint(0, 0)), widget->size())});
        } else if (std::none_of(stops.cbegin(), stops.cend(),
                                [area](const Stop& stop) { return stop.area == area; })) {
            const QWidget* viewport = area->viewport();
            stops.append({nullptr, area,
                          QRect(viewport->mapTo(container, QPoint(0, 0)), viewport->size()), true});
        }
    }
    // A control that holds controls of its own (the keypad, which takes typed digits, around its
    // keys) is a line by itself: as one tall line it would take its keys in column by column.
    for (Stop& stop : stops) {
        if (stop.widget != nullptr)
            stop.lineOfItsOwn =
                std::any_of(controls.cbegin(), controls.cend(), [&](const QWidget* other) {
                    return other != stop.widget && stop.widget->isAncestorOf(other);
                });
    }
    std::stable_sort(stops.begin(), stops.end(),
                     [](const Stop& a, const Stop& b) { return a.rect.top() < b.rect.top(); });
    QList<QWidget*> ordered;
    ordered.reserve(controls.size());
    for (qsizetype start = 0; start < stops.size();) {
        // One line: the topmost control left and every control whose middle lies within it, or
        // that starts above its middle (a taller control beside a small one).
        const QRect first = stops[start].rect;
        qsizetype end = start + 1;
        while (!stops[start].lineOfItsOwn && end < stops.size() && !stops[end].lineOfItsOwn &&
               (stops[end].rect.center().y() <= first.bottom() ||
                stops[end].rect.top() <= first.center().y()))
            ++end;
        std::stable_sort(
            stops.begin() + start, stops.begin() + end,
            [](const Stop& a, const Stop& b) { return a.rect.left() < b.rect.left(); });
        for (qsizetype i = start; i < end; ++i) {
            if (stops[i].area != nullptr)
                ordered.append(tabStopsInReadingOrder(stops[i].area->widget(), skip));
            else
                ordered.append(stops[i].widget);
        }
        start = end;
    }
    return ordered;
}

QWidget* firstFocusTarget(QWidget* container, const QWidget* skip) {
    const QList<QWidget*> stops = tabStopsInReadingOrder(container, skip);
    for (QWidget* widget : stops) {
        if (isTextField(widget))
            return widget;
    }
    return stops.isEmpty() ? nullptr : stops.first();
}

bool moveFocusWithin(QWidget* layer, bool next) {
    const QList<QWidget*> stops = tabStopsInReadingOrder(layer);
    if (stops.isEmpty())
        return true;
    QWidget* focused = QApplication::focusWidget();
    const qsizetype at = stops.indexOf(focused);
    qsizetype target = 0;
    if (at < 0 && focused != nullptr && layer->isAncestorOf(focused)) {
        // The keyboard is on a screen or card itself: Tab goes to its first control, Shift+Tab
        // to the control before it.
        qsizetype inside = -1;
        for (qsizetype i = 0; i < stops.size() && inside < 0; ++i) {
            if (focused->isAncestorOf(stops[i]))
                inside = i;
        }
        if (inside < 0)
            target = next ? 0 : stops.size() - 1;
        else
            target = next ? inside : (inside + stops.size() - 1) % stops.size();
    } else if (at < 0)
        target = next ? 0 : stops.size() - 1;
    else
        target = (at + (next ? 1 : stops.size() - 1)) % stops.size();
    QWidget* widget = stops[target];
    widget->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // A control further down a scrolling list comes into sight.
    for (QWidget* parent = widget->parentWidget(); parent != nullptr && parent != layer;
         parent = parent->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(parent))
            scroll->ensureWidgetVisible(widget, 20, 20);
    }
    return true;
}

void focusFirst(QWidget* container, const QWidget* skip) {
    QWidget* target = firstFocusTarget(container, skip);
    (target != nullptr ? target : container)->setFocus(Qt::OtherFocusReason);
}

} // namespace keywell::ui
