// The words a sign-in card shows for a browser's user-agent text.
#include "store/user_agent_words.h"

#include <gtest/gtest.h>

using namespace keywell;

namespace {

// One row of the table. An empty browser or system string means no word is expected.
struct AgentCase {
    const char* agent;
    const char* browser;
    const char* system;
};

TEST(UserAgentWords, NamesTheBrowserAndTheSystemOfRealAgents) {
    // Several rows hold more than one browser token: Edge and Opera agents also contain Chrome and
    // Safari, Chrome agents contain Safari, and FxiOS and CriOS appear next to Safari. The
    // expected names therefore require the more specific token to win. In the same way, iPhone
    // agents contain "Mac OS X" but expect iOS, and Android agents contain "Linux" but expect
    // Android.
    const AgentCase cases[] = {
        {"Mozilla/5.0 (X11; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0", "Firefox",
         "Linux"},
        {"Mozilla/5.0 (X11; Ubuntu; Linux x86_64; rv:109.0) Gecko/20100101 Firefox/115.0",
         "Firefox", "Linux"},
        {"Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:121.0) Gecko/20100101 Firefox/121.0",
         "Firefox", "Windows"},
        {"Mozilla/5.0 (Macintosh; Intel Mac OS X 14.2; rv:121.0) Gecko/20100101 Firefox/121.0",
         "Firefox", "macOS"},
        {"Mozilla/5.0 (Android 14; Mobile; rv:121.0) Gecko/121.0 Firefox/121.0", "Firefox",
         "Android"},
        {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_2 like Mac OS X) AppleWebKit/605.1.15 (KHTML, "
         "like Gecko) FxiOS/121.0 Mobile/15E148 Safari/605.1.15",
         "Firefox", "iOS"},
        {"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
         "Chrome/120.0.0.0 Safari/537.36",
         "Chrome", "Linux"},
        {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
         "Chrome/120.0.0.0 Safari/537.36",
         "Chrome", "Windows"},
        {"Mozilla/5.0 (Linux; Android 10; K) AppleWebKit/537.36 (KHTML, like Gecko) "
         "Chrome/120.0.0.0 Mobile Safari/537.36",
         "Chrome", "Android"},
        {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_2 like Mac OS X) AppleWebKit/605.1.15 (KHTML, "
         "like Gecko) CriOS/120.0.6099.119 Mobile/15E148 Safari/604.1",
         "Chrome", "iOS"},
        {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
         "Chrome/120.0.0.0 Safari/537.36 Edg/120.0.2210.91",
         "Edge", "Windows"},
        {"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
         "Chrome/120.0.0.0 Safari/537.36 Edg/120.0.2210.91",
         "Edge", "macOS"},
        {"Mozilla/5.0 (Linux; Android 10; K) AppleWebKit/537.36 (KHTML, like Gecko) "
         "Chrome/120.0.0.0 Mobile Safari/537.36 EdgA/120.0.2210.115",
         "Edge", "Android"},
        {"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like "
         "Gecko) Version/17.2 Safari/605.1.15",
         "Safari", "macOS"},
        {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_2 like Mac OS X) AppleWebKit/605.1.15 (KHTML, "
         "like Gecko) Version/17.2 Mobile/15E148 Safari/604.1",
         "Safari", "iOS"},
        {"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
         "Chrome/120.0.0.0 Safari/537.36 OPR/106.0.0.0",
         "Opera", "Linux"},
        {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
         "Chrome/120.0.0.0 Safari/537.36 OPR/106.0.0.0",
         "Opera", "Windows"},
        {"Mozilla/5.0 (Linux; Android 10; K) AppleWebKit/537.36 (KHTML, like Gecko) "
         "Chrome/119.0.0.0 Mobile Safari/537.36 OPR/79.0.4195.76783",
         "Opera", "Android"},
        // Words already: they read the same.
        {"Firefox on Linux", "Firefox", "Linux"},
        // A browser without a known system, and the other way round.
        {"Firefox", "Firefox", ""},
        {"curl/8.5.0 (Linux)", "", "Linux"},
    };
    for (const AgentCase& c : cases) {
        // The agent text is printed on failure, so a broken row is easy to find.
        const UserAgentWords words = describeUserAgent(QString::fromUtf8(c.agent));
        EXPECT_EQ(words.browser, QString::fromUtf8(c.browser)) << c.agent;
        EXPECT_EQ(words.system, QString::fromUtf8(c.system)) << c.agent;
    }
}

TEST(UserAgentWords, ShortensTheTextItselfToOneLine) {
    struct Case {
        QString agent;
        QString shortened;
    };
    // Tab, CR, LF, U+202E and NUL each act as a space, runs of them collapse to one, and the ends
    // are trimmed: "a b c d". Eighty x characters become 59 x plus an ellipsis, 60 units in all.
    const Case cases[] = {
        {QString(), QString()},
        {QStringLiteral("   "), QString()},
        {QStringLiteral("curl/8.5.0"), QStringLiteral("curl/8.5.0")},
        {QStringLiteral("  a\tb\r\n\u202Ec\u0000d  "), QStringLiteral("a b c d")},
        {QString(80, QLatin1Char('x')), QString(59, QLatin1Char('x')) + QChar(0x2026)},
        // A character outside the basic plane is never cut in half.
        {QString(58, QLatin1Char('x')) + QStringLiteral("\U0001F600yyyy"),
         QString(58, QLatin1Char('x')) + QChar(0x2026)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describeUserAgent(c.agent).shortened, c.shortened) << c.agent.toStdString();
}

// With 100000 leading spaces, the part that is read holds only blanks, so all three fields stay
// empty.
TEST(UserAgentWords, HostileTextIsReadOnlyAtItsStart) {
    // A browser named past the first 512 characters is not looked for; the words stay short.
    const QString agent = QString(100'000, QLatin1Char(' ')) + QStringLiteral("Firefox Linux");
    const UserAgentWords words = describeUserAgent(agent);
    EXPECT_TRUE(words.browser.isEmpty());
    EXPECT_TRUE(words.system.isEmpty());
    EXPECT_TRUE(words.shortened.isEmpty());
    // Ten million U+202E characters shorten to an empty text, as blanks do.
    const UserAgentWords flood = describeUserAgent(QString(10'000'000, QChar(0x202E)));
    EXPECT_TRUE(flood.shortened.isEmpty());
}

} // namespace
