// The model cache: one compiled configuration per process, keyed by the
// model name in the DEVMODE's private part and attached to a record on
// demand, and the typed accessors that read the attached configuration.
//
// Every accessor that takes a record begins with RetrieveDeviceInfo, except
// GetPrintRate, GetStapler and GetColorSpecified, which read the handle
// already attached. A record's hCfgInfo is honoured only when it is the
// cache's own handle (or the one being loaded for that record): any other
// value, stale or foreign, is never locked.
#pragma once

#include "config/cfginfo.h"
#include "config/devmode.h"

// The cached configuration's handle, 0 when none.
extern HGLOBAL hCfg;

// ---- the cache ---------------------------------------------------------------------
// Attaches the configuration of the record's model, loading it with the
// library's load step (CfgLoadConfig) when the cache holds another model
// (or none). The data file (the printer description's path, NULL for none)
// is handed to the load step.
BOOL RetrieveDeviceInfo(DRVDEVMODE* pdm, LPCWSTR dataFile);
// The library's load step: puts a configuration into the record's
// hCfgInfo and gives its verdict. NarvoIfc and NarvoSpl load through the
// plug-in path (config/cfgloadoem.cpp), which ignores the data file;
// NarvoGfx reads the stored image of the record's printer
// (render/cfgload.cpp).
BOOL CfgLoadConfig(DRVDEVMODE* pdm, LPCWSTR dataFile);
// Frees the cached configuration (its section blocks, then the header),
// clears hCfg and, when a record is given, its hCfgInfo. The cached model
// name is kept.
void DiscardDeviceInfo(DRVDEVMODE* pdm);
// The cached model name is set and equals the record's modelName exactly
// (both compared over at most 64 characters).
BOOL ValidCfgModel(const DRVDEVMODE* pdm);
// Replaces the cached model name with section 13's text of the locked
// configuration; FALSE when it has none or there is no memory.
BOOL SetCfgModel(const CFGINFO* cfg);
BOOL BuildTreeConfig(DRVDEVMODE* pdm);
// Copies section 13 into modelName (at most 64 characters, terminated when
// shorter); the copied length.
int GetModelName(DRVDEVMODE* pdm);
// Process detach: DiscardDeviceInfo (NULL) and the cached model name freed.
void ModelCache_Shutdown(void);

// Test seam: the routine that loads a configuration into a record's
// hCfgInfo and gives its verdict (CfgLoadConfig unless replaced); NULL
// restores it.
typedef BOOL(WINAPI* PFN_CFGLOADER)(DRVDEVMODE* pdm, DWORD value);
void ModelCache_SetLoader(PFN_CFGLOADER loader);

// Holds the cache's lock (recursive) for a reader outside this file whose
// read spans several calls; every Enter is matched by one Leave.
void CfgCacheEnter(void);
void CfgCacheLeave(void);

// The configuration attached to the record, locked, when the handle is the
// cache's; NULL otherwise. Does not load. CfgUnlockAttached undoes it.
const CFGINFO* CfgLockAttached(const DRVDEVMODE* pdm);
void CfgUnlockAttached(const DRVDEVMODE* pdm, const CFGINFO* cfg);
// Whether a handle is the cache's (or the one being loaded) and large
// enough to be a configuration header. Every reader of a record's hCfgInfo
// asks this before it locks the handle; a library with a cache of its own
// provides its own answer.
BOOL CfgHandleUsable(HANDLE h);
// Test seam: a configuration built by hand (not by the cache) counts as
// usable while adopted; the cache never frees it. FALSE when no more can
// be adopted.
BOOL CfgAdoptForTest(HANDLE h, BOOL adopt);

// Bytes [offset, offset + bytes) of entry index of a section of the record's
// configuration (attached first); FALSE when they lie outside its block.
BOOL CfgReadEntry(DRVDEVMODE* pdm, int section, LONG index, DWORD offset, LPVOID out, DWORD bytes);
// A copy of the section's descriptor; FALSE without a configuration.
BOOL CfgGetSectInfo(DRVDEVMODE* pdm, int section, SECTINFO* out);

