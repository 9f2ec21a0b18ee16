// Incoming family links, opening a family app, and the platform questions of the family layer.
#include "family/core/hookup.h"
#include "family/core/url_launcher.h"
#include "platform/maker_web_service.h"
#include "support/await.h"
#include "support/memory_preferences.h"

#include <gtest/gtest.h>

using namespace keywell;
using keywell::test::await;

namespace {

// Records what would have been opened; answers as told.
class RecordingLauncher final : public UrlLauncher {
public:
    // Keeps the caller's list by pointer without owning it, so that list must outlive the
    // launcher; the answer is what every open returns.
    explicit RecordingLauncher(QList<QUrl>* opened, bool answer)
        : _opened(opened), _answer(answer) {}
    // The address is recorded before answering, so the test sees what would have been opened even
    // when the launcher refuses.
    QCoro::Task<bool> open(QUrl url) override {
        _opened->append(url);
        co_return _answer;
    }

private:
    QList<QUrl>* _opened;
    bool _answer;
};

} // namespace

// Only the scheme is matched case-insensitively. The host must be "open" with a single path
// segment, where a trailing slash is allowed. Values come back percent-decoded. A bad escape,
// bytes that are not UTF-8, a 9000-character value or 17 parameters each give the empty link
// instead of a partial one.
TEST(OlvaHookup, ReadsOnlyOurOwnBoundedLinks) {
    const QString longValue(9000, QLatin1Char('a'));
    QString manyParameters = QStringLiteral("olvaauthenticator://open/add?");
    for (int i = 0; i < 17; ++i)
        manyParameters += QStringLiteral("k%1=v&").arg(i);
    const struct {
        QString text;
        OlvaLinkIn link;
    } cases[] = {
        {"olvaauthenticator://open/pair?t=a%20b%26c&s=https%3A%2F%2Fx.test",
         {"pair", {{"t", "a b&c"}, {"s", "https://x.test"}}}},
        {"OLVAAUTHENTICATOR://open/add?uri=otpauth%3A%2F%2Ftotp%2FA%3Fsecret%3DX",
         {"add", {{"uri", "otpauth://totp/A?secret=X"}}}},
        {"olvaauthenticator://open/approvals", {"approvals", {}}},
        {"olvaauthenticator://open/approvals/", {"approvals", {}}},
        {"olvaauthenticator://other/pair?t=x", {}},
        {"olvaauthenticator://open/a/b?t=x", {}},
        {"olvaauthenticator://open/pair?t=%ZZ", {}},
        {"olvaauthenticator://open/pair?t=%C3%28", {}}, // not UTF-8
        {"https://open/pair?t=x", {}},
        {"--verbose", {}},
        {"olvaauthenticator://open/pair?t=" + longValue, {}},
        {manyParameters, {}},
    };
    // The message keeps 80 characters so the 9000-character case does not flood the output.
    for (const auto& c : cases)
        EXPECT_EQ(parseOlvaLink(c.text), c.link) << c.text.left(80).toStdString();
}

TEST(OlvaHookup, TheStartLinkIsQueuedAndTheProfileSourceIsEmpty) {
    // The queue is emptied first so the counts below depend only on this test's links.
    olvaLinkQueue().set({});
    olvaProfileOf = [] {
        return QMap<QString, QString>{{"name", "Someone"}};
    };
    // Of the two links given, only the first is queued, and the profile source set above is
    // replaced by one that returns nothing.
    hookUpOlva(
        {"--flag", "olvaauthenticator://open/pair?t=tok", "olvaauthenticator://open/approvals"});
    EXPECT_EQ(olvaLinkQueue().value(), QList<OlvaLinkIn>({{"pair", {{"t", "tok"}}}}));
    EXPECT_TRUE(olvaProfileOf().isEmpty());

    // With no arguments there is no start link, so the result is the empty link.
    EXPECT_TRUE(await(initialOlvaLink({})).isEmpty());
    // "plain" parses to the empty link, which is not queued, so the pair link stays alone.
    hookUpOlva({"plain"});
    EXPECT_EQ(olvaLinkQueue().value().size(), 1); // the empty link queues nothing
    // This pushes a second link, so take returns both and leaves the queue drained.
    handleOlvaLink({"approvals", {}});
    EXPECT_EQ(olvaLinkQueue().take().size(), 2);
}

// The address joins the web service base, the app's web name and the fixed query; openOlvaApp
// returns whatever the launcher answers.
TEST(OlvaHookup, OpensTheAppsWebPageThroughTheLauncher) {
    QList<QUrl> opened;
    const ScopedInstance<RecordingLauncher> launcher(&opened, true);
    // A copy of the built-in entry, so changing its web name leaves the built-in list as it was.
    OlvaApp app = *builtinOlvaApp(QStringLiteral("khata"));
    app.web = QStringLiteral("khata-web");
    EXPECT_TRUE(await(openOlvaApp(app)));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().toString(),
              MakerWebService::baseUrl() + "/static/khata-web/?do=home&from=authenticator");

    // The refusing launcher comes into scope after the first one, and openOlvaApp returns its
    // false.
    const ScopedInstance<RecordingLauncher> refusing(&opened, false);
    EXPECT_FALSE(await(openOlvaApp(app)));
}

TEST(OlvaHookup, EveryAppOfTheRegistryCountsAsInstalledAndTheDesktopHasNoAbis) {
    test::MemoryPreferences preferences;
    // Nothing answers on port 9: the background fetch fails and the built-in list stays.
    const ScopedInstance<OlvaRegistry> registry(preferences, QStringLiteral("http://127.0.0.1:9"));
    const QSet<QString> installed = await(installedOlvaApps());
    // The built-in list holds 21 apps, and every one of them is reported as installed.
    EXPECT_EQ(installed.size(), 21);
    EXPECT_TRUE(installed.contains("authenticator"));
    EXPECT_TRUE(await(olvaDeviceAbis()).isEmpty());
    await(refreshOlvaRegistry()); // lets the background fetch end before the registry goes
}
