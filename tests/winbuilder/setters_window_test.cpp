// The property setters of Window to ColorWheel without a display: what each
// widget reports after a property is set, values refused because FOX would
// end the program, and that no setter notifies the widget's target.
#include "fxsizedcolorwell.h"
#include "fxwheelfilter.h"
#include "fxwindowbuilder.h"
#include "setter_rows.h"
#include "support.h"

#include <FX4Splitter.h>
#include <FX7Segment.h>
#include <FXArrowButton.h>
#include <FXBitmapFrame.h>
#include <FXColorBar.h>
#include <FXColorRing.h>
#include <FXColorWell.h>
#include <FXColorWheel.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using Setters = SetterTable;

// Each row applies its property/value pairs in order to a fresh label and lists the readings it
// expects afterwards. Rows whose settings cancel out, or that name a property the setter ignores
// (id, unknown), list none. Names match without regard to case, so X, BgColor and Enable_Wheel act
// like their lower-case forms.
TEST_F(Setters, Window) {
    // Worked values: y "12abc" reads its leading digits, 12. Widths and heights below zero read 0,
    // even after a valid 40. The rect 70000,-70000,65537,3 reads back 4464,-4464,1,3, which is
    // each number taken as a signed 16-bit value (70000 − 65536 = 4464, 65537 − 65536 = 1).
    // disabled "2" disables, so any non-zero number counts as true.
    const std::vector<Row> rows = {
        {{{"x", "15"}}, {{"x", "15"}}},
        {{{"X", "-7"}}, {{"x", "-7"}}},
        {{{"y", "12abc"}}, {{"y", "12"}}},
        {{{"width", "40"}}, {{"width", "40"}}},
        {{{"width", "-5"}}, {{"width", "0"}}},
        {{{"width", "40"}, {"width", "-5"}}, {{"width", "0"}}},
        {{{"height", "33"}, {"height", "-1"}}, {{"height", "0"}}},
        {{{"rect", "10,20,-5,40"}}, {{"x", "10"}, {"y", "20"}, {"width", "0"}, {"height", "40"}}},
        {{{"rect", "70000,-70000,65537,3"}},
         {{"x", "4464"}, {"y", "-4464"}, {"width", "1"}, {"height", "3"}}},
        // Layout hints: the bits inside 0xF7F replaced, the frame style kept.
        {{{"layout", "FillX, FillY"}}, {{"layout", "0xC00"}}},
        {{{"layout", "Explicit"}}, {{"layout", "0x33C"}}},
        {{{"layout", "Normal"}}, {{"layout", "0x0"}}},
        {{{"layout", "Bogus"}}, {{"layout", "0x0"}}},
        {{{"bgcolor", "#102030"}}, {{"bgcolor", "16,32,48,255"}}},
        {{{"BgColor", "red"}}, {{"bgcolor", "255,0,0,255"}}},
        {{{"disabled", "2"}}, {{"enabled", "0"}}},
        {{{"disabled", "True"}, {"disabled", "false"}}, {}},
        {{{"show", "False"}}, {{"shown", "0"}}},
        {{{"hide", "1"}}, {{"shown", "0"}}},
        {{{"hide", "1"}, {"hide", "0"}}, {}},
        {{{"show", "0"}, {"show", "TRUE"}}, {}},
        {{{"enable_wheel", "False"}}, {{"wheel", "0"}}},
        {{{"enable_wheel", "True"}}, {}},
        {{{"Enable_Wheel", "0"}, {"enable_wheel", "7"}}, {}},
        {{{"id", "12"}}, {}},
        {{{"unknown", "12"}}, {}},
    };
    // The widget is an FXLabel handled as an FXWindow, so the generic window setter is tested
    // while the label's frame style stays readable.
    check<FXWindow>(
        rows,
        [](FXComposite* p) {
            // Starts with a side hint, FOX's reserved bit and a frame style.
            return new FXLabel(p, "label", nullptr, LAYOUT_RIGHT | LAYOUT_RESERVED_1 | FRAME_RAISED);
        },
        [](FXWindow* w, State& s) {
            // The frame style is read as "options" so the layout rows also confirm that replacing
            // the hint bits leaves FRAME_RAISED untouched. None of those rows lists options as
            // changed.
            describeWindow(w, s);
            s["options"] = hex(static_cast<FXLabel*>(w)->getFrameStyle());
        },
        &FXWindowBuilder::setWindowProperty);
}

// Shape needs a native window, which cannot exist without a display, so the setter queues the
// property instead of applying it.
TEST_F(Setters, WindowShapeWaitsForTheNativeWindow) {
    FXFrame* frame = new FXFrame(window);
    // The name is passed capitalised but is queued in lower case, while the value is kept as
    // written.
    builder.setWindowProperty(frame, "Shape", "pixel.png");
    // Exactly one entry is queued, so the test can read it with front().
    ASSERT_EQ(builder.deferred().size(), 1u);
    const FXDeferredProperty& entry = builder.deferred().front();
    EXPECT_EQ(entry.widget, frame);
    EXPECT_STREQ(entry.property.text(), "shape");
    EXPECT_STREQ(entry.value.text(), "pixel.png");
}

