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
// closed, then gives the keyboard back. Built again whenever the items, the closed set or the
// showable state change; starts OlvaPlaces when first shown.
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

private:
    void _rebuild();
    QWidget* _strip(const QString& name, const QList<nlohmann::json>& items);
    void _placePopup();
    void _limitStrips();

    QWidget* _child;
    QVBoxLayout* _layout;
    QPointer<QWidget> _top;
    QPointer<QWidget> _bottom;
    QPointer<QWidget> _popup;
    // Where the keyboard was before the pop-up took it.
    QPointer<QWidget> _returnFocus;
    bool _started = false;
};

} // namespace keywell
