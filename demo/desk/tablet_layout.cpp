#include "tablet_layout.h"

#include <algorithm>

namespace desk {

namespace {

constexpr int kMargin = 12;
constexpr int kButtonHeight = 26;
constexpr int kLabelGap = 14; // from a button's bottom to its label's baseline

// A row of equal slots across `width`, each button filling most of its slot.
void addRow(std::vector<Control>& controls, std::vector<Control> row, int top, int width, int buttonWidth) {
    const int slot = width / static_cast<int>(row.size());
    for (size_t i = 0; i < row.size(); ++i) {
        Control c = row[i];
        c.box = {kMargin + static_cast<int>(i) * slot + (slot - buttonWidth) / 2, top, buttonWidth,
                 kButtonHeight};
        c.labelBaseline = top + kButtonHeight + kLabelGap;
        controls.push_back(c);
    }
}

TabletLayout makeLayout() {
    TabletLayout l;
    l.surface = {kMargin, kMargin, kSurfaceWidth, kSurfaceHeight};
    l.slider = {l.surface.x + l.surface.width + 16, kMargin, 24, kSurfaceHeight};
    l.sliderTextX = l.slider.x + l.slider.width + 6;
    const int width = l.sliderTextX + 48 + kMargin;
    const int inner = width - 2 * kMargin;
    l.statusBaseline = l.surface.y + l.surface.height + 18;
    l.hintBaseline = l.statusBaseline + 16;
    const int firstRow = l.hintBaseline + 14;
    addRow(l.controls,
           {{ControlKind::Barrel, 0, "Barrel", "B: barrel", 'b', {}, 0},
            {ControlKind::SecondBarrel, 0, "Barrel 2", "M: barrel 2", 'm', {}, 0},
            {ControlKind::Eraser, 0, "Eraser", "E: eraser", 'e', {}, 0},
            {ControlKind::SideButton, 0, "Side", "S: side button", 's', {}, 0},
            {ControlKind::WheelLeft, 0, "Wheel <", "L: wheel left", 'l', {}, 0},
            {ControlKind::WheelRight, 0, "Wheel >", "R: wheel right", 'r', {}, 0}},
           firstRow, inner, 96);
    const int secondRow = firstRow + kButtonHeight + kLabelGap + 14;
    std::vector<Control> buttons;
    for (int i = 0; i < 8; ++i) {
        const std::string n = std::to_string(i + 1);
        buttons.push_back(
            {ControlKind::TabletButton, i, n, n + ": button " + n, static_cast<char>('1' + i), {}, 0});
    }
    addRow(l.controls, buttons, secondRow, inner, 70);
    l.window = {0, 0, width, secondRow + kButtonHeight + kLabelGap + kMargin};
    return l;
}

uint16_t scaled(int pixel, int pixels, int maximum) {
    const int p = std::clamp(pixel, 0, pixels - 1);
    return static_cast<uint16_t>((2 * p * maximum + (pixels - 1)) / (2 * (pixels - 1)));
}

} // namespace

const TabletLayout& tabletLayout() {
    static const TabletLayout layout = makeLayout();
    return layout;
}

uint16_t tabletX(int pixel) {
    return scaled(pixel, kSurfaceWidth, TABLET_MAX_X);
}

uint16_t tabletY(int pixel) {
    return scaled(pixel, kSurfaceHeight, TABLET_MAX_Y);
}

int pressureAtSlider(int y) {
    const Box& s = tabletLayout().slider;
    const int fromBottom = std::clamp(s.y + s.height - 1 - y, 0, s.height - 1);
    return (2 * fromBottom * TABLET_MAX_PRESSURE + (s.height - 1)) / (2 * (s.height - 1));
}

int sliderFill(int pressure) {
    const Box& s = tabletLayout().slider;
    return (2 * std::clamp(pressure, 0, TABLET_MAX_PRESSURE) * s.height + TABLET_MAX_PRESSURE) /
           (2 * TABLET_MAX_PRESSURE);
}

} // namespace desk
