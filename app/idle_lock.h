#pragma once

#include <QObject>
#include <QTimer>

namespace keywell {

class AppLock;

// Locks the app after the chosen time without keyboard or mouse input while its window is shown
// (the automatic lock covers the time away). Nothing runs while the option is off, the window is
// hidden or the app is locked: no timer, no event filter. While it runs, an application event
// filter notes the time of each input and one single-shot timer waits for the rest of the time.
class IdleLock final : public QObject {
    Q_OBJECT
public:
    explicit IdleLock(AppLock* lock, QObject* parent = nullptr);
    ~IdleLock() override;

    // Whether the app's window is on screen (shown and not minimised).
    void setWindowShown(bool shown);
    bool isTiming() const { return _timer.isActive(); }
    // The timer's end: locks when the time without input has passed, else waits for the rest.
    void check();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _update();
    qint64 _now() const;

    AppLock* _lock;
    QTimer _timer;
    bool _shown = false;
    // The time that runs now, in seconds; 0 while nothing runs.
    int _running = 0;
    qint64 _lastInput = 0;
};

} // namespace keywell
