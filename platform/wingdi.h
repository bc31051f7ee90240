// The GDI client services the printer interface calls: a device context on
// a printer and the enumeration of the font families it can use. The host's
// families are the ones fontconfig reports on this machine; the setting
// NARVO_FONTFAMILIES fixes the list instead (tests, a reproducible host).
#pragma once

#include "gdidrv.h"
#include "winuser.h"

extern "C" {

#pragma pack(push, 4)

typedef struct tagTEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
} TEXTMETRICW, *PTEXTMETRICW;

#pragma pack(pop)

static_assert(sizeof(TEXTMETRICW) == 60);
static_assert(offsetof(TEXTMETRICW, tmWeight) == 28);
static_assert(offsetof(TEXTMETRICW, tmFirstChar) == 44);
static_assert(offsetof(TEXTMETRICW, tmItalic) == 52);
static_assert(offsetof(TEXTMETRICW, tmCharSet) == 56);
static_assert(offsetof(LOGFONTW, lfWeight) == 16);
static_assert(offsetof(LOGFONTW, lfPitchAndFamily) == 27);
static_assert(offsetof(LOGFONTW, lfFaceName) == 28);

// The font type flags of an enumerated family.
#define RASTER_FONTTYPE 0x0001u
#define DEVICE_FONTTYPE 0x0002u
#define TRUETYPE_FONTTYPE 0x0004u

#define FW_NORMAL 400

// What a named family's enumeration hands its callback (the logical font
// first, so that the callback's LOGFONTW is the start of this record).
typedef struct tagENUMLOGFONTW {
    LOGFONTW elfLogFont;
    WCHAR elfFullName[64];
    WCHAR elfStyle[32];
} ENUMLOGFONTW;
static_assert(sizeof(ENUMLOGFONTW) == 284);

typedef int(CALLBACK* FONTENUMPROCW)(const LOGFONTW* logFont, const TEXTMETRICW* metrics, DWORD fontType,
                                     LPARAM lParam);

// A device context on a printer: the driver must be "WINSPOOL" (any case)
// and the device an installed printer; NULL otherwise, with
// ERROR_INVALID_PARAMETER or ERROR_INVALID_PRINTER_NAME. The port and the
// DEVMODE are not read.
PLATAPI HDC WINAPI CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR port, const DEVMODEW* devmode);
// FALSE for a handle that is not a live device context.
PLATAPI BOOL WINAPI DeleteDC(HDC hdc);

// Without a family: one call of proc per font family, in the order of
// their names, until proc answers 0. With one: a call per font of that
// family (an ENUMLOGFONTW with its weight, italic flag, full name and style
// name), none when it is not installed. The logical font
// carries the face name (at most 31 characters) and the normal weight; the
// metrics carry the weight only. A family with a TrueType file is
// TRUETYPE_FONTTYPE; a family only in other formats (CFF, Type 1) has no
// type flag. The answer is proc's last answer (1 when no family was
// enumerated); 0 for a handle that is not a device context (a printer's or
// the screen's), with ERROR_INVALID_HANDLE.
//
// The families: NARVO_FONTFAMILIES, when set, is the list (names separated
// by ';', each a TrueType family); otherwise every family name fontconfig
// reports, each once.
PLATAPI int WINAPI EnumFontFamiliesW(HDC hdc, LPCWSTR family, FONTENUMPROCW proc, LPARAM lParam);

}  // extern "C"
