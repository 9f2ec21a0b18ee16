/*
 * Builds the heading of one apps-page section: the emoji, the heading and a centred count badge in
 * one row, with the wrapping subtitle on its own line below.
 */
#include "family/views/section_header.h"

#include "family/core/link_text.h"
#include "ui/emoji_view.h"
#include "ui/plain_text.h"
#include "ui/wrapping_label.h"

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
    auto* emoji = new ui::EmojiView(section.emoji, 20, this);
    auto* heading = ui::plainLabel(rt(section.heading), this);
    heading->setObjectName(QStringLiteral("section-heading"));
    // The count is shown just as it is passed, with no limit or formatting.
    auto* badge = ui::plainLabel(QString::number(count), this);
    badge->setObjectName(QStringLiteral("section-count"));
    badge->setAlignment(Qt::AlignCenter);
    badge->setMinimumWidth(22);
    line->addWidget(emoji);
    line->addWidget(heading);
    line->addWidget(badge);
    // The stretch at the end takes the spare width, so the emoji, heading and badge stay together
    // at the left instead of spreading across the row.
    line->addStretch(1);
    column->addLayout(line);
    auto* subtitle = new ui::WrappingLabel(rt(section.subtitle), this);
    subtitle->setObjectName(QStringLiteral("section-subtitle"));
    column->addWidget(subtitle);
}

} // namespace keywell
