// The engine services of gdidrv.h: palettes, device surfaces and erasing.
#include "gdidrv.h"

#include <map>
#include <memory>
#include <mutex>

#include "plat.h"

namespace {

struct Surface {
    SURFOBJ so{};
    FLONG hooks = 0;
    BOOL banding = FALSE;
};

// The one mutex guards every member below; each service takes it before touching a map or a
// counter, and no service calls another while holding it.
struct GdiState {
    std::mutex lock;
    std::map<HPALETTE, ULONG> palettes;
    // EngLockSurface hands out the address of the SURFOBJ inside the heap record, which stays put
    // while other surfaces come and go and ends when the entry is erased.
    std::map<HSURF, std::unique_ptr<Surface>> surfaces;
    std::map<HDEV, DHPDEV> devices;
    LONG erases = 0;
    ULONG lastErase = 0;
};

GdiState& gdi() {
    // Allocated on first use and never deleted, so calls made while static objects are being
    // destroyed still find the maps and the mutex.
    static GdiState* s = new GdiState;
    return *s;
}

bool knownFormat(ULONG f) { return f >= BMF_1BPP && f <= BMF_32BPP; }

ULONG bitsPerPixel(ULONG f) {
    // Indexed by the BMF_ value: BMF_24BPP is 5 and gives 24. Slot 0 only fills the gap, since
    // knownFormat rejects 0.
    static const ULONG bits[] = {0, 1, 4, 8, 16, 24, 32};
    return knownFormat(f) ? bits[f] : 0;
}

}  // namespace

