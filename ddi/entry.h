// NarvoIfc's printer-interface entry points and the DEVMODE merge and
// conversion they share: the working record built from an application's
// DEVMODE and the printer's defaults, the conversions between DEVMODE
// versions, the property sheets, the printer events and the device
// capabilities.
#pragma once

#include "compstui.h"
#include "config/devmode.h"
#include "config/oem.h"
#include "dllexport.h"
#include "winspool.h"

// ---- merge ------------------------------------------------------------------------------
// A new working record (free it with ENV_FreeDevmode): the printer's
// defaults with the input's settings merged in; NULL without defaults or
// when a foreign input cannot be converted.
DRVDEVMODE* GetDM(HANDLE hPrinter, const DEVMODEW* input, LPCWSTR printerName);
// Both records are driver records of the same model whose custom data (if
// any) follows their private part.
void MergeEnvironment(DRVDEVMODE* target, DRVDEVMODE* input);
void MergePaperSizeFields(DRVDEVMODE* target, const DRVDEVMODE* input, DWORD fields);
BOOL RoughlyEqual(LONG a, LONG b, LONG tolerance);
void SetResolutionIndex(DRVDEVMODE* target, const DRVDEVMODE* input);

// ---- conversion --------------------------------------------------------------------------
#define CDM_CONVERT 1
#define CDM_CONVERT351 2
#define CDM_DRIVER_DEFAULT 4

// 0x320, 0x400 or 0x401 by the public size, else the record's own
// dmSpecVersion; 0 for a null record.
WORD CheckDevmodeVersion(const DEVMODEW* pdm);
// Bytes copied, or -1 when either record cannot be converted.
LONG ConvertDevmode(const DEVMODEW* source, DEVMODEW* destination);
// Writes the source out in the reference's version (the source's whole size
// without a reference). capacity is the number of bytes the destination
// offers; a record that does not fit is not written (FALSE,
// ERROR_INSUFFICIENT_BUFFER).
BOOL ConvertDevmodeOut(const DEVMODEW* source, const DEVMODEW* reference, DEVMODEW* destination, DWORD capacity);
// 1 done, 0 failed (last error set), 2 for the caller to copy the printer's
// default (mode 4) or for a mode that is none of the three.
int CommonDrvConvertDevmode(LPCWSTR printerName, const DEVMODEW* input, DEVMODEW* output, LONG* size, DWORD mode);

// ---- property sheets -------------------------------------------------------------------------
// fMode bits of a document sheet.
#ifndef DM_UPDATE
#define DM_UPDATE 1u
#define DM_COPY 2u
#define DM_PROMPT 4u
#define DM_MODIFY 8u
#endif
#define DM_USER_DEFAULT 0x40u

// 4 when the call edits the printer's defaults, else 0.
DWORD GetEntryType(const DOCUMENTPROPERTYHEADER* header);
LONG SimpleDocumentProperties(PDOCUMENTPROPERTYHEADER header);
BOOL AddPropertyPages(DRVDEVMODE* pdm, LPCWSTR name, HANDLE hSheet, PFNCOMPROPSHEET callback, DWORD reason);
BOOL AddDevicePropertyPages(DRVDEVMODE* pdm, LPCWSTR name, HANDLE hSheet, PFNCOMPROPSHEET callback);

DLLEXPORT LONG WINAPI DrvDocumentPropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam);
DLLEXPORT LONG WINAPI DrvDevicePropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam);

// ---- conversion, print checks, events, upgrade --------------------------------------------
typedef struct _DEVQUERYPRINT_INFO {
    WORD cbSize;
    WORD Level;
    HANDLE hPrinter;
    DEVMODEW* pDevMode;
    LPWSTR pszErrorStr;
    DWORD cchErrorStr;
    DWORD cchNeeded;
} DEVQUERYPRINT_INFO, *PDEVQUERYPRINT_INFO;

typedef struct _DRIVER_UPGRADE_INFO_1 {
    LPWSTR pPrinterName;
    LPWSTR pOldDriverDirectory;
} DRIVER_UPGRADE_INFO_1, *PDRIVER_UPGRADE_INFO_1;

#define PRINTER_EVENT_ADD_CONNECTION 1
#define PRINTER_EVENT_DELETE_CONNECTION 2
#define PRINTER_EVENT_INITIALIZE 3
#define PRINTER_EVENT_DELETE 4
#define PRINTER_EVENT_CACHE_REFRESH 5

DLLEXPORT BOOL WINAPI DrvConvertDevMode(LPWSTR printerName, DEVMODEW* input, DEVMODEW* output, LONG* size,
                                        DWORD mode);
DLLEXPORT BOOL WINAPI DevQueryPrintEx(PDEVQUERYPRINT_INFO info);
DLLEXPORT BOOL WINAPI DrvPrinterEvent(LPWSTR printerName, int event, DWORD flags, LPARAM lParam);
DLLEXPORT BOOL WINAPI DrvUpgradePrinter(DWORD level, LPBYTE info);

BOOL AddPrinterForms(DRVDEVMODE* pdm, HANDLE hPrinter);
BOOL FormsAlreadyPresent(DRVDEVMODE* pdm, HANDLE hPrinter);
BOOL MarkFormsPresent(DRVDEVMODE* pdm, HANDLE hPrinter);

// ---- device capabilities ------------------------------------------------------------------
#define DC_FIELDS 1
#define DC_PAPERS 2
#define DC_PAPERSIZE 3
#define DC_MINEXTENT 4
#define DC_MAXEXTENT 5
#define DC_BINS 6
#define DC_DUPLEX 7
#define DC_SIZE 8
#define DC_EXTRA 9
#define DC_VERSION 10
#define DC_DRIVER 11
#define DC_BINNAMES 12
#define DC_ENUMRESOLUTIONS 13
#define DC_FILEDEPENDENCIES 14
#define DC_TRUETYPE 15
#define DC_PAPERNAMES 16
#define DC_ORIENTATION 17
#define DC_COPIES 18
#define DC_BINADJUST 19
#define DC_EMF_COMPLIANT 20
#define DC_DATATYPE_PRODUCED 21
#define DC_COLLATE 22
#define DC_MANUFACTURER 23
#define DC_MODEL 24
#define DC_PERSONALITY 25
#define DC_PRINTRATE 26
#define DC_PRINTRATEUNIT 27
#define DC_PRINTERMEM 28
#define DC_MEDIAREADY 29
#define DC_STAPLE 30
#define DC_PRINTRATEPPM 31
#define DC_COLORDEVICE 32
#define DC_NUP 33
#define DCTT_DOWNLOAD 1
#define DCTT_SUBDEV 4
#define PRINTRATEUNIT_PPM 1

DLLEXPORT DWORD WINAPI DrvDeviceCapabilities(HANDLE hPrinter, LPWSTR deviceName, WORD capability, LPVOID output,
                                             DEVMODEW* pdm);
DWORD CalcMinMaxExtent(DRVDEVMODE* pdm, HANDLE hPrinter, WORD capability);
LONG GetNupList(DRVDEVMODE* pdm, LPVOID output);
LONG GetPagesPerMinute(DRVDEVMODE* pdm);
LONG GetPersonality(DRVDEVMODE* pdm, LPVOID output);
