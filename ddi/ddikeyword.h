// The keyword lists of the keyed API; declared with the rest of the API.
#pragma once

#include "ddi/ddi.h"
