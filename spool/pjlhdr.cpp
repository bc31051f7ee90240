// The PJL job header: the driver's comment lines, the orientation,
// gray-render and resolution lines, and the ENTER LANGUAGE line.
#include <cstdio>
#include <cstring>

#include "shared/base/appinfo.h"
#include "config/drvmem.h"
#include "shared/imaging/colorcc.h"
#include "spool/spoolout.h"

namespace {

const WCHAR buildcode[] = u"050305";

// The emulation word without the drawing-object bit and the protocol-class
// bits, which do not change the language.
WORD baseEmulation(const DRVDEVMODE* pdm) { return (WORD)(pdm->emulation & ~(0x4000u | 0x2000u | 0x1000u)); }

// Expects a word already masked by baseEmulation: 0x9002 becomes 0x8002 there and gives PCL5eC,
// while unmasked it would fall to the default. An unlisted word gives printable text and not NULL,
// because the result goes straight to strlen.
const char* emulationName(WORD e) {
    switch (e) {
    case 0x0001: return "PCL5";
    case 0x0002: return "PCL5e";
    case 0x0004: return "PCL6";
    case 0x0008: return "GDI";
    case 0x0010: return "PS";
    case 0x8001: return "PCL5C";
    case 0x8002: return "PCL5eC";
    case 0x8004: return "PCL6C";
    case 0x8008: return "GDIC";
    case 0x8010: return "PSC";
    default: return "????";
    }
}

// NULL means that no ENTER LANGUAGE line can be made, as for 0x0010; PJL_WriteEnterPDL tests for
// it before it allocates or sends anything.
const char* pjlLanguage(WORD e) {
    switch (e) {
    case 0x0001:
    case 0x0002:
    case 0x8001:
    case 0x8002: return "PCL";
    case 0x0004:
    case 0x8004: return "PCLXL";
    default: return nullptr;
    }
}

BOOL writeText(UMPDDATA* umpd, const char* text) { return DevWrite(umpd, text, (LONG)std::strlen(text)); }

}  // namespace

// Works in place and stops at the terminator or at length, whichever comes first. A line feed
// inside a name would end its @PJL line early and leave the rest as a line of its own, so control
// codes become blanks. The BYTE cast keeps characters from 0x80 up out of the test where char is
// signed.
void PJL_Sanitize(LPSTR text, LONG length) {
    for (LONG i = 0; text && i < length && text[i]; i++)
        if ((BYTE)text[i] < 0x20 || (BYTE)text[i] == 0x7F) text[i] = ' ';
}

void PJL_SanitizeW(LPWSTR text, LONG length) {
    for (LONG i = 0; text && i < length && text[i]; i++)
        if (text[i] < 0x20 || text[i] == 0x7F) text[i] = u' ';
}

LPSTR TStr2Str(LPCWSTR text, CHAR out[100]) {
    out[0] = 0;
    if (text) CopyUnicode2StrEx(out, text, 0, 100);
    return out;
}

BOOL DevWriteTSTR2STR(UMPDDATA* umpd, LPCWSTR text, LONG characters) {
    if (characters <= 0 || !text) return FALSE;
    HGLOBAL h;
    CHAR* ansi = static_cast<CHAR*>(DRVMEM_AllocLocked((SIZE_T)characters + 1, &h));
    if (!ansi) return FALSE;
    // With an explicit length WideCharToMultiByte adds no terminator, so n is just the number of
    // bytes to send; a failed conversion gives 0.
    int n = WideCharToMultiByte(CP_ACP, 0, text, characters, ansi, characters, nullptr, nullptr);
    BOOL ok = DevWrite(umpd, ansi, n > 0 ? n : 0);
    GlobalUnlock(h);
    GlobalFree(h);
    return ok;
}

