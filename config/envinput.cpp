// The readers of a DEVMODE that comes from outside the process, shared by
// the three libraries: the printer's stored default, copied and made usable
// here, and a foreign DEVMODE converted into one of the printer's model.
// Each library has its own ENV_GetPrinterDefaults (NarvoIfc and NarvoSpl
// rebuild a missing default, NarvoGfx does not); the data file is passed on
// to it and to the model cache, where only NarvoGfx uses it.
#include <cstring>

#include "config/devmode.h"
#include "config/drvmem.h"
#include "config/textutil.h"
#include "config/drvlib.h"
#include "config/modelcache.h"
#include "config/oem.h"

namespace {

constexpr DWORD kPublicSize = sizeof(DEVMODEW);

#if defined(NARVO_GFX)
constexpr bool kReadsPlugInData = false;
#else
constexpr bool kReadsPlugInData = true;
#endif

}  // namespace

// ---- the stored default ----------------------------------------------------------------------

DRVDEVMODE* ENV_GetRegDefaults(HANDLE hPrinter, LPCWSTR dataFile) {
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(DRVLIB_GetPrinter(hPrinter, 2));
    if (!info) return nullptr;
    DRVDEVMODE* copy = nullptr;
    // The stored record is trusted for nothing: it must lie inside the
    // information block and carry a whole private part of this version.
    const BYTE* base = reinterpret_cast<const BYTE*>(info);
    const BYTE* stored = reinterpret_cast<const BYTE*>(info->pDevMode);
    SIZE_T blockSize = GlobalSize(GlobalHandle(info));
    if (stored && stored >= base && stored < base + blockSize) {
        SIZE_T avail = (SIZE_T)(base + blockSize - stored);
        DRVDEVMODE head;
        if (avail >= sizeof head) {
            std::memcpy(&head, stored, sizeof head);
            DWORD total = kPublicSize + head.dm.dmDriverExtra;
            if (head.privateSize == DRVDM_PRIVATESIZE && head.dm.dmDriverExtra >= DRVDM_PRIVATEBYTES &&
                ENV_ValidSize(&head, total) && ENV_ValidVersion(&head) && total <= avail) {
                copy = static_cast<DRVDEVMODE*>(DRVMEM_AllocLocked(total));
                if (copy) {
                    std::memcpy(copy, stored, total);
                    if (!ENV_RefreshPrinterDefaults(copy, hPrinter, info->pPrinterName, dataFile)) {
                        ENV_FreeDevmode(copy);
                        copy = nullptr;
                    }
                }
            }
        }
    }
    DRVLIB_FreeBlock(info);
    return copy;
}

// Makes a record read from storage usable in this process. The graphics
// library has no plug-in: its custom data is taken as stored.
BOOL ENV_RefreshPrinterDefaults(DRVDEVMODE* pdm, HANDLE hPrinter, LPCWSTR printerName, LPCWSTR dataFile) {
    if (!pdm) return FALSE;
    ClearReferences(pdm);
    ENV_SetCustDataRef(pdm);
    pdm->hPrinter = hPrinter;
    // The printer may have been renamed since the record was stored.
    if (printerName && *printerName) ENV_SetDeviceName(pdm, printerName);
    if (!ENV_AttachLongPrinterName(pdm, printerName)) return FALSE;
    RetrieveDeviceInfo(pdm, dataFile);
    if (kReadsPlugInData) _OEMReadCustData(pdm);
    return TRUE;
}

// ---- foreign records --------------------------------------------------------------------------------

