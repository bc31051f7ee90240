// The watermark's outline font: the face's TrueType file found through the
// system's font list, read into memory and sent as a PCL XL TrueType font
// with the glyphs of the watermark text.
#include <cstring>

#include "config/drvmem.h"
#include "config/textutil.h"
#include "shared/pclxl/xlwriter.h"
#include "shared/truetype/sfnt.h"
#include "spool/spoolout.h"
#include "spool/watermark.h"
#include "spool/wmfont.h"
#include "gditext.h"
#include "winreg.h"

namespace {

// Sends the watermark's TrueType outlines to the printer as a downloaded font holding the glyphs
// the text uses. WM_DownloadOutline has PCLGetWmarkNameFromRegistry find the font file, reads it
// whole into memory, opens the face and copies its character map, then sends the font header and
// after it the characters. The face and the glyph pointers refer to the file image, so the image
// must live until the last glyph is written. A file that was read but cannot serve as an outline
// font leads to the bitmap font in the named (PCL XL) case.
constexpr char kFontPrefix[] = "WaterMarkFnt";
constexpr WORD kNumChars = 257;
// Composite glyphs refer to their parts by glyph number, so the parts need no character code of
// their own and share this one.
constexpr WORD kComponentCode = 0xFFFF;
constexpr DWORD kMaxFontFile = 0x7FFFFFF0u;
constexpr WCHAR kFontsKey[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
constexpr WCHAR kTrueTypeSuffix[] = u" (TrueType)";
constexpr int kMaxComponentDepth = 16;

// The open font file: its image and the face in use.
struct WMFONTFILE {
    // hImage owns the memory; image and face only point into it and become invalid when closeFont
    // releases it.
    HGLOBAL hImage = 0;
    const BYTE* image = nullptr;
    DWORD size = 0;
    SFNTFACE face{};
};

// The face's Windows character map in host order, with its encoding.
struct WMGLYPHMAP {
    WORD platformId = 0;
    WORD encodingId = 0;
    // Owns the block that the array pointers in map point into.
    HGLOBAL hWords = 0;
    SFNTGLYPHMAP map{};
};

// What the face enumeration looks for and what it found.
struct WMFONTENUM {
    // weight and italic are set before the enumeration; the callback fills in its findings and
    // sets found.
    LONG weight;
    BYTE italic;
    BYTE found;
    BYTE charSet;
    WCHAR fullName[64];
    WCHAR style[32];
    DWORD dirOffset;
};

// The first font of the face with the watermark's weight and slant.
int CALLBACK lpfnWMFontFaceEnumerator(const LOGFONTW* lf, const TEXTMETRICW*, DWORD, LPARAM lParam) {
    auto* e = reinterpret_cast<WMFONTENUM*>(lParam);
    // The weight must match exactly, 400 against 700 for instance, while italic is compared as a
    // truth value because any nonzero byte counts. Returning 1 continues the enumeration and 0
    // ends it.
    if (lf->lfWeight != e->weight || (lf->lfItalic != 0) != (e->italic != 0)) return 1;
    const auto* elf = reinterpret_cast<const ENUMLOGFONTW*>(lf);
    lstrcpynW(e->fullName, elf->elfFullName, 64);
    lstrcpynW(e->style, elf->elfStyle, 32);
    e->charSet = lf->lfCharSet;
    e->found = 1;
    return 0;
}

bool sameNoCase(const WCHAR* a, const WCHAR* b) { return lstrcmpiW(a, b) == 0; }

bool endsWithNoCase(const WCHAR* s, const WCHAR* tail) {
    // The length test comes first, so s + n - t cannot point before the start of a shorter string.
    size_t n = (size_t)lstrlenW(s), t = (size_t)lstrlenW(tail);
    return n >= t && lstrcmpiW(s + n - t, tail) == 0;
}

// The whole file in a block; FALSE when it cannot be read.
bool readWhole(HANDLE h, WMFONTFILE* f) {
    DWORD high = 0;
    DWORD size = GetFileSize(h, &high);
    // An empty file, or one too large for the limit, is refused before anything is allocated.
    if (size == INVALID_FILE_SIZE || high || size == 0 || size > kMaxFontFile) return false;
    BYTE* p = static_cast<BYTE*>(DRVMEM_AllocLocked(size, &f->hImage));
    if (!p) return false;
    DWORD got = 0;
    // Rewinds first, so the result does not depend on where the handle's file pointer stood. A
    // short read counts as failure and gives the block back.
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    if (!ReadFile(h, p, size, &got, nullptr) || got != size) {
        DRVMEM_Release(f->hImage);
        f->hImage = 0;
        return false;
    }
    f->image = p;
    f->size = size;
    return true;
}

// Releases the blocks and resets both structures so that no stale pointers stay behind.
// WM_DownloadOutline also comes here after a failed read, when the handles can still be 0.
void closeFont(WMFONTFILE* f, WMGLYPHMAP* map) {
    DRVMEM_Release(f->hImage);
    *f = WMFONTFILE{};
    if (map) {
        DRVMEM_Release(map->hWords);
        *map = WMGLYPHMAP{};
    }
}

}  // namespace

// ---- finding the face's file --------------------------------------------------------------------------

LONG TTF_Extension(LPCWSTR name) {
    // The answer is 1 for a single font, 2 for a collection and 0 for anything else; the registry
    // search relies only on zero or nonzero.
    if (!name) return 0;
    if (endsWithNoCase(name, u".ttf")) return 1;
    if (endsWithNoCase(name, u".ttc")) return 2;
    return 0;
}

// A name with a slash or backslash is taken as a path and copied unchanged; a bare name is placed
// in the fonts folder of the Windows directory. A result that does not fit in cch fails instead of
// being cut.
BOOL TTF_CreateLongName(LPCWSTR name, LPWSTR path, DWORD cch) {
    if (!name || !path || cch == 0) return FALSE;
    path[0] = 0;
    bool hasSeparator = false;
    for (const WCHAR* p = name; *p; p++) hasSeparator = hasSeparator || *p == u'/' || *p == u'\\';
    if (hasSeparator) {
        if ((DWORD)lstrlenW(name) >= cch) return FALSE;
        lstrcpynW(path, name, (int)cch);
        return TRUE;
    }
    WCHAR windows[129] = {};
    if (!GetWindowsDirectoryW(windows, 129)) return FALSE;
    windows[128] = 0;
    const WCHAR fonts[] = u"\\fonts\\";
    size_t w = wideLen(windows, 128), n = (size_t)lstrlenW(name);
    // C:\Windows with arial.ttf needs 10 + 7 + 9 + 1 = 27 characters, the last for the terminating
    // zero, which the final copy brings along with the name.
    if (w + 7 + n + 1 > cch) return FALSE;
    std::memcpy(path, windows, w * sizeof(WCHAR));
    std::memcpy(path + w, fonts, 7 * sizeof(WCHAR));
    std::memcpy(path + w + 7, name, (n + 1) * sizeof(WCHAR));
    return TRUE;
}

HANDLE TTF_OpenFile(LPCWSTR path) {
    HANDLE h = path ? CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0)
                    : INVALID_HANDLE_VALUE;
    // Failure becomes 0 instead of INVALID_HANDLE_VALUE, so callers can test the handle with a
    // plain !h.
    return h == INVALID_HANDLE_VALUE ? 0 : h;
}

