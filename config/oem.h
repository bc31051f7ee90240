// The plug-in library: how it is named and found, the function table FTAB
// that holds its module and hooks, and the _OEM wrappers through which the
// rest of the driver calls its hooks. The rest of the system never calls a
// hook directly.
//
// A table is one block of moveable global memory. Records and statics keep
// it by its HGLOBAL (a 32-bit platform handle, so it fits the DRVDEVMODE's
// oemTable slot); FTAB_Get turns a handle back into the table and answers
// NULL for a stale or foreign handle.
//
// NarvoIfc and NarvoSpl compile this code; NarvoGfx has no plug-in path and
// compiles none of it.
#pragma once

#include "config/devmode.h"
#include "dllexport.h"
#include "winapi.h"
#include "winsheet.h"


// ---- plug-in sessions ------------------------------------------------------------
typedef DWORD OEMSESSION;

// Reasons passed to OEM_BeginSession (its last argument).
#define OEMSESSION_DOCPAGES 0
#define OEMSESSION_PRINTERPAGES 1
#define OEMSESSION_JOB 2
#define OEMSESSION_INSTALL 3
#define OEMSESSION_DEFAULTDOCPAGES 4
#define OEMSESSION_READCUSTDATA 5
#define OEMSESSION_WRITECUSTDATA 6

// ---- the hooks a plug-in may export (all optional) -----------------------------
// custData below is the address of the record's custom data (record + 548),
// or NULL when the record has none.
extern "C" {
typedef OEMSESSION(WINAPI* PFN_OEM_BeginSession)(DRVDEVMODE* pdm, HINSTANCE hInstance, LPCWSTR printerName,
                                                 DWORD reserved, DWORD reason);
typedef void(WINAPI* PFN_OEM_EndSession)(DRVDEVMODE* pdm);
typedef DWORD(WINAPI* PFN_OEM_GetCustDataSize)(void);
typedef DWORD(WINAPI* PFN_OEM_GetCustDataSizeEx)(LPCWSTR printerName, HANDLE hPrinter);
typedef BOOL(WINAPI* PFN_OEM_InitCustData)(DRVDEVMODE* pdm);
typedef BOOL(WINAPI* PFN_OEM_InitCustDataEx)(DRVDEVMODE* pdm, HINSTANCE hInstance);
typedef BOOL(WINAPI* PFN_OEM_ReadCustData)(DRVDEVMODE* pdm);
typedef BOOL(WINAPI* PFN_OEM_WriteCustData)(DRVDEVMODE* pdm);
typedef BOOL(WINAPI* PFN_OEM_UpdateCustData)(DRVDEVMODE* pdm, LPVOID value);
typedef BOOL(WINAPI* PFN_OEM_GetConfig)(DRVDEVMODE* pdm, DWORD value);
typedef LONG(WINAPI* PFN_OEM_DevCaps)(LPCWSTR device, LPCWSTR port, WORD capability, LPVOID output,
                                      DRVDEVMODE* pdm, BOOL* handled);
typedef BOOL(WINAPI* PFN_OEM_DevInstall)(DRVDEVMODE* pdm, DWORD reserved1, LPCWSTR printerName, DWORD reserved2,
                                         DWORD reserved3, DWORD reserved4);
// *pages receives a locked global-memory block of *count PROPSHEETPAGEW
// entries; the caller frees it (GlobalHandle, GlobalUnlock, GlobalFree).
typedef BOOL(WINAPI* PFN_OEM_GetPropertyPages)(DRVDEVMODE* pdm, LPVOID* pages, DWORD* count);
typedef BOOL(WINAPI* PFN_OEM_InitUIData)(DRVDEVMODE* pdm);
typedef LONG(WINAPI* PFN_DrvPropertySheets)(PPROPSHEETUI_INFO info, LPARAM lParam);
typedef int(WINAPI* PFN_OEM_StartDoc)(DRVDEVMODE* pdm, LPVOID value);
typedef int(WINAPI* PFN_OEM_EndDoc)(DRVDEVMODE* pdm);
typedef void(WINAPI* PFN_OEM_AbortDoc)(DRVDEVMODE* pdm);
// New-style header hooks write their bytes themselves; the result is what
// the wrapper answers (non-zero: something was written).
typedef int(WINAPI* PFN_OEM_CustHeader)(DRVDEVMODE* pdm, DWORD oemJobValue, LPVOID custData);
// Old-style header hooks fill the buffer and answer the byte count, 0 when
// done; a negative answer means "nothing this time".
typedef int(WINAPI* PFN_OEM_OldCustHeader)(DRVDEVMODE* pdm, LPBYTE buffer, DWORD size, DWORD oemJobValue,
                                           LPVOID custData);
// Watermark parameters: text (51 characters), face (65 characters), style
// bits (0 italic, 1 bold), weight, size, angle, red, green, blue, x, y, flags.
typedef BOOL(WINAPI* PFN_OEM_GetWmarkParamsEx)(DRVDEVMODE* pdm, DWORD watermark, LPWSTR text, LPWSTR face,
                                               LPDWORD style, PLONG weight, PLONG size, PLONG angle, PLONG red,
                                               PLONG green, PLONG blue, PLONG x, PLONG y, LPDWORD flags);
// The older form has no weight argument.
typedef BOOL(WINAPI* PFN_OEM_GetWmarkParams)(DRVDEVMODE* pdm, DWORD watermark, LPWSTR text, LPWSTR face,
                                             LPDWORD style, PLONG size, PLONG angle, PLONG red, PLONG green,
                                             PLONG blue, PLONG x, PLONG y, LPDWORD flags);
// Inserted pages: called first with handle 0; each call answers the handle
// of the next entry, 0 after the last. NULL outputs end the enumeration.
typedef DWORD(WINAPI* PFN_OEM_GetIPPInfo)(DRVDEVMODE* pdm, DWORD handle, PLONG page, PLONG tray, PLONG kind,
                                          PLONG count);
typedef DWORD(WINAPI* PFN_OEM_BidiGetPrinterData)(DRVDEVMODE* pdm, LPVOID value);
// Looked up but never called.
typedef FARPROC PFN_OEM_Unused;

// NarvoSpl's byte sink for the old-style header hooks.
typedef DWORD(WINAPI* PFN_PDLDeviceWrite)(DRVDEVMODE* pdm, const BYTE* data, DWORD length);
}

