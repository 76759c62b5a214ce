// Flag keyword tables of the layout language: keywords are compared without
// regard to case, in row order; several keywords may share a value.
#include "fxwindowbuilder.h"

// TabBar style
const FXFlagName tabBarStyleFlags[] = {
    {"TopTabs", 0x0},
    {"BottomTabs", 0x20000},
    {"Sideways", 0x40000},
    {"leftTabs", 0x40000},
    {"RightTabs", 0x60000},
    {"Normal", 0x0},
    {nullptr, 0},
};

// TreeList style (a property, and an attribute read when the list is made); DirSelector style
const FXFlagName treeListStyleFlags[] = {
    {"ExtendedSelect", 0x0},
    {"SingleSelect", 0x100000},
    {"BrowseSelect", 0x200000},
    {"MultipleSelect", 0x300000},
    {"AutoSelect", 0x400000},
    {"ShowLines", 0x800000},
    {"ShowBoxes", 0x1000000},
    {"RootBoxes", 0x2000000},
    {"Normal", 0x0},
    {nullptr, 0},
};

// MenuBar grip (an attribute read when the bar is made)
const FXFlagName menuBarGripFlags[] = {
    {"Single", 0x0},
    {"Double", 0x8000},
    {nullptr, 0},
};

// Label icon_position
const FXFlagName labelIconPositionFlags[] = {
    {"IconUnderText", 0x0},
    {"IconAfterText", 0x80000},
    {"IconBeforeText", 0x100000},
    {"IconAboveText", 0x200000},
    {"IconBelowText", 0x400000},
    {"TextOverIcon", 0x0},
    {"TextAfterIcon", 0x100000},
    {"TextBeforeIcon", 0x80000},
    {"TextAboveIcon", 0x400000},
    {"TextBelowIcon", 0x200000},
    {nullptr, 0},
};

// RealSpinner style
const FXFlagName realSpinnerStyleFlags[] = {
    {"Normal", 0x0},
    {"Cyclic", 0x20000},
    {"NoText", 0x40000},
    {"NoMax", 0x80000},
    {"NoMin", 0x100000},
    {"Log", 0x200000},
    {nullptr, 0},
};

// Frame border; Packer border; Calendar border
const FXFlagName borderFlags[] = {
    {"None", 0x0},
    {"Sunken", 0x1000},
    {"Raised", 0x2000},
    {"Thick", 0x4000},
    {"Groove", 0x4000},
    {"Ridge", 0x7000},
    {"Line", 0x3000},
    {"Normal", 0x5000},
    {nullptr, 0},
};

// RealSlider style
const FXFlagName realSliderStyleFlags[] = {
    {"Horizontal", 0x0},
    {"Vertical", 0x8000},
    {"ArrowUp", 0x10000},
    {"ArrowDown", 0x20000},
    {"ArrowLeft", 0x10000},
    {"ArrowRight", 0x20000},
    {"InsideBar", 0x40000},
    {"TicksTop", 0x80000},
    {"TicksBottom", 0x100000},
    {"TicksLeft", 0x80000},
    {"TicksRight", 0x100000},
    {"Normal", 0x0},
    {nullptr, 0},
};

// FoldingList style
const FXFlagName foldingListStyleFlags[] = {
    {"ExtendedSelect", 0x0},
    {"SingleSelect", 0x100000},
    {"BrowseSelect", 0x200000},
    {"MultipleSelect", 0x300000},
    {"AutoSelect", 0x400000},
    {"ShowLines", 0x800000},
    {"ShowBoxes", 0x1000000},
    {"RootBoxes", 0x2000000},
    {"Normal", 0x0},
    {nullptr, 0},
};

// Splitter style
const FXFlagName splitterStyleFlags[] = {
    {"Horizontal", 0x0},
    {"Vertical", 0x8000},
    {"Reversed", 0x10000},
    {"Tracking", 0x20000},
    {"Normal", 0x0},
    {nullptr, 0},
};