// Tests the one face at a directory offset the caller already knows, whereas TTF_CheckFaceName
// searches the file and reports the offset.
BOOL TTF_ExtractName(HANDLE file, DWORD offset, LPCWSTR name) {
    WMFONTFILE f;
    if (!file || !name || !readWhole(file, &f)) return FALSE;
    BOOL match = SFNT_OpenFace(&f.face, f.image, f.size, offset) &&
                 SFNT_HasFullName(&f.face, name, (DWORD)lstrlenW(name), TRUE);
    closeFont(&f, nullptr);
    return match;
}

BOOL TTF_CheckFaceName(HANDLE file, LPCWSTR name, DWORD* offset) {
    if (!file || !name || !offset) return FALSE;
    // Windows puts @ before a face name to ask for its vertical form; the mark is not part of the
    // name stored in the font.
    if (name[0] == u'@') name++;
    WMFONTFILE f;
    if (!readWhole(file, &f)) return FALSE;
    DWORD dir = 0;
    BOOL found = SFNT_FindFullName(f.image, f.size, name, (DWORD)lstrlenW(name), TRUE, &dir);
    closeFont(&f, nullptr);
    // The caller's offset is left untouched when the name is not found.
    if (found) *offset = dir;
    return found;
}

// Fills path with the font file and offset with the face's place in it, which stays 0 unless pass
// 2 found the file. When the search ends at Arial it also rewrites wm->face, so the caller's
// watermark changes.
BOOL PCLGetWmarkNameFromRegistry(UMPDDATA* umpd, LPWSTR path, DWORD cch, WATERMARKINFO* wm, DWORD* offset) {
    if (!path || !wm || !offset) return FALSE;
    *offset = 0;
    WCHAR face[WM_FACECHARS];
    size_t n = wideLen(wm->face, WM_FACECHARS - 1);
    std::memcpy(face, wm->face, n * sizeof(WCHAR));
    face[n] = 0;
    // Marlett bypasses the registry search, since its file name is fixed here.
    if (sameNoCase(face[0] == u'@' ? face + 1 : face, u"Marlett")) return TTF_CreateLongName(u"Marlett.ttf", path, cch);

    // The full name of the face's font in the watermark's weight and slant.
    WMFONTENUM e{};
    e.weight = wm->weight;
    e.italic = wm->italic;
    HDC dc = GetDC(0);
    if (dc) {
        EnumFontFamiliesW(dc, face[0] == u'@' ? face + 1 : face, lpfnWMFontFaceEnumerator, (LPARAM)&e);
        ReleaseDC(0, dc);
    }
    HKEY key = 0;
    if (RegOpenKeyW(HKEY_LOCAL_MACHINE, kFontsKey, &key) != ERROR_SUCCESS) return FALSE;
    // The full name carries the style: Arial in weight 700 is typically listed as Arial Bold,
    // which then matches the value Arial Bold (TrueType). Without a match in the enumeration, the
    // plain face name is used.
    const WCHAR* wanted = e.found && e.fullName[0] ? e.fullName : face[0] == u'@' ? face + 1 : face;
    WCHAR file[65] = {};
    bool found = false, fromPass2 = false;
    // Pass 1: the face's own value; pass 2: a file that holds the face;
    // pass 3: Arial.
    for (int pass = 1; pass <= 3 && !found; pass++) {
        for (DWORD i = 0;; i++) {
            WCHAR value[129];
            // RegEnumValueW overwrites both sizes, so they are set anew for each value. It is
            // offered 128 of the 130 zeroed bytes, which leaves a terminating zero even after 64
            // full characters.
            DWORD nameChars = 129, dataBytes = 128, type = 0;
            BYTE data[130] = {};
            LONG r = RegEnumValueW(key, i, value, &nameChars, nullptr, &type, data, &dataBytes);
            // A value too long for the buffers is passed over; any other error, including the end
            // of the list, ends this pass.
            if (r == ERROR_MORE_DATA) continue;
            if (r != ERROR_SUCCESS) break;
            const WCHAR* fileName = reinterpret_cast<const WCHAR*>(data);
            if (pass == 1 || pass == 3) {
                WCHAR expect[64 + 16];
                lstrcpynW(expect, pass == 1 ? wanted : u"Arial", 64);
                size_t e = (size_t)lstrlenW(expect);
                // The name takes at most 63 characters and the suffix 12 with its terminator, 75
                // in all, which fits the 80 of expect.
                std::memcpy(expect + e, kTrueTypeSuffix, sizeof kTrueTypeSuffix);
                if (!sameNoCase(value, expect)) continue;
                lstrcpynW(file, fileName, 65);
                if (pass == 3) lstrcpynW(wm->face, u"Arial", WM_FACECHARS);
                found = true;
                break;
            }
            // Collections are usually registered under several joined names, which pass 1 cannot
            // match, so here the files themselves are opened and searched for the face.
            if (!TTF_Extension(fileName)) continue;
            WCHAR full[MAX_PATH];
            if (!TTF_CreateLongName(fileName, full, MAX_PATH)) continue;
            HANDLE h = TTF_OpenFile(full);
            if (!h) continue;
            DWORD dir = 0;
            BOOL has = TTF_CheckFaceName(h, wanted, &dir);
            CloseHandle(h);
            if (has) {
                lstrcpynW(path, full, (int)cch);
                *offset = dir;
                found = fromPass2 = true;
                break;
            }
        }
    }
    RegCloseKey(key);
    if (!found) return FALSE;
    // Pass 2 has already stored the full path; passes 1 and 3 hold only the file name from the
    // registry, which still has to be completed.
    return fromPass2 ? TRUE : TTF_CreateLongName(file, path, cch);
}

