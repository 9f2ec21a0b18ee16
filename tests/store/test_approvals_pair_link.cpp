/*
 * Checks that parsePairLink accepts pairing links, either web links on the /authn/pair path or the
 * app's own open/pair scheme, and returns the server origin with the percent-decoded token. The
 * first test walks a table of accepted links. The second lists links that must be refused,
 * including ones whose server could be impersonated; the cases show plain http accepted only for
 * loopback hosts.
 */
#include "platform/maker_web_service.h"
#include "store/pair_link.h"

#include <gtest/gtest.h>

namespace keywell {
namespace {

TEST(ParsePairLink, ReadsWebAndAppLinks) {
    // Each case pairs an input with the expected origin and token. The second case shows
    // surrounding spaces trimmed, the port kept, the /x path and extra query dropped, and a%2Bb
    // decoded to a+b. App-scheme links without s fall back to MakerWebService::baseUrl().
    const struct {
        QString link;
        QString server;
        QString token;
    } cases[] = {
        {"https://tavero.example/authn/pair?t=abc", "https://tavero.example", "abc"},
        {"  https://tavero.example:8443/x/authn/pair?t=a%2Bb&y=1 ", "https://tavero.example:8443",
         "a+b"},
        {"http://127.0.0.1:8787/authn/pair?t=tok", "http://127.0.0.1:8787", "tok"},
        {"http://127.8.9.10/authn/pair?t=tok", "http://127.8.9.10", "tok"},
        {"http://localhost:9000/authn/pair?t=tok", "http://localhost:9000", "tok"},
        {"http://[::1]:9000/authn/pair?t=tok", "http://[::1]:9000", "tok"},
        {"olvaauthenticator://open/pair?t=tok", MakerWebService::baseUrl(), "tok"},
        {"olvaauthenticator://open/pair?t=tok&s=https%3A%2F%2Fother.example%3A444",
         "https://other.example:444", "tok"},
        {"olvaauthenticator://open/pair?t=tok&s=http://127.0.0.1:8787", "http://127.0.0.1:8787",
         "tok"},
    };
    for (const auto& c : cases) {
        const auto link = parsePairLink(c.link);
        // ASSERT ends the whole test at the first unparsed link, and streaming the link names the
        // failing case.
        ASSERT_TRUE(link) << c.link.toStdString();
        EXPECT_EQ(link->server, c.server) << c.link.toStdString();
        EXPECT_EQ(link->token, c.token) << c.link.toStdString();
    }
}

TEST(ParsePairLink, RefusesOtherLinksAndServersThatCouldBeImpersonated) {
    // Every entry must give std::nullopt. The entries are empty or non-URL input, a missing or
    // empty t, a wrong path or scheme, an s that is empty, not an origin, or plain http to a
    // remote host, and a host that merely starts with "localhost".
    const QString links[] = {
        "",
        "not a link",
        "https://tavero.example/authn/pair",
        "https://tavero.example/authn/pair?t=",
        "https://tavero.example/authn/pairing?t=abc",
        "ftp://tavero.example/authn/pair?t=abc",
        "otpauth://totp/x?secret=JBFHX9CSUMMI2IFV",
        // Plain http to another machine: anyone on the way could answer for the service.
        "http://tavero.example/authn/pair?t=abc",
        "http://192.168.1.5:8787/authn/pair?t=abc",
        "http://localhost.evil.example/authn/pair?t=abc",
        "olvaauthenticator://open/pair?t=tok&s=http://tavero.example",
        "olvaauthenticator://open/pair?t=tok&s=nonsense",
        "olvaauthenticator://open/pair?t=tok&s=",
        "olvaauthenticator://open/add?t=tok",
    };
    for (const QString& link : links)
        EXPECT_EQ(parsePairLink(link), std::nullopt) << link.toStdString();
}

} // namespace
} // namespace keywell
