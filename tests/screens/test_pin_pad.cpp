/*
 * Unit tests for a lone PinPad, finding its keys by their "pin-" object names. The pad keeps no
 * entry of its own: each press reports the next value, worked out from the last setValue, through
 * the change callback. Keys are enabled by the entry's length, and the biometric key only works
 * once a handler is set.
 */
#include "screens/pin_pad.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace keywell;

namespace {

QPushButton* key(PinPad& pad, const QString& name) {
    return pad.findChild<QPushButton*>(QStringLiteral("pin-") + name);
}

} // namespace

TEST(PinPad, ReportsEveryPressAndKeepsNoEntryOfItsOwn) {
    PinPad pad;
    QStringList seen;
    // The callback echoes each value back with setValue, so each press builds on the one before.
    // Delete on "120" gives "12".
    pad.setOnChanged([&](const QString& next) {
        seen << next;
        pad.setValue(next);
    });
    for (const char* name : {"1", "2", "0", "del", "9"})
        QTest::mouseClick(key(pad, QString::fromLatin1(name)), Qt::LeftButton);
    EXPECT_EQ(seen, QStringList({"1", "12", "120", "12", "129"}));

    // Without the owner taking the value, a press reports from the value it was given.
    pad.setOnChanged([&](const QString& next) { seen << next; });
    // The value was last set to "129", so both presses report "1295".
    QTest::mouseClick(key(pad, "5"), Qt::LeftButton);
    QTest::mouseClick(key(pad, "5"), Qt::LeftButton);
    EXPECT_EQ(seen.mid(5), QStringList({"1295", "1295"}));
}

TEST(PinPad, KeysFollowTheEntryLength) {
    PinPad pad;
    pad.setValue(QString());
    // An empty entry disables delete but keeps the digits on.
    EXPECT_FALSE(key(pad, "del")->isEnabled());
    EXPECT_TRUE(key(pad, "7")->isEnabled());
    pad.setValue("123456");
    // With six digits only delete (and the biometric key) respond.
    for (int digit = 0; digit <= 9; ++digit)
        EXPECT_FALSE(key(pad, QString::number(digit))->isEnabled());
    EXPECT_TRUE(key(pad, "del")->isEnabled());
}

// Without a handler the biometric key is disabled and has no icon. Setting one enables it and adds
// an icon, and one click calls it once.
TEST(PinPad, BiometricKeyIsAnEmptyDisabledSpaceWithoutHandler) {
    PinPad pad;
    QPushButton* bio = key(pad, "bio");
    ASSERT_NE(bio, nullptr);
    EXPECT_FALSE(bio->isEnabled());
    EXPECT_TRUE(bio->icon().isNull());

    int asked = 0;
    pad.setOnBiometric([&] { ++asked; });
    EXPECT_TRUE(bio->isEnabled());
    EXPECT_FALSE(bio->icon().isNull());
    QTest::mouseClick(bio, Qt::LeftButton);
    EXPECT_EQ(asked, 1);
}
