/*
 * Raises attention for new sign-in requests when the window is not the active one. Each change in
 * Approvals runs _check, which walks the current requests, records every live challenge it has not
 * met before in _seen, and, only while the window is inactive, sends one desktop notification per
 * such request and then one attention hint for the pass. The notifier is made on first use unless
 * one was given.
 */
#include "sign_in_attention.h"

#include "i18n/i18n.h"
#include "platform/desktop_notifier.h"
#include "screens/server_host.h"
#include "store/approvals.h"
#include "ui/host_window.h"

#include <QApplication>

namespace keywell {

namespace {

// Challenges are kept for the run; a run that meets more than this drops the ones that are over.
constexpr qsizetype maxSeen = 1000;

} // namespace

SignInAttention::SignInAttention(Approvals* approvals, QWidget* root)
    : QObject(root), _approvals(approvals), _root(root) {
    connect(_approvals, &Approvals::changed, this, &SignInAttention::_check);
}

SignInAttention::~SignInAttention() = default;

void SignInAttention::setNotifier(std::unique_ptr<DesktopNotifier> notifier) {
    _system = std::move(notifier);
    if (_system)
        connect(_system.get(), &DesktopNotifier::activated, this, &SignInAttention::opened);
}

DesktopNotifier* SignInAttention::_notifier() {
    if (!_system)
        setNotifier(makeSystemNotifier(t(QStringLiteral("TAVERO Authenticator"))));
    return _system.get();
}

bool SignInAttention::_windowActive() const {
    if (!_root)
        return false;
    const QWidget* top = ui::hostWindow(_root);
    return top->isVisible() && !top->isMinimized() && top->isActiveWindow();
}

void SignInAttention::_check() {
    if (!_root)
        return;
    const QList<SignInRequest>& requests = _approvals->requests();
    // Pruning keeps only challenges still listed: with 1001 seen and 3 current requests, at most 3
    // remain.
    if (_seen.size() > maxSeen) {
        QSet<QString> current;
        for (const SignInRequest& request : requests)
            current.insert(request.challenge);
        _seen.intersect(current);
    }
    const bool active = _windowActive();
    bool told = false;
    for (const SignInRequest& request : requests) {
        if (!request.isLive() || _seen.contains(request.challenge))
            continue;
        // Recorded even while the window is active, so a request the user was already looking at
        // is never notified later.
        _seen.insert(request.challenge);
        if (active)
            continue;
        // Who asks, never the numbers: the notification can be read by anyone near the screen.
        _notifier()->notify(
            {t(QStringLiteral("Sign-in request")),
             request.pairing.username + QStringLiteral(" · ") + serverHost(request.pairing.server),
             t(QStringLiteral("Open"))});
        told = true;
    }
    // One hint per pass, however many notifications were sent in it.
    if (told)
        QApplication::alert(ui::hostWindow(_root));
}

} // namespace keywell
