/*
 * Tests the Vault's account list against a box it stores into: changes show at once, are written
 * in the order they were asked for, are notified only after their write, and roll back to the
 * stored list when a write fails. It also covers the compact JSON form of the stored list and what
 * a load does with nothing stored, with unreadable text, or with a box that cannot be read. The
 * fixture installs a clock and a fresh in-memory box before making each vault, and fillThree
 * zeroes the write and notification counters, so each test counts only its own changes. SlowBox
 * delays every write to a later event-loop turn, so several writes can be pending at once.
 */
#include "engine/clock.h"
#include "store/vault.h"
#include "support/await.h"
#include "support/memory_secure_box.h"

#include <QCoroTimer>
#include <QSet>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace keywell {
namespace {

using test::await;
using test::MemorySecureBox;

// Algorithm, digits and period keep OtpAccount's defaults; the second test shows them encoded as
// SHA1, 6 and 30.
OtpAccount account(const QString& id, const QString& issuer, const QString& label,
                   const QString& secret = QStringLiteral("JBFHX9CSUMMI2IFV")) {
    OtpAccount a;
    a.id = id;
    a.issuer = issuer;
    a.label = label;
    a.secret = secret;
    return a;
}

// Gives the ids in the vault's display order, so tests can check both membership and order after
// adds and moves.
QStringList ids(const Vault& vault) {
    QStringList out;
    for (const OtpAccount& a : vault.accounts())
        out << a.id;
    return out;
}

// A box whose writes finish on a later turn of the event loop, in the order they were issued.
class SlowBox final : public SecureBox {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        if (values.contains(key))
            co_return values.value(key);
        co_return std::nullopt;
    }
    // The value is appended to issued before suspending, so issued keeps the order in which writes
    // were asked for, failed ones included. The zero-length sleep lets a second change start
    // before this write ends.
    QCoro::Task<void> write(QString key, QString value) override {
        issued.append(value);
        // Whether this write fails is fixed by its index when issued: the first write is index 0,
        // the second index 1.
        const bool fails = failing.contains(static_cast<int>(issued.size()) - 1);
        auto sleeping = QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await sleeping;
        if (fails)
            throw SecureBoxError("write refused");
        values.insert(key, value);
    }
    QCoro::Task<void> remove(QString key) override {
        values.remove(key);
        co_return;
    }
    QCoro::Task<void> removeAll() override {
        values.clear();
        co_return;
    }
    // The values that writes actually stored; a failed write leaves this map unchanged.
    QMap<QString, QString> values;
    QStringList issued;
    QSet<int> failing; // indexes of the writes that fail
};

class VaultTest : public ::testing::Test {
protected:
    // The clock is installed before the vault is made, and the handler counts every changed signal
    // for the test to check.
    void SetUp() override {
        Clock::setCurrent(&clock);
        vault = std::make_unique<Vault>();
        QObject::connect(vault.get(), &Vault::changed, [this] { ++notified; });
    }
    // The vault is destroyed while the clock is still installed.
    void TearDown() override {
        vault.reset();
        Clock::setCurrent(nullptr);
    }
    // A vault holding a, b, c, with counters of writes and notifications reset.
    void fillThree() {
        // Issuers and secrets differ, so none of the three counts as a duplicate of another.
        await(vault->addAll({account("a", "A", "x", "AAAAAAAAAAAAAAAA"),
                             account("b", "B", "x", "BBBBBBBBBBBBBBBB"),
                             account("c", "C", "x", "CCCCCCCCCCCCCCCC")}));
        box->writes = 0;
        notified = 0;
    }

    ManualClock clock{1'700'000'000'000};
    test::ScopedMemorySecureBox box;
    std::unique_ptr<Vault> vault;
    int notified = 0;
};

// With nothing stored, the load still ends Loaded and emits one changed signal, but creates no
// stored key.
TEST_F(VaultTest, FirstStartIsEmptyAndWritesNothing) {
    await(vault->load());
    EXPECT_TRUE(vault->accounts().isEmpty());
    EXPECT_EQ(vault->loadState(), VaultLoadState::Loaded);
    EXPECT_EQ(box->writes, 0);
    EXPECT_FALSE(box->values.contains(Vault::storageKey));
    EXPECT_EQ(notified, 1);
}

