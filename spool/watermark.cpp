// Whether the job's pages carry a watermark: the DEVMODE names one by number.
#include "shared/pclxl/xlwriter.h"
#include "spool/spl.h"

BOOL DoingWaterMarks(UMPDDATA* umpd) {
    const DRVDEVMODE* dm = umpd ? XL_DevMode(umpd) : nullptr;
    return dm && dm->watermark != 0;
}
