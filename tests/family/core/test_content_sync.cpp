/*
 * Tests the app-content sync. olvaContentToFetch picks manifest entries with a numeric "v" above
 * both this build and any stored version, and a "min_build" no higher than this build.
 * olvaContentNameContained accepts only relative names that stay inside the content folder.
 * _refresh fetches the manifest and the chosen files from a local server, keeps each file only if
 * its size matches the declared "bytes" and it parses as JSON, and records the stored versions
 * under "olva.content.versions". The tests add files with offer, then call sync, which serves the
 * manifest, runs _refresh and returns how many files were stored.
 */
#include "family/core/build_number.h"
#include "family/core/content_sync.h"
#include "family/release_fixture.h"
#include "service/running_service.h"
#include "support/await.h"
#include "support/hostile_json.h"
#include "support/memory_preferences.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace keywell {
namespace {

using Json = nlohmann::ordered_json;
using test::await;
using test::readFile;

// Only the versions are compared, and as numbers. The result keeps manifest order, which is why
// "z-new" comes first.
TEST(OlvaContentToFetch, TakesNewerFilesThisBuildMayUseInManifestOrder) {
    const qint64 b = olvaBuild;
    const Json manifest = {
        {"files",
         {{"z-new", {{"v", b + 1}}},
          {"at-build", {{"v", b}}},
          {"stored-equal", {{"v", b + 5}}},
          {"stored-older", {{"v", b + 5}}},
          {"needs-newer-app", {{"v", b + 9}, {"min_build", b + 1}}},
          {"this-app-enough", {{"v", b + 9}, {"min_build", b}}},
          {"no-version", Json::object()},
          {"not-an-object", 3},
          {"a-fraction", {{"v", double(b) + 1.5}}},
          // Compared as numbers: half a version above is above.
          {"half-above-build", {{"v", double(b) + 0.5}}},
          {"half-above-stored", {{"v", double(b) + 5.5}}},
          {"needs-half-newer-app", {{"v", b + 9}, {"min_build", double(b) + 0.5}}},
          {"half-below-app", {{"v", b + 9}, {"min_build", double(b) - 0.5}}},
          // Numbers past the whole numbers' range are still numbers.
          {"huge", {{"v", 1e30}}},
          {"past-signed", {{"v", std::numeric_limits<std::uint64_t>::max()}}},
          {"hugely-old-app", {{"v", b + 9}, {"min_build", 1e30}}}}}};
    const QMap<QString, qint64> stored = {
        {"stored-equal", b + 5}, {"stored-older", b + 4}, {"half-above-stored", b + 5}};
    // Kept: versions above both the build and the stored value, and min_build at or below the
    // build (b - 0.5 included). Dropped: v equal to the build or to the stored value, min_build
    // above the build (even by 0.5), and entries with no v or that are not objects.
    EXPECT_EQ(
        olvaContentToFetch(manifest, stored, b),
        (QStringList{"z-new", "stored-older", "this-app-enough", "a-fraction", "half-above-build",
                     "half-above-stored", "half-below-app", "huge", "past-signed"}));
    // An empty or missing "files" gives an empty list.
    EXPECT_EQ(olvaContentToFetch(Json{{"files", Json::array()}}, {}, b), QStringList());
    EXPECT_EQ(olvaContentToFetch(Json::object(), {}, b), QStringList());
    // A string version or a null min_build makes the whole result false, so the manifest is
    // refused rather than that entry being skipped.
    EXPECT_FALSE(olvaContentToFetch(Json{{"files", {{"a", {{"v", "491600"}}}}}}, {}, b));
    EXPECT_FALSE(olvaContentToFetch(Json{{"files", {{"a", {{"min_build", nullptr}}}}}}, {}, b));
}

TEST(OlvaContentNames, OnlyNamesThatStayInsideTheFolder) {
    // "..json" passes because ".." is only part of a name here, not a whole path component.
    for (const char* name : {"tips.json", "sub/dir/tips.json", "a.b..c.json", "..json"})
        EXPECT_TRUE(olvaContentNameContained(QString::fromUtf8(name))) << name;
    // Refused: empty, absolute, a parent component, a backslash, a drive prefix, an empty
    // component, a trailing slash, a "." component and a trailing "..".
    for (const char* name : {"", "/etc/passwd", "../up.json", "a/../../up.json", "a\\b.json",
                             "C:up.json", "c:/up.json", "a//b.json", "a/", "./a.json", "a/.."})
        EXPECT_FALSE(olvaContentNameContained(QString::fromUtf8(name))) << name;
    // The system would read a name only up to a NUL.
    EXPECT_FALSE(
        olvaContentNameContained(QStringLiteral("a.json") + QChar(0) + QStringLiteral("x")));
}

// Gives each test a temporary content folder with a "link" symlink inside it leading to a sibling
// "outside" folder, in-memory preferences, and a raw HTTP server.
class OlvaContentSyncTest : public ::testing::Test {
protected:
    // The link lets tests check that writes never follow a path out of the folder.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        folder = dir.filePath("olva_content");
        QDir().mkpath(folder);
        QDir().mkpath(dir.filePath("outside"));
        QFile::link(dir.filePath("outside"), folder + "/link");
    }
    // One manifest entry served at "/c/" + name, newer than this build.
    void offer(const std::string& name, const QByteArray& body, Json bytes) {
        // Each file is served at "files/<index>", so the served path differs from the manifest
        // name and requests can be counted per file.
        const std::string path = "files/" + std::to_string(files.size());
        Json entry = {{"path", path}, {"v", olvaBuild + 7}};
        // Passing a null Json leaves "bytes" out of the entry.
        if (!bytes.is_null())
            entry["bytes"] = bytes;
        files[name] = entry;
        server.serve(QString::fromStdString("/c/" + path), body);
    }
    int sync() {
        // The manifest is served again from the current files on every sync, so edits between
        // syncs take effect.
        server.serve("/c/manifest.json", QByteArray::fromStdString(Json{{"files", files}}.dump()));
        return await(_refresh(server.url("/c"), folder));
    }
    int requests(const std::string& name) const {
        return server.requests(
            QString::fromStdString("/c/" + files[name]["path"].get<std::string>()));
    }

