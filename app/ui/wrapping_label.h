#pragma once

#include <QLabel>
#include <array>

namespace keywell::ui {

// A plain-text label that wraps its words and remembers the heights it gave for the last few
// widths. A layout asks a wrapping label's height for the same widths many times while a page
// opens, and QLabel shapes the whole text again for every answer.
class WrappingLabel final : public QLabel {
    Q_OBJECT
public:
    explicit WrappingLabel(const QString& text, QWidget* parent = nullptr);

    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Known {
        int width = -1;
        int height = 0;
    };
    mutable std::array<Known, 4> _known;
    mutable std::size_t _next = 0;
    // The text the heights were found for: a new text makes them void.
    mutable QString _knownText;
};

} // namespace keywell::ui
