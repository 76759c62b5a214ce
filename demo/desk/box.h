// A rectangle of pixels: a window's place or a part of it.
#pragma once

namespace desk {

struct Box {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
    bool operator==(const Box& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
    bool operator!=(const Box& o) const { return !(*this == o); }
};

} // namespace desk
