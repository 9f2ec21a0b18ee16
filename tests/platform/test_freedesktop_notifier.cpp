#include "platform/freedesktop_notifier.h"
#include "support/fake_notifications.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace keywell {

namespace {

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
    const Case cases[] = {{1, "other", 0}, {7, "default", 0}, {1, "default", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        ASSERT_TRUE(fake.invoke(c.id, QString::fromUtf8(c.action)));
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
    EXPECT_TRUE(fake.notifications().isEmpty());
    QSignalSpy activated(&notifier, &DesktopNotifier::activated);
    notifier.notify(notice);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.notifications().size() == 1; }));
    ASSERT_TRUE(fake.invoke(1, QStringLiteral("default")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return activated.size() == 1; }));
}

} // namespace keywell
