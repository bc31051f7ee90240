// The font substitution API: an editing session kept in the record, with
// copies of the table's lists that the caller fetches, reads and changes,
// then commits (written to both stored lists) or discards.
#include <algorithm>
#include <mutex>
#include <set>

#include "ddi/ddi.h"
#include "ddi/fontsub.h"

namespace {

// Holds a font substitution editing session in three global blocks whose handles sit in the
// record: host names, device names, and a map giving each host index its device index, or -1 for
// none. Opening sizes the blocks from the table's counts and fills only the map; the name blocks
// stay zeroed until the caller fetches the lists, and lookups search those copies. The order of
// calls is therefore open, fetch names, get or set, close. Changes touch the map alone until a
// commit or the defaults pass it to UpdateFontSubList. A locked set of host-name handles decides
// whether a record's session is live.
typedef WCHAR FSNAME[FS_FACECHARS];

// The sessions this process opened, by their host-name block. A record
// copied while its session was open carries the same handles; once either
// copy closes the session the other one no longer has it, so the blocks
// are freed once.
std::mutex g_sessionsLock;
// Built on first use; callers hold g_sessionsLock for as long as they use the set.
std::set<HGLOBAL>& sessions() {
    static std::set<HGLOBAL> s;
    return s;
}

// Resets the fields without freeing anything, so blocks the record still owns must be freed before
// this.
void clearSession(DRVDEVMODE* pdm) {
    pdm->fontSubOpen = 0;
    pdm->fontSubHostCount = 0;
    pdm->fontSubDeviceCount = 0;
    pdm->fontSubHostNames = 0;
    pdm->fontSubDeviceNames = 0;
    pdm->fontSubMap = 0;
}

// An open session of this process; a record that only carries the marks of
// one (closed through a copy, or from elsewhere) is cleared.
bool sessionOpen(DRVDEVMODE* pdm) {
    if (!pdm->fontSubOpen) return false;
    {
        std::lock_guard<std::mutex> l(g_sessionsLock);
        // The host-name handle alone identifies the session; the other two blocks live and die
        // with it.
        if (pdm->fontSubHostNames && sessions().count(pdm->fontSubHostNames)) return true;
    }
    clearSession(pdm);
    return false;
}

void endSession(DRVDEVMODE* pdm) {
    bool mine = false;
    if (pdm->fontSubHostNames) {
        std::lock_guard<std::mutex> l(g_sessionsLock);
        // The result of erase settles ownership: of two closers with the same handles, one gets 1
        // and frees the blocks, the other gets 0 and merely clears its record.
        mine = sessions().erase(pdm->fontSubHostNames) != 0;
    }
    if (mine)
        for (HGLOBAL h : {(HGLOBAL)pdm->fontSubHostNames, (HGLOBAL)pdm->fontSubDeviceNames, (HGLOBAL)pdm->fontSubMap})
            if (h) GlobalFree(h);
    clearSession(pdm);
}

// Copies the first n name slots into a session block, within the block.
void copyIntoSession(HGLOBAL block, const WCHAR* names, INT n) {
    FSHeld<FSNAME> to(block);
    // The count can be newer than the block, because a later count request updates it without
    // reallocating; the block's capacity is the hard limit.
    n = std::min(n, to.capacity());
    // Slot i starts i * FS_FACECHARS characters in, and whole slots are copied, including what
    // follows the terminator. A count of 0 or less copies nothing.
    for (INT i = 0; i < n; i++) std::copy(names + (SIZE_T)i * FS_FACECHARS, names + (SIZE_T)(i + 1) * FS_FACECHARS, to.p[i]);
}

// A call with no output arrays just counts. The count goes to the caller and into the record,
// where it later bounds the copies and the lookups.
void deliverHostCount(DRVDEVMODE* pdm, SHORT* out) {
    INT n = GetHostFontList(pdm, nullptr, nullptr, nullptr);
    *out = (SHORT)n;
    pdm->fontSubHostCount = (WORD)n;
}

void deliverDeviceCount(DRVDEVMODE* pdm, SHORT* out) {
    INT n = GetDeviceFontList(pdm, nullptr);
    *out = (SHORT)n;
    pdm->fontSubDeviceCount = (WORD)n;
}

// The caller's buffer is filled directly and no size is passed, so it must have room for the whole
// host list. The session keeps a second copy for findName.
void deliverHostNames(DRVDEVMODE* pdm, LPWSTR out) {
    INT n = GetHostFontList(pdm, out, nullptr, nullptr);
    copyIntoSession(pdm->fontSubHostNames, out, std::min(n, (INT)pdm->fontSubHostCount));
}

void deliverDeviceNames(DRVDEVMODE* pdm, LPWSTR out) {
    INT n = GetDeviceFontList(pdm, out);
    copyIntoSession(pdm->fontSubDeviceNames, out, std::min(n, (INT)pdm->fontSubDeviceCount));
}

// The indices come from the table, not from the session, and overwrite the session map. Fetching
// them after DDISetSubstitutionFont replaces the change, so they are fetched before editing.
void deliverIndices(DRVDEVMODE* pdm, INT* out) {
    INT n = GetHostFontList(pdm, nullptr, out, nullptr);
    FSHeld<INT> map(pdm->fontSubMap);
    n = std::min({n, (INT)pdm->fontSubHostCount, map.capacity()});
    std::copy(out, out + n, map.p);
}

LONG deliverList(DRVDEVMODE* pdm, DWORD type, LPWSTR deviceNames, SHORT* deviceCount, LPWSTR hostNames,
                 SHORT* hostCount, INT* indices) {
    // Only the low 16 bits select the list: 0x10001 means the same as 1.
    switch (type & 0xFFFFu) {
    case FSLIST_HOSTCOUNT:
        if (!hostCount) return FSUB_NOHOSTCOUNT;
        deliverHostCount(pdm, hostCount);
        return FSUB_OK;
    case FSLIST_DEVICECOUNT:
        if (!deviceCount) return FSUB_NODEVICECOUNT;
        deliverDeviceCount(pdm, deviceCount);
        return FSUB_OK;
    case FSLIST_COUNTS:
        if (!hostCount) return FSUB_NOHOSTCOUNT;
        deliverHostCount(pdm, hostCount);
        // The host count is already delivered here, so this error still leaves it with the caller.
        if (!deviceCount) return FSUB_NODEVICECOUNT;
        deliverDeviceCount(pdm, deviceCount);
        return FSUB_OK;
    case FSLIST_HOSTNAMES:
        if (!hostNames) return FSUB_NONAMES;
        deliverHostNames(pdm, hostNames);
        return FSUB_OK;
    case FSLIST_DEVICENAMES:
        if (!deviceNames) return FSUB_NONAMES;
        deliverDeviceNames(pdm, deviceNames);
        return FSUB_OK;
    case FSLIST_INDICES:
        if (!indices) return FSUB_NOINDICES;
        deliverIndices(pdm, indices);
        return FSUB_OK;
    // All three pointers are tested before anything is written. The counts are not part of this
    // list.
    case FSLIST_ALL:
        if (!deviceNames || !hostNames) return FSUB_NONAMES;
        if (!indices) return FSUB_NOINDICES;
        deliverDeviceNames(pdm, deviceNames);
        deliverHostNames(pdm, hostNames);
        deliverIndices(pdm, indices);
        return FSUB_OK;
    default: return FSUB_BADLISTTYPE;
    }
}

// The first session name that the given name matches; -1 when none.
INT findName(HGLOBAL block, INT count, LPCWSTR name) {
    FSHeld<FSNAME> names(block);
    count = std::min(count, names.capacity());
    for (INT i = 0; i < count; i++)
        if (FontNamesMatch(name, names.p[i])) return i;
    return -1;
}

// The session map when it holds an index for every host face of the
// table; the commit and the defaults write the whole list.
bool mapCoversTable(DRVDEVMODE* pdm, const FSHeld<INT>& map) {
    // The table can gain hosts while a session is open. A map with room for 10 indices is refused
    // once the table counts 12, since whole-list access would run past its end.
    return map && map.capacity() >= GetHostFontList(pdm, nullptr, nullptr, nullptr);
}

}  // namespace

