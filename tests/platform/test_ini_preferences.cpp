/*
 * Tests IniPreferences, a text and integer key store kept in an INI file. Each test works in its
 * own temporary folder, where the "settings" subfolder does not exist yet. The tests check that
 * awkward keys and values come back exactly in a new instance, and that QSettings can read
 * IniPreferences' file and the other way round. They also check strict integer parsing and that
 * entries IniPreferences does not list still survive a rewrite. The last tests check owner-only
 * permissions and that a write refused at any step of the durable write, or by a file size limit,
 * leaves both the file and memory as they were.
 */
#include "platform/durable_file.h"
#include "platform/ini_preferences.h"
#include "support/file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace keywell;

namespace {

// Every test gets a fresh QTemporaryDir. path() points into a "settings" subfolder that
// IniPreferences must create itself; the tests that write the file by hand create that subfolder
// first.
class IniPreferencesTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString path() const { return folder.filePath(QStringLiteral("settings/settings.ini")); }
};

// The 18 keys are aimed at INI and QSettings syntax: slashes (the group separator), names
// differing only by case, the name "General", brackets, comment and assignment marks, spaces,
// tildes and percent signs, and non-ASCII text. Each must survive unchanged.
const QStringList keys = {
    "app_lang",          "olva.places.closed.Promo-42_x",
    "olva.places.pt-BR", "a/b",
    "/leading",          "trailing/",
    "double//slash",     "back\\slash",
    "General",           "MiXeD.Case",
    "mixed.case",        "with space",
    "~tilde~41",         "%41percent",
    "ünï.cødé.✓",        "semi;colon=equals",
    "[brackets]",        "#hash",
};
// There are 22 values, more than there are keys, so keys[i] gets values[i % 22], which is
// values[i]. The values include forms QSettings treats specially: a leading @, commas, quotes,
// NUL, CR/LF, tabs and other control characters. The control-character literal is split into
// adjacent pieces so that each hex escape ends where it is meant to.
const QStringList values = {
    "",
    "a, b",
    "\"quoted\"",
    "line1\nline2\r\n",
    "@Variant(not really)",
    "  spaced  ",
    "{\"a\":[1,2],\"b\":\"c, d\"}",
    "ünïcødé ✓ 😀",
    "back\\slash",
    ";comment",
    "#hash",
    "x=y",
    QString(QChar(0)) + "nul",
    "true",
    "12",
    ",",
    "a,",
    "\ttab",
    QStringLiteral("ctl\x01"
                   "3f\x7f"
                   "e"),
    "@@double",
    "@String(x)",
    "\\x41",
};

} // namespace

// The writer lives in its own block, so it is destroyed before QSettings and a second
// IniPreferences read the file.
TEST_F(IniPreferencesTest, KeysAndValuesComeBackExactlyInAFreshInstance) {
    {
        IniPreferences preferences(path());
        // Because there are fewer keys than values, i % values.size() is just i here, so key i
        // holds values[i].
        for (int i = 0; i < keys.size(); ++i)
            EXPECT_TRUE(preferences.setText(keys[i], values[i % values.size()]));
        // Plain keys v0..v21 carry every value, so the QSettings check below tests value encoding
        // apart from key escaping.
        for (int i = 0; i < values.size(); ++i)
            EXPECT_TRUE(preferences.setText(QStringLiteral("v%1").arg(i), values[i]));
        EXPECT_TRUE(preferences.lastWriteSucceeded());
    }
    // QSettings reads the file as it read the file of earlier versions.
    QSettings settings(path(), QSettings::IniFormat);
    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ(settings.value(QStringLiteral("v%1").arg(i)).toString(), values[i]) << i;
    // QSettings finds the value of keys[12], "~tilde~41", under this escaped name. So a tilde in a
    // key is written in a form QSettings reads as it did before.
    EXPECT_EQ(settings.value("~7etilde~7e41").toString(), values[12]);
    IniPreferences reopened(path());
    // The order of keys() is not specified, so both lists are sorted before they are compared.
    QStringList listed = reopened.keys();
    listed.sort();
    QStringList expected = keys;
    for (int i = 0; i < values.size(); ++i)
        expected.append(QStringLiteral("v%1").arg(i));
    expected.sort();
    EXPECT_EQ(listed, expected);
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(reopened.text(keys[i]), values[i % values.size()]) << keys[i].toStdString();
}

