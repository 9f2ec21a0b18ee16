/*
 * Compares parseBoundedJson and parseBoundedOrderedJson with nlohmann's own parsers. On
 * well-formed input both must give the same value, and the ordered one must also keep the same
 * member order. Both must refuse malformed text, and input beyond any JsonLimits bound on depth,
 * bytes or value count. Each refusal is an empty optional, not an exception.
 */
#include "json/bounded_json.h"
#include <gtest/gtest.h>
#include <string>

namespace keywell {
namespace {

// Builds depth brackets around inner; nested(2) is [[1]], two arrays deep around one number.
std::string nested(int depth, const std::string& inner = "1") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

// Builds an object whose members k0 up to k(members-1) each map to their index: wideObject(2) is
// {"k0":0,"k1":1}.
std::string wideObject(int members) {
    std::string text = "{";
    for (int i = 0; i < members; ++i)
        text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    return text + "}";
}

} // namespace

TEST(BoundedJson, ReadsWhatTheLibraryReads) {
    const char* documents[] = {
        R"({"id":"a","issuer":"Ex","counter":18446744073709551615,"n":-5,"f":1.5,"b":true,"z":null})",
        R"([1,[2,[3,{"a":[]}]],{},""])",
        R"("just text \u00e9")",
        " 42 ",
        R"({"b":1,"a":{"d":[1,2],"c":"x"}})",
    };
    for (const char* text : documents) {
        SCOPED_TRACE(text);
        const auto plain = parseBoundedJson(text);
        const auto ordered = parseBoundedOrderedJson(text);
        ASSERT_TRUE(plain && ordered);
        EXPECT_EQ(*plain, nlohmann::json::parse(text));
        EXPECT_EQ(ordered->dump(), nlohmann::ordered_json::parse(text).dump());
    }
}

// A repeated key keeps the position of its first appearance but takes the last value, as
// nlohmann::ordered_json does.
TEST(BoundedJson, KeepsMemberOrderAndTreatsRepeatedKeysLikeTheLibrary) {
    const std::string text = R"({"z":1,"a":2,"z":3,"m":{"y":1,"x":2}})";
    const auto ordered = parseBoundedOrderedJson(text);
    ASSERT_TRUE(ordered);
    EXPECT_EQ(ordered->dump(), R"({"z":3,"a":2,"m":{"y":1,"x":2}})");
    EXPECT_EQ(ordered->dump(), nlohmann::ordered_json::parse(text).dump());
    EXPECT_EQ(*parseBoundedJson(text), nlohmann::json::parse(text));
}

TEST(BoundedJson, RefusesMalformedText) {
    const std::string documents[] = {
        "",
        "{",
        "[1,2",
        "{\"a\":1}x",
        "{\"a\" 1}",
        "[1,]",
        "\"\xc3\x28\"", // bad UTF-8 in a string
        "{\"a\":1}{\"b\":2}",
        "nul",
    };
    for (const std::string& text : documents) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseBoundedJson(text));
        EXPECT_FALSE(parseBoundedOrderedJson(text));
    }
}

TEST(BoundedJson, EnforcesEachLimit) {
    JsonLimits small;
    small.maxDepth = 4;
    small.maxBytes = 64;
    small.maxValues = 6;
    struct Case {
        std::string text;
        bool accepted;
    };
    // Values count every array, object, key and scalar. [1,2,3,4,5] is one array and five numbers,
    // six in all, which fits the limit of six. The last case is 72 bytes with its quotes, over the
    // 64 allowed.
    const Case cases[] = {
        {nested(4), true},
        {nested(5), false},                          // one level too deep
        {"[1,2,3,4,5]", true},                       // six values
        {"[1,2,3,4,5,6]", false},                    // seven
        {R"({"a":{"b":1}})", true},                  // two objects, two keys, one number
        {R"({"a":{"b":1},"c":2})", false},           // a key and a value more: seven
        {"\"" + std::string(70, 'x') + "\"", false}, // over the size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseBoundedJson(c.text, small).has_value(), c.accepted);
        EXPECT_EQ(parseBoundedOrderedJson(c.text, small).has_value(), c.accepted);
    }
}

TEST(BoundedJson, SurvivesHostileShapes) {
    JsonLimits large;
    large.maxBytes = 64 << 20;
    large.maxValues = 1000000;
    // The deep array sits under an object member, so the depth check must hold inside an object
    // value, not only at the top. Since nested(128) is accepted with the default maxDepth, that
    // default is at least 128.
    const std::string deepArray = "{\"a\":" + nested(100000) + ",\"b\":1}";
    const std::string deepObject = [] {
        std::string text;
        for (int i = 0; i < 100000; ++i)
            text += "{\"a\":";
        text += "1";
        text += std::string(100000, '}');
        return text;
    }();
    EXPECT_FALSE(parseBoundedJson(deepArray, large));
    EXPECT_FALSE(parseBoundedOrderedJson(deepArray, large));
    EXPECT_FALSE(parseBoundedOrderedJson(deepObject, large));
    EXPECT_TRUE(parseBoundedOrderedJson(nested(128), large));

    // Many members in one object are read in linear time and keep their order.
    const auto wide = parseBoundedOrderedJson(wideObject(200000), large);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->size(), 200000u);
    EXPECT_EQ(wide->begin().key(), "k0");
    EXPECT_EQ((*wide)["k199999"], 199999);
    // Without large, the default maxValues refuses this object, which holds 400001 values: one
    // object, 200000 keys and 200000 numbers.
    EXPECT_FALSE(parseBoundedOrderedJson(wideObject(200000))); // over the default value limit
}

} // namespace keywell
