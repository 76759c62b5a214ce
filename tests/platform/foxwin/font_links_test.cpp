// FOX's text on X drawn as GDI draws it, under Xvfb: a character the
// widget's font lacks comes from a font that has it, at the same size, and
// Arabic is drawn right to left with its letters joined. Each text is drawn
// into an image and compared, pixel for pixel, with what an independent
// drawing gives: the same characters drawn with a font that has them, or
// the joined forms drawn one at a time from the right.
#include <fx.h>

#include "support/fox_display_thread.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::FoxDisplayThread;

constexpr FXint kWidth = 320;
constexpr FXint kHeight = 48;

// What a sequence of drawings leaves on a white image, as pixels.
using Part = std::pair<FXFont*, FXString>; // drawn one after another, left to right
std::vector<FXColor> drawn(FXApp* app, const std::vector<Part>& parts) {
    FXImage image(app, nullptr, IMAGE_KEEP | IMAGE_OWNED, kWidth, kHeight);
    image.create();
    {
        FXDCWindow dc(&image);
        dc.setForeground(FXRGB(255, 255, 255));
        dc.fillRectangle(0, 0, kWidth, kHeight);
        dc.setForeground(FXRGB(0, 0, 0));
        FXint x = 4;
        for (const Part& part : parts) {
            dc.setFont(part.first);
            dc.drawText(x, 32, part.second.text(), part.second.length());
            x += part.first->getTextWidth(part.second);
        }
    }
    image.restore();
    std::vector<FXColor> pixels(image.getData(), image.getData() + kWidth * kHeight);
    return pixels;
}

// The pixels that differ between two drawings by more than the edge of a
// glyph blended twice where joined letters overlap.
int differing(const std::vector<FXColor>& a, const std::vector<FXColor>& b) {
    int count = 0;
    for (size_t at = 0; at < a.size() && at < b.size(); ++at) {
        const int difference = std::abs(int(FXREDVAL(a[at])) - int(FXREDVAL(b[at])));
        count += difference > 96 ? 1 : 0;
    }
    return count;
}

int inked(const std::vector<FXColor>& pixels) {
    int count = 0;
    for (FXColor pixel : pixels)
        count += pixel != FXRGB(255, 255, 255) ? 1 : 0;
    return count;
}

class FontLinks : public ::testing::Test {
  protected:
    void SetUp() override {
        fox.run([this] {
            latin = std::make_unique<FXFont>(fox.app(), "DejaVu Sans", 14);
            latin->create();
            for (const char* family : {"IPAPGothic", "IPAGothic", "WenQuanYi Micro Hei"}) {
                cjk.push_back(std::make_unique<FXFont>(fox.app(), family, 14));
                cjk.back()->create();
            }
        });
    }
    void TearDown() override {
        fox.run([this] {
            latin.reset();
            cjk.clear();
        });
    }

    FoxDisplayThread& fox = FoxDisplayThread::instance();
    std::unique_ptr<FXFont> latin;
    std::vector<std::unique_ptr<FXFont>> cjk;
};

TEST_F(FontLinks, CharactersTheFontLacksAreDrawnByAFontThatHasThem) {
    const char* const texts[] = {"日本語", "简体中文", "繁體中文", "한국어", "デジタイザー設定"};
    fox.run([&] {
        for (const char* text : texts) {
            SCOPED_TRACE(text);
            ASSERT_TRUE(latin->hasChar(FXString(text).wc(0)));
            const std::vector<FXColor> linked = drawn(fox.app(), {{latin.get(), text}});
            bool matches = false;
            for (const auto& font : cjk) {
                matches = matches || linked == drawn(fox.app(), {{font.get(), text}});
            }
            EXPECT_TRUE(matches) << "drawn as a font that has the glyphs draws it, at the same size";
        }
        // Latin around them stays in the widget's own font.
        const std::vector<FXColor> mixed = drawn(fox.app(), {{latin.get(), "Yarvo 日本語 OK"}});
        bool matches = false;
        for (const auto& font : cjk) {
            matches = matches ||
                      mixed == drawn(fox.app(),
                                     {{latin.get(), "Yarvo "}, {font.get(), "日本語"}, {latin.get(), " OK"}});
        }
        EXPECT_TRUE(matches);
        // A character no installed font has still takes its place.
        EXPECT_FALSE(latin->hasChar(0x10FFFD));
    });
}