DLLEXPORT LONG WINAPI DDIOpenFontSubstitutions(DRVDEVMODE* pdm) {
    if (!DDIValidRecord(pdm)) return FSUB_BADRECORD;
    if (sessionOpen(pdm)) return FSUB_ALREADYOPEN;
    // With fontSubOpen at 0, sessionOpen leaves the other fields alone, so leftovers in them are
    // removed here.
    clearSession(pdm);
    pdm->fontSubOpen = 1;
    SHORT hosts = 0, devices = 0;
    if (deliverList(pdm, FSLIST_COUNTS, nullptr, &devices, nullptr, &hosts, nullptr) != FSUB_OK) {
        clearSession(pdm);
        return FSUB_NOCOUNTS;
    }
    // The counts are read back from the record, where they are unsigned: 40000 stays 40000 there
    // but would be -25536 in the SHORT outputs.
    const INT hostCount = pdm->fontSubHostCount, deviceCount = pdm->fontSubDeviceCount;
    // An empty host or device list gets no block, and the missing handle then makes the open fail
    // with FSUB_NONAMES.
    HGLOBAL hostNames = hostCount > 0 ? GlobalAlloc(GHND, (SIZE_T)hostCount * sizeof(FSNAME)) : 0;
    HGLOBAL deviceNames = deviceCount > 0 ? GlobalAlloc(GHND, (SIZE_T)deviceCount * sizeof(FSNAME)) : 0;
    HGLOBAL map = hostNames && deviceNames ? GlobalAlloc(GHND, (SIZE_T)hostCount * sizeof(INT)) : 0;
    LONG code = !hostNames || !deviceNames ? FSUB_NONAMES : !map ? FSUB_NOINDICES : FSUB_OK;
    if (code == FSUB_OK) {
        // The map starts from the table's pairs, so that a commit before the
        // caller fetched the indices keeps them.
        FSHeld<INT> m(map);
        // The table is counted again because the map was sized from the earlier count; a list that
        // grew in between would be written past the block.
        if (!m || GetHostFontList(pdm, nullptr, nullptr, nullptr) != hostCount) code = FSUB_NOINDICES;
        else GetHostFontList(pdm, nullptr, m.p, nullptr);
    }
    if (code != FSUB_OK) {
        // The handles are not in the record yet, so they are freed from the locals.
        for (HGLOBAL h : {hostNames, deviceNames, map})
            if (h) GlobalFree(h);
        clearSession(pdm);
        return code;
    }
    pdm->fontSubHostNames = hostNames;
    pdm->fontSubDeviceNames = deviceNames;
    pdm->fontSubMap = map;
    std::lock_guard<std::mutex> l(g_sessionsLock);
    // Registered last, so a failed open leaves no handle in the set.
    sessions().insert(hostNames);
    return FSUB_OK;
}

