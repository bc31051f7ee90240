// The font substitution table: host families from the printer's device
// context, device faces from the face table chosen by the printer's number
// of resident fonts, pairs from the printer's INI file (or by name when it
// holds none), written back to the INI file and to "TTSubstTable".
#include "ddi/fontsub.h"

#include <algorithm>
#include <cstring>

#include "config/modelcache.h"
#include "config/oem.h"

// Set once LoadFontSubTable has built the whole table and cleared by FreeFontSubTable. Records
// carry a copy of this handle, and tableOf compares the two before the copy is used.
HGLOBAL hFontSubs = 0;

namespace {

// An array type, so a const FSNAME* steps one whole 32-character slot at a time and a block of n
// names is plain indexed memory.
typedef WCHAR FSNAME[FS_FACECHARS];

// ProfileWriteSubs and ReadSubsTable must use the same names, or stored pairs would not be found
// again.
const WCHAR kCountSection[] = u"SubFontCount";
const WCHAR kCountKey[] = u"Count";
const WCHAR kPairSection[] = u"SubFonts";

// The writer's own access record: full access, so that printer data may be
// written.
PRINTER_DEFAULTSW TTSubstDefaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};

// At most 31 characters and the terminator, the rest of the slot zero.
void copyFace(WCHAR* slot, LPCWSTR face) {
    // lstrcpynW leaves whatever follows the terminator, so the slot is cleared first. A null face
    // leaves an empty string.
    std::memset(slot, 0, FS_FACECHARS * sizeof(WCHAR));
    if (face) lstrcpynW(slot, face, FS_FACECHARS);
}

// An empty list gets no block, so callers with a count of 0 must test the count before they take a
// null handle for a memory failure. The product is formed in SIZE_T, not in INT.
HGLOBAL allocEntries(INT count, SIZE_T size) {
    if (count <= 0) return 0;
    return GlobalAlloc(GHND, (SIZE_T)count * size);
}

void freeSlot(HGLOBAL* h) {
    if (*h) GlobalFree(*h);
    *h = 0;
}

void freeTable(HGLOBAL table) {
    if (!table) return;
    {
        // The inner scope ends the lock before the table itself is freed below. A half-built table
        // can be passed here too, since freeSlot skips handles that are still zero.
        FSHeld<FONTSUBTABLE> t(table);
        if (t) {
            freeSlot(&t.p->hHosts);
            freeSlot(&t.p->hDevices);
            freeSlot(&t.p->hPending);
        }
    }
    GlobalFree(table);
}

// The record's table: only the one this process holds now. A record that
// names an older table (freed since) has none.
HGLOBAL tableOf(const DRVDEVMODE* pdm) {
    return pdm && pdm->fontSubTable && pdm->fontSubTable == hFontSubs ? hFontSubs : 0;
}

bool printerName(const DRVDEVMODE* pdm, WCHAR* name) { return ENV_GetDeviceName(pdm, name, MAX_PATH) != FALSE; }

// The host entry whose face equals face ignoring case; -1 when the family
// is not installed (any more).
INT StillInstalled(LPCWSTR face, const FSHOSTENTRY* hosts, INT hostCount) {
    for (INT i = 0; i < hostCount; i++)
        if (lstrcmpiW(hosts[i].face, face) == 0) return i;
    return -1;
}

// ---- the stored lists --------------------------------------------------------------------------------

// 1 when written; -1 for missing lists.
INT ProfileWriteSubs(DRVDEVMODE* pdm, INT n, const FSNAME* hosts, const FSNAME* devices) {
    WCHAR name[MAX_PATH];
    // 0 here means that the printer's name could not be had and nothing was written.
    if (!printerName(pdm, name)) return 0;
    // The count is written even when it is 0. ReadSubsTable tells a stored 0 (no substitutes
    // wanted) from a missing Count, which would bring the name-matched defaults back.
    DRVINI_PutDevProfileInt(name, kCountSection, kCountKey, n);
    DRVINI_PutDevProfileString(name, kPairSection, nullptr, nullptr);
    if (n == 0) return 1;
    // With pairs to write both blocks are needed; the null pointers of an empty list have already
    // left through the line above.
    if (!hosts || !devices) return -1;
    // The host face is the key and the device face its value, the layout ReadSubsTable walks.
    for (INT i = 0; i < n; i++) DRVINI_PutDevProfileString(name, kPairSection, hosts[i], devices[i]);
    return 1;
}

