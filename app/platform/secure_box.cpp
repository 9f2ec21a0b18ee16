#include "platform/secure_box.h"

#include "platform/keystore_box.h"

namespace keywell {

namespace {

std::unique_ptr<SecureBox>& sharedBox() {
    static std::unique_ptr<SecureBox> box;
    return box;
}

} // namespace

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
