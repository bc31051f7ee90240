// Temporary folder and drive queries of the Windows stand-in, with the test
// seams that make a drive look like another kind of drive.
#pragma once

#include "winapi.h"

#define DRIVE_UNKNOWN 0
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4
#define DRIVE_CDROM 5
#define DRIVE_RAMDISK 6

extern "C" {

// The temporary folder with its trailing backslash: "C:\TEMP\" (made when
// missing, as an installed system has it) unless a test set another, which
// is answered whether it exists or not. Answers like Windows: the length without the terminator, or
// the size needed (with it) when the buffer is too small.
PLATAPI DWORD WINAPI GetTempPathW(DWORD cch, LPWSTR buffer);
// The kind of drive of a root ("C:\"): every drive letter is DRIVE_FIXED
// unless a test set another; anything that is not a drive root is
// DRIVE_NO_ROOT_DIR.
PLATAPI UINT WINAPI GetDriveTypeA(LPCSTR root);
// Succeeds for a drive root whose kind is not DRIVE_UNKNOWN or
// DRIVE_NO_ROOT_DIR, and not marked full-failing by a test; the counts
// describe a roomy disk (ERROR_PATH_NOT_FOUND otherwise).
PLATAPI BOOL WINAPI GetDiskFreeSpaceA(LPCSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                                      LPDWORD freeClusters, LPDWORD totalClusters);

// ---- test seams ----------------------------------------------------------
// The temporary folder GetTempPathW answers; NULL restores "C:\TEMP\".
PLATAPI void PLAT_SetTempPath(LPCWSTR path);
// The kind of drive a letter reports; PLAT_ResetDrives restores them all.
PLATAPI void PLAT_SetDriveType(char letter, UINT type);
// GetDiskFreeSpaceA fails for the letter while set.
PLATAPI void PLAT_SetDiskFreeSpaceFails(char letter, BOOL fails);
PLATAPI void PLAT_ResetDrives(void);

// Security attributes whose descriptor grants the creating user alone: a
// file CreateFileW creates with them is closed to everyone else from the
// moment it exists (mode 0600). An existing file opened with them keeps its
// own rights, as on Windows.
PLATAPI LPSECURITY_ATTRIBUTES PLAT_OwnerOnlySecurity(void);

}  // extern "C"
