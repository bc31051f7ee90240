// The life of the per-job downloaded-font state.
#include "fonts/jobfonts.h"
#include "config/drvmem.h"

#include <cstdio>
#include <cstring>

#include "config/modelcache.h"
#include "shared/base/cfgaccess.h"
#include "render/gfx.h"
#include "shared/pclxl/xlwriter.h"

namespace {

// The font array, locked for the caller's use; unlock with unlockFonts.
JOBFONT* lockFonts(JOBFONTSINFO* info) {
    return info && info->hFonts ? static_cast<JOBFONT*>(GlobalLock(info->hFonts)) : nullptr;
}
void unlockFonts(JOBFONTSINFO* info) {
    if (info && info->hFonts) GlobalUnlock(info->hFonts);
}

// Detaches every block of the font's chain; nothing is sent.
void detachChain(JOBFONTSINFO* info, FONTMAP* map) {
    CHARMIX* b = map->chain;
    while (b) {
        CHARMIX* next = b->next;
        if (info->bytesDownloaded >= b->bytes) info->bytesDownloaded -= b->bytes;
        else info->bytesDownloaded = 0;
        b->link = nullptr;
        b->next = nullptr;
        b->assigned = b->downloaded = 0;
        b->bytes = 0;
        b->spare = 0;
        b = next;
    }
    map->chain = nullptr;
}

void removeFont(PDEV* pdev, const JOBFONT* font, LONG n) {
    LPSTR name = CombineFontName(pdev, font, n);
    PCLRemoveFont(pdev, reinterpret_cast<const BYTE*>(name), (WORD)std::strlen(name));
}

}  // namespace

JOBFONTSINFO* JobFontsOf(PDEV* pdev) {
    return pdev ? static_cast<JOBFONTSINFO*>(XL_Block(pdev->jobFonts)) : nullptr;
}

LPSTR CombineFontName(PDEV* pdev, const JOBFONT* font, LONG n) {
    return GetValidFontName(pdev, font->kind == JOBFONT_BITMAP ? "BTT" : "OTT", n);
}

void PDL_DestroyFontMap(PDEV* pdev, JOBFONT* font, FONTMAP* map) {
    if (!pdev || !font || !map) return;
    if (map->outlineHeaderSent) {
        JOBFONT outline = *font;
        outline.kind = JOBFONT_OUTLINE;
        removeFont(pdev, &outline, font->id);
        map->outlineHeaderSent = 0;
    }
    for (int k = 0; k < JOBFONT_BITMAPFONTS; k++) {
        if (!map->headerSent[k]) continue;
        JOBFONT bitmap = *font;
        bitmap.kind = JOBFONT_BITMAP;
        removeFont(pdev, &bitmap, font->id + k);
        map->headerSent[k] = 0;
    }
    JOBFONTSINFO* info = JobFontsOf(pdev);
    for (CHARMIX* b = map->chain; b; b = b->next) {
        if (info) info->bytesDownloaded = info->bytesDownloaded >= b->bytes ? info->bytesDownloaded - b->bytes : 0;
        b->downloaded = 0;
        b->bytes = 0;
    }
    pdev->lastDLFontName[0] = 0;
    pdev->devFontSelected = -1;
}

void PDL_DeleteAllFonts(PDEV* pdev) {
    JOBFONTSINFO* info = JobFontsOf(pdev);
    JOBFONT* fonts = lockFonts(info);
    if (!fonts) return;
    for (SHORT i = 0; i < info->count; i++) PDL_DestroyFontMap(pdev, &fonts[i], fonts[i].map);
    unlockFonts(info);
}

LONG CreateJobFontsInfo(PDEV* pdev) {
    if (!pdev) return 0;
    RetrieveDeviceInfo(static_cast<DRVDEVMODE*>(XL_Block(pdev->devmode)), nullptr);
    DestroyJobFontsInfo(pdev);

    HGLOBAL hInfo;
    JOBFONTSINFO* info = static_cast<JOBFONTSINFO*>(DRVMEM_AllocLocked(sizeof(JOBFONTSINFO), &hInfo));
    if (!info) return 0;
    pdev->hJobFonts = pdev->jobFonts = hInfo;
    info->hFonts = GlobalAlloc(GHND, sizeof(JOBFONT) * JOBFONT_INITIAL);
    if (!info->hFonts) {
        DestroyJobFontsInfo(pdev);
        return 0;
    }
    for (int i = 0; i < CHARMIX_RING; i++) {
        CHARMIX& b = info->ring[i];
        b.index = (WORD)i;
        b.ringNext = &info->ring[(i + 1) % CHARMIX_RING];
        b.ringPrev = &info->ring[(i + CHARMIX_RING - 1) % CHARMIX_RING];
    }
    info->head = &info->ring[0];
    const LONG budget = CfgGetDLPrinterMemory(pdev);
    info->budget = budget <= 0 ? 0xFFFFFFFFu : (DWORD)budget;
    pdev->lastFontUniq = -1;
    pdev->curDLFontId = -1;
    info->capacity = JOBFONT_INITIAL;
    info->step = JOBFONT_GROWTH;
    info->count = 0;
    JOBFONT* fonts = lockFonts(info);
    bool ok = fonts != nullptr;
    for (int i = 0; ok && i < info->capacity; i++) {
        HGLOBAL h;
        fonts[i].map = static_cast<FONTMAP*>(DRVMEM_AllocLocked(sizeof(FONTMAP), &h));
        ok = fonts[i].map != nullptr;
    }
    unlockFonts(info);
    if (!ok) {
        DestroyJobFontsInfo(pdev);
        return 0;
    }
    return 1;
}

void DestroyJobFontsInfo(PDEV* pdev) {
    if (!pdev) return;
    JOBFONTSINFO* info = JobFontsOf(pdev);
    if (info) {
        JOBFONT* fonts = lockFonts(info);
        for (SHORT i = 0; fonts && i < info->capacity; i++) {
            FONTMAP* map = fonts[i].map;
            if (!map) continue;
            if (i < info->count) PDL_DestroyFontMap(pdev, &fonts[i], map);
            detachChain(info, map);
            DRVMEM_FreeLocked(map);
            fonts[i].map = nullptr;
        }
        unlockFonts(info);
        if (info->hFonts) GlobalFree(info->hFonts);
        info->hFonts = 0;
        DRVMEM_FreeLocked(info);
    }
    pdev->hJobFonts = pdev->jobFonts = 0;
    pdev->lastFontUniq = -1;
    pdev->curDLFontId = -1;
}

void PCLClrFontDown(PDEV* pdev) {
    if (pdev && pdev->jobFonts) DestroyJobFontsInfo(pdev);
}
