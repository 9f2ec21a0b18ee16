/*
 * Drives AppLock through gtest with a ManualClock installed as the current Clock and an in-memory
 * secure box, so time and storage are fully under the test's control. SetUp builds a lock for each
 * test, and makeLock wires every changed signal into the notified counter, which tests reset
 * before counting what one step notifies. withPin and failUntil put the lock into a known state: a
 * stored PIN loaded as at start, then a chosen number of wrong PINs, each tried after the previous
 * back-off has run out. TearDown drops the lock before uninstalling the clock and restores the
 * static biometricAuth hook, because some tests replace it.
 */
#include "crypto/base64.h"
#include "crypto/pbkdf2.h"
#include "engine/clock.h"
#include "store/app_lock.h"
#include "support/await.h"
#include "support/memory_secure_box.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace keywell {
namespace {

using test::await;
using test::MemorySecureBox;

const QString rightPin = QStringLiteral("123456");
// wrongPin differs from rightPin, so once a PIN is stored every tryPin with it that is not blocked
// counts as a failure.
const QString wrongPin = QStringLiteral("000000");

class AppLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock is installed before makeLock, so every time the lock reads in a test comes
        // from this manual clock.
        Clock::setCurrent(&clock);
        lock = makeLock();
    }
    void TearDown() override {
        // The lock is destroyed first, while the clock it may read is still installed.
        lock.reset();
        Clock::setCurrent(nullptr);
        // biometricAuth is static, so a replacement set by one test would carry into later tests;
        // this default always declines.
        AppLock::biometricAuth = [](QString) -> QCoro::Task<bool> {
            co_return false;
        };
    }
    std::unique_ptr<AppLock> makeLock() {
        auto made = std::make_unique<AppLock>();
        // The counter belongs to the fixture, so a lock made later in a test to act as a restart
        // adds to the same notified.
        QObject::connect(made.get(), &AppLock::changed, [this] { ++notified; });
        return made;
    }
    // A stored PIN, loaded into a fresh lock (as at start: locked).
    void withPin() {
        await(lock->setPin(rightPin));
        // Loading after setPin makes the lock start locked, as after a restart; setPin alone
        // leaves it unlocked.
        await(lock->load());
        // Reset so each test counts only the notifications from its own steps.
        notified = 0;
    }
    // Wrong PINs until the count reaches n, letting every back-off run out.
    void failUntil(int n) {
        while (lock->failedCount() < n) {
            // Moving one second past secondsBlocked means no back-off is running, so the try is
            // judged as wrong rather than blocked; a failed ASSERT returns from this helper.
            clock.advanceSeconds(lock->secondsBlocked() + 1);
            ASSERT_EQ(await(lock->tryPin(wrongPin)), PinResult::wrong);
        }
    }

    // Milliseconds since the epoch; tests move it with advanceSeconds, advanceMillis and
    // setMillis.
    ManualClock clock{1'700'000'000'000};
    // An in-memory box for the test's lifetime; tests read values, writes and removes, and set
    // failWrites or failReads.
    test::ScopedMemorySecureBox box;
    std::unique_ptr<AppLock> lock;
    int notified = 0;
};

// Without a stored PIN, load leaves the lock open, auto-lock defaults to 30 s and any PIN is
// accepted.
TEST_F(AppLockTest, WithoutPinEveryPinPassesAndStartIsUnlocked) {
    await(lock->load());
    EXPECT_FALSE(lock->hasPin());
    EXPECT_FALSE(lock->locked());
    EXPECT_EQ(lock->autoLockSeconds(), 30);
    EXPECT_EQ(await(lock->tryPin(QStringLiteral("anything"))), PinResult::ok);
}

