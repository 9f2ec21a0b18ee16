/*
 * Checks the finisher that turns scanned or typed text into one result: texts are trimmed, blank
 * ones are ignored without ending the scan, and once a call has produced a result, later calls of
 * finish, finishWithFirst or finishWithAll give nothing.
 */
#include "scanner/scan_finisher.h"

#include <gtest/gtest.h>

namespace keywell {
namespace {

TEST(ScanFinisher, FirstNonEmptyTrimmedTextFinishesOnce) {
    ScanFinisher finisher;
    // Empty and whitespace-only texts leave the finisher open, so a later text can still finish
    // it.
    EXPECT_EQ(finisher.finish(QString()), std::nullopt);
    EXPECT_EQ(finisher.finish(QStringLiteral(" \t\n ")), std::nullopt);
    EXPECT_FALSE(finisher.finished());

    EXPECT_EQ(finisher.finish(QStringLiteral("  otpauth://totp/A?secret=JBFHX9CSUMMI2IFV \n")),
              QStringLiteral("otpauth://totp/A?secret=JBFHX9CSUMMI2IFV"));
    EXPECT_TRUE(finisher.finished());
    // A second press of "Use", or any later detection, gives nothing.
    EXPECT_EQ(finisher.finish(QStringLiteral("otpauth://totp/A?secret=JBFHX9CSUMMI2IFV")),
              std::nullopt);
    EXPECT_EQ(finisher.finishWithFirst({QStringLiteral("other")}), std::nullopt);
    EXPECT_TRUE(finisher.finishWithAll({QStringLiteral("other")}).isEmpty());
}

TEST(ScanFinisher, DetectionFinishesWithItsFirstNonEmptyCode) {
    ScanFinisher finisher;
    EXPECT_EQ(finisher.finishWithFirst({}), std::nullopt);
    EXPECT_EQ(finisher.finishWithFirst({QString(), QStringLiteral("  ")}), std::nullopt);
    EXPECT_FALSE(finisher.finished());
    // " " is blank once trimmed and is skipped, so " second " becomes the result as "second", and
    // "third" is not used.
    EXPECT_EQ(finisher.finishWithFirst(
                  {QStringLiteral(" "), QStringLiteral(" second "), QStringLiteral("third")}),
              QStringLiteral("second"));
    EXPECT_EQ(finisher.finishWithFirst({QStringLiteral("third")}), std::nullopt);
}

TEST(ScanFinisher, AllCodesOfOneReadingAreHandedOnTogether) {
    ScanFinisher finisher;
    EXPECT_TRUE(finisher.finishWithAll({QStringLiteral(" ")}).isEmpty());
    EXPECT_FALSE(finisher.finished());
    // Empty entries are dropped and entries equal after trimming collapse: "b1 " and " b1" both
    // become "b1", kept once at its first place.
    EXPECT_EQ(finisher.finishWithAll(
                  {QStringLiteral("b1 "), QString(), QStringLiteral("b2"), QStringLiteral(" b1")}),
              (QStringList{QStringLiteral("b1"), QStringLiteral("b2")}));
    EXPECT_TRUE(finisher.finished());
    EXPECT_EQ(finisher.finish(QStringLiteral("b3")), std::nullopt);
}

} // namespace
} // namespace keywell