// The frame is built with FRAME_NORMAL, so border Normal lists no change. padding_left 9 reading
// 9,2,2,2 shows that the other three sides keep the pads the frame was built with. None and the
// unknown Bogus both clear the style to 0x0 with a border width of 0. Missing padding values
// become 0 ("1,2" reads 1,2,0,0). 99999999999 stops at 2147483647. text_color is not a frame
// property and changes nothing.
TEST_F(Setters, Frame) {
    const std::vector<Row> rows = {
        {{{"border", "Ridge"}}, {{"frame", "0x7000"}}},
        {{{"border", "Line"}}, {{"frame", "0x3000"}, {"border", "1"}}},
        {{{"border", "Raised"}}, {{"frame", "0x2000"}, {"border", "1"}}},
        {{{"border", "None"}}, {{"frame", "0x0"}, {"border", "0"}}},
        {{{"border", "Bogus"}}, {{"frame", "0x0"}, {"border", "0"}}},
        {{{"border", "Normal"}}, {}},
        {{{"padding", "5"}}, {{"pads", "5,5,5,5"}}},
        {{{"padding", "1,2,3,4"}}, {{"pads", "1,2,3,4"}}},
        {{{"padding", "1,2"}}, {{"pads", "1,2,0,0"}}},
        {{{"padding", "-3,99999999999,0,7"}}, {{"pads", "-3,2147483647,0,7"}}},
        {{{"padding_left", "9"}}, {{"pads", "9,2,2,2"}}},
        {{{"Padding_Top", "8"}}, {{"pads", "2,8,2,2"}}},
        {{{"padding_right", "7"}}, {{"pads", "2,2,7,2"}}},
        {{{"padding_bottom", "6"}}, {{"pads", "2,2,2,6"}}},
        {{{"hilite_color", "#010203"}}, {{"hilite", "1,2,3,255"}}},
        {{{"shadow_color", "#040506"}}, {{"shadow", "4,5,6,255"}}},
        {{{"border_color", "#070809"}}, {{"bordercolor", "7,8,9,255"}}},
        {{{"base_color", "#0A0B0C"}}, {{"base", "10,11,12,255"}}},
        {{{"text_color", "red"}}, {}},
    };
    // describeFrame is passed straight in as the reader because a plain frame has nothing else to
    // report.
    check<FXFrame>(
        rows, [](FXComposite* p) { return new FXFrame(p, FRAME_NORMAL); }, describeFrame,
        &FXWindowBuilder::setFrameProperty);
}

// The packer is built with pads of 1 on each side, so padding_left -2 reads -2,1,1,1. Unlike
// window widths, negative pads and spacings are kept as written. packing Normal after UniformWidth
// returns the hints to what the packer was built with.
TEST_F(Setters, Packer) {
    const std::vector<Row> rows = {
        {{{"border", "Thick"}}, {{"frame", "0x4000"}, {"border", "2"}}},
        {{{"border", "Sunken"}}, {{"frame", "0x1000"}, {"border", "1"}}},
        {{{"packing", "UniformWidth,UniformHeight"}}, {{"packing", "0x18000"}}},
        {{{"packing", "UniformWidth"}, {"packing", "Normal"}}, {}},
        {{{"padding", "0"}}, {{"pads", "0,0,0,0"}}},
        {{{"padding", "4,3,2,1"}}, {{"pads", "4,3,2,1"}}},
        {{{"padding_left", "-2"}}, {{"pads", "-2,1,1,1"}}},
        {{{"padding_bottom", "30"}}, {{"pads", "1,1,1,30"}}},
        {{{"hspace", "11"}}, {{"hspace", "11"}}},
        {{{"vspace", "-4"}}, {{"vspace", "-4"}}},
        {{{"base_color", "#FFFFFF"}}, {{"base", "255,255,255,255"}}},
        {{{"border_color", "#000000"}}, {{"bordercolor", "0,0,0,255"}}},
    };
    // The trailing four 1s are the built pads that the single-side padding rows leave in place.
    check<FXPacker>(
        rows, [](FXComposite* p) { return new FXPacker(p, LAYOUT_FILL, 0, 0, 0, 0, 1, 1, 1, 1); },
        [](FXPacker* w, State& s) {
            describeWindow(w, s);
            describeBorderAndPads(w, s);
            s["packing"] = hex(w->getPackingHints());
            s["hspace"] = num(w->getHSpacing());
            s["vspace"] = num(w->getVSpacing());
        },
        &FXWindowBuilder::setPackerProperty);
}