// ---- the function table ------------------------------------------------------------
#define FTAB_SIZE 168      // the table's size field
#define FTAB_VERSION 4
#define FTAB_SIGNATURE 0x42415446u  // "FTAB": tells a table's block from any other block

// The native table. Its first five fields and the order of the hook slots
// are those of the 168-byte table; hooks are native addresses, so the block
// is larger than 168 bytes on this platform, and the signature sits last.
typedef struct _FTAB {
    DWORD size;                 // FTAB_SIZE
    DWORD version;              // FTAB_VERSION
    int refCount;
    HMODULE hModule;            // the loaded plug-in library
    LPWSTR printerName;         // copy of the name the table was made for (AllocAndCopyString)
    PFN_OEM_AbortDoc OEM_AbortDoc;                          // 20
    PFN_OEM_BeginSession OEM_BeginSession;                  // 24
    PFN_OEM_DevCaps OEM_DevCaps;                            // 28, else OEMDevCaps
    PFN_OEM_DevInstall OEM_DevInstall;                      // 32
    PFN_OEM_EndDoc OEM_EndDoc;                              // 36
    PFN_OEM_EndSession OEM_EndSession;                      // 40
    PFN_OEM_GetCustDataSize OEM_GetCustDataSize;            // 44, else OEMGetCustDataSize
    PFN_OEM_GetCustDataSizeEx OEM_GetCustDataSizeEx;        // 48, else OEMGetCustDataSizeEx
    PFN_OEM_GetPropertyPages OEM_GetPropertyPages;          // 52
    PFN_DrvPropertySheets DrvDocumentPropertySheets;        // 56, the plug-in's own
    PFN_DrvPropertySheets DrvDevicePropertySheets;          // 60, the plug-in's own
    PFN_OEM_Unused OEMDriverDialog;                         // 64
    PFN_OEM_Unused OEMPropSheet;                            // 68
    PFN_OEM_InitCustData OEM_InitCustData;                  // 72, OEMInitCustData when neither new name exists
    PFN_OEM_InitCustDataEx OEM_InitCustDataEx;              // 76
    PFN_OEM_CustHeader OEM_PDLCustJobHeader;                // 80
    PFN_OEM_CustHeader OEM_PDLCustPageHeader;               // 84
    PFN_OEM_CustHeader OEM_PJLCustJobFooter;                // 88
    PFN_OEM_CustHeader OEM_PJLCustJobHeader;                // 92
    PFN_OEM_OldCustHeader OEMPCLCustJobHeader;              // 96, old-style
    PFN_OEM_OldCustHeader OEMPCLCustPageHeader;             // 100, old-style
    PFN_OEM_OldCustHeader OEMPJLCustJobFooter;              // 104, old-style
    PFN_OEM_OldCustHeader OEMPJLCustJobHeader;              // 108, old-style
    PFN_OEM_ReadCustData OEM_ReadCustData;                  // 112, else OEMReadCustData
    PFN_OEM_StartDoc OEM_StartDoc;                          // 116
    PFN_OEM_WriteCustData OEM_WriteCustData;                // 120, else OEMWriteCustData
    PFN_OEM_UpdateCustData OEM_UpdateCustData;              // 124, else OEMUpdateCustData
    PFN_OEM_GetWmarkParams OEM_GetWmarkParams;              // 128
    PFN_OEM_GetWmarkParamsEx OEM_GetWmarkParamsEx;          // 132
    PFN_OEM_GetIPPInfo OEM_GetIPPInfo;                      // 136
    PFN_OEM_Unused OEM_GetDiskFontList;                     // 140
    PFN_OEM_BidiGetPrinterData OEM_BidiGetPrinterData;      // 144
    PFN_OEM_Unused OEM_DriverDialog;                        // 148
    PFN_OEM_GetConfig OEM_GetConfig;                        // 152
    DWORD reserved156;                                      // 156
    PFN_OEM_InitUIData OEM_InitUIData;                      // 160
    PFN_OEM_Unused OEM_SetHPVList;                          // 164, not on NT 4.0, 2000, XP, Server 2003
    DWORD signature;            // FTAB_SIGNATURE
} FTAB, *PFTAB;

