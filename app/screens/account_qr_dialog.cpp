#include "screens/account_qr_dialog.h"

#include "engine/otp_account.h"
#include "i18n/i18n.h"
#include "scanner/qr_encoder.h"
#include "transfer/export_file.h"
#include "ui/dialog.h"
#include "ui/plain_text.h"

#include <QLabel>
#include <QPixmap>
#include <QWidget>

namespace keywell {

namespace {

// About this many device-independent pixels across, quiet zone included: large enough for a
// phone held at arm's length, small enough for the dialog in a short window.
constexpr int kQrSide = 264;

QLabel* qrLabel(const QString& text, qreal pixelRatio, QWidget* parent) {
    auto* label = ui::plainLabel(QString(), parent);
    label->setObjectName(QStringLiteral("account-qr-code"));
    label->setAlignment(Qt::AlignCenter);
    // Whole pixels a module, so no module is blurred at any screen scale.
    const QImage probe = qrCodeImage(text, 1);
    if (probe.isNull()) {
        // Names of thousands of characters make a link beyond the largest QR code.
        label->setText(t(QStringLiteral("This account's name is too long for a QR code.")));
        label->setWordWrap(true);
        return label;
    }
    const int moduleSide = qMax(2, int(kQrSide * pixelRatio) / probe.width());
    QPixmap picture = QPixmap::fromImage(qrCodeImage(text, moduleSide));
    picture.setDevicePixelRatio(pixelRatio);
    label->setPixmap(picture);
    return label;
}

} // namespace

QCoro::Task<void> showAccountQr(QWidget* context, OtpAccount account, QString name) {
    auto* dialog = new ui::Dialog(context, t(QStringLiteral("Move to a phone")),
                                  t(QStringLiteral("Scan this code with the authenticator app on "
                                                   "your phone. Anyone who sees it can copy the "
                                                   "account.")));
    dialog->setObjectName(QStringLiteral("account-qr"));
    dialog->addWidget(
        qrLabel(transfer::otpauthLink(account), context->devicePixelRatioF(), dialog->panel()));
    auto* caption = ui::plainLabel(name, dialog->panel());
    caption->setObjectName(QStringLiteral("account-qr-name"));
    caption->setAlignment(Qt::AlignCenter);
    caption->setWordWrap(true);
    dialog->addWidget(caption);
    dialog->addButton(t(QStringLiteral("Close")), QStringLiteral("close"),
                      ui::Dialog::ButtonStyle::Filled);
    auto showing = dialog->exec();
    co_await showing;
}

} // namespace keywell
