// The shared profile on real files in a temporary per-user configuration folder.
#include "family/core/profile.h"
#include "family/core/registry.h"
#include "support/await.h"
#include "support/memory_preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace keywell;
using keywell::test::await;

namespace {

// Points XDG_CONFIG_HOME at a fresh temporary folder for each test, so the profile path resolves
// inside it. It also installs a registry over in-memory preferences, and the profile calls work
// against that registry's app list. No test here refreshes it, so it holds the 21 built-in apps
// unless a test sets others.
class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Stops the test before the variable below is set to the path of a folder that was never
        // made.
        ASSERT_TRUE(config.isValid());
        // Set before the expected path is built and before any profile call, since olvaProfilePath
        // reads the variable on each call; the first test changes it mid-test and gets a new
        // result.
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        path = config.filePath(QStringLiteral("TAVERO/profile.json"));
        registry.emplace(preferences, QStringLiteral("http://127.0.0.1:9"));
    }
    void TearDown() override {
        qunsetenv("XDG_CONFIG_HOME");
        registry.reset();
    }
    // Makes the subfolder first, because the temporary folder starts empty. WriteOnly truncates,
    // so each call replaces the whole file, which the case loop below relies on.
    void writeProfile(const QByteArray& text) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // Gives empty bytes when the file is missing or cannot be opened.
    QByteArray fileText() {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir config;
    QString path;
    test::MemoryPreferences preferences;
    std::optional<ScopedInstance<OlvaRegistry>> registry;
};

} // namespace

TEST_F(ProfileTest, LivesInTheUsersConfigurationFolder) {
    EXPECT_EQ(olvaProfilePath(), path);
    // A relative value is not used, so the path falls back to .config under the home folder.
    // TearDown unsets the variable again.
    qputenv("XDG_CONFIG_HOME", "relative/ignored");
    EXPECT_EQ(olvaProfilePath(), QDir::homePath() + "/.config/TAVERO/profile.json");
}

TEST_F(ProfileTest, ReadsEveryEntryInTextFormAndSharesOnlyTheTrimmedDetails) {
    writeProfile(R"({"name": "  Asha Rao ", "mobile": "", "lucky": 7, "plot_l": 40.5,
                     "_by": "kundli", "_at": "1"})");
    // Every value comes back as text exactly as stored: padding kept, the empty string kept, and
    // numbers turned into their JSON text.
    const QMap<QString, QString> profile = await(loadOlvaProfile());
    EXPECT_EQ(profile, (QMap<QString, QString>{{"name", "  Asha Rao "},
                                               {"mobile", ""},
                                               {"lucky", "7"},
                                               {"plot_l", "40.5"},
                                               {"_by", "kundli"},
                                               {"_at", "1"}}));

    // Counts the apps reached, which is one fewer than the list in force in both calls here: the
    // 21 built-ins give 20, and the five set below give 4.
    EXPECT_EQ(await(shareOlvaProfile(profile)), 20); // the built-in registry: 21 apps
    const QByteArray written = fileText();
    // ordered_json keeps the keys in file order, so the key sequence below checks the order as
    // written.
    const auto document = nlohmann::ordered_json::parse(written.toStdString());
    std::vector<std::string> keys;
    for (const auto& [key, value] : document.items())
        keys.push_back(key);
    // Only these four keys are written, in this order; the empty mobile and the lucky number are
    // not written.
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "plot_l", "_at", "_by"}));
    EXPECT_EQ(document["name"], "Asha Rao");
    // _by is replaced with authenticator and _at with a new value, whatever the caller passed in.
    EXPECT_EQ(document["_by"], "authenticator");
    EXPECT_NE(document["_at"], "1");
    // Only the owner may read or write the shared file.
    EXPECT_EQ(QFileInfo(path).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ReadUser | QFileDevice::WriteUser);

    setOlvaApps({*builtinOlvaApp("notes"), *builtinOlvaApp("kundli"), *builtinOlvaApp("khata"),
                 *builtinOlvaApp("vaastu"), *builtinOlvaApp("authenticator")});
    EXPECT_EQ(await(shareOlvaProfile({{"name", "Asha"}})), 4);
}

TEST_F(ProfileTest, AnythingButAnObjectOfTheRightSizeReadsAsEmpty) {
    // The run of x alone is as long as the limit, so the whole file is past it.
    const QByteArray huge = "{\"name\": \"" + QByteArray(olvaProfileMaxBytes, 'x') + "\"}";
    const struct {
        const char* name;
        QByteArray text;
        QMap<QString, QString> expected;
    } cases[] = {
        {"array", R"([{"name": "x"}])", {}},
        {"empty", "", {}},
        {"not JSON", "{\"name\": ", {}},
        {"not UTF-8", "{\"name\": \"\xC3\x28\"}", {}},
        {"over 1 MiB", huge, {}},
        {"nested",
         R"({"name": {"first": "A"}, "list": [1, "b"]})",
         {{"name", R"({"first":"A"})"}, {"list", R"([1,"b"])"}}},
        {"too deep", "{\"x\": " + QByteArray(20, '[') + QByteArray(20, ']') + "}", {}},
    };
    for (const auto& c : cases) {
        writeProfile(c.text);
        EXPECT_EQ(await(loadOlvaProfile()), c.expected) << c.name;
    }
    // With no file at all, the profile also reads as empty.
    QFile::remove(path);
    EXPECT_TRUE(await(loadOlvaProfile()).isEmpty());
}

TEST_F(ProfileTest, AFailedWriteLeavesTheOldFileWholeAndSharesWithNobody) {
    writeProfile(R"({"name": "Old"})");
    const QByteArray before = fileText();
    // Files may not grow past 1 KiB for a moment: the new profile cannot be written whole.
    std::signal(SIGXFSZ, SIG_IGN);
    // SIGXFSZ was ignored just above, so a write past the size limit fails with an error instead
    // of ending the process. The saved limit is restored as soon as the share ends, before the
    // checks read the file.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Lowers only the soft limit, to 1 KiB, which the 4096-character name below cannot fit under.
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int reached = await(shareOlvaProfile({{"name", QString(4096, QLatin1Char('n'))}}));
    setrlimit(RLIMIT_FSIZE, &saved);

    // A write that fails reaches no app at all.
    EXPECT_EQ(reached, 0);
    EXPECT_EQ(fileText(), before);
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files),
              QStringList({"profile.json"})); // no temporary file left behind
}