BOOL SaveTrueTypeSubstTable(HANDLE hPrinter, const TTSUBSTENTRY* rows, INT n) {
    WCHAR name[MAX_PATH];
    HANDLE hWrite = 0;
    // The caller's handle serves just to find the printer's name; the write goes through a second
    // handle opened with the access record above.
    if (!GetPrinterName(hPrinter, name, MAX_PATH) || !OpenPrinterW(name, &hWrite, &TTSubstDefaults)) return FALSE;
    // An empty table is stored as zero bytes, and this byte gives that write a valid address,
    // since rows is null then.
    static const BYTE none = 0;
    const BYTE* data = n ? reinterpret_cast<const BYTE*>(rows) : &none;
    BOOL ok = SavePrinterDataToRegistry(hWrite, data, (DWORD)n * sizeof(TTSUBSTENTRY), REGKEY_TTSUBSTTABLE);
    ClosePrinter(hWrite);
    return ok;
}

BOOL NT_WriteSubsToReg(HANDLE hPrinter, INT n, const FSNAME* hosts, const FSNAME* devices) {
    HGLOBAL h = allocEntries(n, sizeof(TTSUBSTENTRY));
    BOOL ok = FALSE;
    {
        FSHeld<TTSUBSTENTRY> rows(h);
        // For n == 0 there is no block and rows is false, yet the write must still happen so that
        // an emptied list replaces the rows stored earlier.
        if (n == 0 || rows) {
            for (INT i = 0; i < n; i++) {
                copyFace(rows.p[i].hostFace, hosts[i]);
                copyFace(rows.p[i].deviceFace, devices[i]);
            }
            ok = SaveTrueTypeSubstTable(hPrinter, rows.p, n);
        }
    }
    freeSlot(&h);
    return ok;
}

// Both stored lists, in host order, of every host face with a substitute.
// Failed writes are not reported: the answer is the number of pairs (0
// when the lists cannot be built).
INT FS_WriteSubsTable(DRVDEVMODE* pdm, const FSHOSTENTRY* hosts, INT hostCount, const FSDEVICEENTRY* devices,
                      INT deviceCount) {
    // First pass: count the hosts with a usable index, to size the name blocks. The test must stay
    // the same as the one in the copying loop.
    INT n = 0;
    for (INT i = 0; i < hostCount; i++)
        if (hosts[i].deviceIndex >= 0 && hosts[i].deviceIndex < deviceCount) n++;
    HGLOBAL hHostNames = allocEntries(n, sizeof(FSNAME)), hDeviceNames = allocEntries(n, sizeof(FSNAME));
    INT answer = 0;
    {
        FSHeld<FSNAME> hostNames(hHostNames), deviceNames(hDeviceNames);
        if (n == 0 || (hostNames && deviceNames)) {
            // i walks the hosts and k the output slots. With device indices 2, -1, 0 and three
            // device faces, n is 2: host 0 goes to slot 0, host 1 is passed over and host 2 goes
            // to slot 1.
            for (INT i = 0, k = 0; i < hostCount && k < n; i++) {
                INT d = hosts[i].deviceIndex;
                if (d < 0 || d >= deviceCount) continue;
                copyFace(hostNames.p[k], hosts[i].face);
                copyFace(deviceNames.p[k], devices[d].face);
                k++;
            }
            // The plug-in may keep the pairs itself; this system's plug-ins
            // do not (-1), so the INI file holds them.
            if (_OEMWriteFontSubs(pdm, (LPVOID)(INT_PTR)n, hostNames.p, deviceNames.p) == -1)
                ProfileWriteSubs(pdm, n, hostNames.p, deviceNames.p);
            // The printer data is written whether the plug-in or the INI file took the pairs. The
            // answer does not depend on its success.
            NT_WriteSubsToReg(pdm->hPrinter, n, hostNames.p, deviceNames.p);
            answer = n;
        }
    }
    freeSlot(&hHostNames);
    freeSlot(&hDeviceNames);
    return answer;
}

