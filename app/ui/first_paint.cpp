#include "first_paint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace keywell::ui {

namespace {

class FirstPaintWatcher final : public QObject {
public:
    FirstPaintWatcher(QWidget* widget, std::function<void()> action)
        : QObject(widget), _action(std::move(action)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // After the paint has reached the screen, not in the middle of it.
            QTimer::singleShot(0, parent(), std::move(_action));
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> _action;
};

} // namespace

void afterFirstPaint(QWidget* widget, std::function<void()> action) {
    new FirstPaintWatcher(widget, std::move(action));
}

} // namespace keywell::ui
