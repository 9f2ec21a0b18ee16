#pragma once

#include <QWidget>

class QGraphicsProxyWidget;
class QGraphicsView;
class QPushButton;

namespace keywell {

// The whole-interface magnifier around the child (the app's root, which holds every page and
// every overlay: dialogs, sheets, the message bar). Ctrl + wheel and the touchpad pinch magnify
// around the pointer, Ctrl + "+" / "-" / "0" from the keyboard, between 100 % and 400 %.
//
// While magnified, the child is embedded in a graphics scene and drawn through the view's
// transformation, so text and drawings are scaled as vectors and Qt maps clicks, focus, typing
// and input methods to the control under them; panning (wheel, scroll bars, dragging an empty
// area) is on only above 101 %, where the "olva-zoom-reset" pill in the top-right corner shows
// the magnification and returns to 100 % when pressed. At exactly 100 % the child is an ordinary
// child widget again: drawing through the scene costs memory and time that an unmagnified
// window should not pay.
class OlvaZoom final : public QWidget {
    Q_OBJECT
public:
    static constexpr double minScale = 1.0;
    static constexpr double maxScale = 4.0;

    // Takes ownership of child; an empty box stands in when there is none.
    explicit OlvaZoom(QWidget* child, QWidget* parent = nullptr);
    ~OlvaZoom() override;

    // What the app root installs around its page stack: the placements host around a zoom view
    // that holds the page stack (or an empty box).
    static QWidget* builder(QWidget* pageStack, QWidget* parent = nullptr);

    QWidget* child() const { return _child; }
    // The magnification last taken over from the transformation (changes under 0.01 ignored).
    double scale() const { return _scale; }
    // The largest scale factor of the view's transformation on any axis.
    double transformScale() const;
    bool panning() const;
    // The child is drawn through the graphics view (any magnification other than exactly 1).
    bool isEmbedded() const;
    QGraphicsView* view() const { return _view; }
    QPushButton* resetButton() const { return _resetButton; }

    // Multiplies the magnification by factor around a point of this widget, within the limits.
    void zoomAt(double factor, QPointF point);
    // Back to 100 % without offset.
    void reset();

    // Where a point of the child shows in this widget.
    QPointF childToZoom(QPointF childPoint) const;

signals:
    void scaleChanged(double scale);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _setMagnification(double scale, QPointF point);
    void _embed(bool on);
    void _follow();
    void _relayout();
    void _placeResetButton();
    void _fitChild();
    void _keepFocusVisible(QWidget* focused);
    // The zoom gestures, wherever in the child or the view they arrive.
    bool _zoomGesture(QWidget* receiver, QEvent* event);

    QWidget* _child;
    QGraphicsView* _view;
    QGraphicsProxyWidget* _proxy = nullptr;
    QPushButton* _resetButton;
    double _scale = 1.0;
};

} // namespace keywell
