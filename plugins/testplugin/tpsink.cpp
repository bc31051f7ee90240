// A stand-in for the spool side's byte sink, for the tests of the old-style
// header drain: PDLDeviceWrite keeps what it receives for the test to read.
#include <cstring>

#include "config/oem.h"

#define TPEXPORT extern "C" __attribute__((visibility("default")))

namespace {
BYTE g_bytes[1 << 16];
DWORD g_count = 0;
int g_calls = 0;
DRVDEVMODE* g_lastRecord = nullptr;
}  // namespace

TPEXPORT DWORD WINAPI PDLDeviceWrite(DRVDEVMODE* pdm, const BYTE* data, DWORD length) {
    g_calls++;
    g_lastRecord = pdm;
    DWORD room = sizeof g_bytes - g_count;
    DWORD n = length < room ? length : room;
    std::memcpy(g_bytes + g_count, data, n);
    g_count += n;
    return length;
}

TPEXPORT void TPS_Reset(void) {
    g_count = 0;
    g_calls = 0;
    g_lastRecord = nullptr;
}

// The bytes received since the last reset; the number of calls in *calls.
TPEXPORT DWORD TPS_Bytes(const BYTE** data, int* calls, DRVDEVMODE** lastRecord) {
    if (data) *data = g_bytes;
    if (calls) *calls = g_calls;
    if (lastRecord) *lastRecord = g_lastRecord;
    return g_count;
}
