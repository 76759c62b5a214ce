/*
 * FXWindowBuilder: the layout document that a window owns for its whole life.
 *
 * It finds a layout file in the resources folder beside the program (a copy
 * in a subfolder named after the user's locale wins), parses it, turns it
 * into a FOX widget tree inside the window, gives every widget that carries
 * an `id` attribute a message id and a name, and afterwards maps names to
 * widgets and widgets back to names.
 *
 * Everything runs on the thread that builds the windows; nothing is locked.
 */
#ifndef FXWINDOWBUILDER_H
#define FXWINDOWBUILDER_H

#include <fx.h>
#include <tinyxml2.h>

#include <functional>
#include <list>
#include <map>
#include <unordered_map>
#include <vector>

namespace FX {
class FXCalendar;
class FXCalendarView;
class FXConsole;
class FXGauge;
class FXRangeSlider;
}  // namespace FX

class FXWindowBuilder;
class FXStyleSheet;
struct FXStyleClass;
struct FXStyleSetter;
struct FXHeldOrder;
typedef std::vector<FXStyleSetter> FXStyleSetterList;

/// A named widget: the message id it was given and the widget itself.
struct FXWidgetEntry {
    FXint id;
    FXWindow* widget;
};

/// A property that can only be applied once the window is created (its
/// native windows, or a widget's children, exist).
struct FXDeferredProperty {
    FXWindow* widget;
    FXString property;
    FXString value;
};

/// One keyword of a flag table; a table ends with a row whose name is null.
struct FXFlagName {
    const char* name;
    FXuint value;
};

/// Optional factory for element names that the builder does not know.
class FXWidgetFactory {
public:
    virtual ~FXWidgetFactory();
    /// Creates the element's widget in parent, or returns null to create nothing.
    virtual FXWindow* create(FXComposite* parent, const tinyxml2::XMLElement* element,
                             FXWindowBuilder* builder) = 0;
};

/// Walks a layout document and creates one widget per element.
class FXWindowBuilderVisitor : public tinyxml2::XMLVisitor {
public:
    FXWindowBuilderVisitor(FXWindowBuilder* builder, FXComposite* firstParent);
    virtual ~FXWindowBuilderVisitor();

    using tinyxml2::XMLVisitor::VisitEnter;
    using tinyxml2::XMLVisitor::VisitExit;
    virtual bool VisitEnter(const tinyxml2::XMLElement& element,
                            const tinyxml2::XMLAttribute* firstAttribute);
    virtual bool VisitExit(const tinyxml2::XMLElement& element);

private:
    FXWindowBuilder* builder;
    FXComposite* currentParent;
    std::vector<FXWindow*> created;
};

/// Names compared byte by byte, case-sensitively.
struct FXWidgetNameLess {
    bool operator()(const FXString& a, const FXString& b) const { return compare(a, b) < 0; }
};

class FXWindowBuilder {
public:
    FXWindowBuilder();
    ~FXWindowBuilder();

    FXWindowBuilder(const FXWindowBuilder&) = delete;
    FXWindowBuilder& operator=(const FXWindowBuilder&) = delete;

    void init(FXApp* app, FXObject* target, FXint idBase);
    void setBasePath(const FXString& path);
    FXString resolvePath(const FXString& name) const;
    bool load(const char* fileName);
    FXString errorText() const;
    bool build(FXTopWindow* window);
    void applyDeferredProperties();
    FXString nameOf(FXObject* widget) const;

    template <class T>
    bool findWidget(const FXString& name, T*& out) const {
        out = nullptr;
        auto it = widgets.find(name);
        if (it == widgets.end() || it->second.widget == nullptr) return false;
        out = dynamic_cast<T*>(it->second.widget);
        return true;
    }

    void log(FXint level, const char* format, ...) FX_PRINTF(3, 4);

    /// Installs a factory for unknown element names; with owned set the
    /// builder deletes it (and deletes any owned factory it replaces).
    void setCustomFactory(FXWidgetFactory* factory, bool owned);

