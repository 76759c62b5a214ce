// The style classes of the layout language: every layout element's chain of
// classes and the property names each class declares.
//
// Each class stands for the FOX class of the same name with the FX prefix
// (FourSplitter for FX4Splitter, SevenSegment for FX7Segment). TopWindow is
// reachable only as the parent of MainWindow, DialogBox and Wizard, so class
// lookup by element name never finds it.
#include "fxstylesheet.h"

namespace {

// Some names are spelled the way layout files have always written them
// ("start_angel", "maybe_test").
const char* const windowProperties[] = {"id",           "x",       "y",     "width",    "height", "rect",
                                        "layout",       "bgcolor", "shape", "disabled", "show",   "hide",
                                        "enable_wheel", nullptr};
// Root of almost every chain: all classes but ListItem and ColorItem reach Window, so a Style
// targeting Window reaches every such widget. Any name added in this file must start with a
// lower-case letter, or a property written with an ASCII first letter never matches it. An id
// attribute is dropped by collectInlineSetters before lookup, so id arrives here only from a sheet
// Setter.
const FXStyleClass windowClass = {"Window", windowProperties, nullptr};

const char* const calendarViewProperties[] = {
    "current_date",       "current_month", "first_day",      "style",       "title_color",
    "title_bgcolor",      "day_color",     "otherday_color", "today_color", "weekend_color",
    "otherweekend_color", "font",          nullptr};
// CalendarView hangs straight from Window, not Frame, so its elements are offered no border or
// padding names.
const FXStyleClass calendarViewClass = {"CalendarView", calendarViewProperties, &windowClass};

const char* const canvasProperties[] = {nullptr};
// Declares nothing; a Canvas element accepts only Window's names.
const FXStyleClass canvasClass = {"Canvas", canvasProperties, &windowClass};

const char* const dragCornerProperties[] = {"hilite_color", "shadow_color", nullptr};
// Both colors are handled by setDragCorner in style.cpp.
const FXStyleClass dragCornerClass = {"DragCorner", dragCornerProperties, &windowClass};

const char* const frameProperties[] = {"border",        "padding",        "padding_left", "padding_top",
                                       "padding_right", "padding_bottom", "hilite_color", "shadow_color",
                                       "border_color",  "base_color",     nullptr};
// Parent of most simple controls; its names go to the Frame row of the dispatch table for any
// class whose chain passes through here.
const FXStyleClass frameClass = {"Frame", frameProperties, &windowClass};

const char* const menuCaptionProperties[] = {"text",         "icon",        "font",          "style",
                                             "text_color",   "sel_bgcolor", "sel_textcolor", "hilite_color",
                                             "shadow_color", "helptext",    "tip",           nullptr};
// Shared parent of MenuCascade, MenuCommand and MenuTitle, and through MenuCommand of MenuCheck
// and MenuRadio, so text, icon and font reach every one of them.
const FXStyleClass menuCaptionClass = {"MenuCaption", menuCaptionProperties, &windowClass};

const char* const menuSeparatorProperties[] = {"hilite_color", "shadow_color", nullptr};
const FXStyleClass menuSeparatorClass = {"MenuSeparator", menuSeparatorProperties, &windowClass};

const char* const scrollBarProperties[] = {"range",        "page",         "position",     "line",
                                           "hilite_color", "shadow_color", "border_color", "arrow_color",
                                           "style",        "bar_size",     nullptr};
// The same name in unrelated chains never clashes: style and bar_size here resolve to ScrollBar,
// while Splitter's and FourSplitter's resolve to their own classes.
const FXStyleClass scrollBarClass = {"ScrollBar", scrollBarProperties, &windowClass};

const char* const scrollCornerProperties[] = {nullptr};
const FXStyleClass scrollCornerClass = {"ScrollCorner", scrollCornerProperties, &windowClass};

const char* const fourSplitterProperties[] = {"hsplit", "vsplit", "style", "bar_size", "expanded", nullptr};
// FourSplitter stands for FX4Splitter, the class its dispatch row names.
const FXStyleClass fourSplitterClass = {"FourSplitter", fourSplitterProperties, &windowClass};

const char* const packerProperties[] = {"border",       "packing",       "padding",        "padding_left",
                                        "padding_top",  "padding_right", "padding_bottom", "hilite_color",
                                        "shadow_color", "border_color",  "base_color",     "hspace",
                                        "vspace",       nullptr};
// Packer is a sibling of Frame, so it declares its own border, padding and color names, and the
// containers below inherit these rather than Frame's.
const FXStyleClass packerClass = {"Packer", packerProperties, &windowClass};

const char* const shellProperties[] = {nullptr};
// Declares nothing and only links Popup to Window.
const FXStyleClass shellClass = {"Shell", shellProperties, &windowClass};

const char* const popupProperties[] = {"border",     "hilite_color", "shadow_color", "border_color",
                                       "base_color", "orientation",  "shrink_wrap",  nullptr};
// border and the colors found here come before any Window name for Popup and the panes below it.
const FXStyleClass popupClass = {"Popup", popupProperties, &shellClass};

const char* const menuPaneProperties[] = {"header", nullptr};
const FXStyleClass menuPaneClass = {"MenuPane", menuPaneProperties, &popupClass};

const char* const scrollPaneProperties[] = {"visible_number", nullptr};
// The chain runs ScrollPane, MenuPane, Popup, Shell, Window, so a ScrollPane accepts header and
// every Popup name as well as visible_number.
const FXStyleClass scrollPaneClass = {"ScrollPane", scrollPaneProperties, &menuPaneClass};

const char* const splitterProperties[] = {"style", "bar_size", nullptr};
// Both names are handled by setSplitter in style.cpp.
const FXStyleClass splitterClass = {"Splitter", splitterProperties, &windowClass};

const char* const sevenSegmentProperties[] = {"text",  "text_color", "cell_width", "cell_height", "thickness",
                                              "style", "justify",    "helptext",   "tip",         nullptr};
// SevenSegment stands for FX7Segment. Its text and justify are its own, since the chain does not
// pass through Label.
const FXStyleClass sevenSegmentClass = {"SevenSegment", sevenSegmentProperties, &frameClass};

const char* const arrowButtonProperties[] = {"state",      "helptext", "tip",         "style",
                                             "arrow_size", "justify",  "arrow_color", nullptr};
// ArrowButton hangs from Frame, not from Button or Label, so it declares its own helptext, tip and
// justify.
const FXStyleClass arrowButtonClass = {"ArrowButton", arrowButtonProperties, &frameClass};

const char* const bitmapFrameProperties[] = {"bitmap", "on_color", "off_color", "justify", nullptr};
// Close to BitmapView's names, but BitmapView says alignment and hangs from ScrollArea; the two
// chains meet only at Window.
const FXStyleClass bitmapFrameClass = {"BitmapFrame", bitmapFrameProperties, &frameClass};

const char* const colorBarProperties[] = {"hue", "saturation", "value", "style", "helptext", "tip", nullptr};
// ColorBar, ColorRing, ColorWell and ColorWheel each hang from Frame and each has its own dispatch
// row.
const FXStyleClass colorBarClass = {"ColorBar", colorBarProperties, &frameClass};

const char* const colorRingProperties[] = {"hue",      "saturation", "value", "ring_width",
                                           "helptext", "tip",        nullptr};
const FXStyleClass colorRingClass = {"ColorRing", colorRingProperties, &frameClass};

const char* const colorWellProperties[] = {"color", "helptext", "tip", "size", "opaque", nullptr};
const FXStyleClass colorWellClass = {"ColorWell", colorWellProperties, &frameClass};

const char* const colorWheelProperties[] = {"hue", "saturation", "value", "helptext", "tip", nullptr};
const FXStyleClass colorWheelClass = {"ColorWheel", colorWheelProperties, &frameClass};

const char* const dialProperties[] = {"value", "range",       "increment", "notch_space", "notch_offset",
                                      "style", "notch_color", "helptext",  "tip",         nullptr};
// notch_color and the notch spacing names exist only in this chain.
const FXStyleClass dialClass = {"Dial", dialProperties, &frameClass};

const char* const gaugeProperties[] = {
    "caption", "start_angel", "sweep_angel",  "value",    "range", "major_tick", "minor_tick",
    "style",   "number_font", "caption_font", "helptext", "tip",   nullptr};
// Matched as spelled, apart from case: start_angle on a Gauge element is logged as unrecognized.
const FXStyleClass gaugeClass = {"Gauge", gaugeProperties, &frameClass};

const char* const gradientBarProperties[] = {nullptr};
// Declares nothing; a GradientBar accepts Frame's and Window's names.
const FXStyleClass gradientBarClass = {"GradientBar", gradientBarProperties, &frameClass};

const char* const headerProperties[] = {"font", "text_color", "style", "helptext", nullptr};
// font and text_color here resolve to Header for Header elements.
const FXStyleClass headerClass = {"Header", headerProperties, &frameClass};

const char* const imageFrameProperties[] = {"image", "justify", nullptr};
// Handled by setImageFrame; image is loaded through the builder's loadImage.
const FXStyleClass imageFrameClass = {"ImageFrame", imageFrameProperties, &frameClass};

const char* const knobProperties[] = {"value",    "range",      "limits",   "style", "increment",
                                      "tick_del", "line_color", "helptext", "tip",   nullptr};
// limits and tick_del are Knob's own; value, range and increment repeat names of the sliders in
// separate chains.
const FXStyleClass knobClass = {"Knob", knobProperties, &frameClass};

const char* const labelProperties[] = {"text",          "icon",     "font", "text_color", "justify",
                                       "icon_position", "helptext", "tip",  nullptr};
// Parent, directly or not, of Button, CheckButton, RadioButton, ToggleButton, TriStateButton,
// MenuButton, Option, OptionMenu, TabItem and Picker, which all take text, icon, font and the rest
// from here.
const FXStyleClass labelClass = {"Label", labelProperties, &frameClass};

const char* const progressBarProperties[] = {"value",          "total",       "increment", "show_number",
                                             "bar_size",       "bar_bgcolor", "bar_color", "text_color",
                                             "text_col_color", "font",        "style",     nullptr};
// text_col_color is matched exactly as written, like every name here.
const FXStyleClass progressBarClass = {"ProgressBar", progressBarProperties, &frameClass};

const char* const rangeSliderProperties[] = {"value",     "range",      "style",    "head_size", "slot_size",
                                             "increment", "slot_color", "helptext", "tip",       nullptr};
// Handled by the RangeSlider row in style.cpp.
const FXStyleClass rangeSliderClass = {"RangeSlider", rangeSliderProperties, &frameClass};

const char* const realSliderProperties[] = {"value",      "range",     "style",       "head_size",
                                            "slot_size",  "increment", "granularity", "tick_del",
                                            "slot_color", "helptext",  "tip",         nullptr};
// granularity is declared here and by RealSpinner only.
const FXStyleClass realSliderClass = {"RealSlider", realSliderProperties, &frameClass};

const char* const rulerProperties[] = {"position",     "edge_spacing", "margin_lower", "margin_upper",
                                       "indent_first", "indent_lower", "indent_upper", "number_ticks",
                                       "major_ticks",  "medium_ticks", "tiny_ticks",   "pixel_pertick",
                                       "font",         "style",        "alignment",    "text_color",
                                       "helptext",     "tip",          nullptr};
// RulerView does not inherit these, as it hangs from ScrollArea, not Ruler.
const FXStyleClass rulerClass = {"Ruler", rulerProperties, &frameClass};

const char* const separatorProperties[] = {"style", nullptr};
// Parent of HorizontalSeparator and VerticalSeparator; style for all three goes to setSeparator.
const FXStyleClass separatorClass = {"Separator", separatorProperties, &frameClass};

const char* const sliderProperties[] = {"value",     "range",     "style",    "head_size",
                                        "slot_size", "increment", "tick_del", "slot_color",
                                        "helptext",  "tip",       nullptr};
// Slider and RealSlider are siblings under Frame, each with its own row.
const FXStyleClass sliderClass = {"Slider", sliderProperties, &frameClass};

const char* const statusLineProperties[] = {"text",       "normal_text",       "font",
                                            "text_color", "text_hilite_color", nullptr};
// normal_text and text_hilite_color exist only in this chain.
const FXStyleClass statusLineClass = {"StatusLine", statusLineProperties, &frameClass};

const char* const textFieldProperties[] = {
    "column_number", "readonly",      "justify",      "delimiters", "style", "font", "text_color",
    "sel_bgcolor",   "sel_textcolor", "cursor_color", "helptext",   "tip",   nullptr};
// column_number and readonly here are separate from ComboBox's and Spinner's names of the same
// spelling.
const FXStyleClass textFieldClass = {"TextField", textFieldProperties, &frameClass};

const char* const toolBarTabProperties[] = {"style", "active_color", "tip", nullptr};
// active_color is declared only here.
const FXStyleClass toolBarTabClass = {"ToolBarTab", toolBarTabProperties, &frameClass};

const char* const menuCascadeProperties[] = {nullptr};
// Declares nothing; a MenuCascade accepts MenuCaption's and Window's names.
const FXStyleClass menuCascadeClass = {"MenuCascade", menuCascadeProperties, &menuCaptionClass};

const char* const menuCommandProperties[] = {"accel_text", nullptr};
// accel_text also reaches MenuCheck and MenuRadio elements through their parent link here.
const FXStyleClass menuCommandClass = {"MenuCommand", menuCommandProperties, &menuCaptionClass};

const char* const menuCheckProperties[] = {"checked", "box_color", nullptr};
// checked is declared by MenuCheck and MenuRadio separately; each element's lookup finds the one
// in its own chain, so the value goes to setMenuCheck or setMenuRadio.
const FXStyleClass menuCheckClass = {"MenuCheck", menuCheckProperties, &menuCommandClass};

const char* const menuRadioProperties[] = {"checked", "radio_color", nullptr};
const FXStyleClass menuRadioClass = {"MenuRadio", menuRadioProperties, &menuCommandClass};

const char* const menuTitleProperties[] = {nullptr};
// Declares nothing; a MenuTitle accepts MenuCaption's names.
const FXStyleClass menuTitleClass = {"MenuTitle", menuTitleProperties, &menuCaptionClass};

const char* const calendarProperties[] = {
    "current_date",       "current_month", "first_day",     "border",         "style",       "bgcolor",
    "title_color",        "title_bgcolor", "day_color",     "otherday_color", "today_color", "weekend_color",
    "otherweekend_color", "header_font",   "calendar_font", nullptr};
// Calendar repeats border and bgcolor; since lookup walks up from the element's class, on a
// Calendar these resolve here and go to the Calendar row rather than the Packer or Window setters.
const FXStyleClass calendarClass = {"Calendar", calendarProperties, &packerClass};

const char* const colorSelectorProperties[] = {"color", "opaque", nullptr};
// Both names are handled by setColorSelector in style.cpp.
const FXStyleClass colorSelectorClass = {"ColorSelector", colorSelectorProperties, &packerClass};

const char* const comboBoxProperties[] = {
    "readonly", "column_number", "justify",     "visible_number", "font",     "style", "shrink_wrap",
    "bgcolor",  "text_color",    "sel_bgcolor", "sel_textcolor",  "helptext", "tip",   nullptr};
// bgcolor here likewise takes a ComboBox's value away from the Window row.
const FXStyleClass comboBoxClass = {"ComboBox", comboBoxProperties, &packerClass};

const char* const dirSelectorProperties[] = {"show_files", "show_hidden", "match_mode", "style", nullptr};
// match_mode and show_hidden are repeated by FileSelector in its own chain.
const FXStyleClass dirSelectorClass = {"DirSelector", dirSelectorProperties, &packerClass};

const char* const dockSiteProperties[] = {"layout", nullptr};
// layout here shadows Window's layout for DockSite elements.
const FXStyleClass dockSiteClass = {"DockSite", dockSiteProperties, &packerClass};

const char* const dockBarProperties[] = {"allow_sides", nullptr};
// Parent of ToolBar and through it of MenuBar.
const FXStyleClass dockBarClass = {"DockBar", dockBarProperties, &packerClass};

const char* const toolBarProperties[] = {"docking_side", nullptr};
const FXStyleClass toolBarClass = {"ToolBar", toolBarProperties, &dockBarClass};

const char* const menuBarProperties[] = {"floatable", nullptr};
// The chain runs MenuBar, ToolBar, DockBar, Packer, Window, so a MenuBar accepts floatable,
// docking_side, allow_sides and every Packer name.
const FXStyleClass menuBarClass = {"MenuBar", menuBarProperties, &toolBarClass};

const char* const fileSelectorProperties[] = {
    "filename",   "pattern",  "pattern_list", "select_mode", "match_mode",  "show_hidden", "show_images",
    "image_size", "readonly", "navigation",   "draggable",   "time_format", nullptr};
// time_format and pattern_list are declared only here.
const FXStyleClass fileSelectorClass = {"FileSelector", fileSelectorProperties, &packerClass};

const char* const fontSelectorProperties[] = {"font", nullptr};
// font here is handled by setFontSelector, which needs an open display.
const FXStyleClass fontSelectorClass = {"FontSelector", fontSelectorProperties, &packerClass};

const char* const groupBoxProperties[] = {"header", "style", "font", "text_color", nullptr};
// header is also declared by MenuPane and ListItem, in unrelated chains.
const FXStyleClass groupBoxClass = {"GroupBox", groupBoxProperties, &packerClass};

const char* const horizontalFrameProperties[] = {nullptr};
// Declares nothing; StatusBar hangs from it.
const FXStyleClass horizontalFrameClass = {"HorizontalFrame", horizontalFrameProperties, &packerClass};

const char* const listBoxProperties[] = {
    "visible_number", "show_menu",     "font",     "shrink_wrap", "text_color",
    "sel_bgcolor",    "sel_textcolor", "helptext", "tip",         nullptr};
// show_menu is also declared by TreeListBox, a sibling under Packer.
const FXStyleClass listBoxClass = {"ListBox", listBoxProperties, &packerClass};

const char* const matrixProperties[] = {"style", "row_number", "column_number", nullptr};
// style, row_number and column_number go to the Matrix row.
const FXStyleClass matrixClass = {"Matrix", matrixProperties, &packerClass};

const char* const realSpinnerProperties[] = {
    "cyclic",        "text_visible", "range",       "value",         "increment",    "granularity",
    "font",          "helptext",     "tip",         "style",         "readonly",     "downarrow_color",
    "uparrow_color", "text_color",   "sel_bgcolor", "sel_textcolor", "cursor_color", "column_number",
    nullptr};
// RealSpinner adds granularity to Spinner's names; the two are siblings under Packer, so neither
// inherits from the other.
const FXStyleClass realSpinnerClass = {"RealSpinner", realSpinnerProperties, &packerClass};

const char* const spinnerProperties[] = {
    "cyclic",      "text_visible",  "range",        "value",           "increment",     "font",
    "helptext",    "tip",           "style",        "downarrow_color", "uparrow_color", "text_color",
    "sel_bgcolor", "sel_textcolor", "cursor_color", "column_number",   nullptr};
const FXStyleClass spinnerClass = {"Spinner", spinnerProperties, &packerClass};

const char* const springProperties[] = {"relative_width", "relative_height", nullptr};
// Both names are read as integers by setSpring.
const FXStyleClass springClass = {"Spring", springProperties, &packerClass};

const char* const switcherProperties[] = {"style", "current", nullptr};
// current is checked against the child count by setSwitcher.
const FXStyleClass switcherClass = {"Switcher", switcherProperties, &packerClass};

const char* const tabBarProperties[] = {"style", nullptr};
// style is read through tabBarStyleFlags by setTabBar.
const FXStyleClass tabBarClass = {"TabBar", tabBarProperties, &packerClass};

const char* const treeListBoxProperties[] = {"visible_number", "show_menu", "style", "font",
                                             "shrink_wrap",    "helptext",  "tip",   nullptr};
// Parent of DirBox, which takes all of these.
const FXStyleClass treeListBoxClass = {"TreeListBox", treeListBoxProperties, &packerClass};

const char* const verticalFrameProperties[] = {nullptr};
// Declares nothing; Shutter hangs from it.
const FXStyleClass verticalFrameClass = {"VerticalFrame", verticalFrameProperties, &packerClass};

const char* const statusBarProperties[] = {"corner_style", nullptr};
// The chain runs through HorizontalFrame to Packer; corner_style is read as a bool by
// setStatusBar.
const FXStyleClass statusBarClass = {"StatusBar", statusBarProperties, &horizontalFrameClass};

const char* const tabBookProperties[] = {"style", nullptr};
// style is declared again here, so on a TabBook it resolves to TabBook, not TabBar.
const FXStyleClass tabBookClass = {"TabBook", tabBookProperties, &tabBarClass};

const char* const dirBoxProperties[] = {nullptr};
// Declares nothing; a DirBox accepts TreeListBox's names.
const FXStyleClass dirBoxClass = {"DirBox", dirBoxProperties, &treeListBoxClass};

const char* const shutterProperties[] = {nullptr};
// Declares nothing; a Shutter accepts Packer's names through VerticalFrame.
const FXStyleClass shutterClass = {"Shutter", shutterProperties, &verticalFrameClass};

const char* const buttonProperties[] = {"is_default", "state", "style", nullptr};
// Picker inherits these three through its parent link.
const FXStyleClass buttonClass = {"Button", buttonProperties, &labelClass};

const char* const checkButtonProperties[] = {"checked", "style", "box_color", "checked_color", nullptr};
// box_color and checked_color go to the CheckButton row.
const FXStyleClass checkButtonClass = {"CheckButton", checkButtonProperties, &labelClass};

const char* const menuButtonProperties[] = {"offsetx", "offsety", "style", "popup_style", nullptr};
// popup_style and the offsets are declared only here.
const FXStyleClass menuButtonClass = {"MenuButton", menuButtonProperties, &labelClass};

const char* const optionProperties[] = {"sel_bgcolor", "sel_textcolor", nullptr};
// Option repeats the selection colors of the text controls but under Label; setOption handles
// them.
const FXStyleClass optionClass = {"Option", optionProperties, &labelClass};

const char* const optionMenuProperties[] = {nullptr};
// Declares nothing; an OptionMenu accepts Label's names.
const FXStyleClass optionMenuClass = {"OptionMenu", optionMenuProperties, &labelClass};

const char* const tabItemProperties[] = {"orientation", nullptr};
// orientation is also declared by Popup, in an unrelated chain.
const FXStyleClass tabItemClass = {"TabItem", tabItemProperties, &labelClass};

const char* const radioButtonProperties[] = {"checked", "style", "radio_color", "disk_color", nullptr};
// radio_color and disk_color go to the RadioButton row.
const FXStyleClass radioButtonClass = {"RadioButton", radioButtonProperties, &labelClass};

const char* const toggleButtonProperties[] = {"alt_text", "alt_icon", "state", "alt_help",
                                              "alt_tip",  "style",    nullptr};
// TriStateButton inherits state and the alt_ names from here.
const FXStyleClass toggleButtonClass = {"ToggleButton", toggleButtonProperties, &labelClass};

const char* const triStateButtonProperties[] = {"maybe_test", "maybe_icon", "maybe_help", "maybe_tip",
                                                nullptr};
// state on a TriStateButton resolves to ToggleButton and goes to that class's row.
const FXStyleClass triStateButtonClass = {"TriStateButton", triStateButtonProperties, &toggleButtonClass};

const char* const pickerProperties[] = {nullptr};
// Declares nothing; a Picker accepts Button's and Label's names.
const FXStyleClass pickerClass = {"Picker", pickerProperties, &buttonClass};

const char* const horizontalSeparatorProperties[] = {nullptr};
// Declares nothing; style resolves to Separator.
const FXStyleClass horizontalSeparatorClass = {"HorizontalSeparator", horizontalSeparatorProperties,
                                               &separatorClass};

const char* const verticalSeparatorProperties[] = {nullptr};
// Declares nothing; style resolves to Separator.
const FXStyleClass verticalSeparatorClass = {"VerticalSeparator", verticalSeparatorProperties,
                                             &separatorClass};

const char* const scrollAreaProperties[] = {"style", "position", nullptr};
// Parent of the scrolling views below. Table, Text, List, IconList, FoldingList and TreeList
// declare style themselves, so on those elements style resolves to the nearer class, not here.
const FXStyleClass scrollAreaClass = {"ScrollArea", scrollAreaProperties, &windowClass};

const char* const bitmapViewProperties[] = {"bitmap", "on_color", "off_color", "alignment", nullptr};
// bitmap, on_color and off_color go to the BitmapView row.
const FXStyleClass bitmapViewClass = {"BitmapView", bitmapViewProperties, &scrollAreaClass};

const char* const consoleProperties[] = {
    "font",          "margin",       "margin_left",     "margin_top", "margin_right", "margin_bottom",
    "history_lines", "visible_rows", "visible_columns", "helptext",   "tip",          nullptr};
// The margin names repeat Table's and Text's but live in a separate chain.
const FXStyleClass consoleClass = {"Console", consoleProperties, &scrollAreaClass};

const char* const foldingListProperties[] = {"font",        "indent",        "text_color",
                                             "sel_bgcolor", "sel_textcolor", "line_color",
                                             "style",       "helptext",      nullptr};
// indent and line_color are also declared by TreeList, a sibling under ScrollArea.
const FXStyleClass foldingListClass = {"FoldingList", foldingListProperties, &scrollAreaClass};

const char* const iconListProperties[] = {"font",  "text_color", "sel_bgcolor", "item_space",
                                          "style", "helptext",   nullptr};
// Parent of FileList.
const FXStyleClass iconListClass = {"IconList", iconListProperties, &scrollAreaClass};

const char* const fileListProperties[] = {nullptr};
// Declares nothing; a FileList accepts IconList's names.
const FXStyleClass fileListClass = {"FileList", fileListProperties, &iconListClass};

const char* const imageViewProperties[] = {"image", "alignment", nullptr};
// Both names are handled by setImageView in style.cpp.
const FXStyleClass imageViewClass = {"ImageView", imageViewProperties, &scrollAreaClass};

const char* const listProperties[] = {"font",  "text_color", "sel_bgcolor", "sel_textcolor",
                                      "style", "helptext",   nullptr};
// Parent of ColorList.
const FXStyleClass listClass = {"List", listProperties, &scrollAreaClass};

const char* const colorListProperties[] = {nullptr};
// Declares nothing; a ColorList accepts List's names.
const FXStyleClass colorListClass = {"ColorList", colorListProperties, &listClass};

const char* const rulerViewProperties[] = {nullptr};
// Declares nothing; a RulerView accepts ScrollArea's names.
const FXStyleClass rulerViewClass = {"RulerView", rulerViewProperties, &scrollAreaClass};

const char* const scrollWindowProperties[] = {nullptr};
// Declares nothing; a ScrollWindow accepts ScrollArea's names.
const FXStyleClass scrollWindowClass = {"ScrollWindow", scrollWindowProperties, &scrollAreaClass};

const char* const tableProperties[] = {"visible_rows",
                                       "visible_columns",
                                       "readonly",
                                       "show_horzgrid",
                                       "show_vertgrid",
                                       "margin",
                                       "margin_left",
                                       "margin_top",
                                       "margin_right",
                                       "margin_bottom",
                                       "font",
                                       "text_color",
                                       "base_color",
                                       "hilite_color",
                                       "shadow_color",
                                       "border_color",
                                       "sel_bgcolor",
                                       "sel_textcolor",
                                       "grid_color",
                                       "stipple_color",
                                       "cell_border_color",
                                       "cell_color",
                                       "cell_border_width",
                                       "style",
                                       "helptext",
                                       nullptr};
// Table declares its own base, hilite, shadow and border colors; nothing above it in its chain
// declares them, so on a Table they go to the Table row.
const FXStyleClass tableClass = {"Table", tableProperties, &scrollAreaClass};

const char* const textProperties[] = {"margin",         "margin_left",      "margin_top",
                                      "margin_right",   "margin_bottom",    "wrap_columns",
                                      "tab_columns",    "bar_columns",      "readonly",
                                      "overstrike",     "is_styled",        "delimiters",
                                      "font",           "text_color",       "sel_bgcolor",
                                      "sel_textcolor",  "hilitetext_color", "hilite_bgcolor",
                                      "active_bgcolor", "cursor_color",     "number_color",
                                      "bar_color",      "helptext",         "tip",
                                      "visible_rows",   "visible_columns",  "style",
                                      nullptr};
// visible_rows and visible_columns are also declared by Table and Console in separate chains.
const FXStyleClass textClass = {"Text", textProperties, &scrollAreaClass};

const char* const treeListProperties[] = {"visible_number", "font",          "indent",     "text_color",
                                          "sel_bgcolor",    "sel_textcolor", "line_color", "style",
                                          "helptext",       nullptr};
// Parent of DirList.
const FXStyleClass treeListClass = {"TreeList", treeListProperties, &scrollAreaClass};

const char* const dirListProperties[] = {nullptr};
// Declares nothing; a DirList accepts TreeList's names.
const FXStyleClass dirListClass = {"DirList", dirListProperties, &treeListClass};

const char* const topWindowProperties[] = {"decoration", "icon", "title", nullptr};
// decoration, icon and title reach MainWindow, DialogBox and Wizard elements through their parent
// links and are handled by setTopWindow.
const FXStyleClass topWindowClass = {"TopWindow", topWindowProperties, &windowClass};

const char* const mainWindowProperties[] = {nullptr};
// Declares nothing; a MainWindow accepts TopWindow's and Window's names.
const FXStyleClass mainWindowClass = {"MainWindow", mainWindowProperties, &topWindowClass};

const char* const dialogBoxProperties[] = {nullptr};
// Declares nothing; a DialogBox accepts TopWindow's and Window's names.
const FXStyleClass dialogBoxClass = {"DialogBox", dialogBoxProperties, &topWindowClass};

const char* const wizardProperties[] = {"image", nullptr};
// image goes to setWizard; a Wizard still accepts TopWindow's names.
const FXStyleClass wizardClass = {"Wizard", wizardProperties, &topWindowClass};

const char* const listItemProperties[] = {"icon", "header", nullptr};
// ListItem has no parent, so item elements accept only icon and header, plus ColorItem's color,
// and no Window rule ever reaches them.
const FXStyleClass listItemClass = {"ListItem", listItemProperties, nullptr};

const char* const colorItemProperties[] = {"color", nullptr};
// The chain is ColorItem then ListItem, and ends there.
const FXStyleClass colorItemClass = {"ColorItem", colorItemProperties, &listItemClass};

} // namespace

