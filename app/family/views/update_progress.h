#pragma once

#include "ui/overlay.h"

class QLabel;
class QProgressBar;

namespace keywell {

// The dialog of an interactive update: the app's emoji and name over "Downloading…", a progress
// bar that runs without a value until the first fraction arrives, and "Cancel". A tap outside
// does not close it; its owner does, or Cancel and Escape, which end it with cancelResult.
class OlvaUpdateProgress final : public ui::Overlay {
    Q_OBJECT
public:
    inline static const QString cancelResult = QStringLiteral("cancel");

    OlvaUpdateProgress(QWidget* anchor, const QString& title);

    // fraction 0..1: the text gains the whole percentage and the bar shows it.
    void setFraction(double fraction);

protected:
    QRect panelGeometry(const QRect& area) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* _text;
    QProgressBar* _bar;
};

} // namespace keywell
