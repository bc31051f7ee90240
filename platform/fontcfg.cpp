// The process's one start of fontconfig (fontcfg.h).
#include "fontcfg.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>

namespace fontcfg {

bool Ready() {
    static const bool ready = FcInit() && std::atexit(FcFini) == 0;
    return ready;
}

}  // namespace fontcfg