// The record has four '$' fields: tag, 60000 iterations, a 16-byte salt (22 base64 characters plus
// '==') and a 32-byte key (43 plus '='). The test rebuilds the key from the stored salt to confirm
// it is PBKDF2-SHA256 of the PIN's UTF-8.
TEST_F(AppLockTest, PinRecordIsSaltedPbkdf2AndOnlyTheRightPinUnlocks) {
    await(lock->setPin(rightPin));
    EXPECT_TRUE(lock->hasPin());
    EXPECT_FALSE(lock->locked());
    const QString record = box->values.value(AppLock::pinKey);
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral(R"(^pbkdf2\$60000\$[A-Za-z0-9+/]{22}==\$[A-Za-z0-9+/]{43}=$)"))
                    .match(record)
                    .hasMatch())
        << record.toStdString();
    EXPECT_FALSE(record.contains(rightPin));
    const QStringList fields = record.split(QLatin1Char('$'));
    EXPECT_EQ(crypto::base64Encode(crypto::pbkdf2Sha256(
                  rightPin.toUtf8(), *crypto::base64Decode(fields[2]), 60000, 32)),
              fields[3]);

    // A second lock on the same box acts as a restart: load finds the record, starts locked, and
    // only the right PIN opens it.
    AppLock restarted;
    await(restarted.load());
    EXPECT_TRUE(restarted.locked());
    EXPECT_EQ(await(restarted.tryPin(wrongPin)), PinResult::wrong);
    EXPECT_TRUE(restarted.locked());
    EXPECT_EQ(await(restarted.tryPin(rightPin)), PinResult::ok);
    EXPECT_FALSE(restarted.locked());

    // A second setPin draws a new salt.
    await(lock->setPin(rightPin));
    EXPECT_NE(box->values.value(AppLock::pinKey), record);
}

// Back-off by count of wrong PINs: none for 1 to 4, then 30, 60, 120 and 300 s for 5 to 8, and 600
// s from 9 on. With erase off the count keeps growing past 10.
TEST_F(AppLockTest, BackoffFollowsTheTableAndCountGrowsPastTenWithoutErase) {
    withPin();
    const int expected[] = {0, 0, 0, 0, 30, 60, 120, 300, 600, 600, 600, 600};
    for (int n = 1; n <= 12; ++n) {
        SCOPED_TRACE(n);
        // The previous back-off is waited out, so each try is counted.
        clock.advanceSeconds(lock->secondsBlocked() + 1);
        EXPECT_EQ(await(lock->tryPin(wrongPin)), PinResult::wrong);
        EXPECT_EQ(lock->failedCount(), n);
        // The count is stored as decimal text after every wrong PIN; the block-end record exists
        // only while a back-off applies.
        EXPECT_EQ(box->values.value(AppLock::failedKey), QString::number(n));
        EXPECT_EQ(lock->secondsBlocked(), expected[n - 1]);
        EXPECT_EQ(box->values.contains(AppLock::untilKey), expected[n - 1] > 0);
    }
    // One changed signal per wrong PIN, twelve in all.
    EXPECT_EQ(notified, 12);
}

