/*
 * FXStyleSheet: the style rules that one layout element declares in its
 * `Style` children. The builder keeps one sheet per widget.
 */
#ifndef FXSTYLESHEET_H
#define FXSTYLESHEET_H

#include <fx.h>
#include <tinyxml2.h>

#include <map>
#include <vector>

/// One rule: the type name it was written for, the property as written, the
/// value as the XML parser delivered it (C escapes still in place).
struct FXStyleSetter {
    FXString type;
    FXString property;
    FXString value;
    FXbool inherit;
};

typedef std::vector<FXStyleSetter> FXStyleSetterList;

/// A style class of the layout language: its name, the properties it
/// declares (null-terminated) and its parent (null for a root class).
struct FXStyleClass {
    const char* name;
    const char* const* properties;
    const FXStyleClass* parent;
};

/// The style classes in lookup order; null-terminated.
extern const FXStyleClass* const styleClassTable[];

/// Adds the setter, or replaces the value and inherit flag of the setter of
/// the same property (compared exactly) in place.
void mergeSetter(FXStyleSetterList& list, const FXStyleSetter& setter);

/// The class of cls's chain that declares property (compared without regard
/// to case), or null.
const FXStyleClass* findDeclaringClass(const FXStyleClass* cls, const FXString& property);

class FXStyleSheet {
public:
    FXStyleSheet();
    ~FXStyleSheet();

    FXStyleSheet(const FXStyleSheet&) = delete;
    FXStyleSheet& operator=(const FXStyleSheet&) = delete;

    /// Reads one `Style` element into the sheet; true when it accepted at
    /// least one rule.
    bool parse(const tinyxml2::XMLElement* style);

    /// A copy of the rules stored under exactly this type name.
    FXStyleSetterList settersFor(const FXString& type) const;

private:
    struct TypeLess {
        bool operator()(const FXString& a, const FXString& b) const { return compare(a, b) < 0; }
    };
    std::map<FXString, FXStyleSetterList, TypeLess> rules;
};

#endif
