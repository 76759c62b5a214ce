// How the layout language reads its values: numbers, booleans, pairs and
// quadruples, rectangles, dates, weekdays, colours, fonts, flag keywords,
// images and icons.
#include "fxwindowbuilder.h"

#include <FXBMPIcon.h>
#include <FXBMPImage.h>
#include <FXGIFIcon.h>
#include <FXGIFImage.h>
#include <FXICOIcon.h>
#include <FXJPGIcon.h>
#include <FXJPGImage.h>
#include <FXPNGIcon.h>
#include <FXPNGImage.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace {

bool isBlank(FXchar c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(FXchar c) {
    return c >= '0' && c <= '9';
}

// Gives the digit's value from 0 to 15, or -1 for any other character, which callers use to stop
// reading.
FXint hexDigit(FXchar c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

FXString trimmed(const FXString& text) {
    FXint begin = 0;
    FXint end = text.length();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return text.mid(begin, end - begin);
}

// The text of field `index` of a list cut at `delimiter`; empty when the
// list has fewer fields.
FXString field(const FXString& text, FXchar delimiter, FXint index) {
    return text.section(delimiter, index);
}

// A hexadecimal number: leading white space skipped, digits up to the first
// character that is not one; no digit gives 0.
FXuint hexValue(const FXString& text) {
    FXint i = 0;
    while (i < text.length() && isBlank(text[i])) ++i;
    FXuint value = 0;
    // Each digit shifts the value four bits left, so "1F" gives 0x1F. Past eight digits the high
    // bits fall off.
    for (; i < text.length() && hexDigit(text[i]) >= 0; ++i) value = (value << 4) | static_cast<FXuint>(hexDigit(text[i]));
    return value;
}

// Reals are read the same way whatever locale the program runs in.
locale_t classicLocale() {
    // Made once on the first call and reused, so reals always use '.' as the decimal point.
    static locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return classic;
}

// Pairs a name written after "sys:" with the FXApp member that returns that colour.
struct ColorGetter {
    const char* name;
    FXColor (FXApp::*get)() const;
};

// Names are matched case-sensitively against this table by parseColor.
const ColorGetter systemColors[] = {
    {"BorderColor", &FXApp::getBorderColor},
    {"BaseColor", &FXApp::getBaseColor},
    {"ForeColor", &FXApp::getForeColor},
    {"HiliteColor", &FXApp::getHiliteColor},
    {"ShadowColor", &FXApp::getShadowColor},
    {"BackColor", &FXApp::getBackColor},
    {"SelforeColor", &FXApp::getSelforeColor},
    {"SelbackColor", &FXApp::getSelbackColor},
    {"TipforeColor", &FXApp::getTipforeColor},
    {"TipbackColor", &FXApp::getTipbackColor},
    {"SelMenuBackColor", &FXApp::getSelMenuBackColor},
    {"SelMenuTextColor", &FXApp::getSelMenuTextColor},
};

// A day's index here is the number parseWeekday returns, with Monday as 0.
const char* const weekdays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

const FXchar systemPrefix[] = "sys:";
const FXint systemPrefixLength = 4;

bool hasSystemPrefix(const FXString& text) {
    // The prefix itself is compared case-sensitively, so "SYS:" is not taken as a system name.
    return text.length() >= systemPrefixLength && compare(text, systemPrefix, systemPrefixLength) == 0;
}

}  // namespace

namespace {

// Leading white space, an optional sign and decimal digits up to the first
// other character, as FOX's conversions read them; the magnitude saturates
// just above the 32-bit range however long the digit run is.
struct DecimalText {
    bool negative;
    unsigned long long magnitude;
};

DecimalText readDecimal(const FXString& text) {
    // Capping at 2^32 keeps any overlong run above both 32-bit ranges. "99999999999" stops at
    // 4294967296, which the callers then clamp.
    const unsigned long long limit = 1ull << 32;
    DecimalText number{false, 0};
    FXint i = 0;
    FXint n = text.length();
    while (i < n && isBlank(text[i])) ++i;
    // Only one sign is read, right after the white space, so "--5" has no digits and reads as 0.
    if (i < n && (text[i] == '+' || text[i] == '-')) number.negative = text[i++] == '-';
    for (; i < n && isDigit(text[i]); ++i) {
        number.magnitude = number.magnitude * 10 + static_cast<unsigned>(text[i] - '0');
        if (number.magnitude > limit) number.magnitude = limit;
    }
    return number;
}

}  // namespace

FXint parseInt(const FXString& text) {
    DecimalText number = readDecimal(text);
    if (number.negative) {
        const unsigned long long lowest = 1ull << 31;
        // Magnitudes of 2^31 or more give INT_MIN, so "-2147483648" and "-9999999999" both give
        // INT_MIN. "-5" gives -5.
        return number.magnitude >= lowest ? INT_MIN : -static_cast<FXint>(number.magnitude);
    }
    // "3000000000" gives INT_MAX, and text with no digits gives 0.
    return number.magnitude > INT_MAX ? INT_MAX : static_cast<FXint>(number.magnitude);
}

FXuint parseUInt(const FXString& text) {
    DecimalText number = readDecimal(text);
    // Any nonzero negative value and anything above 4294967295 give UINT_MAX, while "-0" gives 0.
    if (number.magnitude > UINT_MAX || (number.negative && number.magnitude != 0)) return UINT_MAX;
    return static_cast<FXuint>(number.magnitude);
}

bool parseBool(const FXString& text) {
    if (comparecase(text, "True") == 0) return true;
    if (comparecase(text, "False") == 0) return false;
    // Only the exact words match, case aside. " True" with a space or "yes" fall through to
    // parseInt and give false, while "2" gives true.
    return parseInt(text) != 0;
}

FXdouble parseReal(const FXString& text) {
    FXint i = 0;
    FXint n = text.length();
    while (i < n && isBlank(text[i])) ++i;
    FXint start = i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    FXint digits = 0;
    for (; i < n && isDigit(text[i]); ++i) ++digits;
    if (i < n && text[i] == '.') {
        ++i;
        for (; i < n && isDigit(text[i]); ++i) ++digits;
    }
    // A mantissa without digits, such as "." or "+e3", gives 0.0 without calling strtod_l.
    if (digits == 0) return 0.0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        FXint e = i + 1;
        if (e < n && (text[e] == '+' || text[e] == '-')) ++e;
        // The exponent is kept only when a digit follows its optional sign. "1e" or "1e+" are read
        // as "1", so strtod_l only sees the scanned span.
        if (e < n && isDigit(text[e])) {
            i = e;
            while (i < n && isDigit(text[i])) ++i;
        }
    }
    FXString number = text.mid(start, i - start);
    return strtod_l(number.text(), nullptr, classicLocale());
}