void PJL_WriteEmulation(UMPDDATA* umpd) {
    DRVDEVMODE* pdm = umpd ? XL_DevMode(umpd) : nullptr;
    if (!pdm) return;
    char tail[96];
    std::snprintf(tail, sizeof tail, " Driver Version %d.%d.%04d on %s\n", (int)pdm->versionMajor,
                  (int)pdm->versionMinor, (int)pdm->versionBuild, "WinXP");
    // Three writes make up one line, and only the tail carries the line feed. Version 1, 2 with
    // build 34 reads 1.2.0034.
    writeText(umpd, "@PJL COMMENT QuarnPage ");
    writeText(umpd, emulationName(baseEmulation(pdm)));
    writeText(umpd, tail);
}

void PJL_WriteDriverName(UMPDDATA* umpd) {
    DRVDEVMODE* pdm = XL_DevMode(umpd);
    if (!pdm) return;
    static const WCHAR format[] = u"@PJL COMMENT for %s at %d by %d DPI\n";
    // One element longer than dmDeviceName and zero-filled, so a name that uses the whole field is
    // still terminated.
    WCHAR device[CCHDEVICENAME + 1] = {};
    LPCWSTR name = device;
    const WCHAR* longName = pdm->longPrinterName ? static_cast<const WCHAR*>(XL_Block(pdm->longPrinterName)) : nullptr;
    if (longName && longName[0]) name = longName;
    else std::memcpy(device, pdm->dm.dmDeviceName, sizeof pdm->dm.dmDeviceName);
    LONG nameLen = lstrlenW(name), formatLen = lstrlenW(format);
    // The name is the printer's own, but a stored name may hold anything.
    HGLOBAL hn;
    // A copy is cleaned so that the name stored in the devmode stays as it is. Only nameLen
    // characters are copied, so the terminator depends on the block being zero-filled.
    WCHAR* clean = static_cast<WCHAR*>(DRVMEM_AllocLocked(((SIZE_T)nameLen + 1) * sizeof(WCHAR), &hn));
    if (!clean) return;
    std::memcpy(clean, name, (size_t)nameLen * sizeof(WCHAR));
    PJL_SanitizeW(clean, nameLen);
    // Two bytes for each character, plus 40 bytes. Those 20 characters and the 6 of the replaced
    // placeholders hold two numbers of up to 11 characters each and the terminator, 23 in all.
    SIZE_T bytes = 2 * ((SIZE_T)nameLen + formatLen) + 40;
    HGLOBAL h;
    WCHAR* line = static_cast<WCHAR*>(DRVMEM_AllocLocked(bytes, &h));
    if (line) {
        // The buffer holds the name, the format and the numbers with room
        // to spare; wsprintfW cuts at 1024 characters.
        int len = wsprintfW(line, format, clean, (int)pdm->dm.dmPrintQuality, (int)pdm->dm.dmYResolution);
        DevWriteTSTR2STR(umpd, line, len);
        GlobalUnlock(h);
    }
    if (h) GlobalFree(h);
    GlobalUnlock(hn);
    GlobalFree(hn);
}

void PJL_WritePDDVersion(UMPDDATA* umpd) {
    DRVDEVMODE* pdm = XL_DevMode(umpd);
    if (!pdm) return;
    char version[48] = {};
    if (GetPDDVersionString(pdm, version) <= 0) return;
    // Cut at 40 characters, the version, the 26 before it, the line feed and the terminator take
    // 68 of the 96 bytes in line.
    version[40] = 0;
    if (!version[0]) return;
    PJL_Sanitize(version, 40);
    char line[96];
    std::snprintf(line, sizeof line, "@PJL COMMENT PDD Version: %s\n", version);
    writeText(umpd, line);
}

void PJL_WriteBuildDate(UMPDDATA* umpd) {
    CHAR tbuf[100];
    char line[160];
    std::snprintf(line, sizeof line, "@PJL COMMENT Driver Release: %s\n", TStr2Str(buildcode, tbuf));
    writeText(umpd, line);
}

