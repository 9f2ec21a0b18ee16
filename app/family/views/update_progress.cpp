/*
 * Shows an update's download in an overlay panel with a title, a status line, a progress bar and
 * Cancel. The bar stays in its running state until setFraction first gives it a range. Cancel and
 * Escape both end the overlay with cancelResult, and taps outside the panel are swallowed, so only
 * its owner or an explicit cancel closes it.
 */
#include "family/views/update_progress.h"

#include "family/core/link_text.h"
#include "ui/plain_text.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace keywell {

OlvaUpdateProgress::OlvaUpdateProgress(QWidget* anchor, const QString& title)
    : ui::Overlay(anchor) {
    setObjectName(QStringLiteral("update-progress"));
    auto* layout = new QVBoxLayout(panel());
    layout->setContentsMargins(24, 20, 24, 24);
    layout->setSpacing(14);
    auto* heading = ui::plainLabel(title, panel());
    heading->setObjectName(QStringLiteral("update-progress-title"));
    heading->setProperty("role", QStringLiteral("title"));
    layout->addWidget(heading);
    _text = ui::plainLabel(rt(QStringLiteral("Downloading…")), panel());
    _text->setObjectName(QStringLiteral("update-progress-text"));
    layout->addWidget(_text);
    _bar = new QProgressBar(panel());
    _bar->setObjectName(QStringLiteral("update-progress-bar"));
    _bar->setRange(0, 0); // no value yet: the bar runs
    _bar->setTextVisible(false);
    layout->addWidget(_bar);
    // The way back to the app while a download takes long or stalls.
    auto* cancel = new QPushButton(ui::literalButtonText(rt(QStringLiteral("Cancel"))), panel());
    cancel->setObjectName(QStringLiteral("update-progress-cancel"));
    cancel->setCursor(Qt::PointingHandCursor);
    connect(cancel, &QPushButton::clicked, this, [this] { finish(cancelResult); });
    layout->addWidget(cancel, 0, Qt::AlignRight);
}

void OlvaUpdateProgress::setFraction(double fraction) {
    // Input outside 0..1 is clamped first. For example, 0.456 gives the text "Downloading…  46%"
    // (lround of 45.6) and a bar value of 456 out of 1000, so the bar moves in tenths of a percent
    // while the text shows whole ones.
    const double bounded = std::clamp(fraction, 0.0, 1.0);
    const int percent = static_cast<int>(std::lround(bounded * 100));
    _text->setText(rt(QStringLiteral("Downloading…")) + QStringLiteral("  ") +
                   QString::number(percent) + QLatin1Char('%'));
    // Giving the bar a real range here ends the running state set in the constructor.
    _bar->setRange(0, 1000);
    _bar->setValue(static_cast<int>(std::lround(bounded * 1000)));
}

QRect OlvaUpdateProgress::panelGeometry(const QRect& area) const {
    // The panel is at most 420 wide and keeps 16 pixels clear on each side of a narrower area (an
    // area 300 wide gives 268). Its height follows the panel's size hint, and it is centred in the
    // area.
    const int width = std::min(420, area.width() - 32);
    const int height = panel()->sizeHint().height();
    return QRect(area.center().x() - width / 2, area.center().y() - height / 2, width, height);
}

void OlvaUpdateProgress::mousePressEvent(QMouseEvent* event) {
    event->accept(); // a tap outside does not close it
}

void OlvaUpdateProgress::keyPressEvent(QKeyEvent* event) {
    // Escape is Cancel; the rest (Tab, Enter on the focused button) as in any overlay.
    if (event->key() == Qt::Key_Escape) {
        finish(cancelResult);
        return;
    }
    ui::Overlay::keyPressEvent(event);
}

} // namespace keywell
