#include "fxsizedcolorwell.h"

#include <algorithm>
#include <climits>

namespace {

// The well and its paddings (FOX draws the frame inside the well's own
// pixels); sizes near the int limits give the largest size rather than
// wrapping round.
FXint sideLength(FXint well, FXint padBefore, FXint padAfter) {
    long long total = static_cast<long long>(well) + padBefore + padAfter;
    return static_cast<FXint>(
        std::clamp(total, static_cast<long long>(INT_MIN), static_cast<long long>(INT_MAX)));
}

} // namespace

FXSizedColorWell::FXSizedColorWell(FXComposite* parent, FXColor color, FXObject* target, FXSelector selector,
                                   FXuint options, FXint x, FXint y, FXint width, FXint height, FXint padLeft,
                                   FXint padRight, FXint padTop, FXint padBottom)
    : FXColorWell(parent, color, target, selector, options, x, y, width, height, padLeft, padRight, padTop,
                  padBottom),
      wellSize(defaultWellSize) {}

void FXSizedColorWell::setWellSize(FXint size) {
    size = std::max(size, 3);
    if (size == wellSize)
        return;
    wellSize = size;
    recalc();
    update();
}

FXint FXSizedColorWell::getDefaultWidth() {
    return sideLength(wellSize, padleft, padright);
}

FXint FXSizedColorWell::getDefaultHeight() {
    return sideLength(wellSize, padtop, padbottom);
}
