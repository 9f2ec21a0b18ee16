#pragma once

#include <QColor>
#include <QWidget>
#include <nlohmann/json.hpp>
#include <optional>

class QBoxLayout;

namespace keywell {

// A colour written "#" and six hexadecimal digits (red, green, blue), fully opaque; none for
// anything else.
std::optional<QColor> olvaHex(const nlohmann::json& value);

// One placement: its content by "type" on the left, a close button on the right, on its
// background ("bg1" to "bg2" from left to right) when "bg1" is a colour. Compact in the strips
// (two lines of text high: pictures, cards and the countdown are made to fit), full size in the
// pop-up, where the content follows the card's width (pictures scaled down, never wider) and
// the pop-up carries the close button itself (closeButton false keeps its room free). Buttons
// and taps open their address through OlvaPlaces::open; the close button closes the item for
// today. Every text of the item is shown as plain text.
class OlvaPlaceItem final : public QWidget {
    Q_OBJECT
public:
    OlvaPlaceItem(const nlohmann::json& item, bool compact, QWidget* parent = nullptr,
                  bool closeButton = true);

    // The height of a strip's two lines of text with the item's margins.
    static int compactHeight();
    // The room kept free on the right of a pop-up's item for its close button.
    static constexpr int closeRoom = 44;

    QString id() const { return _id; }
    QColor foreground() const { return _foreground; }
    bool hasBackground() const { return _from.has_value(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _fill(const nlohmann::json& item, QBoxLayout* content, QBoxLayout* trailing);
    QWidget* _label(const QString& text, const QString& style, int maxLines = 0);
    QWidget* _button(const QString& label, const QString& url, bool filled);
    QWidget* _cards(const nlohmann::json& item);

    QString _id;
    bool _compact;
    std::optional<QColor> _from;
    std::optional<QColor> _to;
    QColor _foreground;
};

// The close button of a placement: a cross in the item's foreground colour, "Close" to a screen
// reader, with a focus ring.
QWidget* olvaPlaceCloseButton(const QString& id, const QColor& foreground, QWidget* parent);

} // namespace keywell