TEST_F(AppLockTest, AttemptDuringBackoffIsBlockedUntilLessThanASecondRemains) {
    withPin();
    failUntil(5);
    notified = 0;
    // The fifth wrong PIN starts a 30 s back-off at this instant; 28 s later, 2 s remain.
    clock.advanceSeconds(28);
    EXPECT_EQ(lock->secondsBlocked(), 2);
    EXPECT_EQ(await(lock->tryPin(rightPin)), PinResult::blocked);
    // A blocked try leaves the count as it was and sends no notification.
    EXPECT_EQ(lock->failedCount(), 5);
    EXPECT_EQ(notified, 0);

    // At 29.5 s, 0.5 s remain and secondsBlocked reads 0, so a fraction of a second is dropped and
    // the try goes through.
    clock.advanceMillis(1'500); // 0.5 s of the back-off left
    EXPECT_EQ(lock->secondsBlocked(), 0);
    EXPECT_EQ(await(lock->tryPin(rightPin)), PinResult::ok);
    // The unlock resets the stored count to "0" and removes the block end.
    EXPECT_EQ(lock->failedCount(), 0);
    EXPECT_FALSE(box->values.contains(AppLock::untilKey));
    EXPECT_EQ(box->values.value(AppLock::failedKey), QStringLiteral("0"));
}

// A right PIN stores nothing when no wrong PIN is on record, at start or after an earlier
// unlock has cleared the count; one that follows wrong PINs clears both records once.
TEST_F(AppLockTest, RightPinWritesOnlyWhatItClears) {
    withPin();
    const auto touches = [&] {
        return box->writes + box->removes;
    };
    // Right after withPin the count is 0, so this unlock neither writes nor removes anything.
    int before = touches();
    EXPECT_EQ(await(lock->tryPin(rightPin)), PinResult::ok);
    EXPECT_EQ(touches(), before);

    lock->lockNow();
    // Five wrong PINs leave a count and a block end. Once the 30 s have passed, the unlock writes
    // "0" and removes the block end: two touches.
    failUntil(5);
    clock.advanceSeconds(30);
    before = touches();
    EXPECT_EQ(await(lock->tryPin(rightPin)), PinResult::ok);
    EXPECT_EQ(touches(), before + 2);
    EXPECT_EQ(box->values.value(AppLock::failedKey), QStringLiteral("0"));
    EXPECT_FALSE(box->values.contains(AppLock::untilKey));

    lock->lockNow();
    // An unlock with the count already 0, then a restarted lock that loads count 0 and unlocks,
    // touch nothing between them.
    before = touches();
    EXPECT_EQ(await(lock->tryPin(rightPin)), PinResult::ok);
    auto restarted = makeLock();
    await(restarted->load());
    EXPECT_EQ(await(restarted->tryPin(rightPin)), PinResult::ok);
    EXPECT_EQ(touches(), before);

    // A count of one wrong PIN (no back-off stored) is cleared by one write.
    EXPECT_EQ(await(restarted->tryPin(wrongPin)), PinResult::wrong);
    before = touches();
    EXPECT_EQ(await(restarted->tryPin(rightPin)), PinResult::ok);
    EXPECT_EQ(touches(), before + 1);
    EXPECT_EQ(restarted->failedCount(), 0);
}

TEST_F(AppLockTest, OverlappingChecksRunOneAtATimeSoTheBackoffHolds) {
    withPin();
    failUntil(4);
    // A count of 4 carries no back-off, so the first of the six checks below is judged.
    clock.advanceSeconds(1);
    // Six checks started together, as a keypad that keeps taking input would: the first is the
    // fifth wrong PIN and starts the back-off, every later one (the right PIN too) meets it.
    std::vector<PinResult> results;
    // running counts checks not yet finished; each coroutine pushes its result as it completes.
    int running = 6;
    const auto attempt = [&](QString pin) -> QCoro::Task<void> {
        auto trying = lock->tryPin(pin);
        const PinResult result = co_await trying;
        results.push_back(result);
        --running;
    };
    for (int i = 0; i < 5; ++i)
        attempt(wrongPin);
    attempt(rightPin);
    QElapsedTimer waited;
    waited.start();
    QTimer wake; // so a missing result cannot block the wait for good
    wake.start(100);
    // WaitForMoreEvents sleeps until an event arrives; the 100 ms timer makes sure one does, so
    // the elapsed check runs and the loop gives up after 30 s.
    while (running > 0 && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ASSERT_EQ(running, 0);
    // In completion order: the fifth wrong PIN starts the back-off, then all five others are
    // blocked, the right PIN included. The lock stays locked with count 5 and the full 30 s, since
    // the clock has not moved.
    EXPECT_EQ(results,
              (std::vector<PinResult>{PinResult::wrong, PinResult::blocked, PinResult::blocked,
                                      PinResult::blocked, PinResult::blocked, PinResult::blocked}));
    EXPECT_EQ(lock->failedCount(), 5);
    EXPECT_TRUE(lock->locked());
    EXPECT_EQ(lock->secondsBlocked(), 30);
}

// Six wrong PINs give a 60 s back-off, whose end is stored as local date-time text with
// milliseconds and no zone.
TEST_F(AppLockTest, BlockEndIsStoredAsLocalTimeAndSurvivesRestart) {
    withPin();
    failUntil(6);
    const QString until = box->values.value(AppLock::untilKey);
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}$)"))
                    .match(until)
                    .hasMatch())
        << until.toStdString();
    // 20 s later a fresh lock loads count 6 and 40 s left, and refuses even the right PIN.
    clock.advanceSeconds(20);
    auto restarted = makeLock();
    await(restarted->load());
    EXPECT_EQ(restarted->failedCount(), 6);
    EXPECT_EQ(restarted->secondsBlocked(), 40);
    EXPECT_EQ(await(restarted->tryPin(rightPin)), PinResult::blocked);
}