// RangeSlider style
const FXFlagName rangeSliderStyleFlags[] = {
    {"Horizontal", 0x0},
    {"Vertical", 0x8000},
    {"ArrowUp", 0x10000},
    {"ArrowDown", 0x20000},
    {"ArrowLeft", 0x10000},
    {"ArrowRight", 0x20000},
    {"InsideBar", 0x40000},
    {"Normal", 0x0},
    {nullptr, 0},
};

// ColorBar style
const FXFlagName colorBarStyleFlags[] = {
    {"Horizontal", 0x0},
    {"Vertical", 0x8000},
    {nullptr, 0},
};

// TextField style
const FXFlagName textFieldStyleFlags[] = {
    {"Password", 0x80000},
    {"Integer", 0x100000},
    {"Real", 0x200000},
    {"ReadOnly", 0x400000},
    {"EnterOnly", 0x800000},
    {"Limited", 0x1000000},
    {"OverStrike", 0x2000000},
    {"AutoGray", 0x4000000},
    {"AutoHide", 0x8000000},
    {"Normal", 0x5000},
    {nullptr, 0},
};

// Ruler style
const FXFlagName rulerStyleFlags[] = {
    {"Normal", 0x0},
    {"Horizontal", 0x0},
    {"Vertical", 0x8000},
    {"TicksOff", 0x0},
    {"TicksTop", 0x10000},
    {"TicksBottom", 0x20000},
    {"TicksLeft", 0x10000},
    {"TicksRight", 0x20000},
    {"TicksCenter", 0x30000},
    {"Numbers", 0x40000},
    {"Arrow", 0x80000},
    {"Markers", 0x100000},
    {"Metric", 0x0},
    {"English", 0x200000},
    {"MarginAdjust", 0x400000},
    {"AlignCenter", 0x0},
    {"AlignLeft", 0x800000},
    {"AlignRight", 0x1000000},
    {"AlignTop", 0x800000},
    {"AlignBottom", 0x1000000},
    {"AlignStretch", 0x1800000},
    {"AlignNormal", 0x0},
    {nullptr, 0},
};

// SevenSegment style
const FXFlagName sevenSegmentStyleFlags[] = {
    {"Normal", 0x0},
    {"Shadow", 0x80000},
    {nullptr, 0},
};

// ScrollBar style
const FXFlagName scrollBarStyleFlags[] = {
    {"Vertical", 0x0},
    {"Horizontal", 0x20000},
    {"WheelJump", 0x40000},
    {nullptr, 0},
};

// Separator style
const FXFlagName separatorStyleFlags[] = {
    {"None", 0x0},
    {"Groove", 0x8000},
    {"Ridge", 0x10000},
    {"Line", 0x20000},
    {nullptr, 0},
};

// TopWindow decoration
const FXFlagName topWindowDecorationFlags[] = {
    {"None", 0x0},
    {"Title", 0x20000},
    {"Minimize", 0x40000},
    {"Maximize", 0x80000},
    {"Close", 0x100000},
    {"Border", 0x200000},
    {"Shrinkable", 0x400000},
    {"Stretchable", 0x800000},
    {"Resize", 0xC00000},
    {"Menu", 0x1000000},
    {"All", 0x1FE0000},
    {nullptr, 0},
};

// Spinner style
const FXFlagName spinnerStyleFlags[] = {
    {"Normal", 0x0},
    {"Cyclic", 0x20000},
    {"NoText", 0x40000},
    {"NoMax", 0x80000},
    {"NoMin", 0x100000},
    {nullptr, 0},
};

// Button state
const FXFlagName buttonStateFlags[] = {
    {"Up", 0x0},
    {"Down", 0x1},
    {"Engaged", 0x2},
    {"Unchecked", 0x0},
    {"Checked", 0x2},
    {nullptr, 0},
};

