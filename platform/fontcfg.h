// fontconfig, started once for the process: the font families of a
// printer's device context and GDI's TrueType faces both come from it.
// Internal to the platform library.
#pragma once

#include <string>
#include <vector>

namespace fontcfg {

// TRUE once fontconfig is initialised; its configuration and caches go at
// exit, before leak checks.
bool Ready();

// The families NARVO_FONTFAMILIES names ("A;B;C", blanks at either end of a
// name dropped, empty names skipped); false when the setting is not given.
bool SettingFamilies(std::vector<std::u16string>* out);

}  // namespace fontcfg
