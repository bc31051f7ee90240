// fontconfig, started once for the process: the font families of a
// printer's device context and GDI's TrueType faces both come from it.
// Internal to the platform library.
#pragma once

namespace fontcfg {

// TRUE once fontconfig is initialised; its configuration and caches go at
// exit, before leak checks.
bool Ready();

}  // namespace fontcfg
