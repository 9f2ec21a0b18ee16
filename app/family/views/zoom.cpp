#include "family/views/zoom.h"

#include "family/views/places_host.h"
#include "family/views/zoom_accessible.h"
#include "ui/hud_colors.h"
#include "ui/icons.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace keywell {

namespace {

// One wheel notch (120) magnifies by 2^(1/4): four notches double.
constexpr double wheelUnitsPerDoubling = 480.0;
constexpr double keyStep = 1.25;
// Only above this is the view "magnified": the reset pill shows and panning is on.
constexpr double magnifiedAbove = 1.01;
// Smaller changes of the transformation do not change the layers.
constexpr double followThreshold = 0.01;

// The graphics view: keys that the content leaves unused move the view only while panning is
// allowed (the plain view would scroll with them at any magnification).
class MagnifierView final : public QGraphicsView {
public:
    MagnifierView(QGraphicsScene* scene, const OlvaZoom* zoom, QWidget* parent)
        : QGraphicsView(scene, parent), _zoom(zoom) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        QCoreApplication::sendEvent(scene(), event);
        if (!event->isAccepted() && _zoom->panning())
            QAbstractScrollArea::keyPressEvent(event);
    }

private:
    const OlvaZoom* _zoom;
};

QString scrollBarStyle() {
    // The root's dark look does not reach the view around it: its scroll bars get the same.
    return QStringLiteral(
               "QScrollBar:vertical { background: %1; width: 10px; margin: 2px; }"
               "QScrollBar:horizontal { background: %1; height: 10px; margin: 2px; }"
               "QScrollBar::handle { background: %2; border-radius: 4px; min-height: 30px;"
               " min-width: 30px; }"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"
               "QAbstractScrollArea::corner { background: %1; }"
               "QGraphicsView { background: %1; border: none; }")
        .arg(QColor::fromRgba(hud::page).name(), QColor::fromRgba(hud::outline).name());
}

} // namespace

OlvaZoom::OlvaZoom(QWidget* child, QWidget* parent)
    : QWidget(parent), _child(child != nullptr ? child : new QWidget), _view(nullptr),
      _resetButton(new QPushButton(this)) {
    installOlvaZoomAccessibility();
    setObjectName(QStringLiteral("olva-zoom"));
    _child->setParent(this);
    _child->move(0, 0);

    _resetButton->setObjectName(QStringLiteral("olva-zoom-reset"));
    _resetButton->setCursor(Qt::PointingHandCursor);
    _resetButton->setFocusPolicy(Qt::NoFocus);
    _resetButton->setFixedHeight(34);
    _resetButton->setIcon(ui::hudIcon(ui::Icon::Search, Qt::white, 16));
    _resetButton->setIconSize(QSize(16, 16));
    _resetButton->setStyleSheet(
        QStringLiteral("QPushButton { background: rgba(0, 0, 0, 184); color: #FFFFFF; border: none;"
                       " border-radius: 17px; padding: 0 14px; font-weight: 700; }"
                       "QPushButton:hover { background: rgba(0, 0, 0, 215); }"));
    auto* shadow = new QGraphicsDropShadowEffect(_resetButton);
    shadow->setBlurRadius(14);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 110));
    _resetButton->setGraphicsEffect(shadow);
    _resetButton->hide();
    connect(_resetButton, &QPushButton::clicked, this, &OlvaZoom::reset);

    const auto shortcut = [this](const QKeySequence& keys, auto action) {
        auto* sc = new QShortcut(keys, this);
        sc->setContext(Qt::WindowShortcut);
        connect(sc, &QShortcut::activated, this, action);
    };
    const auto centre = [this] {
        return QRectF(rect()).center();
    };
    shortcut(QKeySequence::ZoomIn, [this, centre] { zoomAt(keyStep, centre()); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this, centre] { zoomAt(keyStep, centre()); });
    shortcut(QKeySequence::ZoomOut, [this, centre] { zoomAt(1.0 / keyStep, centre()); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_0), [this] { reset(); });

    // Wheel and pinch reach the control under the pointer first (a list would scroll with
    // them), so the zoom gestures are taken before any widget sees them.
    qApp->installEventFilter(this);
    // A control reached by the keyboard while magnified is brought into view.
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { _keepFocusVisible(now); });
}

