// Code-page conversions and locales.
//
// CP_ACP, CP_OEMCP and CP_THREAD_ACP are UTF-8 here: the Linux locale's
// character set. Wide text holds one code point per WCHAR.
#include "runtime.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// U+FFFD stands in for each invalid sequence and for each code point that cannot be represented.
constexpr char32_t kReplacement = 0xFFFD;

// All four code pages are UTF-8 here; any other code page is refused with ERROR_INVALID_PARAMETER.
bool knownCodePage(UINT cp) { return cp == CP_ACP || cp == CP_OEMCP || cp == CP_THREAD_ACP || cp == CP_UTF8; }

// Decodes UTF-8 (RFC 3629): overlong forms, surrogates and values above
// U+10FFFF are invalid. Each invalid sequence gives one replacement.
std::u32string decodeUtf8(const unsigned char* s, size_t n, bool& invalid) {
    std::u32string out;
    // The output never holds more code points than the input has bytes, so n is an upper bound.
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        int extra = 0;
        char32_t cp = 0;
        char32_t min = 0;
        // The lead byte gives the count of continuation bytes, its payload bits and the smallest
        // value that needs this length; for example, 0xC3 gives one extra byte with payload 3.
        if ((c & 0xE0) == 0xC0) {
            extra = 1, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, cp = c & 0x07, min = 0x10000;
        } else {
            // A stray continuation byte (0x80 to 0xBF) or a byte of 0xF8 and above cannot start a
            // sequence. It gives one replacement and the decoder moves on by one byte.
            invalid = true;
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        // The second byte's range rules out overlong forms, surrogates and
        // values above U+10FFFF at once (Unicode 3.9, table 3-7), so every
        // maximal invalid subpart gives one replacement.
        unsigned char low = 0x80, high = 0xBF;
        // C0 and C1 could only start overlong two-byte forms, and F5 and above could only start
        // values past U+10FFFF, so each is rejected on its own. The other bounds work as follows:
        // after E0 the second byte must be at least A0 (otherwise the form is overlong), after ED
        // at most 9F (otherwise it is a surrogate), after F0 at least 90, and after F4 at most 8F.
        if (c == 0xC0 || c == 0xC1 || c >= 0xF5) {
            extra = 0;
        } else if (c == 0xE0) {
            low = 0xA0;
        } else if (c == 0xED) {
            high = 0x9F;
        } else if (c == 0xF0) {
            low = 0x90;
        } else if (c == 0xF4) {
            high = 0x8F;
        }
        if (extra == 0) {
            invalid = true;
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        // j counts the bytes consumed and stops at the end of input, at a byte that is not a
        // continuation, or at a second byte outside [low, high]. For E2 82 AC, cp goes 0x02, then
        // 0x82, then 0x20AC.
        size_t j = 1;
        for (; j <= static_cast<size_t>(extra); ++j) {
            if (i + j >= n || (s[i + j] & 0xC0) != 0x80)
                break;
            if (j == 1 && (s[i + 1] < low || s[i + 1] > high))
                break;
            cp = (cp << 6) | (s[i + j] & 0x3F);
        }
        // When j is at most extra, the sequence is truncated or broken. E0 80 gives two
        // replacements: E0 alone (its second byte is below A0) and then 80 as a stray byte. E2 82
        // at the end of input gives one replacement that covers both bytes.
        if (j <= static_cast<size_t>(extra) || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            invalid = true;
            out.push_back(kReplacement);
            i += j; // the lead byte and the continuation bytes examined
            continue;
        }
        out.push_back(cp);
        i += j;
    }
    return out;
}

// Callers must pass at most 0x10FFFF and no surrogate; they replace anything else first. For
// example, U+00E9 becomes C3 A9.
void encodeUtf8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// ---- locales ----

struct LocaleRow {
    LCID lcid;
    // The name is matched without ASCII case. The row with 0x007F and an empty name is
    // LOCALE_INVARIANT, which the user-default and thread-locale paths reject.
    const char* name;
};

// The locales the system knows here, by identifier and name.
const LocaleRow kLocales[] = {
    {0x0401, "ar-SA"}, {0x0404, "zh-TW"}, {0x0407, "de-DE"}, {0x0409, "en-US"}, {0x040A, "es-ES_tradnl"},
    {0x040C, "fr-FR"}, {0x0410, "it-IT"}, {0x0411, "ja-JP"}, {0x0412, "ko-KR"},  {0x0413, "nl-NL"},
    {0x0415, "pl-PL"}, {0x0416, "pt-BR"}, {0x0419, "ru-RU"}, {0x041F, "tr-TR"},  {0x0422, "uk-UA"},
    {0x042A, "vi-VN"}, {0x0804, "zh-CN"}, {0x0809, "en-GB"}, {0x0816, "pt-PT"},  {0x0C0A, "es-ES"},
    {0x0C04, "zh-HK"}, {0x7C04, "zh-Hant"}, {0x0004, "zh-Hans"}, {0x0009, "en"}, {0x0007, "de"},
    {0x000C, "fr"},    {0x0019, "ru"},    {0x0016, "pt"},    {0x000A, "es"},    {0x0011, "ja"},
    {0x0012, "ko"},    {0x0015, "pl"},    {0x001F, "tr"},    {0x0022, "uk"},    {0x002A, "vi"},
    {0x0001, "ar"},    {0x0010, "it"},    {0x007F, ""},
};

const LocaleRow* rowByLcid(LCID lcid) {
    // A linear scan in table order; the first row with a matching identifier wins.
    for (const auto& row : kLocales)
        if (row.lcid == lcid)
            return &row;
    return nullptr;
}

const LocaleRow* rowByName(const std::string& name) {
    // Only ASCII letters fold, so "EN-us" finds en-US.
    const std::string wanted = win32rt::lowerAscii(name);
    for (const auto& row : kLocales)
        if (win32rt::lowerAscii(row.name) == wanted)
            return &row;
    return nullptr;
}

// The user's default locale: from the environment's LC_ALL, LC_MESSAGES or
// LANG ("de_DE.UTF-8" is de-DE), en-US when none names a known locale.
LCID userDefaultLcid() {
    // The value is computed once per process on the first call, so later changes to the
    // environment are not seen.
    static const LCID lcid = [] {
        for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* value = std::getenv(var);
            if (value == nullptr || *value == '\0')
                continue;
            std::string name(value);
            // The codeset and modifier are cut off, so "de_DE.UTF-8" becomes "de_DE".
            name = name.substr(0, name.find_first_of(".@"));
            for (char& c : name)
                if (c == '_')
                    c = '-';
            // After the underscores are replaced, "de-DE" finds 0x0407.
            if (const LocaleRow* row = rowByName(name); row != nullptr && row->lcid != LOCALE_INVARIANT)
                return row->lcid;
            // Only the first non-empty variable counts: if LC_ALL is "C", LANG is never read and
            // the result is en-US.
            break;
        }
        return static_cast<LCID>(0x0409);
    }();
    return lcid;
}