// Setting the wall clock neither ends nor lengthens a back-off; a stored block end far ahead (the
// clock set back before a restart) is held to the longest back-off.
TEST_F(AppLockTest, BackoffIgnoresTheWallClockAndIsHeldToTheLongestWait) {
    withPin();
    failUntil(5);
    const qint64 day = 86'400'000;
    // After a jump of a day forward, a day back and a year forward, 30 s still remain and the
    // right PIN stays blocked, because no time has elapsed.
    for (const qint64 shift : {day, -day, 365 * day}) {
        clock.setMillis(clock.nowMillis() + shift);
        EXPECT_EQ(lock->secondsBlocked(), 30) << shift;
        EXPECT_EQ(await(lock->tryPin(rightPin)), PinResult::blocked) << shift;
    }
    // Only elapsed time, moved with advanceSeconds, ends the back-off.
    clock.advanceSeconds(30);
    EXPECT_EQ(lock->secondsBlocked(), 0);

    failUntil(6); // a 60 s back-off, stored with the wall clock's time
    // The 60 s block end was stored in wall time. With the wall clock moved a day back, that end
    // lies a day ahead at load, and it is held to 600 s.
    clock.setMillis(clock.nowMillis() - day);
    auto restarted = makeLock();
    await(restarted->load());
    EXPECT_EQ(restarted->secondsBlocked(), 600);
    clock.setMillis(clock.nowMillis() + 2 * day); // forward again: the loaded wait stands
    EXPECT_EQ(restarted->secondsBlocked(), 600);
    // 600 s of elapsed time end the loaded wait, and the right PIN unlocks.
    clock.advanceSeconds(600);
    EXPECT_EQ(restarted->secondsBlocked(), 0);
    EXPECT_EQ(await(restarted->tryPin(rightPin)), PinResult::ok);
}

// What cannot be stored: a setting is not taken into use, a wrong PIN still counts in memory (the
// safe side) and says it was not stored, a right PIN unlocks all the same.
TEST_F(AppLockTest, LockRecordsThatCannotBeStored) {
    withPin();
    // hideCodes is saved while writes still work, so there is a stored setting that must stay in
    // use.
    await(lock->saveSettings({.hideCodes = true}));
    failUntil(2);
    // A snapshot of the box before writes start to fail.
    const QMap<QString, QString> stored = box->values;
    box->failWrites = true;
    // The failed save throws SecureBoxError and the earlier settings stay in effect: codes hidden,
    // 30 s auto-lock.
    EXPECT_THROW(await(lock->saveSettings({.autoLockSeconds = 0, .hideCodes = false})),
                 SecureBoxError);
    EXPECT_TRUE(lock->hideCodes());
    EXPECT_EQ(lock->autoLockSeconds(), 30);
    // The third wrong PIN throws, yet it is counted in memory and the box is unchanged.
    EXPECT_THROW(await(lock->tryPin(wrongPin)), SecureBoxError);
    EXPECT_EQ(lock->failedCount(), 3);
    EXPECT_EQ(box->values, stored);
    // The unlock succeeds although clearing the count cannot be written, so the stored "2"
    // remains.
    EXPECT_EQ(await(lock->tryPin(rightPin)), PinResult::ok);
    EXPECT_FALSE(lock->locked());
    EXPECT_EQ(box->values.value(AppLock::failedKey), "2");
    EXPECT_EQ(lock->failedCount(), 3); // as before the unlock: nothing new was stored
}

