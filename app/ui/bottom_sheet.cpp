#include "bottom_sheet.h"

#include "ui/hud_colors.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace keywell::ui {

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
    auto* entry = new QPushButton(text, panel());
    entry->setObjectName(QStringLiteral("sheet-") + result);
    entry->setProperty("variant",
                       danger ? QStringLiteral("sheet-danger") : QStringLiteral("sheet-entry"));
    entry->setIcon(hudIcon(icon, QColor::fromRgba(danger ? hud::warningRed : hud::text), 22));
    entry->setIconSize(QSize(22, 22));
    entry->setCursor(Qt::PointingHandCursor);
    connect(entry, &QPushButton::clicked, this, [this, result] { finish(result); });
    _entries->addWidget(entry);
}

QRect BottomSheet::panelGeometry(const QRect& area) const {
    const int width = qMin(560, area.width());
    const int height = qMin(panel()->sizeHint().height(), area.height());
    return QRect(area.center().x() - width / 2, area.bottom() + 1 - height, width, height);
}

} // namespace keywell::ui