    // Layout language.
    FXWindow* createWidget(FXComposite* parent, const tinyxml2::XMLElement* element, bool& descend);
    FXWindow* createMenuBar(FXComposite* parent, const tinyxml2::XMLElement* element);
    FXWindow* createShutter(FXComposite* parent, const tinyxml2::XMLElement* element);
    FXWindow* createTreeList(FXComposite* parent, const tinyxml2::XMLElement* element);
    void createTreeItem(FXTreeList* list, FXTreeItem* parentItem, const tinyxml2::XMLElement* element);
    void createColorItem(FXComposite* parent, const tinyxml2::XMLElement* element);
    void setItemIcon(FXList* list, FXint index, const tinyxml2::XMLElement* element);
    // Menu panes and popups of the layout, owned by the window that owns the
    // popups and freed with the builder.
    FXMenuPane* makeMenuPane(FXComposite* parent);
    FXPopup* makePopup(FXComposite* parent);
    static FXString headerText(const tinyxml2::XMLElement* element, bool convertEscapes);

    // Styles: sets the properties of one widget from the style sheets and the
    // element's attributes. A null className means the element's own name.
    void applyStyle(FXWindow* widget, const tinyxml2::XMLElement* element, const char* className);
    FXStyleSetterList collectSheetSetters(FXWindow* widget, const FXString& typeName) const;
    FXStyleSetterList collectClassSetters(FXWindow* widget, const FXStyleClass* cls) const;
    FXStyleSetterList collectInlineSetters(const FXStyleClass* cls, const tinyxml2::XMLElement* element);

    // Property setters, one per style class that has properties of its own;
    // applyStyle calls them with the widget viewed as the class's FOX class
    // and the unescaped value.
    void setWindowProperty(FXWindow* widget, const FXString& property, const FXString& value);
    void setWindowRect(FXWindow* widget, const FXString& value);
    void setFrameProperty(FXFrame* widget, const FXString& property, const FXString& value);
    void setMenuCaptionProperty(FXMenuCaption* widget, const FXString& property, const FXString& value);
    void setScrollBarProperty(FXScrollBar* widget, const FXString& property, const FXString& value);
    void setFourSplitterProperty(FX4Splitter* widget, const FXString& property, const FXString& value);
    void setPackerProperty(FXPacker* widget, const FXString& property, const FXString& value);
    void setSevenSegmentProperty(FX7Segment* widget, const FXString& property, const FXString& value);
    void setArrowButtonProperty(FXArrowButton* widget, const FXString& property, const FXString& value);
    void setBitmapFrameProperty(FXBitmapFrame* widget, const FXString& property, const FXString& value);
    void setColorBarProperty(FXColorBar* widget, const FXString& property, const FXString& value);
    void setColorRingProperty(FXColorRing* widget, const FXString& property, const FXString& value);
    void setColorWellProperty(FXColorWell* widget, const FXString& property, const FXString& value);
    void setColorWheelProperty(FXColorWheel* widget, const FXString& property, const FXString& value);
    void setDialProperty(FXDial* widget, const FXString& property, const FXString& value);
    void setHeaderProperty(FXHeader* widget, const FXString& property, const FXString& value);
    void setKnobProperty(FXKnob* widget, const FXString& property, const FXString& value);
    void setLabelProperty(FXLabel* widget, const FXString& property, const FXString& value);
    void setProgressBarProperty(FXProgressBar* widget, const FXString& property, const FXString& value);
    void setRealSliderProperty(FXRealSlider* widget, const FXString& property, const FXString& value);
    void setRulerProperty(FXRuler* widget, const FXString& property, const FXString& value);
    void setSliderProperty(FXSlider* widget, const FXString& property, const FXString& value);
    void setStatusLineProperty(FXStatusLine* widget, const FXString& property, const FXString& value);
    void setTextFieldProperty(FXTextField* widget, const FXString& property, const FXString& value);
    void setToolBarTabProperty(FXToolBarTab* widget, const FXString& property, const FXString& value);
    // Composites, buttons, lists and text views.
    void setComboBoxProperty(FXComboBox* widget, const FXString& property, const FXString& value);
    void setDirSelectorProperty(FXDirSelector* widget, const FXString& property, const FXString& value);
    void setFileSelectorProperty(FXFileSelector* widget, const FXString& property, const FXString& value);
    void setGroupBoxProperty(FXGroupBox* widget, const FXString& property, const FXString& value);
    void setListBoxProperty(FXListBox* widget, const FXString& property, const FXString& value);
    void setMatrixProperty(FXMatrix* widget, const FXString& property, const FXString& value);
    void setRealSpinnerProperty(FXRealSpinner* widget, const FXString& property, const FXString& value);
    void setSpinnerProperty(FXSpinner* widget, const FXString& property, const FXString& value);
    void setTreeListBoxProperty(FXTreeListBox* widget, const FXString& property, const FXString& value);
    void setButtonProperty(FXButton* widget, const FXString& property, const FXString& value);
    void setCheckButtonProperty(FXCheckButton* widget, const FXString& property, const FXString& value);
    void setMenuButtonProperty(FXMenuButton* widget, const FXString& property, const FXString& value);
    void setRadioButtonProperty(FXRadioButton* widget, const FXString& property, const FXString& value);
    void setToggleButtonProperty(FXToggleButton* widget, const FXString& property, const FXString& value);
    void setTriStateButtonProperty(FXTriStateButton* widget, const FXString& property, const FXString& value);
    void setBitmapViewProperty(FXBitmapView* widget, const FXString& property, const FXString& value);
    void setFoldingListProperty(FXFoldingList* widget, const FXString& property, const FXString& value);
    void setIconListProperty(FXIconList* widget, const FXString& property, const FXString& value);
    void setListProperty(FXList* widget, const FXString& property, const FXString& value);
    void setTableProperty(FXTable* widget, const FXString& property, const FXString& value);
    void setTextProperty(FXText* widget, const FXString& property, const FXString& value);
    void setTreeListProperty(FXTreeList* widget, const FXString& property, const FXString& value);
    // The widgets FOX 1.6 lacks, made by foxcompat.
    void setCalendarViewProperty(FX::FXCalendarView* widget, const FXString& property, const FXString& value);
    void setGaugeProperty(FX::FXGauge* widget, const FXString& property, const FXString& value);
    void setRangeSliderProperty(FX::FXRangeSlider* widget, const FXString& property, const FXString& value);
    void setCalendarProperty(FX::FXCalendar* widget, const FXString& property, const FXString& value);
    void setConsoleProperty(FX::FXConsole* widget, const FXString& property, const FXString& value);