// With erase on, the tenth wrong PIN runs onWipe while the store is still full, then empties the
// box and resets every setting to its default.
TEST_F(AppLockTest, TenthWrongPinWithEraseOnWipesAfterOnWipe) {
    withPin();
    await(lock->saveSettings(
        {.autoLockSeconds = 0, .biometric = true, .eraseAfter10 = true, .hideCodes = true}));
    // An entry under another key, so the check below shows the wipe empties the whole box and not
    // only the lock's records.
    box->values.insert(QStringLiteral("vault.v1"), QStringLiteral("[]"));
    failUntil(9);
    // The ninth wrong PIN's back-off is waited out, so the tenth is judged.
    clock.advanceSeconds(lock->secondsBlocked() + 1);
    bool storeFullDuringOnWipe = false;
    // The callback only records whether both this entry and the PIN record are present at the
    // moment it runs.
    const auto result = await(lock->tryPin(wrongPin, [&]() -> QCoro::Task<void> {
        storeFullDuringOnWipe = box->values.contains(QStringLiteral("vault.v1")) &&
                                box->values.contains(AppLock::pinKey);
        co_return;
    }));
    EXPECT_EQ(result, PinResult::wiped);
    EXPECT_TRUE(storeFullDuringOnWipe);
    EXPECT_TRUE(box->values.isEmpty());
    EXPECT_FALSE(lock->hasPin());
    EXPECT_FALSE(lock->locked());
    EXPECT_FALSE(lock->biometric());
    EXPECT_FALSE(lock->eraseAfter10());
    EXPECT_FALSE(lock->hideCodes());
    EXPECT_EQ(lock->autoLockSeconds(), 30);
    EXPECT_EQ(lock->failedCount(), 0);
    EXPECT_EQ(lock->secondsBlocked(), 0);
}

// Biometric unlock needs the setting on and no back-off running, and it leaves the count of wrong
// PINs as it was.
TEST_F(AppLockTest, BiometricUnlockKeepsCountAndNeverFails) {
    withPin();
    failUntil(3);
    int asked = 0;
    AppLock::biometricAuth = [&](QString) -> QCoro::Task<bool> {
        ++asked;
        co_return true;
    };
    EXPECT_FALSE(await(lock->unlockWithBiometric(QStringLiteral("Unlock")))); // not allowed yet
    EXPECT_EQ(asked, 0);

    await(lock->saveSettings({.biometric = true}));
    notified = 0;
    // One notification for the unlock; the count stays 3.
    EXPECT_TRUE(await(lock->unlockWithBiometric(QStringLiteral("Unlock"))));
    EXPECT_FALSE(lock->locked());
    EXPECT_EQ(lock->failedCount(), 3);
    EXPECT_EQ(notified, 1);

    lock->lockNow();
    // A hook that throws is taken as a failed check: the call returns false and the lock stays
    // locked.
    AppLock::biometricAuth = [](QString) -> QCoro::Task<bool> {
        throw std::runtime_error("verifier gone");
        co_return true;
    };
    EXPECT_FALSE(await(lock->unlockWithBiometric(QStringLiteral("Unlock"))));
    EXPECT_TRUE(lock->locked());

    failUntil(5); // a back-off is running: not even asked
    AppLock::biometricAuth = [&](QString) -> QCoro::Task<bool> {
        ++asked;
        co_return true;
    };
    EXPECT_FALSE(await(lock->unlockWithBiometric(QStringLiteral("Unlock"))));
    // asked is still 1, from the call above: during a back-off the hook is not called.
    EXPECT_EQ(asked, 1);
}