// The handle of a table's block: what oemTable and the statics hold.
typedef HGLOBAL HFTAB;

// Characters of the plug-in's file name (GetOEMDLLName's capacity).
#define OEMDLLNAME_CCH 400

// The table behind a handle, or NULL when the handle names no live table
// (0, freed, or a block of another kind).
FTAB* FTAB_Get(HFTAB hTable);
// The size is 168, the version 4 and a module is set. The record is not used.
BOOL FTAB_Valid(const DRVDEVMODE* pdm, const FTAB* table);
// The table was made for exactly this printer name (case-sensitive).
BOOL FTAB_ThisDevice(LPCWSTR printerName, const FTAB* table);

// The plug-in's path: the printer description's path with its last three
// characters replaced by "DLL". FALSE when the printer cannot be opened, the
// path cannot be had or the result does not fit in cch characters.
BOOL GetOEMDLLName(LPCWSTR printerName, LPWSTR buffer, DWORD cch);

// Loads a printer library: a full path as given; any other name only as a
// module already in the process or from the printer-driver directory's
// "\3\" (Windows 2000, XP, Server 2003), "\2\" and the directory itself.
HMODULE DRVLIB_LoadLibrary(LPCWSTR name);
HMODULE DRVLIB_LoadPrinterLibraryW(LPCWSTR name);
HMODULE DRVLIB_LoadPrinterLibraryA(LPCSTR name);
// One attempt: directory + subfolder + name in the buffer (bytes of room),
// cut back to the directory afterwards.
HMODULE DRVLIB_LoadSubDirLibraryW(LPCWSTR name, LPCWSTR subfolder, LPWSTR directory, DWORD bytes);
HMODULE DRVLIB_LoadSubDirLibraryA(LPCSTR name, LPCSTR subfolder, LPSTR directory, DWORD bytes);

// The name for a table: the given one, else the record's long printer name,
// else its dmDeviceName, copied into a buffer of cch characters; FALSE when
// there is none or it is empty.
BOOL OEM_RecordPrinterName(const DRVDEVMODE* pdm, LPCWSTR given, LPWSTR buffer, DWORD cch);
// The address of the record's custom data, or NULL.
LPVOID OEM_CustDataPtr(DRVDEVMODE* pdm);

// A table with one more reference, or 0. A valid cached table of the same
// printer is reused; one of another printer is released by force.
HFTAB FillFunctionTable(DRVDEVMODE* pdm, LPCWSTR printerName);
HFTAB FillFunctionTableEx(DRVDEVMODE* pdm, LPCWSTR printerName, HFTAB cached);
void FillOEMFuncPtrs(FTAB* table, HMODULE module);
// Releases one reference; with force, or at the last one, frees the library,
// the name and the block. Unknown handles are ignored.
void FreeFunctionTable(HFTAB hTable, BOOL force);
// A new copy in a locked global block, NULL for a null or empty string;
// FreeCopiedString frees it.
LPWSTR AllocAndCopyString(LPCWSTR s);
void FreeCopiedString(LPWSTR s);
// Only reads the record's configuration handle; TRUE.
BOOL OpenDevConfig(DRVDEVMODE* pdm);

