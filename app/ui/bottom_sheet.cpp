/*
 * A sheet overlay: a panel at the bottom of the area holding a small handle bar and a vertical
 * list of entries. An entry is either a push button with an icon or a two-line row with a title
 * and a wrapping subtitle, and clicking either finishes the overlay with that entry's result word.
 * panelGeometry centres the panel, at most 560 px wide, and gives it the height its entries need
 * at that width, capped by the area.
 */
#include "bottom_sheet.h"

#include "ui/hud_colors.h"
#include "ui/plain_text.h"
#include "ui/row_button.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace keywell::ui {

namespace {

// An entry of two lines: the title and, smaller and muted, a subtitle that wraps.
class TwoLineEntry final : public RowButton {
public:
    // Lays out the icon beside a column holding the title and, when given, the subtitle.
    TwoLineEntry(Icon icon, const QColor& iconColor, const QString& title, const QString& subtitle,
                 QWidget* parent)
        : RowButton(0.10, parent) {
        // The title (an account's name, say) is drawn by the label; the button's own text, read
        // by screen readers, must not make a mnemonic of a '&' in it.
        setText(literalButtonText(title));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 12, 16, 12);
        layout->setSpacing(16);
        auto* glyph = plainLabel(QString(), this);
        glyph->setPixmap(iconPixmap(icon, iconColor, 24, devicePixelRatioF()));
        // This and the other child labels let clicks through, so a press anywhere on the row
        // reaches the button and fires clicked.
        glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Top alignment keeps the icon beside the title when the subtitle wraps onto several
        // lines.
        layout->addWidget(glyph, 0, Qt::AlignTop);
        auto* lines = new QVBoxLayout;
        lines->setSpacing(3);
        auto* heading = plainLabel(title, this);
        heading->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 600;"));
        heading->setAttribute(Qt::WA_TransparentForMouseEvents);
        lines->addWidget(heading);
        // An empty subtitle adds no second label, leaving a one-line entry.
        if (!subtitle.isEmpty()) {
            auto* second = plainLabel(subtitle, this);
            second->setObjectName(QStringLiteral("sheet-subtitle"));
            second->setWordWrap(true);
            second->setStyleSheet(QStringLiteral("font-size: 12.5px; color: %1;")
                                      .arg(QColor::fromRgba(hud::muted).name()));
            second->setAttribute(Qt::WA_TransparentForMouseEvents);
            lines->addWidget(second);
        }
        // Stretch 1 gives the text column all the width left after the icon, which is the width
        // the subtitle wraps in.
        layout->addLayout(lines, 1);
    }
};

} // namespace

// _entries starts without a parent and comes under the panel's layout when it is added at the end
// of the constructor.
BottomSheet::BottomSheet(QWidget* anchor) : Overlay(anchor), _entries(new QVBoxLayout) {
    panel()->setObjectName(QStringLiteral("sheet"));
    auto* layout = new QVBoxLayout(panel());
    layout->setContentsMargins(12, 10, 12, 16);
    layout->setSpacing(0);
    auto* handle = new QWidget(panel());
    handle->setObjectName(QStringLiteral("sheet-handle"));
    handle->setAttribute(Qt::WA_StyledBackground);
    handle->setFixedSize(40, 4);
    layout->addWidget(handle, 0, Qt::AlignHCenter);
    layout->addSpacing(10);
    _entries->setSpacing(2);
    layout->addLayout(_entries);
}

void BottomSheet::addEntry(Icon icon, const QString& text, const QString& result, bool danger) {
    auto* entry = new QPushButton(literalButtonText(text), panel());
    entry->setObjectName(QStringLiteral("sheet-") + result);
    // The style sheet chooses the entry's look by "variant"; a danger entry also gets a red icon.
    entry->setProperty("variant",
                       danger ? QStringLiteral("sheet-danger") : QStringLiteral("sheet-entry"));
    entry->setIcon(hudIcon(icon, QColor::fromRgba(danger ? hud::warningRed : hud::text), 22));
    entry->setIconSize(QSize(22, 22));
    entry->setCursor(Qt::PointingHandCursor);
    // The result is captured by value, so each entry finishes the sheet with its own word.
    connect(entry, &QPushButton::clicked, this, [this, result] { finish(result); });
    _entries->addWidget(entry);
}

void BottomSheet::addEntry(Icon icon, const QColor& iconColor, const QString& text,
                           const QString& subtitle, const QString& result) {
    auto* entry = new TwoLineEntry(icon, iconColor, text, subtitle, panel());
    entry->setObjectName(QStringLiteral("sheet-") + result);
    entry->setCursor(Qt::PointingHandCursor);
    connect(entry, &QAbstractButton::clicked, this, [this, result] { finish(result); });
    _entries->addWidget(entry);
}

QRect BottomSheet::panelGeometry(const QRect& area) const {
    // In a 400 px wide area the panel is 400 wide; in an 800 px one it is 560, centred.
    const int width = qMin(560, area.width());
    // Entries with wrapping subtitles need more height at narrow widths.
    const int wanted = panel()->hasHeightForWidth() ? panel()->heightForWidth(width)
                                                    : panel()->sizeHint().height();
    // The height is at least the panel's size hint and at most the area: 300 wanted in a 250 high
    // area gives 250.
    const int height = qMin(qMax(wanted, panel()->sizeHint().height()), area.height());
    // The top is area.bottom() + 1 - height, so the panel ends flush with the bottom of the area.
    return QRect(area.center().x() - width / 2, area.bottom() + 1 - height, width, height);
}

} // namespace keywell::ui
