// Style sheets without a display: how a sheet is read, which widgets its
// rules reach, which value wins, and what each property handled by the style
// applier itself does to its widget.
//
// Tests whose names begin with NeedsSetters_ check properties that the class
// setters (Window, Label, MenuCaption...) apply.
#include "fxstylesheet.h"
#include "fxwindowbuilder.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// Searches the null-terminated class table by exact, case-sensitive name and returns nullptr for a
// name that is not there, such as TopWindow.
const FXStyleClass* styleClass(const char* name) {
    for (const FXStyleClass* const* cls = styleClassTable; *cls != nullptr; ++cls) {
        if (std::strcmp((*cls)->name, name) == 0)
            return *cls;
    }
    return nullptr;
}

// Formats a value as eight zero-padded lower-case hex digits, so 0x1234 gives "00001234". The
// expected values below are built with the same function.
std::string hex(FXuint value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

// "type.property=value" for each setter, in list order.
std::string describe(const FXStyleSetterList& list) {
    // An empty list gives an empty string, which the cases use to mean that nothing was accepted.
    std::string text;
    for (const FXStyleSetter& setter : list) {
        if (!text.empty())
            text += ' ';
        // Each setter is written as its type, a dot, the property, an equals sign and the value.
        text += std::string(setter.type.text()) + "." + setter.property.text() + "=" + setter.value.text();
    }
    return text;
}

// ---------------------------------------------------------------------------
// Reading a sheet

FXStyleSetterList parseOne(const std::string& xml, const char* type, bool* accepted = nullptr) {
    // A parse failure is reported with the XML text, but the sheet still reads the root element.
    XMLDocument document;
    EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS) << xml;
    FXStyleSheet sheet;
    // As the tests below show, parse returns true only when at least one setter was kept.
    bool result = sheet.parse(document.RootElement());
    if (accepted != nullptr)
        *accepted = result;
    // Only the setters kept under exactly this type name are returned.
    return sheet.settersFor(type);
}

// A property written with a dot names its own type and overrides target_type, and text after a
// second dot is dropped. Type names are case-sensitive. XML entities such as &amp; are decoded by
// the parser, but backslash escapes stay as written.
TEST(StyleSheet, SetterFormsGiveTypeAndPropertyOrAreDropped) {
    const struct {
        const char* style; // the Style element
        const char* type;  // asked for
        const char* expected;
    } cases[] = {
        {R"(<Style target_type="Label"><Setter property="text_color" value="red"/></Style>)", "Label",
         "Label.text_color=red"},
        {R"(<Style><Setter property="Label.text_color" value="red"/></Style>)", "Label",
         "Label.text_color=red"},
        // The dotted form names its type whatever target_type says.
        {R"(<Style target_type="Frame"><Setter property="Label.text_color" value="red"/></Style>)", "Label",
         "Label.text_color=red"},
        {R"(<Style target_type="Frame"><Setter property="Label.text_color" value="red"/></Style>)", "Frame",
         ""},
        {R"(<Style><Setter property="Label.text_color.extra" value="red"/></Style>)", "Label",
         "Label.text_color=red"},
        // Type names are kept as written.
        {R"(<Style target_type="label"><Setter property="text_color" value="red"/></Style>)", "Label", ""},
        {R"(<Style target_type="label"><Setter property="text_color" value="red"/></Style>)", "label",
         "label.text_color=red"},
        // Values stay as written: escapes are converted when applied.
        {R"(<Style><Setter property="Label.text" value="a\tb &amp; c"/></Style>)", "Label",
         "Label.text=a\\tb & c"},
    };
    // Each case parses its own Style and asks for one type, so one case's rules never reach
    // another's.
    for (const auto& c : cases)
        EXPECT_EQ(describe(parseOne(c.style, c.type)), c.expected) << c.style;
}

// A setter needs a type, a property and a non-empty value, and element and attribute names must
// match exactly. Each form here leaves no setter and makes parse return false.
TEST(StyleSheet, SettersMissingATypePropertyOrValueAreDroppedSilently) {
    const char* dropped[] = {
        R"(<Style><Setter property="text_color" value="red"/></Style>)",
        R"(<Style><Setter property=".text_color" value="red"/></Style>)",
        R"(<Style><Setter property="Label." value="red"/></Style>)",
        R"(<Style><Setter property="Label.text_color" value=""/></Style>)",
        R"(<Style><Setter property="Label.text_color"/></Style>)",
        R"(<Style target_type="Label"><Setter value="red"/></Style>)",
        // Element and attribute names are matched exactly.
        R"(<Style target_type="Label"><setter property="text_color" value="red"/></Style>)",
        R"(<Style target_type="Label"><Setter Property="text_color" value="red"/></Style>)",
        R"(<Style Target_Type="Label"><Setter property="text_color" value="red"/></Style>)",
        R"(<Style target_type="Label"><Rule property="text_color" value="red"/></Style>)",
    };
    for (const char* xml : dropped) {
        bool accepted = true;
        EXPECT_EQ(describe(parseOne(xml, "Label", &accepted)), "") << xml;
        EXPECT_FALSE(accepted) << xml;
    }
    // One setter missing its property and one well-formed setter: the good one alone is enough for
    // parse to return true.
    bool accepted = false;
    parseOne(
        R"(<Style><Setter property="Label." value="red"/><Setter property="Label.x" value="1"/></Style>)",
        "Label", &accepted);
    EXPECT_TRUE(accepted);
}

// An absent inherit reads false. True in any case, and any non-zero number, read true. false, 0
// and yes read false.
TEST(StyleSheet, InheritIsReadAndKept) {
    const struct {
        const char* attribute;
        bool expected;
    } cases[] = {{"", false},
                 {R"(inherit="True")", true},
                 {R"(inherit="TRUE")", true},
                 {R"(inherit="false")", false},
                 {R"(inherit="2")", true},
                 {R"(inherit="0")", false},
                 {R"(inherit="yes")", false}};
    for (const auto& c : cases) {
        std::string xml =
            std::string(R"(<Style><Setter property="Label.x" value="1" )") + c.attribute + "/></Style>";
        FXStyleSetterList list = parseOne(xml, "Label");
        ASSERT_EQ(list.size(), 1u) << xml;
        EXPECT_EQ(list[0].inherit != 0, c.expected) << xml;
    }
}

