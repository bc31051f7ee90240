// The fixed pieces around a PCL XL job: the PJL lines, the stream header
// that names the binding and the protocol class, and PCL XL comments.
#include <cstdio>
#include <cstring>

#include "shared/pclxl/xlwriter.h"

namespace {

const char kStartJob[] = "\x1B%-12345X@PJL\n";
const char kEndJob[] = "\x1B%-12345X";
const char kGrayscaleOn[] = "@PJL SET RENDERMODE = GRAYSCALE\n";
const char kClass30[] = ") HP-PCL XL;3;0;";
const char kClass21[] = ") HP-PCL XL;2;1;";
const char kClass20[] = ") HP-PCL XL;2;0;";
// Completes the header line that the class header starts.
const char kCopyRight[] = "Comment Narvo PCL XL stream, written by the Narvo driver.\n";

static_assert(sizeof kStartJob - 1 == 14);
static_assert(sizeof kEndJob - 1 == 9);
static_assert(sizeof kGrayscaleOn - 1 == 32);
static_assert(sizeof kClass30 - 1 == 16 && sizeof kClass21 - 1 == 16 && sizeof kClass20 - 1 == 16);
static_assert(sizeof kCopyRight - 1 == 58);

template <size_t N>
BOOL writeText(XLDEV* dev, const char (&text)[N]) {
    return DevWrite(dev, text, (LONG)(N - 1));
}

}  // namespace

BOOL PCL6_WriteStartJob(XLDEV* dev) { return writeText(dev, kStartJob); }
BOOL PCL6_WriteEndJob(XLDEV* dev) { return writeText(dev, kEndJob); }
BOOL PCL6_WritePDLGrayscaleOn(XLDEV* dev) { return writeText(dev, kGrayscaleOn); }

// Formatted in the command buffer's scratch area; command bytes still
// pending go out first so that the stream keeps its order.
int PCL6_WritePJLResolution(XLDEV* dev, SHORT resolution) {
    FlushCmdBuf(dev);
    char* scratch = static_cast<char*>(XL_Block(dev->cmdBuf));
    if (!scratch) return 0;
    scratch += XL_PJLSCRATCH;
    int n = std::snprintf(scratch, 64, "@PJL SET RESOLUTION=%d\n", (int)resolution);
    DevWrite(dev, scratch, n);
    return n;
}

BOOL WriteEnterPCLXLClass(XLDEV* dev) {
    if (dev->xlClassLevel == 30) return writeText(dev, kClass30);
    if (dev->xlClassLevel == 21) return writeText(dev, kClass21);
    return writeText(dev, kClass20);
}

BOOL WriteCopyRight(XLDEV* dev) { return writeText(dev, kCopyRight); }

#if defined(NARVO_SPL)
BOOL WritePDLEnterPCLXL(XLDEV* dev) { return PJL_WriteEnterPDL(dev); }
#else
// The graphics library never writes a job header.
BOOL WritePDLEnterPCLXL(XLDEV* dev) { return TRUE; }
#endif

BOOL WriteComment(XLDEV* dev, LPCSTR text) {
    if (!dev->pdlCommentLevel || !text) return TRUE;
    size_t n = std::strlen(text);
    if (n > 0xFFFF) n = 0xFFFF;
    return PCLComment(dev, reinterpret_cast<const BYTE*>(text), (WORD)n);
}

BOOL WriteDeleteWatermarkFont(XLDEV* dev) { return TRUE; }
BOOL WriteRotateCoordSystem(XLDEV* dev) { return TRUE; }
BOOL WritePrintDirection(XLDEV* dev) { return TRUE; }
