/*
 * Decodes an icon resource's bytes into top-down, straight-alpha ARGB pixels, and scales such an
 * image to a square. decodeIcon recognises a PNG by its signature and an icon file by its six-byte
 * header. A PNG goes to libpng's simplified reader. For an icon file, one directory entry is
 * chosen and decoded as a PNG or as a 32-bit bitmap. Each decoder writes `*image` only on success
 * and sets `*error` on every failure. scaledIcon works only on an already decoded image.
 */
#include "icon_image.h"

#include <png.h>

#include <algorithm>
#include <cstring>

namespace desk {

namespace {

const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t le16(const unsigned char* p) {
    return p[0] | (p[1] << 8);
}
// p[3] is widened before the shift by 24; in a plain int, a byte of 0x80 or more would overflow.
uint32_t le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool isPng(const unsigned char* data, size_t size) {
    return size >= sizeof kPngSignature && std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0;
}

bool decodePng(const unsigned char* data, size_t size, IconImage* image, std::string* error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data, size)) {
        *error = std::string("the PNG image does not read: ") + png.message;
        return false;
    }
    // The size is checked before any pixel buffer is made, so an oversized PNG never gets one;
    // png_image_free releases what the begin call set up.
    if (png.width == 0 || png.height == 0 || png.width > 256 || png.height > 256) {
        png_image_free(&png);
        *error = "the PNG image is not an icon's size (1 to 256 pixels a side)";
        return false;
    }
    // Straight alpha, one 32-bit word a pixel: BGRA bytes are 0xAARRGGBB on a
    // little-endian machine, ARGB bytes on a big-endian one.
    const uint32_t one = 1;
    // The bytes of the value 1 begin with 1 only on a little-endian machine, which picks the byte
    // order that makes each word read as 0xAARRGGBB.
    const bool littleEndian = *reinterpret_cast<const unsigned char*>(&one) == 1;
    png.format = littleEndian ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    IconImage out;
    out.width = static_cast<int>(png.width);
    out.height = static_cast<int>(png.height);
    // A row stride of 0 asks libpng for tightly packed rows, so width*height words hold the whole
    // image.
    out.argb.assign(static_cast<size_t>(out.width) * out.height, 0);
    if (!png_image_finish_read(&png, nullptr, out.argb.data(), 0, nullptr)) {
        *error = std::string("the PNG image does not read: ") + png.message;
        return false;
    }
    *image = std::move(out);
    return true;
}

// A 32-bit bitmap entry of an icon file: its header, the colour rows bottom
// up, then the AND mask, which gives the transparency when every alpha is 0.
bool decodeBitmap(const unsigned char* data, size_t size, IconImage* image, std::string* error) {
    // le32(data) is the header's own size, at least 40; the colour rows start right after it.
    if (size < 40 || le32(data) < 40) {
        *error = "the icon entry's bitmap header is cut short";
        return false;
    }
    const int32_t width = static_cast<int32_t>(le32(data + 4));
    // The stored height counts both colour rows and mask rows, so a 32x32 entry stores 64.
    const int32_t height = static_cast<int32_t>(le32(data + 8)) / 2; // colour rows and mask rows
    const uint32_t bits = le16(data + 14);
    const uint32_t compression = le32(data + 16);
    if (width <= 0 || height <= 0 || width > 256 || height > 256) {
        *error = "the icon entry's bitmap is not an icon's size";
        return false;
    }
    if (bits != 32 || compression != 0) {
        *error =
            "the icon entry has " + std::to_string(bits) + " bits a pixel; only 32-bit entries are shown";
        return false;
    }
    const size_t colourRow = static_cast<size_t>(width) * 4;
    // Mask rows hold one bit a pixel, padded to 32 bits: width 20 gives 4 bytes, width 48 gives 8.
    const size_t maskRow = ((static_cast<size_t>(width) + 31) / 32) * 4;
    const size_t header = le32(data);
    if (size < header + colourRow * height + maskRow * height) {
        *error = "the icon entry's bitmap is cut short";
        return false;
    }
    const unsigned char* colours = data + header;
    const unsigned char* mask = colours + colourRow * height;
    IconImage out;
    out.width = width;
    out.height = height;
    out.argb.resize(static_cast<size_t>(width) * height);
    bool anyAlpha = false;
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom up, so output row y reads stored row height-1-y.
        const unsigned char* row = colours + colourRow * (height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const uint32_t pixel = le32(row + 4 * x);
            // Any non-zero alpha means the entry carries its own transparency, and the mask is not
            // read.
            anyAlpha |= (pixel >> 24) != 0;
            out.argb[static_cast<size_t>(y) * width + x] = pixel;
        }
    }
    if (!anyAlpha) {
        for (int y = 0; y < height; ++y) {
            const unsigned char* row = mask + maskRow * (height - 1 - y);
            for (int x = 0; x < width; ++x) {
                // Bits are read most significant first: x=10 reads byte 1, bit 5. A set bit makes
                // the pixel fully transparent; otherwise its alpha is forced to 0xFF.
                const bool transparent = (row[x / 8] >> (7 - x % 8)) & 1;
                uint32_t& pixel = out.argb[static_cast<size_t>(y) * width + x];
                pixel = transparent ? 0 : (pixel | 0xFF000000u);
            }
        }
    }
    *image = std::move(out);
    return true;
}

