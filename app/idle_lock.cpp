#include "idle_lock.h"

#include "engine/clock.h"
#include "store/app_lock.h"
#include "store/desktop_settings.h"

#include <QCoreApplication>
#include <QEvent>

namespace keywell {

IdleLock::IdleLock(AppLock* lock, QObject* parent) : QObject(parent), _lock(lock) {
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, &IdleLock::check);
    connect(_lock, &AppLock::changed, this, &IdleLock::_update);
    connect(&desktopSettings(), &DesktopSettings::changed, this, &IdleLock::_update);
}

IdleLock::~IdleLock() {
    if (_running > 0)
        QCoreApplication::instance()->removeEventFilter(this);
}

void IdleLock::setWindowShown(bool shown) {
    _shown = shown;
    _update();
}

qint64 IdleLock::_now() const {
    // Only forward, and unmoved by setting the wall clock.
    return Clock::current().elapsedMillis();
}

void IdleLock::_update() {
    const int seconds = desktopSettings().idleLockSeconds();
    const bool runs = seconds > 0 && _shown && _lock->hasPin() && !_lock->locked();
    const int wanted = runs ? seconds : 0;
    if (wanted == _running)
        return;
    if (_running == 0)
        QCoreApplication::instance()->installEventFilter(this);
    else if (wanted == 0)
        QCoreApplication::instance()->removeEventFilter(this);
    _running = wanted;
    if (_running == 0) {
        _timer.stop();
        return;
    }
    // The time counts from now: from the unlock, the return to the window or the new choice.
    _lastInput = _now();
    _timer.start(_running * 1000);
}

void IdleLock::check() {
    if (_running == 0)
        return;
    const qint64 left = qint64(_running) * 1000 - (_now() - _lastInput);
    if (left > 0) {
        _timer.start(int(left));
        return;
    }
    // Locking notifies, and that stops the timer and the filter.
    _lock->lockNow();
}

bool IdleLock::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TabletPress:
        // Only a time is noted: a mouse move must cost next to nothing.
        _lastInput = _now();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace keywell
