/*
 * Tests KeystoreBox, an asynchronous store that seals each value under a master key kept either in
 * a key file or in a credential store. Its tasks are run to completion with await. The first
 * fixture uses a key file only. It checks round trips, safe file names, owner-only modes, refusal
 * of damaged values or keys, the last good copy kept beside each value, removeAll, and that no
 * secret appears in the clear. CredentialStoreBoxTest uses a fake store whose state the test
 * changes between runs. It covers choosing between store and key file, timeouts, moving a key file
 * into the store, lost keys and the order of waiting operations. A last test kills a writer
 * process at random moments and checks that every acknowledged write survives.
 */
#include "engine/clock.h"
#include "fake_credential_store.h"
#include "keystore_crash_values.h"
#include "platform/keystore_box.h"
#include "support/await.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace keywell;
using keywell::test::await;

namespace {

// Gives an empty array for a missing file, so a missing file and an empty one compare the same.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE here returns only from this helper, not from the calling test.
void setContent(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Gives 0 when stat fails, otherwise only the permission bits.
unsigned int modeOf(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & 0777;
}

// An entry's file name is the hex of the key's UTF-8 bytes plus ".box". For example, "a/b" becomes
// "612f62.box", so slashes and dots in a key cannot reach outside the folder.
QString entryPath(const QString& folder, const QString& key) {
    return folder + "/" + QString::fromLatin1(key.toUtf8().toHex()) + ".box";
}

// The "data" folder does not exist when the box is built; the box is made along with the fixture.
class KeystoreBoxTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    QString folder = root.filePath("data");
    std::unique_ptr<KeystoreBox> box = std::make_unique<KeystoreBox>(folder);

    // A new box on the same folder, as the next run of the app would make it.
    void reopen() { box = std::make_unique<KeystoreBox>(folder); }
};

} // namespace

TEST_F(KeystoreBoxTest, ValuesRoundTripAcrossRuns) {
    // A key never written reads as nullopt, not as an error.
    EXPECT_EQ(await(box->read("vault.v1")), std::nullopt);
    await(box->write("vault.v1", "[{\"issuer\":\"Ünïcødé ✓ 😀\"}]"));
    // An empty value is stored and reads back as "", which is distinct from nullopt.
    await(box->write("lock.failed", ""));
    await(box->write("lock.pin", "first"));
    await(box->write("lock.pin", "second"));
    reopen();
    EXPECT_EQ(await(box->read("vault.v1")), "[{\"issuer\":\"Ünïcødé ✓ 😀\"}]");
    EXPECT_EQ(await(box->read("lock.failed")), "");
    EXPECT_EQ(await(box->read("lock.pin")), "second");
    await(box->remove("lock.pin"));
    await(box->remove("never.written"));
    EXPECT_EQ(await(box->read("lock.pin")), std::nullopt);
    // A box built with only a folder keeps its master key in a key file.
    EXPECT_EQ(await(box->masterKeyStore()), MasterKeyStore::KeyFile);
}

TEST_F(KeystoreBoxTest, EachKeyHasItsOwnFileNamedSafelyInsideTheFolder) {
    const QStringList keys = {"vault.v1", "../escape", "a/b", "/etc/passwd", "ünï"};
    for (const QString& key : keys)
        await(box->write(key, "value of " + key));
    QStringList expected = {"master.key"};
    for (const QString& key : keys)
        expected.append(QString::fromLatin1(key.toUtf8().toHex()) + ".box");
    expected.sort();
    // Hidden is included so that any dot-file would show up too. Only master.key and one hex-named
    // .box per key may be present.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              expected);
    // Nothing, including the "../escape" key, may land beside "data" in the root.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"data"});
    for (const QString& key : keys)
        EXPECT_EQ(await(box->read(key)), "value of " + key);

    // An empty key and a 121-character key are both refused with SecureBoxError, for writing and
    // for reading.
    EXPECT_THROW(await(box->write("", "x")), SecureBoxError);
    EXPECT_THROW(await(box->read(QString(121, u'k'))), SecureBoxError);
}