// For the library's process detach: releases the process-wide table
// lpTblCache (its library, name and block) when one is set.
void OEM_ProcessDetach(void);

// ---- the plug-in library name for PDLDeviceWrite ----------------------------------
// Both fill a buffer of PLUGINNAME_MAX + 1 characters, the terminator
// included.
#define PLUGINNAME_MAX 64
// "NarvoSpl.DLL" and a terminator; 0 for a null buffer or a capacity (in
// characters, the terminator included) below 13.
int GetDefaultPlugInName(LPWSTR buffer, int capacity);
// The attached configuration's plug-in name (section 15), at most 64
// characters, or the default when the configuration has no section 15 block;
// 0 when the record has no configuration attached. The length is returned.
int GetPlugInName(const DRVDEVMODE* pdm, LPWSTR buffer);

// ---- session slots and helpers --------------------------------------------------------
void PushSession(DRVDEVMODE* pdm, OEMSESSION session);
// TRUE for a plug-in session that this process opened and has not ended.
BOOL OEM_SessionIssued(OEMSESSION session);
OEMSESSION PopSession(DRVDEVMODE* pdm);

// Stores the record as its printer's default (ENV_SetPrinterDefaults with
// the record's hPrinter): the one store of the keyed API's dialog result and
// of the property sheets. NarvoIfc and NarvoSpl.
BOOL DrvSetEnvironment(DRVDEVMODE* pdm);

// A new configuration block read (or compiled) for the printer; returned
// whatever the read did.
HGLOBAL PDDGetConfig(HANDLE hPrinter, LPCWSTR printerName, BYTE* cfgCacheFlags);

// Old-style header drain: the bytes the hook hands back go to PDLDeviceWrite.
#define OLDHOOK_BUFSIZE 1024
DWORD OldHookWrite(DRVDEVMODE* pdm, PFN_OEM_OldCustHeader hook);
DWORD DeviceWrite(DRVDEVMODE* pdm, const BYTE* data, DWORD length);
PFN_PDLDeviceWrite LoadDevWrite(DRVDEVMODE* pdm);
void FreeDevWrite(DRVDEVMODE* pdm);

// ---- the wrappers (exported under their decorated names) ---------------------------------
// The wrappers that stand for hooks this system does not have take their
// arguments untyped and answer a fixed value.
DLLEXPORT DWORD WINAPI _OEMGetCustDataSize(LPCWSTR printerName) STDCALL_NAME(_OEMGetCustDataSize, 4);
DLLEXPORT DWORD WINAPI _OEMGetCustDataSizeEx(LPCWSTR printerName, HANDLE hPrinter)
    STDCALL_NAME(_OEMGetCustDataSizeEx, 8);
// 0 without the library (or for a record that is not a driver DEVMODE), 1
// without the hook, else the hook's answer.
DLLEXPORT BOOL WINAPI _OEMInitCustData(DRVDEVMODE* pdm) STDCALL_NAME(_OEMInitCustData, 4);
DLLEXPORT BOOL WINAPI _OEMReadCustData(DRVDEVMODE* pdm) STDCALL_NAME(_OEMReadCustData, 4);
DLLEXPORT BOOL WINAPI _OEMWriteCustData(DRVDEVMODE* pdm) STDCALL_NAME(_OEMWriteCustData, 4);
DLLEXPORT BOOL WINAPI _OEMUpdateCustData(DRVDEVMODE* pdm, LPVOID value) STDCALL_NAME(_OEMUpdateCustData, 8);
// Loads the configuration into pdm->hCfgInfo (a new block from PDDGetConfig;
// the caller owns it) and answers the plug-in's verdict, or whether a block
// was had when the plug-in has no OEM_GetConfig. 0 without the plug-in
// library: nothing is loaded and hCfgInfo is left as it was.
DLLEXPORT BOOL WINAPI _OEMGetConfig(DRVDEVMODE* pdm, DWORD value) STDCALL_NAME(_OEMGetConfig, 8);
DLLEXPORT BOOL WINAPI _OEMGetConfigEx(LPVOID a, LPVOID b) STDCALL_NAME(_OEMGetConfigEx, 8);
DLLEXPORT LONG WINAPI _OEMDevCaps(LPCWSTR device, LPCWSTR port, DWORD capability, LPVOID output, DRVDEVMODE* pdm,
                                  BOOL* handled) STDCALL_NAME(_OEMDevCaps, 24);
