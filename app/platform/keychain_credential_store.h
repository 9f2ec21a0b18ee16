#pragma once

#include "platform/credential_store.h"

namespace keywell {

// The credential store through QtKeychain: Secret Service or KWallet on Linux, the Credential
// Manager on Windows, the Keychain on macOS. Entries live under one service name.
class KeychainCredentialStore final : public CredentialStore {
public:
    explicit KeychainCredentialStore(QString serviceName);

    bool exists() const override;

    QCoro::Task<Answer> read(QString name, std::chrono::milliseconds timeout) override;
    QCoro::Task<Answer> write(QString name, QByteArray secret,
                              std::chrono::milliseconds timeout) override;

private:
    QString _serviceName;
};

} // namespace keywell