    // Values, images and icons.
    FXFont* parseFont(const FXString& text);
    FXColor parseColor(const FXString& text);
    FXRectangle parseRect(const FXString& text);
    FXuint parseFlags(const FXString& text, const FXFlagName* table);
    FXImage* loadImage(const FXString& fileName);
    FXIcon* makeIcon(const FXString& extension);
    FXIcon* loadIcon(const FXString& fileName);
    bool readImageFile(FXImage* image, const FXString& fileName);

    /// Records a property that applyDeferredProperties applies later.
    void deferProperty(FXWindow* widget, const FXString& property, const FXString& value);

    // Plain state, read by the windows and their tests.
    FXint verbosity;
    const FXString& locale() const { return localeName; }
    const FXString& resourceFolder() const { return basePath; }
    const FXString& lastError() const { return errorMessage; }
    FXint lastId() const { return idCounter; }
    FXWindow* popupOwner() const { return topWindow; }
    tinyxml2::XMLDocument& layout() { return document; }
    const std::map<FXString, FXWidgetEntry, FXWidgetNameLess>& namedWidgets() const { return widgets; }
    const std::list<FXDeferredProperty>& deferred() const { return deferredProperties; }
    /// True while "show_menu" entries wait for their window's first show.
    bool menusAwaitShow() const { return !menusAwaitingShow.empty(); }
    const std::map<FXWindow*, FXStyleSheet*>& sheets() const { return styleSheets; }

private:
    friend class FXWindowBuilderVisitor;

    class FirstShowChore;

