// TrueType font files as GDI hands them to the graphics library: the
// shared reader (collections, table directories, full names, the format-4
// cmap, loca, glyf, hmtx and composite components, the PCL XL font header)
// and the outline download that sends the header and the glyphs of a text.
//
// Input: a control byte, then the font file (in a block of exactly its
// size). The text asks for the face "Test Face" and a digit, the control
// byte's low nibble (so a collection's fonts can be picked by name); bit 4
// makes the text glyph-index text.
#include <cstring>
#include <vector>

#include "config/drvmem.h"
#include "fonts/ttdownload.h"
#include "fuzzutil.h"
#include "shared/layout/layout.h"
#include "shared/pclxl/xlwriter.h"

// The spool library's job entry: the page content it would get is dropped.
extern "C" {
HANDLE WINAPI DrvSplStartDoc(HANDLE, DWORD) { return 0; }
BOOL WINAPI DrvSplStartPage(HANDLE) { return TRUE; }
BOOL WINAPI DrvSplEndPage(HANDLE) { return TRUE; }
BOOL WINAPI DrvSplEndDoc(HANDLE) { return TRUE; }
void WINAPI DrvSplClose(HANDLE) {}
void WINAPI DrvSplAbort(HANDLE) {}
BOOL WINAPI DrvSplWritePrinter(HANDLE, LPVOID, DWORD cb, LPDWORD written) {
    if (written) *written = cb;
    return TRUE;
}
}

