/*
 * Shows a notice over the content widget once the shared KeystoreBox has been asking for the
 * credential store for longer than showAfterMs. A true askingCredentialStore signal arms a
 * single-shot timer and a false one disarms it. On timeout, _show builds the notice and calls
 * showWindow the first time. end() stops everything for good and deletes the notice, and the
 * destructor calls it, so a late signal or timeout does nothing.
 */
#include "credential_store_wait.h"

#include "i18n/i18n.h"
#include "platform/keystore_box.h"
#include "theme.h"
#include "ui/plain_text.h"

#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

namespace keywell {

CredentialStoreWait::CredentialStoreWait(QWidget* content, std::function<void()> showWindow)
    : _content(content), _showWindow(std::move(showWindow)) {
    _delay.setSingleShot(true);
    _delay.setInterval(showAfterMs);
    connect(&_delay, &QTimer::timeout, this, &CredentialStoreWait::_show);
    // Without a shared box no signal is connected, so the notice never appears.
    if (KeystoreBox* box = KeystoreBox::shared())
        connect(box, &KeystoreBox::askingCredentialStore, this, &CredentialStoreWait::_asking);
}

CredentialStoreWait::~CredentialStoreWait() {
    end();
}

void CredentialStoreWait::end() {
    _ended = true;
    _delay.stop();
    delete _notice;
}

void CredentialStoreWait::_asking(bool asking) {
    if (_ended)
        return;
    // A repeated ask does not rearm the timer once a notice is shown. A false signal only cancels
    // a pending delay and leaves a shown notice in place.
    if (asking && !_notice)
        _delay.start();
    else if (!asking)
        _delay.stop();
}

void CredentialStoreWait::_show() {
    // _content is a QPointer, so a destroyed content widget turns this into a no-op.
    if (_ended || _notice || !_content)
        return;
    auto* notice = new QWidget(_content);
    notice->setObjectName(QStringLiteral("credential-store-wait"));
    const HudTheme theme = buildHudTheme(Brightness::Dark);
    notice->setAttribute(Qt::WA_StyledBackground);
    notice->setAutoFillBackground(true);
    notice->setPalette(theme.palette);
    notice->setStyleSheet(theme.styleSheet);
    auto* layout = new QVBoxLayout(notice);
    layout->setAlignment(Qt::AlignCenter);
    layout->setSpacing(10);
    auto* title =
        ui::plainLabel(t(QStringLiteral("Waiting for this computer's credential store…")));
    title->setObjectName(QStringLiteral("placeholder-title"));
    auto* text = ui::plainLabel(t(QStringLiteral(
        "It keeps the key to your accounts. It may ask for your password to unlock it.")));
    text->setObjectName(QStringLiteral("placeholder-text"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setFixedWidth(480);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addWidget(text, 0, Qt::AlignHCenter);
    // With a layout, the notice joins it beside the existing content. Otherwise it is given the
    // content's rectangle once and is not resized later.
    if (_content->layout() != nullptr)
        _content->layout()->addWidget(notice);
    else
        notice->setGeometry(_content->rect());
    notice->show();
    _notice = notice;
    if (!_shownWindow && _showWindow) {
        _shownWindow = true;
        _showWindow();
    }
}

} // namespace keywell
