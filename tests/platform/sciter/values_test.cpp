// Script values through the engine's function table, without a page: what
// the program does with the values it gets and gives.
#include "sciter/sciter.h"

#include <gtest/gtest.h>

namespace {

// Shorthand for the engine's function table, which the cases below call directly.
const SciterApi* api() {
    return sciter::api();
}

} // namespace

TEST(ValuesTest, StringsAndIntegersSetGetCopyAndClear) {
    // é and a character outside the BMP, the latter stored as a surrogate pair, check that the
    // text comes back unchanged.
    sciter::value text(std::u16string(u"h\u00e9llo \U0001F600"));
    EXPECT_TRUE(text.is_string());
    EXPECT_EQ(text.to_string(), u"h\u00e9llo \U0001F600") << "UTF-16 with a surrogate pair, whole";

    // The copy is taken before set_string, so the checks show that the two hold separate text.
    sciter::value copy(text);
    text.set_string(u"changed");
    EXPECT_EQ(copy.to_string(), u"h\u00e9llo \U0001F600") << "a copy does not follow the original";
    EXPECT_EQ(text.to_string(), u"changed");

    sciter::value number(41);
    EXPECT_TRUE(number.is_int());
    // get's argument is the fallback: the -1 and 0 here differ from the stored numbers, and the 99
    // below comes back because the value is a string.
    EXPECT_EQ(number.get(-1), 41);
    number.set_int(-7);
    EXPECT_EQ(number.get(0), -7);
    std::u16string none;
    EXPECT_FALSE(number.get_string(&none)) << "an integer has no text";
    EXPECT_EQ(text.get(99), 99) << "a string has no integer";

    // Assigning and then clearing the copy shows that copy and number share no state.
    copy = number;
    EXPECT_EQ(copy.get(0), -7);
    copy.clear();
    EXPECT_TRUE(copy.is_undefined());
    EXPECT_EQ(number.get(0), -7) << "clearing a copy leaves the original";

    // An empty string stays a string, not undefined.
    sciter::value empty(std::u16string{});
    EXPECT_TRUE(empty.is_string());
    EXPECT_EQ(empty.to_string(), u"");
}

TEST(ValuesTest, MembersOfDataAndTheirErrors) {
    const sciter::value map =
        sciter::value::from_json(R"({"name":"Pizza","selected":3,"settings":[1,2],"nested":{"a":"b"}})");
    EXPECT_EQ(map.get_item("name").to_string(), u"Pizza");
    EXPECT_EQ(map.get_item("selected").get(0), 3);
    EXPECT_EQ(map.get_item("nested").get_item("a").to_string(), u"b");
    EXPECT_EQ(map.get_item("settings").type(), static_cast<uint32_t>(SCITER_T_ARRAY));
    EXPECT_TRUE(map.get_item("missing").is_undefined());

    // Each case records the raw return code of one table call, checked against the code it should
    // give.
    struct Case {
        const char* what;
        int result;
        int expected;
    };
    // out and number are plain SciterValue structs handled only through the table, so they are
    // cleared by hand at the end.
    SciterValue out{};
    SciterValue number{};
    api()->valueIntDataSet(&number, 5);
    const char16_t* chars = nullptr;
    unsigned length = 0;
    int n = 0;
    // The calls run, in order, while the list is built, before any check, and out is reused across
    // them. The call that gives two arguments with a null list expects BAD_PARAMETER although its
    // target is an integer, so the argument check comes before the type check.
    for (const Case& c : {
             Case{"member of a map that has none", api()->valueMember(&map.raw(), "missing", &out),
                  SCITER_VALUE_NOT_FOUND},
             Case{"member of an integer", api()->valueMember(&number, "x", &out), SCITER_VALUE_BAD_TYPE},
             Case{"member with no name", api()->valueMember(&map.raw(), nullptr, &out),
                  SCITER_VALUE_BAD_PARAMETER},
             Case{"call of an integer", api()->valueInvoke(&number, 0, nullptr, &out), SCITER_VALUE_BAD_TYPE},
             Case{"call with arguments missing", api()->valueInvoke(&number, 2, nullptr, &out),
                  SCITER_VALUE_BAD_PARAMETER},
             Case{"text of an integer", api()->valueStringData(&number, &chars, &length),
                  SCITER_VALUE_BAD_TYPE},
             Case{"integer of a map", api()->valueIntData(&map.raw(), &n), SCITER_VALUE_BAD_TYPE},
             Case{"text set from nothing", api()->valueStringDataSet(&out, nullptr, 3),
                  SCITER_VALUE_BAD_PARAMETER},
             Case{"JSON that does not parse", api()->valueJsonSet(&out, "{"), SCITER_VALUE_BAD_PARAMETER},
             Case{"JSON naming a page object", api()->valueJsonSet(&out, R"({"$ref":1})"),
                  SCITER_VALUE_BAD_PARAMETER},
             Case{"copy to nowhere", api()->valueCopy(nullptr, &number), SCITER_VALUE_BAD_PARAMETER},
         })
        EXPECT_EQ(c.result, c.expected) << c.what;
    // Releases what the table stored in the two raw values.
    api()->valueClear(&number);
    api()->valueClear(&out);
    api()->valueClear(nullptr); // nothing to clear: no crash
}

// to_string of an error made by make_error returns the message it was made with.
TEST(ValuesTest, AnErrorCarriesItsMessage) {
    const sciter::value error = sciter::value::make_error(u"no disk");
    EXPECT_TRUE(error.is_error());
    EXPECT_EQ(error.to_string(), u"no disk");
}
