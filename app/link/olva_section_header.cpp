/*
 * Builds the header shown above one section: a row with its emoji, heading and count badge, and
 * below it the word-wrapped subtitle. The widget's name carries the section's id, so each header
 * can be found by name.
 */
#include "link/olva_section_header.h"

#include "link/olva_link_text.h"
#include "ui/hud_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace keywell {

OlvaSectionHeader::OlvaSectionHeader(const OlvaSection& section, int count, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("olva-section-") + section.id);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 14, 4, 2);
    column->setSpacing(2);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    auto* emoji = new QLabel(section.emoji, this);
    emoji->setTextFormat(Qt::PlainText);
    emoji->setStyleSheet(QStringLiteral("font-size: 20px;"));
    auto* heading = new QLabel(rt(section.heading), this);
    heading->setObjectName(QStringLiteral("section-heading"));
    // Plain text, so markup characters in the heading show as written.
    heading->setTextFormat(Qt::PlainText);
    heading->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 800;"));
    auto* badge = new QLabel(QString::number(count), this);
    badge->setObjectName(QStringLiteral("section-count"));
    badge->setAlignment(Qt::AlignCenter);
    badge->setMinimumWidth(22);
    const QColor accent = QColor::fromRgba(hud::accent);
    // The badge background is the accent's red, green and blue at alpha 50 of 255, and its text is
    // the full accent; an accent of (10, 20, 30) gives rgba(10, 20, 30, 50).
    badge->setStyleSheet(
        QStringLiteral("background: rgba(%1, %2, %3, 50); color: %4; border-radius: 9px;"
                       " padding: 1px 7px; font-size: 11px; font-weight: 800;")
            .arg(accent.red())
            .arg(accent.green())
            .arg(accent.blue())
            .arg(accent.name()));
    line->addWidget(emoji);
    line->addWidget(heading);
    line->addWidget(badge);
    // The stretch keeps the emoji, heading and badge together at the left rather than spread over
    // the width.
    line->addStretch(1);
    column->addLayout(line);
    auto* subtitle = new QLabel(rt(section.subtitle), this);
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setWordWrap(true);
    subtitle->setStyleSheet(
        QStringLiteral("color: %1; font-size: 13px;").arg(QColor::fromRgba(hud::muted).name()));
    column->addWidget(subtitle);
}

} // namespace keywell
