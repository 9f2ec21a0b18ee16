#pragma once

#include <QPointer>
#include <QWidget>
#include <nlohmann/json.hpp>

class QVBoxLayout;

namespace keywell {

// Shows its child (the zoom view with the app) with the placements around and over it, while
// OlvaPlaces::showable() says the app is on a screen where they may stand: the top strip above,
// the bottom strip below (each two lines of text high, scrolling when longer, and both together
// never more than a quarter of the height, so they never push the screen's own controls out of
// view), and the first pop-up over everything. The pop-up holds the keyboard (its close button
// first, Tab going round its own controls, Escape closing it) and every click until it is
// closed, then gives the keyboard back. The strips' controls are in the window's Tab round;
// closing a strip that holds the keyboard gives it back to where it was before. Built again
// whenever the items, the closed set or the showable state change; starts OlvaPlaces when first
// shown.
class OlvaPlacesHost final : public QWidget {
    Q_OBJECT
public:
    explicit OlvaPlacesHost(QWidget* child, QWidget* parent = nullptr);
    ~OlvaPlacesHost() override;

    QWidget* child() const { return _child; }
    QWidget* topStrip() const { return _top; }
    QWidget* bottomStrip() const { return _bottom; }
    QWidget* popup() const { return _popup; }

    // The part of the height both strips together may take.
    static constexpr double stripShare = 0.25;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Tab from a strip goes on in reading order through the strips and the app between them.
    bool focusNextPrevChild(bool next) override;

private:
    void _rebuild();
    QWidget* _strip(const QString& name, const QList<nlohmann::json>& items);
    void _placePopup();
    void _limitStrips();
    bool _inStrip(const QWidget* widget) const;
    void _giveBackFocus(QWidget* to);

    QWidget* _child;
    QVBoxLayout* _layout;
    QPointer<QWidget> _top;
    QPointer<QWidget> _bottom;
    QPointer<QWidget> _popup;
    // Where the keyboard was before the pop-up took it.
    QPointer<QWidget> _returnFocus;
    // Where the keyboard was before it went into a strip: it goes back there when the strip
    // closes.
    QPointer<QWidget> _beforeStrip;
    bool _started = false;
};

} // namespace keywell
