// The pen pipeline's packet model: one tablet pen packet parsed into the
// pen's state, and the side-button message the main window receives. The
// pipeline itself is a member family of the device service
// (deviceservice.h); this header stays free of FOX so that the device
// tables can name the parser.
#pragma once

#include <stddef.h>
#include <stdint.h>

// One pen packet, parsed. Lives on the worker's stack for one packet.
struct PenState {
    int inRange;
    int tip;
    int barrel;
    int eraser;
    int invert;
    int thirdButton;
    int buttonBits; // pen buttons in bits 8 to 10, by button slot
    int x;
    int y;
    int pressure;
    int8_t tiltX; // degrees
    int8_t tiltY;
    int azimuth; // degrees
    int altitude;
};

// The side button and wheel of a button packet, as the main window receives them.
struct sidebutton_struct {
    uint8_t button; // 1 while the side button is held
    uint8_t wheel;  // 0 none, 1 a notch in the first direction, 2 in the second
};

// Fills `pen` from a pen packet of `length` bytes: 0, or -1 when byte 0 is
// not the pen report ID or the packet is shorter than 8 bytes.
int parsePenReport(PenState* pen, const uint8_t* packet, size_t length);
