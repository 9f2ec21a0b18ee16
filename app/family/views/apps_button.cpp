/*
 * Shows the help button beside an apps icon that carries a badge with the number of waiting
 * updates. The badge, the icon's tooltip and its accessible name all follow the shared update
 * count and are refreshed on each change of it. The first paint of the widget schedules the update
 * check.
 */
#include "family/views/apps_button.h"

#include "family/core/link_text.h"
#include "family/update/update.h"
#include "family/views/help_button.h"
#include "family/views/widget_update_prompt.h"
#include "ui/badge.h"
#include "ui/hud_colors.h"
#include "ui/icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

namespace keywell {

OlvaAppsButton::OlvaAppsButton(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("olva-apps-button"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(new OlvaHelpButton(this));
    // The badge sits on the icon's top right corner, so the icon has a holder of its own.
    auto* holder = new QWidget(this);
    holder->setFixedSize(44, 44);
    _button = new QToolButton(holder);
    _button->setObjectName(QStringLiteral("olva-apps"));
    _button->setProperty("variant", QStringLiteral("icon"));
    _button->setIcon(ui::hudIcon(ui::Icon::Apps, QColor::fromRgba(hud::text), 24));
    _button->setIconSize(QSize(24, 24));
    _button->setCursor(Qt::PointingHandCursor);
    // The 36 by 36 button sits 4 down inside the 44 by 44 holder, leaving an 8 pixel strip on the
    // right where the badge's corner can overhang the icon.
    _button->setGeometry(0, 4, 36, 36);
    _badge = new ui::Badge(holder);
    _badge->setObjectName(QStringLiteral("olva-apps-badge"));
    row->addWidget(holder);
    connect(_button, &QToolButton::clicked, this, &OlvaAppsButton::openRequested);
    connect(&olvaUpdateCount(), &ObservableInt::changed, this, &OlvaAppsButton::_showCount);
    // Run once here so the badge and tooltip match the count before any change signal arrives.
    _showCount();
}

QString OlvaAppsButton::tooltipFor(int count) {
    if (count < 1)
        return rt(QStringLiteral("TAVERO apps"));
    return rt(QStringLiteral("TAVERO apps")) + QStringLiteral(" · ") +
           rt(QStringLiteral("Update available"));
}

void OlvaAppsButton::_showCount() {
    const int count = olvaUpdateCount().value();
    _badge->setCount(count);
    _badge->adjustSize();
    // Placed only after adjustSize, because the badge's width depends on how many digits the count
    // has.
    _badge->move(_badge->parentWidget()->width() - _badge->width(), 0);
    _badge->raise();
    _button->setToolTip(tooltipFor(count));
    _button->setAccessibleName(_button->toolTip());
}

bool OlvaAppsButton::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // The flag keeps this to the first paint, so later repaints never start another check.
    if (event->type() == QEvent::Paint && !_drawn) {
        _drawn = true;
        QPointer<OlvaAppsButton> self(this);
        // A zero timer runs the check after the paint has finished. The guard skips it if the
        // widget was deleted or hidden in the meantime.
        QTimer::singleShot(0, this, [self] {
            if (self && self->isVisible())
                // Runs on by itself, once per run.
                olvaCheckForUpdates(std::make_shared<WidgetUpdatePrompt>(self));
        });
    }
    return handled;
}

} // namespace keywell
