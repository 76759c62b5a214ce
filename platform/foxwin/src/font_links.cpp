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
    std::vector<FcCharSet*> charsets; // of each candidate (its pattern's), null when it gives none
    std::vector<XftFont*> opened;
    // Characters met on their own, and the font that draws each: the first
    // link that has it, or the font itself.
    std::unordered_map<FcChar32, XftFont*> single;
};

// The most characters a font's `single` keeps before it starts afresh.
constexpr size_t kSingleCharactersKept = 65536;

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
    links.charsets.assign(static_cast<size_t>(count), nullptr);
    for (int index = 0; index < count; ++index) {
        FcCharSet* charset = nullptr;
        if (FcPatternGetCharSet(links.candidates->fonts[index], FC_CHARSET, 0, &charset) == FcResultMatch)
            links.charsets[static_cast<size_t>(index)] = charset;
    }
    return links;
}

// The font's links, made on first use. The caller holds linksLock.
Links& linksOf(Display* display, XftFont* font) {
    auto found = allLinks().find(font);
    if (found == allLinks().end())
        found = allLinks().emplace(font, makeLinks(display, font)).first;
    return found->second;
}

// Link `index`, opened on first use; null when it cannot be opened.
XftFont* openLink(Display* display, Links& links, size_t index) {
    if (links.opened[index] == nullptr) {
        FcPattern* chosen = FcFontRenderPrepare(nullptr, links.request, links.candidates->fonts[index]);
        if (chosen == nullptr)
            return nullptr;
        links.opened[index] = XftFontOpenPattern(display, chosen);
        if (links.opened[index] == nullptr)
            FcPatternDestroy(chosen);
    }
    return links.opened[index];
}

// The first of the font's links that has `c` (a character the font
// lacks), opened; `font` itself when none has it.
XftFont* singleFont(Display* display, Links& links, XftFont* font, FcChar32 c) {
    auto known = links.single.find(c);
    if (known != links.single.end())
        return known->second;
    XftFont* chosen = font;
    for (size_t index = 0; index < links.opened.size(); ++index) {
        FcCharSet* charset = links.charsets[index];
        if (charset == nullptr || !FcCharSetHasChar(charset, c))
            continue;
        if (XftFont* opened = openLink(display, links, index)) {
            chosen = opened;
            break;
        }
    }
    if (links.single.size() >= kSingleCharactersKept)
        links.single.clear();
    links.single.emplace(c, chosen);
    return chosen;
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

// One run of a text in visual order, chars[at, at + count) of its layout,
// and the font that draws it.
struct Run {
    XftFont* font;
    size_t at, count;
};

// A text as it is drawn: its characters in visual order and its runs, one
// after another. The runs share the one array of characters, so a text of
// many short runs costs no allocation per run.
struct Layout {
    std::vector<FcChar32> chars;
    std::vector<Run> runs;

    const FcChar32* of(const Run& run) const { return chars.data() + run.at; }
};

// Appends chars[at, end) to the layout's runs, in `font`: to the last run
// when that is in the same font (Xft draws and measures a string as its
// characters one after another). The runs come in order, so a run always
// begins where the one before it ends.
void append(Layout& layout, XftFont* font, size_t at, size_t end) {
    if (!layout.runs.empty() && layout.runs.back().font == font)
        layout.runs.back().count += end - at;
    else
        layout.runs.push_back({font, at, end - at});
}

// The fonts for chars[first, last), a run the text's font lacks. The rest of
// the run, from the first place where one of the font's links has all of
// it, goes whole in the first such link (a Chinese text in a Chinese font,
// not partly in a Japanese one); each character before that place in the
// first link that has it, or in the text's font, which shows the missing
// glyph as Windows does. Each link's reach is found once, from the run's
// end back, so the cost is linear in the run's length.
void linkRun(Display* display, XftFont* font, Layout& layout, size_t first, size_t last) {
    const std::vector<FcChar32>& chars = layout.chars;
    std::lock_guard<std::recursive_mutex> hold(linksLock);
    Links& links = linksOf(display, font);
    // Where each link's hold on the run's end starts: it has every
    // character from there to the end (`last` when it has not the last one).
    std::vector<size_t> holdsFrom(links.opened.size(), last);
    size_t earliest = last;
    for (size_t index = 0; index < links.opened.size(); ++index) {
        FcCharSet* charset = links.charsets[index];
        if (charset == nullptr)
            continue;
        size_t from = last;
        while (from > first && FcCharSetHasChar(charset, chars[from - 1]))
            --from;
        holdsFrom[index] = from;
        if (from < earliest)
            earliest = from;
    }
    for (size_t at = first; at < last; ++at) {
        if (at >= earliest) {
            for (size_t index = 0; index < links.opened.size(); ++index) {
                if (holdsFrom[index] > at)
                    continue;
                if (XftFont* linked = openLink(display, links, index)) {
                    append(layout, linked, at, last);
                    return;
                }
            }
        }
        append(layout, singleFont(display, links, font, chars[at]), at, at + 1);
    }
}

// A text as it is drawn: in visual order, Arabic joined, each run with the
// font that has its glyphs (the text's own font where no font has one, which
// shows the missing glyph as Windows does). Empty when the font draws the
// text whole as it stands.
Layout layOut(Display* display, XftFont* font, std::vector<FcChar32> chars) {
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
    Layout layout;
    layout.chars = std::move(chars);
    const size_t length = layout.chars.size();
    for (size_t at = 0; at < length;) {
        const bool own = xft().charExists(display, font, layout.chars[at]);
        size_t end = at + 1;
        while (end < length && (xft().charExists(display, font, layout.chars[end]) != 0) == own)
            ++end;
        if (own)
            append(layout, font, at, end);
        else
            linkRun(display, font, layout, at, end);
        at = end;
    }
    return layout;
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

void measure(Display* display, const Layout& layout, XGlyphInfo* extents) {
    XGlyphInfo total{};
    int advance = 0;
    bool first = true;
    for (const Run& run : layout.runs) {
        XGlyphInfo part{};
        xft().extents32(display, run.font, layout.of(run), static_cast<int>(run.count), &part);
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
    const Layout layout = layOut(display, font, std::move(chars));
    if (layout.runs.empty())
        return false;
    measure(display, layout, extents);
    return true;
}

} // namespace

extern "C" {

void XftDrawStringUtf8(XftDraw* draw, const XftColor* color, XftFont* font, int x, int y, const FcChar8* text,
                       int length) {
    Display* display = XftDrawDisplay(draw);
    const Layout layout = layOut(display, font, decodeUtf8(text, length));
    if (layout.runs.empty()) {
        xft().drawUtf8(draw, color, font, x, y, text, length);
        return;
    }
    for (const Run& run : layout.runs) {
        const int count = static_cast<int>(run.count);
        xft().draw32(draw, color, run.font, x, y, layout.of(run), count);
        XGlyphInfo part{};
        xft().extents32(display, run.font, layout.of(run), count, &part);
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
    std::lock_guard<std::recursive_mutex> hold(linksLock);
    return singleFont(display, linksOf(display, font), font, c) != font ? FcTrue : FcFalse;
}

void XftFontClose(Display* display, XftFont* font) {
    forgetLinks(font);
    xft().fontClose(display, font);
}

} // extern "C"
