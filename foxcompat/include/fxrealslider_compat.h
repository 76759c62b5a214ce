// FOX 1.7's real slider granularity on FOX 1.6.
//
// FXRealSliderCompat is an FXRealSlider whose value keeps to a granularity:
// with a granularity above 0, every value the slider takes, whether the user
// drags, clicks, presses keys or turns the wheel, a value or range message
// arrives or setValue is called, is moved to the nearest multiple of the
// granularity that lies within the range (a range that holds no multiple
// keeps the clamped value). The target is told of the value only after it
// has been moved. A granularity of 0 (the default) leaves values as they
// are.
#pragma once

#include <fx.h>

namespace FX {

class FXRealSliderCompat : public FXRealSlider {
    FXDECLARE(FXRealSliderCompat)

  protected:
    FXdouble granularity = 0.0;

    FXRealSliderCompat() {}

  private:
    class Relay;

    FXdouble snapped(FXdouble value) const;
    void snapValue();

  public:
    long onValueChanging(FXObject* sender, FXSelector sel, void* ptr);

    explicit FXRealSliderCompat(FXComposite* p, FXObject* tgt = nullptr, FXSelector sel = 0,
                                FXuint opts = REALSLIDER_NORMAL, FXint x = 0, FXint y = 0, FXint w = 0,
                                FXint h = 0, FXint pl = 0, FXint pr = 0, FXint pt = 0, FXint pb = 0);

    /// Change the slider value, moved to the granularity (hides FOX 1.6's).
    void setValue(FXdouble value, FXbool notify = FALSE);

    /// Change the granularity; 0 turns it off. A negative or non-finite
    /// granularity is refused and the old one kept. The value is not moved
    /// until it next changes.
    void setGranularity(FXdouble gr);

    /// Return the granularity (0: none).
    FXdouble getGranularity() const { return granularity; }
};

} // namespace FX
