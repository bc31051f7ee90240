// The process's one start of fontconfig (fontcfg.h).
#include "fontcfg.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>

#include "plat.h"

namespace fontcfg {

// Starts fontconfig on first use, at most once, and splits the family setting at semicolons into
// trimmed names.
bool Ready() {
    static const bool ready = FcInit() && std::atexit(FcFini) == 0;
    return ready;
}

bool SettingFamilies(std::vector<std::u16string>* out) {
    out->clear();
    const char* list = std::getenv("NARVO_FONTFAMILIES");
    if (!list) return false;
    std::u16string all = PLAT_Widen(list);
    size_t at = 0;
    // An empty tail still gets its pass, and the loop ends once at is past the size: "A; B" puts
    // at on 0, 2 and then 5.
    while (at <= all.size()) {
        size_t end = all.find(u';', at);
        if (end == std::u16string::npos) end = all.size();
        std::u16string name = all.substr(at, end - at);
        while (!name.empty() && name.back() == u' ') name.pop_back();
        size_t lead = name.find_first_not_of(u' ');
        name = lead == std::u16string::npos ? std::u16string() : name.substr(lead);
        if (!name.empty()) out->push_back(name);
        at = end + 1;
    }
    return true;
}

}  // namespace fontcfg