extern "C" {

PLATAPI HPALETTE WINAPI EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG, FLONG, FLONG) {
    // The mode must be exactly one of the four values; a combination such as PAL_RGB | PAL_BGR is
    // refused.
    if (iMode != PAL_INDEXED && iMode != PAL_BITFIELDS && iMode != PAL_RGB && iMode != PAL_BGR) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (iMode == PAL_INDEXED && (cColors == 0 || !pulColors)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    HPALETTE h = PLAT_NewHandle();
    std::lock_guard<std::mutex> l(gdi().lock);
    // Only the mode is kept, so the caller's colour array is not needed after the call.
    gdi().palettes[h] = iMode;
    return h;
}

PLATAPI BOOL WINAPI EngDeletePalette(HPALETTE hpal) {
    std::lock_guard<std::mutex> l(gdi().lock);
    return gdi().palettes.erase(hpal) ? TRUE : FALSE;
}

PLATAPI HSURF WINAPI EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat) {
    if (sizl.cx <= 0 || sizl.cy <= 0 || !knownFormat(iFormatCompat)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto s = std::make_unique<Surface>();
    HSURF h = PLAT_NewHandle();
    s->so.dhsurf = dhsurf;
    s->so.hsurf = h;
    s->so.sizlBitmap = sizl;
    s->so.iBitmapFormat = iFormatCompat;
    // hdev, dhpdev and the hook flags stay zero until EngAssociateSurface. pvScan0 stays null, so
    // EngEraseSurface counts calls on this surface but paints nothing.
    s->so.iType = STYPE_DEVICE;
    std::lock_guard<std::mutex> l(gdi().lock);
    gdi().surfaces[h] = std::move(s);
    return h;
}

PLATAPI BOOL WINAPI EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks) {
    std::lock_guard<std::mutex> l(gdi().lock);
    auto it = gdi().surfaces.find(hsurf);
    auto dev = gdi().devices.find(hdev);
    // Both handles are checked before anything is written, so a failed call leaves the surface as
    // it was.
    if (it == gdi().surfaces.end() || dev == gdi().devices.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    it->second->so.hdev = hdev;
    it->second->so.dhpdev = dev->second;
    it->second->hooks = flHooks;
    return TRUE;
}

PLATAPI BOOL WINAPI EngMarkBandingSurface(HSURF hsurf) {
    std::lock_guard<std::mutex> l(gdi().lock);
    auto it = gdi().surfaces.find(hsurf);
    if (it == gdi().surfaces.end()) return FALSE;
    it->second->banding = TRUE;
    return TRUE;
}

PLATAPI BOOL WINAPI EngDeleteSurface(HSURF hsurf) {
    std::lock_guard<std::mutex> l(gdi().lock);
    return gdi().surfaces.erase(hsurf) ? TRUE : FALSE;
}

PLATAPI SURFOBJ* WINAPI EngLockSurface(HSURF hsurf) {
    std::lock_guard<std::mutex> l(gdi().lock);
    auto it = gdi().surfaces.find(hsurf);
    // The mutex protects only the lookup. The returned pointer is used without it and is valid
    // until EngDeleteSurface removes the record.
    return it == gdi().surfaces.end() ? nullptr : &it->second->so;
}

// EngLockSurface keeps no lock count, so there is nothing to undo here.
PLATAPI void WINAPI EngUnlockSurface(SURFOBJ*) {}

PLATAPI BOOL WINAPI EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor) {
    if (!pso || !prcl) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    {
        // Counted before the format is examined, so surfaces that cannot be painted are included.
        // The inner scope releases the mutex before the pixel loops.
        std::lock_guard<std::mutex> l(gdi().lock);
        gdi().erases++;
        gdi().lastErase = iColor;
    }
    // Only a bitmap whose rows are known can be painted; the rectangle is
    // clipped to it (exclusive right and bottom).
    ULONG bpp = bitsPerPixel(pso->iBitmapFormat);
    // Below 8 bits per pixel several pixels share a byte, which the byte-wise loop cannot write;
    // such a call still reports success.
    if (!pso->pvScan0 || bpp < 8) return TRUE;
    // On a surface 100 wide, a rectangle from -5 to 120 becomes 0 to 100. One wholly outside gives
    // left >= right, and the loop does not run.
    LONG left = prcl->left < 0 ? 0 : prcl->left;
    LONG top = prcl->top < 0 ? 0 : prcl->top;
    LONG right = prcl->right > pso->sizlBitmap.cx ? pso->sizlBitmap.cx : prcl->right;
    LONG bottom = prcl->bottom > pso->sizlBitmap.cy ? pso->sizlBitmap.cy : prcl->bottom;
    const ULONG bytes = bpp / 8;
    for (LONG y = top; y < bottom; y++) {
        // The offset is computed in 64 bits, and a negative lDelta steps towards lower addresses
        // for rows stored bottom-up.
        BYTE* row = static_cast<BYTE*>(pso->pvScan0) + (int64_t)y * pso->lDelta;
        // The colour goes out low byte first: 0x112233 at 24 bits per pixel is stored as 33 22 11.
        for (LONG x = left; x < right; x++)
            for (ULONG b = 0; b < bytes; b++) row[(int64_t)x * bytes + b] = (BYTE)(iColor >> (8 * b));
    }
    return TRUE;
}

}  // extern "C"

PLATAPI HDEV PLAT_GdiCompletePDEV(DHPDEV dhpdev) {
    HDEV h = PLAT_NewHandle();
    std::lock_guard<std::mutex> l(gdi().lock);
    gdi().devices[h] = dhpdev;
    return h;
}

PLATAPI BOOL PLAT_GdiSurfaceState(HSURF hsurf, FLONG* hooks, BOOL* banding) {
    std::lock_guard<std::mutex> l(gdi().lock);
    auto it = gdi().surfaces.find(hsurf);
    if (it == gdi().surfaces.end()) return FALSE;
    if (hooks) *hooks = it->second->hooks;
    if (banding) *banding = it->second->banding;
    return TRUE;
}

PLATAPI LONG PLAT_GdiLiveObjects(void) {
    std::lock_guard<std::mutex> l(gdi().lock);
    // Device handles from PLAT_GdiCompletePDEV are not part of this count.
    return (LONG)(gdi().palettes.size() + gdi().surfaces.size());
}

PLATAPI LONG PLAT_GdiEraseLog(ULONG* lastColor) {
    std::lock_guard<std::mutex> l(gdi().lock);
    if (lastColor) *lastColor = gdi().lastErase;
    return gdi().erases;
}