// "&Open" reads back as "Open": the ampersand never shows in the caption's text. Loading
// missing.png after pixel.png leaves the icon reading as built, with none, and Bogus after
// AutoHide likewise leaves the style as built. The font row expects only the face name, not the
// size or weight.
TEST_F(Setters, MenuCaption) {
    const std::vector<Row> rows = {
        {{{"text", "&Open"}}, {{"text", "Open"}}},
        {{{"icon", "pixel.png"}}, {{"icon", "1"}}},
        {{{"icon", "pixel.png"}, {"icon", "missing.png"}}, {}},
        {{{"font", "helvetica,120,bold"}}, {{"font", "helvetica"}}},
        {{{"style", "AutoGray,AutoHide"}}, {{"style", "0x18000"}}},
        {{{"style", "AutoHide"}, {"style", "Bogus"}}, {}},
        {{{"text_color", "#010101"}}, {{"textcolor", "1,1,1,255"}}},
        {{{"sel_bgcolor", "#020202"}}, {{"selback", "2,2,2,255"}}},
        {{{"sel_textcolor", "#030303"}}, {{"seltext", "3,3,3,255"}}},
        {{{"hilite_color", "#040404"}}, {{"hilite", "4,4,4,255"}}},
        {{{"shadow_color", "#050505"}}, {{"shadow", "5,5,5,255"}}},
        {{{"helptext", "Opens a file"}}, {{"help", "Opens a file"}}},
        {{{"TIP", "Open"}}, {{"tip", "Open"}}},
    };
    check<FXMenuCaption>(
        rows, [](FXComposite* p) { return new FXMenuCaption(p, "caption"); },
        [](FXMenuCaption* w, State& s) {
            describeWindow(w, s);
            s["text"] = str(w->getText());
            // The icon is reported only as present (1) or absent (0), because the image object
            // itself cannot be compared.
            s["icon"] = num(w->getIcon() != nullptr);
            // Only the face name is compared, because the rows give the font as a description
            // string.
            s["font"] = str(w->getFont()->getName());
            s["style"] = hex(w->getMenuStyle());
            s["textcolor"] = rgb(w->getTextColor());
            s["selback"] = rgb(w->getSelBackColor());
            s["seltext"] = rgb(w->getSelTextColor());
            s["hilite"] = rgb(w->getHiliteColor());
            s["shadow"] = rgb(w->getShadowColor());
            describeHelp(w, s);
        },
        &FXWindowBuilder::setMenuCaptionProperty);
}

// The rows trace the bar as built with range 100, page 10 and position 80. Page 40 pulls the
// position down to 100 − 40 = 60. Position 1000 stops at 100 − 10 = 90 and -5 stops at 0. Page and
// line values below 1 read 1. bar_size keeps negatives as written.
TEST_F(Setters, ScrollBar) {
    const std::vector<Row> rows = {
        {{{"range", "500"}}, {}},
        {{{"page", "0"}}, {{"page", "1"}}},
        {{{"page", "-20"}}, {{"page", "1"}}},
        {{{"page", "40"}}, {{"page", "40"}, {"position", "60"}}},
        {{{"position", "30"}}, {{"position", "30"}}},
        {{{"position", "1000"}}, {{"position", "90"}}},
        {{{"position", "-5"}}, {{"position", "0"}}},
        {{{"line", "0"}}, {{"line", "1"}}},
        {{{"line", "7"}}, {{"line", "7"}}},
        {{{"hilite_color", "#111111"}}, {{"hilite", "17,17,17,255"}}},
        {{{"shadow_color", "#121212"}}, {{"shadow", "18,18,18,255"}}},
        {{{"border_color", "#131313"}}, {{"bordercolor", "19,19,19,255"}}},
        {{{"arrow_color", "#141414"}}, {{"arrow", "20,20,20,255"}}},
        {{{"style", "Horizontal,WheelJump"}}, {{"style", "0x60000"}}},
        {{{"style", "Horizontal"}, {"style", "Vertical"}}, {}},
        {{{"bar_size", "-3"}}, {{"barsize", "-3"}}},
        {{{"bar_size", "25"}}, {{"barsize", "25"}}},
    };
    check<FXScrollBar>(
        rows,
        [](FXComposite* p) {
            // The range, page and position are set here, in the factory, so every row starts from
            // the same scroll state that the clamping rows count from.
            FXScrollBar* bar = new FXScrollBar(p);
            bar->setRange(100);
            bar->setPage(10);
            // 80 lies below the largest position, 100 − 10 = 90, so the position rows can move it
            // either way.
            bar->setPosition(80);
            return bar;
        },
        [](FXScrollBar* w, State& s) {
            describeWindow(w, s);
            s["range"] = num(w->getRange());
            s["page"] = num(w->getPage());
            s["position"] = num(w->getPosition());
            s["line"] = num(w->getLine());
            s["hilite"] = rgb(w->getHiliteColor());
            s["shadow"] = rgb(w->getShadowColor());
            s["bordercolor"] = rgb(w->getBorderColor());
            s["arrow"] = rgb(w->getArrowColor());
            s["style"] = hex(w->getScrollBarStyle());
            s["barsize"] = num(w->getBarSize());
        },
        &FXWindowBuilder::setScrollBarProperty);
}

