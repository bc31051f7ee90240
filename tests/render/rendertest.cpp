// The recording stand-in of DrvSplWritePrinter and the device fixture.
#include "rendertest.h"

#include <cstdio>

// Captures what the writer hands to the spool side and builds a device record that is ready for
// page output. Blocks collect in g_spl in call order, and take() joins the payloads of the
// SPLREC_PDL ones into one string. The log is shared by the whole test program: each TestDev
// constructor clears it and counts its own read position from zero, so two devices should not be
// alive at once.
SplStub g_spl;

// Records every block; the written count is the whole block, as the spool
// side reports it.
extern "C" BOOL WINAPI DrvSplWritePrinter(HANDLE hJob, LPVOID buffer, DWORD cbBuffer, LPDWORD pcbWritten) {
    // Set before the failure check, so a call that answers FALSE also reports a full write and is
    // still recorded.
    if (pcbWritten) *pcbWritten = cbBuffer;
    g_spl.calls.push_back({hJob, std::string(static_cast<const char*>(buffer), cbBuffer)});
    // Counts down to one failure: with failAt 2 the first call leaves 1 and answers result, the
    // second reaches 0 and fails. At 0 the countdown is off again.
    if (g_spl.failAt > 0 && --g_spl.failAt == 0) return FALSE;
    return g_spl.result;
}

std::string Hex(const std::string& s) {
    std::string out;
    char b[4];
    // The unsigned type matters: a negative char would be widened with its sign and print more
    // than two digits, overflowing the room in b.
    for (unsigned char c : s) {
        std::snprintf(b, sizeof b, "%02X ", c);
        out += b;
    }
    return out;
}

namespace {

HGLOBAL lockedBlock(SIZE_T size) {
    HGLOBAL h = GlobalAlloc(GHND, size);
    GlobalLock(h);
    return h;
}

void release(HGLOBAL h) {
    if (!h) return;
    // GlobalUnlock answers nonzero while locks remain, so this also undoes extra locks taken
    // during a test before the block is freed.
    while (GlobalUnlock(h)) {
    }
    GlobalFree(h);
}

}  // namespace

TestDev::TestDev(bool color, bool reordered) {
    g_spl.reset();
    HGLOBAL h = GlobalAlloc(GHND, PDEV_SIZE);
    pdev_ = static_cast<PDEV*>(GlobalLock(h));
    pdev_->signature = pdev_->signatureEnd = PDEV_SIGNATURE;
    pdev_->cmdBuf = lockedBlock(PDEV_CMDBUFSIZE);
    pdev_->devmode = lockedBlock(sizeof(DRVDEVMODE));
    // dm() resolves pdev_->devmode, so that block must exist by now.
    DRVDEVMODE* d = dm();
    d->dm.dmSize = sizeof(DEVMODEW);
    d->dm.dmDriverExtra = DRVDM_PRIVATEBYTES;
    d->dm.dmPrintQuality = 600;
    d->dm.dmYResolution = 600;
    d->privateSize = DRVDM_PRIVATESIZE;
    d->emulation = color ? 0x8004 : 4;
    pdev_->hSplJob = 0x5A5A;
    pdev_->xlClassLevel = 20;
    setLayoutMode(reordered ? 1 : 0);
    // The job-state reset.
    pdev_->validFlags = 0;
    for (DWORD& c : pdev_->colorTable) c = 0xFFFFFFFFu;
    pdev_->foreColor = 0xFFFFFFFFu;
    pdev_->colorIndex = -1;
    pdev_->penWidth = -1;
    pdev_->penStyle = -1;
    pdev_->rop = pdev_->sourceTxMode = pdev_->paintTxMode = 0xFF;
    pdev_->lineCap = 1;
    pdev_->lineJoin = 0;
    pdev_->miterLimit = 5;
    pdev_->charScale[0] = pdev_->charScale[1] = 1.0f;
    pdev_->nextPatternId = 1000;
    // Runs last because page initialisation works on the record filled in above.
    startPage();
}

TestDev::~TestDev() {
    ClearSavedLineAttrs(pdev_);
    release(pdev_->dashArray);
    release(pdev_->cmdBuf);
    release(pdev_->devmode);
    release(pdev_->docName);
    release(pdev_->qlmBuf);
    release(pdev_->xferR);
    // The constructor keeps just the pointer, so the handle is recovered from it. This comes after
    // the releases above, which read their handles from the record.
    HGLOBAL h = GlobalHandle(pdev_);
    GlobalUnlock(h);
    GlobalFree(h);
}

void TestDev::startPage() {
    pdev_->validFlags = VALIDF_CLIP;
    PCL6InitializePageGS(pdev_);
}

std::string TestDev::take() {
    // The order matters: the command buffer is emptied first, then whatever is waiting in the
    // output buffer is pushed to the spool side.
    FlushCmdBuf(pdev_);
    if (pdev_->cbOutBuf) DevWrite(pdev_, nullptr, DEVWRITE_FLUSH);
    std::string out;
    for (; seen_ < g_spl.calls.size(); seen_++) {
        const std::string& b = g_spl.calls[seen_].block;
        // Drops the type byte. Records of other types are skipped but still count as seen.
        if (!b.empty() && (BYTE)b[0] == SPLREC_PDL) out += b.substr(1);
    }
    return out;
}

void TestDev::setXfers(BYTE (*fill)(int channel, int index)) {
    release(pdev_->xferR);
    HGLOBAL h = lockedBlock(768);
    BYTE* t = static_cast<BYTE*>(XL_Block(h));
    // Channel c starts at byte 256 x c, so fill(1, 5) lands at 261.
    for (int c = 0; c < 3; c++)
        for (int i = 0; i < 256; i++) t[256 * c + i] = fill(c, i);
    // All three handles name the same block, which is why releasing xferR alone is enough here and
    // in the destructor.
    pdev_->xferR = pdev_->xferG = pdev_->xferB = h;
}