DLLEXPORT BOOL WINAPI _OEMDevInstall(DRVDEVMODE* pdm, LPCWSTR printerName, HANDLE hPrinter, HINSTANCE hInstance)
    STDCALL_NAME(_OEMDevInstall, 16);
DLLEXPORT BOOL WINAPI _OEMGetPropertyPages(DRVDEVMODE* pdm, LPCWSTR deviceName, HINSTANCE hInstance, DWORD reason,
                                           LPVOID* pages, DWORD* count) STDCALL_NAME(_OEMGetPropertyPages, 24);
DLLEXPORT void WINAPI _OEMEndSession(DRVDEVMODE* pdm) STDCALL_NAME(_OEMEndSession, 4);
DLLEXPORT BOOL WINAPI _OEMTolvernUI(LPCWSTR printerName) STDCALL_NAME(_OEMTolvernUI, 4);
DLLEXPORT LONG WINAPI _OEMDocPropSheets(PPROPSHEETUI_INFO info, LPARAM lParam) STDCALL_NAME(_OEMDocPropSheets, 8);
DLLEXPORT LONG WINAPI _OEMDevPropSheets(PPROPSHEETUI_INFO info, LPARAM lParam) STDCALL_NAME(_OEMDevPropSheets, 8);
// value is passed through to OEM_StartDoc (the spool side passes the
// document name).
DLLEXPORT WORD WINAPI _OEMStartDoc(DRVDEVMODE* pdm, LPVOID value) STDCALL_NAME(_OEMStartDoc, 8);
DLLEXPORT WORD WINAPI _OEMEndDoc(DRVDEVMODE* pdm) STDCALL_NAME(_OEMEndDoc, 4);
DLLEXPORT void WINAPI _OEMAbortDoc(DRVDEVMODE* pdm) STDCALL_NAME(_OEMAbortDoc, 4);
DLLEXPORT DWORD WINAPI _OEMPJLCustJobHeader(DRVDEVMODE* pdm) STDCALL_NAME(_OEMPJLCustJobHeader, 4);
DLLEXPORT DWORD WINAPI _OEMPDLCustJobHeader(DRVDEVMODE* pdm) STDCALL_NAME(_OEMPDLCustJobHeader, 4);
DLLEXPORT DWORD WINAPI _OEMPDLCustPageHeader(DRVDEVMODE* pdm) STDCALL_NAME(_OEMPDLCustPageHeader, 4);
DLLEXPORT DWORD WINAPI _OEMPJLCustJobFooter(DRVDEVMODE* pdm) STDCALL_NAME(_OEMPJLCustJobFooter, 4);
DLLEXPORT BOOL WINAPI _OEMGetWmarkParams(DRVDEVMODE* pdm, DWORD watermark, LPWSTR text, LPWSTR face, LPDWORD style,
                                         PLONG weight, PLONG size, PLONG angle, PLONG red, PLONG green, PLONG blue,
                                         PLONG x, PLONG y, LPDWORD flags) STDCALL_NAME(_OEMGetWmarkParams, 56);
DLLEXPORT DWORD WINAPI _OEMGetIPPInfo(DRVDEVMODE* pdm, DWORD handle, PLONG page, PLONG tray, PLONG kind,
                                      PLONG count) STDCALL_NAME(_OEMGetIPPInfo, 24);
DLLEXPORT DWORD WINAPI _OEMBidiGetPrinterData(DRVDEVMODE* pdm, LPVOID value) STDCALL_NAME(_OEMBidiGetPrinterData, 8);
DLLEXPORT LONG WINAPI _OEMReadFontSubs(LPVOID a, LPVOID b, LPVOID c) STDCALL_NAME(_OEMReadFontSubs, 12);
DLLEXPORT LONG WINAPI _OEMWriteFontSubs(LPVOID a, LPVOID b, LPVOID c, LPVOID d) STDCALL_NAME(_OEMWriteFontSubs, 16);
DLLEXPORT LONG WINAPI _OEMGetDiskFontList(LPVOID a, LPVOID b, LPVOID c, LPVOID d) STDCALL_NAME(_OEMGetDiskFontList, 16);
// *table receives a table handle for the printer (TRUE), or 0.
DLLEXPORT BOOL WINAPI _OEMEnable(LPCWSTR printerName, HFTAB* table) STDCALL_NAME(_OEMEnable, 8);
// Releases *table by force and clears it.
DLLEXPORT BOOL WINAPI _OEMDisable(HFTAB* table) STDCALL_NAME(_OEMDisable, 4);