// setInteger and setText results are not checked here; only the reopened state counts.
TEST_F(IniPreferencesTest, IntegersTextsAndRemoval) {
    {
        IniPreferences preferences(path());
        // This number is one beyond 2^53 in size, so a double cannot hold it exactly. It reads
        // back unchanged only if it is stored and parsed as a 64-bit integer.
        preferences.setInteger("clock.offset", -9007199254740993LL);
        preferences.setInteger("max", std::numeric_limits<qint64>::max());
        preferences.setText("word", "twelve");
        // A leading space makes integer() give nullopt, so parsing accepts only the exact decimal
        // form.
        preferences.setText("spaced.number", " 12");
        preferences.setText("gone", "soon");
        preferences.remove("gone");
        // Removing a key that was never set must not disturb the other entries.
        preferences.remove("never.there");
    }
    IniPreferences reopened(path());
    EXPECT_EQ(reopened.integer("clock.offset"), -9007199254740993LL);
    // Integers are stored as plain decimal text, so text() sees the same digits.
    EXPECT_EQ(reopened.text("clock.offset"), "-9007199254740993");
    EXPECT_EQ(reopened.integer("max"), std::numeric_limits<qint64>::max());
    EXPECT_EQ(reopened.integer("word"), std::nullopt);
    EXPECT_EQ(reopened.integer("spaced.number"), std::nullopt);
    EXPECT_EQ(reopened.text("gone"), std::nullopt);
    EXPECT_EQ(reopened.integer("missing"), std::nullopt);
    EXPECT_FALSE(reopened.keys().contains("gone"));
}

// The file holds an entry under [General] with an upper-case name, a lower-case dotted key, and a
// key in another group.
TEST_F(IniPreferencesTest, EntriesInAnotherFormAreIgnored) {
    QDir().mkpath(folder.filePath("settings"));
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\nUpper=1\nok.key=yes\n[group]\nnested=2\n");
    file.close();
    IniPreferences preferences(path());
    // Only "ok.key" is listed. The other two entries are not visible through IniPreferences.
    EXPECT_EQ(preferences.keys(), QStringList{"ok.key"});
    EXPECT_EQ(preferences.text("ok.key"), "yes");
    // ...and kept as they were when the file is written again.
    ASSERT_TRUE(preferences.setText("ok.key", "still"));
    QSettings settings(path(), QSettings::IniFormat);
    EXPECT_EQ(settings.value("Upper").toString(), "1");
    EXPECT_EQ(settings.value("group/nested").toString(), "2");
    EXPECT_EQ(settings.value("ok.key").toString(), "still");
}

// A file that QSettings wrote (earlier versions) reads the same.
TEST_F(IniPreferencesTest, AFileWrittenByQSettingsReadsTheSame) {
    // The folder is made first because QSettings writes the file directly into it.
    QDir().mkpath(folder.filePath("settings"));
    {
        QSettings settings(path(), QSettings::IniFormat);
        for (qsizetype i = 0; i < values.size(); ++i)
            settings.setValue(QStringLiteral("k%1").arg(i), values[i]);
        settings.setValue("tilde~7e", "t");
        settings.sync();
        ASSERT_EQ(settings.status(), QSettings::NoError);
    }
    IniPreferences preferences(path());
    for (qsizetype i = 0; i < values.size(); ++i)
        EXPECT_EQ(preferences.text(QStringLiteral("k%1").arg(i)), values[i]) << i;
    // A key that QSettings stored as "tilde~7e" reads back through IniPreferences as "tilde~".
    EXPECT_EQ(preferences.text("tilde~"), "t");
}