// hsplit and vsplit stay within 0..10000, and 99999999999 and -99999999999, both beyond int, still
// land on those ends. bar_size values below 1 read 1. expanded keywords combine into a mask:
// TopLeft,BottomRight reads 9, Criss reads 6 and None reads 0.
TEST_F(Setters, FourSplitter) {
    const std::vector<Row> rows = {
        {{{"hsplit", "2500"}}, {{"hsplit", "2500"}}},
        {{{"hsplit", "12000"}}, {{"hsplit", "10000"}}},
        {{{"hsplit", "-5"}}, {{"hsplit", "0"}}},
        {{{"vsplit", "99999999999"}}, {{"vsplit", "10000"}}},
        {{{"vsplit", "-99999999999"}}, {{"vsplit", "0"}}},
        // FOX 1.6 has no vertical four-way splitter: only Tracking is kept.
        {{{"style", "Tracking,Vertical"}}, {{"style", "0x8000"}}},
        {{{"style", "Tracking"}, {"style", "Normal"}}, {}},
        {{{"bar_size", "0"}}, {{"barsize", "1"}}},
        {{{"bar_size", "-8"}}, {{"barsize", "1"}}},
        {{{"bar_size", "9"}}, {{"barsize", "9"}}},
        {{{"expanded", "TopLeft,BottomRight"}}, {{"expanded", "9"}}},
        {{{"expanded", "Criss"}}, {{"expanded", "6"}}},
        {{{"expanded", "None"}}, {{"expanded", "0"}}},
    };
    check<FX4Splitter>(
        rows,
        [](FXComposite* p) {
            // Four child frames give the four-way splitter its four panes before any property is
            // set.
            FX4Splitter* splitter = new FX4Splitter(p);
            for (int i = 0; i < 4; ++i)
                new FXFrame(splitter);
            return splitter;
        },
        [](FX4Splitter* w, State& s) {
            describeWindow(w, s);
            s["hsplit"] = num(w->getHSplit());
            s["vsplit"] = num(w->getVSplit());
            s["style"] = hex(w->getSplitterStyle());
            s["barsize"] = num(w->getBarSize());
            s["expanded"] = num(w->getExpanded());
        },
        &FXWindowBuilder::setFourSplitterProperty);
}

// thickness 4 reads 5, values of 0 and below read 1, 7 stays 7, and 99999999999 stops at
// 2147483647. Cell width and height keep negatives as written. Empty text is accepted and reads
// back empty. justify Normal after Right returns to the built alignment.
TEST_F(Setters, SevenSegment) {
    const std::vector<Row> rows = {
        {{{"text", "12:30"}}, {{"text", "12:30"}}},
        {{{"text", ""}}, {{"text", ""}}},
        {{{"text_color", "#00FF00"}}, {{"textcolor", "0,255,0,255"}}},
        {{{"cell_width", "20"}}, {{"cellwidth", "20"}}},
        {{{"cell_height", "-4"}}, {{"cellheight", "-4"}}},
        {{{"thickness", "4"}}, {{"thickness", "5"}}},
        {{{"thickness", "0"}}, {{"thickness", "1"}}},
        {{{"thickness", "-9"}}, {{"thickness", "1"}}},
        {{{"thickness", "7"}}, {{"thickness", "7"}}},
        {{{"thickness", "99999999999"}}, {{"thickness", "2147483647"}}},
        {{{"style", "Shadow"}}, {{"style", "0x80000"}}},
        {{{"justify", "Left,Bottom"}}, {{"justify", "0x48000"}}},
        {{{"justify", "Right"}, {"justify", "Normal"}}, {}},
        {{{"helptext", "Time"}}, {{"help", "Time"}}},
        {{{"tip", "Clock"}}, {{"tip", "Clock"}}},
    };
    // The display is built showing "88", so both the "12:30" and the empty-text rows read as
    // changes.
    check<FX7Segment>(
        rows, [](FXComposite* p) { return new FX7Segment(p, "88"); },
        [](FX7Segment* w, State& s) {
            describeFrame(w, s);
            s["text"] = str(w->getText());
            s["textcolor"] = rgb(w->getTextColor());
            s["cellwidth"] = num(w->getCellWidth());
            s["cellheight"] = num(w->getCellHeight());
            s["thickness"] = num(w->getThickness());
            s["style"] = hex(w->get7SegmentStyle());
            s["justify"] = hex(w->getJustify());
            describeHelp(w, s);
        },
        &FXWindowBuilder::setSevenSegmentProperty);
}