DRVDEVMODE* ENV_CreateInputDM(const DEVMODEW* input, HANDLE hPrinter, LPCWSTR printerName, LPCWSTR dataFile) {
    if (!input) return nullptr;
    DRVDEVMODE* pdm = ENV_GetPrinterDefaults(hPrinter, dataFile, printerName);
    if (!pdm) return nullptr;
    if (!ENV_ValidDeviceName(pdm, printerName)) {
        ENV_FreeDevmode(pdm);
        return nullptr;
    }
    DEVMODEW& dm = pdm->dm;
    const bool v401 = input->dmSpecVersion == DRVDM_SPECVERSION;

    DWORD fields = 0;
    ENV_FIELD(input, dmFields, &fields);
    dm.dmFields = fields;

    SHORT s;
    if ((fields & DM_ORIENTATION) && ENV_FIELD(input, dmOrientation, &s)) dm.dmOrientation = s;
    if ((fields & DM_COPIES) && ENV_FIELD(input, dmCopies, &s)) dm.dmCopies = s;
    if ((fields & DM_SCALE) && ENV_FIELD(input, dmScale, &s)) dm.dmScale = s;

    SHORT inPaper = 0;
    bool havePaper = ENV_FIELD(input, dmPaperSize, &inPaper);
    SHORT inWidth = 0, inLength = 0;
    bool haveWidth = ENV_FIELD(input, dmPaperWidth, &inWidth);
    bool haveLength = ENV_FIELD(input, dmPaperLength, &inLength);

    if ((fields & DM_PAPERSIZE) && havePaper) {
        int n = GetPaperList(pdm, nullptr, nullptr, nullptr, nullptr);
        auto* ids = n > 0 ? static_cast<WORD*>(DRVLIB_AllocBlock((SIZE_T)n * sizeof(WORD))) : nullptr;
        if (ids && GetPaperList(pdm, ids, nullptr, nullptr, nullptr) == n) {
            for (int i = 0; i < n; i++) {
                if (ids[i] != (WORD)inPaper) continue;
                dm.dmPaperSize = inPaper;
                if (IsCustomPaperID(inPaper)) {
                    if (haveWidth) dm.dmPaperWidth = inWidth;
                    if (haveLength) dm.dmPaperLength = inLength;
                }
                pdm->paperFeed = GetFeed(pdm, i);
                break;
            }
        }
        DRVLIB_FreeBlock(ids);
    }

    if (fields & DM_DEFAULTSOURCE) {
        SHORT bin;
        int n = GetBinList(pdm, nullptr, nullptr, nullptr);
        auto* ids = n > 0 ? static_cast<WORD*>(DRVLIB_AllocBlock((SIZE_T)n * sizeof(WORD))) : nullptr;
        if (ids && ENV_FIELD(input, dmDefaultSource, &bin) && GetBinList(pdm, ids, nullptr, nullptr) == n) {
            for (int i = 0; i < n; i++) {
                if (ids[i] != (WORD)bin) continue;
                // paperFeed stays the paper's: a tray has no feed of its own.
                dm.dmDefaultSource = bin;
                break;
            }
        }
        DRVLIB_FreeBlock(ids);
    }

    SHORT xdpi = 0, ydpi = 0;
    if ((fields & (DM_PRINTQUALITY | DM_YRESOLUTION)) && ENV_FIELD(input, dmPrintQuality, &xdpi) && xdpi > 0 &&
        ENV_FIELD(input, dmYResolution, &ydpi)) {
        int n = GetResList(pdm, nullptr, nullptr, nullptr);
        auto* pairs = n > 0 ? static_cast<LONG*>(DRVLIB_AllocBlock((SIZE_T)n * 2 * sizeof(LONG))) : nullptr;
        if (pairs && GetResList(pdm, pairs, nullptr, nullptr) == n) {
            for (int i = 0; i < n; i++) {
                if (pairs[2 * i] != xdpi || pairs[2 * i + 1] != ydpi) continue;
                dm.dmPrintQuality = xdpi;
                dm.dmYResolution = ydpi;
                break;
            }
        }
        DRVLIB_FreeBlock(pairs);
    }

    if ((fields & DM_DUPLEX) && dm.dmDuplex != 0 && ENV_FIELD(input, dmDuplex, &s)) dm.dmDuplex = s ? s : 1;

    if (havePaper && dm.dmPaperSize == inPaper) {
        if (IsCustomPaperID(inPaper)) {
            if (haveWidth) dm.dmPaperWidth = inWidth;
            if (haveLength) dm.dmPaperLength = inLength;
        } else {
            if ((fields & DM_PAPERWIDTH) && haveWidth) dm.dmPaperWidth = inWidth;
            if ((fields & DM_PAPERLENGTH) && haveLength) dm.dmPaperLength = inLength;
        }
    }

    if ((fields & DM_COLOR) && ENV_FIELD(input, dmColor, &s)) dm.dmColor = s;
    if ((fields & DM_TTOPTION) && ENV_FIELD(input, dmTTOption, &s)) dm.dmTTOption = s;
    WCHAR form[CCHFORMNAME];
    if ((fields & DM_FORMNAME) && ENV_FIELD(input, dmFormName, &form)) {
        std::memset(dm.dmFormName, 0, sizeof dm.dmFormName);
        std::memcpy(dm.dmFormName, form, wideLen(form, CCHFORMNAME) * sizeof(WCHAR));
    }

    if (v401) {
        if ((fields & DM_COLLATE) && ENV_FIELD(input, dmCollate, &s)) dm.dmCollate = s;
        DWORD d;
        if ((fields & DM_ICMMETHOD) && dm.dmICMMethod && ENV_FIELD(input, dmICMMethod, &d) && d) dm.dmICMMethod = d;
        if ((fields & DM_ICMINTENT) && dm.dmICMIntent && ENV_FIELD(input, dmICMIntent, &d) && d) dm.dmICMIntent = d;
        if ((fields & DM_MEDIATYPE) && dm.dmMediaType && ENV_FIELD(input, dmMediaType, &d) && d) dm.dmMediaType = d;
        if ((fields & DM_DITHERTYPE) && dm.dmDitherType && ENV_FIELD(input, dmDitherType, &d) && d)
            dm.dmDitherType = d;
    }
    DWORD nup;
    if ((fields & DM_NUP) && dm.dmNup && ENV_FIELD(input, dmNup, &nup) && nup) dm.dmNup = nup;
    return pdm;
}
