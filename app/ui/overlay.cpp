#include "overlay.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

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

Overlay::Overlay(QWidget* anchor) : QWidget(overlayHost(anchor)), _panel(new QWidget(this)) {
    _panel->setObjectName(QStringLiteral("overlay-panel"));
    _panel->setAttribute(Qt::WA_StyledBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    parentWidget()->installEventFilter(this);
    setGeometry(parentWidget()->rect());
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
    show();
    raise();
    setFocus();
    // Not a member after this point: the overlay may be gone when the result arrives.
    const Completion<QString> result = _result;
    co_return co_await result;
}

void Overlay::finish(const QString& result) {
    if (_finished)
        return;
    _finished = true;
    hide();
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
    }
    return QWidget::eventFilter(watched, event);
}

void Overlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 140));
}

void Overlay::mousePressEvent(QMouseEvent* event) {
    if (!_panel->geometry().contains(event->position().toPoint()))
        finish(QString());
}

void Overlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        finish(QString());
    else
        QWidget::keyPressEvent(event);
}

} // namespace keywell::ui