TEST_F(KeystoreBoxTest, MasterKeyFileAndFolderAreOwnerOnly) {
    await(box->write("vault.v1", "[]"));
    EXPECT_EQ(modeOf(folder + "/master.key"), 0600u);
    EXPECT_EQ(modeOf(folder), 0700u);
    // The key file holds exactly 32 bytes.
    EXPECT_EQ(contentOf(folder + "/master.key").size(), 32);
}

TEST_F(KeystoreBoxTest, AnUnopenableValueIsAnErrorAndIsLeftAsItIs) {
    await(box->write("vault.v1", "the accounts"));
    await(box->write("lock.pin", "the pin"));
    // The offsets below follow the sealed layout these cases assume: a 4-byte format mark, a
    // 12-byte nonce, a 16-byte tag, then the ciphertext.
    const QString vault = entryPath(folder, "vault.v1");
    const QByteArray sealed = contentOf(vault);
    auto flipped = [&](int at) {
        QByteArray bytes = sealed;
        // Flips only the lowest bit of one byte, the smallest possible change.
        bytes[at] = static_cast<char>(bytes.at(at) ^ 0x01);
        return bytes;
    };
    // The last case copies a validly sealed value of another key; it must not open as this key's
    // value.
    const std::pair<const char*, QByteArray> damages[] = {
        {"format mark", flipped(0)},
        {"nonce", flipped(4)},
        {"tag", flipped(4 + 12)},
        {"ciphertext", flipped(4 + 12 + 16)},
        {"last byte", flipped(static_cast<int>(sealed.size()) - 1)},
        {"truncated", sealed.chopped(1)},
        {"header only", sealed.left(4 + 12 + 16)},
        {"empty", QByteArray()},
        {"another key's file", contentOf(entryPath(folder, "lock.pin"))},
    };
    for (const auto& [what, damaged] : damages) {
        setContent(vault, damaged);
        // A fresh box is used for each case, so nothing read before can be served from memory.
        reopen();
        EXPECT_THROW(await(box->read("vault.v1")), SecureBoxError) << what;
        // A value that fails to open is left on disk byte for byte, and the other entry still
        // opens.
        EXPECT_EQ(contentOf(vault), damaged) << what;
        EXPECT_EQ(await(box->read("lock.pin")), "the pin") << what;
    }

    // Sealed under another master key.
    setContent(vault, sealed);
    const QByteArray masterKey = contentOf(folder + "/master.key");
    // A key file of the right length with different bytes must fail to open the value, not
    // silently yield something else.
    setContent(folder + "/master.key", QByteArray(32, 'x'));
    reopen();
    EXPECT_THROW(await(box->read("vault.v1")), SecureBoxError);
    EXPECT_EQ(contentOf(vault), sealed);

    // A damaged master key file is never replaced by a new key, nor a deleted one.
    setContent(folder + "/master.key", masterKey.left(31));
    reopen();
    EXPECT_THROW(await(box->read("vault.v1")), SecureBoxError);
    EXPECT_THROW(await(box->write("other", "x")), SecureBoxError);
    EXPECT_EQ(contentOf(folder + "/master.key"), masterKey.left(31));
    // With the key file deleted while sealed values remain, reading and writing both fail with
    // KeyMissing, and no new key file is made.
    QFile::remove(folder + "/master.key");
    reopen();
    for (const bool writing : {false, true}) {
        try {
            if (writing)
                await(box->write("other", "x"));
            else
                await(box->read("vault.v1"));
            // This line is reached only if the call did not throw.
            ADD_FAILURE() << "used without its key, writing: " << writing;
        } catch (const SecureBoxError& error) {
            EXPECT_EQ(error.kind(), SecureBoxError::Kind::KeyMissing) << writing;
        }
    }
    EXPECT_FALSE(QFile::exists(folder + "/master.key"));
}

