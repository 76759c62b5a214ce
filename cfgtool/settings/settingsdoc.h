// Helpers over a settings document (tinyxml2): finding and creating setting
// elements, and reading and writing their text forms.
//
// Text forms: a boolean is written "True" or "False" and reads true exactly
// when its text is "true" in any letter case; an integer is written in
// decimal and read as a decimal number (leading white space and a sign
// allowed, 0 without digits, clamped to the 32-bit range); a text is stored
// as it stands. An element whose first child is not a text node has the
// empty text.
#pragma once

#include <fx.h>
#include <tinyxml2.h>

struct ElementRef {
    tinyxml2::XMLElement* element;
    tinyxml2::XMLDocument* document;
};

// Walks the path of element names (ended by a null pointer) from the
// document's root element, creating each missing element with empty text.
tinyxml2::XMLElement* findOrCreateElement(tinyxml2::XMLDocument* document, const char* name, ...)
    __attribute__((sentinel));

// The integer text form of a plain text: a decimal number after leading white
// space, with an optional sign, clamped to the 32-bit range; 0 without
// digits.
int saturatedIntValue(const char* text);

// The top-level setting `name` of the document, created when missing.
ElementRef settingElement(tinyxml2::XMLDocument* document, const char* name);

FXString elementText(ElementRef ref);
int elementIntValue(ElementRef ref);
bool elementBoolValue(ElementRef ref);

void setElementBool(ElementRef ref, bool value);
void setElementInt(ElementRef ref, int value);
void setElementText(ElementRef ref, const FXString& value);

// The whole document printed in its indented form, as a save writes it.
FXString documentText(tinyxml2::XMLDocument* document);
