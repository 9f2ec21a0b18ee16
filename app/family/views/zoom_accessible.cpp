/*
 * Gives the zoom and the root embedded in it accessibility interfaces, so a screen reader reaches
 * the root through the zoom. zoomEmbedding finds the OlvaZoom whose scene shows a given window
 * through its proxy. The factory uses it to give that root an interface whose parent is the zoom,
 * while the zoom's interface lists the root and, while visible, the reset pill as its children.
 */
#include "family/views/zoom_accessible.h"

#include "family/views/zoom.h"

#include <QAccessibleWidget>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPushButton>

namespace keywell {

namespace {

// Only a window can sit in a proxy. A view whose parent zoom holds a different child is skipped,
// so a scene shown elsewhere yields null.
OlvaZoom* zoomEmbedding(QWidget* widget) {
    if (widget == nullptr || !widget->isWindow())
        return nullptr;
    const QGraphicsProxyWidget* proxy = widget->graphicsProxyWidget();
    if (proxy == nullptr || proxy->scene() == nullptr)
        return nullptr;
    for (QGraphicsView* view : proxy->scene()->views()) {
        if (auto* zoom = qobject_cast<OlvaZoom*>(view->parentWidget());
            zoom != nullptr && zoom->child() == widget)
            return zoom;
    }
    return nullptr;
}

// The zoom: its children are the root (embedded or not) and, while shown, the reset pill; the
// graphics view in between is left out.
class ZoomAccessible final : public QAccessibleWidget {
public:
    explicit ZoomAccessible(OlvaZoom* zoom) : QAccessibleWidget(zoom, QAccessible::Pane) {}

    int childCount() const override { return int(_children().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> children = _children();
        if (index < 0 || index >= children.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(children.at(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr)
            return -1;
        return int(_children().indexOf(qobject_cast<QWidget*>(child->object())));
    }

private:
    // The root is always index 0 and the pill index 1, only while visible, so childCount, child
    // and indexOfChild agree at each moment.
    QList<QWidget*> _children() const {
        auto* zoom = static_cast<OlvaZoom*>(widget());
        QList<QWidget*> children{zoom->child()};
        if (zoom->resetButton()->isVisible())
            children.append(zoom->resetButton());
        return children;
    }
};

// The embedded root: its parent is the view instead of the application.
class EmbeddedRootAccessible final : public QAccessibleWidget {
public:
    explicit EmbeddedRootAccessible(QWidget* root) : QAccessibleWidget(root, QAccessible::Client) {}

    QAccessibleInterface* parent() const override {
        if (OlvaZoom* zoom = zoomEmbedding(widget()); zoom != nullptr)
            return QAccessible::queryAccessibleInterface(zoom);
        return QAccessibleWidget::parent();
    }
};

// Qt asks with each class name up the hierarchy. Returning null lets it fall back to the stock
// interface for widgets that are neither the zoom nor an embedded root.
QAccessibleInterface* zoomAccessibleFactory(const QString& className, QObject* object) {
    if (auto* zoom = qobject_cast<OlvaZoom*>(object);
        zoom != nullptr && className == QLatin1String(OlvaZoom::staticMetaObject.className()))
        return new ZoomAccessible(zoom);
    auto* widget = qobject_cast<QWidget*>(object);
    // Asked with the most derived class name first, so the root keeps its own identity.
    if (widget != nullptr && className == QLatin1String(widget->metaObject()->className()) &&
        zoomEmbedding(widget) != nullptr)
        return new EmbeddedRootAccessible(widget);
    return nullptr;
}

} // namespace

// An interface that is already an EmbeddedRootAccessible is kept. Any other is dropped by its id,
// so the next query builds one through the factory.
void adoptEmbeddedRoot(QWidget* root) {
    QAccessibleInterface* current = QAccessible::queryAccessibleInterface(root);
    if (current != nullptr && dynamic_cast<EmbeddedRootAccessible*>(current) == nullptr)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(current));
}

void installOlvaZoomAccessibility() {
    // The function-local static runs the lambda once, so repeated calls install the factory only
    // once.
    static const bool installed = [] {
        QAccessible::installFactory(zoomAccessibleFactory);
        return true;
    }();
    (void)installed;
}

} // namespace keywell
