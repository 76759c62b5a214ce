// Text drawn as GDI draws it. On Windows a character the chosen font lacks is
// drawn with a linked font (the system's font links give every UI font the
// CJK, Hangul and other glyphs), and right-to-left scripts are put in visual
// order and joined. FOX on X draws each text with its widget's one Xft font,
// so a Japanese message box would show boxes and Arabic would come out
// reversed and unjoined.
//
// FOX reaches Xft through these few entry points; the program defines them,
// so the dynamic linker binds FOX's calls here, and each forwards to Xft's
// own. A text the font draws whole and left to right is passed on as it is.
// Otherwise the text is put in visual order with Arabic presentation forms
// (FriBidi, one line at a time, as FOX draws it), and each run of
// characters the font lacks is drawn with the first font of fontconfig's
// order for that font that has them all: the links Windows keeps in its
// registry, fontconfig keeps in its configuration. Widths are measured the
// same way, so FOX's layout matches what is drawn.

#include <X11/Xft/Xft.h>
#include <fribidi.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

template <typename Function> Function xftEntry(Function, const char* name) {
    void* found = dlsym(RTLD_NEXT, name);
    if (found == nullptr) {
        std::fprintf(stderr, "font links: Xft has no %s\n", name);
        std::abort();
    }
    return reinterpret_cast<Function>(found);
}

// Xft's own entry points.
struct Xft {
    decltype(&XftDrawStringUtf8) drawUtf8 = xftEntry(&XftDrawStringUtf8, "XftDrawStringUtf8");
    decltype(&XftDrawString32) draw32 = xftEntry(&XftDrawString32, "XftDrawString32");
    decltype(&XftTextExtentsUtf8) extentsUtf8 = xftEntry(&XftTextExtentsUtf8, "XftTextExtentsUtf8");
    decltype(&XftTextExtents8) extents8 = xftEntry(&XftTextExtents8, "XftTextExtents8");
    decltype(&XftTextExtents32) extents32 = xftEntry(&XftTextExtents32, "XftTextExtents32");
    decltype(&XftCharExists) charExists = xftEntry(&XftCharExists, "XftCharExists");
    decltype(&XftFontClose) fontClose = xftEntry(&XftFontClose, "XftFontClose");
};

const Xft& xft() {
    static const Xft entries;
    return entries;
}

// The fonts fontconfig would put in a font's place, best first, and those of
// them opened so far.
struct Links {
    Display* display = nullptr;
    FcPattern* request = nullptr;
    FcFontSet* candidates = nullptr;
    std::vector<XftFont*> opened;
};

// Recursive: Xft may close a font of its cache while a link is opened.
std::recursive_mutex linksLock;
std::unordered_map<XftFont*, Links>& allLinks() {
    static auto* links = new std::unordered_map<XftFont*, Links>;
    return *links;
}

// The request a font answers (family, size, weight, slant), as fontconfig
// completes it, and the installed fonts in its order for that request.
Links makeLinks(Display* display, XftFont* font) {
    Links links;
    links.display = display;
    links.request = FcPatternCreate();
    FcChar8* family = nullptr;
    if (FcPatternGetString(font->pattern, FC_FAMILY, 0, &family) == FcResultMatch)
        FcPatternAddString(links.request, FC_FAMILY, family);
    double size = 0;
    if (FcPatternGetDouble(font->pattern, FC_PIXEL_SIZE, 0, &size) == FcResultMatch)
        FcPatternAddDouble(links.request, FC_PIXEL_SIZE, size);
    int value = 0;
    if (FcPatternGetInteger(font->pattern, FC_WEIGHT, 0, &value) == FcResultMatch)
        FcPatternAddInteger(links.request, FC_WEIGHT, value);
    if (FcPatternGetInteger(font->pattern, FC_SLANT, 0, &value) == FcResultMatch)
        FcPatternAddInteger(links.request, FC_SLANT, value);
    FcConfigSubstitute(nullptr, links.request, FcMatchPattern);
    FcDefaultSubstitute(links.request);
    FcResult result = FcResultNoMatch;
    links.candidates = FcFontSort(nullptr, links.request, FcTrue, nullptr, &result);
    const int count = links.candidates != nullptr ? links.candidates->nfont : 0;
    links.opened.assign(static_cast<size_t>(count), nullptr);
    return links;
}

