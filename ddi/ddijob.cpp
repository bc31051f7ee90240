// Font, emulation, text clipping and watermark settings, and the read-only
// job information: job status, the current page and the current sheet's
// orientation and duplex of a spool-side job, the printer handle and the
// language version. The lists come from the configuration attached to the
// record, which is never loaded here.
#include <cstring>

#include "config/modelcache.h"
#include "config/oem.h"
#include "ddi/ddi.h"
#include "shared/layout/layout.h"
#include "shared/records/umpddata.h"

namespace {

constexpr WORD kDrawingObjects = 0x4000;  // kept by the emulation setter, never part of the code
constexpr BYTE kNoLanguage = 9;           // the language version without a configuration

// Keyed emulation codes 1..10 and their EMULATION words.
constexpr WORD kEmulations[10] = {0x0001, 0x0002, 0x8001, 0x8002, 0x0004, 0x8004, 0x0008, 0x8008, 0x0010, 0x8010};

// ---- the spool-side job record ---------------------------------------------------------------------

// What the job items read of NarvoSpl's job record.
struct JobView {
    LONG pageCount;
    LAYOUT layout;
};

bool readJob(const DRVDEVMODE* pdm, JobView* out) {
    HGLOBAL h = DDIJobRecord(pdm);
    auto* umpd = h ? static_cast<const UMPDDATA*>(GlobalLock(h)) : nullptr;
    if (!umpd) return false;
    out->pageCount = umpd->pageCount;
    std::memcpy(&out->layout, umpd->layout, sizeof out->layout);
    GlobalUnlock(h);
    return true;
}


}  // namespace

// jobState holds the handle of the library's job record: NarvoSpl's
// _UMPDDATA, or in a record that came from the graphics library its device
// record. It is taken as a job record only when it is a live block of a
// job record's size whose own DEVMODE copy names it back; anything else (a
// device record, a record from another process, a freed block) is no job.
HGLOBAL DDIJobRecord(const DRVDEVMODE* pdm) {
    if (!pdm || !pdm->jobState) return 0;
    HGLOBAL h = pdm->jobState;
    if (GlobalSize(h) != UMPDDATA_SIZE) return 0;
    auto* umpd = static_cast<const UMPDDATA*>(GlobalLock(h));
    if (!umpd) return 0;
    HGLOBAL hCopy = umpd->devmode;
    bool linked = false;
    if (hCopy && GlobalSize(hCopy) >= sizeof(DRVDEVMODE)) {
        auto* copy = static_cast<const DRVDEVMODE*>(GlobalLock(hCopy));
        if (copy) {
            linked = copy->privateSize == DRVDM_PRIVATESIZE && copy->jobState == h;
            GlobalUnlock(hCopy);
        }
    }
    GlobalUnlock(h);
    return linked ? h : 0;
}

// ---- lists ----------------------------------------------------------------------------------------

LONG DDIGetFontMappingCount(DRVDEVMODE* pdm) { return countOf(pdm, SECT_FONTMAP_DISPLAY); }
LONG DDIDefaultFontMapping(DRVDEVMODE* pdm) { return pdm ? DDICfgDefault(pdm, SECT_FONTMAP_DISPLAY) : -1; }
int DDIGetFontMappingName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity, LONG index) {
    return DDICfgString(pdm, FALSE, buffer, capacity, index, SECT_FONTMAP_DISPLAY);
}
int DDIGetInternalFontMappingName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity, LONG index) {
    return DDICfgString(pdm, FALSE, buffer, capacity, index, SECT_FONTMAP_NAME);
}