// ---- the font header and characters ------------------------------------------------------------

namespace {

bool buildGlyphMap(const SFNTFACE* face, WMGLYPHMAP* map) {
    SFNTCMAP4 cm;
    if (!SFNT_FindCmap4(face, 0x3u, &cm)) return false;
    map->platformId = cm.platformId;
    map->encodingId = cm.encodingId;
    // One block holds four arrays of segCount words followed by the glyph ids: 3 segments and 10
    // ids take 22 words, with the ids starting at word 12.
    const DWORD words = 4u * cm.segCount + cm.glyphIdCount;
    WORD* w = static_cast<WORD*>(DRVMEM_AllocLocked(((SIZE_T)words + 1) * sizeof(WORD), &map->hWords));
    if (!w) return false;
    SFNT_ReadWords(w, cm.startCodes, cm.segCount);
    SFNT_ReadWords(w + cm.segCount, cm.endCodes, cm.segCount);
    SFNT_ReadWords(w + 2 * cm.segCount, cm.idDeltas, cm.segCount);
    SFNT_ReadWords(w + 3 * cm.segCount, cm.idRangeOffsets, cm.segCount);
    SFNT_ReadWords(w + 4 * cm.segCount, cm.glyphIds, cm.glyphIdCount);
    map->map.segCount = cm.segCount;
    map->map.startCodes = w;
    map->map.endCodes = w + cm.segCount;
    map->map.idDeltas = w + 2 * cm.segCount;
    map->map.idRangeOffsets = w + 3 * cm.segCount;
    map->map.glyphIds = w + 4 * cm.segCount;
    map->map.glyphIdCount = cm.glyphIdCount;
    return true;
}

// The glyph of one ANSI character (one or two bytes).
WORD charToGlyph(const WMGLYPHMAP* map, const char* bytes, int count) {
    if (count <= 0) return 0;
    WORD c;
    // Encoding 1 is keyed by Unicode, so the ANSI bytes are converted back first. Otherwise the
    // byte itself is the key, moved up when the map starts at 0xF000 or above, as symbol fonts do:
    // 0x41 becomes 0xF041. Characters that cannot be converted get glyph 0.
    if (map->encodingId == 1) {
        WCHAR w = 0;
        if (MultiByteToWideChar(CP_ACP, 0, bytes, count, &w, 1) != 1) return 0;
        c = w;
    } else {
        c = (BYTE)bytes[0];
        if (map->map.segCount && map->map.startCodes[0] >= 0xF000) c = (WORD)(0xF000 + c);
    }
    return SFNT_MapChar(&map->map, c);
}

void putBE16(BYTE* p, WORD v) {
    p[0] = (BYTE)(v >> 8);
    p[1] = (BYTE)v;
}

// One outline character definition. *size gets glyph length + 10; an
// empty glyph sends nothing (TRUE, size 0).
bool sendGlyph(UMPDDATA* umpd, const SFNTFACE* face, WORD code, WORD glyph, const BYTE** bytes, DWORD* length,
               DWORD* size) {
    *size = 0;
    DWORD offset = 0;
    *bytes = nullptr;
    *length = 0;
    if (!SFNT_GlyphRange(face, glyph, &offset, length)) return false;
    // *bytes stays null here, which tells the callers that there are no components to look for.
    if (*length == 0) return true;
    // The length field and the total must both fit in 16 bits; the total is the larger, at glyph
    // length + 10.
    if (*length > 0xFFFFu - 10) return false;
    SHORT lsb = 0;
    WORD advance = 0;
    if (!SFNT_HMetric(face, glyph, &lsb, &advance)) return false;
    *bytes = face->file + offset;
    BYTE head[10] = {0x01, 0x01};
    // This length counts itself, the three fields after it and the glyph data: for 200 bytes of
    // data it is 208, and the total with the two leading bytes is 210.
    putBE16(head + 2, (WORD)(*length + 8));
    putBE16(head + 4, (WORD)lsb);
    putBE16(head + 6, advance);
    putBE16(head + 8, glyph);
    const DWORD total = *length + 10;
    if (!PCLReadChar(umpd, code, total) || !WriteEmbedHeader(umpd, total) || !WM_WriteRaw(umpd, head, 10) ||
        !WM_WriteRaw(umpd, *bytes, *length))
        return false;
    *size = total;
    return true;
}

// The components of a composite glyph not yet sent, each with code 0xFFFF;
// FALSE when one cannot be sent.
bool sendComponents(UMPDDATA* umpd, const SFNTFACE* face, const BYTE* glyph, DWORD length, SFNTGLYPHSET* sent,
                    DWORD* total, int depth) {
    if (!SFNT_IsComposite(glyph, length)) return true;
    // The depth starts at 0 for a glyph of the text, so parts down to depth 16 are followed and a
    // composite below that fails.
    if (depth > kMaxComponentDepth) return false;
    // The component records follow the 10-byte glyph header of contour count and bounding box.
    DWORD pos = 10;
    BOOL more = TRUE;
    while (more) {
        WORD flags = 0, index = 0;
        if (!SFNT_NextComponent(glyph, length, &pos, &flags, &index, &more)) return false;
        // A glyph already in the set is skipped, so parts shared by several letters go out once
        // and a composite that refers back to itself cannot loop.
        if (!SFNT_MarkGlyph(sent, index)) continue;
        const BYTE* bytes;
        DWORD len, size;
        if (!sendGlyph(umpd, face, kComponentCode, index, &bytes, &len, &size)) return false;
        *total += size;
        if (bytes && !sendComponents(umpd, face, bytes, len, sent, total, depth + 1)) return false;
    }
    return true;
}

}  // namespace