    QTemporaryDir dir;
    test::ScopedMemoryPreferences prefs;
    QString folder;
    Json files = Json::object();
    test::RawHttpServer server;
};

// Stores only tips.json, more.json and part.json. Sizes one byte off, a missing size, non-JSON,
// non-UTF-8 and an oversized entry are all skipped, as are names that escape through links,
// absolute paths or drive prefixes.
TEST_F(OlvaContentSyncTest, StoresCheckedFilesAndSkipsEveryOtherKind) {
    const QByteArray good = R"({"tips":["one"]})";
    offer("tips.json", good, good.size());
    offer("sub/dir/more.json", "[1,2]", 5);
    offer("one-byte-short.json", good, good.size() + 1);
    offer("one-byte-long.json", good, good.size() - 1);
    offer("no-bytes.json", good, nullptr);
    offer("not-json.json", "{oops}", 6);
    offer("not-utf8.json", "\"\xC3\x28\"", 4);
    // The declared size is 16 MiB + 1 = 16777217 bytes, one past the accepted limit.
    offer("oversized.json", good, (qint64(16) << 20) + 1);
    // Links already on disk that lead out: a folder deeper down, the file itself. A ".part" link
    // left by an earlier version's writes is removed, never followed.
    QDir().mkpath(folder + "/deep");
    QFile::link(dir.filePath("outside"), folder + "/deep/away");
    QFile::link(dir.filePath("outside/file.json"), folder + "/file.json");
    // A ".part" scratch name that is already a link out of the folder must be removed and
    // replaced, not written through.
    QFile::link(dir.filePath("outside/part.json"), folder + "/part.json.part");
    const char* const escapingNames[] = {"../up.json",         "/abs.json", "a\\b.json",
                                         "C:drive.json",       "a//b.json", "link/out.json",
                                         "deep/away/out.json", "file.json"};
    for (const char* escaping : escapingNames)
        offer(escaping, good, good.size());
    offer("part.json", good, good.size());
    // Read before the sync: one sync that stores three files raises this version by exactly one.
    const int version = olvaContentVersion().value();

    // Three files: tips.json, sub/dir/more.json and part.json.
    EXPECT_EQ(sync(), 3);
    EXPECT_EQ(readFile(folder + "/tips.json"), good);
    EXPECT_EQ(readFile(folder + "/sub/dir/more.json"), "[1,2]");
    EXPECT_EQ(olvaContentVersion().value(), version + 1);
    const Json stored = Json::parse(prefs->text("olva.content.versions").value().toStdString());
    EXPECT_EQ(stored, (Json{{"part.json", olvaBuild + 7},
                            {"sub/dir/more.json", olvaBuild + 7},
                            {"tips.json", olvaBuild + 7}}));
    // Nothing else on disk, no ".part" left, nothing outside.
    QStringList onDisk;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        onDisk.append(it.next().mid(folder.size() + 1));
    onDisk.sort();
    EXPECT_EQ(onDisk, (QStringList{"part.json", "sub/dir/more.json", "tips.json"}));
    EXPECT_FALSE(QFileInfo(folder + "/part.json.part").isSymLink());
    EXPECT_TRUE(QDir(dir.filePath("outside")).isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath("up.json")));
    // These are refused from the manifest alone and never requested. The other refused files are
    // downloaded and then discarded.
    for (const char* unasked :
         {"../up.json", "/abs.json", "a\\b.json", "C:drive.json", "a//b.json", "link/out.json",
          "deep/away/out.json", "file.json", "oversized.json"})
        EXPECT_EQ(requests(unasked), 0) << unasked;

    // A second run fetches only what grew past the stored versions.
    files.erase("part.json");
    // With part.json gone and only tips.json moved to b + 8, the second run fetches tips.json
    // alone; more.json's stored b + 7 is not above itself.
    files["tips.json"]["v"] = olvaBuild + 8;
    EXPECT_EQ(sync(), 1);
    EXPECT_EQ(requests("tips.json"), 2);
    EXPECT_EQ(requests("sub/dir/more.json"), 1);
}

