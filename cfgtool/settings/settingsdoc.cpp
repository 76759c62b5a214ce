/*
 * Reads and writes settings values held as element text in a tinyxml2 document. Lookups walk down
 * from the root element, creating missing elements along the way, so later writes always have a
 * target. Readers treat an absent element, or a first child that is not text, as empty text.
 * Writers replace all of an element's children with one text node made by its document, so an
 * ElementRef needs both pointers.
 */
#include "settingsdoc.h"

#include "log.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;
using tinyxml2::XMLNode;
using tinyxml2::XMLPrinter;
using tinyxml2::XMLText;

namespace {

// Only the first child counts: an element whose first child is a comment reads as empty text.
const char* textOf(const XMLElement* element) {
    if (element == nullptr)
        return "";
    const XMLNode* first = element->FirstChild();
    const XMLText* text = first != nullptr ? first->ToText() : nullptr;
    if (text == nullptr || text->Value() == nullptr)
        return "";
    return text->Value();
}

// Nothing changes unless both pointers are set; otherwise every existing child, text or element,
// is dropped before the new text is added.
void replaceText(ElementRef ref, const char* text) {
    if (ref.element == nullptr || ref.document == nullptr)
        return;
    ref.element->DeleteChildren();
    ref.element->InsertEndChild(ref.document->NewText(text));
}

} // namespace

// The names after `name` must end with a null pointer. The walk starts at the root element, so the
// root's own name is never matched. A null document, or one with no root, is logged and gives
// null.
XMLElement* findOrCreateElement(XMLDocument* document, const char* name, ...) {
    XMLElement* current = document != nullptr ? document->FirstChildElement() : nullptr;
    if (current == nullptr) {
        logMessage(LOG_ERROR, "settings document has no root element\n");
        return nullptr;
    }
    va_list names;
    va_start(names, name);
    // Each step takes the first child with that name; for example ("Pen", "Pressure", nullptr)
    // under root R yields R/Pen/Pressure, creating Pen and then Pressure if they are missing.
    for (const char* part = name; part != nullptr; part = va_arg(names, const char*)) {
        XMLElement* child = current->FirstChildElement(part);
        if (child == nullptr) {
            logMessage(LOG_WARNING, "%s element not found, create one\n", part);
            // A created element starts with an empty text child and is appended after its parent's
            // existing children.
            child = document->NewElement(part);
            child->InsertEndChild(document->NewText(""));
            current->InsertEndChild(child);
        }
        current = child;
    }
    va_end(names);
    return current;
}

// A single name: the element is a direct child of the root, created if missing.
ElementRef settingElement(tinyxml2::XMLDocument* document, const char* name) {
    return {findOrCreateElement(document, name, nullptr), document};
}

FXString elementText(ElementRef ref) {
    return FXString(textOf(ref.element));
}

// Leading spaces and a sign are accepted and parsing stops at the first non-digit, so "-12px"
// gives -12, "3000000000" gives INT_MAX, and text with no digits gives 0.
int saturatedIntValue(const char* text) {
    // strtoll is 64-bit here as on every platform and saturates itself; the
    // value is then held to the 32-bit range.
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// A missing element, or content that is not text, reads as 0.
int elementIntValue(ElementRef ref) {
    return saturatedIntValue(textOf(ref.element));
}

// Only "true" in any letter case counts; "1", "yes" or empty text read as false.
bool elementBoolValue(ElementRef ref) {
    return comparecase(FXString(textOf(ref.element)), "true") == 0;
}

// The capitalised words read back as expected through elementBoolValue's case-blind compare.
void setElementBool(ElementRef ref, bool value) {
    replaceText(ref, value ? "True" : "False");
}

void setElementInt(ElementRef ref, int value) {
    // The longest int, -2147483648, needs 12 bytes with its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    replaceText(ref, text);
}

void setElementText(ElementRef ref, const FXString& value) {
    replaceText(ref, value.text());
}

FXString documentText(XMLDocument* document) {
    if (document == nullptr)
        return FXString();
    // With no file, the printer builds the text in its own buffer, and compact mode off keeps line
    // breaks and indentation; the FXString copies that buffer before the printer is destroyed.
    XMLPrinter printer(nullptr, false);
    document->Print(&printer);
    return FXString(printer.CStr());
}