// Each write keeps the value it replaces beside it; a damaged value is then replaced by that
// last good copy on request, and kept aside rather than lost. A removed value takes its copy
// along.
TEST_F(KeystoreBoxTest, EachWriteKeepsTheLastGoodCopyThatCanReplaceADamagedValue) {
    await(box->write("vault.v1", "first"));
    // The first write of a key has nothing to keep, so there is no previous copy.
    EXPECT_EQ(await(box->readPrevious("vault.v1")), std::nullopt);
    await(box->write("vault.v1", "second"));
    await(box->write("lock.pin", "pin"));
    EXPECT_EQ(await(box->readPrevious("vault.v1")), "first");
    const QString vault = entryPath(folder, "vault.v1");
    // The copy sits beside the value as "<entry>.previous", with owner-only mode.
    EXPECT_EQ(modeOf(vault + ".previous"), 0600u);
    // The list is empty while every value opens, even though a copy exists.
    EXPECT_TRUE(await(box->keysWithLastGoodCopy()).isEmpty());

    QByteArray damaged = contentOf(vault);
    // Damages only the last byte, which lies in the sealed data.
    damaged[damaged.size() - 1] = char(damaged.back() ^ 0x01);
    setContent(vault, damaged);
    reopen();
    EXPECT_THROW(await(box->read("vault.v1")), SecureBoxError);
    // After the damage, the key with an opening copy is listed.
    EXPECT_EQ(await(box->keysWithLastGoodCopy()), QStringList{"vault.v1"});
    // Restoring puts "first" back and moves the damaged file into a single "unreadable-*" folder
    // inside the data folder.
    await(box->restorePrevious("vault.v1"));
    EXPECT_EQ(await(box->read("vault.v1")), "first");
    EXPECT_EQ(await(box->read("lock.pin")), "pin");
    const QStringList aside = QDir(folder).entryList({"unreadable-*"}, QDir::Dirs);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(contentOf(folder + "/" + aside.first() + "/" + QFileInfo(vault).fileName()), damaged);

    // No copy that opens: nothing is put back, nothing is touched.
    setContent(vault + ".previous", "not sealed");
    // A copy that does not open counts as none for readPrevious, and restorePrevious throws while
    // leaving the current value alone.
    EXPECT_EQ(await(box->readPrevious("vault.v1")), std::nullopt);
    EXPECT_THROW(await(box->restorePrevious("vault.v1")), SecureBoxError);
    EXPECT_EQ(await(box->read("vault.v1")), "first");

    // Removing a key deletes its value and its previous copy.
    await(box->remove("vault.v1"));
    EXPECT_FALSE(QFile::exists(vault));
    EXPECT_FALSE(QFile::exists(vault + ".previous"));
}

TEST_F(KeystoreBoxTest, RemoveAllRemovesEveryEntryAndLeftoversButKeepsTheMasterKey) {
    for (const char* key : {"vault.v1", "lock.pin", "pairings.v1"})
        await(box->write(key, "secret"));
    // A name like an interrupted write's temporary file: the entry name plus a suffix. removeAll
    // must delete it, but not the unrelated notes.txt.
    const QString leftover = entryPath(folder, "vault.v1") + ".aB3xYz";
    setContent(leftover, "interrupted write");
    setContent(folder + "/notes.txt", "not ours");
    const QByteArray masterKey = contentOf(folder + "/master.key");

    await(box->removeAll());
    QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    EXPECT_EQ(left, (QStringList{"master.key", "notes.txt"}));
    EXPECT_EQ(await(box->read("vault.v1")), std::nullopt);

    // The master key survives removeAll, so a new value is sealed under the same key and opens
    // after reopening.
    await(box->write("vault.v1", "[]"));
    reopen();
    EXPECT_EQ(await(box->read("vault.v1")), "[]");
    EXPECT_EQ(contentOf(folder + "/master.key"), masterKey);
}

TEST_F(KeystoreBoxTest, NoSecretIsStoredInTheClear) {
    const QString secret = "JBSWY3DPEHPK3PXPKNOWNSECRET";
    await(box->write("vault.v1", "[{\"id\":\"1\",\"secret\":\"" + secret + "\"}]"));
    await(box->write("lock.pin", "pbkdf2$60000$c2FsdA==$" + secret));
    // The secret is searched for as UTF-8, as raw UTF-16 bytes, as Base64 and as hex.
    const QByteArray forms[] = {
        secret.toUtf8(),
        QByteArray(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2),
        secret.toUtf8().toBase64(),
        secret.toUtf8().toHex(),
    };
    int files = 0;
    // The walk includes subfolders and hidden files, so that no copy anywhere under the folder is
    // missed.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QByteArray content = contentOf(it.next());
        ++files;
        for (const QByteArray& form : forms)
            EXPECT_FALSE(content.contains(form)) << it.filePath().toStdString();
    }
    // Exactly master.key and the two .box files exist. There is no .previous copy, since each key
    // was written only once.
    EXPECT_EQ(files, 3);
}

