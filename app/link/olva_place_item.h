#pragma once

#include <QColor>
#include <QWidget>
#include <nlohmann/json.hpp>
#include <optional>

class QVBoxLayout;

namespace keywell {

// A colour written "#" and six hexadecimal digits (red, green, blue), fully opaque; none for
// anything else.
std::optional<QColor> olvaHex(const nlohmann::json& value);

// One placement: its content by "type" on the left, a close button on the right, on its
// background ("bg1" to "bg2" from left to right) when "bg1" is a colour. Compact in the strips,
// full size in the pop-up. Buttons and taps open their address through OlvaPlaces::open; the
// close button closes the item for today.
class OlvaPlaceItem final : public QWidget {
    Q_OBJECT
public:
    OlvaPlaceItem(const nlohmann::json& item, bool compact, QWidget* parent = nullptr);

    QString id() const { return _id; }
    QColor foreground() const { return _foreground; }
    bool hasBackground() const { return _from.has_value(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _fill(const nlohmann::json& item, QVBoxLayout* content);
    QWidget* _label(const QString& text, const QString& style, int maxLines = 0);
    QWidget* _button(const QString& label, const QString& url, bool filled);
    QWidget* _picture(const QString& src, const QString& link, const QString& alt, int height,
                      int width);
    QWidget* _cards(const nlohmann::json& item);

    QString _id;
    bool _compact;
    std::optional<QColor> _from;
    std::optional<QColor> _to;
    QColor _foreground;
};

} // namespace keywell
