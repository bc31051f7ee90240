// The PCL XL encoder: one operator's bytes are collected in the command
// buffer and leave through DevWrite when the operator is complete.
#include <cstring>

#include "config/cfginfo.h"
#include "config/modelcache.h"
#include "shared/pclxl/xlwriter.h"

#if defined(NARVO_SPL)
#include "spool/spl.h"
#define XL_WRITEFAILED UMPD_WRITEFAILED
#else
#define XL_WRITEFAILED JOBF_WRITEFAILED
#endif

namespace {

#if defined(NARVO_SPL)
inline HGLOBAL redSlot(XLDEV* dev) { return dev->xferRed; }
inline HGLOBAL greenSlot(XLDEV* dev) { return dev->xferGreen; }
inline HGLOBAL blueSlot(XLDEV* dev) { return dev->xferBlue; }
#else
inline HGLOBAL redSlot(XLDEV* dev) { return dev->xferR; }
inline HGLOBAL greenSlot(XLDEV* dev) { return dev->xferG; }
inline HGLOBAL blueSlot(XLDEV* dev) { return dev->xferB; }
#endif

// One table of the XFERS block: the slot names the block, the channel its
// place in it.
const BYTE* xferTable(HGLOBAL h, int channel) {
    if (!h || GlobalSize(h) < 768) return nullptr;
    const BYTE* p = static_cast<const BYTE*>(XL_Block(h));
    return p ? p + 256 * channel : nullptr;
}

// The default transfer of one channel: i x weight + 0.5, truncated.
BYTE defaultXfer(BYTE i, FLOAT weight) { return (BYTE)((double)i * (double)weight + 0.5); }

// Makes room for k more bytes below the buffer's limit.
void reserve(XLDEV* dev, int k) {
    if (dev->cbCmdBuf + k > XL_CMDBUFLIMIT) FlushCmdBuf(dev);
}

// The command buffer of the operator being built stays locked from its
// first byte to the flush that sends it: one lock an operator, not one a
// byte.
struct HeldCommand {
    HGLOBAL handle;
    BYTE* data;
};
thread_local HeldCommand t_command;

void releaseCommand() {
    if (t_command.handle) GlobalUnlock(t_command.handle);
    t_command = HeldCommand{};
}

// The command buffer, or NULL. Bytes that find no buffer are lost, and the
// stream with them: that is latched like a failed write, so the operator
// and everything after it fail instead of leaving a broken stream.
BYTE* commandBuffer(XLDEV* dev) {
    if (dev->cmdBuf && t_command.handle == dev->cmdBuf) return t_command.data;
    releaseCommand();
    BYTE* buf = dev->cmdBuf ? static_cast<BYTE*>(GlobalLock(dev->cmdBuf)) : nullptr;
    if (!buf) {
        dev->jobFlags |= XL_WRITEFAILED;
        return nullptr;
    }
    t_command = HeldCommand{dev->cmdBuf, buf};
    return buf;
}

}  // namespace

DRVDEVMODE* XL_DevMode(XLDEV* dev) { return dev ? static_cast<DRVDEVMODE*>(XL_Block(dev->devmode)) : nullptr; }

BOOL XL_IsColorDevice(XLDEV* dev) {
    DRVDEVMODE* dm = XL_DevMode(dev);
    return dm && (dm->emulation & 0x8000u) ? TRUE : FALSE;
}

BOOL XL_GetXfers(XLDEV* dev, const BYTE** red, const BYTE** green, const BYTE** blue) {
    *red = xferTable(redSlot(dev), 0);
    *green = xferTable(greenSlot(dev), 1);
    *blue = xferTable(blueSlot(dev), 2);
    return *red && *green && *blue;
}

BYTE XL_GrayOf(XLDEV* dev, DWORD rgb) {
    BYTE r = (BYTE)rgb, g = (BYTE)(rgb >> 8), b = (BYTE)(rgb >> 16);
    const BYTE *tr, *tg, *tb;
    if (XL_GetXfers(dev, &tr, &tg, &tb)) return (BYTE)(tr[r] + tg[g] + tb[b]);
    return (BYTE)(defaultXfer(r, 0.3001f) + defaultXfer(g, 0.59001f) + defaultXfer(b, 0.11f));
}

// ---- primitives --------------------------------------------------------------------

void WriteBYTE(XLDEV* dev, BYTE v) {
    reserve(dev, 1);
    BYTE* buf = commandBuffer(dev);
    if (!buf) return;
    buf[dev->cbCmdBuf++] = v;
}

void WriteWORD(XLDEV* dev, WORD v) {
    reserve(dev, 2);
    BYTE* buf = commandBuffer(dev);
    if (!buf) return;
    buf[dev->cbCmdBuf++] = (BYTE)v;
    buf[dev->cbCmdBuf++] = (BYTE)(v >> 8);
}