    void registerStyleSheet(FXWindow* widget, const tinyxml2::XMLElement* element);
    // The properties of a knob or slider that decide how many ticks it
    // paints (and its value, which its range clamps), as a layout gives
    // them: the last of each. While a layout is built they are held and set
    // together once it is built, so that their order in the layout and its
    // style sheets does not change what the layout gives.
    struct HeldTicks {
        enum : unsigned { STYLE = 1, RANGE = 2, TICK_DELTA = 4, INCREMENT = 8, VALUE = 16 };
        unsigned given = 0;
        FXString style, range, tickDelta, increment, value;
    };
    // Holds the property when the layout is being built and it is one of
    // those; false when the caller sets it now.
    bool holdTicks(FXWindow* widget, const FXString& property, const FXString& value, bool hasIncrement);
    // The properties of the other ranged widgets that depend on each other
    // (a range and the value it clamps, a total and the progress in it), as
    // a layout gives them: the last of each, held while the layout is built
    // and set once it is built in the order the class's list gives them.
    struct HeldInOrder {
        const FXHeldOrder* order; // the class's list and its setter
        unsigned given = 0;       // bit i: the list's property i was given
        std::vector<FXString> values;
    };
    // Holds the property when the layout is being built and the list names
    // it; false when the caller sets it now.
    bool holdInOrder(FXWindow* widget, const FXString& property, const FXString& value,
                     const FXHeldOrder& order);
    // Sets what holdTicks and holdInOrder held, widget by widget in the
    // order first held.
    void applyHeld();
    // All of a widget's held properties at once when what they make
    // together can be painted; otherwise one at a time, style, increment,
    // spacing, range, each checked against the others as they then stand
    // and refused with a line in the log when it does not fit. The value
    // comes last.
    void applyHeldKnob(FXKnob* knob, const HeldTicks& held);
    void applyHeldSlider(FXSlider* slider, const HeldTicks& held);
    void applyHeldRealSlider(FXRealSlider* slider, const HeldTicks& held);
    // Sets the `given` held properties one after another, in the order above.
    static void setOneAtATime(const HeldTicks& held, unsigned given,
                              const std::function<void(const char*, const FXString&)>& set);
    // What the two above share; `set` is the builder's setter of the class.
    template <class Slider, class T, class Set>
    void applyHeldSliderTicks(Slider* slider, const HeldTicks& held, T (*read)(const FXString&),
                              void (*applyRangeTo)(Slider*, const FXString&), const FXFlagName* styleFlags,
                              Set set);
    // Pops a box's list up or down as a deferred "show_menu" entry says.
    void showMenu(const FXDeferredProperty& entry);
    // Pops up the lists of the boxes whose window has been shown since
    // applyDeferredProperties; the others stay down.
    void showMenusOfShownWindows();
    FXWindow* ownerForPopups(FXComposite* parent) const;
    void keep(FXId* object);
    void keepShell(FXWindow* shell);
    void release(FXId* object);
    // A copy of a text that a widget keeps by pointer (a text field's
    // delimiters), living as long as the builder.
    const FXchar* keepText(const FXString& text);

    tinyxml2::XMLDocument document;
    FXWidgetFactory* customFactory;
    bool factoryOwned;
    FXWindow* topWindow;
    FXString basePath;
    FXApp* app;
    FXObject* target;
    FXint idCounter;
    FXString localeName;
    std::map<FXString, FXWidgetEntry, FXWidgetNameLess> widgets;
    std::map<FXWindow*, FXStyleSheet*> styleSheets;
    std::list<FXDeferredProperty> deferredProperties;
    // Held while the layout is built (holdTicks), in the order first held.
    std::vector<std::pair<FXWindow*, HeldTicks>> heldTicks;
    std::vector<std::pair<FXWindow*, HeldInOrder>> heldInOrder;
    // Where each widget's entry lies in the list above it.
    std::unordered_map<FXWindow*, size_t> heldTicksAt, heldInOrderAt;
    FXString errorMessage;

    // The window passed to build: owner of popups when topWindow is null.
    FXWindow* builtWindow;
    // True while build walks the layout.
    bool building;
    // "show_menu" entries whose box exists but whose window was not shown
    // yet, and the chore that pops them up at the application's next idle
    // moment (null until needed).
    std::list<FXDeferredProperty> menusAwaitingShow;
    FirstShowChore* firstShowChore;
    // Fonts, images and icons made from layout values, freed with the builder.
    std::vector<FXId*> ownedResources;
    // Popups, menu panes and tool-bar shells: FOX hangs them under the root
    // window, not under their owner, so the builder frees them itself.
    std::vector<FXWindow*> ownedShells;
    // Texts that widgets point to; a list, so that no copy ever moves.
    std::list<FXString> keptTexts;
};

