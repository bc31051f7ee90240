// The model cache's load step of NarvoIfc and NarvoSpl: the plug-in path,
// which reads the stored image while the printer description is unchanged
// and compiles it otherwise. NarvoGfx reads stored images only and has a
// load step of its own (render/cfgload.cpp); cmake/sources.cmake leaves this
// file out of it.
#include "config/modelcache.h"
#include "config/oem.h"

BOOL CfgLoadConfig(DRVDEVMODE* pdm, LPCWSTR dataFile) { return _OEMGetConfig(pdm, 0); }