// A list is taken only whole: every index -1 or a device entry.
INT FS_UpdateFontSubList(DRVDEVMODE* pdm, FONTSUBTABLE* table, const INT* list) {
    if (!list) return 0;
    // The caller may already hold these blocks. Locks on a moveable block are counted, so the
    // nested lock yields the same address and its release leaves the outer one in force.
    FSHeld<FSHOSTENTRY> hosts(table->hHosts);
    FSHeld<FSDEVICEENTRY> devices(table->hDevices);
    const INT hostCount = hosts ? table->hostCount : 0;
    // If the device block cannot be locked the count is 0, so an index of 0 or more is refused
    // below.
    const INT deviceCount = devices ? table->deviceCount : 0;
    // The whole list is checked before the first entry changes, so a refused list leaves the table
    // as it was. The list must hold hostCount integers; with 17 device faces, the accepted values
    // are -1 to 16.
    for (INT i = 0; i < hostCount; i++)
        if (list[i] < -1 || list[i] >= deviceCount) return 0;
    for (INT i = 0; i < hostCount; i++) hosts.p[i].deviceIndex = list[i];
    return FS_WriteSubsTable(pdm, hosts.p, hostCount, devices.p, deviceCount);
}

INT FS_DefaultFontSubList(DRVDEVMODE* pdm, FONTSUBTABLE* table, INT* list) {
    FSHeld<FSHOSTENTRY> hosts(table->hHosts);
    FSHeld<FSDEVICEENTRY> devices(table->hDevices);
    if (!hosts || !devices) return 0;
    // The enumeration callback writes the defaults straight into the locked host entries; running
    // starts at 0, which is the answer if no device context can be made.
    FSENUM ctx{FS_DEFAULTS, pdm, hosts.p, devices.p, table->hostCount, table->deviceCount, 0};
    FS_Enumerate(&ctx);
    // The list is copied from the table, so a host the enumeration did not meet reports the index
    // it already had.
    for (INT i = 0; list && i < table->hostCount; i++) list[i] = hosts.p[i].deviceIndex;
    return ctx.running;
}

// A printer whose INI file has no Count gets the name-matched defaults,
// written at once.
INT InitSubsTable(DRVDEVMODE* pdm, FONTSUBTABLE* table) {
    HGLOBAL h = allocEntries(table->hostCount, sizeof(INT));
    INT written = 0;
    {
        FSHeld<INT> list(h);
        if (!list) return 0;
        FS_DefaultFontSubList(pdm, table, list.p);
        // The defaults are already in the table; passing them through the update also writes the
        // stored lists. If no name matched, this stores a Count of 0, and the next load does not
        // try the defaults again.
        written = FS_UpdateFontSubList(pdm, table, list.p);
    }
    freeSlot(&h);
    return written;
}

