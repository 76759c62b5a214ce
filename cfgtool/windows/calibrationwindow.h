// The calibration window: a borderless window over the target display that
// shows one target mark at a time, built from "yarvocalwin.xml".
#pragma once

#include <fx.h>
#include <fxwindowbuilder.h>

class YarvoCalibrationWindow : public FXMainWindow {
    FXDECLARE(YarvoCalibrationWindow)

  public:
    YarvoCalibrationWindow(FXApp* app, const FXString& title);
    ~YarvoCalibrationWindow() override;

    void create() override;
    void show() override;
    // Shows the target of `step`: 0 top left, 1 top right, 2 bottom right,
    // 3 (and any other value) bottom left.
    void setCalibrationStep(int step);
    // handle (declared by FXDECLARE): Escape, and the window manager's close,
    // hide the window and send SEL_LOWERED to the target; the window is never
    // deleted but by its owner.

    FXWindowBuilder builder;
    FXImageFrame* topImage;
    FXImageFrame* bottomImage;
    int calibrationStep;

  protected:
    YarvoCalibrationWindow();

  private:
    YarvoCalibrationWindow(const YarvoCalibrationWindow&) = delete;
    YarvoCalibrationWindow& operator=(const YarvoCalibrationWindow&) = delete;
};
