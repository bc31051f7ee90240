// The font substitution table: the host's TrueType families paired with the
// printer-resident faces that may print in their place, and the session API
// through which a plug-in shows and edits the pairs. The pairs are kept in
// the printer's INI file ([SubFontCount], [SubFonts]) and in the printer
// data "TTSubstTable", which the graphics library reads when it prints
// text. NarvoIfc and NarvoSpl compile and export it.
#pragma once

#include "config/devmode.h"
#include "config/drvlib.h"
#include "dllexport.h"
#include "wingdi.h"

// ---- the table (one per process) ------------------------------------------------------------------
#define FS_FACECHARS 32  // a face name slot, terminator included

// One host TrueType family; deviceIndex is its substitute's index in the
// sorted device list, -1 for none.
typedef struct _FSHOSTENTRY {
    WCHAR face[FS_FACECHARS];
    INT deviceIndex;
    INT reserved;
} FSHOSTENTRY;
static_assert(sizeof(FSHOSTENTRY) == 72);
static_assert(offsetof(FSHOSTENTRY, deviceIndex) == 64);

// One device face; the metrics stay zero (the list comes from the face
// table, not from enumeration).
typedef struct _FSDEVICEENTRY {
    WCHAR face[FS_FACECHARS];
    TEXTMETRICW metrics;
} FSDEVICEENTRY;
static_assert(sizeof(FSDEVICEENTRY) == 124);

// The process-wide table, a moveable zero-filled block (hFontSubs). The
// pending block exists only while the stored pairs are being applied.
typedef struct _FONTSUBTABLE {
    INT hostCount;
    HGLOBAL hHosts;
    INT deviceCount;
    HGLOBAL hDevices;
    INT storedCount;
    HGLOBAL hPending;
    INT reserved;
} FONTSUBTABLE;

extern HGLOBAL hFontSubs;

// The table, also stored in the record's fontSubTable; NULL for a record
// whose font mapping is Suppress, or when it cannot be built (no device
// faces for the printer's resident-font count, no host TrueType family, no
// memory). Once built it is the table of every record of the process.
HGLOBAL LoadFontSubTable(DRVDEVMODE* pdm);
// Frees the table; clears hFontSubs and, for a record, its fontSubTable.
void FreeFontSubTable(DRVDEVMODE* pdm);
// The host count; loads the table when the record has none (0 when it
// cannot be loaded). Each host face goes into a 32-WCHAR slot of names and
// its device index into indices (either may be NULL).
INT GetHostFontList(DRVDEVMODE* pdm, LPWSTR names, INT* indices, LPVOID reserved);
// The device count of the record's table (0 when it has none); the faces
// into 32-WCHAR slots of names (may be NULL).
INT GetDeviceFontList(DRVDEVMODE* pdm, LPWSTR names);
// list holds one device index per host face, each -1 or a device entry.
// Stores them in the table and writes the stored lists; the number of
// pairs written. 0 for a null record, list or table, and for a list with an
// index outside the device list (nothing is changed then).
INT UpdateFontSubList(DRVDEVMODE* pdm, const INT* list);
// The default substitute of every host face into list (one int per host
// face), also set in the table; the number of host faces matched.
INT DefaultFontSubList(DRVDEVMODE* pdm, INT* list);
// 1 when the device name is the host name ignoring case; a host name of 32
// characters (cut at the field) matches every device name it begins.
BOOL FontNamesMatch(LPCWSTR host, LPCWSTR device);

// ---- steps, reached by the tests ---------------------------------------------------------------------
// One row of the device face table; only the first row of each family is
// read.
typedef struct _FT_FACEROW {
    BYTE pitchAndFamily;  // 0x10 roman, 0x20 swiss, 0x30 modern, 0x40 script, 0 don't care
    BYTE reserved;
    WORD family;          // 1 to 30, ascending
    INT fontSet;          // 1, 2 or 3
    LPCWSTR face;
} FT_FACEROW;
constexpr int FT_NumFaces = 84;
extern const FT_FACEROW FT_FaceTable[FT_NumFaces];

// 12 resident fonts -> 1, 45 -> 2, 80 -> 3, else 0.
INT GetBaseFontGroup(DWORD romFonts);
BOOL GroupInBase(INT fontSet, INT group);
// The families of the group, in order from family 1 to the first one
// outside it; the faces into up to capacity entries.
INT NT_CountDeviceFamilies(INT group);
INT NT_FindDevFaceNames(INT group, FSDEVICEENTRY* entries, INT capacity);

