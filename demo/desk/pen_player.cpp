/*
 * Holds the pen's and buttons' state in state_ and plays a tablet packet only when a setter
 * changes it. Pen changes go through playPen and play only while the pen is in range (pressure
 * only while the tip is also down). Button changes go through playButtons whether or not the pen
 * is in range. A setter given the value already held plays nothing.
 */
#include "pen_player.h"

#include <machine/tablet.h>
#include <padrelay.h>

#include <algorithm>

namespace desk {

static_assert(kInitialPressure * 2 == TABLET_MAX_PRESSURE, "the tip starts at half the tablet's pressure");

namespace {

uint8_t withBit(uint8_t bits, uint8_t bit, bool on) {
    return static_cast<uint8_t>(on ? bits | bit : bits & ~bit);
}

} // namespace

PenPlayer::PenPlayer(machine::Tablet& tablet) : tablet_(tablet) {}

uint64_t PenPlayer::lostPackets() const {
    return tablet_.lostPackets();
}

void PenPlayer::playPen() {
    // Out of range, only the position is set; status and pressure stay as Pen starts them.
    machine::Tablet::Pen pen;
    pen.x = state_.x;
    pen.y = state_.y;
    if (state_.inRange) {
        pen.status = static_cast<uint8_t>(PEN_IN_RANGE | state_.penButtons |
                                          (state_.eraser ? PEN_ERASER : 0) | (state_.tip ? PEN_TIP : 0));
        // A hovering pen reports pressure 0; the set pressure is kept for the next touch.
        pen.pressure = static_cast<uint16_t>(state_.tip ? state_.pressure : 0);
    }
    tablet_.playPen(pen);
}

void PenPlayer::playButtons(uint8_t wheelFirst, uint8_t wheelSecond) {
    tablet_.playButtons(wheelFirst, wheelSecond, state_.sideButton ? BUTTON_SIDE_BIT : 0,
                        state_.tabletButtons);
}

void PenPlayer::hover(uint16_t x, uint16_t y) {
    // A hover at the same point while in range sends nothing.
    if (state_.inRange && state_.x == x && state_.y == y)
        return;
    state_.inRange = true;
    state_.x = x;
    state_.y = y;
    playPen();
}

void PenPlayer::leave() {
    if (!state_.inRange)
        return;
    state_.inRange = false;
    playPen();
}

void PenPlayer::setTip(bool down) {
    if (state_.tip == down)
        return;
    state_.tip = down;
    if (state_.inRange)
        playPen();
}

void PenPlayer::setPressure(int pressure) {
    pressure = std::clamp(pressure, 0, TABLET_MAX_PRESSURE);
    if (state_.pressure == pressure)
        return;
    state_.pressure = pressure;
    if (state_.inRange && state_.tip)
        playPen();
}

void PenPlayer::setPenButton(uint8_t button, bool down) {
    const uint8_t buttons = withBit(state_.penButtons, button, down);
    if (buttons == state_.penButtons)
        return;
    state_.penButtons = buttons;
    if (state_.inRange)
        playPen();
}

void PenPlayer::setEraser(bool on) {
    if (state_.eraser == on)
        return;
    state_.eraser = on;
    if (state_.inRange)
        playPen();
}

void PenPlayer::setSideButton(bool down) {
    if (state_.sideButton == down)
        return;
    state_.sideButton = down;
    playButtons(0, 0);
}

void PenPlayer::turnWheel(bool clockwise) {
    // A notch is one packet with a single wheel bit, then one with neither bit, so each call reads
    // as one click.
    playButtons(clockwise ? BUTTON_WHEEL_FIRST_BIT : 0, clockwise ? 0 : BUTTON_WHEEL_SECOND_BIT);
    playButtons(0, 0);
}

void PenPlayer::setTabletButton(int index, bool down) {
    // tabletButtons has eight bits, so other indices are ignored; index 3 is bit 0x08.
    if (index < 0 || index > 7)
        return;
    const uint8_t buttons = withBit(state_.tabletButtons, static_cast<uint8_t>(1u << index), down);
    if (buttons == state_.tabletButtons)
        return;
    state_.tabletButtons = buttons;
    playButtons(0, 0);
}

} // namespace desk