bool parseIntPair(const FXString& text, FXint out[2]) {
    // Text without a comma returns false and leaves out untouched. Fields after the second are
    // ignored, and "5," gives 5 and 0.
    if (text.find(',') < 0) return false;
    out[0] = parseInt(field(text, ',', 0));
    out[1] = parseInt(field(text, ',', 1));
    return true;
}

void parseQuad(const FXString& text, FXint out[4]) {
    if (text.find(',') < 0) {
        // A single value fills all four, so "3" gives 3,3,3,3. With commas, missing fields give 0,
        // so "1,2" gives 1,2,0,0.
        out[0] = out[1] = out[2] = out[3] = parseInt(text);
        return;
    }
    for (FXint i = 0; i < 4; ++i) out[i] = parseInt(field(text, ',', i));
}

bool parseDate(const FXString& text, FXDate& out) {
    FXint year = parseInt(field(text, '-', 0));
    FXint month = parseInt(field(text, '-', 1));
    FXint day = parseInt(field(text, '-', 2));
    // FOX ends the program on a month or a day outside these ranges; such a
    // date is refused here instead. Other days past the month's end roll over
    // as FOX computes them.
    if (month < 1 || month > 12 || day < 1 || day > 31) return false;
    out = FXDate(year, month, day);
    return true;
}

FXint parseWeekday(const FXString& text) {
    for (FXint day = 0; day < 7; ++day) {
        if (comparecase(text, weekdays[day]) == 0) return day;
    }
    // Other text is read as a number, and that number is not checked against 0 to 6.
    return parseInt(text);
}

FXColor FXWindowBuilder::parseColor(const FXString& text) {
    if (hasSystemPrefix(text)) {
        FXString name = text.right(text.length() - systemPrefixLength);
        for (const ColorGetter& color : systemColors) {
            if (compare(name, color.name) == 0) return (app->*color.get)();
        }
        log(1, "unknown color name: %s\n", name.text());
        // An unknown system colour name is logged and gives pure red.
        return FXRGB(255, 0, 0);
    }
    // Only exactly seven characters starting with '#' are read as hex pairs, so "#FF8000" gives
    // 255,128,0. A pair stops at its first non-hex character, so "1G" reads as 1.
    if (text.length() == 7 && text[0] == '#') {
        FXuint red = hexValue(text.mid(1, 2)) & 0xFF;
        FXuint green = hexValue(text.mid(3, 2)) & 0xFF;
        FXuint blue = hexValue(text.mid(5, 2)) & 0xFF;
        return FXRGB(red, green, blue);
    }
    // Any other text, including a shorter "#abc", goes to FOX's colour-name lookup.
    return fxcolorfromname(text.text());
}

