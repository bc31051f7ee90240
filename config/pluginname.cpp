// The name of the library that holds PDLDeviceWrite for the old-style header
// hooks and that the defaults store for the spooler: the configuration's
// plug-in name, else the spool-side library.
#include "config/cfginfo.h"
#include "config/devmode.h"
#include "config/modelcache.h"
#include "config/oem.h"

namespace {
const WCHAR kDefaultPlugInName[] = u"NarvoSpl.DLL";
constexpr int kDefaultPlugInLength = 12;
static_assert(sizeof(kDefaultPlugInName) / sizeof(WCHAR) == kDefaultPlugInLength + 1);
}  // namespace

// capacity counts the terminator: the name needs 13 characters.
int GetDefaultPlugInName(LPWSTR buffer, int capacity) {
    if (!buffer || capacity <= kDefaultPlugInLength) return 0;
    for (int i = 0; i <= kDefaultPlugInLength; i++) buffer[i] = kDefaultPlugInName[i];
    return kDefaultPlugInLength;
}

// A record whose handle is not the cache's has no configuration here.
int GetPlugInName(const DRVDEVMODE* pdm, LPWSTR buffer) {
    if (!pdm || !buffer || !CfgHandleUsable(pdm->hCfgInfo)) return 0;
    auto* cfg = static_cast<const CFGINFO*>(GlobalLock(pdm->hCfgInfo));
    if (!cfg) return 0;
    const SECTINFO& s = cfg->sections[SECT_PLUGIN];
    bool hasBlock = s.hSection != 0 && s.totalSize != 0 && s.count != 0;
    GlobalUnlock(pdm->hCfgInfo);
    if (!hasBlock) return GetDefaultPlugInName(buffer, PLUGINNAME_MAX + 1);
    // The copy counts its terminator; a longer name is cut to 64 characters.
    int n = SECTINFO_GetString(pdm, buffer, PLUGINNAME_MAX + 1, 0, SECT_PLUGIN);
    if (n <= 0) {
        buffer[0] = 0;
        return 0;
    }
    return n - 1;
}