TEST_F(KeystoreBoxTest, ForUserFollowsTheEnvironment) {
    qputenv("KEYWELL_DATA_DIR", folder.toUtf8());
    qputenv("KEYWELL_MASTER_KEY", "file");
    // The variables are read when forUser builds the box; they are removed right after so that
    // later tests do not see them.
    const std::unique_ptr<KeystoreBox> userBox = KeystoreBox::forUser();
    qunsetenv("KEYWELL_DATA_DIR");
    qunsetenv("KEYWELL_MASTER_KEY");
    EXPECT_EQ(userBox->folder(), folder);
    // Which store holds the key is unknown until masterKeyStore() has been awaited.
    EXPECT_EQ(userBox->masterKeyStoreInUse(), std::nullopt);
    EXPECT_EQ(await(userBox->masterKeyStore()), MasterKeyStore::KeyFile);
    EXPECT_EQ(userBox->masterKeyStoreInUse(), MasterKeyStore::KeyFile);
}

namespace {

using keywell::test::FakeCredentialStore;
using namespace std::chrono_literals;

// The store state is shared between the test and every fake store, so the test can change exists,
// delay and failing between runs. The clock is used only by the lost-key test.
class CredentialStoreBoxTest : public ::testing::Test {
protected:
    ManualClock clock;
    QTemporaryDir root;
    QString folder = root.filePath("data");
    std::shared_ptr<FakeCredentialStore::State> store =
        std::make_shared<FakeCredentialStore::State>();

    // Each call is a new run on the same folder and the same store state, with 300 ms allowed for
    // the store to answer.
    std::unique_ptr<KeystoreBox> makeBox() {
        return std::make_unique<KeystoreBox>(folder, std::make_unique<FakeCredentialStore>(store),
                                             KeystoreBoxTimeouts{300ms});
    }
};

} // namespace

TEST_F(CredentialStoreBoxTest, AnsweringStoreKeepsTheKeyAndLaterRunsUseIt) {
    auto box = makeBox();
    await(box->write("vault.v1", "[1]"));
    EXPECT_EQ(box->masterKeyStoreInUse(), MasterKeyStore::CredentialStore);
    EXPECT_FALSE(QFile::exists(folder + "/master.key"));
    ASSERT_EQ(store->entries.size(), 1);
    // master.keychain holds the name of the store's entry as Latin-1 text.
    EXPECT_EQ(contentOf(folder + "/master.keychain"), store->entries.firstKey().toLatin1());

    box = makeBox();
    store->delay = 100ms; // slower than a first choice may take, within a known store's time
    EXPECT_EQ(await(box->read("vault.v1")), "[1]");
    EXPECT_EQ(await(box->read("vault.v1")), "[1]");
    // The key is read from the store once per box, then kept for later operations.
    EXPECT_EQ(store->reads, 1); // once per run
    EXPECT_EQ(box->masterKeyStoreInUse(), MasterKeyStore::CredentialStore);
}