OlvaZoom::~OlvaZoom() {
    qApp->removeEventFilter(this);
    // Deleting the children below moves the focus, and the application's focus signal must not
    // reach this object once it is only a QWidget.
    disconnect(qApp, nullptr, this, nullptr);
}

QWidget* OlvaZoom::builder(QWidget* pageStack, QWidget* parent) {
    return new OlvaPlacesHost(new OlvaZoom(pageStack), parent);
}

double OlvaZoom::transformScale() const {
    if (_view == nullptr)
        return 1.0;
    const QTransform m = _view->transform();
    return std::max(std::hypot(m.m11(), m.m12()), std::hypot(m.m21(), m.m22()));
}

bool OlvaZoom::panning() const {
    return _scale > magnifiedAbove;
}

bool OlvaZoom::isEmbedded() const {
    return _proxy != nullptr && _proxy->widget() == _child;
}

void OlvaZoom::zoomAt(double factor, QPointF point) {
    if (!(factor > 0.0) || !std::isfinite(factor))
        return;
    _setMagnification(transformScale() * factor, point);
}

void OlvaZoom::reset() {
    if (_view != nullptr) {
        _view->setTransform(QTransform());
        _view->horizontalScrollBar()->setValue(_view->horizontalScrollBar()->minimum());
        _view->verticalScrollBar()->setValue(_view->verticalScrollBar()->minimum());
    }
    _follow();
    _embed(false);
}

QPointF OlvaZoom::childToZoom(QPointF childPoint) const {
    if (!isEmbedded())
        return _child->mapTo(this, childPoint);
    const QPointF inViewport = _view->viewportTransform().map(_proxy->mapToScene(childPoint));
    return _view->viewport()->mapTo(this, inViewport);
}

void OlvaZoom::_setMagnification(double scale, QPointF point) {
    scale = std::clamp(scale, minScale, maxScale);
    // Steps up and back down do not always land on 1 exactly; 100 % means no embedding.
    if (std::abs(scale - 1.0) < 1e-6)
        scale = 1.0;
    if (scale != 1.0)
        _embed(true);
    if (_view != nullptr) {
        // The point of the content under the pointer stays under it.
        const QPointF inViewport = _view->viewport()->mapFrom(this, point);
        const QPointF anchor = _view->viewportTransform().inverted().map(inViewport);
        _view->setTransform(QTransform::fromScale(scale, scale));
        const QPointF moved = _view->viewportTransform().map(anchor) - inViewport;
        QScrollBar* horizontal = _view->horizontalScrollBar();
        QScrollBar* vertical = _view->verticalScrollBar();
        horizontal->setValue(horizontal->value() + qRound(moved.x()));
        vertical->setValue(vertical->value() + qRound(moved.y()));
    }
    _follow();
    if (scale == 1.0)
        reset();
}

void OlvaZoom::_embed(bool on) {
    if (on == isEmbedded())
        return;
    // Moving the child between this widget and the scene takes the keyboard focus from it.
    QPointer<QWidget> inner = _child->focusWidget();
    QWidget* focused = QApplication::focusWidget();
    const bool hadFocus =
        focused != nullptr && (focused == _child || _child->isAncestorOf(focused) ||
                               (_view != nullptr && focused == _view));
    if (on) {
        if (_view == nullptr) {
            auto* scene = new QGraphicsScene(this);
            scene->setItemIndexMethod(QGraphicsScene::NoIndex);
            _view = new MagnifierView(scene, this, this);
            _view->setObjectName(QStringLiteral("olva-zoom-view"));
            _view->setFrameShape(QFrame::NoFrame);
            _view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            _view->setTransformationAnchor(QGraphicsView::NoAnchor);
            _view->setResizeAnchor(QGraphicsView::NoAnchor);
            _view->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                                  QPainter::SmoothPixmapTransform);
            _view->setOptimizationFlags(QGraphicsView::DontSavePainterState);
            _view->setBackgroundBrush(Qt::NoBrush);
            _view->setFocusPolicy(Qt::StrongFocus);
            _view->setStyleSheet(scrollBarStyle());
            _proxy = new QGraphicsProxyWidget;
            scene->addItem(_proxy);
        }
        // Embedded widgets are windows of their own; the proxy maps every event into it.
        _child->setParent(nullptr);
        _proxy->setWidget(_child);
        _proxy->setPos(0, 0);
        _fitChild();
        _view->show();
        _child->show();
        adoptEmbeddedRoot(_child);
        _relayout();
        if (hadFocus)
            _view->setFocus(Qt::OtherFocusReason);
    } else {
        _proxy->setWidget(nullptr);
        _child->setParent(this);
        _view->hide();
        _fitChild();
        _child->show();
        _relayout();
    }
    _resetButton->raise();
    if (hadFocus && inner)
        inner->setFocus(Qt::OtherFocusReason);
}