// state True reads 1, and 1 followed by 0 leaves the button as built. style None clears the arrow
// style to 0x0.
TEST_F(Setters, ArrowButton) {
    const std::vector<Row> rows = {
        {{{"state", "True"}}, {{"state", "1"}}},
        {{{"state", "1"}, {"state", "0"}}, {}},
        {{{"helptext", "Up"}}, {{"help", "Up"}}},
        {{{"tip", "Step"}}, {{"tip", "Step"}}},
        // "Normal" carries frame bits that lie outside the group: only Up stays.
        {{{"style", "Down,Repeat"}, {"style", "Normal"}}, {}},
        {{{"style", "Left,Toolbar,AutoGray"}}, {{"style", "0xA200000"}}},
        {{{"style", "None"}}, {{"style", "0x0"}}},
        {{{"arrow_size", "15"}}, {{"arrowsize", "15"}}},
        {{{"justify", "Top,HorizontalApart"}}, {{"justify", "0x38000"}}},
        {{{"arrow_color", "#0000FF"}}, {{"arrowcolor", "0,0,255,255"}}},
    };
    check<FXArrowButton>(
        rows, [](FXComposite* p) { return new FXArrowButton(p); },
        [](FXArrowButton* w, State& s) {
            describeFrame(w, s);
            s["state"] = num(w->getState());
            s["style"] = hex(w->getArrowStyle());
            s["arrowsize"] = num(w->getArrowSize());
            s["justify"] = hex(w->getJustify());
            s["arrowcolor"] = rgb(w->getArrowColor());
            describeHelp(w, s);
        },
        &FXWindowBuilder::setArrowButtonProperty);
}

// The colour and justify rows compare against the frame built with no bitmap.
TEST_F(Setters, BitmapFrame) {
    const std::vector<Row> rows = {
        {{{"bitmap", "pixel.png"}}, {}},
        {{{"on_color", "#FF0000"}}, {{"on", "255,0,0,255"}}},
        {{{"off_color", "#00FF00"}}, {{"off", "0,255,0,255"}}},
        {{{"justify", "Right,Top"}}, {{"justify", "0x30000"}}},
    };
    check<FXBitmapFrame>(
        rows, [](FXComposite* p) { return new FXBitmapFrame(p, nullptr); },
        [](FXBitmapFrame* w, State& s) {
            describeFrame(w, s);
            s["bitmap"] = num(w->getBitmap() != nullptr);
            s["on"] = rgb(w->getOnColor());
            s["off"] = rgb(w->getOffColor());
            s["justify"] = hex(w->getJustify());
        },
        &FXWindowBuilder::setBitmapFrameProperty);
}

// The bar starts at hue 200, saturation 0.5 and value 0.5, so each clamped row differs from it.
// Hue 400 and 1e999, which no floating type can hold, read 360, and -1 reads 0. Saturation 7 reads
// 1 and value -0.5 reads 0.
TEST_F(Setters, ColorBar) {
    const std::vector<Row> rows = {
        {{{"hue", "120.5"}}, {{"hue", "120.5"}}},
        {{{"hue", "400"}}, {{"hue", "360"}}},
        {{{"hue", "-1"}}, {{"hue", "0"}}},
        {{{"hue", "1e999"}}, {{"hue", "360"}}},
        {{{"saturation", "0.25"}}, {{"sat", "0.25"}}},
        {{{"saturation", "7"}}, {{"sat", "1"}}},
        {{{"value", "-0.5"}}, {{"val", "0"}}},
        {{{"value", "0.75"}}, {{"val", "0.75"}}},
        {{{"style", "Vertical"}}, {{"style", "0x8000"}}},
        {{{"style", "Vertical"}, {"style", "Horizontal"}}, {}},
        {{{"helptext", "Brightness"}}, {{"help", "Brightness"}}},
        {{{"tip", "Drag"}}, {{"tip", "Drag"}}},
    };
    check<FXColorBar>(
        rows,
        [](FXComposite* p) {
            FXColorBar* bar = new FXColorBar(p);
            bar->setHue(200.0f);
            bar->setSat(0.5f);
            bar->setVal(0.5f);
            return bar;
        },
        [](FXColorBar* w, State& s) {
            describeFrame(w, s);
            // real() formats the float readings, so 120.5 and 0.25 are compared as text.
            s["hue"] = real(w->getHue());
            s["sat"] = real(w->getSat());
            s["val"] = real(w->getVal());
            s["style"] = hex(w->getBarStyle());
            describeHelp(w, s);
        },
        &FXWindowBuilder::setColorBarProperty);
}