TEST_F(CredentialStoreBoxTest, AKeyFileOnlyWhereNoStoreExistsASlowStoreIsWaitedFor) {
    // The box allows 300 ms, so a 150 ms delay is waited out while a 1 s delay is not. A store
    // that does not answer refuses the first write, and a store that answers at once then serves
    // it.
    const struct {
        const char* name;
        bool exists;
        std::chrono::milliseconds delay;
        bool stored;             // the first write succeeds
        MasterKeyStore expected; // where the key is, once stored
    } cases[] = {
        {"no store on the system", false, 0ms, true, MasterKeyStore::KeyFile},
        {"a slow store", true, 150ms, true, MasterKeyStore::CredentialStore},
        {"a store that does not answer", true, 1s, false, MasterKeyStore::CredentialStore},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder and store state; the fixture members are reassigned so
        // that makeBox uses them.
        QTemporaryDir caseRoot;
        folder = caseRoot.filePath("data");
        store = std::make_shared<FakeCredentialStore::State>();
        store->exists = c.exists;
        store->delay = c.delay;
        auto box = makeBox();
        int asking = 0;
        // The signal is sent with true when a wait starts and false when it ends, so the count
        // returns to zero only if every start has its end.
        QObject::connect(box.get(), &KeystoreBox::askingCredentialStore,
                         [&](bool now) { asking += now ? 1 : -1; });
        if (c.stored) {
            await(box->write("vault.v1", "[1]"));
        } else {
            // Refused for this run rather than sealed under a key file kept for good.
            EXPECT_THROW(await(box->write("vault.v1", "[1]")), SecureBoxError);
            EXPECT_FALSE(QFile::exists(folder + "/master.key"));
            EXPECT_FALSE(QFile::exists(entryPath(folder, "vault.v1")));
            // The same box now gets its answer, so the write goes to the store and no key file is
            // made.
            store->delay = 0ms;
            await(box->write("vault.v1", "[1]"));
        }
        EXPECT_EQ(asking, 0); // every wait that started has ended
        EXPECT_EQ(box->masterKeyStoreInUse(), c.expected);
        // A key file exists only when the key lives in a key file.
        EXPECT_EQ(QFile::exists(folder + "/master.key"), c.expected == MasterKeyStore::KeyFile);
        if (c.expected == MasterKeyStore::KeyFile) {
            EXPECT_EQ(modeOf(folder + "/master.key"), 0600u);
        }

        // A new run reads back the value with the key in the same place.
        box = makeBox();
        EXPECT_EQ(await(box->read("vault.v1")), "[1]");
        EXPECT_EQ(box->masterKeyStoreInUse(), c.expected);
    }
}

TEST_F(CredentialStoreBoxTest, AKeyFileMovesIntoTheStoreAtTheFirstRunWhereItAnswers) {
    // With no store, the first write makes a key file.
    store->exists = false;
    await(makeBox()->write("vault.v1", "[1]"));
    const QByteArray fileKey = contentOf(folder + "/master.key");
    ASSERT_EQ(fileKey.size(), 32);

    // A store appears but does not answer yet: the key file stays and keeps working.
    store->exists = true;
    store->failing = true;
    {
        auto box = makeBox();
        EXPECT_EQ(await(box->read("vault.v1")), "[1]");
        // Moving the key file runs in the background after the read, so the test waits up to 5 s
        // for it to finish.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !box->movingKeyFile(); }, 5000));
        EXPECT_EQ(box->masterKeyStoreInUse(), MasterKeyStore::KeyFile);
        EXPECT_EQ(contentOf(folder + "/master.key"), fileKey);
        EXPECT_TRUE(store->entries.isEmpty());
    }

    // The first run where it answers moves the key there and removes the file.
    store->failing = false;
    {
        auto box = makeBox();
        EXPECT_EQ(await(box->read("vault.v1")), "[1]");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !box->movingKeyFile(); }, 5000));
        EXPECT_FALSE(QFile::exists(folder + "/master.key"));
        EXPECT_EQ(box->masterKeyStoreInUse(), MasterKeyStore::CredentialStore);
        ASSERT_EQ(store->entries.size(), 1);
        // The store receives the same 32 bytes as the file, so values sealed before the move still
        // open.
        EXPECT_EQ(store->entries.first(), fileKey);
        EXPECT_EQ(contentOf(folder + "/master.keychain"), store->entries.firstKey().toLatin1());
        // A write after the move seals with the store's key, and the next run reads both values.
        await(box->write("lock.pin", "pin"));
    }
    auto box = makeBox();
    EXPECT_EQ(await(box->read("vault.v1")), "[1]");
    EXPECT_EQ(await(box->read("lock.pin")), "pin");
    EXPECT_EQ(box->masterKeyStoreInUse(), MasterKeyStore::CredentialStore);
}

// A start told to use a key file (no credential store object) on a folder whose key is in the
// store is refused, and makes no key file that would win over the store's key for good.
TEST_F(CredentialStoreBoxTest, AForcedKeyFileStartOnAFolderKeyedInTheStoreIsRefused) {
    await(makeBox()->write("vault.v1", "[1]"));
    // A box with no credential store object on a folder whose key is in the store.
    KeystoreBox forced(folder);
    EXPECT_THROW(await(forced.read("vault.v1")), SecureBoxError);
    EXPECT_THROW(await(forced.write("vault.v1", "[2]")), SecureBoxError);
    // Neither refusal leaves a key file behind, so the next run with the store still opens the
    // value.
    EXPECT_FALSE(QFile::exists(folder + "/master.key"));
    EXPECT_EQ(await(makeBox()->read("vault.v1")), "[1]");
}