bool candidateHas(const Links& links, int index, const FcChar32* chars, int count) {
    FcCharSet* charset = nullptr;
    if (FcPatternGetCharSet(links.candidates->fonts[index], FC_CHARSET, 0, &charset) != FcResultMatch)
        return false;
    for (int at = 0; at < count; ++at) {
        if (!FcCharSetHasChar(charset, chars[at]))
            return false;
    }
    return true;
}

// The first of the font's links that has every one of `chars`, opened;
// null when none has them all. Takes linksLock.
XftFont* linkedFont(Display* display, XftFont* font, const FcChar32* chars, int count) {
    std::lock_guard<std::recursive_mutex> hold(linksLock);
    auto found = allLinks().find(font);
    if (found == allLinks().end())
        found = allLinks().emplace(font, makeLinks(display, font)).first;
    Links& links = found->second;
    for (size_t index = 0; index < links.opened.size(); ++index) {
        if (!candidateHas(links, static_cast<int>(index), chars, count))
            continue;
        if (links.opened[index] == nullptr) {
            FcPattern* chosen = FcFontRenderPrepare(nullptr, links.request, links.candidates->fonts[index]);
            if (chosen == nullptr)
                continue;
            links.opened[index] = XftFontOpenPattern(display, chosen);
            if (links.opened[index] == nullptr) {
                FcPatternDestroy(chosen);
                continue;
            }
        }
        return links.opened[index];
    }
    return nullptr;
}

void forgetLinks(XftFont* font) {
    Links links;
    {
        std::lock_guard<std::recursive_mutex> hold(linksLock);
        auto found = allLinks().find(font);
        if (found == allLinks().end())
            return;
        links = std::move(found->second);
        allLinks().erase(found);
    }
    for (XftFont* opened : links.opened) {
        if (opened != nullptr)
            xft().fontClose(links.display, opened);
    }
    if (links.candidates != nullptr)
        FcFontSetDestroy(links.candidates);
    FcPatternDestroy(links.request);
}