void OlvaZoom::_follow() {
    const double current = transformScale();
    if (std::abs(current - _scale) <= followThreshold)
        return;
    _scale = current;
    _relayout();
    emit scaleChanged(_scale);
}

void OlvaZoom::_relayout() {
    const bool magnified = panning();
    if (_view != nullptr) {
        _view->setDragMode(magnified ? QGraphicsView::ScrollHandDrag : QGraphicsView::NoDrag);
        const Qt::ScrollBarPolicy bars = magnified ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
        _view->setHorizontalScrollBarPolicy(bars);
        _view->setVerticalScrollBarPolicy(bars);
        // A disabled scroll bar takes no wheel: unmagnified, the wheel never moves the view.
        _view->horizontalScrollBar()->setEnabled(magnified);
        _view->verticalScrollBar()->setEnabled(magnified);
    }
    if (!magnified) {
        _resetButton->hide();
        return;
    }
    // Rounded to the nearest whole percent; the magnification is first cut to six decimals, so
    // that 2.345 reached as 1 + 1.345 (2.34499999...) still reads 235.
    const double percent = std::round(_scale * 1e8) / 1e6;
    _resetButton->setText(QString::number(qRound(percent)) + QStringLiteral("%  \u2192  100%"));
    _resetButton->adjustSize();
    _placeResetButton();
    _resetButton->show();
    _resetButton->raise();
}

void OlvaZoom::_placeResetButton() {
    const QRect area =
        _view != nullptr && _view->isVisible()
            ? QRect(_view->viewport()->mapTo(this, QPoint(0, 0)), _view->viewport()->size())
            : rect();
    _resetButton->move(area.right() + 1 - _resetButton->width() - 10, area.top() + 6);
}

void OlvaZoom::_fitChild() {
    if (isEmbedded()) {
        _view->setGeometry(rect());
        _child->resize(size());
        _view->scene()->setSceneRect(QRectF(QPointF(0, 0), QSizeF(size())));
    } else {
        _child->setGeometry(rect());
    }
}

void OlvaZoom::_keepFocusVisible(QWidget* focused) {
    if (!panning() || !isEmbedded() || focused == nullptr || !_child->isAncestorOf(focused))
        return;
    const QRect inChild(focused->mapTo(_child, QPoint(0, 0)), focused->size());
    _view->ensureVisible(_proxy->mapRectToScene(QRectF(inChild)), 24, 24);
}

bool OlvaZoom::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Scroll bars come and go with the magnification; the pill keeps to the visible corner.
    if (type == QEvent::Resize && _view != nullptr && watched == _view->viewport())
        _placeResetButton();
    if ((type == QEvent::Wheel || type == QEvent::NativeGesture) && watched->isWidgetType() &&
        _zoomGesture(static_cast<QWidget*>(watched), event))
        return true;
    return QWidget::eventFilter(watched, event);
}

bool OlvaZoom::_zoomGesture(QWidget* receiver, QEvent* event) {
    // Embedded, the view's viewport gets the window's events and hands them on to the child;
    // otherwise they go straight to the control in the child.
    const bool ours = isEmbedded() ? receiver == _view->viewport()
                                   : receiver == _child || _child->isAncestorOf(receiver);
    if (!ours)
        return false;
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (!(wheel->modifiers() & Qt::ControlModifier))
            return false;
        const QPoint delta = wheel->angleDelta();
        const int units = delta.y() != 0 ? delta.y() : delta.x();
        if (units != 0)
            zoomAt(std::pow(2.0, units / wheelUnitsPerDoubling),
                   receiver->mapTo(this, wheel->position()));
        wheel->accept();
        return true;
    }
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() != Qt::ZoomNativeGesture)
        return false;
    zoomAt(1.0 + gesture->value(), receiver->mapTo(this, gesture->position()));
    gesture->accept();
    return true;
}

void OlvaZoom::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _fitChild();
    _placeResetButton();
}

} // namespace keywell