bool decodeIconFile(const unsigned char* data, size_t size, int wanted, IconImage* image,
                    std::string* error) {
    // Directory entries are 16 bytes each and follow the 6-byte header; the caller has already
    // checked those 6 bytes.
    const size_t count = le16(data + 4);
    if (count == 0 || size < 6 + 16 * count) {
        *error = "the icon file's directory is empty or cut short";
        return false;
    }
    // The smallest entry at least `wanted` pixels wide, else the largest.
    size_t best = 0;
    int bestSide = 0;
    for (size_t i = 0; i < count; ++i) {
        // A width byte of 0 stands for 256.
        const int side = data[6 + 16 * i] == 0 ? 256 : data[6 + 16 * i];
        bool better;
        // With wanted 32 and entries 16, 48, 32: 16 is taken first, 48 replaces it as the first
        // entry at least 32, then 32 replaces 48 as the smaller such entry. When every entry is
        // under 32, the largest wins.
        if (i == 0)
            better = true;
        else if (side >= wanted)
            better = bestSide < wanted || side < bestSide;
        else
            better = bestSide < wanted && side > bestSide;
        if (better) {
            best = i;
            bestSide = side;
        }
    }
    const unsigned char* entry = data + 6 + 16 * best;
    const size_t length = le32(entry + 8);
    const size_t offset = le32(entry + 12);
    // Testing length against size - offset keeps the bounds check from wrapping around.
    if (offset > size || length > size - offset) {
        *error = "the icon file's entry lies beyond its end";
        return false;
    }
    if (isPng(data + offset, length))
        return decodePng(data + offset, length, image, error);
    return decodeBitmap(data + offset, length, image, error);
}

} // namespace

bool decodeIcon(const unsigned char* data, size_t size, int wanted, IconImage* image, std::string* error) {
    // Null data counts as empty, so both tests below fail and the error is returned.
    if (data == nullptr)
        size = 0;
    if (isPng(data, size))
        return decodePng(data, size, image, error);
    // An icon file starts with a zero word, then type 1.
    if (size >= 6 && le16(data) == 0 && le16(data + 2) == 1)
        return decodeIconFile(data, size, wanted, image, error);
    *error = "the file is neither a PNG image nor an icon file";
    return false;
}

// The result is always size x size; an empty source gives all-transparent pixels.
IconImage scaledIcon(const IconImage& image, int size) {
    IconImage out;
    out.width = out.height = size;
    out.argb.assign(static_cast<size_t>(size) * size, 0);
    if (image.width <= 0 || image.height <= 0)
        return out;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // The source pixels this pixel covers (at least the nearest one).
            const int x0 = x * image.width / size;
            const int y0 = y * image.height / size;
            const int x1 = std::max(x0 + 1, (x + 1) * image.width / size);
            const int y1 = std::max(y0 + 1, (y + 1) * image.height / size);
            uint64_t a = 0, r = 0, g = 0, b = 0, n = 0;
            for (int sy = y0; sy < y1; ++sy) {
                for (int sx = x0; sx < x1; ++sx) {
                    const uint32_t p = image.at(sx, sy);
                    const uint32_t alpha = p >> 24;
                    a += alpha;
                    // Colours are weighted by alpha, so transparent pixels do not tint the result.
                    r += alpha * (p >> 16 & 0xFF);
                    g += alpha * (p >> 8 & 0xFF);
                    b += alpha * (p & 0xFF);
                    ++n;
                }
            }
            if (a == 0)
                continue;
            // Alpha is the plain mean over n; colour is the alpha-weighted mean. An opaque pixel
            // with red 200 beside a transparent one gives alpha 127, red 200.
            out.argb[static_cast<size_t>(y) * size + x] =
                static_cast<uint32_t>((a / n) << 24 | (r / a) << 16 | (g / a) << 8 | b / a);
        }
    }
    return out;
}

} // namespace desk
