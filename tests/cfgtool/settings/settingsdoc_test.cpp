// The settings document helpers and text forms.
#include "settingsdoc.h"

#include <fxtrace_compat.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// The parsed document covers a numeric Language, an element with no children, and Nested, whose
// first child is an element rather than text.
class SettingsDoc : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(doc.Parse("<Settings><Language>5</Language><Empty/><Nested><b>x</b></Nested></Settings>"),
                  tinyxml2::XML_SUCCESS);
    }
    // The Value element is created on the first call and found on later ones, so every case reuses
    // it. With nullptr it is left with no child at all; otherwise it holds the given text.
    ElementRef with(const char* text) {
        XMLElement* element = findOrCreateElement(&doc, "Value", nullptr);
        if (text == nullptr)
            element->DeleteChildren();
        else
            setElementText({element, &doc}, text);
        return {element, &doc};
    }
    int childCount(XMLElement* element) {
        int n = 0;
        for (auto* child = element->FirstChild(); child != nullptr; child = child->NextSibling())
            ++n;
        return n;
    }
    XMLDocument doc;
};

TEST_F(SettingsDoc, BooleanTextForm) {
    struct Case {
        const char* text;
        bool value;
    };
    // Only the three spellings of true listed read as true. Digits, "yes", a leading space, empty
    // text and no text at all read as false.
    const Case cases[] = {{"TRUE", true},  {"True", true},   {"true", true}, {"1", false},
                          {"yes", false},  {"False", false}, {"", false},    {" true", false},
                          {nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(no text)");
        EXPECT_EQ(elementBoolValue(with(c.text)), c.value);
    }
    // The setters write the capitalised forms, which the reader above accepts.
    ElementRef ref = with("x");
    setElementBool(ref, true);
    EXPECT_STREQ(ref.element->GetText(), "True");
    setElementBool(ref, false);
    EXPECT_STREQ(ref.element->GetText(), "False");
}

TEST_F(SettingsDoc, IntegerTextForm) {
    struct Case {
        const char* text;
        int value;
    };
    // Leading spaces and a sign are accepted, and parsing stops at the first non-digit, so "12abc"
    // gives 12 and "0x10" gives 0. No digits gives 0. Overflow clamps: "2147483648", one past the
    // maximum, gives 2147483647, and "-99999999999" gives INT_MIN.
    const Case cases[] = {{" 42", 42},          {"-7", -7},          {"12abc", 12},          {"abc", 0},
                          {"", 0},              {nullptr, 0},        {"+8", 8},              {"99999999999", 2147483647},
                          {"-99999999999", INT_MIN}, {"2147483648", 2147483647}, {"0x10", 0},
                          {"999999999999999999999999", 2147483647}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(no text)");
        EXPECT_EQ(elementIntValue(with(c.text)), c.value);
    }
}

TEST_F(SettingsDoc, SettersLeaveExactlyOneTextChild) {
    XMLElement* nested = findOrCreateElement(&doc, "Nested", nullptr);
    ASSERT_NE(nested, nullptr);
    // elementText looks only at the first child; when that child is an element, the result is
    // empty.
    EXPECT_EQ(elementText({nested, &doc}), FXString("")); // first child is an element: no text
    // The setter replaces every child, so the <b> element goes and one text child is left.
    setElementInt({nested, &doc}, -5);
    EXPECT_EQ(childCount(nested), 1);
    ASSERT_NE(nested->FirstChild()->ToText(), nullptr);
    EXPECT_STREQ(nested->GetText(), "-5");
    // Markup characters are stored as plain text and read back unchanged.
    setElementText({nested, &doc}, FXString("a<b & \"c\""));
    EXPECT_EQ(childCount(nested), 1);
    EXPECT_EQ(elementText({nested, &doc}), FXString("a<b & \"c\""));
    // Empty text still leaves one text node, not none.
    setElementText({nested, &doc}, FXString(""));
    EXPECT_EQ(childCount(nested), 1);
    EXPECT_EQ(elementText({nested, &doc}), FXString(""));
}

TEST_F(SettingsDoc, FindOrCreateWalksAndCreatesThePathAndWarnsForEachCreation) {
    // Level 3 makes the creation warnings print to stderr. The level is restored before any
    // assertion can end the test early.
    const FX::FXuint saved = FX::fxTraceLevel;
    FX::fxTraceLevel = 3;
    testing::internal::CaptureStderr();
    XMLElement* language = findOrCreateElement(&doc, "Language", nullptr);
    // The path from the root is given as a list of names ending with nullptr.
    XMLElement* button = findOrCreateElement(&doc, "Buttons", "Button3", nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    FX::fxTraceLevel = saved;

    ASSERT_NE(language, nullptr);
    EXPECT_EQ(elementIntValue({language, &doc}), 5);
    ASSERT_NE(button, nullptr);
    EXPECT_STREQ(button->Name(), "Button3");
    XMLElement* buttons = doc.RootElement()->FirstChildElement("Buttons");
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(button->Parent(), buttons);
    // A newly created element is appended as the last child of its parent.
    EXPECT_EQ(buttons, doc.RootElement()->LastChildElement()); // appended last
    // Each created element holds one empty text.
    for (XMLElement* made : {buttons->ToElement(), button}) {
        ASSERT_NE(made->FirstChild(), nullptr);
        ASSERT_NE(made->FirstChild()->ToText(), nullptr);
    }
    EXPECT_EQ(elementText({button, &doc}), FXString(""));
    EXPECT_NE(err.find("] Buttons element not found, create one\n"), std::string::npos);
    EXPECT_NE(err.find("] Button3 element not found, create one\n"), std::string::npos);
    // Language already exists, so finding it creates nothing and warns nothing.
    EXPECT_EQ(err.find("Language"), std::string::npos);
    // Found the second time, nothing new.
    EXPECT_EQ(findOrCreateElement(&doc, "Buttons", "Button3", nullptr), button);
}

TEST_F(SettingsDoc, DocumentWithoutRootGivesNoElementAndNoCrash) {
    XMLDocument empty;
    // Without a root element, the lookup gives null. The getters then give 0 and empty text, and
    // the setters do nothing.
    XMLElement* element = findOrCreateElement(&empty, "Language", nullptr);
    EXPECT_EQ(element, nullptr);
    EXPECT_EQ(elementIntValue({element, &empty}), 0);
    setElementInt({element, &empty}, 3); // nothing to set
    EXPECT_EQ(elementText({element, &empty}), FXString(""));
}

TEST_F(SettingsDoc, DocumentTextIsTheIndentedPrintAsSaved) {
    setElementBool({findOrCreateElement(&doc, "AutoStart", nullptr), &doc}, true);
    // documentText must match SaveFile byte for byte, because the model tests compare the posted
    // text with the saved file.
    const FXString text = documentText(&doc);
    const std::string path = testing::TempDir() + "settings-print.xml";
    ASSERT_EQ(doc.SaveFile(path.c_str()), tinyxml2::XML_SUCCESS);
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string saved;
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        saved.append(buffer, n);
    fclose(f);
    remove(path.c_str());
    EXPECT_EQ(std::string(text.text()), saved);
    // Children are indented by four spaces, one per line.
    EXPECT_NE(saved.find("\n    <AutoStart>True</AutoStart>\n"), std::string::npos);

    // The printed text parses back to the same document.
    XMLDocument back;
    // Parsing the printed text back gives the same values.
    ASSERT_EQ(back.Parse(text.text()), tinyxml2::XML_SUCCESS);
    EXPECT_EQ(elementIntValue({findOrCreateElement(&back, "Language", nullptr), &back}), 5);
}

} // namespace
