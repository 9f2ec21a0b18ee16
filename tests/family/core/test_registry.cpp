// The family registry: the document rules, and fetching against a server on 127.0.0.1 with the
// stored copy and the version checked.
#include "family/core/registry.h"
#include "family/core/registry_document.h"
#include "platform/maker_web_service.h"
#include "platform/preferences.h"
#include "support/await.h"
#include "support/memory_preferences.h"

#include <QCoroTimer>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerResponder>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace keywell;
using namespace std::chrono_literals;
using keywell::test::await;
using Status = QHttpServerResponder::StatusCode;

namespace {

// Two apps plus a top-level key that the reader ignores. The first app has a section no list knows
// and no scheme, emoji or web. The second has every field, an about_t value that is a number, a
// windows object and an android of null.
const QByteArray twoApps = R"({"apps": [
    {"id": "kundli", "name": "Kundli Pro", "section": "nowhere"},
    {"id": "fresh", "name": "Fresh", "emoji": "🍋", "scheme": "olvafresh", "package": "p",
     "about": "New.", "section": "social", "about_t": {"ta": "புதியது", "hi": 5},
     "windows": {"build": 7, "zip": "https://x.test/a.zip"}, "android": null}
  ], "extra": true})";

// Collects the ids in list order, so a whole list can be compared in one check.
QStringList ids(const QList<OlvaApp>& apps) {
    QStringList result;
    for (const OlvaApp& app : apps)
        result << app.id;
    return result;
}

} // namespace

// Refusal text is matched only in part. For applied documents the part is empty, and every string
// contains the empty string, so has_value alone decides those cases.
TEST(OlvaRegistryDocument, AppliesOnlyWholeDocumentsOfAtLeastTwoApps) {
    const struct {
        const char* name;
        QByteArray document;
        QString refusalPart; // empty: applied
    } cases[] = {
        {"two apps", twoApps, {}},
        {"one app", R"({"apps": [{"id": "a"}]})", "at least two"},
        {"about_t array", R"({"apps": [{"id": "a"}, {"id": "b", "about_t": []}]})", "about_t"},
        {"offer not object", R"({"apps": [{"id": "a"}, {"id": "b", "android": "x"}]})", "android"},
        {"app not object", R"({"apps": [{"id": "a"}, {"id": "b"}, 3]})", "app 3"},
        {"apps not array", R"({"apps": {"id": "a"}})", "\"apps\""},
        {"top level array", R"([{"id": "a"}, {"id": "b"}])", "object"},
        {"not JSON", "{\"apps\": [", "not JSON"},
        {"not UTF-8", "{\"apps\": [{\"id\": \"\xC3\x28\"}, {\"id\": \"b\"}]}", "UTF-8"},
        {"too deep", QByteArray(40, '[') + QByteArray(40, ']'), "not JSON"},
    };
    // Each case is read on its own. Forty nested arrays are refused at parsing and reported as not
    // JSON, the same as truncated input.
    for (const auto& c : cases) {
        const OlvaRegistryReading reading = readOlvaRegistry(c.document);
        EXPECT_EQ(reading.apps.has_value(), c.refusalPart.isEmpty()) << c.name;
        EXPECT_TRUE(reading.refusal.contains(c.refusalPart))
            << c.name << ": " << reading.refusal.toStdString();
    }
}