// The stored pairs as pending entries: the host face named by each key and
// the device entry its value names. The INI file's Count is not trusted
// beyond the number of host faces, which bounds every block here.
INT ReadSubsTable(DRVDEVMODE* pdm, FONTSUBTABLE* table) {
    // An answer other than -1 from the plug-in ends the reading here, with no pending pairs for
    // the caller to apply.
    if (_OEMReadFontSubs(pdm, table, nullptr) != -1) return 0;
    WCHAR name[MAX_PATH];
    if (!printerName(pdm, name)) return 0;
    // The default of -1 marks a missing Count, which must stay distinct from a stored 0.
    INT count = DRVINI_GetDevProfileInt(name, kCountSection, kCountKey, -1);
    if (count == 0) return 0;
    // The defaults just written are read back below like pairs stored earlier, so both cases share
    // one path.
    if (count == -1) count = InitSubsTable(pdm, table);
    if (count <= 0) return 0;
    if (count > table->hostCount) count = table->hostCount;
    table->storedCount = count;

    FSHeld<FSDEVICEENTRY> devices(table->hDevices);
    if (!devices) return 0;
    // Room for count keys of up to 31 characters, each with its terminator, plus the end of the
    // list: 3 pairs give 3 * 32 + 2 = 98 characters.
    const SIZE_T keyChars = (SIZE_T)count * FS_FACECHARS + 2;
    HGLOBAL hKeys = GlobalAlloc(GHND, keyChars * sizeof(WCHAR));
    table->hPending = allocEntries(count, sizeof(FSHOSTENTRY));
    {
        FSHeld<WCHAR> keys(hKeys);
        FSHeld<FSHOSTENTRY> pending(table->hPending);
        if (!keys || !pending) {
            count = 0;
        } else {
            // A null key asks for the section's key names, which the loop below walks as
            // zero-terminated strings one after another, up to an empty one.
            DRVINI_GetDevProfileString(name, kPairSection, nullptr, u"", keys.p, (int)keyChars);
            const WCHAR* key = keys.p;
            for (INT i = 0; i < count; i++) {
                WCHAR value[FS_FACECHARS] = {0};
                if (*key) DRVINI_GetDevProfileString(name, kPairSection, key, u"", value, FS_FACECHARS);
                // A value that names no current device face leaves its pending entry zero-filled;
                // ApplyFontSubs skips such an entry by its empty face.
                for (INT d = 0; value[0] && d < table->deviceCount; d++) {
                    if (lstrcmpiW(devices.p[d].face, value) != 0) continue;
                    copyFace(pending.p[i].face, key);
                    pending.p[i].deviceIndex = d;
                    break;
                }
                // At the empty string that ends the list the pointer stays put, so when Count
                // exceeds the keys present the remaining rounds do nothing.
                if (*key) key += lstrlenW(key) + 1;
            }
        }
    }
    freeSlot(&hKeys);
    // Reached with 0 when a block could not be had. Otherwise the pending block stays in the table
    // for ApplyFontSubs.
    if (count == 0) freeSlot(&table->hPending);
    return count;
}

// Each pending pair goes to its host face when the family is still
// installed; the pending block goes.
void ApplyFontSubs(FONTSUBTABLE* table, FSHOSTENTRY* hosts) {
    {
        FSHeld<FSHOSTENTRY> pending(table->hPending);
        // The loop is bounded by the block's real size as well as by the stored count.
        const INT n = pending ? std::min(table->storedCount, pending.capacity()) : 0;
        for (INT i = 0; i < n; i++) {
            if (!pending.p[i].face[0]) continue;
            INT k = StillInstalled(pending.p[i].face, hosts, table->hostCount);
            // Hosts without a pending pair keep their index; of two pairs for one host, the later
            // one stands.
            if (k >= 0) hosts[k].deviceIndex = pending.p[i].deviceIndex;
        }
    }
    freeSlot(&table->hPending);
}

// Builds the lists of a new table; FALSE when either is empty or memory is
// short.
BOOL buildTable(DRVDEVMODE* pdm, FONTSUBTABLE* t) {
    // The printer's resident-font count selects a group. Group 0 has no families, so the build
    // fails on the next test.
    const INT group = GetBaseFontGroup(CfgGetROMFontCount(pdm));
    t->deviceCount = NT_CountDeviceFamilies(group);
    // On this and the later failures, blocks already allocated stay in the table's handles, and
    // LoadFontSubTable frees them through freeTable.
    if (t->deviceCount <= 0 || !(t->hDevices = allocEntries(t->deviceCount, sizeof(FSDEVICEENTRY)))) return FALSE;
    {
        FSHeld<FSDEVICEENTRY> devices(t->hDevices);
        if (!devices) return FALSE;
        NT_FindDevFaceNames(group, devices.p, t->deviceCount);
        // Device indices are positions in the sorted list, so the sort must come before any pair
        // is matched or read.
        FS_qsort(devices.p, t->deviceCount, sizeof(FSDEVICEENTRY), FontCompare);
    }

    FSENUM count{FS_COUNTHOSTS, pdm, nullptr, nullptr, 0, 0, 0};
    const INT counted = FS_Enumerate(&count);
    if (counted <= 0 || !(t->hHosts = allocEntries(counted, sizeof(FSHOSTENTRY)))) return FALSE;
    FSHeld<FSHOSTENTRY> hosts(t->hHosts);
    if (!hosts) return FALSE;
    FSENUM fill{FS_FILLHOSTS, pdm, hosts.p, nullptr, counted, 0, 0};
    FS_Enumerate(&fill);
    // The two enumerations can differ. If 10 families were counted and 8 filled, hostCount becomes
    // 8 and the two empty entries stay out of the sort and the lists.
    t->hostCount = fill.running < counted ? fill.running : counted;
    // Sorting moves whole entries, index included. hostCount and the order must be settled before
    // ReadSubsTable, which may build and store the defaults from this list.
    FS_qsort(hosts.p, t->hostCount, sizeof(FSHOSTENTRY), FontCompare);

    if (ReadSubsTable(pdm, t) > 0) ApplyFontSubs(t, hosts.p);
    freeSlot(&t->hPending);
    return TRUE;
}

}  // namespace