LCID resolveLcid(LCID lcid) {
    // These three pseudo identifiers mean the user default. Every other value passes through
    // unchanged, so an unknown one fails later in rowByLcid.
    if (lcid == LOCALE_USER_DEFAULT || lcid == LOCALE_SYSTEM_DEFAULT || lcid == LOCALE_CUSTOM_DEFAULT)
        return userDefaultLcid();
    return lcid;
}

// Zero means SetThreadLocale has not succeeded on this thread, and GetThreadLocale then falls back
// to the user default.
thread_local LCID threadLocale = 0;

// Copies `text` and its terminating zero into a wide buffer the way the
// locale calls do: a size of 0 asks for the size.
int copyWideResult(const std::string& text, LPWSTR out, int cch) {
    const std::wstring wide = win32rt::wideFromNarrow(text.c_str());
    // The count includes the terminating zero, so "en-US" needs 6.
    const int needed = static_cast<int>(wide.size()) + 1;
    // A size query leaves out untouched, even when it is null.
    if (cch == 0)
        return needed;
    if (out == nullptr || cch < 0)
        return win32rt::fail(ERROR_INVALID_PARAMETER, 0);
    if (cch < needed)
        return win32rt::fail(ERROR_INSUFFICIENT_BUFFER, 0);
    std::memcpy(out, wide.c_str(), sizeof(WCHAR) * static_cast<size_t>(needed));
    return needed;
}

int copyNarrowResult(const std::string& text, LPSTR out, int cch) {
    // Counts bytes rather than code points, again including the terminating zero.
    const int needed = static_cast<int>(text.size()) + 1;
    if (cch == 0)
        return needed;
    if (out == nullptr || cch < 0)
        return win32rt::fail(ERROR_INVALID_PARAMETER, 0);
    if (cch < needed)
        return win32rt::fail(ERROR_INSUFFICIENT_BUFFER, 0);
    std::memcpy(out, text.c_str(), static_cast<size_t>(needed));
    return needed;
}

