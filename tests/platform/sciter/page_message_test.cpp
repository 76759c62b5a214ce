// The limits of what a page posts to the engine's message handlers, checked
// on the raw text: depth outside strings (with JSON's escapes), size, and a
// call's count of arguments.
#include "page_message.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using sciter_engine::kPageMessageMaxBytes;
using sciter_engine::kPageMessageMaxDepth;
using sciter_engine::pageCallFault;
using sciter_engine::pageMessageFault;

// `levels` arrays, one inside the other, around `inner`.
std::string nested(int levels, const std::string& inner = "1") {
    return std::string(levels, '[') + inner + std::string(levels, ']');
}

struct Text {
    const char* what;
    std::string (*text)(); // made when the case runs: some are megabytes
    const char* fault;     // part of the reason, or null when the text passes
};

class PageMessageTest : public ::testing::TestWithParam<Text> {};

TEST_P(PageMessageTest, IsCheckedOnItsText) {
    const std::string text = GetParam().text();
    const std::string fault = pageMessageFault(text);
    if (GetParam().fault == nullptr) {
        EXPECT_EQ(fault, "") << GetParam().what;
        EXPECT_FALSE(nlohmann::json::parse(text, nullptr, false).is_discarded())
            << GetParam().what << ": the case is JSON";
    } else {
        EXPECT_NE(fault.find(GetParam().fault), std::string::npos)
            << GetParam().what << ": \"" << fault << "\"";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageMessageTest,
    ::testing::Values(
        // A call as the runtime posts it, with an argument nested as deep as
        // the runtime lets it (32 levels) and a reference with members at
        // the bottom.
        Text{"the deepest call the runtime posts",
             [] {
                 return "{\"window\":1,\"asset\":\"a\",\"method\":\"m\",\"args\":[" +
                        nested(32, "{\"$ref\":4,\"$members\":{\"f\":{\"$ref\":0}}}") + "]}";
             },
             nullptr},
        Text{"arrays and objects side by side",
             [] {
                 std::string t = "[";
                 for (int i = 0; i < 1000; ++i)
                     t += "{\"a\":[]},[],";
                 return t + "1]";
             },
             nullptr},
        Text{"arrays at the limit", [] { return nested(kPageMessageMaxDepth); }, nullptr},
        Text{"arrays one level past it", [] { return nested(kPageMessageMaxDepth + 1); },
             "nested deeper than 64 levels"},
        Text{"objects and arrays past it",
             [] {
                 std::string t;
                 for (int i = 0; i <= kPageMessageMaxDepth; ++i)
                     t += i % 2 == 0 ? "{\"a\":" : "[";
                 t += "1";
                 for (int i = kPageMessageMaxDepth; i >= 0; --i)
                     t += i % 2 == 0 ? "}" : "]";
                 return t;
             },
             "nested deeper"},
        Text{"200000 levels", [] { return nested(200000); }, "nested deeper"},
        Text{"brackets inside a string", [] { return "[\"" + std::string(1000, '[') + "\"]"; }, nullptr},
        Text{"an escaped quote does not end the string",
             [] { return "[\"\\\"" + std::string(1000, '{') + "\"]"; }, nullptr},
        // "\\" is a whole escape: the quote after it ends the string, and
        // the brackets after that count.
        Text{"a string that ends in a backslash",
             [] { return "[\"\\\\\"," + nested(kPageMessageMaxDepth) + "]"; }, "nested deeper"},
        Text{"a string at the size limit",
             [] { return "\"" + std::string(kPageMessageMaxBytes - 2, 'x') + "\""; }, nullptr},
        Text{"one byte past it", [] { return "\"" + std::string(kPageMessageMaxBytes - 1, 'x') + "\""; },
             "8388609 bytes, more than 8388608"}),
    [](const ::testing::TestParamInfo<Text>& info) {
        std::string name;
        for (const char* p = info.param.what; *p != '\0'; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(PageCallTest, AtMostSixtyFourArgumentsPass) {
    using json = nlohmann::json;
    const json sixtyFour = {{"args", json(std::vector<int>(64, 1))}};
    const json sixtyFive = {{"args", json(std::vector<int>(65, 1))}};
    EXPECT_EQ(pageCallFault(sixtyFour), "");
    EXPECT_EQ(pageCallFault(sixtyFive), "65 arguments, more than 64");
    EXPECT_EQ(pageCallFault(json{{"args", "x"}}), "") << "other faults are the call's to report";
    EXPECT_EQ(pageCallFault(json::parse("{", nullptr, false)), "");
}

} // namespace