// ---- the device face table -------------------------------------------------------------------------------

const FT_FACEROW FT_FaceTable[FT_NumFaces] = {
    {0x10, 0, 1, 1, u"CG Times"},
    {0x10, 0, 1, 1, u"CG Times (WN)"},
    {0x10, 0, 1, 1, u"CG Times (W1)"},
    {0x10, 0, 1, 1, u"CG Times (US)"},
    {0x10, 0, 1, 1, u"CG Times (R8)"},
    {0x10, 0, 1, 1, u"CG Times (E1)"},
    {0x20, 0, 2, 1, u"Univers"},
    {0x20, 0, 2, 1, u"Univers (WN)"},
    {0x20, 0, 2, 1, u"Univers (W1)"},
    {0x20, 0, 2, 1, u"Swiss"},
    {0x20, 0, 2, 1, u"MS Sans Serif"},
    {0x30, 0, 3, 1, u"Courier"},
    {0x30, 0, 3, 1, u"Courier (WN)"},
    {0x30, 0, 3, 1, u"Courier (W1)"},
    {0x20, 0, 4, 2, u"Univers Condensed"},
    {0x20, 0, 4, 2, u"Univers Cd (WN)"},
    {0x20, 0, 4, 2, u"Univers Cd (W1)"},
    {0x20, 0, 5, 2, u"Antique Olive"},
    {0x20, 0, 5, 2, u"Antique Olv (WN)"},
    {0x20, 0, 5, 2, u"Antique Olv (W1)"},
    {0x20, 0, 6, 2, u"Albertus Medium"},
    {0x20, 0, 6, 2, u"Albertus"},
    {0x20, 0, 6, 2, u"Albertus (WN)"},
    {0x20, 0, 6, 2, u"Albertus (W1)"},
    {0x20, 0, 7, 2, u"Albertus Extra Bold"},
    {0x20, 0, 7, 2, u"Albertus Xb"},
    {0x20, 0, 7, 2, u"Albertus Xb (WN)"},
    {0x20, 0, 7, 2, u"Albertus Xb (W1)"},
    {0x10, 0, 8, 2, u"Clarendon Condensed"},
    {0x10, 0, 8, 2, u"Clarendon Cd (WN)"},
    {0x10, 0, 8, 2, u"Clarendon Condensed Bold"},
    {0x10, 0, 8, 2, u"Clarendon Cd (W1)"},
    {0x40, 0, 9, 2, u"Coronet"},
    {0x40, 0, 9, 2, u"Coronet (WN)"},
    {0x40, 0, 9, 2, u"Coronet (W1)"},
    {0x10, 0, 10, 2, u"Garamond"},
    {0x10, 0, 10, 2, u"Garmond (WN)"},
    {0x10, 0, 10, 2, u"Garmond (W1)"},
    {0x10, 0, 10, 2, u"ITC Garamond"},
    {0x10, 0, 10, 2, u"Garamond (US)"},
    {0x10, 0, 10, 2, u"Garamond (R8)"},
    {0x10, 0, 10, 2, u"Garamond (E1)"},
    {0x10, 0, 10, 2, u"AGaramond"},
    {0x30, 0, 11, 2, u"Letter Gothic"},
    {0x30, 0, 11, 2, u"Letter Gothic (WN)"},
    {0x30, 0, 11, 2, u"LetterGothic"},
    {0x30, 0, 11, 2, u"Letter Gothic (W1)"},
    {0x40, 0, 12, 2, u"Marigold"},
    {0x40, 0, 12, 2, u"Marigold (WN)"},
    {0x40, 0, 12, 2, u"Marigold (W1)"},
    {0x20, 0, 13, 2, u"CG Omega"},
    {0x20, 0, 13, 2, u"CG Omega (WN)"},
    {0x20, 0, 13, 2, u"CG Omega (W1)"},
    {0x20, 0, 14, 2, u"Arial"},
    {0x20, 0, 14, 2, u"M Arial (WN)"},
    {0x10, 0, 15, 2, u"Symbol"},
    {0x10, 0, 15, 2, u"M Symbol (UD)"},
    {0x10, 0, 16, 2, u"Times New Roman"},
    {0x10, 0, 16, 2, u"M Times New (WN)"},
    {0x10, 0, 16, 2, u"Dutch"},
    {0x10, 0, 16, 2, u"MS Serif"},
    {0x10, 0, 16, 2, u"Varitimes"},
    {0x10, 0, 16, 2, u"Times New"},
    {0x20, 0, 17, 2, u"Wingdings"},
    {0x00, 0, 17, 2, u"Wingdings"},
    {0x20, 0, 17, 2, u"Wingdings (UD)"},
    {0x10, 0, 18, 3, u"Helvetica"},
    {0x10, 0, 18, 3, u"Helv"},
    {0x10, 0, 19, 3, u"Helvetica Narrow"},
    {0x10, 0, 20, 3, u"Palatino"},
    {0x10, 0, 21, 3, u"ITC Avant Garde Gothic"},
    {0x10, 0, 22, 3, u"ITC Avant Garde Gothic Demi"},
    {0x10, 0, 23, 3, u"ITC Bookman Light"},
    {0x10, 0, 24, 3, u"ITC Bookman Demi"},
    {0x10, 0, 25, 3, u"New Century Schoolbook"},
    {0x10, 0, 26, 3, u"Times"},
    {0x10, 0, 26, 3, u"Tms Rmn"},
    {0x10, 0, 26, 3, u"Times Roman"},
    {0x10, 0, 26, 3, u"TmsRmn"},
    {0x10, 0, 26, 3, u"TimesRoman"},
    {0x40, 0, 27, 3, u"ITC Zapf Chancery"},
    {0x10, 0, 28, 3, u"SymbolPS"},
    {0x10, 0, 29, 3, u"ITC Zapf Dingbats"},
    {0x30, 0, 30, 3, u"CourierPS"},
};

