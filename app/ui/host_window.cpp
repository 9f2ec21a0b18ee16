/*
 * Walks out through graphics-scene embeddings to the top-level window that shows a widget. It
 * stops at the first window that has no proxy, no scene, or a scene with no views.
 */
#include "ui/host_window.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QWidget>

namespace keywell::ui {

QWidget* hostWindow(QWidget* widget) {
    QWidget* top = widget != nullptr ? widget->window() : nullptr;
    while (top != nullptr) {
        const QGraphicsProxyWidget* proxy = top->graphicsProxyWidget();
        if (proxy == nullptr || proxy->scene() == nullptr || proxy->scene()->views().isEmpty())
            break;
        // When a scene has several views, the first view's window is taken.
        top = proxy->scene()->views().constFirst()->window();
    }
    return top;
}

} // namespace keywell::ui