// The repeated x keeps its first place (index 0) but takes the later value 3 and its inherit flag.
// X is a separate entry because the sheet compares properties exactly.
TEST(StyleSheet, ARepeatedPropertyKeepsItsPlaceAndTakesTheLaterValue) {
    FXStyleSetterList list = parseOne(R"(<Style target_type="Label">
        <Setter property="x" value="1"/><Setter property="y" value="2"/>
        <Setter property="x" value="3" inherit="1"/><Setter property="X" value="4"/></Style>)",
                                      "Label");
    EXPECT_EQ(describe(list), "Label.x=3 Label.y=2 Label.X=4");
    EXPECT_TRUE(list[0].inherit);
}

// Label.bgcolor merges into the existing Window.bgcolor entry: it keeps the type Window and the
// first place, and takes the value green and inherit true. BgColor differs in case, so it is
// appended as its own entry.
TEST(StyleSheet, MergingComparesPropertiesExactlyAndKeepsTheFirstType) {
    FXStyleSetterList list;
    mergeSetter(list, FXStyleSetter{"Window", "bgcolor", "red", false});
    mergeSetter(list, FXStyleSetter{"Label", "text_color", "blue", false});
    mergeSetter(list, FXStyleSetter{"Label", "bgcolor", "green", true});
    mergeSetter(list, FXStyleSetter{"Label", "BgColor", "white", false});
    EXPECT_EQ(describe(list), "Window.bgcolor=green Label.text_color=blue Label.BgColor=white");
    EXPECT_TRUE(list[0].inherit);
}

// ---------------------------------------------------------------------------
// The class table

TEST(StyleClasses, TheTableListsEveryClassOnceInLookupOrder) {
    std::vector<std::string> names;
    for (const FXStyleClass* const* cls = styleClassTable; *cls != nullptr; ++cls)
        names.push_back((*cls)->name);
    ASSERT_EQ(names.size(), 101u);
    EXPECT_EQ(names.front(), "Window");
    EXPECT_EQ(names[39], "MenuCascade");
    EXPECT_EQ(names.back(), "ColorItem");
    for (size_t i = 0; i < names.size(); ++i) {
        for (size_t j = i + 1; j < names.size(); ++j)
            EXPECT_NE(names[i], names[j]);
    }
    // TopWindow is only a parent.
    EXPECT_EQ(styleClass("TopWindow"), nullptr);
    for (const char* top : {"MainWindow", "DialogBox", "Wizard"}) {
        const FXStyleClass* cls = styleClass(top);
        ASSERT_NE(cls, nullptr);
        ASSERT_NE(cls->parent, nullptr);
        EXPECT_STREQ(cls->parent->name, "TopWindow");
        EXPECT_EQ(cls->parent->parent, styleClass("Window"));
    }
    // Every chain ends at one of the two roots.
    for (const FXStyleClass* const* cls = styleClassTable; *cls != nullptr; ++cls) {
        const FXStyleClass* root = *cls;
        int depth = 0;
        while (root->parent != nullptr && ++depth < 10)
            root = root->parent;
        // A chain must end at Window or ListItem, the only two classes without a parent.
        EXPECT_TRUE(root == styleClass("Window") || root == styleClass("ListItem")) << (*cls)->name;
    }
}

// The lookup walks from the class up its parents and returns the first one declaring the property,
// matching names without regard to case ("BORDER", "BgColor"). Calendar and Packer own their
// border rather than a base class. It returns nullptr when no class on the chain declares the
// name.
TEST(StyleClasses, TheMostDerivedDeclarationOwnsAProperty) {
    const struct {
        const char* cls;
        const char* property;
        const char* declaring; // null: none
    } cases[] = {
        {"Calendar", "border", "Calendar"},
        {"Packer", "border", "Packer"},
        {"Calendar", "BORDER", "Calendar"},
        {"Label", "BgColor", "Window"},
        {"Button", "text_color", "Label"},
        {"MenuTitle", "text_color", "MenuCaption"},
        {"MenuCheck", "accel_text", "MenuCommand"},
        {"MainWindow", "title", "TopWindow"},
        {"Wizard", "image", "Wizard"},
        {"TabBook", "style", "TabBook"},
        {"ScrollWindow", "position", "ScrollArea"},
        {"DockSite", "layout", "DockSite"},
        {"VerticalFrame", "text", nullptr},
        {"MenuPane", "text_color", nullptr},
        {"ColorItem", "bgcolor", nullptr},
        {"Label", "id", "Window"},
    };
    for (const auto& c : cases) {
        const FXStyleClass* found = findDeclaringClass(styleClass(c.cls), c.property);
        if (c.declaring == nullptr) {
            EXPECT_EQ(found, nullptr) << c.cls << "." << c.property;
        } else {
            ASSERT_NE(found, nullptr) << c.cls << "." << c.property;
            EXPECT_STREQ(found->name, c.declaring) << c.cls << "." << c.property;
        }
    }
    // A null class returns nullptr rather than being walked.
    EXPECT_EQ(findDeclaringClass(nullptr, "text"), nullptr);
}

