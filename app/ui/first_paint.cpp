#include "first_paint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace keywell::ui {

namespace {

class FirstPaintWatcher final : public QObject {
public:
    FirstPaintWatcher(QWidget* widget, int latestMs, std::function<void()> action)
        : QObject(widget), _widget(widget), _action(std::move(action)) {
        // The whole application's events until the first paint: the widget itself may never
        // get one when its children cover it.
        QCoreApplication::instance()->installEventFilter(this);
        QTimer::singleShot(latestMs, this, [this] { _run(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // After the paint has reached the screen, not in the middle of it.
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* painted = static_cast<QWidget*>(watched);
            if (painted == _widget || _widget->isAncestorOf(painted))
                _run();
        }
        return false;
    }

private:
    void _run() {
        if (!_action)
            return;
        QCoreApplication::instance()->removeEventFilter(this);
        QTimer::singleShot(0, _widget, std::move(_action));
        _action = nullptr;
        deleteLater();
    }

    QWidget* _widget;
    std::function<void()> _action;
};

} // namespace

void afterFirstPaint(QWidget* widget, int latestMs, std::function<void()> action) {
    new FirstPaintWatcher(widget, latestMs, std::move(action));
}

} // namespace keywell::ui