bool localeInfo(LCID lcid, DWORD type, std::string& value) {
    const LocaleRow* row = rowByLcid(resolveLcid(lcid));
    if (row == nullptr)
        return win32rt::fail(ERROR_INVALID_PARAMETER, false);
    const std::string name = row->name;
    // Only the low 16 bits select the information type; flag bits above them are ignored.
    switch (type & 0xFFFF) {
    case LOCALE_SNAME:
        value = name;
        return true;
    case LOCALE_SISO639LANGNAME:
        // "zh-Hant" gives "zh"; a name without a dash, such as "en", is returned whole.
        value = name.substr(0, name.find('-'));
        return true;
    case LOCALE_SISO3166CTRYNAME: {
        const size_t dash = name.rfind('-');
        // At most two characters after the last dash are taken, so "es-ES_tradnl" gives "ES". A
        // neutral name such as "en" gives an empty string and still succeeds.
        value = dash == std::string::npos ? std::string() : name.substr(dash + 1, 2);
        return true;
    }
    default:
        return win32rt::fail(ERROR_INVALID_FLAGS, false);
    }
}

} // namespace

namespace win32rt {

std::string lowerAscii(std::string text) {
    // Only A to Z change, so UTF-8 bytes (all 0x80 or above) pass through untouched.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string narrowFromWide(const WCHAR* text) {
    std::string out;
    if (text == nullptr)
        return out;
    for (; *text != 0; ++text) {
        char32_t cp = static_cast<char32_t>(*text);
        // Each WCHAR is taken as one code point, so a lone surrogate half or a value past U+10FFFF
        // becomes U+FFFD.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            cp = kReplacement;
        encodeUtf8(cp, out);
    }
    return out;
}

std::wstring wideFromNarrow(const char* text) {
    std::wstring out;
    if (text == nullptr)
        return out;
    bool invalid = false;
    // The invalid flag is ignored, so the replacement characters stay in the result.
    for (char32_t cp : decodeUtf8(reinterpret_cast<const unsigned char*>(text), std::strlen(text), invalid))
        out.push_back(static_cast<wchar_t>(cp));
    return out;
}

} // namespace win32rt

extern "C" {

int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar) {
    if (!knownCodePage(CodePage))
        return win32rt::fail(ERROR_INVALID_PARAMETER, 0);
    if (lpMultiByteStr == nullptr || cbMultiByte == 0 || cchWideChar < 0 || cbMultiByte < -1 ||
        (cchWideChar > 0 && lpWideCharStr == nullptr))
        return win32rt::fail(ERROR_INVALID_PARAMETER, 0);
    if ((dwFlags & ~static_cast<DWORD>(MB_ERR_INVALID_CHARS | MB_PRECOMPOSED)) != 0)
        return win32rt::fail(ERROR_INVALID_FLAGS, 0);
    // With -1 the terminating zero is counted and decoded, so the result includes it and "ab"
    // needs 3. With an explicit length no zero is added.
    const size_t length = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
    bool invalid = false;
    const std::u32string decoded =
        decodeUtf8(reinterpret_cast<const unsigned char*>(lpMultiByteStr), length, invalid);
    // Without MB_ERR_INVALID_CHARS, invalid input still converts, with U+FFFD in place of each bad
    // sequence; MB_PRECOMPOSED has no effect.
    if (invalid && (dwFlags & MB_ERR_INVALID_CHARS) != 0)
        return win32rt::fail(ERROR_NO_UNICODE_TRANSLATION, 0);
    const int needed = static_cast<int>(decoded.size());
    if (cchWideChar == 0)
        return needed;
    // When the buffer is too small, nothing is written.
    if (cchWideChar < needed)
        return win32rt::fail(ERROR_INSUFFICIENT_BUFFER, 0);
    for (size_t i = 0; i < decoded.size(); ++i)
        lpWideCharStr[i] = static_cast<WCHAR>(decoded[i]);
    return needed;
}

