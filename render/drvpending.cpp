// Stand-ins for the hooks and renderers that have no body in this library
// yet. Each is a weak definition answering FALSE, so the driver-function
// table and the drawing-operations table can name the real functions now;
// the file that defines a function for real takes its place at link time.
#include "render/gfx.h"

#define PENDING __attribute__((weak))

PENDING BOOL PDLCopyBits(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, PDEV*) { return FALSE; }
PENDING BOOL PDLBitBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*,
                       POINTL*, ROP4, PDEV*) {
    return FALSE;
}
PENDING BOOL PDLStretchBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL*,
                           RECTL*, POINTL*, ULONG, PDEV*) {
    return FALSE;
}
PENDING BOOL PDLTextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*, MIX,
                        PDEV*) {
    return FALSE;
}
PENDING BOOL PDLStretchBltROP(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL*,
                              RECTL*, POINTL*, ULONG, BRUSHOBJ*, ROP4, PDEV*) {
    return FALSE;
}