// Ring widths below 4 read 4 and 4096 is the widest accepted. 4097 and 100000 are refused, so the
// ring keeps the width of 12 it was built with.
TEST_F(Setters, ColorRing) {
    const std::vector<Row> rows = {
        {{{"hue", "90"}}, {{"hue", "90"}}},
        {{{"saturation", "0.125"}}, {{"sat", "0.125"}}},
        {{{"value", "0.625"}}, {{"val", "0.625"}}},
        {{{"ring_width", "20"}}, {{"ringwidth", "20"}}},
        {{{"ring_width", "3"}}, {{"ringwidth", "4"}}},
        {{{"ring_width", "-100"}}, {{"ringwidth", "4"}}},
        {{{"ring_width", "4096"}}, {{"ringwidth", "4096"}}},
        // FOX 1.6 makes the ring's dial image twice as wide as the ring: a
        // wider ring than this would take gigabytes and end the program.
        {{{"ring_width", "4097"}}, {}},
        {{{"ring_width", "100000"}}, {}},
        {{{"helptext", "Hue"}}, {{"help", "Hue"}}},
        {{{"tip", "Pick"}}, {{"tip", "Pick"}}},
    };
    check<FXColorRing>(
        rows,
        [](FXComposite* p) {
            FXColorRing* ring = new FXColorRing(p);
            // The built width of 12 differs from every accepted row, so each of those rows shows a
            // change.
            ring->setRingWidth(12);
            return ring;
        },
        [](FXColorRing* w, State& s) {
            describeFrame(w, s);
            s["hue"] = real(w->getHue());
            s["sat"] = real(w->getSat());
            s["val"] = real(w->getVal());
            s["ringwidth"] = num(w->getRingWidth());
            describeHelp(w, s);
        },
        &FXWindowBuilder::setColorRingProperty);
}

// The well starts as RGBA 10,20,30,128. opaque True raises the alpha to 255. Turning opaque off
// again (1 then 0) leaves the alpha at 255 rather than restoring 128. opaque False alone changes
// nothing. size 30 gives a default of 34x34, and sizes below 3 read 3 with 7x7, so for this well
// the default is the size plus 4 in each direction.
TEST_F(Setters, ColorWell) {
    const std::vector<Row> rows = {
        {{{"color", "#336699"}}, {{"rgba", "51,102,153,255"}}},
        {{{"color", "blue"}}, {{"rgba", "0,0,255,255"}}},
        {{{"opaque", "True"}}, {{"opaque", "1"}, {"rgba", "10,20,30,255"}}},
        {{{"opaque", "1"}, {"opaque", "0"}}, {{"rgba", "10,20,30,255"}}},
        {{{"opaque", "False"}}, {}},
        {{{"size", "30"}}, {{"size", "30"}, {"default", "34x34"}}},
        {{{"size", "2"}}, {{"size", "3"}, {"default", "7x7"}}},
        {{{"size", "-50"}}, {{"size", "3"}, {"default", "7x7"}}},
        {{{"size", "19"}}, {}},
        {{{"helptext", "Colour"}}, {{"help", "Colour"}}},
        {{{"tip", "Drop a colour"}}, {{"tip", "Drop a colour"}}},
    };
    // The widget is built as the sized well, since only it reports a well size; the reader casts
    // back to it to read that size.
    check<FXColorWell>(
        rows, [](FXComposite* p) { return new FXSizedColorWell(p, FXRGBA(10, 20, 30, 128)); },
        [](FXColorWell* w, State& s) {
            describeFrame(w, s);
            s["size"] = num(static_cast<FXSizedColorWell*>(w)->getWellSize());
            // The default width and height are joined as "WxH", so one reading checks both
            // directions.
            s["default"] = num(w->getDefaultWidth()) + "x" + num(w->getDefaultHeight());
            s["rgba"] = rgb(w->getRGBA());
            s["opaque"] = num(w->isOpaqueOnly());
            describeHelp(w, s);
        },
        &FXWindowBuilder::setColorWellProperty);
}

TEST_F(Setters, AColorWellOfItsOwnSizeMeasuresAsFoxsUntilItIsSet) {
    // Each case pairs a frame style with an equal pad on all four sides, covering no frame, thin
    // frames and the thick frame.
    const struct {
        FXuint frame;
        FXint pad;
    } cases[] = {{0, 2}, {FRAME_NORMAL, 0}, {FRAME_LINE, 5}, {FRAME_THICK, 1}};
    for (const auto& c : cases) {
        // An FXColorWell built with the same arguments supplies the default size the sized well
        // must match.
        FXColorWell* fox =
            new FXColorWell(window, 0, nullptr, 0, c.frame, 0, 0, 0, 0, c.pad, c.pad, c.pad, c.pad);
        FXSizedColorWell* sized =
            new FXSizedColorWell(window, 0, nullptr, 0, c.frame, 0, 0, 0, 0, c.pad, c.pad, c.pad, c.pad);
        // Until its size is set, the sized well measures exactly like FOX's well for the same
        // frame and pads.
        EXPECT_EQ(sized->getDefaultWidth(), fox->getDefaultWidth()) << c.frame << " " << c.pad;
        EXPECT_EQ(sized->getDefaultHeight(), fox->getDefaultHeight()) << c.frame << " " << c.pad;
        // The sized well reports FOX's class name, so anything that looks up the class by name
        // treats it as an FXColorWell.
        EXPECT_STREQ(sized->getClassName(), "FXColorWell");
        // Sizes at the int limit do not wrap round.
        builder.setColorWellProperty(sized, "size", "99999999999");
        EXPECT_EQ(sized->getDefaultWidth(), 2147483647);
        delete fox;
        delete sized;
    }
    // A well made elsewhere keeps FOX's fixed size.
    FXColorWell* plain = new FXColorWell(window, 0);
    FXint width = plain->getDefaultWidth();
    // Setting the size leaves the plain well's default width unchanged.
    builder.setColorWellProperty(plain, "size", "40");
    EXPECT_EQ(plain->getDefaultWidth(), width);
    delete plain;
}

