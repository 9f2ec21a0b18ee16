#include "platform/secure_box.h"

#include "platform/keystore_box.h"

namespace keywell {

namespace {

std::unique_ptr<SecureBox>& sharedBox() {
    static std::unique_ptr<SecureBox> box;
    return box;
}

} // namespace

QCoro::Task<std::optional<QString>> SecureBox::readPrevious(QString) {
    co_return std::nullopt;
}

QCoro::Task<void> SecureBox::restorePrevious(QString key) {
    throw SecureBoxError(QStringLiteral("\"%1\" has no last good copy.").arg(key).toStdString());
    co_return;
}

SecureBox& SecureBox::instance() {
    std::unique_ptr<SecureBox>& shared = sharedBox();
    if (!shared)
        shared = KeystoreBox::forUser();
    return *shared;
}

void SecureBox::setInstance(std::unique_ptr<SecureBox> box) {
    sharedBox() = std::move(box);
}

} // namespace keywell
