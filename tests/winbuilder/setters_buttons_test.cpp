// The property setters of the buttons (Button, CheckButton, MenuButton,
// RadioButton, ToggleButton and TriStateButton) without a display: what the
// button reports after a property is set, option groups that keep the bits
// outside them, and that no setter notifies the target.
#include "fxwindowbuilder.h"
#include "setter_rows.h"
#include "support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ButtonSetters = SetterTable;

// Names the class of the icon so that rows can tell which loader made it (FXPNGIcon, FXGIFIcon). A
// null icon reads "none", which no loaded icon can match.
std::string iconName(FXIcon* icon) {
    return icon != nullptr ? icon->getClassName() : "none";
}

// The Button rows read the state keywords as bits that are combined: Down gives 1, Engaged gives
// 2, and "Down,Checked" gives 3. An unknown keyword such as Bogus leaves the state at 0. Each row
// with an empty change list has a second step that sets the value back, so it checks that the
// setter also clears what it set. "Label's row" is a text property that setButtonProperty leaves
// alone, so the text stays "OK".
TEST_F(ButtonSetters, Button) {
    const std::vector<Row> rows = {
        {{{"is_default", "True"}}, {{"default", "1"}}},
        {{{"is_default", "1"}, {"is_default", "False"}}, {}},
        {{{"state", "Down"}}, {{"state", "1"}}},
        {{{"state", "Engaged"}}, {{"state", "2"}}},
        {{{"state", "Down,Checked"}}, {{"state", "3"}}},
        {{{"state", "Down"}, {"state", "Up"}}, {}},
        {{{"state", "Bogus"}}, {}},
        // The style group 0xF800000; the frame and justify bits stay.
        {{{"style", "Toolbar,AutoGray"}}, {{"style", "0x2800000"}}},
        {{{"style", "Default,Initial"}}, {{"style", "0xC000000"}}},
        {{{"style", "Toolbar"}, {"style", "Normal"}}, {}},
        {{{"text", "Label's row"}}, {}}, // not a Button row
    };
    // The fresh button starts as BUTTON_NORMAL. The style rows expect values measured against it,
    // for example "Toolbar,AutoGray" reads 0x2800000 with nothing else of the style group set.
    check<FXButton>(
        rows, [](FXComposite* p) { return new FXButton(p, "OK", nullptr, nullptr, 0, BUTTON_NORMAL); },
        [](FXButton* w, State& s) {
            // Style, frame and justify are read separately. A style setter that spilled outside
            // its group into the frame or justify bits would then show up as an extra difference
            // in the state.
            describeWindow(w, s);
            s["default"] = num(w->isDefault());
            s["state"] = num(w->getState());
            s["style"] = hex(w->getButtonStyle());
            s["frame"] = hex(w->getFrameStyle());
            s["justify"] = hex(w->getJustify());
            s["text"] = str(w->getText());
        },
        &FXWindowBuilder::setButtonProperty);
}

// Keywords match whatever their case: "True" and "TRUE" both give 1, and "maybe" and "MAYBE" both
// give 2. In the fifth row a later "1" undoes an earlier True, so the state returns to the fresh
// button's.
TEST_F(ButtonSetters, CheckButton) {
    const std::vector<Row> rows = {
        {{{"checked", "True"}}, {{"check", "1"}}},
        {{{"checked", "TRUE"}}, {{"check", "1"}}},
        {{{"checked", "maybe"}}, {{"check", "2"}}},
        {{{"checked", "MAYBE"}}, {{"check", "2"}}},
        {{{"checked", "True"}, {"checked", "1"}}, {}}, // numbers uncheck
        {{{"checked", "True"}, {"checked", "False"}}, {}},
        {{{"style", "Plus,AutoHide"}}, {{"style", "0x3000000"}}},
        {{{"style", "Plus"}, {"style", "Normal"}}, {}},
        {{{"box_color", "#010203"}}, {{"box", "1,2,3,255"}}},
        {{{"checked_color", "#040506"}}, {{"mark", "4,5,6,255"}}},
    };
    check<FXCheckButton>(
        rows,
        [](FXComposite* p) {
            // Both colours start black so that a colour row differs from the fresh widget's. For
            // example, "#010203" reads "1,2,3,255", and the alpha of 255 comes from FXRGB.
            auto* button = new FXCheckButton(p, "Check");
            button->setBoxColor(FXRGB(0, 0, 0));
            button->setCheckColor(FXRGB(0, 0, 0));
            return button;
        },
        [](FXCheckButton* w, State& s) {
            describeWindow(w, s);
            s["check"] = num(w->getCheck());
            s["style"] = hex(w->getCheckButtonStyle());
            s["box"] = rgb(w->getBoxColor());
            s["mark"] = rgb(w->getCheckColor());
        },
        &FXWindowBuilder::setCheckButtonProperty);
}