// Switcher style
const FXFlagName switcherStyleFlags[] = {
    {"hcollapse", 0x20000},
    {"vcollapse", 0x40000},
    {nullptr, 0},
};

// ToggleButton style
const FXFlagName toggleButtonStyleFlags[] = {
    {"AutoGray", 0x800000},
    {"AutoHide", 0x1000000},
    {"Toolbar", 0x2000000},
    {"KeepState", 0x4000000},
    {"Normal", 0x106000},
    {nullptr, 0},
};

// ComboBox style
const FXFlagName comboBoxStyleFlags[] = {
    {"NoReplace", 0x0},
    {"Replace", 0x20000},
    {"InsertBefore", 0x40000},
    {"InsertAfter", 0x60000},
    {"InsertFirst", 0x80000},
    {"InsertLast", 0xA0000},
    {"Static", 0x100000},
    {"Normal", 0x0},
    {nullptr, 0},
};

// MenuCaption style
const FXFlagName menuCaptionStyleFlags[] = {
    {"AutoGray", 0x8000},
    {"AutoHide", 0x10000},
    {nullptr, 0},
};

// Window layout
const FXFlagName windowLayoutFlags[] = {
    {"Normal", 0x0},
    {"SideTop", 0x0},
    {"SideBottom", 0x1},
    {"SideLeft", 0x2},
    {"SideRight", 0x3},
    {"FillColumn", 0x1},
    {"FillRow", 0x2},
    {"Left", 0x0},
    {"Right", 0x4},
    {"CenterX", 0x8},
    {"FixX", 0xC},
    {"Top", 0x0},
    {"Bottom", 0x10},
    {"CenterY", 0x20},
    {"FixY", 0x30},
    {"DockSame", 0x0},
    {"DockNext", 0x40},
    {"FixWidth", 0x100},
    {"FixHeight", 0x200},
    {"MinWidth", 0x0},
    {"MinHeight", 0x0},
    {"FillX", 0x400},
    {"FillY", 0x800},
    {"Fill", 0xC00},
    {"Explicit", 0x33C},
    {nullptr, 0},
};

// FileSelector select_mode
const FXFlagName fileSelectorSelectModeFlags[] = {
    {"Any", 0x0},
    {"Existing", 0x1},
    {"Multiple", 0x2},
    {"MultipleAll", 0x3},
    {"Directory", 0x4},
    {nullptr, 0},
};

// Table style
const FXFlagName tableStyleFlags[] = {
    {"ColSizable", 0x100000},
    {"RowSizable", 0x200000},
    {"NoColSelect", 0x400000},
    {"NoRowSelect", 0x800000},
    {"ReadOnly", 0x1000000},
    {nullptr, 0},
};

// BitmapView alignment
const FXFlagName bitmapViewAlignmentFlags[] = {
    {"Normal", 0x0},
    {"CenterX", 0x0},
    {"Left", 0x100000},
    {"Right", 0x200000},
    {"CenterY", 0x0},
    {"Top", 0x400000},
    {"Bottom", 0x800000},
    {nullptr, 0},
};

// FourSplitter style
const FXFlagName fourSplitterStyleFlags[] = {
    {"Tracking", 0x8000},
    {"Vertical", 0x10000},
    {"Horizontal", 0x0},
    {"Normal", 0x0},
    {nullptr, 0},
};

// CalendarView style; Calendar style
const FXFlagName calendarViewStyleFlags[] = {
    {"BrowseSelect", 0x0},
    {"SingleSelect", 0x100000},
    {"WeekNumbers", 0x200000},
    {"Static", 0x400000},
    {"HideOther", 0x800000},
    {nullptr, 0},
};

// Text style
const FXFlagName textStyleFlags[] = {
    {"ReadOnly", 0x100000},
    {"WordWrap", 0x200000},
    {"OverStrike", 0x400000},
    {"FixedWrap", 0x800000},
    {"NoTabs", 0x1000000},
    {"AutoIndent", 0x2000000},
    {"ShowActive", 0x4000000},
    {nullptr, 0},
};