// Null-terminated list searched in order by findStyleClass; the first name matching without regard
// to case wins, and since all names differ the order affects only search time. A class left out
// can still be reached as a parent.
const FXStyleClass* const styleClassTable[] = {
    &windowClass,
    &calendarViewClass,
    &canvasClass,
    &dragCornerClass,
    &frameClass,
    &menuCaptionClass,
    &menuSeparatorClass,
    &scrollBarClass,
    &scrollCornerClass,
    &fourSplitterClass,
    &packerClass,
    &shellClass,
    &popupClass,
    &menuPaneClass,
    &scrollPaneClass,
    &splitterClass,
    &sevenSegmentClass,
    &arrowButtonClass,
    &bitmapFrameClass,
    &colorBarClass,
    &colorRingClass,
    &colorWellClass,
    &colorWheelClass,
    &dialClass,
    &gaugeClass,
    &gradientBarClass,
    &headerClass,
    &imageFrameClass,
    &knobClass,
    &labelClass,
    &progressBarClass,
    &rangeSliderClass,
    &realSliderClass,
    &rulerClass,
    &separatorClass,
    &sliderClass,
    &statusLineClass,
    &textFieldClass,
    &toolBarTabClass,
    &menuCascadeClass,
    &menuCommandClass,
    &menuCheckClass,
    &menuRadioClass,
    &menuTitleClass,
    &calendarClass,
    &colorSelectorClass,
    &comboBoxClass,
    &dirSelectorClass,
    &dockSiteClass,
    &dockBarClass,
    &toolBarClass,
    &menuBarClass,
    &fileSelectorClass,
    &fontSelectorClass,
    &groupBoxClass,
    &horizontalFrameClass,
    &listBoxClass,
    &matrixClass,
    &realSpinnerClass,
    &spinnerClass,
    &springClass,
    &switcherClass,
    &tabBarClass,
    &treeListBoxClass,
    &verticalFrameClass,
    &statusBarClass,
    &tabBookClass,
    &dirBoxClass,
    &shutterClass,
    &buttonClass,
    &checkButtonClass,
    &menuButtonClass,
    &optionClass,
    &optionMenuClass,
    &tabItemClass,
    &radioButtonClass,
    &toggleButtonClass,
    &triStateButtonClass,
    &pickerClass,
    &horizontalSeparatorClass,
    &verticalSeparatorClass,
    &scrollAreaClass,
    &bitmapViewClass,
    &consoleClass,
    &foldingListClass,
    &iconListClass,
    &fileListClass,
    &imageViewClass,
    &listClass,
    &colorListClass,
    &rulerViewClass,
    &scrollWindowClass,
    &tableClass,
    &textClass,
    &treeListClass,
    &dirListClass,
    &mainWindowClass,
    &dialogBoxClass,
    &wizardClass,
    &listItemClass,
    &colorItemClass,
    nullptr,
};