// Two words, low word first, so a flush may fall between them.
void WriteDWORD(XLDEV* dev, DWORD v) {
    WriteWORD(dev, (WORD)v);
    WriteWORD(dev, (WORD)(v >> 16));
}

DWORD float2long(FLOAT v) {
    DWORD bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

void WriteReal(XLDEV* dev, FLOAT v) {
    reserve(dev, 4);
    BYTE* buf = commandBuffer(dev);
    if (!buf) return;
    DWORD bits = float2long(v);
    for (int i = 0; i < 4; i++) buf[dev->cbCmdBuf++] = (BYTE)(bits >> (8 * i));
}

// The buffer counts as sent even when the write fails: the sink latches
// the failure and refuses everything after it. Bytes lost for want of a
// buffer fail the flush too, though nothing is pending.
BOOL FlushCmdBuf(XLDEV* dev) {
    BYTE n = dev->cbCmdBuf;
    dev->cbCmdBuf = 0;
    if (!n) {
        if (t_command.handle == dev->cmdBuf) releaseCommand();
        return dev->cmdBuf && !(dev->jobFlags & XL_WRITEFAILED);
    }
    const BYTE* buf = commandBuffer(dev);
    if (!buf) return FALSE;
    // The bytes leave from a copy, with the buffer already released.
    BYTE bytes[XL_CMDBUFLIMIT + 1];
    std::memcpy(bytes, buf, n);
    releaseCommand();
    return DevWrite(dev, bytes, n);
}

BOOL WriteOperator(XLDEV* dev, BYTE opcode) {
    WriteBYTE(dev, opcode);
    return FlushCmdBuf(dev);
}

void WriteAttrID(XLDEV* dev, BYTE id) {
    WriteBYTE(dev, XLDT_ATTR_UBYTE);
    WriteBYTE(dev, id);
}

// Flushes behind the header so that the caller can pass the data itself.
void WriteArrayCount(XLDEV* dev, WORD count) {
    if (count < 256) {
        WriteBYTE(dev, XLDT_UBYTE);
        WriteBYTE(dev, (BYTE)count);
    } else {
        WriteBYTE(dev, XLDT_UINT16);
        WriteWORD(dev, count);
    }
}

BOOL WriteEmbedHeader(XLDEV* dev, DWORD length) {
    if (length < 256) {
        WriteBYTE(dev, XLDT_DATALENGTHBYTE);
        WriteBYTE(dev, (BYTE)length);
    } else {
        WriteBYTE(dev, XLDT_DATALENGTH);
        WriteDWORD(dev, length);
    }
    return FlushCmdBuf(dev);
}

BOOL WriteBYTEArray(XLDEV* dev, const BYTE* data, DWORD length) {
    BOOL ok = WriteEmbedHeader(dev, length);
    for (DWORD i = 0; data && i < length; i++) WriteBYTE(dev, data[i]);
    return ok;
}

BOOL WriteWORDArray(XLDEV* dev, const WORD* values, DWORD count) {
    BOOL ok = WriteEmbedHeader(dev, 2 * count);
    for (DWORD i = 0; values && i < count; i++) WriteWORD(dev, values[i]);
    return ok;
}

// ---- typed attributes ----------------------------------------------------------------

void PCLAddBYTEAttr(XLDEV* dev, BYTE v, BYTE id) {
    WriteBYTE(dev, XLDT_UBYTE);
    WriteBYTE(dev, v);
    WriteAttrID(dev, id);
}

void PCLAddWORDAttr(XLDEV* dev, WORD v, BYTE id) {
    WriteBYTE(dev, XLDT_UINT16);
    WriteWORD(dev, v);
    WriteAttrID(dev, id);
}

void PCLAddINTAttr(XLDEV* dev, SHORT v, BYTE id) {
    WriteBYTE(dev, XLDT_SINT16);
    WriteWORD(dev, (WORD)v);
    WriteAttrID(dev, id);
}

void PCLAddDWORDAttr(XLDEV* dev, DWORD v, BYTE id) {
    WriteBYTE(dev, XLDT_UINT32);
    WriteDWORD(dev, v);
    WriteAttrID(dev, id);
}

void PCLAddLONGAttr(XLDEV* dev, LONG v, BYTE id) {
    WriteBYTE(dev, XLDT_SINT32);
    WriteDWORD(dev, (DWORD)v);
    WriteAttrID(dev, id);
}

void PCLAddREALAttr(XLDEV* dev, FLOAT v, BYTE id) {
    WriteBYTE(dev, XLDT_REAL32);
    WriteReal(dev, v);
    WriteAttrID(dev, id);
}

void PCLAddXyBYTEAttr(XLDEV* dev, BYTE x, BYTE y, BYTE id) {
    WriteBYTE(dev, XLDT_UBYTE_XY);
    WriteBYTE(dev, x);
    WriteBYTE(dev, y);
    WriteAttrID(dev, id);
}

void PCLAddXyWORDAttr(XLDEV* dev, WORD x, WORD y, BYTE id) {
    WriteBYTE(dev, XLDT_UINT16_XY);
    WriteWORD(dev, x);
    WriteWORD(dev, y);
    WriteAttrID(dev, id);
}

void PCLAddXyINTAttr(XLDEV* dev, SHORT x, SHORT y, BYTE id) {
    WriteBYTE(dev, XLDT_SINT16_XY);
    WriteWORD(dev, (WORD)x);
    WriteWORD(dev, (WORD)y);
    WriteAttrID(dev, id);
}

void PCLAddXyREALAttr(XLDEV* dev, FLOAT x, FLOAT y, BYTE id) {
    WriteBYTE(dev, XLDT_REAL32_XY);
    WriteReal(dev, x);
    WriteReal(dev, y);
    WriteAttrID(dev, id);
}

void PCLAddBoxBYTEAttr(XLDEV* dev, BYTE a, BYTE b, BYTE c, BYTE d, BYTE id) {
    WriteBYTE(dev, XLDT_UBYTE_BOX);
    WriteBYTE(dev, a);
    WriteBYTE(dev, b);
    WriteBYTE(dev, c);
    WriteBYTE(dev, d);
    WriteAttrID(dev, id);
}

void PCLAddBoxINTAttr(XLDEV* dev, SHORT a, SHORT b, SHORT c, SHORT d, BYTE id) {
    WriteBYTE(dev, XLDT_SINT16_BOX);
    WriteWORD(dev, (WORD)a);
    WriteWORD(dev, (WORD)b);
    WriteWORD(dev, (WORD)c);
    WriteWORD(dev, (WORD)d);
    WriteAttrID(dev, id);
}

// ---- arrays ----------------------------------------------------------------------------

void PCLAddBYTEArrayAttr(XLDEV* dev, const BYTE* data, WORD count) {
    WriteBYTE(dev, XLDT_UBYTE_ARRAY);
    WriteArrayCount(dev, count);
    for (WORD i = 0; data && i < count; i++) WriteBYTE(dev, data[i]);
}

// Values that all fit a byte travel as a byte array.
void PCLAddWORDArrayAttr(XLDEV* dev, const WORD* values, WORD count) {
    BOOL bytes = TRUE;
    for (WORD i = 0; values && i < count; i++)
        if (values[i] >= 256) bytes = FALSE;
    WriteBYTE(dev, bytes ? XLDT_UBYTE_ARRAY : XLDT_UINT16_ARRAY);
    WriteArrayCount(dev, count);
    for (WORD i = 0; values && i < count; i++) {
        if (bytes)
            WriteBYTE(dev, (BYTE)values[i]);
        else
            WriteWORD(dev, values[i]);
    }
}

void PCLAddINTArrayAttr(XLDEV* dev, const LONG* values, WORD count) {
    BOOL bytes = TRUE;
    for (WORD i = 0; values && i < count; i++)
        if (values[i] < 0 || values[i] > 255) bytes = FALSE;
    WriteBYTE(dev, bytes ? XLDT_UBYTE_ARRAY : XLDT_SINT16_ARRAY);
    WriteArrayCount(dev, count);
    for (WORD i = 0; values && i < count; i++) {
        if (bytes)
            WriteBYTE(dev, (BYTE)values[i]);
        else
            WriteWORD(dev, (WORD)values[i]);
    }
}

// ---- class level -------------------------------------------------------------------------

// Class 2.1 for colour maps or the 2.1 bit, 3.0 for the 3.0 bit.
BOOL InitXLClassLevel(XLDEV* dev) {
    DRVDEVMODE* dm = XL_DevMode(dev);
    // Another printer's model may have replaced the process-wide
    // configuration since this device was set up: attach this model's again.
    if (!dm || !RetrieveDeviceInfo(dm, nullptr)) return FALSE;
    LONG level = 20;
    const CFGINFO* cfg = CfgLockAttached(dm);
    if (cfg) {
        DWORD emulation = cfg->emulation;
        CfgUnlockAttached(dm, cfg);
        if (SECTINFO_GetEntryCount(dm, SECT_CMAP_INVOKE) > 0 || (emulation & 0x2000u)) level = 21;
        if (emulation & 0x1000u) level = 30;
    }
    dev->xlClassLevel = level;
    return TRUE;
}
