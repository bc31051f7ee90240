// The graphics library's loader of the compiled configuration. It reads
// only what the other libraries stored: the image in the printer data
// ("BDD_Data", before its fix-ups) or the ".bdd" file beside the printer
// description (after them), chosen by the DEVMODE's osVersion, not by the
// running system. It never parses a description and has no plug-in path;
// without a stored image there is no configuration.
//
// The model cache (config/modelcache.cpp) runs the load step CfgLoadConfig
// defined here when it holds nothing for a record's model.
#pragma once

#include "config/cfginfo.h"
#include "config/devmode.h"

// By the record's osVersion: 7, 8, 10 and 11 read the printer data, every
// other code the file. A new configuration lands in the record's hCfgInfo;
// FALSE leaves hCfgInfo 0 and nothing allocated.
BOOL LoadCfgInfo(DRVDEVMODE* pdm, LPCWSTR dataFile);
// "BDD_Data" through the record's hPrinter, then the load fix-ups (the
// path is not used).
BOOL LoadRegistryCfgInfo(DRVDEVMODE* pdm, LPCWSTR path, DWORD notUsed);
// The ".bdd" file named after the data file; no fix-ups run.
BOOL LoadFileCfgInfo(DRVDEVMODE* pdm, LPCWSTR dataFile);
// Loads the image file into a locked header block: TRUE only when the
// image passed every check and all sections were copied; on FALSE no
// section block stays allocated.
BOOL ReadCfgBinary(CFGINFO* cfg, LPCWSTR path);
// Maps a whole file read-only: *view and *cursor both get its first byte,
// *size (when asked) its length. The file and mapping handles are closed at
// once; the view stays valid until UnmapViewOfFile. FALSE for a file that
// cannot be opened, sized or mapped (an empty file among them).
BOOL MAPFILE(LPCWSTR path, const BYTE** view, const BYTE** cursor, DWORD* size);
