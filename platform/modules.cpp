// Modules over dlopen. Each library registers itself from its constructor
// (PLAT_AttachModule), so a library that came in as a dependency has a
// handle too, and LoadLibraryW of a library already in the process returns
// that same handle, as on Windows.
#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "compstui.h"
#include "plat.h"

namespace {

struct Module {
    std::string path;  // real native path
    void* dl = nullptr;
    PDLLENTRY entry = nullptr;
    int loads = 0;  // LoadLibrary calls not yet matched by FreeLibrary
    bool attachFailed = false;
};

std::mutex g_lock;
std::map<HMODULE, Module>& modules() {
    static auto* m = new std::map<HMODULE, Module>();
    return *m;
}

std::string realPath(const std::string& p) {
    char buf[PATH_MAX];
    if (::realpath(p.c_str(), buf)) return buf;
    return p;
}

HMODULE findByPath(const std::string& path) {
    for (auto& [h, m] : modules())
        if (m.path == path) return h;
    return 0;
}

HMODULE findOrAdd(const std::string& path) {
    HMODULE h = findByPath(path);
    if (h) return h;
    h = PLAT_NewHandle();
    modules()[h].path = path;
    return h;
}

std::string baseName(const std::string& p) {
    size_t s = p.find_last_of('/');
    return s == std::string::npos ? p : p.substr(s + 1);
}

bool fileExists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string exeDir() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    buf[n] = 0;
    std::string s(buf);
    return s.substr(0, s.find_last_of('/'));
}

// A bare module name is looked for among the loaded modules, then beside
// the program, in the folders of NARVO_LIBPATH, in the system directory and
// in the current directory.
std::string locate(const std::string& name) {
    bool bare = name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
                name.find(':') == std::string::npos;
    if (!bare) return PLAT_MapPathA(name.c_str());
    {
        std::lock_guard<std::mutex> l(g_lock);
        for (auto& [h, m] : modules())
            if (strcasecmp(baseName(m.path).c_str(), name.c_str()) == 0) return m.path;
    }
    std::vector<std::string> dirs;
    dirs.push_back(exeDir());
    if (const char* lp = std::getenv("NARVO_LIBPATH")) {
        std::string s(lp);
        size_t i = 0;
        while (i <= s.size()) {
            size_t j = s.find(':', i);
            if (j == std::string::npos) j = s.size();
            if (j > i) dirs.push_back(s.substr(i, j - i));
            i = j + 1;
        }
    }
    dirs.push_back(PLAT_MapPathA("C:\\WINDOWS\\system32"));
    dirs.push_back(".");
    for (const auto& d : dirs) {
        std::string p = PLAT_MapPathA((d + "/" + name).c_str());
        if (fileExists(p)) return p;
    }
    return std::string();
}

}  // namespace