void PJL_WriteCallerInfo(UMPDDATA* umpd) {
    APPINFO* info = CALLERID_InitAppInfo();
    if (!info) return;
    WCHAR app[41] = {};
    // One less than the array, which leaves room for the terminator set below. The longest line is
    // then 23 + 40 + 19 = 82 characters, within the 160 of line.
    DWORD size = 40;
    if (!CALLERID_GetModName(info, app, &size) || !app[0])
        lstrcpyW(app, u"<Unknown App>");
    app[40] = 0;
    PJL_SanitizeW(app, 40);
    WORD v1 = 0, v2 = 0;
    WCHAR line[160];
    int len;
    if (CALLERID_GetAppVersion(info, &v1, &v2, nullptr, nullptr))
        len = wsprintfW(line, u"@PJL COMMENT App Vers: %s %d.%d \n", app, (int)v1, (int)v2);
    else
        len = wsprintfW(line, u"@PJL COMMENT App Vers: %s <Unknown Version>\n", app);
    DevWriteTSTR2STR(umpd, line, len);
    CALLERID_FreeAppInfo(info);
}

void PJL_WriteJobName(UMPDDATA* umpd) {
    DRVDEVMODE* pdm = XL_DevMode(umpd);
    if (!pdm || !pdm->hJobName) return;
    const WCHAR* name = static_cast<const WCHAR*>(XL_Block(pdm->hJobName));
    if (!name) return;
    CHAR tbuf[100];
    TStr2Str(name, tbuf);
    // Cleaned after the conversion, so the test sees the bytes that are sent.
    PJL_Sanitize(tbuf, 99);
    char line[160];
    std::snprintf(line, sizeof line, "@PJL COMMENT Job Name: %s\n", tbuf);
    writeText(umpd, line);
}

// The order of the calls is the order of the comment lines. A writer that lacks its data leaves
// its line out and the others still run, so the result is TRUE in any case.
BOOL PJL_WriteDriverID(UMPDDATA* umpd) {
    PJL_WriteEmulation(umpd);
    PJL_WriteDriverName(umpd);
    PJL_WritePDDVersion(umpd);
    PJL_WriteBuildDate(umpd);
    PJL_WriteCallerInfo(umpd);
    PJL_WriteJobName(umpd);
    return TRUE;
}

// The configuration's own text, sent as it is.
void PJL_WriteOrient(UMPDDATA* umpd) {
    DRVDEVMODE* pdm = XL_DevMode(umpd);
    if (!pdm) return;
    char text[1024] = {};
    LONG n = GetPJLOrientString(pdm, text, (int)sizeof text);
    if (n <= 0) return;
    if (n > (LONG)sizeof text) n = sizeof text;
    DevWrite(umpd, text, n);
}

BOOL PJL_WriteEnterPDL(UMPDDATA* umpd) {
    DRVDEVMODE* pdm = XL_DevMode(umpd);
    if (!pdm) return FALSE;
    const char* lang = pjlLanguage(baseEmulation(pdm));
    if (!lang) return FALSE;
    HGLOBAL h;
    char* name = static_cast<char*>(DRVMEM_AllocLocked(10, &h));
    if (!name) return FALSE;
    // Copies at most 9 characters into 10 bytes; strncpy pads the shorter PCL and PCLXL with
    // zeros, so the name is terminated.
    std::strncpy(name, lang, 9);
    FlushCmdBuf(umpd);
    char line[48];
    int n = std::snprintf(line, sizeof line, "@PJL ENTER LANGUAGE=%s\n", name);
    GlobalUnlock(h);
    GlobalFree(h);
    DevWrite(umpd, line, n);
    return TRUE;
}

// The PJL lines belong ahead of the ENTER LANGUAGE line, after which the printer reads page
// language; that line is not sent from here but by PJL_WriteEnterPDL.
void PDL_WriteJobHeader(UMPDDATA* umpd) {
    DRVDEVMODE* pdm = XL_DevMode(umpd);
    if (!pdm) return;
    FlushCmdBuf(umpd);
    PCL6_WriteStartJob(umpd);
    PJL_WriteDriverID(umpd);
    PJL_WriteOrient(umpd);
    if ((pdm->emulation & 0x8000) && DRVCC_AllObjectsGrayscale(pdm)) PCL6_WritePDLGrayscaleOn(umpd);
    PCL6_WritePJLResolution(umpd, pdm->dm.dmPrintQuality);
}