// resumed locks only when at least autoLockSeconds whole seconds of elapsed time have passed since
// paused.
TEST_F(AppLockTest, AutoLockCountsWholeSecondsAway) {
    withPin();
    await(lock->tryPin(rightPin));
    notified = 0;
    lock->resumed(); // no preceding pause
    EXPECT_FALSE(lock->locked());

    lock->paused();
    // 29.999 s is less than 30 whole seconds, so the lock stays open and nothing is notified.
    clock.advanceMillis(29'999);
    lock->resumed();
    EXPECT_FALSE(lock->locked());
    EXPECT_EQ(notified, 0);

    // The wall clock set back by an hour while away does not shorten the time away.
    lock->paused();
    clock.advanceSeconds(45);
    clock.setMillis(clock.nowMillis() - 3'600'000);
    lock->resumed();
    EXPECT_TRUE(lock->locked());
    EXPECT_EQ(notified, 1);
    await(lock->tryPin(rightPin));
    notified = 0;

    lock->paused();
    // Exactly 30 s reaches the default 30 and locks, with one notification.
    clock.advanceSeconds(30);
    lock->resumed();
    EXPECT_TRUE(lock->locked());
    EXPECT_EQ(notified, 1);

    await(lock->tryPin(rightPin));
    // With auto-lock at 0, any pause locks on resume.
    await(lock->saveSettings({.autoLockSeconds = 0}));
    lock->paused();
    lock->resumed();
    EXPECT_TRUE(lock->locked());
    lock->resumed(); // the pause was used up
    EXPECT_TRUE(lock->locked());
}

// Without a PIN, lockNow and a pause and resume leave the lock open and notify nothing; once a PIN
// is set, lockNow locks.
TEST_F(AppLockTest, LockNowNeedsAPin) {
    await(lock->load());
    notified = 0;
    lock->lockNow();
    lock->paused();
    lock->resumed();
    EXPECT_FALSE(lock->locked());
    EXPECT_EQ(notified, 0);

    await(lock->setPin(rightPin));
    lock->lockNow();
    EXPECT_TRUE(lock->locked());
}

TEST_F(AppLockTest, SaveSettingsKeepsWhatIsNotGivenAndWritesAllFour) {
    // saveSettings keeps the fields it is not given and writes all four under fixed keys in a
    // fixed order: biometric, erase10, hide, auto.
    await(lock->saveSettings({.autoLockSeconds = 300, .biometric = true}));
    await(lock->saveSettings({.hideCodes = true}));
    EXPECT_EQ(box->values.value(AppLock::settingsKey),
              QStringLiteral(R"({"biometric":true,"erase10":false,"hide":true,"auto":300})"));
    // A restarted lock reads all four back.
    auto restarted = makeLock();
    await(restarted->load());
    EXPECT_TRUE(restarted->biometric());
    EXPECT_TRUE(restarted->hideCodes());
    EXPECT_FALSE(restarted->eraseAfter10());
    EXPECT_EQ(restarted->autoLockSeconds(), 300);
}

// Values this app never writes are read without a crash.
TEST_F(AppLockTest, StrangeStoredSettingsAndCounters) {
    // Each case gives the stored settings, count and block-end text, then what load should make of
    // them.
    struct Case {
        QString settings, failed, until;
        bool biometric;
        int autoLock, failedCount;
        bool blocked;
    };
    // Traces: "true" as a string is not a bool, so biometric stays false; 45.9 truncates to 45;
    // "60" as text keeps 30; 1e300 clamps to int max; counts that are not digits, negative or past
    // int range read as 0; a block end in 2999 reads as blocked, while garbage or a past one does
    // not; hide given as 1 does not turn codes off.
    const Case cases[] = {
        {R"({"biometric":true})", "2", "", true, 30, 2, false},
        {R"({"biometric":"true","auto":null})", "x", "garbage", false, 30, 0, false},
        {R"({"auto":45.9,"hide":1})", "-4", "2000-01-01T00:00:00", false, 45, 0, false},
        {R"({"auto":"60"})", "99999999999", "", false, 30, 0, false},
        {R"({"auto":1e300})", "7", "", false, std::numeric_limits<int>::max(), 7, false},
        {R"([true])", "", "", false, 30, 0, false},
        {"not json", "", "2999-01-01T00:00:00.000", false, 30, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.toStdString());
        // The same lock is loaded again for each case, so the box is cleared first to keep earlier
        // records out.
        box->values.clear();
        box->values.insert(AppLock::settingsKey, c.settings);
        if (!c.failed.isEmpty())
            box->values.insert(AppLock::failedKey, c.failed);
        if (!c.until.isEmpty())
            box->values.insert(AppLock::untilKey, c.until);
        await(lock->load());
        EXPECT_EQ(lock->biometric(), c.biometric);
        EXPECT_FALSE(lock->hideCodes());
        EXPECT_EQ(lock->autoLockSeconds(), c.autoLock);
        EXPECT_EQ(lock->failedCount(), c.failedCount);
        EXPECT_EQ(lock->secondsBlocked() > 0, c.blocked);
    }
}

TEST_F(AppLockTest, MalformedPinRecordMatchesNoPin) {
    // 16 bytes of 'a' and 1000 iterations give a salt and key that are well formed, to build each
    // record around.
    const QString goodSalt = crypto::base64Encode(QByteArray(16, 'a'));
    const QString goodKey = crypto::base64Encode(
        crypto::pbkdf2Sha256(rightPin.toUtf8(), QByteArray(16, 'a'), 1000, 32));
    // Each record breaks one rule: too few fields, one too many, iterations not numeric or zero,
    // salt not base64, key cut short.
    const QString records[] = {
        "pbkdf2$1000$" + goodSalt,
        "pbkdf2$1000$" + goodSalt + "$" + goodKey + "$",
        "pbkdf2$ten$" + goodSalt + "$" + goodKey,
        "pbkdf2$0$" + goodSalt + "$" + goodKey,
        "pbkdf2$1000$not base64!$" + goodKey,
        "pbkdf2$1000$" + goodSalt + "$" + goodKey.left(20),
    };
    for (const QString& record : records) {
        SCOPED_TRACE(record.toStdString());
        box->values.clear();
        box->values.insert(AppLock::pinKey, record);
        await(lock->load());
        // The result is wrong rather than ok: the broken record still counts as a stored PIN, and
        // no PIN matches it.
        EXPECT_EQ(await(lock->tryPin(rightPin)), PinResult::wrong);
    }
    // The same fields, well formed, match: the scheme tag is not examined.
    box->values.insert(AppLock::pinKey, "other$1000$" + goodSalt + "$" + goodKey);
    await(lock->load());
    EXPECT_EQ(await(lock->tryPin(rightPin)), PinResult::ok);
}

// With reads failing, load throws but the lock treats a PIN as present and stays locked; tryPin
// throws too and does not unlock.
TEST(AppLockStore, UnreadablePinRecordFailsClosed) {
    const test::ScopedMemorySecureBox box;
    box->failReads = true;
    AppLock lock;
    EXPECT_THROW(await(lock.load()), SecureBoxError);
    EXPECT_TRUE(lock.hasPin());
    EXPECT_TRUE(lock.locked());
    EXPECT_THROW(await(lock.tryPin(rightPin)), SecureBoxError);
    EXPECT_TRUE(lock.locked());
}

} // namespace
} // namespace keywell
