#include "single_instance.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace keywell;

TEST(SingleInstance, SecondCopyOnTheSameFolderAsksTheFirstToComeForward) {
    QTemporaryDir dir;
    SingleInstance first(dir.path());
    ASSERT_TRUE(first.acquire());
    QSignalSpy activation(&first, &SingleInstance::activationRequested);

    SingleInstance second(dir.path());
    EXPECT_FALSE(second.acquire());
    EXPECT_TRUE(activation.wait(5000));

    QTemporaryDir otherDir;
    SingleInstance other(otherDir.path());
    EXPECT_TRUE(other.acquire());
}

TEST(SingleInstance, ServerNameDependsOnlyOnTheFolder) {
    QTemporaryDir a;
    QTemporaryDir b;
    EXPECT_EQ(SingleInstance::serverName(a.path()), SingleInstance::serverName(a.path() + "/"));
    EXPECT_NE(SingleInstance::serverName(a.path()), SingleInstance::serverName(b.path()));
}

TEST(SingleInstance, TheFolderIsFreeAgainWhenTheFirstCopyEnds) {
    QTemporaryDir dir;
    {
        SingleInstance first(dir.path());
        ASSERT_TRUE(first.acquire());
    }
    SingleInstance next(dir.path());
    EXPECT_TRUE(next.acquire());
}
