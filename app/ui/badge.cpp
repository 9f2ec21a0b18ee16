/*
 * A red rounded pill that shows a count; it starts hidden, and setCount shows it only for counts
 * above zero and resizes it to fit the number.
 */
#include "badge.h"

#include "ui/hud_colors.h"

namespace keywell::ui {

Badge::Badge(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setMinimumSize(18, 18);
    // Clicks pass through to the widget beneath, such as a tab button.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setStyleSheet(QStringLiteral("background:%1;color:#FFFFFF;border-radius:9px;padding:0 5px;"
                                 "font-size:10.5px;font-weight:800;")
                      .arg(QColor::fromRgba(hud::warningRed).name()));
    hide();
}

void Badge::setCount(int count) {
    _count = count;
    setText(QString::number(count));
    setVisible(count > 0);
    adjustSize();
}

} // namespace keywell::ui
