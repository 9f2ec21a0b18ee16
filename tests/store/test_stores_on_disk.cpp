// The stores over the real secure box in a folder of their own: what reaches the disk.
#include "engine/base32.h"
#include "platform/keystore_box.h"
#include "store/app_lock.h"
#include "store/vault.h"
#include "support/await.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace keywell {
namespace {

using test::await;

QByteArray everyByteUnder(const QString& folder) {
    QByteArray all;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
        all += files.fileName().toUtf8();
    }
    return all;
}

TEST(StoresOnDisk, NoSecretOrPinInTheClearAndEverythingComesBack) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SecureBox::setInstance(std::make_unique<KeystoreBox>(folder.path()));

    const QString secret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
    const QString pin = QStringLiteral("482915");
    OtpAccount account;
    account.id = QStringLiteral("disk1");
    account.issuer = QStringLiteral("Vault Test Issuer");
    account.label = QStringLiteral("someone@example.com");
    account.secret = secret;
    {
        Vault vault;
        await(vault.load());
        ASSERT_TRUE(await(vault.add(account)));
        AppLock lock;
        await(lock.load());
        await(lock.setPin(pin));
    }

    const QByteArray disk = everyByteUnder(folder.path());
    ASSERT_FALSE(disk.isEmpty());
    for (const QByteArray& clear :
         {secret.toUtf8(), base32Decode(secret), pin.toUtf8(), account.issuer.toUtf8(),
          account.label.toUtf8(), QByteArray("pbkdf2$")}) {
        EXPECT_FALSE(disk.contains(clear)) << clear.toStdString();
    }

    // A new box over the same folder (a restart) reads it all back.
    SecureBox::setInstance(std::make_unique<KeystoreBox>(folder.path()));
    Vault vault;
    await(vault.load());
    ASSERT_EQ(vault.accounts().size(), 1);
    EXPECT_EQ(vault.accounts().front(), account);
    AppLock lock;
    await(lock.load());
    EXPECT_TRUE(lock.locked());
    EXPECT_EQ(await(lock.tryPin(pin)), PinResult::ok);
}

} // namespace
} // namespace keywell