// A wrong download leaves the old file and its stored version in place, and leaves no empty
// folder, scratch file or link behind. Each refused file sits in its own subfolder so that a
// folder left behind would show up.
TEST_F(OlvaContentSyncTest, AFailedFileLeavesTheGoodCopyAndNoFolderOrScratchFileBehind) {
    const QByteArray good = R"({"tips":["one"]})";
    test::writeFile(folder + "/kept.json", R"({"old":1})");
    prefs->setText("olva.content.versions",
                   QString::fromStdString(Json{{"kept.json", olvaBuild + 1}}.dump()));
    const auto servedAt = [&](const std::string& name) {
        return QString::fromStdString("/c/" + files[name]["path"].get<std::string>());
    };
    // kept.json already holds version b + 1 and is offered with the wrong size, so the old
    // contents must survive.
    offer("kept.json", good, good.size() + 1);
    offer("short/a.json", good, good.size() + 1);
    offer("long/a.json", good, good.size() - 1);
    offer("not-json/a.json", "{oops}", 6);
    offer("no-bytes/a.json", good, nullptr);
    // A fractional size such as 16.5 bytes matches no real length and is refused.
    offer("fraction/a.json", good, double(good.size()) + 0.5);
    // A declared size of zero is refused without a request.
    offer("zero/a.json", "", 0);
    offer("gone/a.json", good, good.size());
    // The path is served again, now with status 404, so the download fails.
    server.serve(servedAt("gone/a.json"), good, 404);
    // A body without a stated length that runs far past the manifest's "bytes".
    offer("unsized/a.json", good, good.size());
    // No Content-Length, then the 16-byte JSON followed by 1 MiB of spaces. The body still parses
    // as JSON, so only the size check can refuse it.
    server.serveRaw(servedAt("unsized/a.json"), "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" +
                                                    good + QByteArray(1 << 20, ' '));
    // The parent "kept.json" is a file, so this name cannot be created and is never requested.
    offer("kept.json/inside-a-file.json", good, good.size());
    // The explicit length 11 keeps the NUL inside the string instead of ending it at "nul".
    offer(std::string("nul\0/a.json", 11), good, good.size());
    // A 300-character folder name is refused and must leave no folder behind.
    offer(std::string(300, 'x') + "/a.json", good, good.size());
    offer("ok/a.json", good, good.size());

    EXPECT_EQ(sync(), 1);
    QStringList onDisk;
    // AllEntries with Hidden and System lists folders and links as well as files, so any leftover
    // of any kind shows up.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        onDisk.append(it.next().mid(folder.size() + 1));
    onDisk.sort();
    // "link" is the fixture's way out of the folder.
    EXPECT_EQ(onDisk, (QStringList{"kept.json", "link", "ok", "ok/a.json"}));
    EXPECT_EQ(readFile(folder + "/kept.json"), R"({"old":1})");
    const Json stored = Json::parse(prefs->text("olva.content.versions").value().toStdString());
    // kept.json keeps b + 1 despite the newer manifest entry, because its download failed.
    EXPECT_EQ(stored, (Json{{"kept.json", olvaBuild + 1}, {"ok/a.json", olvaBuild + 7}}));
    for (const char* unasked : {"zero/a.json", "kept.json/inside-a-file.json"})
        EXPECT_EQ(requests(unasked), 0) << unasked;
}

