/*
 * Builds one row for a paired account: a person icon, then a column with the user name, the
 * server's host and, only when a lost notice is given, a wrapping warning, then a Remove button.
 * The row keeps its own copy of the pairing. On Remove it does nothing but re-emit the click as
 * removeRequested, so the owner decides what removal means.
 */
#include "screens/pairing_row.h"

#include "i18n/i18n.h"
#include "screens/server_host.h"
#include "ui/hud_colors.h"
#include "ui/icons.h"
#include "ui/plain_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace keywell {

PairingRow::PairingRow(const Pairing& pairing, const QString& lostNotice, QWidget* parent)
    : QWidget(parent), _pairing(pairing) {
    setObjectName(QStringLiteral("pairing-") + pairing.device);
    setProperty("role", QStringLiteral("pairing-row"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute, so
    // the row's role-based background would not show.
    setAttribute(Qt::WA_StyledBackground);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 10, 8, 10);
    layout->setSpacing(14);
    auto* icon = ui::plainLabel(QString(), this);
    icon->setPixmap(
        ui::iconPixmap(ui::Icon::Person, QColor::fromRgba(hud::accent), 26, devicePixelRatioF()));
    layout->addWidget(icon, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = ui::plainLabel(pairing.username, this);
    title->setObjectName(QStringLiteral("pairing-username"));
    auto* subtitle = ui::plainLabel(serverHost(pairing.server), this);
    subtitle->setObjectName(QStringLiteral("pairing-host"));
    subtitle->setProperty("role", QStringLiteral("muted"));
    texts->addWidget(title);
    texts->addWidget(subtitle);
    if (!lostNotice.isEmpty()) {
        auto* notice = ui::plainLabel(lostNotice, this);
        notice->setObjectName(QStringLiteral("pairing-lost"));
        notice->setProperty("role", QStringLiteral("warning"));
        notice->setWordWrap(true);
        texts->addWidget(notice);
    }
    // Stretch 1 gives the text column all spare width, which pushes Remove to the row's right
    // edge.
    layout->addLayout(texts, 1);

    auto* remove = new QPushButton(t(QStringLiteral("Remove")), this);
    remove->setObjectName(QStringLiteral("remove"));
    remove->setProperty("variant", QStringLiteral("text"));
    remove->setCursor(Qt::PointingHandCursor);
    connect(remove, &QPushButton::clicked, this, &PairingRow::removeRequested);
    layout->addWidget(remove, 0, Qt::AlignVCenter);
}

} // namespace keywell
