// The stored image of a compiled configuration (BDD): the 1600-byte header
// with its descriptors, then the body of every non-empty section in section
// order. One encoder and one validating decoder serve the printer-data store
// and the file store of every library; nothing here reads or compiles a
// printer description.
#pragma once

#include "config/cfginfo.h"

#define BDD_HEADERSIZE CFGINFO_SIZE
// Images are kept below 2 GB; anything larger is not an image of ours.
#define BDD_MAXIMAGE 0x7FFFFFFFu

// The printer-data value names of the image.
#define BDD_DATA_VALUE u"BDD_Data"
#define BDD_TIME_VALUE u"BDD_Time"

// Kinds of MakeCfgBinaryName.
#define CFGBIN_BDD 1
#define CFGBIN_PTR 2

// The path with its last three characters replaced by "bdd" (kind 1) or
// "ptr" (kind 2); FALSE for another kind, a path shorter than three
// characters or one that does not fit.
BOOL MakeCfgBinaryName(LPCWSTR path, LPWSTR buffer, DWORD capacity, int kind);

// What a stored image may hold pending: the printer-data image is written
// before the load fix-ups, the file image after them.
enum BDDSTORE { BDD_STORE_REGISTRY = 0, BDD_STORE_FILE = 1 };

// Checks a stored header: version 36, first field 0, every total equal to
// count x size (section 40: twice that), fix-up codes 0, 1 or 2 (only 0 in
// the file store), and the whole image within BDD_MAXIMAGE. *imageSize
// gets 1600 plus the sum of the totals.
BOOL BDD_CheckHeader(const BYTE* header, BDDSTORE store, DWORD* imageSize);

// Loads an image into a locked configuration block: checks it (and that
// size covers every body), copies the header with its first field, handles
// and lock marks cleared, then allocates the section blocks and fills them.
// On any failure no block stays allocated and the header is cleared.
BOOL BDD_LoadImage(CFGINFO* cfg, const BYTE* image, SIZE_T size, BDDSTORE store);

// Reads an image from an open file (from its start) and loads it as
// BDD_LoadImage does; a file shorter than its header declares fails.
BOOL BDD_LoadImageFile(CFGINFO* cfg, HANDLE hFile);

// Sum of the section totals (64-bit: 53 totals of 32 bits).
uint64_t BDD_BodySize(const CFGINFO* cfg);

// Builds the image of a configuration in a new unlocked global block and
// gives its size; 0 when a section's block is missing, cannot be locked or
// is smaller than its total, or when there is no memory.
HGLOBAL BDD_BuildImage(const CFGINFO* cfg, DWORD* imageSize);

// TRUE when the paper ids are still to be resolved (fix-up 1 pending) or
// every paper has a non-zero id. An image holding id 0 would be trusted by
// every later load, so it must not be stored.
BOOL BDD_PaperIdsResolved(const CFGINFO* cfg);

// TRUE when any section still has a fix-up pending.
BOOL BDD_FixupsPending(const CFGINFO* cfg);