// The header of the face's font; its length, 0 on failure.
DWORD SelectWaterMarkFont(UMPDDATA* umpd, const WATERMARKINFO* wm, const SFNTFACE* face, const BYTE* name,
                          WORD nameLength) {
    DWORD length = 0;
    // The first call has no buffer and only asks for the length, which must fit in the WORD that
    // PCLReadFontHeader takes.
    if (!SFNT_BuildGTHeader(face, kNumChars, nullptr, 0, &length) || length == 0 || length > 0xFFFF) return 0;
    HGLOBAL h;
    BYTE* header = static_cast<BYTE*>(DRVMEM_AllocLocked(length, &h));
    if (!header) return 0;
    DWORD got = 0;
    // The steps must run in this order, and the first failure stops the chain. The returned 0
    // makes WM_DownloadOutline treat the font as unusable.
    BOOL ok = SFNT_BuildGTHeader(face, kNumChars, header, length, &got) && got == length &&
              PCLBeginFontHeader(umpd, name, nameLength, 0) && PCLReadFontHeader(umpd, (WORD)length) &&
              WriteEmbedHeader(umpd, length) && WM_WriteRaw(umpd, header, length) &&
              WriteOperator(umpd, XLOP_EndFontHeader);
    DRVMEM_Release(h);
    return ok ? length : 0;
}