namespace {

// A device record whose output goes to the spool side as page records.
struct Device {
    HGLOBAL h = 0;
    PDEV* pdev = nullptr;
    Device() {
        pdev = static_cast<PDEV*>(DRVMEM_AllocLocked(PDEV_SIZE, &h));
        pdev->signature = pdev->signatureEnd = PDEV_SIGNATURE;
        DRVMEM_AllocLocked(PDEV_CMDBUFSIZE, &pdev->cmdBuf);
        DRVDEVMODE* dm = static_cast<DRVDEVMODE*>(DRVMEM_AllocLocked(sizeof(DRVDEVMODE), &pdev->devmode));
        dm->dm.dmSize = sizeof(DEVMODEW);
        dm->dm.dmPrintQuality = dm->dm.dmYResolution = 600;
        dm->privateSize = DRVDM_PRIVATESIZE;
        dm->emulation = 4;
        pdev->hSplJob = (HANDLE)0x5A5A;
        pdev->xlClassLevel = 20;
        const DWORD reordered = 1;
        std::memcpy(reinterpret_cast<BYTE*>(pdev) + PDEV_LAYOUTMODE_OFFSET, &reordered, 4);
        reinterpret_cast<LAYOUT*>(pdev->layout)->nupCount = -1;
    }
    ~Device() {
        PCLClrFontDown(pdev);
        TTF_FreeGlyphMap(pdev);
        DRVMEM_FreeHandle(&pdev->hCharInfo);
        DRVMEM_FreeHandle(&pdev->cmdBuf);
        DRVMEM_FreeHandle(&pdev->devmode);
        DRVMEM_Release(h);
    }
};

// The reader on its own: every face, every glyph it lists (up to a bound).
void ReadAll(const BYTE* file, DWORD size) {
    DWORD faces = SFNT_IsCollection(file, size) ? SFNT_CollectionCount(file, size) : 1;
    if (faces > 8) faces = 8;
    for (DWORD i = 0; i < faces; i++) {
        DWORD dir = 0;
        if (SFNT_IsCollection(file, size) && !SFNT_CollectionOffset(file, size, i, &dir)) continue;
        SFNTFACE face;
        if (!SFNT_OpenFace(&face, file, size, dir)) continue;
        BYTE copy[SFNT_OS2SIZE];
        for (int t = 0; t < SFNT_TAGCOUNT; t++) SFNT_CopyTable(&face, t, copy, sizeof copy);
        const WCHAR name[] = {'A', 'b', 0};
        SFNT_HasFullName(&face, name, 2, TRUE);
        SFNTCMAP4 cmap;
        if (SFNT_FindCmap4(&face, 0x7, &cmap)) {
            std::vector<WORD> start(cmap.segCount), end(cmap.segCount), delta(cmap.segCount), range(cmap.segCount),
                ids(cmap.glyphIdCount);
            SFNT_ReadWords(start.data(), cmap.startCodes, cmap.segCount);
            SFNT_ReadWords(end.data(), cmap.endCodes, cmap.segCount);
            SFNT_ReadWords(delta.data(), cmap.idDeltas, cmap.segCount);
            SFNT_ReadWords(range.data(), cmap.idRangeOffsets, cmap.segCount);
            SFNT_ReadWords(ids.data(), cmap.glyphIds, cmap.glyphIdCount);
            SFNTGLYPHMAP m = {cmap.segCount, start.data(), end.data(), delta.data(), range.data(), ids.data(),
                              cmap.glyphIdCount};
            for (WORD c = 0x20; c < 0x80; c++) SFNT_MapChar(&m, c);
            SFNT_MapChar(&m, 0xF041);
        }
        for (WORD g = 0; g < 64; g++) {
            DWORD at, n;
            SHORT lsb;
            WORD adv;
            SFNT_HMetric(&face, g, &lsb, &adv);
            if (!SFNT_GlyphRange(&face, g, &at, &n) || !SFNT_IsComposite(file + at, n)) continue;
            DWORD pos = 10;
            BOOL more = TRUE;
            WORD flags, index;
            while (more && SFNT_NextComponent(file + at, n, &pos, &flags, &index, &more)) {
            }
        }
        DWORD length = 0;
        if (SFNT_BuildGTHeader(&face, 1, nullptr, 0, &length)) {
            std::vector<BYTE> header(length);
            SFNT_BuildGTHeader(&face, 1, header.data(), length, &length);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzutil::MakePrivateRoot("truetype");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const BYTE control = data[0];
    const size_t n = size - 1;
    std::vector<BYTE> exact(data + 1, data + size);  // a block of exactly the file's size
    const BYTE* file = n ? exact.data() : nullptr;
    fuzzutil::BlockBalance balance("fuzz_truetype");
    ReadAll(file, (DWORD)n);
    {
        Device dev;
        // The full name the text asks for: a collection font's own, when it has one.
        std::vector<BYTE> ifiBlock(sizeof(IFIMETRICS) + 64, 0);
        IFIMETRICS* ifi = reinterpret_cast<IFIMETRICS*>(ifiBlock.data());
        ifi->cjThis = (ULONG)ifiBlock.size();
        ifi->dpwszFaceName = sizeof(IFIMETRICS);
        char16_t face[] = u"Test Face?";
        face[9] = (char16_t)('0' + (control & 0x0F));
        std::memcpy(ifiBlock.data() + sizeof(IFIMETRICS), face, sizeof face);
        FONTOBJ fo = {};
        NTFONTINFO info = {};
        info.kindCopy = info.kind = NTFONT_TRUETYPE;
        info.sizePoints = info.sizePoints2 = 12;
        info.pointSize = 1200;
        info.metrics = ifi;
        info.fontObj = &fo;
        if (control & 0x10) info.flags = NTFONT_GLYPHINDEX;
        JOBFONT* font = InitTTOutlineFont(dev.pdev, &info, nullptr);
        if (font) {
            font->ttFile = file;
            font->ttFileSize = (DWORD)n;
            DWORD dir = 0;
            if (DownloadTTOutlineFont(dev.pdev, &info, font, &dir)) {
                GLYPHPOS pos[8] = {};
                WCHAR text[8];
                for (int i = 0; i < 8; i++) {
                    pos[i].hg = (HGLYPH)(i < (int)n ? data[1 + i] % 16 : i);
                    text[i] = (WCHAR)(0x41 + i);
                }
                CHARINFO* chars = InitializeCharInfo(&dev.pdev->hCharInfo, (control & 0x10) ? nullptr : text,
                                                     nullptr, 8, TRUE, nullptr, 0, pos);
                if (chars) {
                    InitializeBlockOfChars(dev.pdev, font, chars, 8);
                    for (ULONG done = 0; done < 8;) done += PDL_DownloadBlocksOfChars(dev.pdev, font, &info, 0,
                                                                                      chars + done, 8 - done);
                }
            }
        }
    }
    return 0;
}