// Packer packing
const FXFlagName packerPackingFlags[] = {
    {"Normal", 0x0},
    {"UniformHeight", 0x8000},
    {"UniformWidth", 0x10000},
    {nullptr, 0},
};

// Knob style
const FXFlagName knobStyleFlags[] = {
    {"Needle", 0x0},
    {"Dot", 0x8000},
    {"Ticks", 0x10000},
    {"Indicator", 0x20000},
    {"Normal", 0x10000},
    {nullptr, 0},
};

// IconList style
const FXFlagName iconListStyleFlags[] = {
    {"ExtendedSelect", 0x0},
    {"SingleSelect", 0x100000},
    {"BrowseSelect", 0x200000},
    {"MultipleSelect", 0x300000},
    {"AutoSize", 0x400000},
    {"Detailed", 0x0},
    {"MiniIcons", 0x800000},
    {"BigIcons", 0x1000000},
    {"Rows", 0x0},
    {"Columns", 0x2000000},
    {"Normal", 0x0},
    {nullptr, 0},
};

// CheckButton style
const FXFlagName checkButtonStyleFlags[] = {
    {"AutoGray", 0x800000},
    {"AutoHide", 0x1000000},
    {"Plus", 0x2000000},
    {"Normal", 0x100000},
    {nullptr, 0},
};

// MenuButton style; MenuButton popup_style
const FXFlagName menuButtonStyleFlags[] = {
    {"AutoGray", 0x800000},
    {"AutoHide", 0x1000000},
    {"Toolbar", 0x2000000},
    {"Down", 0x0},
    {"Up", 0x4000000},
    {"Left", 0x8000000},
    {"Right", 0xC000000},
    {"NoArrows", 0x10000000},
    {"AttachLeft", 0x0},
    {"AttachTop", 0x0},
    {"AttachRight", 0x20000000},
    {"AttachBottom", 0x20000000},
    {"AttchCenter", 0x40000000},
    {"AttachBoth", 0x60000000},
    {nullptr, 0},
};

// ProgressBar style
const FXFlagName progressBarStyleFlags[] = {
    {"Horizontal", 0x0},
    {"Vertical", 0x8000},
    {"Percentage", 0x10000},
    {"Dial", 0x20000},
    {"Normal", 0x5000},
    {nullptr, 0},
};

// Dial style
const FXFlagName dialStyleFlags[] = {
    {"Vertical", 0x0},
    {"Horizontal", 0x8000},
    {"Cyclic", 0x10000},
    {"HasNotch", 0x20000},
    {"Normal", 0x0},
    {nullptr, 0},
};

// DirSelector match_mode; FileSelector match_mode
const FXFlagName dirSelectorMatchModeFlags[] = {
    {"PathName", 0x1},
    {"NoEscape", 0x2},
    {"DotFile", 0x4},
    {"LeadDir", 0x8},
    {"CaseFold", 0x10},
    {nullptr, 0},
};

// Matrix style
const FXFlagName matrixStyleFlags[] = {
    {"ByRows", 0x0},
    {"ByColumns", 0x20000},
    {nullptr, 0},
};

// ImageView alignment
const FXFlagName imageViewAlignmentFlags[] = {
    {"Normal", 0x0},
    {"CenterX", 0x0},
    {"Left", 0x100000},
    {"Right", 0x200000},
    {"CenterY", 0x0},
    {"Top", 0x400000},
    {"Bottom", 0x800000},
    {nullptr, 0},
};

// RadioButton style
const FXFlagName radioButtonStyleFlags[] = {
    {"AutoGray", 0x800000},
    {"AutoHide", 0x1000000},
    {"Normal", 0x100000},
    {nullptr, 0},
};

