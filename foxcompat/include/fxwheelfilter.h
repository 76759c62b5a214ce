/*
 * The per-window mouse-wheel flag of FOX 1.7, on FOX 1.6.
 *
 * Every window starts with its flag set. A window whose flag is clear never
 * receives wheel events: the application offers the event to the window
 * under the cursor and then to its parents, skipping every window whose flag
 * is clear, until one of them handles it.
 *
 * The flag lives in the window's own state word, so it goes with the window
 * (a later window at the same address starts with its flag set). Only an
 * application made from FXWheelFilterApp consults it.
 */
#ifndef FXWHEELFILTER_H
#define FXWHEELFILTER_H

#include <fx.h>

namespace FX {

/// Sets (true) or clears (false) the window's mouse-wheel flag.
void setWheelEnabled(FXWindow* window, bool enabled);

/// True unless the window's mouse-wheel flag has been cleared.
bool isWheelEnabled(const FXWindow* window);

} // namespace FX

/// An application whose event loop honours the windows' mouse-wheel flags.
class FXWheelFilterApp : public FXApp {
    FXDECLARE(FXWheelFilterApp)
  public:
    explicit FXWheelFilterApp(const FXString& name = "Application", const FXString& vendor = "FoxDefault");

    /// Offers a wheel event (with the window under the cursor first, then its
    /// parents) to the first window whose flag is set and that is willing;
    /// returns whether one handled it. The coordinates are those of the
    /// window under the cursor, as FOX gives them to every window it tries.
    static bool offerWheel(FXWindow* under, FXEvent& event);

  protected:
    bool dispatchEvent(FXRawEvent& ev) override;
};

#endif
