// The image of an icon resource as the notification area draws it: the
// resource's file (a PNG, or an icon file whose entries are PNG images or
// 32-bit bitmaps) decoded to straight-alpha ARGB pixels and scaled to the
// size the area shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace desk {

struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb; // rows top to bottom, 0xAARRGGBB
    uint32_t at(int x, int y) const { return argb[static_cast<size_t>(y) * width + x]; }
};

// Decodes the file; an icon file gives its entry nearest to `wanted` pixels
// (the smallest one at least that large). False, with the reason, for a file
// that is neither, is cut short or holds no entry it can show.
bool decodeIcon(const unsigned char* data, size_t size, int wanted, IconImage* image, std::string* error);

// The image at `size` x `size`: each pixel the average of the pixels it
// covers, weighted by their alpha, or the nearest pixel when enlarging.
IconImage scaledIcon(const IconImage& image, int size);

} // namespace desk
