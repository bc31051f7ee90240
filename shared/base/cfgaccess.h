// The configuration accessors of the rendering side: paper geometry and
// pixels, selection codes, PJL and insertion texts, section copies and a few
// header values. NarvoGfx and NarvoSpl both compile them; each library binds
// them to its own model cache loader. Every accessor that takes a record
// first attaches the configuration (RetrieveDeviceInfo with no data file)
// and answers 0 (FALSE, NULL) when it cannot, unless stated. Entry indexes
// are checked against the section's count and every read stays inside the
// section's block.
#pragma once

#include "config/cfginfo.h"
#include "config/devmode.h"

struct _PDEV;
typedef struct _PDEV PDEV;

#define CFG_PDDVERSION_BYTES 40  // GetPDDVersionString's buffer

// ---- sections ------------------------------------------------------------------
// The section's descriptor inside the locked configuration, or NULL; the
// configuration stays locked until ReleaseSectionLock.
SECTINFO* GetAndLockSection(DRVDEVMODE* pdm, int section);
void ReleaseSectionLock(DRVDEVMODE* pdm);
// Entry index of the section's block, which stays locked until
// ReleaseSectionData; NULL for an index outside 0..count-1 or an entry
// beyond the block.
LPVOID GetAndHoldSectionData(DRVDEVMODE* pdm, LONG index, int section);
void ReleaseSectionData(DRVDEVMODE* pdm, int section);
// Copies count x entry size bytes of the section's body; the buffer must
// hold them. FALSE when the block holds fewer.
BOOL CopySectionData(DRVDEVMODE* pdm, LPVOID buffer, int section);
// The section's default index when it has more than one entry, else 0.
LONG GetDefaultIndex(DRVDEVMODE* pdm, int section);
// The descriptor's count, entry size and total (each output may be NULL);
// FALSE for a handle that is not a configuration of the cache or a section
// outside 0..52.
BOOL GetSectionInfo(HANDLE hCfgInfo, DWORD* count, DWORD* entrySize, DWORD* total, int section);
// The section's whole body (its total bytes) into buffer; TRUE when the
// configuration locks and the body could be copied.
BOOL GetSectionData(DRVDEVMODE* pdm, int section, LPVOID buffer);
// Index of the first wide entry equal to text (case-sensitive); -1 when
// none.
LONG GetEntryIndex(DRVDEVMODE* pdm, int section, LPCWSTR text);
// The address of entry index, or NULL; the block is not held.
LPVOID GetSectionItem(DRVDEVMODE* pdm, LONG index, int section);
int GetNumSettings(const void* any);

// ---- output bins, papers, trays ---------------------------------------------------
// Copies section 16 (the bins' display names, its count x entry size bytes)
// and gives GetDefaultIndex (16); TRUE when copied or when no buffer was
// given.
BOOL GetDstTrayList(DRVDEVMODE* pdm, LPWSTR buffer, LONG* defaultIndex);
// The leading decimal number of the bin's invocation text (section 18).
LONG GetDstTraySelect(DRVDEVMODE* pdm, LONG bin);
// Bit 0 (reverse stacking) and bit 1 (staple direction) of the bin's flags.
BOOL GetDstTrayStackOrder(DRVDEVMODE* pdm, LONG bin);
BOOL GetDstTrayStapleDir(DRVDEVMODE* pdm, LONG bin);
// Windows paper id (section 4) and bin id (section 8); 0 out of range.
WORD GetPaperID(DRVDEVMODE* pdm, LONG index);
WORD GetTrayID(DRVDEVMODE* pdm, LONG index);
// The leading decimal number of the paper's invocation text (section 3).
// With a buffer of `length` bytes, also that text in ANSI: at most
// length - 1 characters and a terminator.
LONG GetPaperSelect(DRVDEVMODE* pdm, LONG index, LPSTR buffer, int length);
// The leading decimal number of the tray's invocation text (section 7).
LONG GetTraySelect(DRVDEVMODE* pdm, LONG index);