// The expected text fixes the key order, writes non-ASCII as itself and escapes only the tab and
// the quotes.
TEST_F(VaultTest, StoresCompactJsonWithNonAsciiAsItselfAndReadsItBack) {
    OtpAccount first = account("id1", QStringLiteral("Bänk ✓"), QStringLiteral("me\t\"q\""));
    first.type = QStringLiteral("hotp");
    // 2^53 + 1: a double would round it to 2^53, so the exact value read back shows the counter is
    // kept as an integer.
    first.counter = 9007199254740993LL; // beyond a double's exact range
    EXPECT_TRUE(await(vault->add(first)));
    EXPECT_EQ(box->values.value(Vault::storageKey),
              QStringLiteral(R"([{"id":"id1","issuer":"Bänk ✓","label":"me\t\"q\"",)"
                             R"("secret":"JBSWY3DPEHPK3PXP","algorithm":"SHA1","digits":6,)"
                             R"("period":30,"type":"hotp","counter":9007199254740993}])"));
    EXPECT_EQ(notified, 1);

    // A second vault reading the same box proves the stored text reads back to an equal account.
    Vault again;
    await(again.load());
    ASSERT_EQ(again.accounts().size(), 1);
    EXPECT_EQ(again.accounts().front(), first);
}

// The lists cover empty, one plain account, and extremes: every control character, DEL, a lone
// surrogate, an empty algorithm, the smallest int for digits and a negative period. Encoding must
// match nlohmann's ordered dump of each account's toJson, and decoding must give back as many
// accounts.
TEST(VaultForm, EncodeIsTheCompactDumpOfTheAccountObjects) {
    QString everyControl;
    for (char16_t c = 0; c < 0x20; ++c)
        everyControl += QChar(c);
    OtpAccount odd = account(everyControl, QStringLiteral("\"quoted\" \\ back\x7f"),
                             QStringLiteral("😀 ü ✓") + QChar(0xD800), QString());
    odd.algorithm = QString();
    odd.digits = std::numeric_limits<int>::min();
    odd.period = -30;
    odd.counter = std::numeric_limits<qint64>::max();
    const QList<OtpAccount> lists[] = {{}, {account("a", "A", "x")}, {odd, account("b", "", "")}};
    for (const QList<OtpAccount>& list : lists) {
        auto array = nlohmann::ordered_json::array();
        for (const OtpAccount& a : list)
            array.push_back(a.toJson());
        EXPECT_EQ(Vault::encode(list), QString::fromStdString(array.dump()));
        EXPECT_EQ(Vault::decode(Vault::encode(list)).size(), list.size());
    }
}

// What accounts share (their issuer, the usual algorithm and type) is held once, not once per
// account; a value of one account's own stays its own.
TEST(VaultForm, ReadAccountsShareTheirCommonValues) {
    OtpAccount odd = account("c", "Other", "z");
    odd.algorithm = QStringLiteral("SHA512");
    odd.type = QStringLiteral("hotp");
    const QList<OtpAccount> read = Vault::decode(
        Vault::encode({account("a", "Example", "x"), account("b", "Example", "y"), odd}));
    ASSERT_EQ(read.size(), 3);
    // Comparing constData pointers checks that the two strings share one buffer, not merely that
    // their text is equal.
    EXPECT_EQ(read[0].issuer.constData(), read[1].issuer.constData());
    EXPECT_EQ(read[0].algorithm.constData(), read[1].algorithm.constData());
    EXPECT_EQ(read[0].type.constData(), read[1].type.constData());
    EXPECT_NE(read[0].label.constData(), read[1].label.constData());
    EXPECT_EQ(read[2].issuer, "Other");
    EXPECT_EQ(read[2].algorithm, "SHA512");
    EXPECT_EQ(read[2].type, "hotp");
}