// Returns the first class, walking from cls up its parent links, whose list declares the property
// without regard to case; null when none does or cls is null. Nearer classes win: for a Label,
// hilite_color is found in Frame, and for a Calendar, bgcolor in Calendar before Window.
const FXStyleClass* findDeclaringClass(const FXStyleClass* cls, const FXString& property) {
    // Declared names are lower-case ASCII, so a name that does not start with
    // the property's first character in lower case cannot match when that
    // character is ASCII; this spares most calls to comparecase.
    const FXuchar first = static_cast<FXuchar>(property[0]);
    // A first byte of 0x80 or above turns the filter off, so every name then goes to comparecase.
    const bool firstIsAscii = first < 0x80;
    // For "Font", first is 'F' and lowered 'f', so only names starting with 'f', such as font,
    // reach comparecase.
    const FXchar lowered = Ascii::toLower(static_cast<FXchar>(first));
    for (; cls != nullptr; cls = cls->parent) {
        for (const char* const* name = cls->properties; *name != nullptr; ++name) {
            if (firstIsAscii && (*name)[0] != lowered)
                continue;
            if (comparecase(property, *name) == 0)
                return cls;
        }
    }
    // Null makes collectInlineSetters log the name as unrecognized and applyStyle skip the
    // property.
    return nullptr;
}