// ---- paper geometry --------------------------------------------------------------------
// Width, height, imageable width and height, left and top margin in 1/720
// inch (each output may be NULL). Orientation 2 takes the landscape record.
// A custom paper takes the record's custom size (a zero value first set
// from the paper record) and the header's custom margins. FALSE for an
// index outside section 2.
BOOL GetPaperDimensionsEx(DRVDEVMODE* pdm, LONG index, LONG* width, LONG* height, LONG* imageableWidth,
                          LONG* imageableHeight, LONG* left, LONG* top, int orientation);
// The same with the record's dmOrientation.
BOOL GetPaperDimensions(DRVDEVMODE* pdm, LONG index, LONG* width, LONG* height, LONG* imageableWidth,
                        LONG* imageableHeight, LONG* left, LONG* top);
// The printable extent in device pixels for the record's resolution: the
// stored extent (section 40) when it has both values, else computed. FALSE
// when both outputs are NULL, the index is negative or outside the papers,
// the record's resolution index is outside the resolutions, or there is no
// configuration.
BOOL GetPaperPixels(DRVDEVMODE* pdm, LONG index, LONG* x, LONG* y, int orientation);
// The computed extent over a locked configuration: printable size x dpi /
// 720 with the dpi of the record's resolution. FALSE when the paper or the
// resolution index lies outside its section.
BOOL CalcApproxPaperPixels(DRVDEVMODE* pdm, LONG index, const CFGINFO* cfg, LONG* x, LONG* y, BOOL isCustom,
                           BOOL landscape);
// The first non-custom paper whose width and length in 0.1 mm (value x 254
// / 720) both lie within tolerance of the given ones; -1 when none.
LONG GetPaperIndexFromLengthAndWidthEx(DRVDEVMODE* pdm, LONG width, LONG length, LONG tolerance);
// The same with dmPaperWidth, dmPaperLength and tolerance 0.
LONG GetPaperIndexFromLengthAndWidth(DRVDEVMODE* pdm);
// The header's custom-paper margins: the full-bleed set when layoutFlags
// bit 25 is set, else the normal set.
BOOL GetCustPaperMargins(DRVDEVMODE* pdm, LONG* left, LONG* top, LONG* right, LONG* bottom);

// ---- texts ----------------------------------------------------------------------------
// Section 14 into a buffer of CFG_PDDVERSION_BYTES bytes: at most 39
// characters, zero-filled to the end; 40, or 0 when the text is empty or
// absent.
int GetPDDVersionString(DRVDEVMODE* pdm, LPSTR buffer);
// For dmOrientation 1 the text of section 23, for 2 that of section 24,
// with "%%" written as "%", into a buffer of capacity bytes (cut to fit,
// terminated); the characters written, 0 otherwise.
int GetPJLOrientString(DRVDEVMODE* pdm, LPSTR buffer, int capacity);
// Section 38 (the insertion key) into a buffer of capacity bytes, cut to
// fit and terminated; TRUE when the section and the buffer exist.
BOOL GetInsertionKey(DRVDEVMODE* pdm, LPSTR buffer, int capacity);
// The same for entry index of section 39 (an INSTYPE's code); FALSE for an
// index outside the section.
BOOL GetInsertionCode(DRVDEVMODE* pdm, LONG index, LPSTR buffer, int capacity);

// ---- header values -------------------------------------------------------------------
// The download budget: the decimal value of the environment entry
// "PrinterMemory" of the device's DEVMODE; -1 (no limit) when it is absent
// or 0.
LONG CfgGetDLPrinterMemory(PDEV* pdev);
// The header's default watermark font type; -1 without a configuration.
LONG CfgGetDefaultWMarkFontType(DRVDEVMODE* pdm);
// DRVDM_SIGNATURE.
WORD CfgGetSignatureWord(void);
// Configuration flag 0x800000.
BOOL GetDriver_RestrictClient(DRVDEVMODE* pdm);