// ---- header values and flags ------------------------------------------------------------
BOOL IsCfgFlagSet(DRVDEVMODE* pdm, DWORD mask);
BOOL GetApplyButtonVisibility(DRVDEVMODE* pdm, int which);
BOOL GetHideROMFontFlag(DRVDEVMODE* pdm);
BOOL GetMonoDitherDefault(DRVDEVMODE* pdm);
BOOL GetDuplexSupport(DRVDEVMODE* pdm);
BOOL GetCollateSupport(DRVDEVMODE* pdm);
BOOL GetDefaultTextClip(DRVDEVMODE* pdm);
BOOL GetLandscapeReversal(DRVDEVMODE* pdm);
BOOL GetPaperLockingDefault(DRVDEVMODE* pdm, int index);
BOOL GetDeviceScaling(DRVDEVMODE* pdm);
BOOL GetDeviceTranslation(DRVDEVMODE* pdm);
BOOL GetDriver_FillTraps(DRVDEVMODE* pdm);
BOOL GetDriver_StrokeTraps(DRVDEVMODE* pdm);
BOOL GetDriver_RastRotate(DRVDEVMODE* pdm);
BOOL GetDriver_LoadBalance(DRVDEVMODE* pdm);
BOOL GetFullBleedDefault(DRVDEVMODE* pdm);
BOOL GetPreviewDefault(DRVDEVMODE* pdm);
// These three read the attached handle without RetrieveDeviceInfo.
BOOL GetStapler(const DRVDEVMODE* pdm);
BOOL GetColorSpecified(const DRVDEVMODE* pdm);
DWORD GetPrintRate(const DRVDEVMODE* pdm);

// 0x8000 when the configuration's emulation word has the colour bit.
DWORD IsColorDevice(DRVDEVMODE* pdm);
WORD GetDefaultEmulation(DRVDEVMODE* pdm);
BYTE GetDefaultFontSize(DRVDEVMODE* pdm);
WORD GetDefaultFontMapping(DRVDEVMODE* pdm);
WORD GetDefaultDownloadMethod(DRVDEVMODE* pdm);
// Printer-resident fonts (header 1592); 0 when fontMapping is Suppress.
DWORD CfgGetROMFontCount(DRVDEVMODE* pdm);

// Six outputs, each may be NULL: minimum width and height, maximum width and
// height, default width and height, 1/720 inch. FALSE without a
// configuration.
BOOL GetCustPaperLimits(DRVDEVMODE* pdm, LONG* minWidth, LONG* minHeight, LONG* maxWidth, LONG* maxHeight,
                        LONG* defWidth, LONG* defHeight);

// ---- papers, trays, resolutions ------------------------------------------------------------
BOOL IsCustomPaperID(int paperId);
BOOL IsCustomPaperIndex(DRVDEVMODE* pdm, LONG index);
int GetPaperIndex(DRVDEVMODE* pdm, WORD paperId);
int GetTrayIndex(DRVDEVMODE* pdm, WORD binId);
WORD GetFeed(DRVDEVMODE* pdm, int paperIndex);
// Each output may be NULL. ids: one WORD per paper; sizes: width and height
// per paper; names: 128-byte slots; the result is the paper count.
int GetPaperList(DRVDEVMODE* pdm, WORD* ids, LONG* sizes, LPWSTR names, int* defaultIndex);
// ids: one WORD per tray; names: 48-byte slots.
int GetBinList(DRVDEVMODE* pdm, WORD* ids, LPWSTR names, int* defaultIndex);
// pairs: x and y dpi per resolution; names: section 9's whole body.
int GetResList(DRVDEVMODE* pdm, LONG* pairs, LPWSTR names, int* defaultIndex);

// Copy helpers over a locked configuration. The buffers must hold what is
// copied: the section's total, or count slots.
BOOL CopySectionToBuf(const CFGINFO* cfg, int section, LPVOID buffer);
BOOL CopyHandleToBuf(LPVOID buffer, HGLOBAL block, DWORD bytes);
BOOL CopySectionToFixedSzBuf(const CFGINFO* cfg, int section, LPVOID buffer, DWORD slot);

// Index of the paper whose display name equals the form's name
// (case-sensitive); -1 when none or the configuration cannot be locked.
int FormSupportedOnPrinter(HANDLE hCfgInfo, const FORM_INFO_1W* form);