// The counts are matched exactly: 44 or 46 fonts give group 0, not the nearest group.
INT GetBaseFontGroup(DWORD romFonts) {
    switch (romFonts) {
    case 12: return 1;
    case 45: return 2;
    case 80: return 3;
    default: return 0;
    }
}

// Groups are cumulative: group 2 takes in font sets 1 and 2. A zero on either side never matches.
BOOL GroupInBase(INT fontSet, INT group) { return fontSet != 0 && group != 0 && fontSet <= group; }

INT NT_FindDevFaceNames(INT group, FSDEVICEENTRY* entries, INT capacity) {
    INT n = 0;
    for (const FT_FACEROW& row : FT_FaceTable) {
        // n + 1 is the next family wanted. Taking a row raises n, so further rows of that family
        // no longer match, and a family outside the group holds n still for the rest of the table.
        // Group 1 yields 3 faces (CG Times, Univers, Courier), group 2 yields 17 and group 3 all
        // 30.
        if (row.family != n + 1 || !GroupInBase(row.fontSet, group)) continue;
        // Counting goes on past capacity or with null entries, which is how NT_CountDeviceFamilies
        // gets its number.
        if (entries && n < capacity) copyFace(entries[n].face, row.face);
        n++;
    }
    return n;
}

INT NT_CountDeviceFamilies(INT group) { return NT_FindDevFaceNames(group, nullptr, 0); }

// ---- sorting -----------------------------------------------------------------------------------------------

int FontCompare(const void* a, const void* b) {
    // The entry pointer serves as the string pointer, so face must remain the first member of both
    // entry types.
    return lstrcmpiW(static_cast<const WCHAR*>(a), static_cast<const WCHAR*>(b));
}

