// The stores over the real secure box in a folder of their own: what reaches the disk.
#include "engine/base32.h"
#include "platform/durable_file.h"
#include "platform/keystore_box.h"
#include "store/app_lock.h"
#include "store/vault.h"
#include "support/await.h"
#include "support/file_size_limit.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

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
    const ScopedInstance<KeystoreBox> box(folder.path());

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
    const ScopedInstance<KeystoreBox> restarted(folder.path());
    Vault vault;
    await(vault.load());
    ASSERT_EQ(vault.accounts().size(), 1);
    EXPECT_EQ(vault.accounts().front(), account);
    AppLock lock;
    await(lock.load());
    EXPECT_TRUE(lock.locked());
    EXPECT_EQ(await(lock.tryPin(pin)), PinResult::ok);
}

OtpAccount numbered(int n) {
    OtpAccount account;
    account.id = QStringLiteral("id%1").arg(n);
    account.issuer = QStringLiteral("Issuer %1").arg(n);
    account.label = QStringLiteral("user%1@example.com").arg(n);
    account.secret =
        base32Encode(QStringLiteral("full-disk-secret-%1").arg(n, 4, 10, QChar(u'0')).toLatin1());
    return account;
}

// What a restart reads: a new box over the folder and a fresh vault.
QList<OtpAccount> storedAccounts(const QString& folder) {
    const ScopedInstance<KeystoreBox> box(folder);
    Vault vault;
    await(vault.load());
    EXPECT_EQ(vault.loadState(), VaultLoadState::Loaded);
    return vault.accounts();
}

std::optional<QString> storedValue(const QString& folder, const QString& key) {
    KeystoreBox box(folder);
    return await(box.read(key));
}

// A full disk at each step of a write, for each kind of change: the call fails, the list in
// memory is what is stored, and a restart reads exactly the last acknowledged state.
TEST(StoresOnDisk, AFullDiskAtEachStepOfAWriteLosesNothingAcknowledged) {
    using Change = std::function<void(Vault&)>;
    const struct {
        const char* name;
        Change change;
    } changes[] = {
        {"add",
         [](Vault& v) {
             await(v.add(numbered(99)));
         }},
        {"rename",
         [](Vault& v) {
             await(v.rename(numbered(1), "New", "name"));
         }},
        {"move down",
         [](Vault& v) {
             await(v.move(numbered(0), 1));
         }},
        {"delete",
         [](Vault& v) {
             await(v.remove(numbered(2)));
         }},
        {"next counter",
         [](Vault& v) {
             await(v.nextCounter(numbered(0)));
         }},
    };
    for (const DurableStep failing : {DurableStep::Create, DurableStep::Write, DurableStep::Sync,
                                      DurableStep::Check, DurableStep::Rename}) {
        for (const auto& c : changes) {
            SCOPED_TRACE(std::string(c.name) + " failing at step " + std::to_string(int(failing)));
            QTemporaryDir folder;
            const ScopedInstance<KeystoreBox> box(folder.path());
            QList<OtpAccount> acknowledged;
            {
                Vault vault;
                await(vault.load());
                for (int n = 0; n < 3; ++n)
                    ASSERT_TRUE(await(vault.add(numbered(n))));
                acknowledged = vault.accounts();
                setDurableFaultHookForTests(
                    [&](DurableStep step, const QString&) { return step == failing ? ENOSPC : 0; });
                EXPECT_ANY_THROW(c.change(vault));
                setDurableFaultHookForTests({});
                EXPECT_EQ(vault.accounts(), acknowledged);
            }
            EXPECT_EQ(storedAccounts(folder.path()), acknowledged);

            // The lock records the same way: a wrong PIN that cannot be stored fails and leaves
            // the stored count as it was.
            const ScopedInstance<KeystoreBox> reopened(folder.path());
            AppLock lock;
            await(lock.load());
            await(lock.setPin("123456"));
            EXPECT_EQ(await(lock.tryPin("000000")), PinResult::wrong);
            setDurableFaultHookForTests(
                [&](DurableStep step, const QString&) { return step == failing ? ENOSPC : 0; });
            EXPECT_ANY_THROW(await(lock.tryPin("000000")));
            EXPECT_ANY_THROW(await(lock.saveSettings({.hideCodes = true})));
            setDurableFaultHookForTests({});
            EXPECT_FALSE(lock.hideCodes());
            EXPECT_EQ(storedValue(folder.path(), AppLock::failedKey), "1");
            EXPECT_EQ(storedValue(folder.path(), AppLock::settingsKey), std::nullopt);
            // No temporary file outlives its write (the last good copies are no such files).
            QStringList leftovers = QDir(folder.path()).entryList({"*.box.*"}, QDir::Files);
            leftovers.removeIf([](const QString& name) { return name.endsWith(".box.previous"); });
            EXPECT_EQ(leftovers, QStringList());
        }
    }
}

// The system's own refusal, without root: past a file size limit a vault write fails, and the
// stored accounts are the ones before it.
TEST(StoresOnDisk, AVaultThatOutgrowsTheSizeLimitKeepsTheStoredAccounts) {
    QTemporaryDir folder;
    const ScopedInstance<KeystoreBox> box(folder.path());
    QList<OtpAccount> acknowledged;
    {
        Vault vault;
        await(vault.load());
        for (int n = 0; n < 25; ++n)
            ASSERT_TRUE(await(vault.add(numbered(n))));
        acknowledged = vault.accounts();
        const qint64 size =
            QFileInfo(
                folder.filePath(QString::fromLatin1(Vault::storageKey.toUtf8().toHex()) + ".box"))
                .size();
        ASSERT_GT(size, 0);
        const test::FileSizeLimit limit(size + 50);
        ASSERT_TRUE(limit.active());
        QList<OtpAccount> more;
        for (int n = 100; n < 120; ++n)
            more.append(numbered(n));
        EXPECT_ANY_THROW(await(vault.addAll(more)));
        EXPECT_EQ(vault.accounts(), acknowledged);
    }
    EXPECT_EQ(storedAccounts(folder.path()), acknowledged);
}