TEST(OlvaRegistryDocument, ReadsEachAppByItsRules) {
    const QList<OlvaApp> apps = *readOlvaRegistry(twoApps).apps;
    // The reader appends the built-in authenticator entry after the document's apps, so two apps
    // read as three.
    ASSERT_EQ(ids(apps), QStringList({"kundli", "fresh", "authenticator"}));
    const OlvaApp& kundli = apps[0];
    EXPECT_EQ(kundli.section, "occult"); // unknown section, built-in id: the built-in section
    // Missing string fields come out as the text null, except the emoji, which comes out empty,
    // and web, which here equals the id.
    EXPECT_EQ(kundli.scheme, "null");
    EXPECT_EQ(kundli.emoji, "");
    EXPECT_EQ(kundli.web, "kundli");
    // The page address is the web service base, then /static/, then the web value and a slash.
    EXPECT_EQ(kundli.webUrl(), MakerWebService::baseUrl() + "/static/kundli/");
    const OlvaApp& fresh = apps[1];
    EXPECT_EQ(fresh.section, "social");
    EXPECT_EQ(fresh.about_t.value("ta"), "புதியது");
    // A number among the about_t values is kept as its text.
    EXPECT_EQ(fresh.about_t.value("hi"), "5");
    ASSERT_TRUE(fresh.windows);
    // windows stays raw JSON, and dump prints it compact, without spaces.
    EXPECT_EQ(fresh.windows->dump(), R"({"build":7,"zip":"https://x.test/a.zip"})");
    // A null offer reads as absent.
    EXPECT_FALSE(fresh.android);
    EXPECT_EQ(apps[2], *builtinOlvaApp("authenticator"));

    // Wrong types are not refused: a numeric id becomes its text, and an entry with no fields gets
    // null for its id, name and web.
    const QList<OlvaApp> odd =
        *readOlvaRegistry(R"({"apps": [{"id": 42, "section": null}, {}]})").apps;
    EXPECT_EQ(odd[0].id, "42");
    EXPECT_EQ(odd[0].section, "general"); // unknown id, no section
    EXPECT_EQ(odd[1].id, "null");
    EXPECT_EQ(odd[1].name, "null");
    EXPECT_EQ(odd[1].web, "null");
}

TEST(OlvaRegistryDocument, BuiltinListIsTwentySiblingsAndThisApp) {
    const QList<OlvaApp>& apps = builtinOlvaApps();
    ASSERT_EQ(apps.size(), 21);
    EXPECT_EQ(apps.last().id, "authenticator");
    EXPECT_EQ(apps.last().scheme, "olvaauthenticator");
    int sectioned = 0;
    // The totals below match the list of 21, so olvaBySection places each built-in entry under
    // some section.
    for (const auto& [section, members] : olvaBySection(apps))
        sectioned += int(members.size());
    EXPECT_EQ(sectioned, 21); // every entry names a known section
    // Two apps from different sections make two groups, with general first.
    QList<OlvaApp> two = {*builtinOlvaApp("khata"), *builtinOlvaApp("notes")};
    const auto groups = olvaBySection(two);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].first.id, "general");
    EXPECT_EQ(groups[1].first.id, "business");
}

namespace {

// A registry endpoint on 127.0.0.1 whose answer the test chooses, and a registry that uses it.
class RegistryFetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The route counts requests, keeps the last query and answers with whatever body and
        // status the test has set at that moment. This lets a test change the answer between
        // fetches.
        http.route("/static/olva-apps.json", [this](const QHttpServerRequest& request) {
            ++requests;
            lastQuery = request.url().query();
            return QHttpServerResponse("application/json", body, status);
        });
        // Port 0 asks for any free port, and listen returns 0 when it fails.
        port = http.listen(QHostAddress::LocalHost, 0);
        ASSERT_NE(port, 0);
    }
    // Each registry gets the fixture's preferences and a 5 second limit unless a test asks for
    // another.
    std::unique_ptr<OlvaRegistry> makeRegistry(std::chrono::milliseconds limit = 5s) {
        return std::make_unique<OlvaRegistry>(
            preferences, QStringLiteral("http://127.0.0.1:%1").arg(port), limit);
    }

    QHttpServer http;
    quint16 port = 0;
    QByteArray body = twoApps;
    Status status = Status::Ok;
    int requests = 0;
    QString lastQuery;
    test::MemoryPreferences preferences;
};

} // namespace

// Only a 200 answer carrying a document the reader accepts changes anything: version 1, the two
// apps plus authenticator, and the exact bytes stored. A 304, a 500, bad JSON or a one-app
// document leaves version 0, the 21 built-ins and no stored copy.
TEST_F(RegistryFetchTest, FetchOutcomesChangeTheListOnlyForAGoodDocument) {
    const struct {
        const char* name;
        Status status;
        QByteArray body;
        bool applied;
    } cases[] = {
        {"200", Status::Ok, twoApps, true},
        {"304", Status::NotModified, twoApps, false},
        {"500", Status::InternalServerError, twoApps, false},
        {"bad JSON", Status::Ok, "{\"apps\": [", false},
        {"one app", Status::Ok, R"({"apps": [{"id": "x"}]})", false},
    };
    for (const auto& c : cases) {
        // Clears any copy stored by the previous case, so each fresh registry starts from the
        // built-ins.
        preferences.values.clear();
        status = c.status;
        body = c.body;
        auto registry = makeRegistry();
        EXPECT_EQ(await(registry->refresh()), c.applied) << c.name;
        EXPECT_EQ(registry->version().value(), c.applied ? 1 : 0) << c.name;
        EXPECT_EQ(registry->apps().size(), c.applied ? 3 : 21) << c.name;
        EXPECT_EQ(preferences.values.value(OlvaRegistry::storageKey).toString().toUtf8(),
                  c.applied ? twoApps : QByteArray())
            << c.name;
    }
    // The request carries the cache minute as t=, checked here on the last case's query.
    EXPECT_TRUE(lastQuery.startsWith("t="));
    EXPECT_EQ(lastQuery, QStringLiteral("t=%1").arg(MakerWebService::cacheMinute()));
}