LONG DDIGetDownloadMethodCount(DRVDEVMODE* pdm) { return countOf(pdm, SECT_DLMETHOD_DISPLAY); }
LONG DDIDefaultDownloadMethod(DRVDEVMODE* pdm) { return pdm ? DDICfgDefault(pdm, SECT_DLMETHOD_DISPLAY) : -1; }
int DDIGetDownloadMethodName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity, LONG index) {
    return DDICfgString(pdm, FALSE, buffer, capacity, index, SECT_DLMETHOD_DISPLAY);
}
int DDIGetInternalDownloadMethodName(DRVDEVMODE* pdm, LPWSTR buffer, int capacity, LONG index) {
    return DDICfgString(pdm, FALSE, buffer, capacity, index, SECT_DLMETHOD_NAME);
}

// ---- emulation ---------------------------------------------------------------------------------------

// Any word outside the table (a class level bit, an unknown language) is
// code 11, which cannot be set.
LONG DDIGetEmulation(DRVDEVMODE* pdm) {
    if (!pdm) return 4;
    WORD word = pdm->emulation & (WORD)~kDrawingObjects;
    for (int i = 0; i < 10; i++)
        if (kEmulations[i] == word) return i + 1;
    return 11;
}

LONG DDISetEmulation(DRVDEVMODE* pdm, LONG code) {
    if (!pdm || code < 1 || code > 10) return 0;
    pdm->emulation = (WORD)((pdm->emulation & kDrawingObjects) | kEmulations[code - 1]);
    return 1;
}

// ---- fonts --------------------------------------------------------------------------------------------

LONG DDIGetFontMapping(DRVDEVMODE* pdm) {
    if (!pdm) return -1;
    return pdm->fontMapping < FONTMAP_AUTOMATCHHOST ? pdm->fontMapping : 0;
}

// With a font-mapping list, only the ids it offers can be chosen.
LONG DDISetFontMapping(DRVDEVMODE* pdm, LONG id) {
    if (!pdm || id < FONTMAP_AUTOMATCHROM || id > FONTMAP_SUPPRESS) return 0;
    if (countOf(pdm, SECT_FONTMAP_DISPLAY) > 0 && DDICfgFindWord(pdm, SECT_FONTMAP_ID, (WORD)id) < 0) return 0;
    pdm->fontMapping = (BYTE)id;
    return 1;
}

LONG DDIGetFontMappingIndex(DRVDEVMODE* pdm) {
    if (!pdm) return -1;
    return DDICfgFindWord(pdm, SECT_FONTMAP_ID, pdm->fontMapping);
}

LONG DDISetFontMappingByIndex(DRVDEVMODE* pdm, LONG index) {
    WORD id;
    if (!pdm || index < 0 || index >= countOf(pdm, SECT_FONTMAP_DISPLAY) ||
        !DDICfgWord(pdm, SECT_FONTMAP_ID, index, &id))
        return 0;
    pdm->fontMapping = (BYTE)id;
    return 1;
}

LONG DDIGetTTDownloadMethod(DRVDEVMODE* pdm) { return pdm ? pdm->ttDownloadMethod : -1; }

// -1 for a value that is no method, 0 for a method the printer description
// does not list.
LONG DDISetTTDownloadMethod(DRVDEVMODE* pdm, LONG method) {
    if (!pdm || (method != TTDL_BITMAP && method != TTDL_OUTLINE)) return -1;
    if (countOf(pdm, SECT_DLMETHOD_DISPLAY) > 0 && DDICfgFindWord(pdm, SECT_DLMETHOD_ID, (WORD)method) < 0) return 0;
    pdm->ttDownloadMethod = (BYTE)method;
    return 1;
}

LONG DDIGetHideROMFontsFlag(DRVDEVMODE* pdm) {
    CFGINFO cfg;
    if (!pdm || !DDICfgHeader(pdm, &cfg)) return 0;
    return (cfg.flags & CFGF_HIDEROMFONTS) ? 1 : 0;
}