// MenuButton has two separate keyword groups, style and popup_style. "Up" changes only the popup
// group (0x4000000) and is ignored under style. The offsets change one coordinate each: offsetx 12
// reads "12,0" and offsety -7 reads "0,-7".
TEST_F(ButtonSetters, MenuButton) {
    const std::vector<Row> rows = {
        {{{"offsetx", "12"}}, {{"offsets", "12,0"}}},
        {{{"offsety", "-7"}}, {{"offsets", "0,-7"}}},
        {{{"style", "Toolbar,NoArrows"}}, {{"style", "0x12000000"}}},
        {{{"style", "Up"}}, {}}, // a popup keyword: outside the style group
        {{{"popup_style", "Up"}}, {{"popup", "0x4000000"}}},
        {{{"popup_style", "Right"}}, {{"popup", "0xC000000"}}},
        // The attach keywords lie outside both groups.
        {{{"popup_style", "AttachBoth"}}, {}},
        {{{"style", "AttachBoth"}}, {}},
        {{{"popup_style", "Left"}, {"popup_style", "Down"}}, {}},
    };
    // Attachment is read as a state entry of its own. The rows that pass AttachBoth through either
    // group expect it to stay unchanged as well.
    check<FXMenuButton>(
        rows, [](FXComposite* p) { return new FXMenuButton(p, "Menu"); },
        [](FXMenuButton* w, State& s) {
            describeWindow(w, s);
            s["offsets"] = num(w->getXOffset()) + "," + num(w->getYOffset());
            s["style"] = hex(w->getButtonStyle());
            s["popup"] = hex(w->getPopupStyle());
            s["attach"] = hex(w->getAttachment());
            s["frame"] = hex(w->getFrameStyle());
        },
        &FXWindowBuilder::setMenuButtonProperty);
}

// For a RadioButton, "Maybe" gives 2 but the number "2" leaves the button unchecked, so only the
// keyword reaches the third state.
TEST_F(ButtonSetters, RadioButton) {
    const std::vector<Row> rows = {
        {{{"checked", "True"}}, {{"check", "1"}}},
        {{{"checked", "Maybe"}}, {{"check", "2"}}},
        {{{"checked", "2"}}, {}},
        {{{"style", "AutoGray,AutoHide"}}, {{"style", "0x1800000"}}},
        {{{"style", "AutoGray"}, {"style", "Normal"}}, {}},
        {{{"radio_color", "#010203"}}, {{"radio", "1,2,3,255"}}},
        {{{"disk_color", "#040506"}}, {{"disk", "4,5,6,255"}}},
    };
    check<FXRadioButton>(
        rows,
        [](FXComposite* p) {
            // Radio and disk colours start black, as in the CheckButton test, so "#010203" shows
            // as the change "1,2,3,255".
            auto* button = new FXRadioButton(p, "Radio");
            button->setRadioColor(FXRGB(0, 0, 0));
            button->setDiskColor(FXRGB(0, 0, 0));
            return button;
        },
        [](FXRadioButton* w, State& s) {
            describeWindow(w, s);
            s["check"] = num(w->getCheck());
            s["style"] = hex(w->getRadioButtonStyle());
            s["radio"] = rgb(w->getRadioColor());
            s["disk"] = rgb(w->getDiskColor());
        },
        &FXWindowBuilder::setRadioButtonProperty);
}

// Shared by the ToggleButton test and the TriStateButton test. This lets the tristate rows also
// prove that its own setter leaves the alternate text, icon, state, help, tip and style untouched.
void describeToggle(FXToggleButton* w, State& s) {
    describeWindow(w, s);
    s["alttext"] = str(w->getAltText());
    s["alticon"] = iconName(w->getAltIcon());
    s["state"] = num(w->getState());
    s["althelp"] = str(w->getAltHelpText());
    s["alttip"] = str(w->getAltTipText());
    s["style"] = hex(w->getToggleStyle());
}