TEST_F(FontLinks, ArabicIsDrawnRightToLeftWithItsLettersJoined) {
    struct Case {
        const char* logical;
        std::vector<const char*> fromTheLeft; // presentation forms, as they stand on the screen
    };
    const Case cases[] = {
        {"لا", {"ﻻ"}},            // lam and alef make one ligature
        {"با", {"ﺎ", "ﺑ"}},       // beh joins the alef after it: initial, final
        {"اب", {"ﺏ", "ﺍ"}},       // alef joins nothing after it: both alone
        {"نعم", {"ﻢ", "ﻌ", "ﻧ"}}, // initial, medial, final
    };
    fox.run([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.logical);
            std::vector<Part> parts;
            for (const char* form : c.fromTheLeft)
                parts.push_back({latin.get(), form});
            const std::vector<FXColor> expected = drawn(fox.app(), parts);
            EXPECT_GT(inked(expected), 0);
            const std::vector<FXColor> shown = drawn(fox.app(), {{latin.get(), c.logical}});
            EXPECT_EQ(differing(shown, expected), 0);
            FXint width = 0;
            for (const char* form : c.fromTheLeft)
                width += latin->getTextWidth(FXString(form));
            EXPECT_EQ(latin->getTextWidth(FXString(c.logical)), width) << "measured as drawn";
        }
    });
}

// A run of characters the font lacks that no single link holds is drawn
// from several: each character in the first link that has it up to the
// point from which one link has all the rest, the rest in that link. Drawn
// as the same pieces drawn one after another, and measured so.
TEST_F(FontLinks, ARunNoSingleLinkHoldsIsDrawnFromSeveral) {
    struct Case {
        const char* text;
        std::vector<const char*> pieces;
    };
    const Case cases[] = {
        {"日本語\U0010FFFD한국어", {"日", "本", "語", "\U0010FFFD", "한국어"}},
        {"\U0010FFFD日本語", {"\U0010FFFD", "日本語"}},
        {"Yarvo 日\U0010FFFD本 OK", {"Yarvo ", "日", "\U0010FFFD", "本", " OK"}},
    };
    fox.run([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            std::vector<Part> parts;
            FXint width = 0;
            for (const char* piece : c.pieces) {
                parts.push_back({latin.get(), piece});
                width += latin->getTextWidth(FXString(piece));
            }
            const std::vector<FXColor> shown = drawn(fox.app(), {{latin.get(), c.text}});
            EXPECT_GT(inked(shown), 0);
            EXPECT_EQ(shown, drawn(fox.app(), parts));
            EXPECT_EQ(latin->getTextWidth(FXString(c.text)), width);
        }
        // A run one link holds whole is drawn whole in it, though an earlier
        // link (IPAGothic, without Hangul) has its first character.
        ASSERT_EQ(cjk[2]->getActualName().find("WenQuanYi Micro Hei"), 0);
        EXPECT_EQ(drawn(fox.app(), {{latin.get(), "日한"}}), drawn(fox.app(), {{cjk[2].get(), "日한"}}));
        EXPECT_NE(drawn(fox.app(), {{latin.get(), "日한"}}),
                  drawn(fox.app(), {{latin.get(), "日"}, {latin.get(), "한"}}));
    });
}

// Latin and digits inside an Arabic line: the line reads right to left, as
// its first strong character is Arabic, and the Latin and digits keep their
// own order inside it.
TEST_F(FontLinks, LatinAndDigitsInsideArabicKeepTheirOrder) {
    fox.run([&] {
        const std::vector<FXColor> expected = drawn(fox.app(), {{latin.get(), "ﻻ"},
                                                                {latin.get(), " ABC 123 "},
                                                                {latin.get(), "ﻢ"},
                                                                {latin.get(), "ﻌ"},
                                                                {latin.get(), "ﻧ"}});
        const std::vector<FXColor> shown = drawn(fox.app(), {{latin.get(), "نعم ABC 123 لا"}});
        EXPECT_GT(inked(shown), 0);
        EXPECT_EQ(differing(shown, expected), 0);
    });
}

} // namespace