TEST_F(VaultTest, EmptySavedVaultIsAnEmptyArray) {
    fillThree();
    // The list is copied first because each remove changes vault->accounts() while it is being
    // iterated.
    for (const OtpAccount& a : QList<OtpAccount>(vault->accounts()))
        await(vault->remove(a));
    // Removing every account leaves "[]" stored rather than removing the key.
    EXPECT_EQ(box->values.value(Vault::storageKey), QStringLiteral("[]"));
}

// Duplicates are judged on issuer, label and secret, with the case of issuer and label ignored and
// the id not considered. The refused add neither writes nor notifies.
TEST_F(VaultTest, AddRefusesSameAccountWithOtherCaseWithoutWriting) {
    fillThree();
    EXPECT_FALSE(await(vault->add(account("z", "a", "X", "AAAAAAAAAAAAAAAA"))));
    EXPECT_EQ(box->writes, 0);
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(vault->accounts().size(), 3);
    EXPECT_TRUE(vault->contains(account("other", "A", "X", "AAAAAAAAAAAAAAAA")));
}

// Trace: d is new; d2 repeats d within the same list (D/x against d/X, same secret); a2 repeats
// the stored a. The result is 1 added, 2 present and a single write.
TEST_F(VaultTest, AddAllCountsDuplicatesWithinTheListAndWritesOnce) {
    fillThree();
    const auto [added, present] = await(vault->addAll(
        {account("d", "D", "x", "DDDDDDDDDDDDDDDD"), account("d2", "d", "X", "DDDDDDDDDDDDDDDD"),
         account("a2", "A", "x", "AAAAAAAAAAAAAAAA")}));
    EXPECT_EQ(added, 1);
    EXPECT_EQ(present, 2);
    EXPECT_EQ(box->writes, 1);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(ids(*vault), (QStringList{"a", "b", "c", "d"}));
}

TEST_F(VaultTest, AddAllOfPresentAccountsWritesNothing) {
    fillThree();
    const QList<OtpAccount> same = vault->accounts();
    EXPECT_EQ(await(vault->addAll(same)), (std::pair{0, 3}));
    EXPECT_EQ(box->writes, 0);
    EXPECT_EQ(notified, 0);
}

// Moving the first account up, the last account down, or an absent account changes nothing and
// writes nothing. Offsets are relative: moving a by +2 goes from index 0 to 2 (b, c, a), then by
// -1 to index 1 (b, a, c).
TEST_F(VaultTest, MoveWithinBoundsOnly) {
    fillThree();
    const OtpAccount first = vault->accounts()[0];
    const OtpAccount last = vault->accounts()[2];
    await(vault->move(first, -1));
    await(vault->move(last, +1));
    await(vault->move(account("gone", "", ""), 1));
    EXPECT_EQ(box->writes, 0);
    EXPECT_EQ(notified, 0);

    await(vault->move(first, 2));
    EXPECT_EQ(ids(*vault), (QStringList{"b", "c", "a"}));
    await(vault->move(first, -1));
    EXPECT_EQ(ids(*vault), (QStringList{"b", "a", "c"}));
    EXPECT_EQ(box->writes, 2);
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(Vault::decode(box->values.value(Vault::storageKey)), vault->accounts());
}

// b is already gone, yet the second remove still counts as a write and a notification.
TEST_F(VaultTest, RemoveOfAbsentAccountStillWritesAndNotifies) {
    fillThree();
    await(vault->remove(vault->accounts()[1]));
    EXPECT_EQ(ids(*vault), (QStringList{"a", "c"}));
    await(vault->remove(account("b", "B", "x")));
    EXPECT_EQ(box->writes, 2);
    EXPECT_EQ(notified, 2);
}

