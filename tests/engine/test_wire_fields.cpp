#include "engine/wire_fields.h"
#include "wire_writer.h"

#include <gtest/gtest.h>

namespace keywell::wire {

namespace {

using namespace keywell::test;

std::vector<Field> read(const QByteArray& message) {
    return fields(message);
}

} // namespace

TEST(WireFields, ReadsVarintAndLengthDelimitedFieldsInOrder) {
    const QByteArray message = varintField(4, 300) + bytesField(1, "abc") + varintField(1, 7) +
                               bytesField(2, QByteArray()) + varintField(15000, ~0ULL);
    const auto got = read(message);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0], (Field{4, 300, std::nullopt}));
    EXPECT_EQ(got[1].number, 1u);
    EXPECT_EQ(got[1].value, 0u);
    EXPECT_EQ(got[1].bytes, QByteArrayView("abc"));
    EXPECT_EQ(got[2], (Field{1, 7, std::nullopt}));
    ASSERT_TRUE(got[3].bytes.has_value());
    EXPECT_TRUE(got[3].bytes->isEmpty());
    EXPECT_EQ(got[4], (Field{15000, ~0ULL, std::nullopt}));
}

TEST(WireFields, SkipsFixedWidthFieldsAndStopsAtGroupsAndInvalidTypes) {
    const QByteArray fixed64 = key(9, 1) + QByteArray(8, '\xff');
    const QByteArray fixed32 = key(9, 5) + QByteArray(4, '\xff');
    EXPECT_EQ(read(varintField(1, 1) + fixed64 + fixed32 + varintField(2, 2)),
              (std::vector<Field>{{1, 1, std::nullopt}, {2, 2, std::nullopt}}));
    for (int wireType : {3, 4, 6, 7})
        EXPECT_EQ(read(varintField(1, 1) + key(5, wireType) + varintField(2, 2)),
                  (std::vector<Field>{{1, 1, std::nullopt}}))
            << wireType;
}

TEST(WireFields, CutInputKeepsWhatCameBefore) {
    const QByteArray whole = varintField(1, 1) + bytesField(2, "hello");
    EXPECT_EQ(read(whole.left(whole.size() - 1)).size(), 1u); // length runs past the end
    // A length too large to represent at all.
    EXPECT_EQ(read(varintField(1, 1) + key(2, 2) + varint(~0ULL) + "x").size(), 1u);
    // A fixed-width field cut short ends the input without a fault.
    EXPECT_EQ(read(varintField(1, 1) + key(9, 1) + "abc").size(), 1u);
    // A varint cut at the end of the input keeps the groups it has.
    EXPECT_EQ(read(key(3, 0) + "\x81"), (std::vector<Field>{{3, 1, std::nullopt}}));
    EXPECT_TRUE(read(QByteArray()).empty());
}

TEST(WireFields, VarintGroupsPastBit63AreDropped) {
    // Eleven groups: the tenth lands at bit 63 (only its low bit fits), the eleventh past it.
    const QByteArray tooLong = key(1, 0) + QByteArray(9, '\xff') + "\xff\x7f";
    EXPECT_EQ(read(tooLong), (std::vector<Field>{{1, ~0ULL, std::nullopt}}));
    const QByteArray highBit = key(1, 0) + QByteArray(9, '\x80') + "\x01";
    EXPECT_EQ(read(highBit), (std::vector<Field>{{1, 1ULL << 63, std::nullopt}}));
}

} // namespace keywell::wire
