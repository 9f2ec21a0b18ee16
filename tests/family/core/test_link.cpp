/*
 * These tests cover turning an incoming link back into text and the link queue. The queue is
 * filled with push, read with value and emptied with take, and it announces every real change
 * through its changed signal. It also thins repeated links down to the latest one of each handled
 * kind.
 */
#include "family/core/link.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace keywell;

// A pair link needs a t value; t and s are percent-encoded, but the unreserved marks in the third
// case stay as they are. An add link returns its uri verbatim, space included. Any other kind, or
// a link missing its key value, gives no text.
TEST(LinkText, ConvertsPairAndAddLinksOnly) {
    const struct {
        OlvaLinkIn link;
        std::optional<QString> text;
    } cases[] = {
        {{"pair", {{"t", "a b&c"}}}, QString("olvaauthenticator://open/pair?t=a%20b%26c")},
        {{"pair", {{"t", "tok"}, {"s", "https://x.test:8443"}}},
         QString("olvaauthenticator://open/pair?t=tok&s=https%3A%2F%2Fx.test%3A8443")},
        {{"pair", {{"t", "A-Z_a.z!~*'()"}}},
         QString("olvaauthenticator://open/pair?t=A-Z_a.z!~*'()")},
        {{"pair", {{"s", "https://x.test"}}}, std::nullopt},
        {{"add", {{"uri", "otpauth://totp/X?secret=AB CD"}}},
         QString("otpauth://totp/X?secret=AB CD")},
        {{"add", {}}, std::nullopt},
        {{"approvals", {}}, std::nullopt},
        {{"open", {{"uri", "x"}}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link.path.toStdString());
        EXPECT_EQ(linkText(c.link), c.text);
    }
}

// Pushing the empty link is ignored silently. Each accepted push and the draining take emit
// changed once each, which gives the three signals counted here.
TEST(LinkQueue, IsReplacedWholeAndDrainedInArrivalOrder) {
    OlvaLinkQueue queue;
    QSignalSpy spy(&queue, &OlvaLinkQueue::changed);
    queue.push({});
    EXPECT_EQ(spy.count(), 0); // the empty link means no link
    const OlvaLinkIn first{"add", {{"uri", "otpauth://totp/A?secret=X"}}};
    const OlvaLinkIn second{"approvals", {}};
    queue.push(first);
    queue.push(second);
    EXPECT_EQ(spy.count(), 2);
    const QList<OlvaLinkIn> taken = queue.take();
    EXPECT_EQ(taken, QList<OlvaLinkIn>({first, second}));
    EXPECT_TRUE(queue.value().isEmpty());
    EXPECT_EQ(spy.count(), 3);
    // Taking from an empty queue gives an empty list rather than failing.
    EXPECT_TRUE(queue.take().isEmpty());
}

// Trace: after the loop the queue holds add 1999 then pair 1999, and the "other" links are
// dropped. Then approvals is appended. The last add replaces the old add and moves to the end,
// giving pair, approvals, add.
TEST(LinkQueue, KeepsOnlyTheLatestLinkOfEachKindItHandles) {
    // A web page can start links by the thousand: the queue holds at most one of each kind,
    // the latest, in the order of their arrival.
    OlvaLinkQueue queue;
    for (int i = 0; i < 2000; ++i) {
        queue.push({"add", {{"uri", QStringLiteral("otpauth://totp/A%1?secret=X").arg(i)}}});
        queue.push({"pair", {{"t", QString::number(i)}}});
        queue.push({QStringLiteral("other%1").arg(i), {{"x", "y"}}}); // no one handles these
    }
    queue.push({"approvals", {}});
    queue.push({"add", {{"uri", "otpauth://totp/Last?secret=X"}}});
    EXPECT_EQ(queue.value(),
              QList<OlvaLinkIn>({{"pair", {{"t", "1999"}}},
                                 {"approvals", {}},
                                 {"add", {{"uri", "otpauth://totp/Last?secret=X"}}}}));
}

// A link with parameters but no path still counts as a link.
TEST(LinkQueue, EmptyLinkIsEmptyOnlyWithoutPathAndParams) {
    EXPECT_TRUE(OlvaLinkIn{}.isEmpty());
    EXPECT_FALSE((OlvaLinkIn{"", {{"t", "x"}}}).isEmpty());
    EXPECT_FALSE((OlvaLinkIn{"pair", {}}).isEmpty());
}
