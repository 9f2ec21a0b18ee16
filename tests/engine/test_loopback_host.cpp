#include "engine/loopback_host.h"

#include <QHostAddress>
#include <QUrl>
#include <gtest/gtest.h>

namespace keywell {
namespace {

// The check agrees with Qt's own address reader on every form a URL's host takes, loopback or not.
TEST(LoopbackHost, AgreesWithTheNetworkLibraryOnEveryForm) {
    struct Case {
        const char* host;
        bool loopback;
    };
    const Case cases[] = {
        {"127.0.0.1", true},
        {"127.1", true},
        {"0x7f.0.0.1", true},
        {"0177.0.0.1", true},
        {"2130706433", true},
        {"127.255.255.254", true},
        {"::1", true},
        {"0:0:0:0:0:0:0:1", true},
        {"::ffff:127.0.0.1", true},
        {"::ffff:7f00:1", true},
        {"128.0.0.1", false},
        {"126.255.255.255", false},
        {"10.0.0.1", false},
        {"::", false},
        {"::2", false},
        {"::ffff:10.0.0.1", false},
        {"localhost", false},
        {"127.0.0.1.", false},
        {"127.0.0.1.example", false},
        {"", false},
        {"1.127.0.0", false},
    };
    for (const Case& c : cases) {
        const QString host = QString::fromLatin1(c.host);
        EXPECT_EQ(isLoopbackHost(host), c.loopback) << c.host;
        // As a URL's host, which is what callers pass.
        QUrl url;
        url.setScheme(QStringLiteral("http"));
        url.setHost(host);
        const QHostAddress address(url.host());
        EXPECT_EQ(isLoopbackHost(url.host()), !address.isNull() && address.isLoopback()) << c.host;
    }
}

} // namespace
} // namespace keywell
