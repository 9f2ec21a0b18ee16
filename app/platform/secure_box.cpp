/*
 * Default last-good-copy behaviour for a SecureBox that keeps none (reading gives none, restoring
 * throws), and the shared default box, a per-user KeystoreBox.
 */
#include "platform/secure_box.h"

#include "platform/keystore_box.h"

namespace keywell {

QCoro::Task<std::optional<QString>> SecureBox::readPrevious(QString) {
    co_return std::nullopt;
}

QCoro::Task<void> SecureBox::restorePrevious(QString key) {
    throw SecureBoxError(QStringLiteral("\"%1\" has no last good copy.").arg(key).toStdString());
    // The co_return makes this a coroutine, so the SecureBoxError (Kind::Failed) is carried by the
    // returned task rather than escaping the call itself.
    co_return;
}

std::unique_ptr<SecureBox> SecureBox::makeDefault() {
    return KeystoreBox::forUser();
}

} // namespace keywell