FXFont* FXWindowBuilder::parseFont(const FXString& text) {
    log(2, "fontSpec: %s\n", text.text());
    if (hasSystemPrefix(text)) {
        FXString name = text.right(text.length() - systemPrefixLength);
        // Every "sys:" font gives the normal font. Only the name NormalFont is taken without a log
        // line.
        if (comparecase(name, "NormalFont") != 0) log(1, "unknown font name: %s\n", name.text());
        return app->getNormalFont();
    }
    FXFont* font = new FXFont(app, text);
    // FOX throws when no font on the display matches the description: such a
    // value is refused and the widget keeps the normal font.
    try {
        font->create();
    } catch (const FXException& error) {
        log(1, "font %s cannot be made: %s\n", text.text(), error.what());
        delete font;
        return app->getNormalFont();
    }
    // The font is passed to keep only after create succeeded. A failed font was already deleted on
    // the path above.
    keep(font);
    return font;
}

FXRectangle FXWindowBuilder::parseRect(const FXString& text) {
    log(2, "rect: %s\n", text.text());
    FXint values[4];
    // Missing fields give 0, so "5,5" gives a rectangle at 5,5 of size 0 by 0.
    for (FXint i = 0; i < 4; ++i) values[i] = parseInt(field(text, ',', i));
    // The rectangle holds signed 16-bit fields: each value keeps its low 16 bits.
    auto low16 = [](FXint v) { return static_cast<FXshort>(static_cast<FXushort>(static_cast<FXuint>(v) & 0xFFFFu)); };
    // For example, 70000 keeps 4464 and 40000 becomes -25536.
    return FXRectangle(low16(values[0]), low16(values[1]), low16(values[2]), low16(values[3]));
}

FXuint FXWindowBuilder::parseFlags(const FXString& text, const FXFlagName* table) {
    FXuint result = 0;
    FXint start = 0;
    // Reads one comma-separated word per pass and ORs in the value of its first case-insensitive
    // match. The table ends at a row whose name is null, and words with no match add nothing.
    while (start <= text.length()) {
        FXint comma = text.find(',', start);
        FXint end = comma < 0 ? text.length() : comma;
        FXString word = trimmed(text.mid(start, end - start));
        // A blank word ends the scan, so "a,,b" yields only a's bits and empty text gives 0.
        if (word.empty()) break;
        for (const FXFlagName* row = table; row->name != nullptr; ++row) {
            if (comparecase(word, row->name) == 0) {
                result |= row->value;
                break;
            }
        }
        if (comma < 0) break;
        start = comma + 1;
    }
    log(2, "(%s) = 0x%08x\n", text.text(), result);
    return result;
}

FXImage* FXWindowBuilder::loadImage(const FXString& fileName) {
    FXString extension = FXPath::extension(fileName);
    FXImage* image = nullptr;
    // PNG and GIF images are made with these options, while BMP and JPG images are made with none.
    const FXuint kept = IMAGE_KEEP | IMAGE_SHMI | IMAGE_SHMP;
    if (comparecase(extension, "png") == 0) {
        image = new FXPNGImage(app, nullptr, kept, 1, 1);
    } else if (comparecase(extension, "gif") == 0) {
        image = new FXGIFImage(app, nullptr, kept, 1, 1);
    } else if (comparecase(extension, "bmp") == 0) {
        image = new FXBMPImage(app, nullptr, 0, 1, 1);
    } else if (comparecase(extension, "jpg") == 0) {
        // Only "jpg" is taken here, while makeIcon takes "jpeg" instead.
        image = new FXJPGImage(app, nullptr, 0, 1, 1);
    } else {
        return nullptr;
    }
    // A failed read deletes the image. keep and create run only for an image whose pixels loaded.
    if (!readImageFile(image, fileName)) {
        delete image;
        return nullptr;
    }
    keep(image);
    image->create();
    return image;
}

FXIcon* FXWindowBuilder::makeIcon(const FXString& extension) {
    // Extensions match case-insensitively. An extension not listed gives nullptr, which loadIcon
    // returns at once.
    if (comparecase(extension, "gif") == 0) return new FXGIFIcon(app);
    if (comparecase(extension, "bmp") == 0) return new FXBMPIcon(app);
    if (comparecase(extension, "jpeg") == 0) return new FXJPGIcon(app);
    if (comparecase(extension, "ico") == 0) return new FXICOIcon(app);
    if (comparecase(extension, "png") == 0) return new FXPNGIcon(app);
    return nullptr;
}

FXIcon* FXWindowBuilder::loadIcon(const FXString& fileName) {
    FXIcon* icon = makeIcon(FXPath::extension(fileName));
    if (icon == nullptr) return nullptr;
    if (!readImageFile(icon, fileName)) {
        delete icon;
        return nullptr;
    }
    keep(icon);
    icon->create();
    return icon;
}

bool FXWindowBuilder::readImageFile(FXImage* image, const FXString& fileName) {
    // The name goes through resolvePath before opening, and the stream is opened with an 8192-byte
    // buffer.
    FXString path = resolvePath(fileName);
    FXFileStream stream;
    if (!stream.open(path, FXStreamLoad, 8192)) {
        log(2, "load %s failed!\n", path.text());
        return false;
    }
    // The stream is closed whatever loadPixels reports, and that result is returned.
    bool loaded = image->loadPixels(stream);
    stream.close();
    return loaded;
}
