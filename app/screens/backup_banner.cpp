/*
 * Shows a banner built from AutoBackup's state and redraws it on each stateChanged. A failure
 * comes before the reminder and hides the dismiss button. The reminder shows "Not now", whose
 * click reports reminderShown to AutoBackup. With neither a failure nor a reminder due, the banner
 * hides itself.
 */
#include "screens/backup_banner.h"

#include "i18n/i18n.h"
#include "screens/auto_backup_texts.h"
#include "store/auto_backup.h"
#include "ui/hud_colors.h"
#include "ui/icons.h"
#include "ui/plain_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace keywell {

BackupBanner::BackupBanner(AutoBackup& backups, QWidget* parent)
    : QWidget(parent), _backups(backups), _text(ui::plainLabel(QString(), this)),
      _dismiss(new QPushButton(this)) {
    setObjectName(QStringLiteral("backup-banner"));
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(12);
    auto* symbol = ui::plainLabel(QString(), this);
    symbol->setPixmap(
        ui::iconPixmap(ui::Icon::Restore, QColor::fromRgba(hud::amber), 22, devicePixelRatioF()));
    _text->setObjectName(QStringLiteral("backup-banner-text"));
    _text->setWordWrap(true);
    _dismiss->setObjectName(QStringLiteral("backup-banner-dismiss"));
    _dismiss->setText(ui::literalButtonText(t(QStringLiteral("Not now"))));
    _dismiss->setCursor(Qt::PointingHandCursor);
    layout->addWidget(symbol, 0, Qt::AlignTop);
    layout->addWidget(_text, 1);
    layout->addWidget(_dismiss, 0, Qt::AlignVCenter);
    // The click does not hide the banner itself. The banner changes only when _update runs on
    // AutoBackup's stateChanged.
    connect(_dismiss, &QPushButton::clicked, this, [this] { _backups.reminderShown(); });
    connect(&_backups, &AutoBackup::stateChanged, this, &BackupBanner::_update);
    // Sets the starting state, so the banner is right before any signal arrives.
    _update();
}

void BackupBanner::_update() {
    // The message joins why the backup failed with the fact that recent changes are unsaved, and
    // hiding the dismiss button keeps it up until AutoBackup reports no failure.
    if (const std::optional<AutoBackupFailure> failure = _backups.failure()) {
        // A failure stays until a backup succeeds: it cannot be put away.
        _text->setText(autoBackupFailureText(*failure) + QLatin1Char(' ') +
                       t(QStringLiteral("Your latest changes are not in a backup yet.")));
        _dismiss->hide();
        show();
    } else if (_backups.reminderDue()) {
        _text->setText(t(QStringLiteral("No backup holds your latest changes. Save one in "
                                        "Settings, or turn on automatic backups there.")));
        _dismiss->show();
        show();
    } else {
        hide();
    }
}

} // namespace keywell
