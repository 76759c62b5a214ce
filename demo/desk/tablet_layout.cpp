#include "tablet_layout.h"

#include "primary_display.h"

#include <algorithm>

namespace desk {

namespace {

constexpr int kMargin = 12;
constexpr int kButtonHeight = 26;
constexpr int kLabelGap = 14;  // from a button's bottom to its label's baseline
constexpr int kRowGap = 14;    // from a label's baseline to the next row's buttons
constexpr int kSliderGap = 12; // between the surface and the slider
constexpr int kSliderWidth = 24;
constexpr int kTextGap = 6;    // between the slider and its texts
constexpr int kTextWidth = 48; // the slider's texts
constexpr int kControlsGap = 10;
// The status line, the hint and the controls, right of the slider's texts:
// the window at full size fits a screen 1280 pixels wide.
constexpr int kControlsWidth = 592;
// Between the program's window and the tablet's.
constexpr int kGap = 4;

// A row of equal slots across `width` from `left`, each button filling most
// of its slot.
void addRow(std::vector<Control>& controls, std::vector<Control> row, int left, int top, int width,
            int buttonWidth) {
    const int slot = width / static_cast<int>(row.size());
    for (size_t i = 0; i < row.size(); ++i) {
        Control c = row[i];
        c.box = {left + static_cast<int>(i) * slot + (slot - buttonWidth) / 2, top, buttonWidth,
                 kButtonHeight};
        c.labelBaseline = top + kButtonHeight + kLabelGap;
        controls.push_back(c);
    }
}

// The tablet's shape: its width for a height.
int surfaceWidthFor(int height) {
    return (height * TABLET_MAX_X + TABLET_MAX_Y / 2) / TABLET_MAX_Y;
}

// The window's width and height less the surface's.
constexpr int kAroundSurfaceWidth =
    kMargin + kSliderGap + kSliderWidth + kTextGap + kTextWidth + kControlsGap + kControlsWidth + kMargin;
constexpr int kAroundSurfaceHeight = 2 * kMargin;

uint16_t scaled(int pixel, int pixels, int maximum) {
    const int p = std::clamp(pixel, 0, pixels - 1);
    return static_cast<uint16_t>((2 * p * maximum + (pixels - 1)) / (2 * (pixels - 1)));
}

} // namespace

TabletLayout tabletLayout(int surfaceHeight) {
    const int height = std::clamp(surfaceHeight, kSmallestSurfaceHeight, kSurfaceHeight);
    TabletLayout l;
    l.surface = {kMargin, kMargin, surfaceWidthFor(height), height};
    l.slider = {l.surface.x + l.surface.width + kSliderGap, kMargin, kSliderWidth, height};
    l.sliderTextX = l.slider.x + l.slider.width + kTextGap;
    l.textX = l.sliderTextX + kTextWidth + kControlsGap;
    l.statusBaseline = kMargin + 12;
    l.hintBaseline = l.statusBaseline + 16;
    const int firstRow = l.hintBaseline + 14;
    addRow(l.controls,
           {{ControlKind::Barrel, 0, "Barrel", "B: barrel", 'b', {}, 0},
            {ControlKind::SecondBarrel, 0, "Barrel 2", "M: barrel 2", 'm', {}, 0},
            {ControlKind::Eraser, 0, "Eraser", "E: eraser", 'e', {}, 0},
            {ControlKind::SideButton, 0, "Side", "S: side button", 's', {}, 0},
            {ControlKind::WheelLeft, 0, "Wheel <", "L: wheel left", 'l', {}, 0},
            {ControlKind::WheelRight, 0, "Wheel >", "R: wheel right", 'r', {}, 0}},
           l.textX, firstRow, kControlsWidth, 90);
    const int secondRow = firstRow + kButtonHeight + kLabelGap + kRowGap;
    std::vector<Control> buttons;
    for (int i = 0; i < 8; ++i) {
        const std::string n = std::to_string(i + 1);
        buttons.push_back(
            {ControlKind::TabletButton, i, n, n + ": button " + n, static_cast<char>('1' + i), {}, 0});
    }
    addRow(l.controls, buttons, l.textX, secondRow, kControlsWidth, 66);
    const int controlsBottom = secondRow + kButtonHeight + kLabelGap + kMargin;
    l.window = {0, 0, l.surface.width + kAroundSurfaceWidth,
                std::max(l.surface.height + kAroundSurfaceHeight, controlsBottom)};
    return l;
}

TabletLayout tabletBelow(const Box& display, const Box& program) {
    const int bottom = display.y + display.height;
    const bool hasProgram = program.width > 0 && program.height > 0;
    const int top = hasProgram ? std::max(display.y, program.y + program.height + kGap) : display.y;
    // The highest surface whose window fits the room's height and the
    // display's width.
    const int byHeight = bottom - top - kAroundSurfaceHeight;
    const int byWidth = ((display.width - kAroundSurfaceWidth) * TABLET_MAX_Y) / TABLET_MAX_X;
    TabletLayout l = tabletLayout(std::min(byHeight, byWidth));
    while (l.surface.height > kSmallestSurfaceHeight &&
           (l.window.height > bottom - top || l.window.width > display.width))
        l = tabletLayout(l.surface.height - 1);
    l.window.x = display.x + std::max(0, (display.width - l.window.width) / 2);
    const int aboveTaskBar = bottom - kTaskBarHeight - kGap - l.window.height;
    l.window.y = aboveTaskBar >= top ? aboveTaskBar : std::max(display.y, bottom - l.window.height);
    return l;
}

uint16_t TabletLayout::tabletX(int pixel) const {
    return scaled(pixel, surface.width, TABLET_MAX_X);
}

uint16_t TabletLayout::tabletY(int pixel) const {
    return scaled(pixel, surface.height, TABLET_MAX_Y);
}

int TabletLayout::pressureAtSlider(int y) const {
    const Box& s = slider;
    const int fromBottom = std::clamp(s.y + s.height - 1 - y, 0, s.height - 1);
    return (2 * fromBottom * TABLET_MAX_PRESSURE + (s.height - 1)) / (2 * (s.height - 1));
}

int TabletLayout::sliderFill(int pressure) const {
    const Box& s = slider;
    return (2 * std::clamp(pressure, 0, TABLET_MAX_PRESSURE) * s.height + TABLET_MAX_PRESSURE) /
           (2 * TABLET_MAX_PRESSURE);
}

} // namespace desk
