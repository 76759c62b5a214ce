// Where style sheets and properties meet the widget factory.
//
// Style rules and the per-class property setters are not read yet: a sheet
// accepts no rule (so no widget gets one) and applyStyle sets nothing. The
// factory already calls both at the points where they take effect.
#include "fxstylesheet.h"
#include "fxwindowbuilder.h"

FXStyleSheet::FXStyleSheet() {}

FXStyleSheet::~FXStyleSheet() {}

bool FXStyleSheet::parse(const tinyxml2::XMLElement*) {
    return false;
}

void FXWindowBuilder::applyStyle(FXWindow*, const tinyxml2::XMLElement*, const char*) {}