// Both nextCounter calls pass the same copy, whose counter is 0. Getting 2 shows that each call
// advances the stored record, not the copy. The label "\n" trims to empty.
TEST_F(VaultTest, RenameTrimsAndNextCounterAdvancesTheStoredRecord) {
    fillThree();
    const OtpAccount b = vault->accounts()[1];
    await(vault->rename(b, QStringLiteral("  New Issuer \t"), QStringLiteral("\n")));
    await(vault->nextCounter(b));
    await(vault->nextCounter(b));
    const OtpAccount stored = Vault::decode(box->values.value(Vault::storageKey))[1];
    EXPECT_EQ(stored.issuer, QStringLiteral("New Issuer"));
    EXPECT_EQ(stored.label, QString());
    EXPECT_EQ(stored.counter, 2);
    EXPECT_EQ(vault->accounts()[1], stored);
    EXPECT_EQ(notified, 3);
}

// The handler finds the key already stored, so changed is emitted only after the write has
// completed.
TEST_F(VaultTest, ChangeIsVisibleBeforeTheWriteAndNotifiedAfterIt) {
    int seenInHandler = -1;
    QObject::connect(vault.get(), &Vault::changed,
                     [&] { seenInHandler = box->values.contains(Vault::storageKey) ? 1 : 0; });
    await(vault->add(account("a", "A", "x")));
    EXPECT_EQ(seenInHandler, 1);
}

TEST_F(VaultTest, WipeForgetsEverything) {
    fillThree();
    await(vault->wipe());
    EXPECT_TRUE(vault->accounts().isEmpty());
    EXPECT_FALSE(box->values.contains(Vault::storageKey));
    EXPECT_EQ(notified, 1);
    await(vault->load());
    EXPECT_TRUE(vault->accounts().isEmpty());
}

// Start-up reads the accounts in the background: a change asked for meanwhile waits for the read,
// so it neither disappears under the loaded list nor overwrites the stored one.
TEST_F(VaultTest, ChangesDuringALoadWaitForIt) {
    // Trace: the load gives a, b, c. Adding d gives a, b, c, d, and moving a by +1 gives b, a, c,
    // d. Because both changes waited for the load, the reread from storage shows the same list.
    fillThree();
    Vault later;
    // Delaying the read of the vault's key by 50 ms keeps the load pending while the changes are
    // asked for.
    box->slowKey = Vault::storageKey;
    box->slowReadMs = std::chrono::milliseconds(50);
    auto loading = later.load();
    EXPECT_TRUE(later.isLoading());
    EXPECT_TRUE(later.accounts().isEmpty());
    auto adding = later.add(account("d", "D", "x", "DDDDDDDDDDDDDDDD"));
    auto moving = later.move(account("a", "A", "x"), +1);
    await(std::move(loading));
    EXPECT_FALSE(later.isLoading());
    EXPECT_TRUE(await(std::move(adding)));
    await(std::move(moving));
    EXPECT_EQ(ids(later), QStringList({"b", "a", "c", "d"}));
    Vault reread;
    box->slowKey.clear();
    await(reread.load());
    EXPECT_EQ(ids(reread), QStringList({"b", "a", "c", "d"}));
}

// Elements that are not objects are dropped; the secret is upper-cased with its space removed, and
// 8.0 is read as 8. The load writes nothing back.
TEST_F(VaultTest, LoadKeepsObjectElementsOnlyAndWritesNothing) {
    box->values.insert(Vault::storageKey,
                       QStringLiteral(R"([1,"two",{"id":"a","secret":"jbsw y3dp"},null,[],)"
                                      R"({"id":"b","digits":8.0}])"));
    await(vault->load());
    EXPECT_EQ(ids(*vault), (QStringList{"a", "b"}));
    EXPECT_EQ(vault->accounts()[0].secret, QStringLiteral("JBSWY3DP"));
    EXPECT_EQ(vault->accounts()[1].digits, 8);
    EXPECT_EQ(box->writes, 0);
}