namespace {

// Swaps byte by byte, so entries of any size and type need no temporary block.
void swapEntries(BYTE* a, BYTE* b, INT size) {
    for (INT i = 0; i < size; i++) {
        BYTE t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

}  // namespace

// Partition around the middle entry, which is followed when a swap moves
// it; the scans stay inside the part even for a comparison that is not
// consistent.
void FS_qsort(void* base, INT count, INT size, FS_COMPARE compare) {
    if (!base || count <= 0 || size <= 0) return;
    auto* b = static_cast<BYTE*>(base);
    auto at = [&](int64_t i) { return b + i * size; };
    const int64_t last = count - 1;
    // Traced for keys 3, 1, 2: the pivot is entry 1 (key 1). hi moves down to 1, entries 0 and 1
    // swap to give 1, 3, 2, and pivot becomes 0. lo is then 1 and hi 0, so the right part 3, 2 is
    // sorted next.
    int64_t lo = 0, hi = last, pivot = count / 2;
    while (lo <= hi) {
        while (lo < last && compare(at(lo), at(pivot)) < 0) lo++;
        while (hi > 0 && compare(at(pivot), at(hi)) < 0) hi--;
        if (lo <= hi) {
            // An entry that meets itself needs no swap, but both ends must still step past it or
            // the loop would not finish.
            if (lo != hi) {
                swapEntries(at(lo), at(hi), size);
                if (pivot == lo) pivot = hi;
                else if (pivot == hi) pivot = lo;
            }
            lo++;
            hi--;
        }
    }
    // hi and lo have crossed: entries 0 to hi form the left part and lo to last the right. Parts
    // of a single entry are not sorted again.
    if (hi > 0) FS_qsort(b, (INT)(hi + 1), size, compare);
    if (lo < last) FS_qsort(at(lo), (INT)(last - lo + 1), size, compare);
}

// ---- enumeration -------------------------------------------------------------------------------------------

int CALLBACK HostFontEnumerator(const LOGFONTW* logFont, const TEXTMETRICW* metrics, DWORD fontType,
                                LPARAM context) {
    auto* ctx = reinterpret_cast<FSENUM*>(context);
    // Returning 1 continues the enumeration and 0 ends it, so fonts that are not TrueType are
    // passed over without stopping it.
    if (!ctx || !logFont || !(fontType & TRUETYPE_FONTTYPE)) return 1;
    WCHAR face[FS_FACECHARS];
    copyFace(face, logFont->lfFaceName);
    switch (ctx->mode) {
    case FS_COUNTHOSTS:
        ctx->running++;
        return 1;
    case FS_FILLHOSTS:
        // The block was sized by an earlier count; families installed since
        // then do not fit.
        if (!ctx->hosts || ctx->running >= ctx->hostCount) return 0;
        copyFace(ctx->hosts[ctx->running].face, face);
        // The block is zero-filled, and 0 would mean the first device face, so "none" has to be
        // set explicitly.
        ctx->hosts[ctx->running].deviceIndex = -1;
        ctx->running++;
        return 1;
    case FS_DEFAULTS:
        for (INT i = 0; ctx->hosts && i < ctx->hostCount; i++) {
            // An exact comparison, unlike the one for stored names: the entry's face came from
            // this same kind of enumeration.
            if (lstrcmpW(ctx->hosts[i].face, face) != 0) continue;
            // Cleared first, so that a host with no matching device face loses an earlier
            // substitute.
            ctx->hosts[i].deviceIndex = -1;
            for (INT d = 0; ctx->devices && d < ctx->deviceCount; d++) {
                if (FontNamesMatch(face, ctx->devices[d].face)) {
                    ctx->hosts[i].deviceIndex = d;
                    break;
                }
            }
            // Counts the host entry as met, whether or not a device face matched it.
            ctx->running++;
            break;
        }
        return 1;
    default: return 0;
    }
}

INT FS_Enumerate(FSENUM* context) {
    WCHAR name[MAX_PATH];
    if (!context || !printerName(context->pdm, name)) return 0;
    HDC hdc = CreateDCW(u"WINSPOOL", name, nullptr, nullptr);
    if (!hdc) return 0;
    // Reset here so that a context can be used again; the callback raises it and uses it as the
    // next free slot when filling.
    context->running = 0;
    // With a null family name, GDI calls the enumerator for one font of each family available on
    // the device context.
    EnumFontFamiliesW(hdc, nullptr, HostFontEnumerator, reinterpret_cast<LPARAM>(context));
    DeleteDC(hdc);
    return context->running;
}

// ---- the interface -------------------------------------------------------------------------------------------

BOOL FontNamesMatch(LPCWSTR host, LPCWSTR device) {
    if (!host || !device) return FALSE;
    const INT len = lstrlenW(host);
    // Single characters are compared as strings, each array keeping its terminator in the second
    // place, so that lstrcmpiW decides case.
    WCHAR a[2] = {0, 0}, b[2] = {0, 0};
    for (INT i = 0; i < len; i++) {
        if (!device[i]) return FALSE;
        a[0] = host[i];
        b[0] = device[i];
        if (lstrcmpiW(a, b) != 0) return FALSE;
    }
    // The names agree over the host's length; the device name must end there too. "Arial" matches
    // "ARIAL" but not "Arial Narrow".
    return len == FS_FACECHARS || device[len] == 0;
}

HGLOBAL LoadFontSubTable(DRVDEVMODE* pdm) {
    if (!pdm || pdm->fontMapping == FONTMAP_SUPPRESS) return 0;
    // An existing table is shared as it stands, without reading the printer's data again;
    // FreeFontSubTable must come first for a rebuild.
    if (hFontSubs) {
        pdm->fontSubTable = hFontSubs;
        return hFontSubs;
    }
    HGLOBAL h = GlobalAlloc(GHND, sizeof(FONTSUBTABLE));
    BOOL built = FALSE;
    {
        FSHeld<FONTSUBTABLE> t(h);
        // The build works on the pointer, not on hFontSubs, so an unfinished table is never
        // visible to tableOf.
        built = t && buildTable(pdm, t.p);
    }
    if (!built) {
        freeTable(h);
        hFontSubs = 0;
        pdm->fontSubTable = 0;
        return 0;
    }
    hFontSubs = h;
    pdm->fontSubTable = h;
    return h;
}

// Other records keep their old handle value, but with hFontSubs zero tableOf gives them no table.
void FreeFontSubTable(DRVDEVMODE* pdm) {
    freeTable(hFontSubs);
    hFontSubs = 0;
    if (pdm) pdm->fontSubTable = 0;
}

INT GetHostFontList(DRVDEVMODE* pdm, LPWSTR names, INT* indices, LPVOID reserved) {
    if (!pdm) return 0;
    // Unlike the other list functions, this one loads a missing table, so it can come first.
    // Calling it with null buffers gives the count needed to size them.
    HGLOBAL h = tableOf(pdm);
    if (!h) h = LoadFontSubTable(pdm);
    FSHeld<FONTSUBTABLE> t(h);
    if (!t) return 0;
    FSHeld<FSHOSTENTRY> hosts(t.p->hHosts);
    if (!hosts) return 0;
    for (INT i = 0; i < t.p->hostCount; i++) {
        if (names) copyFace(names + (SIZE_T)i * FS_FACECHARS, hosts.p[i].face);
        if (indices) indices[i] = hosts.p[i].deviceIndex;
    }
    return t.p->hostCount;
}

INT GetDeviceFontList(DRVDEVMODE* pdm, LPWSTR names) {
    // No load is attempted here: the record must already have its table, from LoadFontSubTable or
    // GetHostFontList.
    FSHeld<FONTSUBTABLE> t(tableOf(pdm));
    if (!t) return 0;
    FSHeld<FSDEVICEENTRY> devices(t.p->hDevices);
    if (!devices) return 0;
    for (INT i = 0; names && i < t.p->deviceCount; i++)
        copyFace(names + (SIZE_T)i * FS_FACECHARS, devices.p[i].face);
    return t.p->deviceCount;
}

INT UpdateFontSubList(DRVDEVMODE* pdm, const INT* list) {
    FSHeld<FONTSUBTABLE> t(tableOf(pdm));
    if (!t || !list) return 0;
    return FS_UpdateFontSubList(pdm, t.p, list);
}

// Changes the table in memory but writes nothing to the INI file or printer data; passing the
// resulting list to UpdateFontSubList does that.
INT DefaultFontSubList(DRVDEVMODE* pdm, INT* list) {
    FSHeld<FONTSUBTABLE> t(tableOf(pdm));
    if (!t) return 0;
    return FS_DefaultFontSubList(pdm, t.p, list);
}
