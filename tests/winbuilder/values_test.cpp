// How layout values are read: numbers, pairs, rectangles, dates, weekdays,
// colours, fonts, flag keywords, images and icons.
#include "fxwindowbuilder.h"
#include "support.h"

#include <FXBMPIcon.h>
#include <FXBMPImage.h>
#include <FXGIFIcon.h>
#include <FXGIFImage.h>
#include <FXICOIcon.h>
#include <FXJPGIcon.h>
#include <FXJPGImage.h>
#include <FXPNGIcon.h>
#include <FXPNGImage.h>
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <string>

namespace {

// One text and the int expected from it; the weekday cases reuse it.
struct IntCase {
    const char* text;
    FXint expected;
};

// Only decimal digits are read, after leading whitespace and one sign, stopping at the first
// non-digit: "12px" gives 12 and "0x1F" gives 0 from the leading zero. Values past the 32-bit
// range clamp to INT_MAX or INT_MIN instead of wrapping.
TEST(Values, IntegersReadDecimalDigitsAndSaturateAt32Bits) {
    const IntCase cases[] = {
        {"12px", 12},
        {"  -7", -7},
        {"\t\n\v\f\r 42", 42},
        {"+5", 5},
        {"0x1F", 0},
        {"", 0},
        {"px", 0},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"99999999999", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-99999999999999999999999", INT_MIN},
    };
    for (const IntCase& c : cases) EXPECT_EQ(parseInt(c.text), c.expected) << "text: '" << c.text << "'";
}

// A negative value saturates to the largest unsigned value, so "-1" gives 4294967295, while "-0"
// stays 0; hex is not read, so "0x10" gives 0.
TEST(Values, UnsignedNumbersSaturateAndNegativesGiveTheLargest) {
    const struct {
        const char* text;
        FXuint expected;
    } cases[] = {
        {"0", 0u},
        {"42px", 42u},
        {"  +7", 7u},
        {"4294967295", 4294967295u},
        {"4294967296", 4294967295u},
        {"99999999999999999999999", 4294967295u},
        {"-1", 4294967295u},
        {"-0", 0u},
        {"", 0u},
        {"x", 0u},
        {"0x10", 0u},
    };
    for (const auto& c : cases) EXPECT_EQ(parseUInt(c.text), c.expected) << "'" << c.text << "'";
}

// A case-insensitive "true" or a nonzero number gives true; any other word, such as "yes", gives
// false, as does empty text.
TEST(Values, BooleansAcceptTrueFalseOrANumber) {
    const struct {
        const char* text;
        bool expected;
    } cases[] = {{"true", true}, {"TRUE", true}, {"False", false}, {"2", true}, {"0", false},
                 {"yes", false}, {"", false},    {" 1", true}};
    for (const auto& c : cases) EXPECT_EQ(parseBool(c.text), c.expected) << "text: '" << c.text << "'";
}

// The C locale is switched to one whose decimal separator is a comma
// (Debian's locales-all provides it; scripts/deps installs it).
class GermanNumbers {
  public:
    // The current locale name is copied into a string because the text setlocale returns may be
    // overwritten by the next call; the destructor restores it so the switch stays inside one
    // test.
    GermanNumbers() : saved(std::setlocale(LC_ALL, nullptr)) {
        // Records whether the locale exists, so the test can stop with a message instead of
        // running under the old locale.
        active = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    ~GermanNumbers() { std::setlocale(LC_ALL, saved.c_str()); }
    bool active = false;

  private:
    std::string saved;
};

// parseReal takes "." as the separator even under a comma locale. "1,5" stops at the comma and
// gives 1.0, "1e" drops the bare exponent, and "inf" and hex forms give 0.
TEST(Values, RealsReadADecimalNumberWhateverTheLocale) {
    GermanNumbers german;
    ASSERT_TRUE(german.active) << "locale de_DE.UTF-8 is missing: install locales-all";
    // Confirms the comma separator is really active; otherwise "1,5" would not show that the
    // locale is ignored.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    const struct {
        const char* text;
        FXdouble expected;
    } cases[] = {{"1.5", 1.5},   {" -2.5e3", -2500.0}, {"3.", 3.0},   {".25", 0.25},
                 {"7x", 7.0},    {"1e", 1.0},          {"abc", 0.0},  {"", 0.0},
                 {"+4E-1", 0.4}, {"inf", 0.0},         {"0x10", 0.0}, {"1,5", 1.0}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(parseReal(c.text), c.expected) << "text: '" << c.text << "'";
}

TEST(Values, PairsNeedACommaAndReadTheFirstTwoFields) {
    // Starts at -1 so the refused pair can be seen to leave both slots untouched.
    FXint pair[2] = {-1, -1};
    EXPECT_FALSE(parseIntPair("3", pair));
    EXPECT_EQ(pair[0], -1);
    EXPECT_EQ(pair[1], -1);
    // Fields after the second are ignored, and an empty field, as in ",5", reads as 0.
    ASSERT_TRUE(parseIntPair("3,9,12", pair));
    EXPECT_EQ(pair[0], 3);
    EXPECT_EQ(pair[1], 9);
    ASSERT_TRUE(parseIntPair(",5", pair));
    EXPECT_EQ(pair[0], 0);
    EXPECT_EQ(pair[1], 5);
}

// A lone number fills all four sides; with commas, absent sides become 0 and fields past the
// fourth are dropped.
TEST(Values, QuadruplesFillMissingSidesWithZeroOrRepeatASingleNumber) {
    const struct {
        const char* text;
        FXint expected[4];
    } cases[] = {{"5", {5, 5, 5, 5}}, {"1,2", {1, 2, 0, 0}}, {"1,2,3,4,5", {1, 2, 3, 4}}, {"", {0, 0, 0, 0}}};
    for (const auto& c : cases) {
        FXint quad[4];
        parseQuad(c.text, quad);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(quad[i], c.expected[i]) << "text: " << c.text << " side " << i;
    }
}

TEST(Values, DatesRollOverLikeFoxButABadMonthOrDayIsRefused) {
    FXDate date(2000, 1, 1);
    // 2024 is a leap year, so February has 29 days and day 30 rolls one day on to 1 March.
    ASSERT_TRUE(parseDate("2024-2-30", date));
    EXPECT_EQ(date, FXDate(2024, 3, 1));
    ASSERT_TRUE(parseDate("2024-12-31", date));
    EXPECT_EQ(date, FXDate(2024, 12, 31));
    // FOX ends the program on these; the date is left as it was.
    for (const char* bad : {"2024", "2024-0-1", "2024-13-1", "2024-1-0", "2024-1-32", "", "x-y-z"}) {
        // Each bad text gets a fresh date, so a change made by an earlier case cannot hide a later
        // one.
        FXDate kept(1999, 5, 5);
        EXPECT_FALSE(parseDate(bad, kept)) << bad;
        EXPECT_EQ(kept, FXDate(1999, 5, 5)) << bad;
    }
}

TEST(Values, WeekdaysAreNamesOrNumbers) {
    // Names match case-insensitively with Monday as 0, numbers pass through, and an unknown name
    // such as "Funday" gives 0.
    const IntCase cases[] = {{"monday", 0}, {"Tuesday", 1}, {"SUNDAY", 6}, {"3", 3}, {"Funday", 0}};
    for (const IntCase& c : cases) EXPECT_EQ(parseWeekday(c.text), c.expected) << c.text;
}

// A builder with no main window, images resolved in the fixtures folder, and verbosity 2 so the
// parse results reach the trace.
class BuilderValues : public ::testing::Test {
protected:
    void SetUp() override {
        builder.init(testApp(), nullptr, 0);
        builder.setBasePath(FXString(dataFolder().c_str()));
        builder.verbosity = 2;
    }
    FXWindowBuilder builder;
};

// Each field keeps its low 16 bits. 70000 - 65536 = 4464; 40000 is above 32767, so it reads back
// as 40000 - 65536 = -25536. Missing fields are 0.
TEST_F(BuilderValues, RectanglesKeepTheLow16BitsOfEachField) {
    FXRectangle r = builder.parseRect("10,20,70000,5");
    EXPECT_EQ(r.x, 10);
    EXPECT_EQ(r.y, 20);
    EXPECT_EQ(r.w, 4464);
    EXPECT_EQ(r.h, 5);
    FXRectangle partial = builder.parseRect("10,20");
    EXPECT_EQ(partial.w, 0);
    EXPECT_EQ(partial.h, 0);
    FXRectangle negative = builder.parseRect("-3,40000,0,0");
    EXPECT_EQ(negative.x, -3);
    EXPECT_EQ(negative.y, 40000 - 65536);
}

TEST_F(BuilderValues, ColoursAreBuiltInFoxByteOrder) {
    // A known base colour, so "sys:BaseColor" can be compared against it.
    testApp()->setBaseColor(FXRGB(1, 2, 3));
    const struct {
        const char* text;
        FXColor expected;
    } cases[] = {
        {"#ff0000", FXRGB(255, 0, 0)},
        {"#FF0000", FXRGB(255, 0, 0)},
        {"#123456", FXRGB(0x12, 0x34, 0x56)},
        {"#F00", FXRGB(255, 0, 0)},
        {"#GG0000", FXRGB(0, 0, 0)},
        {"#f00f", FXRGB(255, 0, 0)},  // short form with alpha: FOX reads it
        {"red", FXRGB(255, 0, 0)},
        {"Blue", FXRGB(0, 0, 255)},
        {"nosuchcolour", 0},
        {"", 0},
        {"sys:BaseColor", FXRGB(1, 2, 3)},
        {"sys:SelMenuTextColor", testApp()->getSelMenuTextColor()},
    };
    // Three-digit hex repeats each digit. Bad hex digits give FXRGB(0,0,0), which differs from the
    // 0 that an unknown name or empty text gives.
    for (const auto& c : cases) {
        EXPECT_EQ(builder.parseColor(c.text), c.expected) << c.text;
    }
    // Red shows as red: the top byte is alpha, the bottom one red.
    EXPECT_EQ(FXREDVAL(builder.parseColor("#123456")), 0x12u);
    EXPECT_EQ(FXBLUEVAL(builder.parseColor("#123456")), 0x56u);
}

TEST_F(BuilderValues, AnUnknownSystemColourIsOpaqueRedWithAWarning) {
    FXColor color = 0;
    // "basecolor" is not found even though "BaseColor" is, and it gives opaque red plus a trace
    // line; malformed hex is traced with nothing.
    std::string trace = captureTrace([&] { color = builder.parseColor("sys:basecolor"); });
    EXPECT_EQ(color, FXRGB(255, 0, 0));
    EXPECT_NE(trace.find("unknown color name: basecolor\n"), std::string::npos) << trace;
    trace = captureTrace([&] { color = builder.parseColor("#GG0000"); });
    EXPECT_EQ(trace.find("unknown"), std::string::npos) << trace;
}

TEST_F(BuilderValues, FontsComeFromTheApplicationOrAreMadeOncePerValue) {
    FXFont* normal = testApp()->getNormalFont();
    // "normalfont" in lower case is accepted silently, while an unknown "BoldFont" falls back to
    // the normal font and is traced.
    std::string trace = captureTrace([&] { EXPECT_EQ(builder.parseFont("sys:normalfont"), normal); });
    EXPECT_EQ(trace.find("unknown font name"), std::string::npos) << trace;
    trace = captureTrace([&] { EXPECT_EQ(builder.parseFont("sys:BoldFont"), normal); });
    EXPECT_NE(trace.find("unknown font name: BoldFont\n"), std::string::npos) << trace;

    FXFont* first = builder.parseFont("helvetica,100,bold");
    // Two parses of one description give two distinct font objects here, and neither is the
    // application's normal font.
    FXFont* second = builder.parseFont("helvetica,100,bold");
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    EXPECT_NE(first, normal);
    EXPECT_STREQ(first->getName().text(), "helvetica");
    EXPECT_EQ(first->getSize(), 100u);
    // Both are freed with the builder; the sanitizer pass checks that.
}

struct FlagCase {
    const char* text;
    const FXFlagName* table;
    FXuint expected;
};

TEST_F(BuilderValues, FlagKeywordsAreOredUntilAnEmptyField) {
    // Keywords are trimmed, matched without regard to case, and ORed together. An empty field ends
    // the scan, so ",Left" gives 0 and "Left,,Top" keeps only Left. An unknown keyword such as
    // "Sideways" adds nothing.
    const FlagCase cases[] = {
        {" Left , Top ", justifyFlags, 0x28000},
        {"left,top", justifyFlags, 0x28000},
        {"Left,,Top", justifyFlags, 0x8000},
        {"Left, Sideways", justifyFlags, 0x8000},
        {"Left,", justifyFlags, 0x8000},
        {"", justifyFlags, 0},
        {",Left", justifyFlags, 0},
        {"Thick", borderFlags, 0x4000},
        {"Groove", borderFlags, 0x4000},
        {"Sunken,Raised", borderFlags, 0x3000},
        {"Double", menuBarGripFlags, 0x8000},
        {"SingleSelect,ShowLines,RootBoxes", treeListStyleFlags, 0x2900000},
        {"AttchCenter", menuButtonStyleFlags, 0x40000000},
        {"All", topWindowDecorationFlags, 0x1FE0000},
    };
    for (const FlagCase& c : cases) {
        EXPECT_EQ(builder.parseFlags(c.text, c.table), c.expected) << "'" << c.text << "'";
    }
    // At verbosity 2 the result is traced with the original text and the value as eight hex
    // digits.
    std::string trace = captureTrace([&] { builder.parseFlags("Left, Top", justifyFlags); });
    EXPECT_NE(trace.find("(Left, Top) = 0x00028000\n"), std::string::npos) << trace;
}

struct ImageCase {
    const char* file;
    const char* imageClass;  // null: loadImage gives null
    const char* iconClass;   // null: loadIcon gives null
};

TEST_F(BuilderValues, TheExtensionChoosesTheImageAndIconClass) {
    // The last extension picks the class, so "a.tar.png" is PNG. ".png" alone loads nothing, and a
    // file that does not decode gives null. jpg yields only an image, while jpeg and ico yield
    // only an icon. The fixtures are 8 by 6 pixels.
    const ImageCase cases[] = {
        {"pixel.png", "FXPNGImage", "FXPNGIcon"},
        {"pixel.gif", "FXGIFImage", "FXGIFIcon"},
        {"pixel.bmp", "FXBMPImage", "FXBMPIcon"},
        {"pixel.jpg", "FXJPGImage", nullptr},
        {"pixel.jpeg", nullptr, "FXJPGIcon"},
        {"pixel.ico", nullptr, "FXICOIcon"},
        {"a.tar.png", "FXPNGImage", "FXPNGIcon"},
        {".png", nullptr, nullptr},
        {"broken.png", nullptr, nullptr},
        {"pixel.txt", nullptr, nullptr},
    };
    for (const ImageCase& c : cases) {
        FXImage* image = builder.loadImage(c.file);
        FXIcon* icon = builder.loadIcon(c.file);
        if (c.imageClass == nullptr) {
            EXPECT_EQ(image, nullptr) << c.file;
        } else {
            ASSERT_NE(image, nullptr) << c.file;
            EXPECT_STREQ(image->getClassName(), c.imageClass) << c.file;
            EXPECT_EQ(image->getWidth(), 8) << c.file;
            EXPECT_EQ(image->getHeight(), 6) << c.file;
        }
        if (c.iconClass == nullptr) {
            EXPECT_EQ(icon, nullptr) << c.file;
        } else {
            ASSERT_NE(icon, nullptr) << c.file;
            EXPECT_STREQ(icon->getClassName(), c.iconClass) << c.file;
            EXPECT_EQ(icon->getWidth(), 8) << c.file;
        }
    }
}

TEST_F(BuilderValues, AMissingImageIsLoggedWithItsFullPath) {
    // A non-null starting value, so the check shows that loadIcon really returned null.
    FXIcon* icon = reinterpret_cast<FXIcon*>(1);
    std::string trace = captureTrace([&] { icon = builder.loadIcon("missing.png"); });
    EXPECT_EQ(icon, nullptr);
    // The logged path is the base path and the name joined by a slash.
    EXPECT_NE(trace.find("load " + dataFolder() + "/missing.png failed!\n"), std::string::npos) << trace;
    // A file that opens but does not decode is not reported.
    trace = captureTrace([&] { icon = builder.loadIcon("broken.png"); });
    EXPECT_EQ(icon, nullptr);
    EXPECT_EQ(trace.find("failed"), std::string::npos) << trace;
}

TEST_F(BuilderValues, MakeIconGivesAnEmptyIconForTheCallerToOwn) {
    // Takes a format name rather than a file and returns an empty icon with transparent colour
    // FXRGB(192,192,192). The caller deletes it; "jpg" gives null.
    FXIcon* icon = builder.makeIcon("PNG");
    ASSERT_NE(icon, nullptr);
    EXPECT_STREQ(icon->getClassName(), "FXPNGIcon");
    EXPECT_EQ(icon->getTransparentColor(), FXRGB(192, 192, 192));
    delete icon;
    EXPECT_EQ(builder.makeIcon("jpg"), nullptr);
}

}  // namespace