// A real full disk (a 200 KiB tmpfs, so root only; CI runs as root): filled to each level, every
// change either is stored whole or fails, and the 25 accounts stored before are always there.
TEST(StoresOnDisk, ARealFullDiskAtEveryFillLevelKeepsTheAccounts) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    QTemporaryDir mountPoint;
    const QByteArray where = QFile::encodeName(mountPoint.path());
    if (::mount("tmpfs", where.constData(), "tmpfs", 0, "size=200k,mode=0700") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    struct Unmount {
        QByteArray where;
        ~Unmount() { ::umount2(where.constData(), MNT_DETACH); }
    } unmount{where};
    const QString folder = mountPoint.filePath("data");
    const ScopedInstance<KeystoreBox> box(folder);
    QList<OtpAccount> acknowledged;
    {
        Vault vault;
        await(vault.load());
        QList<OtpAccount> first;
        for (int n = 0; n < 25; ++n)
            first.append(numbered(n));
        ASSERT_EQ(await(vault.addAll(first)).first, 25);
        acknowledged = vault.accounts();
    }
    // Fill the rest of the disk, then give back a little more room each round.
    const QString filler = mountPoint.filePath("filler");
    {
        QFile file(filler);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray block(1024, 'f');
        while (file.write(block) == block.size() && file.flush()) {
        }
    }
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const ScopedInstance<KeystoreBox> restarted(folder);
        {
            Vault vault;
            await(vault.load());
            ASSERT_EQ(vault.accounts(), acknowledged);
            bool added = false;
            try {
                added = await(vault.add(numbered(200 + round)));
            } catch (const std::exception&) {
            }
            if (added)
                acknowledged = vault.accounts();
            EXPECT_EQ(vault.accounts(), acknowledged);
        }
        EXPECT_EQ(storedAccounts(folder), acknowledged);
        QFile::resize(filler, std::max<qint64>(0, QFileInfo(filler).size() - 2048));
    }
    EXPECT_GE(acknowledged.size(), 25);
}

// A read-only data folder (a tmpfs remounted read-only as root, who may write anywhere else; the
// owner's read-only mode otherwise): the accounts are read and the PIN unlocks, every change
// fails, and nothing on disk changes, not even the folder's mode.
TEST(StoresOnDisk, AReadOnlyDataFolderIsReadAndEveryChangeFails) {
    QTemporaryDir root;
    const QString folder = root.filePath("data");
    const QByteArray where = QFile::encodeName(folder);
    ASSERT_TRUE(QDir().mkpath(folder));
    const bool asRoot = ::geteuid() == 0;
    if (asRoot && ::mount("tmpfs", where.constData(), "tmpfs", 0, "size=1m,mode=0700") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    struct Restore {
        QByteArray where;
        bool asRoot;
        ~Restore() {
            if (asRoot)
                ::umount2(where.constData(), MNT_DETACH);
            else
                ::chmod(where.constData(), 0700);
        }
    } restore{where, asRoot};

    const QString pin = QStringLiteral("482915");
    const ScopedInstance<KeystoreBox> box(folder);
    QList<OtpAccount> stored;
    {
        Vault vault;
        await(vault.load());
        ASSERT_EQ(await(vault.addAll({numbered(1), numbered(2), numbered(3)})).first, 3);
        stored = vault.accounts();
        AppLock lock;
        await(lock.load());
        await(lock.setPin(pin));
    }
    const QByteArray before = everyByteUnder(folder);
    if (asRoot)
        ASSERT_EQ(::mount(nullptr, where.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
            << std::strerror(errno);
    else
        ASSERT_EQ(::chmod(where.constData(), 0500), 0);
    const QFileDevice::Permissions mode = QFileInfo(folder).permissions();

    const ScopedInstance<KeystoreBox> reopened(folder);
    Vault vault;
    await(vault.load());
    EXPECT_EQ(vault.loadState(), VaultLoadState::Loaded);
    EXPECT_EQ(vault.accounts(), stored);
    AppLock lock;
    await(lock.load());
    EXPECT_EQ(await(lock.tryPin(pin)), PinResult::ok);
    EXPECT_FALSE(lock.locked());

    const OtpAccount first = stored.front();
    const std::pair<const char*, std::function<QCoro::Task<void>()>> changes[] = {
        {"add",
         [&]() -> QCoro::Task<void> {
             auto adding = vault.add(numbered(9));
             co_await adding;
         }},
        {"rename",
         [&]() {
             return vault.rename(first, "Other", "name");
         }},
        {"move",
         [&]() {
             return vault.move(first, 1);
         }},
        {"next code",
         [&]() {
             return vault.nextCounter(first);
         }},
        {"remove",
         [&]() {
             return vault.remove(first);
         }},
        {"new PIN",
         [&]() {
             return lock.setPin("111111");
         }},
    };
    for (const auto& [name, change] : changes) {
        EXPECT_THROW(await(change()), std::exception) << name;
        EXPECT_EQ(vault.accounts(), stored) << name;
    }
    EXPECT_EQ(everyByteUnder(folder), before);
    EXPECT_EQ(QFileInfo(folder).permissions(), mode);
}

} // namespace
} // namespace keywell
