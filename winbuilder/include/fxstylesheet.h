/*
 * FXStyleSheet: the style rules that one layout element declares in its
 * `Style` children. The builder keeps one sheet per widget.
 */
#ifndef FXSTYLESHEET_H
#define FXSTYLESHEET_H

#include <fx.h>
#include <tinyxml2.h>

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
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
/// the same property (compared exactly) in place. It searches the list: a
/// long run of merges uses FXSetterMerge.
void mergeSetter(FXStyleSetterList& list, const FXStyleSetter& setter);

/// Setters merged as mergeSetter merges them, in constant time each. It
/// refers to the setters it is given instead of copying them: they must stay
/// in place while it is used.
class FXSetterMerge {
  public:
    /// One property: the setter that first set it gives its type and its
    /// place, the one that last set it its value and inherit flag.
    struct Entry {
        const FXStyleSetter* first;
        const FXStyleSetter* last;
    };

    void merge(const FXStyleSetter& setter) { merge(Entry{&setter, &setter}); }
    void merge(const Entry& entry);
    void merge(const FXStyleSetterList& setters);
    void merge(const FXSetterMerge& other);

    /// Makes room for this many properties.
    void reserve(size_t count);

    /// The properties in the order they were first set.
    const std::vector<Entry>& entries() const { return merged; }

    /// The merged setters, copied into a list of their own.
    FXStyleSetterList list() const;

  private:
    std::vector<Entry> merged;
    // The place of each property in merged, by its name compared exactly.
    std::unordered_map<std::string_view, size_t> places;
};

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

    /// The rules stored under exactly this type name, or null.
    const FXSetterMerge* find(const FXString& type) const;

  private:
    // Every accepted rule in document order; a deque, so that the merged
    // rules can refer to them while more are added.
    std::deque<FXStyleSetter> parsed;
    // The merged rules by type name, compared exactly.
    std::unordered_map<std::string, FXSetterMerge> rules;
};

#endif