// Sorts count entries of size bytes in place (compare(a, b) < 0: a first).
typedef int (*FS_COMPARE)(const void* a, const void* b);
void FS_qsort(void* base, INT count, INT size, FS_COMPARE compare);
// lstrcmpiW of the entries' face names (host and device entries both begin
// with the face).
int FontCompare(const void* a, const void* b);

// The enumeration over the printer's font families.
enum {
    FS_COUNTHOSTS = 0,  // count the TrueType families
    FS_FILLHOSTS = 1,   // fill the host entries, at most hostCount
    FS_DEFAULTS = 2,    // give each enumerated host entry its default substitute
};
typedef struct _FSENUM {
    INT mode;
    DRVDEVMODE* pdm;
    FSHOSTENTRY* hosts;
    FSDEVICEENTRY* devices;
    INT hostCount;
    INT deviceCount;
    INT running;
} FSENUM;
int CALLBACK HostFontEnumerator(const LOGFONTW* logFont, const TEXTMETRICW* metrics, DWORD fontType,
                                LPARAM context);
// Enumerates the families of the record's printer into the context; the
// running count, 0 when there is no device context.
INT FS_Enumerate(FSENUM* context);

// ---- the session API (exported under their plain names) ---------------------------------------------
// Result codes.
enum {
    FSUB_OK = 0,
    FSUB_BADLISTTYPE = 1,
    FSUB_NODEVICECOUNT = 2,
    FSUB_NOHOSTCOUNT = 3,
    FSUB_NOCOUNTS = 4,
    FSUB_NONAMES = 5,
    FSUB_NOINDICES = 6,
    FSUB_NOTOPEN = 9,
    FSUB_ALREADYOPEN = 10,
    FSUB_BADMODE = 11,
    FSUB_BADDEVICE = 12,
    FSUB_BADHOST = 13,
    FSUB_BADRECORD = 14,
    FSUB_NOSUBSTITUTE = 15,
};
// List types of DDIGetSubstitutionFontList.
enum {
    FSLIST_HOSTCOUNT = 1,
    FSLIST_DEVICECOUNT = 2,
    FSLIST_COUNTS = 3,
    FSLIST_HOSTNAMES = 4,
    FSLIST_DEVICENAMES = 8,
    FSLIST_INDICES = 16,
    FSLIST_ALL = 28,
};
// Close modes.
enum { FSCLOSE_COMMIT = 0, FSCLOSE_DISCARD = 1 };

DLLEXPORT LONG WINAPI DDIOpenFontSubstitutions(DRVDEVMODE* pdm);
DLLEXPORT LONG WINAPI DDICloseFontSubstitutions(DRVDEVMODE* pdm, DWORD mode);
DLLEXPORT LONG WINAPI DDIGetSubstitutionFontList(DRVDEVMODE* pdm, DWORD type, LPWSTR deviceNames,
                                                 SHORT* deviceCount, LPWSTR hostNames, SHORT* hostCount,
                                                 INT* indices);
DLLEXPORT LONG WINAPI DDIGetSubstitutionFont(DRVDEVMODE* pdm, LPCWSTR host, LPWSTR device);
DLLEXPORT LONG WINAPI DDISetSubstitutionFont(DRVDEVMODE* pdm, LPCWSTR host, LPCWSTR device);
DLLEXPORT LONG WINAPI DDISetDefaultFontSubstitution(DRVDEVMODE* pdm);

// ---- a locked block for the length of a scope ---------------------------------------------------------
template <typename T>
struct FSHeld {
    HGLOBAL h = 0;
    T* p = nullptr;
    explicit FSHeld(HGLOBAL block) {
        if (block && (p = static_cast<T*>(GlobalLock(block))) != nullptr) h = block;
    }
    ~FSHeld() {
        if (h) GlobalUnlock(h);
    }
    FSHeld(const FSHeld&) = delete;
    FSHeld& operator=(const FSHeld&) = delete;
    // Whole entries of T the block holds.
    INT capacity() const { return h ? (INT)(GlobalSize(h) / sizeof(T)) : 0; }
    explicit operator bool() const { return p != nullptr; }
};