TEST_F(CredentialStoreBoxTest, AStoreThatFailsOrIsGoneFailsTheOperationAndIsAskedAgain) {
    await(makeBox()->write("vault.v1", "[1]"));
    // The first pass has a store that exists but fails; the second has no store at all. Both give
    // StoreUnavailable, not KeyMissing.
    for (const bool gone : {false, true}) {
        store->failing = !gone;
        store->exists = !gone;
        auto box = makeBox();
        // Two attempts show that a failure is not remembered: the store is asked again each time.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                await(box->read("vault.v1"));
                ADD_FAILURE() << "read without the store, gone: " << gone;
            } catch (const SecureBoxError& error) {
                EXPECT_EQ(error.kind(), SecureBoxError::Kind::StoreUnavailable) << gone;
            }
        }
        EXPECT_THROW(await(box->write("vault.v1", "[2]")), SecureBoxError);
        // The failed write neither falls back to a key file nor touches the store's entry.
        EXPECT_FALSE(QFile::exists(folder + "/master.key"));
        EXPECT_EQ(store->entries.size(), 1);
        store->failing = false;
        store->exists = true;
        // The same box reads the value once the store answers again.
        EXPECT_EQ(await(box->read("vault.v1")), "[1]");
    }
}

TEST_F(CredentialStoreBoxTest, ALostKeyIsNeverReplacedWhileValuesSealedUnderItAreThere) {
    await(makeBox()->write("vault.v1", "[1]"));
    await(makeBox()->write("vault.v1", "[2]"));
    await(makeBox()->write("lock.pin", "pin"));
    const QString oldName = store->entries.firstKey();
    const QByteArray oldVault = contentOf(entryPath(folder, "vault.v1"));
    // The key is dropped from the store while three sealed files remain, counting vault.v1's
    // previous copy.
    store->entries.clear();

    auto box = makeBox();
    for (const bool writing : {false, true}) {
        try {
            if (writing)
                await(box->write("approvals.v1", "new"));
            else
                await(box->read("vault.v1"));
            ADD_FAILURE() << "used without its key, writing: " << writing;
        } catch (const SecureBoxError& error) {
            EXPECT_EQ(error.kind(), SecureBoxError::Kind::KeyMissing) << writing;
        }
    }
    // Neither a failed read nor a failed write creates a new key.
    EXPECT_TRUE(store->entries.isEmpty());
    EXPECT_EQ(contentOf(entryPath(folder, "vault.v1")), oldVault);

    // The way out: every sealed file (last good copies too) goes, whole, into a dated folder;
    // then a new key is made.
    clock.setMillis(1'767'323'045'000); // 2026-01-02 03:04:05 UTC
    Clock::setCurrent(&clock);
    // The manual clock is installed only for this call and reset right after, so nothing else uses
    // it. The call returns the path of the folder it filled.
    const QString aside = await(box->setAsideUnopenable());
    Clock::setCurrent(nullptr);
    // The folder name is built from the clock's time.
    EXPECT_EQ(aside, folder + "/unreadable-20260102-030405");
    const QString vaultName = QFileInfo(entryPath(folder, "vault.v1")).fileName();
    EXPECT_EQ(contentOf(aside + "/" + vaultName), oldVault);
    EXPECT_TRUE(QFile::exists(aside + "/" + vaultName + ".previous"));
    EXPECT_TRUE(QFile::exists(aside + "/" + QFileInfo(entryPath(folder, "lock.pin")).fileName()));
    // With the old files set aside, the key reads as absent instead of failing.
    EXPECT_EQ(await(box->read("vault.v1")), std::nullopt);
    await(box->write("approvals.v1", "new"));
    EXPECT_EQ(await(makeBox()->read("approvals.v1")), "new");
    ASSERT_EQ(store->entries.size(), 1);
    // A new key is made under a new store entry name.
    EXPECT_NE(store->entries.firstKey(), oldName);
    // An empty string means nothing was moved.
    EXPECT_EQ(await(box->setAsideUnopenable()), QString()); // nothing left to set aside
}