bool rightToLeft(FcChar32 c) {
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

// One run of a text in visual order and the font that draws it.
struct Run {
    XftFont* font;
    std::vector<FcChar32> chars;
};

// A text as it is drawn: in visual order, Arabic joined, each run with the
// font that has its glyphs (the text's own font where no font has one, which
// shows the missing glyph as Windows does). Empty when the font draws the
// text whole as it stands.
std::vector<Run> layOut(Display* display, XftFont* font, std::vector<FcChar32> chars) {
    bool whole = true;
    bool reorder = false;
    for (FcChar32 c : chars) {
        whole = whole && xft().charExists(display, font, c);
        reorder = reorder || rightToLeft(c);
    }
    if (whole && !reorder)
        return {};
    if (reorder) {
        std::vector<FriBidiChar> visual(chars.size());
        FriBidiParType direction = FRIBIDI_PAR_ON;
        if (fribidi_log2vis(chars.data(), static_cast<FriBidiStrIndex>(chars.size()), &direction,
                            visual.data(), nullptr, nullptr, nullptr) != 0) {
            chars.clear();
            for (FriBidiChar c : visual) {
                if (c != 0xFEFF) // the place a ligature took its second letter from
                    chars.push_back(c);
            }
        }
    }
    std::vector<Run> runs;
    for (size_t at = 0; at < chars.size();) {
        size_t end = at;
        if (xft().charExists(display, font, chars[at])) {
            while (end < chars.size() && xft().charExists(display, font, chars[end]))
                ++end;
            runs.push_back({font, {chars.begin() + at, chars.begin() + end}});
            at = end;
            continue;
        }
        while (end < chars.size() && !xft().charExists(display, font, chars[end]))
            ++end;
        // The whole run in one linked font if one has it (a Chinese text
        // in a Chinese font, not partly in a Japanese one); otherwise a
        // character at a time.
        size_t take = end - at;
        XftFont* linked = linkedFont(display, font, &chars[at], static_cast<int>(take));
        if (linked == nullptr && take > 1) {
            take = 1;
            linked = linkedFont(display, font, &chars[at], 1);
        }
        if (linked == nullptr)
            linked = font;
        runs.push_back({linked, {chars.begin() + at, chars.begin() + at + take}});
        at += take;
    }
    return runs;
}

std::vector<FcChar32> decodeUtf8(const FcChar8* text, int length) {
    std::vector<FcChar32> chars;
    chars.reserve(static_cast<size_t>(length));
    while (length > 0) {
        FcChar32 c = 0;
        int used = FcUtf8ToUcs4(text, &c, length);
        if (used <= 0) { // not UTF-8: the byte as it stands
            c = *text;
            used = 1;
        }
        chars.push_back(c);
        text += used;
        length -= used;
    }
    return chars;
}

void measure(Display* display, const std::vector<Run>& runs, XGlyphInfo* extents) {
    XGlyphInfo total{};
    int advance = 0;
    bool first = true;
    for (const Run& run : runs) {
        XGlyphInfo part{};
        xft().extents32(display, run.font, run.chars.data(), static_cast<int>(run.chars.size()), &part);
        if (first) {
            total.x = part.x;
            first = false;
        }
        total.y = part.y > total.y ? part.y : total.y;
        total.height = part.height > total.height ? part.height : total.height;
        advance += part.xOff;
    }
    total.width = static_cast<unsigned short>(advance > 0 ? advance : 0);
    total.xOff = static_cast<short>(advance);
    *extents = total;
}

bool measured(Display* display, XftFont* font, std::vector<FcChar32> chars, XGlyphInfo* extents) {
    const std::vector<Run> runs = layOut(display, font, std::move(chars));
    if (runs.empty())
        return false;
    measure(display, runs, extents);
    return true;
}

} // namespace

extern "C" {

void XftDrawStringUtf8(XftDraw* draw, const XftColor* color, XftFont* font, int x, int y, const FcChar8* text,
                       int length) {
    Display* display = XftDrawDisplay(draw);
    const std::vector<Run> runs = layOut(display, font, decodeUtf8(text, length));
    if (runs.empty()) {
        xft().drawUtf8(draw, color, font, x, y, text, length);
        return;
    }
    for (const Run& run : runs) {
        const int count = static_cast<int>(run.chars.size());
        xft().draw32(draw, color, run.font, x, y, run.chars.data(), count);
        XGlyphInfo part{};
        xft().extents32(display, run.font, run.chars.data(), count, &part);
        x += part.xOff;
    }
}

void XftTextExtentsUtf8(Display* display, XftFont* font, const FcChar8* text, int length,
                        XGlyphInfo* extents) {
    if (!measured(display, font, decodeUtf8(text, length), extents))
        xft().extentsUtf8(display, font, text, length, extents);
}

void XftTextExtents8(Display* display, XftFont* font, const FcChar8* text, int length, XGlyphInfo* extents) {
    if (!measured(display, font, std::vector<FcChar32>(text, text + (length > 0 ? length : 0)), extents))
        xft().extents8(display, font, text, length, extents);
}

void XftTextExtents32(Display* display, XftFont* font, const FcChar32* text, int length,
                      XGlyphInfo* extents) {
    if (!measured(display, font, std::vector<FcChar32>(text, text + (length > 0 ? length : 0)), extents))
        xft().extents32(display, font, text, length, extents);
}

// A character is there if the font or one of its links has it, as GDI's
// text metrics say of a linked font.
FcBool XftCharExists(Display* display, XftFont* font, FcChar32 c) {
    if (xft().charExists(display, font, c))
        return FcTrue;
    return linkedFont(display, font, &c, 1) != nullptr ? FcTrue : FcFalse;
}

void XftFontClose(Display* display, XftFont* font) {
    forgetLinks(font);
    xft().fontClose(display, font);
}

} // extern "C"
