// The GDI driver services behind the objects of gdi.h.
#include "gdi.h"

extern "C" {

// Callers read the complexity first and then only the matrix terms that
// complexity makes meaningful, so the classes must be exact.
PLATAPI ULONG WINAPI XFORMOBJ_iGetXform(XFORMOBJ* pxo, XFORML* pxform) {
    if (!pxo) return DDI_ERROR;
    const XFORML& m = pxo->xform;
    if (pxform) *pxform = m;
    if (m.eM12 == 0.0f && m.eM21 == 0.0f) {
        if (m.eM11 == 1.0f && m.eM22 == 1.0f) return (m.eDx == 0.0f && m.eDy == 0.0f) ? GX_IDENTITY : GX_OFFSET;
        return GX_SCALE;
    }
    return GX_GENERAL;
}

}  // extern "C"
