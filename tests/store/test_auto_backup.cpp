/*
 * Tests the backup schedule helpers and AutoBackup. Schedule tests check that automatic backup
 * names carry a UTC time to the second and parse back, that other files are never picked for
 * thinning, and how backupsToThin thins a year of daily backups by age. The fixture builds a real
 * Vault and an AutoBackup over it, with a manual clock, a short gathering delay and a temporary
 * folder. The AutoBackup tests change the vault, call settle() so the delayed backup runs, and
 * then read files back with Backup::restoreFile. They also cover failures that persist until a
 * success, and the monthly reminder rule.
 */
#include "engine/clock.h"
#include "store/auto_backup.h"
#include "store/backup.h"
#include "store/backup_schedule.h"
#include "store/vault.h"
#include "support/await.h"
#include "support/memory_preferences.h"
#include "support/memory_secure_box.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace keywell {
namespace {

using test::await;

constexpr qint64 dayMs = 24LL * 60 * 60 * 1000;
const QString password = QStringLiteral("correct horse");

OtpAccount account(const QString& issuer, const QString& secret) {
    OtpAccount a;
    // The id is the lowercased issuer, so the accounts in one test must have distinct issuers.
    a.id = issuer.toLower();
    a.issuer = issuer;
    a.label = QStringLiteral("me");
    a.secret = secret;
    return a;
}

QDateTime at(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

TEST(BackupSchedule, NamesCarryTheirTimeAndOtherFilesAreNotOurs) {
    const QDateTime when = at(1'700'000'000'000);
    const QString name = automaticBackupName(when);
    EXPECT_EQ(name, "olva-authenticator-20231114-221320.oab");
    EXPECT_EQ(automaticBackupTime(name), when);
    // Rejected names: one with no time part, an unrelated file, one with an impossible date, and
    // one with an extra trailing extension.
    for (const char* other :
         {"olva-authenticator-20231114.oab", "notes.txt", "olva-authenticator-20231399-221320.oab",
          "olva-authenticator-20231114-221320.oab.bak"})
        EXPECT_FALSE(automaticBackupTime(other)) << other;
}

// Daily backups for a year: all of the last week stay, one a week back to two months, one a
// month before that; the newest ten always, and never anything but our own files.
TEST(BackupSchedule, ThinsByAgeAndKeepsTheNewestTen) {
    const qint64 now = 1'700'000'000'000;
    QStringList names{QStringLiteral("holiday.jpg")};
    // Day 0 is now, so ages run from 0 to 364 days, one backup each.
    for (int day = 0; day < 365; ++day)
        names << automaticBackupName(at(now - day * dayMs));
    const QStringList thinned = backupsToThin(names, at(now));
    QStringList kept;
    for (const QString& name : names)
        if (!thinned.contains(name))
            kept << name;
    // holiday.jpg is not a backup name, so it must never be chosen for thinning.
    EXPECT_TRUE(kept.contains("holiday.jpg"));
    int lastWeek = 0, weekly = 0, monthly = 0;
    for (const QString& name : kept) {
        const std::optional<QDateTime> when = automaticBackupTime(name);
        if (!when)
            continue;
        // Bands: under 7 days is last week, under 61 days is weekly, older is monthly.
        const qint64 age = when->msecsTo(at(now));
        (age < 7 * dayMs ? lastWeek : age < 61 * dayMs ? weekly : monthly)++;
    }
    EXPECT_EQ(lastWeek, 7);
    // Eight weeks, plus days 8 and 9, which are among the newest ten.
    EXPECT_EQ(weekly, 10);
    // Monthly is checked as a range rather than an exact count.
    EXPECT_GE(monthly, 9);
    EXPECT_LE(monthly, 11);

    // Twelve backups all from one month long ago: the newest ten stay, the other two go.
    QStringList old;
    for (int i = 0; i < 12; ++i)
        old << automaticBackupName(at(now - 400 * dayMs - i * 60'000));
    EXPECT_EQ(backupsToThin(old, at(now)), (QStringList{old[10], old[11]}));
}

class AutoBackupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock is installed before the vault and AutoBackup are built, so both see it from
        // the start.
        Clock::setCurrent(&clock);
        vault = std::make_unique<Vault>();
        await(vault->load());
        backups = std::make_unique<AutoBackup>(*vault, *box, preferences);
        backups->setGatherDelay(10);
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override {
        // Destroys AutoBackup before the vault it was built over, then clears the global clock.
        backups.reset();
        vault.reset();
        Clock::setCurrent(nullptr);
    }
    // Names embed a sortable date and time, so name order is age order and last() is the newest
    // backup.
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }
    QList<OtpAccount> open(const QString& name) {
        QFile file(QDir(dir.path()).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return await(Backup::restoreFile(file.readAll(), password));
    }
    // Lets the gathering delay pass and the backup it starts finish.
    bool settle() {
        // The first wait covers a running backup. After a further 100 ms, the second catches one
        // started once the gathering delay ends. This returns false if either wait times out.
        return QTest::qWaitFor([&] { return !backups->running(); }, 15000) &&
               (QTest::qWait(100), QTest::qWaitFor([&] { return !backups->running(); }, 15000));
    }

    ManualClock clock{1'700'000'000'000};
    test::ScopedMemorySecureBox box;
    test::MemoryPreferences preferences;
    std::unique_ptr<Vault> vault;
    std::unique_ptr<AutoBackup> backups;
    QTemporaryDir dir;
};

TEST_F(AutoBackupTest, TurningOnWritesACheckedBackupAndEachChangeAnother) {
    ASSERT_TRUE(await(vault->add(account("Bank", "JBSWY3DPEHPK3PXP"))));
    // Success is an empty result. Enabling writes one backup at once and saves the password under
    // passwordKey.
    EXPECT_FALSE(await(backups->enable(dir.path(), password)));
    EXPECT_TRUE(backups->enabled());
    EXPECT_EQ(await(box->read(AutoBackup::passwordKey)), password);
    ASSERT_EQ(files().size(), 1);
    EXPECT_EQ(open(files().first()), vault->accounts());

    // Two changes within the gathering delay make one backup, holding both.
    clock.advanceMillis(5000);
    ASSERT_TRUE(await(vault->add(account("Mail", "GEZDGNBVGY3TQOJQ"))));
    ASSERT_TRUE(await(vault->add(account("Shop", "MFRGGZDFMZTWQ2LK"))));
    ASSERT_TRUE(settle());
    ASSERT_EQ(files().size(), 2);
    EXPECT_EQ(open(files().last()), vault->accounts());
    EXPECT_FALSE(backups->failure());
    EXPECT_FALSE(backups->reminderDue());

    // A HOTP counter moving is a change too: the backup holds the new counter.
    clock.advanceMillis(5000);
    OtpAccount counted = vault->accounts().first();
    // Moving the first account's HOTP counter is a vault change; the restored copy must show it at
    // 1.
    await(vault->nextCounter(counted));
    ASSERT_TRUE(settle());
    ASSERT_EQ(files().size(), 3);
    EXPECT_EQ(open(files().last()).first().counter, 1);
}

TEST_F(AutoBackupTest, AFailureStaysUntilABackupSucceedsAndNothingIsTurnedOnByAFailedStart) {
    const QString missing = dir.filePath("not-there");
    // A folder that doesn't exist is refused, and neither the enabled flag nor the password is
    // kept.
    EXPECT_EQ(await(backups->enable(missing, password)), AutoBackupFailure::FolderUnwritable);
    EXPECT_FALSE(backups->enabled());
    EXPECT_FALSE(await(box->read(AutoBackup::passwordKey)));

    const QString folder = dir.filePath("backups");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_FALSE(await(backups->enable(folder, password)));
    // Removing the folder after enabling makes the next automatic backup fail.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QSignalSpy changes(backups.get(), &AutoBackup::stateChanged);
    ASSERT_TRUE(await(vault->add(account("Bank", "JBSWY3DPEHPK3PXP"))));
    ASSERT_TRUE(settle());
    EXPECT_EQ(backups->failure(), AutoBackupFailure::FolderUnwritable);
    EXPECT_GT(changes.size(), 0);

    ASSERT_TRUE(QDir().mkpath(folder));
    // Advancing the clock keeps the new name distinct; the recreated folder then holds exactly
    // this one file.
    clock.advanceMillis(2000);
    ASSERT_TRUE(await(vault->add(account("Mail", "GEZDGNBVGY3TQOJQ"))));
    ASSERT_TRUE(settle());
    EXPECT_FALSE(backups->failure());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);

    // The password gone from the secure store (an erase): said so, not silently skipped.
    await(box->remove(AutoBackup::passwordKey));
    clock.advanceMillis(2000);
    await(vault->rename(vault->accounts().first(), QStringLiteral("Bank 2"), QStringLiteral("me")));
    ASSERT_TRUE(settle());
    EXPECT_EQ(backups->failure(), AutoBackupFailure::PasswordMissing);

    // Disabling also clears any recorded failure.
    await(backups->disable());
    EXPECT_FALSE(backups->enabled());
    EXPECT_FALSE(backups->failure());
}

TEST_F(AutoBackupTest, RemindsOnceAMonthFromTheThirdAccountWhileNoBackupHoldsTheChanges) {
    ASSERT_TRUE(await(vault->add(account("A", "JBSWY3DPEHPK3PXP"))));
    ASSERT_TRUE(await(vault->add(account("B", "GEZDGNBVGY3TQOJQ"))));
    EXPECT_FALSE(backups->reminderDue());
    ASSERT_TRUE(await(vault->add(account("C", "MFRGGZDFMZTWQ2LK"))));
    // The reminder starts at the third account.
    EXPECT_TRUE(backups->reminderDue());

    backups->reminderShown();
    EXPECT_FALSE(backups->reminderDue());
    clock.advanceMillis(29 * dayMs);
    EXPECT_FALSE(backups->reminderDue());
    // After the reminder is shown, 29 days later is not yet due, but 31 days later is.
    clock.advanceMillis(2 * dayMs);
    EXPECT_TRUE(backups->reminderDue());

    // A backup made by hand holds everything: no reminder until the next change.
    backups->noteBackupMade();
    EXPECT_FALSE(backups->reminderDue());
    clock.advanceMillis(1000);
    await(vault->rename(vault->accounts().first(), QStringLiteral("A2"), QStringLiteral("me")));
    EXPECT_TRUE(backups->reminderDue());

    // With automatic backups on there is nothing to remind of.
    ASSERT_FALSE(await(backups->enable(dir.path(), password)));
    EXPECT_FALSE(backups->reminderDue());
}

} // namespace
} // namespace keywell
