// The frame a window manager puts around a top-level window (its title bar
// and borders), which the desk's layout counts: each window's frame, not
// only its content, must fit beside the others.
#pragma once

#include "box.h"

namespace desk {

struct FrameExtents {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

// Asks the window manager of the display (`displayName`, or $DISPLAY when
// null) what frame it would give a window with a title bar (EWMH
// _NET_REQUEST_FRAME_EXTENTS), waiting at most a second for its answer.
// No window manager, or no answer: no frame.
FrameExtents windowManagerFrame(const char* displayName = nullptr);

// The box of a window's frame, for a window whose content is at `content`.
inline Box framed(const Box& content, const FrameExtents& f) {
    return {content.x - f.left, content.y - f.top, content.width + f.left + f.right,
            content.height + f.top + f.bottom};
}

// The room in which a window's content may be placed so that its frame,
// put where the content was asked to go (the window's default gravity),
// stays within `room`.
inline Box contentRoom(const Box& room, const FrameExtents& f) {
    return {room.x, room.y, room.width - f.left - f.right, room.height - f.top - f.bottom};
}

} // namespace desk