extern "C" {

PLATAPI HMODULE PLAT_AttachModule(const void* addressInModule, PDLLENTRY entry) {
    Dl_info info;
    std::string path = "?";
    if (::dladdr(addressInModule, &info) && info.dli_fname) path = realPath(info.dli_fname);
    HMODULE h;
    {
        std::lock_guard<std::mutex> l(g_lock);
        h = findOrAdd(path);
        modules()[h].entry = entry;
    }
    if (entry && !entry(h, DLL_PROCESS_ATTACH, nullptr)) {
        std::lock_guard<std::mutex> l(g_lock);
        modules()[h].attachFailed = true;
    }
    return h;
}

PLATAPI void PLAT_DetachModule(HMODULE module) {
    PDLLENTRY entry = nullptr;
    {
        std::lock_guard<std::mutex> l(g_lock);
        auto it = modules().find(module);
        if (it == modules().end()) return;
        entry = it->second.entry;
        modules().erase(it);
    }
    if (entry) entry(module, DLL_PROCESS_DETACH, nullptr);
}

PLATAPI HMODULE WINAPI LoadLibraryW(LPCWSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string path = locate(PLAT_Narrow(name));
    if (path.empty() || !fileExists(path)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    path = realPath(path);
    // No lock is held here: dlopen runs the library's constructor, which
    // registers the module.
    void* dl = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    std::lock_guard<std::mutex> l(g_lock);
    HMODULE h = findOrAdd(path);
    Module& m = modules()[h];
    if (m.attachFailed) {
        ::dlclose(dl);
        SetLastError(1114);  // ERROR_DLL_INIT_FAILED
        return 0;
    }
    m.dl = dl;
    m.loads++;
    return h;
}

PLATAPI HMODULE WINAPI LoadLibraryA(LPCSTR name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int n = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
    std::u16string w((size_t)(n > 0 ? n : 1), u'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, name, -1, w.data(), n);
    return LoadLibraryW(w.c_str());
}

// The last release unloads the library unless something else keeps it in
// the process (a library that links it): then the module stays known, as
// on Windows, but holds no loader reference of ours.
PLATAPI BOOL WINAPI FreeLibrary(HMODULE module) {
    void* dl = nullptr;
    std::string path;
    bool last = false;
    {
        std::lock_guard<std::mutex> l(g_lock);
        auto it = modules().find(module);
        if (it == modules().end() || it->second.loads <= 0) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        it->second.loads--;
        dl = it->second.dl;
        path = it->second.path;
        last = it->second.loads == 0;
        if (last) it->second.dl = nullptr;
    }
    // The library's destructor may run here and unregister the module.
    if (dl) ::dlclose(dl);
    if (last) {
        void* still = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (still) {
            ::dlclose(still);
        } else {
            // Gone from the process: a library without an entry point of
            // ours left its module behind; a later load starts afresh.
            std::lock_guard<std::mutex> l(g_lock);
            auto it = modules().find(module);
            if (it != modules().end() && it->second.loads == 0) modules().erase(it);
        }
    }
    return TRUE;
}

// LoadLibrary references not yet released, over all modules.
PLATAPI LONG PLAT_LoadedModuleCount(void) {
    std::lock_guard<std::mutex> l(g_lock);
    LONG n = 0;
    for (auto& [h, m] : modules()) n += m.loads;
    return n;
}

PLATAPI FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    void* dl = nullptr;
    bool probe = false;
    {
        std::lock_guard<std::mutex> l(g_lock);
        auto it = modules().find(module);
        if (it == modules().end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        dl = it->second.dl;
        // A module that is in the process without a LoadLibrary of ours (it
        // came in as a dependency) is looked at without taking a reference.
        if (!dl) {
            dl = ::dlopen(it->second.path.c_str(), RTLD_NOW | RTLD_NOLOAD);
            probe = dl != nullptr;
        }
    }
    if (!dl) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    std::string sym(name);
    for (auto& c : sym)
        if (c == '@') c = '$';
    void* p = ::dlsym(dl, sym.c_str());
    if (probe) ::dlclose(dl);
    if (!p) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return (FARPROC)p;
}

namespace {

// Set while the program-name setting is read: the setting's reader asks
// GetModuleFileNameW(0) itself when nothing is set, and that inner call
// must answer the executable.
thread_local bool t_readingProgramSetting = false;

// The program's file name: the stand-in setting (PLAT_SetProgramFileName)
// when one is set, else the running executable's Windows path.
std::u16string programFileName() {
    if (t_readingProgramSetting) return PLAT_WindowsPath(exeDir() + "/" + baseName(realPath("/proc/self/exe")));
    std::u16string w(32768, u'\0');
    t_readingProgramSetting = true;
    DWORD n = PLAT_GetProgramFileNameW(w.data(), (DWORD)w.size());
    t_readingProgramSetting = false;
    w.resize(n < w.size() ? n : 0);
    return w;
}

}  // namespace

// The Windows form of the module's path, cut to the buffer with
// ERROR_INSUFFICIENT_BUFFER when it does not fit.
PLATAPI DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD cch) {
    std::u16string w;
    if (module == 0) {
        w = programFileName();
    } else {
        std::string path;
        {
            std::lock_guard<std::mutex> l(g_lock);
            auto it = modules().find(module);
            if (it == modules().end()) {
                SetLastError(ERROR_MOD_NOT_FOUND);
                return 0;
            }
            path = it->second.path;
        }
        w = PLAT_WindowsPath(path);
    }
    if (w.empty()) {
        if (buffer && cch) buffer[0] = 0;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    if (!buffer || cch == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (w.size() + 1 > cch) {
        for (DWORD i = 0; i + 1 < cch; i++) buffer[i] = w[i];
        buffer[cch - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return cch;
    }
    for (size_t i = 0; i <= w.size(); i++) buffer[i] = i < w.size() ? w[i] : 0;
    SetLastError(NO_ERROR);
    return (DWORD)w.size();
}

PLATAPI HMODULE WINAPI GetModuleHandleW(LPCWSTR name) {
    if (!name) return 0;
    std::string n = PLAT_Narrow(name);
    std::lock_guard<std::mutex> l(g_lock);
    for (auto& [h, m] : modules())
        if (strcasecmp(baseName(m.path).c_str(), baseName(n).c_str()) == 0) return h;
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
}

}  // extern "C"
