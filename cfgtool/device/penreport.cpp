/*
 * Parses one pen packet into a PenState: status bits become 0/1 flags, x, y and pressure are read
 * little-endian, and tilt is read only from packets long enough to hold it.
 */
#include "penpipeline.h"

#include <padrelay.h>

#include <cstring>

namespace {

// Low byte first: bytes 0x34, 0x12 give 0x1234.
int littleEndian16(const uint8_t* bytes) { return bytes[0] | (bytes[1] << 8); }

} // namespace

int parsePenReport(PenState* pen, const uint8_t* packet, size_t length) {
    // Cleared first, so refused or tilt-less packets leave zeros.
    std::memset(pen, 0, sizeof *pen);
    if (length < TABLET_PEN_PACKET_LENGTH || packet[0] != REPORT_ID_PEN)
        return -1;
    const uint8_t status = packet[1];
    pen->tip = (status & PEN_TIP) ? 1 : 0;
    pen->barrel = (status & PEN_BARREL) ? 1 : 0;
    pen->eraser = (status & PEN_ERASER) ? 1 : 0;
    pen->invert = (status & PEN_INVERT) ? 1 : 0;
    pen->inRange = (status & PEN_IN_RANGE) ? 1 : 0;
    pen->thirdButton = (status & PEN_BUTTON3) ? 1 : 0;
    pen->x = littleEndian16(packet + 2);
    pen->y = littleEndian16(packet + 4);
    pen->pressure = littleEndian16(packet + 6);
    if (length >= TABLET_TILT_PEN_PACKET_LENGTH) {
        // Read as signed bytes, so 0xF6 gives -10.
        pen->tiltX = static_cast<int8_t>(packet[8]);
        pen->tiltY = static_cast<int8_t>(packet[9]);
    }
    return 0;
}