// value 3 lists no change, while -3 reads 0 and shows that low values are clamped.
TEST_F(Setters, ColorWheel) {
    const std::vector<Row> rows = {
        {{{"hue", "45"}}, {{"hue", "45"}}},       {{{"saturation", "0.5"}}, {{"sat", "0.5"}}},
        {{{"value", "0.25"}}, {{"val", "0.25"}}}, {{{"value", "3"}}, {}},
        {{{"value", "-3"}}, {{"val", "0"}}},      {{{"helptext", "Wheel"}}, {{"help", "Wheel"}}},
        {{{"tip", "Turn"}}, {{"tip", "Turn"}}},
    };
    check<FXColorWheel>(
        rows, [](FXComposite* p) { return new FXColorWheel(p); },
        [](FXColorWheel* w, State& s) {
            describeFrame(w, s);
            s["hue"] = real(w->getHue());
            s["sat"] = real(w->getSat());
            s["val"] = real(w->getVal());
            describeHelp(w, s);
        },
        &FXWindowBuilder::setColorWheelProperty);
}

// A message target that counts what it receives.
TEST_F(Setters, NoSetterNotifiesTheTarget) {
    // The counting target records every message it receives, so a setter that sent one would make
    // messages non-zero.
    CountingTarget target;
    // Every widget gets the target and selector 1, so any notification a setter sent would have
    // somewhere to go.
    auto aim = [&](FXWindow* w) {
        w->setTarget(&target);
        w->setSelector(1);
        return w;
    };
    FXWindow* plain = aim(new FXFrame(window));
    // Each generic property is set to "1", which also hides the frame and turns off its wheel
    // flag.
    for (const char* p : {"x", "width", "layout", "disabled", "show", "hide", "enable_wheel"})
        builder.setWindowProperty(plain, p, "1");
    FXScrollBar* bar = static_cast<FXScrollBar*>(aim(new FXScrollBar(window)));
    // With a range of 100, setting position 40 and then page 90 forces the position down to 100 −
    // 90 = 10. That clamping is a change the bar must still make without notifying anyone.
    bar->setRange(100);
    builder.setScrollBarProperty(bar, "position", "40");
    builder.setScrollBarProperty(bar, "page", "90");
    FXArrowButton* arrow = static_cast<FXArrowButton*>(aim(new FXArrowButton(window)));
    builder.setArrowButtonProperty(arrow, "state", "1");
    FX4Splitter* splitter = static_cast<FX4Splitter*>(aim(new FX4Splitter(window)));
    builder.setFourSplitterProperty(splitter, "hsplit", "100");
    builder.setFourSplitterProperty(splitter, "expanded", "TopLeft");
    FXColorBar* colorBar = static_cast<FXColorBar*>(aim(new FXColorBar(window)));
    FXColorRing* ring = static_cast<FXColorRing*>(aim(new FXColorRing(window)));
    FXColorWheel* wheel = static_cast<FXColorWheel*>(aim(new FXColorWheel(window)));
    // Hue, saturation and value are each set to 0.5 on all three colour widgets.
    for (const char* p : {"hue", "saturation", "value"}) {
        builder.setColorBarProperty(colorBar, p, "0.5");
        builder.setColorRingProperty(ring, p, "0.5");
        builder.setColorWheelProperty(wheel, p, "0.5");
    }
    // The well starts with alpha 4. After the colour and opaque setters its RGBA equals
    // FXRGB(0x10,0x20,0x30), whose alpha is full, so both setters took effect silently.
    FXColorWell* well = static_cast<FXColorWell*>(aim(new FXColorWell(window, FXRGBA(1, 2, 3, 4))));
    builder.setColorWellProperty(well, "color", "#102030");
    builder.setColorWellProperty(well, "opaque", "1");
    FX7Segment* segments = static_cast<FX7Segment*>(aim(new FX7Segment(window, "1")));
    builder.setSevenSegmentProperty(segments, "text", "2");

    // The checks on the position, the state and the colour show that the setters changed the
    // widgets while the target received nothing.
    EXPECT_EQ(bar->getPosition(), 10);
    EXPECT_EQ(arrow->getState(), TRUE);
    EXPECT_EQ(well->getRGBA(), FXRGB(0x10, 0x20, 0x30));
    // The setters have taken effect, yet the target received no messages.
    EXPECT_EQ(target.messages, 0);
    // The widgets are deleted here, as the test made them on the shared main window.
    for (FXWindow* w :
         {plain, static_cast<FXWindow*>(bar), static_cast<FXWindow*>(arrow), static_cast<FXWindow*>(splitter),
          static_cast<FXWindow*>(colorBar), static_cast<FXWindow*>(ring), static_cast<FXWindow*>(wheel),
          static_cast<FXWindow*>(well), static_cast<FXWindow*>(segments)})
        delete w;
}

