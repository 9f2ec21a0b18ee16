#pragma once

#include <QPointer>
#include <QWidget>
#include <nlohmann/json.hpp>

class QVBoxLayout;

namespace keywell {

// Shows its child (the zoom view with the app) with the placements around and over it: the top
// strip above, the bottom strip below (each at most 30 % of the height, scrolling when longer),
// and the first pop-up over everything, which takes every click until its close button. Built
// again whenever the items or the closed set change; starts OlvaPlaces when first shown.
class OlvaPlacesHost final : public QWidget {
    Q_OBJECT
public:
    explicit OlvaPlacesHost(QWidget* child, QWidget* parent = nullptr);

    QWidget* child() const { return _child; }
    QWidget* topStrip() const { return _top; }
    QWidget* bottomStrip() const { return _bottom; }
    QWidget* popup() const { return _popup; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _rebuild();
    QWidget* _strip(const QString& name, const QList<nlohmann::json>& items);
    QWidget* _makePopup(const nlohmann::json& item);
    void _placePopup();
    void _limitStrips();

    QWidget* _child;
    QVBoxLayout* _layout;
    QPointer<QWidget> _top;
    QPointer<QWidget> _bottom;
    QPointer<QWidget> _popup;
    bool _started = false;
};

} // namespace keywell
