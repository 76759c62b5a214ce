// Property setters of the buttons: Button, CheckButton, MenuButton,
// RadioButton, ToggleButton and TriStateButton. Their text, icon and colour
// rows come from Label's setter; these are the rows of each button class.
//
// Each setter compares the property name with its rows in order, ignoring
// case, and changes the widget only where the value differs. Nothing
// notifies the widget's target.
#include "fxwindowbuilder.h"
#include "setters.h"

namespace {

// Option groups.
const FXuint buttonStyleBits = 0xF800000;      // auto-gray, auto-hide, toolbar, default, initial
const FXuint checkButtonStyleBits = 0x3800000; // auto-gray, auto-hide, plus
const FXuint menuButtonStyleBits = 0x13800000; // auto-gray, auto-hide, toolbar, no arrows
const FXuint menuButtonPopupBits = 0xC000000;  // down, up, left, right
const FXuint radioButtonStyleBits = 0x1800000; // auto-gray, auto-hide
const FXuint toggleStyleBits = 0x7800000;      // auto-gray, auto-hide, toolbar, keep state

// The "checked" row of the check and radio buttons: checked, unchecked or
// undetermined, without telling the target.
template <class W> void setCheck(W* button, const FXString& value) {
    FXuchar state = checkState(value);
    if (button->getCheck() != state)
        button->setCheck(state, FALSE);
}

} // namespace

void FXWindowBuilder::setButtonProperty(FXButton* button, const FXString& property, const FXString& value) {
    if (isProperty(property, "is_default")) {
        bool isDefault = parseBool(value);
        if (button->isDefault() != isDefault)
            button->setDefault(isDefault);
    } else if (isProperty(property, "state")) {
        // The whole value: 0 up, 1 down, 2 engaged.
        setIfChanged(button, &FXButton::getState, &FXButton::setState, parseFlags(value, buttonStateFlags));
    } else if (isProperty(property, "style")) {
        setOptionBits(button, &FXButton::getButtonStyle, &FXButton::setButtonStyle, buttonStyleBits,
                      parseFlags(value, buttonStyleFlags));
    }
}

void FXWindowBuilder::setCheckButtonProperty(FXCheckButton* button, const FXString& property,
                                             const FXString& value) {
    if (isProperty(property, "checked")) {
        setCheck(button, value);
    } else if (isProperty(property, "style")) {
        setOptionBits(button, &FXCheckButton::getCheckButtonStyle, &FXCheckButton::setCheckButtonStyle,
                      checkButtonStyleBits, parseFlags(value, checkButtonStyleFlags));
    } else if (isProperty(property, "box_color")) {
        setIfChanged(button, &FXCheckButton::getBoxColor, &FXCheckButton::setBoxColor, parseColor(value));
    } else if (isProperty(property, "checked_color")) {
        setIfChanged(button, &FXCheckButton::getCheckColor, &FXCheckButton::setCheckColor, parseColor(value));
    }
}

void FXWindowBuilder::setMenuButtonProperty(FXMenuButton* button, const FXString& property,
                                            const FXString& value) {
    if (isProperty(property, "offsetx")) {
        button->setXOffset(parseInt(value));
    } else if (isProperty(property, "offsety")) {
        button->setYOffset(parseInt(value));
    } else if (isProperty(property, "style")) {
        setOptionBits(button, &FXMenuButton::getButtonStyle, &FXMenuButton::setButtonStyle,
                      menuButtonStyleBits, parseFlags(value, menuButtonStyleFlags));
    } else if (isProperty(property, "popup_style")) {
        setOptionBits(button, &FXMenuButton::getPopupStyle, &FXMenuButton::setPopupStyle, menuButtonPopupBits,
                      parseFlags(value, menuButtonStyleFlags));
    }
}

void FXWindowBuilder::setRadioButtonProperty(FXRadioButton* button, const FXString& property,
                                             const FXString& value) {
    if (isProperty(property, "checked")) {
        setCheck(button, value);
    } else if (isProperty(property, "style")) {
        setOptionBits(button, &FXRadioButton::getRadioButtonStyle, &FXRadioButton::setRadioButtonStyle,
                      radioButtonStyleBits, parseFlags(value, radioButtonStyleFlags));
    } else if (isProperty(property, "radio_color")) {
        setIfChanged(button, &FXRadioButton::getRadioColor, &FXRadioButton::setRadioColor, parseColor(value));
    } else if (isProperty(property, "disk_color")) {
        setIfChanged(button, &FXRadioButton::getDiskColor, &FXRadioButton::setDiskColor, parseColor(value));
    }
}

void FXWindowBuilder::setToggleButtonProperty(FXToggleButton* button, const FXString& property,
                                              const FXString& value) {
    if (isProperty(property, "alt_text")) {
        setIfChanged(button, &FXToggleButton::getAltText, &FXToggleButton::setAltText, value);
    } else if (isProperty(property, "alt_icon")) {
        // An icon that cannot be loaded leaves the current one.
        if (FXIcon* icon = loadIcon(value))
            button->setAltIcon(icon);
    } else if (isProperty(property, "state")) {
        bool state = parseBool(value);
        if ((button->getState() != 0) != state)
            button->setState(state, FALSE);
    } else if (isProperty(property, "alt_help")) {
        setIfChanged(button, &FXToggleButton::getAltHelpText, &FXToggleButton::setAltHelpText, value);
    } else if (isProperty(property, "alt_tip")) {
        setIfChanged(button, &FXToggleButton::getAltTipText, &FXToggleButton::setAltTipText, value);
    } else if (isProperty(property, "style")) {
        setOptionBits(button, &FXToggleButton::getToggleStyle, &FXToggleButton::setToggleStyle,
                      toggleStyleBits, parseFlags(value, toggleButtonStyleFlags));
    }
}

void FXWindowBuilder::setTriStateButtonProperty(FXTriStateButton* button, const FXString& property,
                                                const FXString& value) {
    if (isProperty(property, "maybe_test")) {
        setIfChanged(button, &FXTriStateButton::getMaybeText, &FXTriStateButton::setMaybeText, value);
    } else if (isProperty(property, "maybe_icon")) {
        // An icon that cannot be loaded leaves the current one.
        if (FXIcon* icon = loadIcon(value))
            button->setMaybeIcon(icon);
    } else if (isProperty(property, "maybe_help")) {
        setIfChanged(button, &FXTriStateButton::getMaybeHelpText, &FXTriStateButton::setMaybeHelpText, value);
    } else if (isProperty(property, "maybe_tip")) {
        setIfChanged(button, &FXTriStateButton::getMaybeTipText, &FXTriStateButton::setMaybeTipText, value);
    }
}