// Icon files are looked up under the data folder set as the builder's base path in SetUp. A file
// with an extension that is not an image (pixel.txt) leaves the alt icon as "none". A numeric
// state of 5 followed by 0 comes back to the fresh state.
TEST_F(ButtonSetters, ToggleButton) {
    const std::vector<Row> rows = {
        {{{"alt_text", "Off"}}, {{"alttext", "Off"}}},
        {{{"alt_icon", "pixel.png"}}, {{"alticon", "FXPNGIcon"}}},
        // A file that does not load leaves the icon there was.
        {{{"alt_icon", "pixel.png"}, {"alt_icon", "missing.png"}}, {{"alticon", "FXPNGIcon"}}},
        {{{"alt_icon", "pixel.txt"}}, {}},
        {{{"state", "True"}}, {{"state", "1"}}},
        {{{"state", "5"}, {"state", "0"}}, {}},
        {{{"alt_help", "help"}}, {{"althelp", "help"}}},
        {{{"alt_tip", "tip"}}, {{"alttip", "tip"}}},
        {{{"style", "Toolbar,KeepState"}}, {{"style", "0x6000000"}}},
        {{{"style", "AutoGray"}, {"style", "Normal"}}, {}},
    };
    // The fresh alt text is "Off0", so setting "Off" shows up as a change rather than as the same
    // value.
    check<FXToggleButton>(
        rows, [](FXComposite* p) { return new FXToggleButton(p, "On", "Off0"); }, describeToggle,
        &FXWindowBuilder::setToggleButtonProperty);
}

// The property names are used as they stand, including "maybe_test". The final row sets alt_text
// through setTriStateButtonProperty and expects no change, so this setter does not pass
// ToggleButton properties on.
TEST_F(ButtonSetters, TriStateButton) {
    const std::vector<Row> rows = {
        {{{"maybe_test", "Mixed"}}, {{"maybetext", "Mixed"}}},
        {{{"maybe_icon", "pixel.gif"}}, {{"maybeicon", "FXGIFIcon"}}},
        {{{"maybe_icon", "pixel.gif"}, {"maybe_icon", "missing.gif"}}, {{"maybeicon", "FXGIFIcon"}}},
        {{{"maybe_help", "help"}}, {{"maybehelp", "help"}}},
        {{{"maybe_tip", "tip"}}, {{"maybetip", "tip"}}},
        {{{"alt_text", "ToggleButton's row"}}, {}},
    };
    check<FXTriStateButton>(
        rows, [](FXComposite* p) { return new FXTriStateButton(p, "On", "Off", "?"); },
        [](FXTriStateButton* w, State& s) {
            // Reads every toggle field first and then the four tristate fields, so a row may
            // change any of them.
            describeToggle(w, s);
            s["maybetext"] = str(w->getMaybeText());
            s["maybeicon"] = iconName(w->getMaybeIcon());
            s["maybehelp"] = str(w->getMaybeHelpText());
            s["maybetip"] = str(w->getMaybeTipText());
        },
        &FXWindowBuilder::setTriStateButtonProperty);
}

// Each button is given a CountingTarget and selector 1. This checks that a setter changes the
// widget's state without sending a message to the target.
TEST_F(ButtonSetters, NoSetterNotifiesTheTarget) {
    CountingTarget target;
    auto* check = new FXCheckButton(window, "c", &target, 1);
    auto* radio = new FXRadioButton(window, "r", &target, 1);
    auto* toggle = new FXToggleButton(window, "t", "u", nullptr, nullptr, &target, 1);
    // Going through True, Maybe and False moves each button through every state, so every kind of
    // transition happens at least once.
    for (const char* value : {"True", "Maybe", "False"}) {
        builder.setCheckButtonProperty(check, "checked", value);
        builder.setRadioButtonProperty(radio, "checked", value);
        builder.setToggleButtonProperty(toggle, "state", value);
    }
    auto* button = new FXButton(window, "b", nullptr, &target, 1);
    builder.setButtonProperty(button, "state", "Down");
    builder.setButtonProperty(button, "is_default", "True");
    // Confirms that the setter really changed the button, so a message count of zero is not simply
    // the result of nothing happening.
    EXPECT_EQ(button->getState(), 1u);
    EXPECT_EQ(target.messages, 0);
}

} // namespace