DLLEXPORT LONG WINAPI DDIGetSubstitutionFontList(DRVDEVMODE* pdm, DWORD type, LPWSTR deviceNames,
                                                 SHORT* deviceCount, LPWSTR hostNames, SHORT* hostCount,
                                                 INT* indices) {
    if (!DDIValidRecord(pdm)) return FSUB_BADRECORD;
    if (!sessionOpen(pdm)) return FSUB_NOTOPEN;
    return deliverList(pdm, type, deviceNames, deviceCount, hostNames, hostCount, indices);
}

// Follows host name to host index to device index to device name: a host in slot 3 with map[3] = 7
// yields device slot 7.
DLLEXPORT LONG WINAPI DDIGetSubstitutionFont(DRVDEVMODE* pdm, LPCWSTR host, LPWSTR device) {
    if (!DDIValidRecord(pdm)) return FSUB_BADRECORD;
    if (!sessionOpen(pdm)) return FSUB_NOTOPEN;
    if (!host || !*host) return FSUB_BADHOST;
    if (!device) return FSUB_BADDEVICE;
    INT i = findName(pdm->fontSubHostNames, pdm->fontSubHostCount, host);
    if (i < 0) return FSUB_BADHOST;
    FSHeld<INT> map(pdm->fontSubMap);
    FSHeld<FSNAME> names(pdm->fontSubDeviceNames);
    const INT d = map && i < map.capacity() ? map.p[i] : -1;
    // A negative index or one beyond the device names counts as no substitute, and the caller gets
    // an empty string with the code.
    if (d < 0 || d >= std::min((INT)pdm->fontSubDeviceCount, names.capacity())) {
        device[0] = 0;
        return FSUB_NOSUBSTITUTE;
    }
    // Writes up to FS_FACECHARS characters including the terminator; the caller's buffer must hold
    // that many.
    lstrcpynW(device, names.p[d], FS_FACECHARS);
    return FSUB_OK;
}