// Returns the bytes sent for the text's glyphs and their components. A glyph that cannot be sent
// ends the loop, but the bytes counted before it are still returned.
LONG DownloadWaterMarkChars(UMPDDATA* umpd, const WATERMARKINFO* wm, const SFNTFACE* face, const WMGLYPHMAP* map) {
    DWORD len;
    if (!SFNT_Table(face, SFNT_HEAD, &len) || !SFNT_Table(face, SFNT_LOCA, &len) ||
        !SFNT_Table(face, SFNT_GLYF, &len))
        return 0;
    HGLOBAL hSent;
    auto* sent = static_cast<SFNTGLYPHSET*>(DRVMEM_AllocLocked(sizeof(SFNTGLYPHSET), &hSent));
    if (!sent) return 0;
    // Holds the glyph last sent for each first ANSI byte. The entries are LONG so that the
    // starting -1 cannot equal any 16-bit glyph number.
    LONG entries[256];
    for (LONG& e : entries) e = -1;
    DWORD total = 0;
    const size_t n = wideLen(wm->text, WM_TEXTCHARS - 1);
    for (size_t i = 0; i < n; i++) {
        char bytes[2] = {};
        int count = WideCharToMultiByte(CP_ACP, 0, &wm->text[i], 1, bytes, 2, nullptr, nullptr);
        const BYTE b = (BYTE)bytes[0];
        if (count <= 0 || b == 0) continue;
        const WORD glyph = charToGlyph(map, bytes, count);
        // A repeated letter is sent once: in COPY COPY the second word adds nothing.
        if (entries[b] == glyph) continue;
        entries[b] = glyph;
        // Marking the glyph keeps sendComponents from sending it again when a later composite uses
        // it as a part.
        SFNT_MarkGlyph(sent, glyph);
        const BYTE* gbytes;
        DWORD glen, size;
        // The character goes out under its UTF-16 code from the text, not under the ANSI byte used
        // to look up the glyph.
        if (!sendGlyph(umpd, face, wm->text[i], glyph, &gbytes, &glen, &size)) break;
        total += size;
        if (gbytes && !sendComponents(umpd, face, gbytes, glen, sent, &total, 0)) break;
    }
    DRVMEM_Release(hSent);
    return (LONG)total;
}

