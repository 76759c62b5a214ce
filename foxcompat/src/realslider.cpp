#include "fxrealslider_compat.h"

#include <cmath>

namespace FX {

// FOX 1.6 changes the value inside these handlers, writing it directly or
// through its own (non-virtual) setValue, and tells the target at once.
// clang-format off
FXDEFMAP(FXRealSliderCompat) FXRealSliderCompatMap[] = {
    FXMAPFUNC(SEL_MOTION, 0, FXRealSliderCompat::onValueChanging),
    FXMAPFUNC(SEL_LEFTBUTTONPRESS, 0, FXRealSliderCompat::onValueChanging),
    FXMAPFUNC(SEL_MIDDLEBUTTONPRESS, 0, FXRealSliderCompat::onValueChanging),
    FXMAPFUNC(SEL_MOUSEWHEEL, 0, FXRealSliderCompat::onValueChanging),
    FXMAPFUNC(SEL_KEYPRESS, 0, FXRealSliderCompat::onValueChanging),
    FXMAPFUNC(SEL_TIMEOUT, FXRealSlider::ID_AUTOSLIDE, FXRealSliderCompat::onValueChanging),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_SETVALUE, FXRealSliderCompat::onValueChanging),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_SETINTVALUE, FXRealSliderCompat::onValueChanging),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_SETREALVALUE, FXRealSliderCompat::onValueChanging),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_SETINTRANGE, FXRealSliderCompat::onValueChanging),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_SETREALRANGE, FXRealSliderCompat::onValueChanging),
};
// clang-format on

FXIMPLEMENT(FXRealSliderCompat, FXRealSlider, FXRealSliderCompatMap, ARRAYNUMBER(FXRealSliderCompatMap))

// Stands in for the slider's target while one of FOX's handlers runs, so
// that the value is on the granularity before the target hears of it. The
// message's data is the slider's own value, so moving it is enough.
class FXRealSliderCompat::Relay : public FXObject {
  public:
    Relay(FXRealSliderCompat* owner, FXObject* realTarget) : slider(owner), receiver(realTarget) {}

    long handle(FXObject* sender, FXSelector sel, void* ptr) override {
        slider->snapValue();
        slider->target = receiver;
        long handled = receiver->tryHandle(sender, sel, ptr);
        // The target may have given the slider another target meanwhile.
        receiver = slider->target;
        slider->target = receiver != nullptr ? this : nullptr;
        return handled;
    }

    FXRealSliderCompat* slider;
    FXObject* receiver;
};

FXRealSliderCompat::FXRealSliderCompat(FXComposite* p, FXObject* tgt, FXSelector sel, FXuint opts, FXint x,
                                       FXint y, FXint w, FXint h, FXint pl, FXint pr, FXint pt, FXint pb)
    : FXRealSlider(p, tgt, sel, opts, x, y, w, h, pl, pr, pt, pb) {}

// The nearest multiple of the granularity within the range, after clamping;
// the clamped value itself when the range holds no multiple.
FXdouble FXRealSliderCompat::snapped(FXdouble value) const {
    if (granularity <= 0.0)
        return value;
    const FXdouble low = range[0];
    const FXdouble high = range[1];
    if (value < low)
        value = low;
    if (value > high)
        value = high;
    const FXdouble steps = value / granularity;
    // From 2^53 steps on every double is a whole number of them.
    if (!(std::fabs(steps) < 9007199254740992.0))
        return value;
    FXdouble nearest = std::round(steps) * granularity;
    if (nearest < low)
        nearest = std::ceil(low / granularity) * granularity;
    if (nearest > high)
        nearest = std::floor(high / granularity) * granularity;
    return (low <= nearest && nearest <= high) ? nearest : value;
}

void FXRealSliderCompat::snapValue() {
    const FXdouble value = snapped(pos);
    if (value != pos)
        FXRealSlider::setValue(value, FALSE);
}

long FXRealSliderCompat::onValueChanging(FXObject* sender, FXSelector sel, void* ptr) {
    Relay relay(this, target);
    if (target != nullptr)
        target = &relay;
    // FOX 1.6's own handler for the message, found in its own map.
    long handled = FXRealSlider::handle(sender, sel, ptr);
    if (target == &relay)
        target = relay.receiver;
    snapValue();
    return handled;
}

void FXRealSliderCompat::setValue(FXdouble value, FXbool notify) {
    FXRealSlider::setValue(snapped(value), notify);
}

void FXRealSliderCompat::setGranularity(FXdouble gr) {
    if (!(gr >= 0.0) || !std::isfinite(gr))
        return;
    granularity = gr;
}

} // namespace FX
