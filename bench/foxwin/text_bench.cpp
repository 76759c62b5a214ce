// Text measured and drawn as GDI draws it (font links, right-to-left order),
// per character, for lines of 10 kB and 100 kB of Latin, CJK, Arabic,
// characters no installed font holds and bytes that are not UTF-8. A Latin
// line of the same length is the reference in the same run: every kind
// should cost a small factor of it per character, whatever the length.
// Needs an X display (run under xvfb-run); without one it is skipped.
#include <benchmark/benchmark.h>

#include <fx.h>

#include "reference.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

enum Kind { kLatin, kCjk, kArabic, kNoFont, kInvalid };

void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | c >> 6));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | c >> 12));
        out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | c >> 18));
        out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// A line of about `bytes` bytes of the kind.
std::string line(int kind, size_t bytes) {
    std::string text;
    for (uint32_t i = 0; text.size() < bytes; ++i) {
        switch (kind) {
        case kLatin:
            text.push_back(static_cast<char>(i % 7 == 6 ? ' ' : 'a' + i % 26));
            break;
        case kCjk:
            appendUtf8(text, 0x4E00 + i % 2000);
            break;
        case kArabic:
            appendUtf8(text, i % 6 == 5 ? 0x20 : 0x0628 + i % 20);
            break;
        case kNoFont: // the supplementary private use area, which no font here fills
            appendUtf8(text, 0x100000 + i % 1024);
            break;
        default: // bytes that begin or continue nothing
            text.push_back(static_cast<char>(0x80 + i % 128));
            break;
        }
    }
    return text;
}

FXApp* app() {
    static FXApp* made = [] {
        static int argc = 1;
        static char name[] = "bench-text";
        static char* argv[] = {name, nullptr};
        auto* a = new FXApp("bench-text", "Yarvo");
        a->init(argc, argv);
        if (a->getDisplay() != nullptr)
            a->create();
        return a;
    }();
    return made->getDisplay() != nullptr ? made : nullptr;
}

// state.range(0): the kind; state.range(1): the line's length in bytes.
void BM_TextMeasureAndDraw(benchmark::State& state) {
    FXApp* a = app();
    if (a == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    std::vector<double> reference = benchref::bareWakeupsUs(500);
    FXFont font(a, "DejaVu Sans", 10);
    font.create();
    FXImage image(a, nullptr, IMAGE_OWNED, 640, 32);
    image.create();
    const FXString text(line(static_cast<int>(state.range(0)), static_cast<size_t>(state.range(1))).c_str());
    const FXint characters = text.count();
    for (auto _ : state) {
        benchmark::DoNotOptimize(font.getTextWidth(text));
        FXDCWindow dc(&image);
        dc.setFont(&font);
        dc.drawText(0, 24, text);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * characters);
    state.counters["characters"] = characters;
    state.counters["ref_median_us"] = benchref::percentile(reference, 0.5);
}
BENCHMARK(BM_TextMeasureAndDraw)
    ->ArgNames({"kind", "bytes"})
    ->ArgsProduct({{kLatin, kCjk, kArabic, kNoFont, kInvalid}, {10000, 100000}})
    ->Unit(benchmark::kMillisecond);

} // namespace