// The wheel's way up the window tree, without a display: a window whose flag
// is clear is passed over, the first willing window with its flag set gets
// the step.
class WheelCounter : public FXPacker {
    // FXDECLARE registers the class with FOX's metaclass, whose object factory needs the default
    // constructor declared below.
    FXDECLARE(WheelCounter)
  protected:
    // This constructor exists only for the metaclass; the tests use the explicit one.
    WheelCounter() {}

  public:
    // willing decides whether the counter claims a wheel step or passes it on.
    explicit WheelCounter(FXComposite* parent, bool willing = true) : FXPacker(parent), accepts(willing) {}
    // Counts each wheel step delivered to this window and keeps its code. It returns 1 to claim
    // the step, or 0 to decline so the offer moves to the parent.
    long onMouseWheel(FXObject*, FXSelector, void* ptr) {
        ++steps;
        lastCode = static_cast<FXEvent*>(ptr)->code;
        return accepts ? 1 : 0;
    }
    // The test can change this after construction to turn a claiming window into a declining one.
    bool accepts = true;
    // Counts every delivery, whether or not the step was claimed.
    int steps = 0;
    // Lets the test confirm that the event reaching a parent is the one that was offered.
    int lastCode = 0;
};

// Routes SEL_MOUSEWHEEL with id 0 to onMouseWheel; other messages go to FXPacker's own map.
FXDEFMAP(WheelCounter) WheelCounterMap[] = {FXMAPFUNC(SEL_MOUSEWHEEL, 0, WheelCounter::onMouseWheel)};
FXIMPLEMENT(WheelCounter, FXPacker, WheelCounterMap, ARRAYNUMBER(WheelCounterMap))

TEST_F(Setters, AWheelStepSkipsWindowsWhoseFlagIsClear) {
    // A chain of three counters, inner inside middle inside outer, on which each step is offered
    // from inner upward.
    WheelCounter* outer = new WheelCounter(window);
    WheelCounter* middle = new WheelCounter(outer);
    WheelCounter* inner = new WheelCounter(middle);
    FXEvent event{};
    event.type = SEL_MOUSEWHEEL;
    // -120 is recorded by whichever window takes the step, so the test can see that the same event
    // reached it.
    event.code = -120;

    // With every flag set, the innermost willing window takes the step at once.
    EXPECT_TRUE(FXWheelFilterApp::offerWheel(inner, event));
    EXPECT_EQ(inner->steps, 1);

    // With inner's flag cleared, inner is not called at all (its count stays 1) and middle takes
    // the step.
    builder.setWindowProperty(inner, "enable_wheel", "False");
    EXPECT_TRUE(FXWheelFilterApp::offerWheel(inner, event));
    EXPECT_EQ(inner->steps, 1);
    EXPECT_EQ(middle->steps, 1);
    EXPECT_EQ(middle->lastCode, -120);

    // Passed on by a window that declines, over a cleared one, to the top.
    builder.setWindowProperty(middle, "enable_wheel", "0");
    // inner is re-enabled but now declines. It is called (count 2), middle is passed over because
    // of its cleared flag, and outer claims the step.
    inner->accepts = false;
    builder.setWindowProperty(inner, "enable_wheel", "True");
    EXPECT_TRUE(FXWheelFilterApp::offerWheel(inner, event));
    EXPECT_EQ(inner->steps, 2);
    EXPECT_EQ(middle->steps, 1);
    EXPECT_EQ(outer->steps, 1);

    // With outer also cleared, no window claims the step, offerWheel returns false, and outer's
    // count stays at 1.
    builder.setWindowProperty(outer, "enable_wheel", "0");
    EXPECT_FALSE(FXWheelFilterApp::offerWheel(inner, event));
    EXPECT_EQ(outer->steps, 1);
}

// Each round makes a frame, clears its flag and deletes it. A later frame may reuse the same
// address, yet it must start with the wheel enabled.
TEST_F(Setters, TheWheelFlagGoesWithTheWindow) {
    // A new window never inherits a flag cleared on an earlier one, even at
    // the same address.
    for (int round = 0; round < 50; ++round) {
        FXFrame* frame = new FXFrame(window);
        ASSERT_TRUE(FX::isWheelEnabled(frame)) << "round " << round;
        builder.setWindowProperty(frame, "enable_wheel", "False");
        ASSERT_FALSE(FX::isWheelEnabled(frame));
        // Deleting the frame before the next round lets its address be reused, which is the case
        // the loop exercises.
        delete frame;
    }
}

} // namespace