// The flag lives in the attached configuration, the process-wide one of the
// model: the change holds for every record of the model until it is
// reloaded.
LONG DDISetHideROMFontsFlag(DRVDEVMODE* pdm, LONG value) {
    if (!pdm || (value != 0 && value != 1)) return 0;
    CFGINFO* cfg = const_cast<CFGINFO*>(CfgLockAttached(pdm));
    if (!cfg) return 0;
    if (value)
        cfg->flags |= CFGF_HIDEROMFONTS;
    else
        cfg->flags &= ~CFGF_HIDEROMFONTS;
    CfgUnlockAttached(pdm, cfg);
    return 1;
}

// ---- text, job information ------------------------------------------------------------------------

LONG DDIGetTextClipping(DRVDEVMODE* pdm) {
    if (!pdm) return 0;
    return (pdm->outputFlags & OUTF_TEXTCLIP) ? 1 : 0;
}

LONG DDISetTextClipping(DRVDEVMODE* pdm, LONG value) {
    if (!pdm) return 0;
    pdm->outputFlags = value ? (BYTE)(pdm->outputFlags | OUTF_TEXTCLIP) : (BYTE)(pdm->outputFlags & ~OUTF_TEXTCLIP);
    return 1;
}

LONG DDIGetJobStatus(DRVDEVMODE* pdm) { return pdm ? pdm->jobStatus : 0; }

// The pages ended so far in the spool-side job; 1 outside one.
LONG DDIGetCurrentPage(DRVDEVMODE* pdm) {
    JobView job;
    if (!readJob(pdm, &job)) return 1;
    return job.pageCount;
}

HANDLE DDIGetPrinterHandle(DRVDEVMODE* pdm) { return pdm ? pdm->hPrinter : 0; }

LONG DDIGetLangVersion(DRVDEVMODE* pdm) {
    CFGINFO cfg;
    if (!pdm || !DDICfgHeader(pdm, &cfg)) return kNoLanguage;
    return cfg.languageId;
}

// The sheet's orientation: the paper selection's, or the other one once best
// fit has turned the sheet. Without layout processing the record's own.
LONG DDIGetJobOrient(DRVDEVMODE* pdm) {
    JobView job;
    if (!readJob(pdm, &job)) return -1;
    if (job.layout.nupCount < 0) return DDIGetPageOrient(pdm);
    LONG value;
    if (job.layout.psi.orientation == PSI_PORTRAIT)
        value = job.layout.sheetUpright ? 1 : 2;
    else
        value = job.layout.sheetUpright ? 2 : 1;
    return DM2DDI_Orient(pdm, value);
}

LONG DDIGetJobDuplex(DRVDEVMODE* pdm) {
    JobView job;
    if (!readJob(pdm, &job)) return -1;
    if (job.layout.nupCount < 0) return DDIGetDuplexMode(pdm);
    return DM2DDI_Duplex(pdm, job.layout.psi.duplex);
}

// ---- watermark ---------------------------------------------------------------------------------------

// Bit 27 marks a watermark drawn at or above the description's size
// threshold; the plug-in reports the watermark's parameters.
LONG PDLSetWatermarkInfo(DRVDEVMODE* pdm, DWORD watermark) {
    if (!pdm) return 0;
    bool large = false;
    if (watermark) {
        WCHAR text[51] = {0}, face[65] = {0};
        DWORD style = 0, flags = 0;
        LONG weight = 0, size = 0, angle = 0, red = 0, green = 0, blue = 0, x = 0, y = 0;
        if (_OEMGetWmarkParams(pdm, watermark, text, face, &style, &weight, &size, &angle, &red, &green, &blue, &x,
                               &y, &flags))
            large = size >= CfgGetWMPtSizeThreshhold(pdm);
    }
    if (large)
        pdm->layoutFlags |= LAYOUTF_WMARKTHRESHOLD;
    else
        pdm->layoutFlags &= ~LAYOUTF_WMARKTHRESHOLD;
    return 1;
}

LONG PDLGetWMOpaque(DRVDEVMODE* pdm) { return 1; }
LONG PDLSetWMOpaque(DRVDEVMODE* pdm, LONG value) { return 1; }