// findDeclaringClass skips names by their first character, which holds
// only while every declared name is written in lower-case ASCII.
TEST(StyleClasses, DeclaredNamesAreLowerCaseAscii) {
    // The first 101 entries of the table, plus TopWindow taken from MainWindow's parent because
    // the table does not list it.
    std::vector<const FXStyleClass*> classes(styleClassTable, styleClassTable + 101);
    classes.push_back(styleClass("MainWindow")->parent);
    for (const FXStyleClass* cls : classes) {
        for (const char* const* name = cls->properties; *name != nullptr; ++name) {
            // An empty name is rejected before its characters are checked.
            ASSERT_NE(**name, '\0') << cls->name;
            for (const char* c = *name; *c != '\0'; ++c)
                EXPECT_TRUE((*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') || *c == '_')
                    << cls->name << "." << *name;
        }
    }
}

// ---------------------------------------------------------------------------
// Layouts

class Styles : public LayoutTest {
  protected:
    // Looks up a built widget by id and views it as T. A missing id or a widget of another class
    // gives nullptr and records a failure naming the id.
    template <class T> T* named(const char* name) {
        FXWindow* widget = nullptr;
        builder.findWidget(name, widget);
        T* viewed = dynamic_cast<T*>(widget);
        EXPECT_NE(viewed, nullptr) << name;
        return viewed;
    }

    // Returns -999 when the widget is not a spring, so the comparison fails visibly instead of
    // crashing.
    FXint relativeWidth(const char* name) {
        FXSpring* spring = named<FXSpring>(name);
        return spring != nullptr ? spring->getRelativeWidth() : -999;
    }

    // The first element of the layout with this id attribute.
    const XMLElement* elementWithId(const char* id, const XMLElement* from = nullptr) {
        if (from == nullptr)
            from = builder.layout().RootElement();
        if (const char* value = from->Attribute("id")) {
            if (std::strcmp(value, id) == 0)
                return from;
        }
        for (const XMLElement* child = from->FirstChildElement(); child != nullptr;
             child = child->NextSiblingElement()) {
            if (const XMLElement* found = elementWithId(id, child))
                return found;
        }
        return nullptr;
    }
};

// Sheets at three depths and an attribute, all for one property of one
// element: the outer sheet writes it for the element's class, the nearer one
// for a base class. "leaf" holds a sheet of its own; "extra" is added at the
// end of the root.
struct PrecedenceValues {
    // The value the root sheet sets for the element's own class.
    const char* outer;
    // The value the outer frame's sheet sets for the base class, nearer the element than the root
    // sheet.
    const char* nearerBase;
    const char* inner;
    const char* attribute;
    const char* leaf;
};

// The root sheet styles the element's class. The outer frame's sheet styles the base class, over
// derivedWins. An inner frame's sheet styles the class again, over innerWins and attributeWins,
// and the last also sets the property as an attribute. leaf holds its own sheet and afterLeaf
// follows it.
std::string precedenceLayout(const std::string& element, const std::string& base, const std::string& property,
                             const PrecedenceValues& v, const std::string& extra = "") {
    // Writes one Style holding one dotted Setter for the given type and value.
    auto sheet = [&](const std::string& type, const char* value) {
        return "<Style><Setter property=\"" + type + "." + property + "\" value=\"" + value + "\"/></Style>";
    };
    return "<MainWindow>" + sheet(element, v.outer) + "<VerticalFrame>" + sheet(base, v.nearerBase) + "<" +
           element + " id=\"derivedWins\"/><VerticalFrame>" + sheet(element, v.inner) + "<" + element +
           " id=\"innerWins\"/><" + element + " id=\"attributeWins\" " + property + "=\"" + v.attribute +
           "\"/></VerticalFrame></VerticalFrame><" + element + " id=\"leaf\">" + sheet(element, v.leaf) +
           "</" + element + "><" + element + " id=\"afterLeaf\"/>" + extra + "</MainWindow>";
}

// The values 3, 5, 7, 9 and 13 go to the root, base, inner, attribute and leaf sheets. derivedWins
// reads 3, so a rule for its own class beats a nearer base-class rule. leaf reads 3 because its
// sheet of 13 reaches only what is built below it, and own likewise ignores its 11 while below
// gets it.
TEST_F(Styles, TheDerivedClassBeatsTheNearerSheetAndTheInnerSheetBeatsTheOuter) {
    build(precedenceLayout(
        "Spring", "Packer", "relative_width", {"3", "5", "7", "9", "13"},
        R"(<Spring id="own"><Style><Setter property="Spring.relative_width" value="11"/></Style>
                                <Spring id="below"/></Spring>)"));
    const struct {
        const char* spring;
        FXint width;
    } cases[] = {
        {"derivedWins", 3},
        {"innerWins", 7},
        {"attributeWins", 9},
        // A sheet styles what is built below its element, never the element.
        {"leaf", 3},
        {"afterLeaf", 3},
        {"own", 3},
        {"below", 11},
    };
    for (const auto& c : cases)
        EXPECT_EQ(relativeWidth(c.spring), c.width) << c.spring;
}

// spring.relative_width and target_type SPRING match no class, so plain keeps width 0.
// RELATIVE_HEIGHT still applies 6, because property names ignore case. The lower-case <spring>
// element still builds a spring and takes its Relative_Width of 8.
TEST_F(Styles, SheetTypeNamesAreExactWhileElementsAndPropertiesIgnoreCase) {
    build(R"(<MainWindow>
      <Style><Setter property="spring.relative_width" value="4"/>
             <Setter property="Spring.RELATIVE_HEIGHT" value="6"/></Style>
      <Style target_type="SPRING"><Setter property="relative_width" value="5"/></Style>
      <Spring id="plain"/>
      <spring id="lower" Relative_Width="8"/>
    </MainWindow>)");
    EXPECT_EQ(relativeWidth("plain"), 0);
    EXPECT_EQ(named<FXSpring>("plain")->getRelativeHeight(), 6);
    EXPECT_EQ(relativeWidth("lower"), 8);
    EXPECT_EQ(named<FXSpring>("lower")->getRelativeHeight(), 6);
}

// The root sheet reaches neither the File pane's entry nor the option, because popups are not
// built below the root. The Edit pane's own sheet sets MAYBE on its direct entry but not on the
// cascade's entry.
TEST_F(Styles, TheRootSheetDoesNotReachPopupsButAPanesOwnSheetReachesItsEntries) {
    build(R"(<MainWindow>
      <Style><Setter property="MenuCheck.checked" value="True"/>
             <Setter property="Option.sel_bgcolor" value="#102030"/></Style>
      <MenuBar>
        <MenuPane header="File">
          <MenuCheck id="inRootPane"/>
        </MenuPane>
        <MenuPane header="Edit">
          <Style><Setter property="MenuCheck.checked" value="Maybe"/></Style>
          <MenuCheck id="inStyledPane"/>
          <MenuCascade header="More"><MenuCheck id="inCascade"/></MenuCascade>
        </MenuPane>
      </MenuBar>
      <OptionMenu><Option id="option" text="one"/></OptionMenu>
    </MainWindow>)");
    EXPECT_EQ(named<FXMenuCheck>("inRootPane")->getCheck(), FALSE);
    EXPECT_EQ(named<FXMenuCheck>("inStyledPane")->getCheck(), MAYBE);
    // A cascade's pane hangs under the root window too.
    EXPECT_EQ(named<FXMenuCheck>("inCascade")->getCheck(), FALSE);
    EXPECT_NE(named<FXOption>("option")->getSelBackColor(), FXRGB(0x10, 0x20, 0x30));
}

// A Style whose setters are all dropped leaves the frame without a sheet. The root has no Style,
// so the main window has no sheet either.
TEST_F(Styles, AStyleWithoutAcceptedSettersLeavesNoSheet) {
    build(R"(<MainWindow>
      <VerticalFrame id="empty"><Style><Setter property="Label." value="x"/>
        <Setter property="Spring.relative_width" value=""/></Style></VerticalFrame>
      <VerticalFrame id="kept"><Style><Setter property="Spring.relative_width" value="1"/></Style>
        <Style target_type="Spring"><Setter property="relative_width" value="2"/></Style></VerticalFrame>
      <VerticalFrame id="twice"><Style><Setter property="Spring.relative_width" value="1"/></Style>
        <Spring id="s"/></VerticalFrame>
    </MainWindow>)");
    // Sheets are kept per window that holds Style children.
    const auto& sheets = builder.sheets();
    EXPECT_EQ(sheets.count(named<FXWindow>("empty")), 0u);
    ASSERT_EQ(sheets.count(named<FXWindow>("kept")), 1u);
    // Two Style children make one sheet; the later rule replaces the earlier.
    EXPECT_EQ(describe(sheets.at(named<FXWindow>("kept"))->settersFor("Spring")), "Spring.relative_width=2");
    EXPECT_EQ(sheets.count(window), 0u);
}

// The root sheet gives x=1 and y=2, the frame's sheet replaces y with 20 and appends width, and
// Button.state never reaches a label. Class setters are gathered from the base class down (Window,
// Frame, Label), and the inline attributes drop ID and nonsense.
TEST_F(Styles, CollectedSettersKeepTheirFirstPlaceAcrossClassesSheetsAndAttributes) {
    build(R"(<MainWindow>
      <Style>
        <Setter property="Window.x" value="1"/>
        <Setter property="Label.text_color" value="red"/>
        <Setter property="Window.y" value="2"/>
      </Style>
      <VerticalFrame>
        <Style>
          <Setter property="Window.y" value="20"/>
          <Setter property="Frame.border" value="3"/>
          <Setter property="Window.width" value="5"/>
          <Setter property="Button.state" value="Down"/>
        </Style>
        <Label id="label" text_color="blue" x="7" height="4" ID="ignored" nonsense="1"/>
      </VerticalFrame>
    </MainWindow>)");
    FXWindow* label = named<FXWindow>("label");
    const FXStyleClass* labelClass = styleClass("Label");
    // Setters for one type gathered across both sheets, outer first: each property keeps its first
    // place and takes the nearest sheet's value.
    EXPECT_EQ(describe(builder.collectSheetSetters(label, "Window")),
              "Window.x=1 Window.y=20 Window.width=5");
    EXPECT_EQ(describe(builder.collectSheetSetters(label, "Button")), "Button.state=Down");
    // Setters for the label and all its base classes, base first, so Window's come before Frame's
    // and Label's.
    EXPECT_EQ(describe(builder.collectClassSetters(label, labelClass)),
              "Window.x=1 Window.y=20 Window.width=5 Frame.border=3 Label.text_color=red");
    FXStyleSetterList inlineSetters = builder.collectInlineSetters(labelClass, elementWithId("label"));
    EXPECT_EQ(describe(inlineSetters), "Label.text_color=blue Window.x=7 Window.height=4");
    // Merging the inline setters into the class setters replaces x and text_color in place and
    // appends height at the end.
    FXStyleSetterList all = builder.collectClassSetters(label, labelClass);
    for (const FXStyleSetter& setter : inlineSetters)
        mergeSetter(all, setter);
    EXPECT_EQ(describe(all), "Window.x=7 Window.y=20 Window.width=5 Frame.border=3 Label.text_color=blue "
                             "Window.height=4");
}

// The escape in "A\x41" is turned into "AA" only when the value is applied. The trace names each
// setter by the class that declares the property, so Window.text appears as Label.text. ID is
// neither applied nor logged as unrecognized.
TEST_F(Styles, SettersAreAppliedInCollectedOrderWithUnescapedValues) {
    std::string trace = buildAndTrace(R"(<MainWindow>
      <Style>
        <Setter property="Window.text" value="A\x41"/>
        <Setter property="Window.bgcolor" value="red"/>
      </Style>
      <VerticalFrame><Label id="l" BgColor="blue" ID="x"/></VerticalFrame>
    </MainWindow>)");
    // The frame declares no "text": its setter is skipped without a word.
    const char* frameLines =
        "VerticalFrame inline style {\n}\nsetting style: Window.bgcolor = red\ncreating Label";
    // The frame's inline block is empty and only bgcolor is set on it before the label is created.
    EXPECT_NE(trace.find(frameLines), std::string::npos) << trace;
    const char* labelLines = "Label inline style {\n"
                             "    Window.BgColor = blue\n"
                             "}\n"
                             "setting style: Label.text = AA\n"
                             "setting style: Window.bgcolor = red\n"
                             "setting style: Window.BgColor = blue\n";
    EXPECT_NE(trace.find(labelLines), std::string::npos) << trace;
    EXPECT_EQ(trace.find("ID ="), std::string::npos) << trace;
    EXPECT_EQ(trace.find("property(ID)"), std::string::npos) << trace;
}

// One property written under two class names, twice in one sheet and as an
// attribute: it keeps the type and the place of its first rule, takes the
// value of its last, and is applied once.
TEST_F(Styles, ARepeatedPropertyIsAppliedOnceAtItsFirstPlaceWithItsLastValue) {
    // Window.relative_width and Spring.relative_width are one property. It keeps the type and
    // first place of the root's Window rule and takes the value 4 from the frame's sheet. The
    // inline relative_height of 5 replaces the sheet's 2 and is applied at that setter's place.
    std::string trace = buildAndTrace(R"(<MainWindow>
      <Style>
        <Setter property="Window.relative_width" value="1"/>
        <Setter property="Spring.relative_height" value="2"/>
        <Setter property="Window.bgcolor" value="red"/>
      </Style>
      <VerticalFrame>
        <Style>
          <Setter property="Spring.relative_width" value="3"/>
          <Setter property="Window.bgcolor" value="green"/>
          <Setter property="Spring.relative_width" value="4"/>
          <Setter property="Window.bgcolor" value="blue"/>
        </Style>
        <Spring id="spring" relative_height="5"/>
      </VerticalFrame>
    </MainWindow>)");
    FXWindow* spring = named<FXWindow>("spring");
    EXPECT_EQ(describe(builder.collectClassSetters(spring, styleClass("Spring"))),
              "Window.relative_width=4 Window.bgcolor=blue Spring.relative_height=2");
    EXPECT_NE(trace.find("Spring inline style {\n"
                         "    Spring.relative_height = 5\n"
                         "}\n"
                         "setting style: Spring.relative_width = 4\n"
                         "setting style: Window.bgcolor = blue\n"
                         "setting style: Spring.relative_height = 5\n"),
              std::string::npos)
        << trace;
    // Values that were overridden never reach the trace, so each property is applied once.
    for (const char* overridden :
         {"relative_width = 1", "relative_width = 3", "relative_height = 2", "green"})
        EXPECT_EQ(trace.find(overridden), std::string::npos) << overridden << "\n" << trace;
    EXPECT_EQ(relativeWidth("spring"), 4);
    EXPECT_EQ(named<FXSpring>("spring")->getRelativeHeight(), 5);
}

// The unrecognized colour attribute is logged inside the inline-style block, and relative_width is
// still applied.
TEST_F(Styles, UnrecognizedAttributesAreLoggedAndTheOthersApplied) {
    std::string trace =
        buildAndTrace(R"(<MainWindow><Spring id="s" colour="red" relative_width="2"/></MainWindow>)");
    EXPECT_NE(trace.find("Spring inline style {\n"
                         "unrecognized property(colour) for Spring\n"
                         "    Spring.relative_width = 2\n"
                         "}\n"),
              std::string::npos)
        << trace;
    EXPECT_EQ(relativeWidth("s"), 2);
}

// The pane's attributes are offered twice, first to its title as a MenuCaption and then to the
// pane. Each pass logs the attribute it cannot use: header for the title, text_color for the pane.
TEST_F(Styles, AMenuPanesAttributesGoToItsTitleAndItsPane) {
    std::string trace = buildAndTrace(R"(<MainWindow><MenuBar>
      <MenuPane id="pane" header="File" text_color="red"/></MenuBar></MainWindow>)");
    EXPECT_NE(trace.find("MenuPane inline style {\n"
                         "unrecognized property(header) for MenuPane\n"
                         "    MenuCaption.text_color = red\n"
                         "}\n"
                         "setting style: MenuCaption.text_color = red\n"
                         "MenuPane inline style {\n"
                         "    MenuPane.header = File\n"
                         "unrecognized property(text_color) for MenuPane\n"
                         "}\n"
                         "setting style: MenuPane.header = File\n"),
              std::string::npos)
        << trace;
}

// Builds a spring for any element the builder does not know, so an element without a style class
// still gives a widget.
class SpringFactory : public FXWidgetFactory {
  public:
    FXWindow* create(FXComposite* parent, const XMLElement*, FXWindowBuilder*) override {
        return new FXSpring(parent);
    }
};

// Gizmo has no style class, so neither its attribute nor the root sheet reaches it and it keeps
// width 0. ShutterItem also has none and its attribute is ignored, yet the spring inside it still
// takes the root sheet's 3.
TEST_F(Styles, AnElementWithoutAStyleClassGetsNothing) {
    builder.setCustomFactory(new SpringFactory, true);
    std::string trace = buildAndTrace(R"(<MainWindow>
      <Style><Setter property="Window.relative_width" value="3"/></Style>
      <Gizmo id="gizmo" relative_width="5"/>
      <Shutter><ShutterItem relative_width="5"><Spring id="inItem"/></ShutterItem></Shutter>
    </MainWindow>)");
    EXPECT_EQ(relativeWidth("gizmo"), 0);
    EXPECT_EQ(relativeWidth("inItem"), 3);
    EXPECT_NE(trace.find("can't find style for Gizmo\ncreating Shutter"), std::string::npos) << trace;
    EXPECT_NE(trace.find("can't find style for ShutterItem\ncreating Spring"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("Gizmo inline style"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("ShutterItem inline style"), std::string::npos) << trace;
}

TEST_F(Styles, AMissingStyleClassIsAWarning) {
    builder.setCustomFactory(new SpringFactory, true);
    // The trace holds exactly the one warning about the missing style class.
    std::string trace = buildAndTrace("<MainWindow><Gizmo/></MainWindow>", 1);
    EXPECT_EQ(trace, "can't find style for Gizmo\n");
}

TEST_F(Styles, AWizardElementInAWindowThatIsNoWizardSetsOnlyTheTopWindowProperties) {
    // Built into the main window, the Wizard element sets the TopWindow title, while image belongs
    // to the wizard and has nothing to reach.
    build(R"(<Wizard title="Steps" image="pixel.png"/>)");
    EXPECT_STREQ(window->getTitle().text(), "Steps");

    // A second builder rooted at a real wizard applies both the title and the image.
    FXWizard* wizard = new FXWizard(window, "wizard", nullptr);
    FXWindowBuilder pages;
    pages.init(testApp(), wizard, 62);
    // The base path lets pixel.png be found among the test data.
    pages.setBasePath(FXString(dataFolder().c_str()));
    ASSERT_EQ(pages.layout().Parse(R"(<Wizard title="Steps" image="pixel.png"/>)"), tinyxml2::XML_SUCCESS);
    ASSERT_TRUE(pages.build(wizard));
    EXPECT_STREQ(wizard->getTitle().text(), "Steps");
    EXPECT_NE(wizard->getImage(), nullptr);
    delete wizard;
}

TEST_F(Styles, ASwitcherBuiltFromALayoutKeepsItsFirstPage) {
    // current="1" in the layout is not kept: the built switcher still shows page 0, though the
    // same property applied to a ready switcher reads 1 in the handler cases.
    build(R"(<MainWindow><Switcher id="s" current="1"><Frame/><Frame/></Switcher></MainWindow>)");
    EXPECT_EQ(named<FXSwitcher>("s")->getCurrent(), 0);
}

TEST_F(Styles, TabStylesReachTabBarsButNotTabBooks) {
    build(
        R"(<MainWindow><TabBar id="bar" style="BottomTabs"/><TabBook id="book" style="BottomTabs"/></MainWindow>)");
    // The style reaches a TabBar element, while a TabBook element's style is not applied and the
    // book keeps the top-tabs default.
    EXPECT_EQ(named<FXTabBar>("bar")->getTabStyle(), static_cast<FXuint>(TABBOOK_BOTTOMTABS));
    EXPECT_EQ(named<FXTabBar>("book")->getTabStyle(), static_cast<FXuint>(TABBOOK_TOPTABS));
}

// ---------------------------------------------------------------------------
// The properties the style applier sets itself: (element, attribute, value)
// applied to a fresh widget, then what the widget reports.

class Handlers : public Styles {
  protected:
    // A menu pane and a popup on the main window give menu entries and options a parent for each
    // case.
    void SetUp() override {
        Styles::SetUp();
        pane = new FXMenuPane(window);
        popup = new FXPopup(window);
    }
    // The pane and popup are deleted before the base tear-down.
    void TearDown() override {
        delete pane;
        delete popup;
        Styles::TearDown();
    }

    // Styles widget from a one-element layout text.
    void apply(FXWindow* widget, const std::string& xml) {
        XMLDocument document;
        ASSERT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS) << xml;
        builder.applyStyle(widget, document.RootElement(), nullptr);
    }

    // Owned by the fixture and deleted in TearDown.
    FXMenuPane* pane = nullptr;
    FXPopup* popup = nullptr;
};

struct HandlerCase {
    const char* element;
    const char* attributes;
    // Builds a fresh widget from whichever parent the case needs: the main window, the pane or the
    // popup.
    std::function<FXWindow*(FXMainWindow*, FXMenuPane*, FXPopup*, FXWindowBuilder&)> make;
    // Turns the widget's state into text, so the same text can be compared before and after the
    // style is applied.
    std::function<std::string(FXWindow*)> read;
    std::string expected; // empty: the value is refused and the widget keeps what it had
};

// Adapts a reader written for W to take any window, viewing it as W with dynamic_cast.
template <class W> std::function<std::string(FXWindow*)> reading(std::function<std::string(W*)> fn) {
    return [fn](FXWindow* widget) { return fn(dynamic_cast<W*>(widget)); };
}

// Reports the image's FOX class name, or "none" when there is no image.
std::string imageClass(FXImage* image) {
    return image != nullptr ? image->getClassName() : "none";
}

std::string fontSelection(FXFontSelector* selector) {
    FXFontDesc description;
    selector->getFontSelection(description);
    // strnlen bounds the face at the array's size in case it holds no terminator.
    return std::string(description.face, strnlen(description.face, sizeof description.face)) + "/" +
           std::to_string(description.size);
}

TEST_F(Handlers, EachPropertyReachesItsWidget) {
    // Adapts a maker that takes the main window and the builder to the case's four-parameter form.
    auto inWindow = [](auto maker) {
        return [maker](FXMainWindow* w, FXMenuPane*, FXPopup*, FXWindowBuilder& b) -> FXWindow* {
            return maker(w, b);
        };
    };
    // Adapts a maker that takes only the menu pane to the case's four-parameter form.
    auto inPane = [](auto maker) {
        return [maker](FXMainWindow*, FXMenuPane* p, FXPopup*, FXWindowBuilder&) -> FXWindow* {
            return maker(p);
        };
    };
    auto dragCorner = inWindow([](FXComposite* p, FXWindowBuilder&) { return new FXDragCorner(p); });
    auto splitter = inWindow([](FXComposite* p, FXWindowBuilder&) { return new FXSplitter(p); });
    auto imageFrame = inWindow(
        [](FXComposite* p, FXWindowBuilder& b) { return new FXImageFrame(p, b.loadImage("pixel.gif")); });
    auto separator = inWindow([](FXComposite* p, FXWindowBuilder&) { return new FXSeparator(p); });
    auto command = inPane([](FXComposite* p) { return new FXMenuCommand(p, "c"); });
    auto check = inPane([](FXComposite* p) { return new FXMenuCheck(p, "c"); });
    // Built already checked, so the check rows must read a change back to 0.
    auto checkedCheck = inPane([](FXComposite* p) {
        FXMenuCheck* check = new FXMenuCheck(p, "c");
        check->setCheck(TRUE);
        return check;
    });
    auto radio = inPane([](FXComposite* p) { return new FXMenuRadio(p, "r"); });
    auto colorSelector = inWindow([](FXComposite* p, FXWindowBuilder&) { return new FXColorSelector(p); });
    auto fontSelector = inWindow([](FXComposite* p, FXWindowBuilder&) { return new FXFontSelector(p); });
    auto spring = inWindow([](FXComposite* p, FXWindowBuilder&) { return new FXSpring(p); });
    auto switcher = inWindow([](FXComposite* p, FXWindowBuilder&) {
        FXSwitcher* s = new FXSwitcher(p);
        new FXFrame(s);
        new FXFrame(s);
        return s;
    });
    auto tabBar = inWindow([](FXComposite* p, FXWindowBuilder&) { return new FXTabBar(p); });
    auto statusBar = inWindow([](FXComposite* p, FXWindowBuilder&) { return new FXStatusBar(p); });
    auto statusBarWithCorner = inWindow(
        [](FXComposite* p, FXWindowBuilder&) { return new FXStatusBar(p, STATUSBAR_WITH_DRAGCORNER); });
    auto option = [](FXMainWindow*, FXMenuPane*, FXPopup* p, FXWindowBuilder&) -> FXWindow* {
        return new FXOption(p, "o");
    };
    auto imageView = inWindow(
        [](FXComposite* p, FXWindowBuilder& b) { return new FXImageView(p, b.loadImage("pixel.gif")); });
    auto topWindow = inWindow([](FXComposite* p, FXWindowBuilder& b) {
        FXDialogBox* dialog = new FXDialogBox(p, "before", DECOR_TITLE | DECOR_BORDER);
        dialog->setIcon(b.loadIcon("pixel.gif"));
        return dialog;
    });
    auto wizard = inWindow(
        [](FXComposite* p, FXWindowBuilder& b) { return new FXWizard(p, "w", b.loadImage("pixel.gif")); });

    auto hilite = reading<FXDragCorner>([](FXDragCorner* w) { return hex(w->getHiliteColor()); });
    auto shadow = reading<FXDragCorner>([](FXDragCorner* w) { return hex(w->getShadowColor()); });
    auto splitterStyle = reading<FXSplitter>([](FXSplitter* w) { return hex(w->getSplitterStyle()); });
    auto barSize = reading<FXSplitter>([](FXSplitter* w) { return std::to_string(w->getBarSize()); });
    auto frameImage = reading<FXImageFrame>([](FXImageFrame* w) { return imageClass(w->getImage()); });
    auto justify = reading<FXImageFrame>([](FXImageFrame* w) { return hex(w->getJustify()); });
    auto separatorStyle = reading<FXSeparator>([](FXSeparator* w) { return hex(w->getSeparatorStyle()); });
    auto accel =
        reading<FXMenuCommand>([](FXMenuCommand* w) { return std::string(w->getAccelText().text()); });
    auto checked = reading<FXMenuCheck>([](FXMenuCheck* w) { return std::to_string(w->getCheck()); });
    auto boxColor = reading<FXMenuCheck>([](FXMenuCheck* w) { return hex(w->getBoxColor()); });
    auto radioChecked = reading<FXMenuRadio>([](FXMenuRadio* w) { return std::to_string(w->getCheck()); });
    auto radioColor = reading<FXMenuRadio>([](FXMenuRadio* w) { return hex(w->getRadioColor()); });
    auto rgba = reading<FXColorSelector>([](FXColorSelector* w) { return hex(w->getRGBA()); });
    auto opaque = reading<FXColorSelector>(
        [](FXColorSelector* w) { return std::to_string(w->isOpaqueOnly()) + "/" + hex(w->getRGBA()); });
    auto font = reading<FXFontSelector>(fontSelection);
    auto relWidth = reading<FXSpring>([](FXSpring* w) { return std::to_string(w->getRelativeWidth()); });
    auto relHeight = reading<FXSpring>([](FXSpring* w) { return std::to_string(w->getRelativeHeight()); });
    auto switcherStyle = reading<FXSwitcher>([](FXSwitcher* w) { return hex(w->getSwitcherStyle()); });
    auto current = reading<FXSwitcher>([](FXSwitcher* w) { return std::to_string(w->getCurrent()); });
    auto tabStyle = reading<FXTabBar>([](FXTabBar* w) { return hex(w->getTabStyle()); });
    auto corner = reading<FXStatusBar>([](FXStatusBar* w) { return std::to_string(w->getCornerStyle()); });
    auto selBack = reading<FXOption>([](FXOption* w) { return hex(w->getSelBackColor()); });
    auto selText = reading<FXOption>([](FXOption* w) { return hex(w->getSelTextColor()); });
    auto viewImage = reading<FXImageView>([](FXImageView* w) { return imageClass(w->getImage()); });
    auto alignment = reading<FXImageView>([](FXImageView* w) { return hex(w->getAlignment()); });
    auto decorations = reading<FXTopWindow>([](FXTopWindow* w) { return hex(w->getDecorations()); });
    auto icon = reading<FXTopWindow>([](FXTopWindow* w) {
        return std::string(w->getIcon() != nullptr ? w->getIcon()->getClassName() : "none");
    });
    auto title = reading<FXTopWindow>([](FXTopWindow* w) { return std::string(w->getTitle().text()); });
    auto wizardImage = reading<FXWizard>([](FXWizard* w) { return imageClass(w->getImage()); });

    // The expected colours are formatted through hex so they compare equal to what the colour
    // readers return.
    const std::string red = hex(FXRGB(255, 0, 0));
    const std::string navy = hex(FXRGB(0x10, 0x20, 0x30));
    // Notable cases: "12px" reads 12. A missing image, or one of an unaccepted type, is refused,
    // while a missing icon clears it to none. On a check built checked, "1" and "" both read 0.
    // Switcher pages 2, -1 and -2147483649 are refused for a switcher with two pages.
    // relative_height 2147483648 stops at 2147483647. The title unescapes \t, &quot; and \101.
    const HandlerCase cases[] = {
        {"DragCorner", R"(hilite_color="#102030")", dragCorner, hilite, navy},
        {"DragCorner", R"(SHADOW_COLOR="red")", dragCorner, shadow, red},
        {"Splitter", R"(style="Vertical,Tracking")", splitter, splitterStyle,
         hex(SPLITTER_VERTICAL | SPLITTER_TRACKING)},
        // Keywords outside the splitter's bits are dropped by FOX.
        {"Splitter", R"(style="Reversed" layout="FillX")", splitter, splitterStyle, hex(SPLITTER_REVERSED)},
        {"Splitter", R"(bar_size="0")", splitter, barSize, "0"},
        {"Splitter", R"(bar_size="-7")", splitter, barSize, "-7"},
        {"Splitter", R"(bar_size="12px")", splitter, barSize, "12"},
        {"ImageFrame", R"(image="pixel.png")", imageFrame, frameImage, "FXPNGImage"},
        {"ImageFrame", R"(image="missing.png")", imageFrame, frameImage, ""},
        {"ImageFrame", R"(image="pixel.jpeg")", imageFrame, frameImage, ""},
        {"ImageFrame", R"(justify="Right, Bottom")", imageFrame, justify,
         hex(JUSTIFY_RIGHT | JUSTIFY_BOTTOM)},
        {"Separator", R"(style="Ridge")", separator, separatorStyle, hex(SEPARATOR_RIDGE)},
        {"Separator", R"(style="Bogus")", separator, separatorStyle, hex(SEPARATOR_NONE)},
        {"HorizontalSeparator", R"(style="Line")", separator, separatorStyle, hex(SEPARATOR_LINE)},
        {"MenuCommand", R"(accel_text="Ctrl+\x51")", command, accel, "Ctrl+Q"},
        {"MenuCheck", R"(checked="True")", check, checked, "1"},
        {"MenuCheck", R"(checked="mAyBe")", check, checked, "2"},
        {"MenuCheck", R"(checked="1")", checkedCheck, checked, "0"},
        {"MenuCheck", R"(checked="")", checkedCheck, checked, "0"},
        {"MenuCheck", R"(box_color="#102030")", check, boxColor, navy},
        {"MenuCheck", R"(accel_text="F2")", check,
         reading<FXMenuCommand>([](FXMenuCommand* w) { return std::string(w->getAccelText().text()); }),
         "F2"},
        {"MenuRadio", R"(checked="MAYBE")", radio, radioChecked, "2"},
        {"MenuRadio", R"(checked="true")", radio, radioChecked, "1"},
        {"MenuRadio", R"(radio_color="red")", radio, radioColor, red},
        {"ColorSelector", R"(color="#102030")", colorSelector, rgba, navy},
        {"ColorSelector", R"(color="#10203040" opaque="true")", colorSelector, opaque,
         "1/" + hex(FXRGBA(0x10, 0x20, 0x30, 0xFF))},
        {"ColorSelector", R"(opaque="0")", colorSelector, opaque, ""},
        // Without a display FOX cannot list the fonts a selection needs.
        {"FontSelector", R"(font="helvetica,120")", fontSelector, font, ""},
        {"Spring", R"(relative_width="4")", spring, relWidth, "4"},
        {"Spring", R"(relative_width="-5")", spring, relWidth, "-5"},
        {"Spring", R"(relative_height="2147483648")", spring, relHeight, "2147483647"},
        {"Switcher", R"(style="hcollapse")", switcher, switcherStyle, hex(SWITCHER_HCOLLAPSE)},
        {"Switcher", R"(current="1")", switcher, current, "1"},
        {"Switcher", R"(current="2")", switcher, current, ""},
        {"Switcher", R"(current="-1")", switcher, current, ""},
        {"Switcher", R"(current="-2147483649")", switcher, current, ""},
        {"TabBar", R"(style="RightTabs")", tabBar, tabStyle, hex(TABBOOK_SIDEWAYS | TABBOOK_BOTTOMTABS)},
        {"TabBook", R"(style="RightTabs")", tabBar, tabStyle, ""},
        {"StatusBar", R"(corner_style="true")", statusBar, corner, "1"},
        {"StatusBar", R"(corner_style="false")", statusBarWithCorner, corner, "0"},
        {"Option", R"(sel_bgcolor="#102030")", option, selBack, navy},
        {"Option", R"(sel_textcolor="red")", option, selText, red},
        {"ImageView", R"(image="pixel.png")", imageView, viewImage, "FXPNGImage"},
        {"ImageView", R"(image="missing.gif")", imageView, viewImage, ""},
        {"ImageView", R"(alignment="Left,Top")", imageView, alignment, hex(IMAGEVIEW_LEFT | IMAGEVIEW_TOP)},
        // ScrollArea declares style, which has no effect.
        {"ImageView", R"(style="Left")", imageView, alignment, ""},
        {"DialogBox", R"(decoration="Title,Close")", topWindow, decorations, hex(DECOR_TITLE | DECOR_CLOSE)},
        {"DialogBox", R"(icon="pixel.png")", topWindow, icon, "FXPNGIcon"},
        {"DialogBox", R"(icon="missing.png")", topWindow, icon, "none"},
        {"DialogBox", R"(title="a\tb &quot;c&quot; \101")", topWindow, title, "a\tb \"c\" A"},
        {"Wizard", R"(image="pixel.png")", wizard, wizardImage, "FXPNGImage"},
        {"Wizard", R"(image="missing.png")", wizard, wizardImage, ""},
        {"Wizard", R"(title="Setup")", wizard, title, "Setup"},
    };
    // A case with an empty expected value must leave the reading unchanged. Any other case must
    // reach its expected reading and differ from the reading before, so each case is built to
    // start from a different value.
    for (const HandlerCase& c : cases) {
        std::string xml = std::string("<") + c.element + " " + c.attributes + "/>";
        SCOPED_TRACE(xml);
        FXWindow* widget = c.make(window, pane, popup, builder);
        ASSERT_NE(widget, nullptr);
        // The reading before the style is applied is what a refused case must still show
        // afterwards.
        std::string before = c.read(widget);
        apply(widget, xml);
        if (c.expected.empty()) {
            EXPECT_EQ(c.read(widget), before);
        } else {
            EXPECT_EQ(c.read(widget), c.expected);
            EXPECT_NE(c.read(widget), before);
        }
        // Each widget is deleted before the next case, so the cases do not share state.
        delete widget;
    }
}

// Without a display the font selection is refused. The builder's verbosity is raised so the
// refusal is written to the captured trace.
TEST_F(Handlers, AFontSelectionWithoutADisplayIsRefusedWithAWarning) {
    FXFontSelector* selector = new FXFontSelector(window);
    builder.verbosity = 1;
    std::string trace = captureTrace([&] { apply(selector, R"(<FontSelector font="helvetica,120"/>)"); });
    EXPECT_NE(trace.find("font selection helvetica,120 needs the display\n"), std::string::npos) << trace;
}

// ---------------------------------------------------------------------------
// Cases that need the class setters of Window, Frame, Label and MenuCaption.

TEST_F(Styles, NeedsSetters_ALabelRuleReachesEveryLabelBelowTheFrame) {
    build(R"(<MainWindow>
      <Label id="before"/>
      <VerticalFrame id="frame">
        <Style target_type="Label"><Setter property="text_color" value="#FF0000"/></Style>
        <Style target_type="label"><Setter property="text_color" value="#0000FF"/></Style>
        <Label id="label"/><Button id="button"/><CheckButton id="check"/><RadioButton id="radio"/>
        <TextField id="field"/>
      </VerticalFrame>
    </MainWindow>)");
    const FXColor red = FXRGB(255, 0, 0);
    for (const char* name : {"label", "button", "check", "radio"}) {
        EXPECT_EQ(named<FXLabel>(name)->getTextColor(), red) << name;
    }
    EXPECT_NE(named<FXLabel>("before")->getTextColor(), red);
    EXPECT_NE(named<FXTextField>("field")->getTextColor(), red);
}

// Text colour follows the same precedence as the spring test: red from the outer Label rule beats
// the nearer Frame rule, then the inner sheet, then the attribute, and leaf ignores its own sheet.
TEST_F(Styles, NeedsSetters_LabelTextColourPrecedence) {
    build(precedenceLayout("Label", "Frame", "text_color",
                           {"#FF0000", "#0000FF", "#00FF00", "#FFFF00", "#00FFFF"}));
    EXPECT_EQ(named<FXLabel>("derivedWins")->getTextColor(), FXRGB(255, 0, 0));
    EXPECT_EQ(named<FXLabel>("innerWins")->getTextColor(), FXRGB(0, 255, 0));
    EXPECT_EQ(named<FXLabel>("attributeWins")->getTextColor(), FXRGB(255, 255, 0));
    EXPECT_EQ(named<FXLabel>("leaf")->getTextColor(), FXRGB(255, 0, 0));
}

// The root sheet's background reaches the root's children but not the main window itself, nor the
// pane, the commands or the option, which are popups. The label's own BgColor overrides it, and
// Window.text gives the label its text "T".
TEST_F(Styles, NeedsSetters_TheRootBackgroundReachesAllButTheWindowAndThePopups) {
    const FXColor before = window->getBackColor();
    build(R"(<MainWindow>
      <Style><Setter property="Window.bgcolor" value="#102030"/><Setter property="Window.text" value="T"/></Style>
      <MenuBar id="bar"><MenuPane id="pane" header="File" text_color="#FF0000">
        <MenuCommand id="command" header="Open"/></MenuPane></MenuBar>
      <VerticalFrame id="frame"><Label id="label" BgColor="#405060"/></VerticalFrame>
      <OptionMenu id="options"><Option id="option" text="one"/></OptionMenu>
      <MenuButton id="more"><MenuCommand id="about" header="About"/></MenuButton>
    </MainWindow>)");
    const FXColor navy = FXRGB(0x10, 0x20, 0x30);
    EXPECT_EQ(window->getBackColor(), before);
    for (const char* name : {"bar", "frame", "options", "more"}) {
        EXPECT_EQ(named<FXWindow>(name)->getBackColor(), navy) << name;
    }
    EXPECT_EQ(named<FXWindow>("label")->getBackColor(), FXRGB(0x40, 0x50, 0x60));
    EXPECT_STREQ(named<FXLabel>("label")->getText().text(), "T");
    for (const char* name : {"pane", "command", "option", "about"}) {
        EXPECT_NE(named<FXWindow>(name)->getBackColor(), navy) << name;
    }
    // The pane still has an owner even though the root sheet never reaches it.
    EXPECT_NE(named<FXMenuPane>("pane")->getOwner(), nullptr);
    // The menu bar's first child is the pane's title. It takes the root background and text, and
    // its text colour comes from the pane's attribute.
    FXMenuTitle* title = dynamic_cast<FXMenuTitle*>(named<FXWindow>("bar")->getFirst());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getTextColor(), FXRGB(255, 0, 0));
    EXPECT_EQ(title->getBackColor(), navy);
    EXPECT_STREQ(title->getText().text(), "T");
}

} // namespace