LONG WM_DownloadOutline(UMPDDATA* umpd, BOOL named) {
    WATERMARKINFO* wm = WM_Info(umpd);
    if (!wm) return 0;
    WCHAR path[MAX_PATH];
    DWORD offset = 0;
    if (!PCLGetWmarkNameFromRegistry(umpd, path, MAX_PATH, wm, &offset)) return 0;
    HANDLE h = TTF_OpenFile(path);
    if (!h) return 0;
    WMFONTFILE f;
    WMGLYPHMAP map;
    bool read = readWhole(h, &f);
    // The image is in memory by now, so the file can be closed before anything is sent.
    CloseHandle(h);
    LONG result = 0;
    // A file that breaks its own bounds, lacks a table the printer needs or
    // whose header passes 64 KiB is sent as a bitmap font instead.
    bool usable = read && SFNT_OpenFace(&f.face, f.image, f.size, offset) && buildGlyphMap(&f.face, &map);
    if (usable) {
        WORD nameLength = 0;
        const BYTE* name = reinterpret_cast<const BYTE*>(GetWMFontName(umpd, kFontPrefix));
        nameLength = (WORD)std::strlen(reinterpret_cast<const char*>(name));
        if (!named) nameLength = 0;
        if (SelectWaterMarkFont(umpd, wm, &f.face, name, nameLength)) {
            if (!named) {
                result = DownloadWaterMarkChars(umpd, wm, &f.face, &map) > 0;
            } else if (PCLBeginChar(umpd, name, nameLength)) {
                LONG sent = DownloadWaterMarkChars(umpd, wm, &f.face, &map);
                // The closing operator comes first in the condition, so the character bracket is
                // closed even when no glyph was sent.
                result = WriteOperator(umpd, XLOP_EndChar) && sent > 0;
            }
        } else {
            usable = false;
        }
    }
    // Must come after the last glyph write, which reads from the image, and frees the file before
    // the bitmap font is built.
    closeFont(&f, &map);
    // Only a file that was read but proved unusable, including a failed header, takes this path.
    // An unreadable file or a failure among the characters returns 0 without it.
    if (!usable && read && named) {
        WMSTATE* st = reinterpret_cast<WMSTATE*>(umpd->wmState);
        st->bitmapFallback = 1;
        return PCLXL_DownloadBitmapWaterMarkFont(umpd, SPL_Layout(umpd)->nupCount >= 0);
    }
    return result;
}

LONG PCLXL_DownloadOutlineWaterMarkFont(UMPDDATA* umpd) { return WM_DownloadOutline(umpd, TRUE); }