// Text of an element: the attribute "text", else its first child when that
// is text; escapes converted.
FXString captionText(const tinyxml2::XMLElement* element);

// Value syntaxes of the layout language.
FXint parseInt(const FXString& text);
// Unsigned: a negative number or one above 32 bits gives 4294967295.
FXuint parseUInt(const FXString& text);
bool parseBool(const FXString& text);
FXdouble parseReal(const FXString& text);
bool parseIntPair(const FXString& text, FXint out[2]);
void parseQuad(const FXString& text, FXint out[4]);
bool parseDate(const FXString& text, FXDate& out);
FXint parseWeekday(const FXString& text);

// Locale names and paths. The separator is the one of the platform for real
// files; Windows-style paths are handled with '\\'.
FXString cutAtLastDash(const FXString& text);
bool isAbsolutePath(const FXString& path);
FXString pathDirectory(const FXString& path, FXchar separator);
FXString pathName(const FXString& path, FXchar separator);
FXString composeBasePath(const FXString& path, const FXString& programFolder, FXchar separator);
std::vector<FXString> localeCandidates(const FXString& path, const FXString& locale, FXchar separator);

// Flag keyword tables.
extern const FXFlagName tabBarStyleFlags[];
extern const FXFlagName treeListStyleFlags[];
extern const FXFlagName menuBarGripFlags[];
extern const FXFlagName labelIconPositionFlags[];
extern const FXFlagName realSpinnerStyleFlags[];
extern const FXFlagName borderFlags[];
extern const FXFlagName realSliderStyleFlags[];
extern const FXFlagName foldingListStyleFlags[];
extern const FXFlagName splitterStyleFlags[];
extern const FXFlagName rangeSliderStyleFlags[];
extern const FXFlagName colorBarStyleFlags[];
extern const FXFlagName textFieldStyleFlags[];
extern const FXFlagName rulerStyleFlags[];
extern const FXFlagName sevenSegmentStyleFlags[];
extern const FXFlagName scrollBarStyleFlags[];
extern const FXFlagName separatorStyleFlags[];
extern const FXFlagName topWindowDecorationFlags[];
extern const FXFlagName spinnerStyleFlags[];
extern const FXFlagName buttonStateFlags[];
extern const FXFlagName switcherStyleFlags[];
extern const FXFlagName toggleButtonStyleFlags[];
extern const FXFlagName comboBoxStyleFlags[];
extern const FXFlagName menuCaptionStyleFlags[];
extern const FXFlagName windowLayoutFlags[];
extern const FXFlagName fileSelectorSelectModeFlags[];
extern const FXFlagName tableStyleFlags[];
extern const FXFlagName bitmapViewAlignmentFlags[];
extern const FXFlagName fourSplitterStyleFlags[];
extern const FXFlagName calendarViewStyleFlags[];
extern const FXFlagName textStyleFlags[];
extern const FXFlagName packerPackingFlags[];
extern const FXFlagName knobStyleFlags[];
extern const FXFlagName iconListStyleFlags[];
extern const FXFlagName checkButtonStyleFlags[];
extern const FXFlagName menuButtonStyleFlags[];
extern const FXFlagName progressBarStyleFlags[];
extern const FXFlagName dialStyleFlags[];
extern const FXFlagName dirSelectorMatchModeFlags[];
extern const FXFlagName matrixStyleFlags[];
extern const FXFlagName imageViewAlignmentFlags[];
extern const FXFlagName radioButtonStyleFlags[];
extern const FXFlagName listStyleFlags[];
extern const FXFlagName sliderStyleFlags[];
extern const FXFlagName arrowButtonStyleFlags[];
extern const FXFlagName headerStyleFlags[];
extern const FXFlagName toolBarTabStyleFlags[];
extern const FXFlagName gaugeStyleFlags[];
extern const FXFlagName justifyFlags[];
extern const FXFlagName buttonStyleFlags[];
extern const FXFlagName fourSplitterExpandedFlags[];
extern const FXFlagName groupBoxStyleFlags[];

#endif
