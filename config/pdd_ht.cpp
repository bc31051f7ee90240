// Custom halftone matrices.
// Placeholder bodies; replaced by the real handlers.
#include "config/pdd.h"

int CustomDriverDither(PDDCONTEXT*, char*) { return 0; }
DWORD hextoi(const char* digits, BOOL* error) { return 0; }
DWORD xlatehex(char c, BOOL* error) { return 0; }
