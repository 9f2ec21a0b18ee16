/*
 * Tests FreedesktopNotifier against a fake notification daemon. A notice goes out with the app
 * name, summary and body, plus a "default" action labelled with the notice's button text. Only
 * that action on the notification id the fake gave it emits activated. Without a daemon, a notice
 * is dropped, and a daemon started later is used. The body is escaped as markup when the daemon
 * keeps its default capabilities, and sent as it is when they lack markup.
 */
#include "platform/freedesktop_notifier.h"
#include "support/fake_notifications.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace keywell {

namespace {

// The body holds a non-ASCII middle dot, which must arrive intact.
const DesktopNotice notice{QStringLiteral("Sign-in request"), QStringLiteral("alice · example.com"),
                           QStringLiteral("Open")};

} // namespace

TEST(FreedesktopNotifierTest, SendsTheNoticeWithTheDefaultActionAndHearsItsClick) {
    test::FakeNotifications fake;
    ASSERT_TRUE(fake.startDaemon());
    FreedesktopNotifier notifier(fake.bus(), QStringLiteral("TAVERO Authenticator"));
    QSignalSpy activated(&notifier, &DesktopNotifier::activated);

    notifier.notify(notice);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.notifications().size() == 1; }));
    const QString call = fake.notifications().constFirst();
    for (const char* part : {"\"TAVERO Authenticator\"", "\"Sign-in request\"",
                             "\"alice · example.com\"", "\"default\"", "\"Open\""})
        EXPECT_TRUE(call.contains(QString::fromUtf8(part))) << call.toStdString() << " " << part;

    // Clicks on other actions, and on notifications that are not ours, do nothing.
    struct Case {
        uint id;
        const char* action;
        int activations;
    };
    // Id 7 belongs to no notice sent here, and "other" is not the default action; only id 1 with
    // "default" counts.
    const Case cases[] = {{1, "other", 0}, {7, "default", 0}, {1, "default", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        ASSERT_TRUE(fake.invoke(c.id, QString::fromUtf8(c.action)));
        // An activation arrives asynchronously, so the test waits before counting, or a wrong one
        // could slip by unseen.
        QTest::qWait(150);
        EXPECT_EQ(activated.size(), c.activations);
        activated.clear();
    }
}

TEST(FreedesktopNotifierTest, WithoutAServiceNothingHappensAndALaterServiceIsUsed) {
    test::FakeNotifications fake;
    FreedesktopNotifier notifier(fake.bus(), QStringLiteral("TAVERO Authenticator"));
    notifier.notify(notice); // no one owns the name: an error reply, silently dropped
    QTest::qWait(200);
    ASSERT_TRUE(fake.startDaemon());
    // The notice dropped while no daemon ran is not delivered later.
    EXPECT_TRUE(fake.notifications().isEmpty());
    QSignalSpy activated(&notifier, &DesktopNotifier::activated);
    notifier.notify(notice);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.notifications().size() == 1; }));
    ASSERT_TRUE(fake.invoke(1, QStringLiteral("default")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return activated.size() == 1; }));
}

TEST(FreedesktopNotifierTest, ABodyIsShownAsItIsWhetherTheServiceReadsMarkupOrNot) {
    // A user name from a pairing link, drawn by the desktop: markup in it must stay text.
    const QString name = QStringLiteral("<a href=\"https://x.test\"><b>BANK</b></a> & co");
    // With the daemon's default capabilities the body is escaped; with "body actions", which lacks
    // markup, it is sent unchanged.
    const struct {
        const char* capabilities; // "" for the daemon's own, which read markup
        const char* sent;
    } cases[] = {
        {"", "&lt;a href=&quot;https://x.test&quot;&gt;&lt;b&gt;BANK&lt;/b&gt;&lt;/a&gt; &amp; co"},
        {"body actions", "<a href=\"https://x.test\"><b>BANK</b></a> & co"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capabilities);
        test::FakeNotifications fake;
        ASSERT_TRUE(fake.startDaemon(QString::fromUtf8(c.capabilities)));
        FreedesktopNotifier notifier(fake.bus(), QStringLiteral("TAVERO Authenticator"));
        notifier.notify({QStringLiteral("Sign-in request"), name, QStringLiteral("Open")});
        // Each of the two notices must carry the body in the same form.
        notifier.notify({QStringLiteral("Sign-in request"), name, QStringLiteral("Open")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return fake.notifications().size() == 2; }));
        for (const QString& call : fake.notifications())
            EXPECT_TRUE(call.contains(QString::fromUtf8(c.sent))) << call.toStdString();
    }
}

} // namespace keywell