TEST_F(RegistryFetchTest, AnAnswerPastTheTimeLimitChangesNothing) {
    // Accepts connections but never reads or answers, so only the 200 ms limit can end the fetch.
    QTcpServer silent; // accepts and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    OlvaRegistry registry(preferences,
                          QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()), 200ms);
    EXPECT_FALSE(await(registry.refresh()));
    EXPECT_EQ(registry.version().value(), 0);
    // A fetch that timed out stores nothing.
    EXPECT_TRUE(preferences.values.isEmpty());
}

// Both calls made before the first one ends wait on a single request. A finished fetch, even a
// failed one, answers later unforced calls without asking the server. refresh(true) asks again,
// and its success then stands in the same way.
TEST_F(RegistryFetchTest, FetchesOncePerRunUnlessForced) {
    status = Status::InternalServerError;
    auto registry = makeRegistry();
    auto first = registry->refresh();
    auto second = registry->refresh(); // shares the running fetch
    EXPECT_FALSE(await(std::move(first)));
    EXPECT_FALSE(await(std::move(second)));
    EXPECT_FALSE(await(registry->refresh())); // the failed result stands, without a request
    EXPECT_EQ(requests, 1);

    status = Status::Ok;
    EXPECT_TRUE(await(registry->refresh(true)));
    EXPECT_EQ(requests, 2);
    EXPECT_TRUE(await(registry->refresh()));
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(registry->version().value(), 1);
}

// ensure applies a valid stored copy at once, before any answer arrives, which gives version 1.
// Two ensure calls made together still lead to a single request.
TEST_F(RegistryFetchTest, EnsureAppliesTheStoredCopyThenFetchesInTheBackground) {
    preferences.values.insert(OlvaRegistry::storageKey,
                              QString::fromUtf8(R"({"apps": [{"id": "a"}, {"id": "b"}]})"));
    status = Status::InternalServerError;
    auto registry = makeRegistry();
    auto first = registry->ensure();
    auto second = registry->ensure();
    await(std::move(first));
    await(std::move(second));
    EXPECT_EQ(ids(registry->apps()), QStringList({"a", "b", "authenticator"}));
    EXPECT_EQ(registry->version().value(), 1);

    // The background fetch fails: the stored copy stays in force and stays stored.
    EXPECT_FALSE(await(registry->refresh()));
    // The refresh joined the fetch that ensure had started, so no second request was made.
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(registry->apps().size(), 3);
    EXPECT_TRUE(preferences.values.contains(OlvaRegistry::storageKey));
}

// Unreadable stored text is skipped, which leaves the built-ins in force; the successful fetch
// then overwrites it with the served bytes.
TEST_F(RegistryFetchTest, ABadStoredCopyIsIgnoredAndAGoodFetchReplacesIt) {
    preferences.values.insert(OlvaRegistry::storageKey, QStringLiteral("[not a registry"));
    auto registry = makeRegistry();
    await(registry->ensure());
    EXPECT_EQ(registry->apps().size(), 21);
    EXPECT_TRUE(await(registry->refresh()));
    EXPECT_EQ(registry->version().value(), 1);
    EXPECT_EQ(preferences.values.value(OlvaRegistry::storageKey).toString().toUtf8(), twoApps);
}

TEST_F(RegistryFetchTest, AFetchOverTheSharedStoreWritesToTheStoreInForceWhenItEnds) {
    auto first = std::make_unique<test::ScopedMemoryPreferences>();
    // Built without preferences, the registry uses the store in force. Its write at the end goes
    // to whichever store is in force then, not to the one present when the fetch began.
    OlvaRegistry registry(QStringLiteral("http://127.0.0.1:%1").arg(port));
    auto fetching = registry.refresh();
    // The store is replaced (and the old one deleted) while the answer is on its way.
    first.reset();
    const test::ScopedMemoryPreferences current;
    EXPECT_TRUE(await(std::move(fetching)));
    EXPECT_EQ(current->values.value(OlvaRegistry::storageKey).toString().toUtf8(), twoApps);
}

// An empty list is ignored, which keeps the 21 built-ins. A list that is set replaces what lookups
// use, so a renamed entry is found by its id and an id left out is not found.
TEST(OlvaRegistryState, SetAppsIgnoresAnEmptyListAndLookupsUseTheListInForce) {
    test::MemoryPreferences preferences;
    const ScopedInstance<OlvaRegistry> registry(preferences, QStringLiteral("http://127.0.0.1:9"));
    EXPECT_EQ(olvaAppById("authenticator")->name, "TAVERO Authenticator");
    setOlvaApps({});
    EXPECT_EQ(olvaApps().size(), 21);
    OlvaApp mine = *builtinOlvaApp("authenticator");
    mine.name = QStringLiteral("Renamed");
    setOlvaApps({*builtinOlvaApp("notes"), mine});
    EXPECT_EQ(olvaAppById("authenticator")->name, "Renamed");
    EXPECT_FALSE(olvaAppById("kundli"));
}
