// Stand-ins for the hooks and renderers that have no body in this library
// yet. Each is a weak definition answering FALSE, so the driver-function
// table and the drawing-operations table can name the real functions now;
// the file that defines a function for real takes its place at link time.
#include "render/gfx.h"

#define PENDING __attribute__((weak))

PENDING BOOL PDLTextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*, MIX,
                        PDEV*) {
    return FALSE;
}