// Records every write of the stored versions.
class WriteLog final : public Preferences {
public:
    std::optional<QString> text(const QString& key) const override { return memory.text(key); }
    std::optional<qint64> integer(const QString& key) const override { return memory.integer(key); }
    // Only text writes are logged, since the versions are stored as one JSON text.
    bool setText(const QString& key, const QString& value) override {
        writes.append(value);
        return memory.setText(key, value);
    }
    bool setInteger(const QString& key, qint64 value) override {
        return memory.setInteger(key, value);
    }
    bool remove(const QString& key) override { return memory.remove(key); }
    QStringList keys() const override { return memory.keys(); }

    test::MemoryPreferences memory;
    QStringList writes;
};

TEST_F(OlvaContentSyncTest, VersionsAreRecordedWholeOneFileAtATime) {
    // Replaces the fixture's preferences for this test, so the sync's writes go to this log.
    ScopedInstance<WriteLog> log;
    log->memory.setText("olva.content.versions", R"({"kept.json": 12})");
    offer("a.json", "[1]", 3);
    // A fractional version b + 7.9 is stored truncated as b + 7.
    files["a.json"]["v"] = double(olvaBuild) + 7.9;
    offer("b.json", "[2]", 3);
    // 1e30 is stored clamped to the qint64 maximum.
    files["b.json"]["v"] = 1e30;
    offer("c.json", "[3]", 4); // a wrong length: stored nothing, wrote nothing
    offer("d.json", "[4]", 3);

    EXPECT_EQ(sync(), 3);
    const auto b = olvaBuild;
    const qint64 most = std::numeric_limits<qint64>::max();
    // One write per stored file, each holding every entry so far plus the untouched kept.json. The
    // refused c.json adds no write.
    ASSERT_EQ(log->writes.size(), 3);
    EXPECT_EQ(Json::parse(log->writes[0].toStdString()),
              (Json{{"a.json", b + 7}, {"kept.json", 12}}));
    EXPECT_EQ(Json::parse(log->writes[1].toStdString()),
              (Json{{"a.json", b + 7}, {"b.json", most}, {"kept.json", 12}}));
    EXPECT_EQ(Json::parse(log->writes[2].toStdString()),
              (Json{{"a.json", b + 7}, {"b.json", most}, {"d.json", b + 7}, {"kept.json", 12}}));
}

// One non-numeric version anywhere refuses the whole manifest: nothing is fetched and no versions
// key is written.
TEST_F(OlvaContentSyncTest, AManifestWithAVersionThatIsNotANumberStoresNothing) {
    offer("tips.json", "{}", 2);
    files["other.json"] = {{"path", "x"}, {"v", "491600"}, {"bytes", 2}};
    EXPECT_EQ(sync(), 0);
    EXPECT_EQ(requests("tips.json"), 0);
    EXPECT_FALSE(prefs->text("olva.content.versions"));

    // A manifest that is not an object, and a base URL with no manifest, both store nothing and
    // return 0.
    server.serve("/c/manifest.json", "[]");
    EXPECT_EQ(await(_refresh(server.url("/c"), folder)), 0);
    EXPECT_EQ(await(_refresh(server.url("/missing"), folder)), 0);
}

TEST_F(OlvaContentSyncTest, AManifestBeyondTheJsonLimitsStoresNothing) {
    offer("tips.json", "{}", 2);
    const QByteArray valid = QByteArray::fromStdString(Json{{"files", files}}.dump());
    for (const test::HostileDocument& hostile : test::hostileDocuments()) {
        // The file is fine; an ignored member of the manifest is what is too deep or too wide.
        server.serve("/c/manifest.json", valid.chopped(1) + ",\"x\":" + hostile.text + "}");
        EXPECT_EQ(await(_refresh(server.url("/c"), folder)), 0) << hostile.name;
    }
    EXPECT_EQ(requests("tips.json"), 0);
    EXPECT_FALSE(prefs->text("olva.content.versions"));
}

TEST_F(OlvaContentSyncTest, TheReferenceServiceOffersTwoFilesThatTheSyncStores) {
    // Runs the reference service at a fixed time over the shipped data folder. The first refresh
    // stores its two files and a second one finds nothing newer.
    test::RunningService service(1'750'000'000'000, {}, QStringLiteral(KEYWELL_SERVICE_DATA));
    EXPECT_EQ(await(_refresh(service.url() + "/static/app-content/authenticator", folder)), 2);
    EXPECT_EQ(readFile(folder + "/notices.json"),
              readFile(KEYWELL_SERVICE_DATA "/app-content/authenticator/files/notices.json"));
    EXPECT_TRUE(QFile::exists(folder + "/tips/codes.json"));
    EXPECT_EQ(await(_refresh(service.url() + "/static/app-content/authenticator", folder)), 0);
}

} // namespace
} // namespace keywell
