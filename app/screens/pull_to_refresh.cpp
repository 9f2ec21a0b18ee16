/*
 * Turns left-button drags and upward wheel turns on a scroll area's viewport into a pull progress
 * from 0 to 1, and into a refresh request. Both paths feed _report, which clamps the value and
 * emits pulled only when it changes. A drag ends on release. A wheel pull ends when it reaches
 * wheelDistance, on a turn down or away from the top, or after a pause. Progress goes back to 0
 * before triggered is emitted.
 */
#include "screens/pull_to_refresh.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

namespace keywell {

namespace {
// Wheel turns further apart than this start a new pull.
constexpr int wheelPauseMs = 700;
} // namespace

PullToRefresh::PullToRefresh(QAbstractScrollArea* area)
    : QObject(area), _area(area), _viewport(area->viewport()) {
    _viewport->installEventFilter(this);
    _wheelPause.setSingleShot(true);
    _wheelPause.setInterval(wheelPauseMs);
    connect(&_wheelPause, &QTimer::timeout, this, [this] {
        _wheel = 0;
        _report(0);
    });
}

bool PullToRefresh::_atTop() const {
    const QScrollBar* bar = _area->verticalScrollBar();
    return bar == nullptr || bar->value() <= bar->minimum();
}

void PullToRefresh::_report(double progress) {
    progress = std::clamp(progress, 0.0, 1.0);
    if (progress == _progress)
        return;
    _progress = progress;
    emit pulled(progress);
}

bool PullToRefresh::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _viewport)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && _atTop()) {
            _dragging = true;
            _dragStart = mouse->globalPosition();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Downward travel is divided by dragDistance, so 45 pixels down gives 0.5; moving above
        // the start gives a negative value that _report clamps to 0.
        if (_dragging && (mouse->buttons() & Qt::LeftButton))
            _report((mouse->globalPosition().y() - _dragStart.y()) / dragDistance);
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (_dragging && mouse->button() == Qt::LeftButton) {
            _dragging = false;
            // Read before _report(0) resets _progress, so only a pull that had reached 1 at
            // release triggers.
            const bool complete = _progress >= 1.0;
            _report(0);
            if (complete)
                emit triggered();
        }
        break;
    }
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const int up = wheel->angleDelta().y();
        if (up <= 0 || !_atTop()) {
            _wheelPause.stop();
            _wheel = 0;
            _report(0);
            break;
        }
        _wheelPause.start();
        _wheel += up;
        // A notch is usually 120, so two notches report 240/360, about 0.67, and the third reaches
        // 360 and triggers.
        if (_wheel >= wheelDistance) {
            _wheelPause.stop();
            _wheel = 0;
            _report(0);
            emit triggered();
        } else {
            _report(double(_wheel) / wheelDistance);
        }
        break;
    }
    default:
        break;
    }
    // Events are never consumed, so the viewport still scrolls and handles clicks during a pull.
    return QObject::eventFilter(watched, event);
}

} // namespace keywell