TEST_F(CredentialStoreBoxTest, OperationsWaitingForTheKeyKeepTheirOrder) {
    await(makeBox()->write("lock.until", "old"));
    // The 30 ms delay means every task below is queued before the key arrives.
    store->delay = 30ms;
    auto box = makeBox();
    // All six tasks are created before any is awaited; they must run in the order they were
    // called.
    std::vector<QCoro::Task<void>> tasks;
    tasks.push_back(box->write("vault.v1", "1"));
    tasks.push_back(box->write("vault.v1", "2"));
    tasks.push_back(box->remove("lock.until"));
    tasks.push_back(box->write("vault.v1", "3"));
    tasks.push_back(box->removeAll());
    tasks.push_back(box->write("vault.v1", "4"));
    for (auto& task : tasks)
        await(std::move(task));
    // The last write follows removeAll, so only "4" remains, and lock.until is gone.
    EXPECT_EQ(await(box->read("vault.v1")), "4");
    EXPECT_EQ(await(box->read("lock.until")), std::nullopt);
    // The queued operations share a single store read.
    EXPECT_EQ(store->reads, 1);
}

// Every value read after a kill is one that was written, and every write that had returned
// before the kill (was acknowledged) is still there: the value read is that one or the one the
// writer had started next.
TEST(KeystoreBoxCrash, EveryAcknowledgedWriteSurvivesKillsAtRandomPoints) {
    QTemporaryDir root;
    const QString folder = root.filePath("data");
    // The seed is printed with every failure, so a failing run can be repeated.
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    qint64 newest = 0;
    for (int round = 0; round < 25; ++round) {
        QProcess writer;
        // The writer is a separate program, given the data folder as its only argument.
        writer.start(KEYSTORE_CRASH_WRITER, {folder});
        ASSERT_TRUE(writer.waitForStarted());
        // "ready": the first value of every key is written.
        while (!writer.canReadLine())
            ASSERT_TRUE(writer.waitForReadyRead(10000)) << "seed " << seed;
        // The kill lands at a random point within 30 ms after "ready".
        QThread::usleep(random.bounded(30000));
        writer.kill(); // SIGKILL
        writer.waitForFinished();

        // The writer prints each number after its write has returned. The key index is n %
        // crashKeyCount, and later lines overwrite earlier ones, so each slot ends with the last
        // acknowledged number for its key. Lines that are not numbers are skipped, and 0 means
        // nothing was acknowledged.
        qint64 acknowledged[keywell::test::crashKeyCount] = {};
        for (const QByteArray& line : writer.readAllStandardOutput().split('\n')) {
            bool number = false;
            const qint64 n = line.toLongLong(&number);
            if (number)
                acknowledged[n % keywell::test::crashKeyCount] = n;
        }
        // Opening the folder with a new box is also what clears the cut-short temporary file
        // checked below.
        KeystoreBox box(folder);
        for (int key = 0; key < keywell::test::crashKeyCount; ++key) {
            std::optional<QString> value;
            ASSERT_NO_THROW(value = await(box.read(keywell::test::crashKey(key))))
                << "round " << round << " seed " << seed;
            ASSERT_TRUE(value.has_value()) << "round " << round << " seed " << seed;
            const std::optional<qint64> n = keywell::test::crashValueNumber(*value);
            ASSERT_TRUE(n.has_value()) << "round " << round << " seed " << seed;
            // The writer's next value for this key: n with n % 4 == key, after the last one.
            const qint64 first = key == 0 ? keywell::test::crashKeyCount : key;
            const qint64 inFlight =
                acknowledged[key] == 0 ? first : acknowledged[key] + keywell::test::crashKeyCount;
            EXPECT_TRUE(*n == acknowledged[key] || *n == inFlight)
                << "key " << key << " holds " << *n << ", acknowledged " << acknowledged[key]
                << ", round " << round << " seed " << seed;
            // The largest number seen shows whether the writer got past its first values.
            newest = std::max(newest, *n);
        }
        // The temporary file of the write the kill cut short is gone once the box has started.
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            EXPECT_TRUE(name.endsWith(".box") || name.endsWith(".box.previous") ||
                        name == "master.key")
                << name.toStdString();
    }
    EXPECT_GT(newest, 0); // the writer got past its first values
}