// List style
const FXFlagName listStyleFlags[] = {
    {"ExtendedSelect", 0x0},
    {"SingleSelect", 0x100000},
    {"BrowseSelect", 0x200000},
    {"MultipleSelect", 0x300000},
    {"AutoSelect", 0x400000},
    {"Normal", 0x0},
    {nullptr, 0},
};

// Slider style
const FXFlagName sliderStyleFlags[] = {
    {"Horizontal", 0x0},
    {"Vertical", 0x8000},
    {"ArrowUp", 0x10000},
    {"ArrowDown", 0x20000},
    {"ArrowLeft", 0x10000},
    {"ArrowRight", 0x20000},
    {"InsideBar", 0x40000},
    {"TicksTop", 0x80000},
    {"TicksBottom", 0x100000},
    {"TicksLeft", 0x80000},
    {"TicksRight", 0x100000},
    {"Normal", 0x0},
    {nullptr, 0},
};

// ArrowButton style
const FXFlagName arrowButtonStyleFlags[] = {
    {"None", 0x0},
    {"Up", 0x80000},
    {"Down", 0x100000},
    {"Left", 0x200000},
    {"Right", 0x400000},
    {"Auto", 0x800000},
    {"Repeat", 0x1000000},
    {"AutoGray", 0x2000000},
    {"AutoHide", 0x4000000},
    {"Toolbar", 0x8000000},
    {"Normal", 0x86000},
    {nullptr, 0},
};

// Header style
const FXFlagName headerStyleFlags[] = {
    {"Button", 0x8000},
    {"Horizontal", 0x0},
    {"Vertical", 0x10000},
    {"Tracking", 0x20000},
    {"Resize", 0x40000},
    {"Normal", 0x5000},
    {nullptr, 0},
};

// ToolBarTab style
const FXFlagName toolBarTabStyleFlags[] = {
    {"Horizontal", 0x0},
    {"Vertical", 0x8000},
    {nullptr, 0},
};

// Gauge style
const FXFlagName gaugeStyleFlags[] = {
    {"Normal", 0x0},
    {"PivotCenter", 0x8000},
    {"PivotInside", 0x10000},
    {"Elliptical", 0x20000},
    {"Cyclic", 0x40000},
    {nullptr, 0},
};

// ImageFrame justify; SevenSegment justify; ArrowButton justify; BitmapFrame justify; Label justify; TextField justify; ComboBox justify
const FXFlagName justifyFlags[] = {
    {"Normal", 0x0},
    {"CenterX", 0x0},
    {"Left", 0x8000},
    {"Right", 0x10000},
    {"HorizontalApart", 0x18000},
    {"CenterY", 0x0},
    {"Top", 0x20000},
    {"Bottom", 0x40000},
    {"VerticalApart", 0x60000},
    {nullptr, 0},
};

// Button style
const FXFlagName buttonStyleFlags[] = {
    {"AutoGray", 0x800000},
    {"AutoHide", 0x1000000},
    {"Toolbar", 0x2000000},
    {"Default", 0x4000000},
    {"Initial", 0x8000000},
    {"Normal", 0x106000},
    {nullptr, 0},
};

// FourSplitter expanded
const FXFlagName fourSplitterExpandedFlags[] = {
    {"None", 0x0},
    {"TopLeft", 0x1},
    {"TopRight", 0x2},
    {"BottomLeft", 0x4},
    {"BottomRight", 0x8},
    {"Top", 0x3},
    {"Bottom", 0xC},
    {"Left", 0x5},
    {"Right", 0xA},
    {"Criss", 0x6},
    {"Cross", 0x9},
    {"All", 0xF},
    {nullptr, 0},
};

// GroupBox style
const FXFlagName groupBoxStyleFlags[] = {
    {"TitleLeft", 0x0},
    {"TitleCenter", 0x20000},
    {"TitleRight", 0x40000},
    {"Normal", 0x0},
    {nullptr, 0},
};
