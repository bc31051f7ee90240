// Keyword lists of the keyed API: the options of a list-valued item, counted
// and defaulted from the configuration attached to the record.
#pragma once

#include "config/devmode.h"

// The entry count (or default index) of the item's count section; -1 for a
// record that is null or not a driver DEVMODE, a record without a
// configuration and a number that is not a list item.
LONG DDIGetKeywordNumOptions(DRVDEVMODE* pdm, DWORD item);
LONG DDIGetKeywordDefaultOption(DRVDEVMODE* pdm, DWORD item);

// The count section of a list item (also used for its option names); -1
// for a number that is not a list item.
int DDIKeywordCountSection(DWORD item);