// modeOf gives only the permission bits, or 0 if stat fails.
TEST_F(IniPreferencesTest, FolderAndFileAreTheUsersOwnAlsoWhenMadeWiderBefore) {
    const auto modeOf = [](const QString& path) {
        struct stat status {};
        return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 0777
                                                                         : 0u;
    };
    {
        IniPreferences preferences(path());
        ASSERT_TRUE(preferences.setText("app_lang", "de"));
    }
    EXPECT_EQ(modeOf(folder.filePath("settings")), 0700u);
    EXPECT_EQ(modeOf(path()), 0600u);
    // The modes are widened on disk; opening a new instance alone must narrow them back, before
    // any write.
    ASSERT_EQ(::chmod(QFile::encodeName(folder.filePath("settings")).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0644), 0);
    IniPreferences reopened(path());
    EXPECT_EQ(modeOf(folder.filePath("settings")), 0700u);
    EXPECT_EQ(modeOf(path()), 0600u);
    EXPECT_EQ(reopened.text("app_lang"), "de");
}

// A change that cannot be written, at any step of the write or past a size limit, is refused: the
// file and the store in memory keep the last change that was.
TEST_F(IniPreferencesTest, AChangeThatCannotBeWrittenLeavesTheLastStoredState) {
    IniPreferences preferences(path());
    ASSERT_TRUE(preferences.setText("app_lang", "de"));
    ASSERT_TRUE(preferences.setInteger("clock.offset", 5));
    // These bytes are the file after the last accepted change; every refused change below is
    // compared against them.
    const QByteArray stored = [&] {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // Checks memory, a fresh reader, the exact file bytes, and that no temporary file is left
    // beside settings.ini.
    const auto expectUnchanged = [&](const char* why) {
        SCOPED_TRACE(why);
        EXPECT_FALSE(preferences.lastWriteSucceeded());
        EXPECT_EQ(preferences.text("app_lang"), "de");
        EXPECT_EQ(preferences.integer("clock.offset"), 5);
        EXPECT_EQ(preferences.text("olva.registry"), std::nullopt);
        IniPreferences reopened(path());
        EXPECT_EQ(reopened.keys().size(), 2);
        EXPECT_EQ(reopened.text("app_lang"), "de");
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), stored);
        EXPECT_EQ(QDir(folder.filePath("settings")).entryList(QDir::Files),
                  QStringList{"settings.ini"});
    };
    // The hook makes the chosen step of the durable write report ENOSPC while every other step
    // succeeds. Each step is tried in turn.
    for (const DurableStep failing : {DurableStep::Create, DurableStep::Write, DurableStep::Sync,
                                      DurableStep::Check, DurableStep::Rename}) {
        setDurableFaultHookForTests(
            [&](DurableStep step, const QString&) { return step == failing ? ENOSPC : 0; });
        // An addition, a replacement and a removal must all be refused, each returning false.
        EXPECT_FALSE(preferences.setText("olva.registry", QString(3000, u'r')));
        EXPECT_FALSE(preferences.setText("app_lang", "fr"));
        EXPECT_FALSE(preferences.remove("clock.offset"));
        // The hook is cleared before the checks so that later writes in this test can succeed.
        setDurableFaultHookForTests({});
        // The trace label is the step's enum value as a number.
        expectUnchanged(QByteArray::number(int(failing)).constData());
    }
    {
        // The limit leaves 100 bytes beyond the current file. That is too little for a new
        // 3000-character value, so that write must fail. The limit lasts only until the end of
        // this block.
        const test::FileSizeLimit limit(stored.size() + 100);
        ASSERT_TRUE(limit.active());
        EXPECT_FALSE(preferences.setText("olva.registry", QString(3000, u'r')));
    }
    expectUnchanged("size limit");
    // Room again: the next change is written.
    EXPECT_TRUE(preferences.setText("app_lang", "fr"));
    EXPECT_EQ(IniPreferences(path()).text("app_lang"), "fr");
}
