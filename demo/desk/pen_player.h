// The pen and the tablet's buttons as the person works them on the tablet
// window, played on the simulated tablet as its own packets: a pen packet
// for every change while the pen is in range (and one as it leaves), a
// button packet for every change of the side button and the tablet's
// buttons, and one per notch of the wheel followed by the buttons still held.
#pragma once

#include <cstdint>

namespace machine {
class Tablet;
}

namespace desk {

// The pressure the tip has until the person sets another: half the tablet's.
constexpr int kInitialPressure = 4096;

struct PenState {
    bool inRange = false;
    bool tip = false;
    uint8_t penButtons = 0; // PEN_BARREL and PEN_BUTTON3 held
    bool eraser = false;
    int pressure = kInitialPressure; // what the tip presses with, 0..TABLET_MAX_PRESSURE
    uint16_t x = 0;                  // tablet units
    uint16_t y = 0;
    bool sideButton = false;
    uint8_t tabletButtons = 0; // bit i: button i held
};

class PenPlayer {
  public:
    explicit PenPlayer(machine::Tablet& tablet);

    const PenState& state() const { return state_; }
    // Packets the tablet lost because its host had no read pending.
    uint64_t lostPackets() const;

    // The pen over a point of the tablet (in range), or away from it.
    void hover(uint16_t x, uint16_t y);
    void leave();
    void setTip(bool down);
    // Clamped to 0..TABLET_MAX_PRESSURE.
    void setPressure(int pressure);
    // PEN_BARREL or PEN_BUTTON3.
    void setPenButton(uint8_t button, bool down);
    void setEraser(bool on);
    void setSideButton(bool down);
    void turnWheel(bool clockwise);
    void setTabletButton(int index, bool down);

  private:
    void playPen();
    void playButtons(uint8_t wheelFirst, uint8_t wheelSecond);

    machine::Tablet& tablet_;
    PenState state_;
};

} // namespace desk