// A null device removes the substitute by storing -1, while an empty device name is an error. The
// stored lists are untouched until a commit.
DLLEXPORT LONG WINAPI DDISetSubstitutionFont(DRVDEVMODE* pdm, LPCWSTR host, LPCWSTR device) {
    if (!DDIValidRecord(pdm)) return FSUB_BADRECORD;
    if (!sessionOpen(pdm)) return FSUB_NOTOPEN;
    if (!host || !*host) return FSUB_BADHOST;
    if (device && !*device) return FSUB_BADDEVICE;
    INT d = -1;
    if (device && (d = findName(pdm->fontSubDeviceNames, pdm->fontSubDeviceCount, device)) < 0)
        return FSUB_BADDEVICE;
    INT i = findName(pdm->fontSubHostNames, pdm->fontSubHostCount, host);
    FSHeld<INT> map(pdm->fontSubMap);
    if (i < 0 || !map || i >= map.capacity()) return FSUB_BADHOST;
    map.p[i] = d;
    return FSUB_OK;
}

// The session ends only on success: an unknown mode, or a map too small for the table, returns
// with it still open, so the caller can close again.
DLLEXPORT LONG WINAPI DDICloseFontSubstitutions(DRVDEVMODE* pdm, DWORD mode) {
    if (!DDIValidRecord(pdm)) return FSUB_BADRECORD;
    if (!sessionOpen(pdm)) return FSUB_NOTOPEN;
    if (mode == FSCLOSE_COMMIT) {
        // The inner scope ends this hold on the map before endSession frees its block.
        FSHeld<INT> map(pdm->fontSubMap);
        if (!mapCoversTable(pdm, map)) return FSUB_NOINDICES;
        UpdateFontSubList(pdm, map.p);
    }
    if (mode != FSCLOSE_COMMIT && mode != FSCLOSE_DISCARD) {
        return FSUB_BADMODE;
    }
    endSession(pdm);
    return FSUB_OK;
}

// Takes effect at once: the defaults replace the session map and are stored right away, so closing
// with FSCLOSE_DISCARD does not undo them. The session stays open.
DLLEXPORT LONG WINAPI DDISetDefaultFontSubstitution(DRVDEVMODE* pdm) {
    if (!DDIValidRecord(pdm)) return FSUB_BADRECORD;
    if (!sessionOpen(pdm)) return FSUB_NOTOPEN;
    FSHeld<INT> map(pdm->fontSubMap);
    if (!mapCoversTable(pdm, map)) return FSUB_NOINDICES;
    DefaultFontSubList(pdm, map.p);
    UpdateFontSubList(pdm, map.p);
    return FSUB_OK;
}
