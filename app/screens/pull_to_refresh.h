#pragma once

#include <QObject>
#include <QPointF>
#include <QTimer>

class QAbstractScrollArea;

namespace keywell {

// Pull-to-refresh for a scroll area on the desktop: dragging the list down with the mouse from
// its top, or turning the wheel further up while it already shows its top, pulls; once the pull
// is long enough, letting go (or the wheel going on past it) asks for a refresh. Drags that start
// on a button belong to the button, so they never pull.
class PullToRefresh final : public QObject {
    Q_OBJECT
public:
    // Mouse travel, in logical pixels, of a complete pull.
    static constexpr int dragDistance = 90;
    // Wheel turn past the top (in eighths of a degree: three notches) of a complete pull.
    static constexpr int wheelDistance = 360;

    explicit PullToRefresh(QAbstractScrollArea* area);

signals:
    // How far the pull has come, 0 to 1; 0 again when it ends either way.
    void pulled(double progress);
    void triggered();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool _atTop() const;
    void _report(double progress);

    QAbstractScrollArea* _area;
    // Kept apart from the area: the viewport still sends events while the area is destroyed.
    QWidget* _viewport;
    bool _dragging = false;
    QPointF _dragStart;
    double _progress = 0;
    int _wheel = 0;
    QTimer _wheelPause; // a pause in the turning ends a wheel pull
};

} // namespace keywell
