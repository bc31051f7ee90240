// Module resources over the tables the libraries register. Each entry gets
// a resource handle and a data handle when it is registered; handles are
// never reused, so a handle kept past an unload finds nothing. As on
// Windows, LoadResource and LockResource need no matching release.
#include <map>
#include <mutex>

#include "plat.h"
#include "winres.h"

namespace {

struct Entry {
    HMODULE module;
    WORD type;
    WORD id;
    const BYTE* data;
    DWORD size;
};

std::mutex g_lock;
// Entries by resource handle, and the data handle of each.
std::map<HRSRC, Entry>& entries() {
    static auto* m = new std::map<HRSRC, Entry>();
    return *m;
}
std::map<HGLOBAL, HRSRC>& dataHandles() {
    static auto* m = new std::map<HGLOBAL, HRSRC>();
    return *m;
}
std::map<HRSRC, HGLOBAL>& dataOf() {
    static auto* m = new std::map<HRSRC, HGLOBAL>();
    return *m;
}

void dropModule(HMODULE module) {
    for (auto it = entries().begin(); it != entries().end();) {
        if (it->second.module != module) {
            ++it;
            continue;
        }
        HGLOBAL d = dataOf()[it->first];
        dataHandles().erase(d);
        dataOf().erase(it->first);
        it = entries().erase(it);
    }
}

}  // namespace

extern "C" {

PLATAPI void PLAT_RegisterResources(HMODULE module, const PLAT_RESOURCE* table, DWORD count) {
    std::lock_guard<std::mutex> l(g_lock);
    dropModule(module);
    if (!table) return;
    for (DWORD i = 0; i < count; i++) {
        HRSRC r = PLAT_NewHandle();
        HGLOBAL d = PLAT_NewHandle();
        entries()[r] = Entry{module, table[i].type, table[i].id, table[i].data, table[i].size};
        dataOf()[r] = d;
        dataHandles()[d] = r;
    }
}

// Integer names and types only: a string name is never found. The error
// tells a module without resources, a missing type and a missing name
// apart, as Windows does.
PLATAPI HRSRC WINAPI FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
    std::lock_guard<std::mutex> l(g_lock);
    bool anyResource = false, anyOfType = false;
    for (auto& [h, e] : entries()) {
        if (e.module != module) continue;
        anyResource = true;
        if (!IS_INTRESOURCE(type) || e.type != (WORD)(ULONG_PTR)type) continue;
        anyOfType = true;
        if (IS_INTRESOURCE(name) && e.id == (WORD)(ULONG_PTR)name) return h;
    }
    SetLastError(!anyResource ? ERROR_RESOURCE_DATA_NOT_FOUND
                 : !anyOfType ? ERROR_RESOURCE_TYPE_NOT_FOUND
                              : ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
}

// The data handle of a resource of that module; 0 with ERROR_INVALID_HANDLE
// for an unknown handle or another module's resource.
PLATAPI HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource) {
    std::lock_guard<std::mutex> l(g_lock);
    auto it = entries().find(resource);
    if (it == entries().end() || it->second.module != module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return dataOf()[resource];
}

// The first byte of the resource, inside the library that registered it.
PLATAPI LPVOID WINAPI LockResource(HGLOBAL resData) {
    std::lock_guard<std::mutex> l(g_lock);
    auto it = dataHandles().find(resData);
    if (it == dataHandles().end()) return nullptr;
    return (LPVOID)entries()[it->second].data;
}

// 0 with ERROR_INVALID_HANDLE for an unknown handle, as Windows answers.
PLATAPI DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource) {
    std::lock_guard<std::mutex> l(g_lock);
    auto it = entries().find(resource);
    if (it == entries().end() || it->second.module != module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return it->second.size;
}

}  // extern "C"
