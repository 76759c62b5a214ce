/*
 * National language support of the stand-in: code-page conversions and
 * locales. Wide text (WCHAR, 4 bytes here) holds one code point per element.
 */
#ifndef STANDIN_WINNLS_H
#define STANDIN_WINNLS_H

#include "windef.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_THREAD_ACP 3
#define CP_UTF8 65001

/* MB_ERR_INVALID_CHARS and WC_ERR_INVALID_CHARS make a conversion fail on bad input instead of
   substituting a character. */
#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_NO_BEST_FIT_CHARS 0x00000400

/* Each WCHAR here holds one whole code point, so a wide count equals a count of code points. The
   two UTF-8 bytes of é become one element, and no surrogate pairs ever appear. */
int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar);
int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar);

/* LOCALE_NAME_MAX_LENGTH counts WCHARs with the terminator included, so it sizes the lpName buffer
   of LCIDToLocaleName. */
#define LOCALE_NAME_MAX_LENGTH 85
#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_SYSTEM_DEFAULT 0x0800
#define LOCALE_INVARIANT 0x007F
#define LOCALE_CUSTOM_DEFAULT 0x0C00
#define LOCALE_NEUTRAL 0x0000
#define LOCALE_ALLOW_NEUTRAL_NAMES 0x08000000

#define LOCALE_SNAME 0x0000005C
#define LOCALE_SISO639LANGNAME 0x00000059
#define LOCALE_SISO3166CTRYNAME 0x0000005A

/* MAKELCID puts the sort id in the high word and the language id in the low word, cutting each to
   16 bits: MAKELCID(0x0400, 1) is 0x00010400, and LANGIDFROMLCID gives back 0x0400. */
#define MAKELCID(lgid, srtid) ((DWORD)((((DWORD)((WORD)(srtid))) << 16) | ((DWORD)((WORD)(lgid)))))
#define LANGIDFROMLCID(lcid) ((WORD)(lcid))

typedef WORD LANGID;

LCID WINAPI GetThreadLocale(void);
BOOL WINAPI SetThreadLocale(LCID Locale);
LCID WINAPI GetUserDefaultLCID(void);
LANGID WINAPI GetUserDefaultUILanguage(void);
int WINAPI LCIDToLocaleName(LCID Locale, LPWSTR lpName, int cchName, DWORD dwFlags);
LCID WINAPI LocaleNameToLCID(LPCWSTR lpName, DWORD dwFlags);
int WINAPI GetLocaleInfoA(LCID Locale, DWORD LCType, LPSTR lpLCData, int cchData);
int WINAPI GetLocaleInfoW(LCID Locale, DWORD LCType, LPWSTR lpLCData, int cchData);

#ifdef UNICODE
#define GetLocaleInfo GetLocaleInfoW
#else
#define GetLocaleInfo GetLocaleInfoA
#endif

#ifdef __cplusplus
}
#endif

#endif /* STANDIN_WINNLS_H */
