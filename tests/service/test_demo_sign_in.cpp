// The demo web sign-in in a real browser (headless Chromium), and the whole road of a web
// sign-in: pair from the page's link, start a sign-in on the page, approve it in the app.
#include "service/running_service.h"
#include "store/approvals.h"
#include "store/pair_link.h"
#include "store/user_agent_words.h"
#include "support/await.h"
#include "support/memory_preferences.h"
#include "support/memory_secure_box.h"

#include <QCoroProcess>
#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace keywell {
namespace {

using namespace std::chrono_literals;
using test::await;

// The page's DOM after its scripts ran, or none when Chromium failed.
std::optional<QString> renderedDom(const QString& url) {
    QTemporaryDir profile;
    QProcess chromium;
    chromium.start(QStandardPaths::findExecutable("chromium"),
                   {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                    "--no-first-run", "--disable-background-networking",
                    "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage",
                    // Name resolution only for this machine: the page must need nothing else.
                    "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
                    "--user-data-dir=" + profile.path(), "--virtual-time-budget=4000", "--dump-dom",
                    url});
    // The service answers from this thread's event loop while the browser runs.
    if (!await(qCoro(chromium).waitForFinished(120s)) || chromium.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(chromium.readAllStandardOutput());
}

QString elementText(const QString& dom, const QString& id) {
    const QRegularExpression pattern("id=\"" + id + "\"[^>]*>([^<]*)<");
    return pattern.match(dom).captured(1);
}

class DemoSignInTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable("chromium").isEmpty())
            GTEST_SKIP() << "chromium is not installed (scripts/setup-deps.sh installs it)";
    }

    // Pairs, then waits for the first poll that the pairing starts (the save notified once).
    void pairWithoutPolling(const QString& link) {
        QSignalSpy changed(&approvals, &Approvals::changed);
        ASSERT_EQ(await(approvals.pair(link, "Phone")), std::nullopt);
        approvals.stop();
        while (changed.size() < 2 && changed.wait(5000)) {
        }
    }

    test::RunningService service{QDateTime::currentMSecsSinceEpoch()};
    test::MemorySecureBox box;
    test::MemoryPreferences preferences;
    Approvals approvals{box, preferences};
};

TEST_F(DemoSignInTest, TheSignInPageShowsTheNumberOfTheSignInItStarted) {
    pairWithoutPolling(service.pairLink(service.token("alice")));

    const auto dom = renderedDom(service.url() + "/demo/signin.html?user=alice");
    ASSERT_TRUE(dom);
    const QString challenge = elementText(*dom, "challenge");
    const auto stored = service.authn.store()->challenge(challenge);
    ASSERT_TRUE(stored) << dom->toStdString();
    EXPECT_EQ(elementText(*dom, "number"), QString::number(stored->number));
}

TEST_F(DemoSignInTest, PairFromThePageThenApproveASignInStartedOnThePage) {
    const auto pairPage = renderedDom(service.url() + "/demo/pair.html?user=alice");
    ASSERT_TRUE(pairPage);
    const QString link = elementText(*pairPage, "pair-link");
    ASSERT_TRUE(link.startsWith(service.url() + "/authn/pair?t=")) << pairPage->toStdString();
    EXPECT_TRUE(pairPage->contains("<svg"));
    // "Open in the app" carries the same pairing as the app's own link.
    const QRegularExpression openInApp(R"re(<a[^>]*id="open-in-app"[^>]*href="([^"]+)")re");
    const QString appLink = openInApp.match(*pairPage).captured(1).replace(QStringLiteral("&amp;"),
                                                                           QStringLiteral("&"));
    const std::optional<PairLink> fromPage = parsePairLink(appLink);
    ASSERT_TRUE(fromPage) << appLink.toStdString();
    EXPECT_EQ(fromPage->server, service.url());
    EXPECT_EQ(fromPage->token, parsePairLink(link)->token);
    pairWithoutPolling(link);
    EXPECT_EQ(approvals.pairings().first().username, "alice");

    const auto signInPage = renderedDom(service.url() + "/demo/signin.html?user=alice");
    ASSERT_TRUE(signInPage);
    const QString challenge = elementText(*signInPage, "challenge");
    const qint64 number = elementText(*signInPage, "number").toLongLong();

    await(approvals.refresh());
    ASSERT_EQ(approvals.requests().size(), 1);
    const SignInRequest request = approvals.requests().first();
    EXPECT_EQ(request.challenge, challenge);
    EXPECT_TRUE(request.choices.contains(number));
    // The page sends the browser's own user-agent, which the card puts in words.
    const UserAgentWords agent = describeUserAgent(request.agent);
    EXPECT_EQ(agent.browser, "Chrome") << request.agent.toStdString();
    EXPECT_EQ(agent.system, "Linux") << request.agent.toStdString();
    EXPECT_EQ(await(approvals.respond(request, true, number)),
              QStringLiteral("Approved — the sign-in can continue."));

    const auto outcomePage =
        renderedDom(service.url() + "/demo/signin.html?challenge=" + challenge);
    ASSERT_TRUE(outcomePage);
    EXPECT_EQ(elementText(*outcomePage, "outcome"),
              QStringLiteral("Approved — you are signed in."));
}

} // namespace
} // namespace keywell
