// Colour-correction setters of the keyed API: the colour planes, the
// correction mode, colour maps, colour spaces and the plane's rendering
// value. Planes are numbered as the keyed items number them: 0, 1, 2, and 3
// for all objects. Each answers 1 for a stored value and 0 for a refused
// one, except DDISetCCType (-1 while the configuration has colour maps).
#pragma once

#include "config/devmode.h"

// The plane record of a plane number, or NULL for another number.
DRVCOLORPLANE* DDIColorPlane(DRVDEVMODE* pdm, int plane);

LONG DDISetCCType(DRVDEVMODE* pdm, int plane, LONG type);
LONG DDISetCCRendAlg(DRVDEVMODE* pdm, int plane, LONG value);
LONG DDISetMonoHTIndex(DRVDEVMODE* pdm, int plane, LONG index);
LONG DDISetCCRendAlgByIndex(DRVDEVMODE* pdm, DWORD item, LONG index);
LONG DDISetCCLightness(DRVDEVMODE* pdm, int plane, LONG value);
LONG DDISetCCSaturation(DRVDEVMODE* pdm, int plane, LONG value);
LONG DDISetColorMapByIndex(DRVDEVMODE* pdm, int plane, LONG index);
LONG DDISetColorSpaceByIndex(DRVDEVMODE* pdm, LONG index);
LONG DDISetCC_Mode(DRVDEVMODE* pdm, LONG mode);

// List counts of the attached configuration; 0 without one.
LONG DDIGetColorMapCount(DRVDEVMODE* pdm);
LONG DDIGetColorSpaceCount(DRVDEVMODE* pdm);
LONG DDIGetMonoHTCount(DRVDEVMODE* pdm);
LONG DDIGetPrnDitherCount(DRVDEVMODE* pdm);