int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                               LPBOOL lpUsedDefaultChar) {
    if (!knownCodePage(CodePage))
        return win32rt::fail(ERROR_INVALID_PARAMETER, 0);
    if (lpWideCharStr == nullptr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && lpMultiByteStr == nullptr))
        return win32rt::fail(ERROR_INVALID_PARAMETER, 0);
    // As for CP_UTF8 on Windows, a default character cannot be asked for.
    if (lpDefaultChar != nullptr || lpUsedDefaultChar != nullptr)
        return win32rt::fail(ERROR_INVALID_PARAMETER, 0);
    // WC_NO_BEST_FIT_CHARS is accepted but changes nothing, because every code point has a UTF-8
    // form.
    if ((dwFlags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS | WC_NO_BEST_FIT_CHARS)) != 0)
        return win32rt::fail(ERROR_INVALID_FLAGS, 0);
    size_t length = 0;
    // With -1 the loop scans to the terminator and counts it, as MultiByteToWideChar does.
    if (cchWideChar == -1) {
        while (lpWideCharStr[length] != 0)
            ++length;
        ++length;
    } else {
        length = static_cast<size_t>(cchWideChar);
    }
    std::string out;
    out.reserve(length);
    // The whole output is built before the size check, so a size query costs a full conversion.
    // With WC_ERR_INVALID_CHARS the first invalid unit fails the call before anything is written.
    for (size_t i = 0; i < length; ++i) {
        char32_t cp = static_cast<char32_t>(lpWideCharStr[i]);
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            if ((dwFlags & WC_ERR_INVALID_CHARS) != 0)
                return win32rt::fail(ERROR_NO_UNICODE_TRANSLATION, 0);
            cp = kReplacement;
        }
        encodeUtf8(cp, out);
    }
    const int needed = static_cast<int>(out.size());
    if (cbMultiByte == 0)
        return needed;
    // On failure the buffer is untouched, and on success no zero is added beyond what the input
    // held.
    if (cbMultiByte < needed)
        return win32rt::fail(ERROR_INSUFFICIENT_BUFFER, 0);
    std::memcpy(lpMultiByteStr, out.data(), out.size());
    return needed;
}

LCID WINAPI GetUserDefaultLCID(void) { return userDefaultLcid(); }

// A LANGID is the low 16 bits; every identifier in the table fits in them, so the result equals
// the LCID.
LANGID WINAPI GetUserDefaultUILanguage(void) { return static_cast<LANGID>(userDefaultLcid()); }

LCID WINAPI GetThreadLocale(void) { return threadLocale != 0 ? threadLocale : userDefaultLcid(); }

BOOL WINAPI SetThreadLocale(LCID Locale) {
    const LCID resolved = resolveLcid(Locale);
    const LocaleRow* row = rowByLcid(resolved);
    // The defaults resolve first, so LOCALE_USER_DEFAULT sets the environment's locale. The
    // invariant locale can be named but cannot be set as the thread locale.
    if (row == nullptr || resolved == LOCALE_INVARIANT)
        return win32rt::fail(ERROR_INVALID_PARAMETER, FALSE);
    threadLocale = resolved;
    return TRUE;
}

int WINAPI LCIDToLocaleName(LCID Locale, LPWSTR lpName, int cchName, DWORD dwFlags) {
    // LOCALE_ALLOW_NEUTRAL_NAMES is accepted, but neutral names such as "en" are returned whether
    // or not it is given.
    if ((dwFlags & ~static_cast<DWORD>(LOCALE_ALLOW_NEUTRAL_NAMES)) != 0)
        return win32rt::fail(ERROR_INVALID_FLAGS, 0);
    const LocaleRow* row = rowByLcid(resolveLcid(Locale));
    if (row == nullptr)
        return win32rt::fail(ERROR_INVALID_PARAMETER, 0);
    return copyWideResult(row->name, lpName, cchName);
}

LCID WINAPI LocaleNameToLCID(LPCWSTR lpName, DWORD dwFlags) {
    if ((dwFlags & ~static_cast<DWORD>(LOCALE_ALLOW_NEUTRAL_NAMES)) != 0)
        return win32rt::fail(ERROR_INVALID_FLAGS, static_cast<LCID>(0));
    // A null name means the user's default locale.
    if (lpName == nullptr)
        return userDefaultLcid();
    const LocaleRow* row = rowByName(win32rt::narrowFromWide(lpName));
    if (row == nullptr)
        return win32rt::fail(ERROR_INVALID_PARAMETER, static_cast<LCID>(0));
    return row->lcid;
}

int WINAPI GetLocaleInfoW(LCID Locale, DWORD LCType, LPWSTR lpLCData, int cchData) {
    std::string value;
    // localeInfo has already set the last error, so the call just returns 0.
    if (!localeInfo(Locale, LCType, value))
        return 0;
    return copyWideResult(value, lpLCData, cchData);
}

int WINAPI GetLocaleInfoA(LCID Locale, DWORD LCType, LPSTR lpLCData, int cchData) {
    std::string value;
    if (!localeInfo(Locale, LCType, value))
        return 0;
    return copyNarrowResult(value, lpLCData, cchData);
}

} // extern "C"