// A write that fails leaves nothing unsaved in memory: the list returns to what storage holds,
// so a renamed account does not come back at restart and a counter-based code is never shown for
// a counter that was not stored.
TEST_F(VaultTest, FailedWriteReturnsTheListToWhatIsStored) {
    using Change = std::function<QCoro::Task<void>(Vault&)>;
    // Each change carries a name, which SCOPED_TRACE reports when that round fails.
    const std::pair<const char*, Change> changes[] = {
        {"add",
         [](Vault& v) -> QCoro::Task<void> {
             // The boolean result is dropped so the lambda fits Change's void task.
             auto adding = v.add(account("d", "D", "x", "DDDDDDDDDDDDDDDD"));
             co_await adding;
         }},
        {"addAll",
         [](Vault& v) -> QCoro::Task<void> {
             auto adding = v.addAll({account("d", "D", "x", "DDDDDDDDDDDDDDDD")});
             co_await adding;
         }},
        {"remove",
         [](Vault& v) {
             return v.remove(v.accounts()[0]);
         }},
        {"rename",
         [](Vault& v) {
             return v.rename(v.accounts()[0], "Z", "z");
         }},
        {"move",
         [](Vault& v) {
             return v.move(v.accounts()[0], 1);
         }},
        {"nextCounter",
         [](Vault& v) {
             return v.nextCounter(v.accounts()[0]);
         }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        // Writes are allowed again before the wipe and refill, so every round starts from the same
        // stored a, b, c.
        box->failWrites = false;
        await(vault->wipe());
        fillThree();
        const QString stored = box->values.value(Vault::storageKey);
        box->failWrites = true;
        // The exception reaches the test through await, and the list must equal the decoded stored
        // text, not the attempted change.
        EXPECT_THROW(await(change(*vault)), SecureBoxError);
        EXPECT_EQ(box->values.value(Vault::storageKey), stored);
        EXPECT_EQ(vault->accounts(), Vault::decode(stored));
        EXPECT_EQ(notified, 1); // the return to the stored list, so screens show it
    }
}

// Start-up with an unreadable stored list: the app starts with an empty vault, the value is moved
// to a key of its own, and a later add cannot replace it.
TEST_F(VaultTest, UnreadableStoredListIsKeptAsideAndNeverOverwritten) {
    // The text is not JSON, then an object instead of an array, then an array whose element has
    // digits as a string. Unlike the cases skipped in the earlier load test, each of these makes
    // the whole list unreadable.
    const QString cases[] = {
        QStringLiteral("not json"),
        QStringLiteral(R"({"id":"a"})"),
        QStringLiteral(R"([{"id":"a","digits":"six"}])"),
    };
    for (const QString& stored : cases) {
        SCOPED_TRACE(stored.toStdString());
        box->values.clear();
        box->values.insert(Vault::storageKey, stored);
        await(vault->load());
        EXPECT_EQ(vault->loadState(), VaultLoadState::Unreadable);
        EXPECT_FALSE(vault->loadError().isEmpty());
        EXPECT_TRUE(vault->accounts().isEmpty());
        ASSERT_TRUE(vault->unreadableKey().startsWith(Vault::unreadablePrefix));
        EXPECT_EQ(box->values.value(vault->unreadableKey()), stored);

        // The add writes the vault's key afresh, while the set-aside value under its own key stays
        // as it was.
        EXPECT_TRUE(await(vault->add(account("n", "New", "x"))));
        EXPECT_EQ(box->values.value(vault->unreadableKey()), stored);
        EXPECT_EQ(Vault::decode(box->values.value(Vault::storageKey)).size(), 1);
    }
}

// The clock is not advanced between the two loads, yet each unreadable value gets its own key, and
// neither overwrites the other.
TEST_F(VaultTest, UnreadableListsFoundAtTheSameMomentGetKeysOfTheirOwn) {
    box->values.insert(Vault::storageKey, QStringLiteral("first"));
    await(vault->load());
    const QString firstKey = vault->unreadableKey();
    box->values.insert(Vault::storageKey, QStringLiteral("second"));
    await(vault->load());
    EXPECT_NE(vault->unreadableKey(), firstKey);
    EXPECT_EQ(box->values.value(firstKey), QStringLiteral("first"));
    EXPECT_EQ(box->values.value(vault->unreadableKey()), QStringLiteral("second"));
}

// The set-aside write fails, so the unreadable text stays under the vault's own key. Adds stay
// refused even after writes work again, leaving "{broken" in place.
TEST_F(VaultTest, UnreadableListThatCannotBeMovedRefusesSaves) {
    box->values.insert(Vault::storageKey, QStringLiteral("{broken"));
    box->failWrites = true;
    await(vault->load());
    EXPECT_EQ(vault->loadState(), VaultLoadState::Unreadable);
    EXPECT_EQ(vault->unreadableKey(), Vault::storageKey);
    box->failWrites = false;
    EXPECT_THROW(await(vault->add(account("n", "New", "x"))), SecureBoxError);
    EXPECT_TRUE(vault->accounts().isEmpty());
    EXPECT_EQ(box->values.value(Vault::storageKey), QStringLiteral("{broken"));
}

// The two adds are started without being awaited, so both are pending in SlowBox when the list is
// checked.
TEST(VaultStore, OverlappingChangesShowAtOnceAndWriteInOrder) {
    ScopedInstance<SlowBox> box;
    Vault vault;
    int notified = 0;
    QObject::connect(&vault, &Vault::changed, [&] { ++notified; });

    auto first = vault.add(account("a", "A", "x", "AAAAAAAAAAAAAAAA"));
    auto second = vault.add(account("b", "B", "x", "BBBBBBBBBBBBBBBB"));
    EXPECT_EQ(ids(vault), (QStringList{"a", "b"})); // visible before any write finished
    EXPECT_EQ(notified, 0);
    EXPECT_TRUE(await(std::move(first)));
    EXPECT_TRUE(await(std::move(second)));
    EXPECT_EQ(notified, 2);
    ASSERT_EQ(box->issued.size(), 2);
    // The first write carries only a; the second carries a and b, and that is what ends up stored.
    EXPECT_EQ(Vault::decode(box->issued[0]).size(), 1);
    EXPECT_EQ(box->values.value(Vault::storageKey), Vault::encode(vault.accounts()));
}

// Overlapping changes whose writes end in failure: the list follows the last write that stored
// something, whichever of the two failed.
TEST(VaultStore, OverlappingWriteFailureKeepsWhatTheLaterWriteStored) {
    // With index 0 failing, the second write had already stored a and b, so both stay. With index
    // 1 failing, the list returns to the a that the first write stored.
    for (const int failingWrite : {0, 1}) {
        SCOPED_TRACE(failingWrite);
        ScopedInstance<SlowBox> box;
        box->failing.insert(failingWrite);
        Vault vault;
        auto first = vault.add(account("a", "A", "x", "AAAAAAAAAAAAAAAA"));
        auto second = vault.add(account("b", "B", "x", "BBBBBBBBBBBBBBBB"));
        if (failingWrite == 0) {
            EXPECT_THROW(await(std::move(first)), SecureBoxError);
            EXPECT_TRUE(await(std::move(second)));
            EXPECT_EQ(ids(vault), (QStringList{"a", "b"})); // the second write stored both
        } else {
            EXPECT_TRUE(await(std::move(first)));
            EXPECT_THROW(await(std::move(second)), SecureBoxError);
            EXPECT_EQ(ids(vault), (QStringList{"a"}));
        }
        EXPECT_EQ(Vault::encode(vault.accounts()), box->values.value(Vault::storageKey));
    }
}

// When reads fail, the load ends StoreUnavailable and adds are refused, so the unseen stored value
// is not overwritten.
TEST(VaultStore, FailingStoreStartsEmptyAndRefusesToOverwrite) {
    ScopedInstance<test::MemorySecureBox> box;
    box->failReads = true;
    box->values.insert(Vault::storageKey, QStringLiteral("sealed"));
    Vault vault;
    await(vault.load());
    EXPECT_EQ(vault.loadState(), VaultLoadState::StoreUnavailable);
    EXPECT_TRUE(vault.accounts().isEmpty());
    EXPECT_THROW(await(vault.add(account("n", "New", "x"))), SecureBoxError);
    EXPECT_EQ(box->values.value(Vault::storageKey), QStringLiteral("sealed"));
    // An explicit wipe still erases, and the vault is usable again afterwards.
    await(vault.wipe());
    EXPECT_TRUE(await(vault.add(account("n", "New", "x"))));
}

} // namespace
} // namespace keywell
