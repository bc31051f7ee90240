// The print host's PNG pages: the input is a PNG file, decoded with
// HOST_LoadImage (libpng) and, when it decodes, played as a page into the
// tests' recording driver table.
#include "../tests/host/fakedrv.h"
#include "fuzzutil.h"
#include "host/print/pages.h"

using namespace fuzzutil;

namespace {

std::string g_path;
SURFOBJ g_device = [] {
    SURFOBJ so = {};
    so.iType = STYPE_DEVICE;
    return so;
}();

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    MakePrivateRoot("png");
    g_path = PLAT_MapPathA("C:\\fuzz\\page.png");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteNative(g_path, data, size);
    std::string error;
    SURFOBJ* image = HOST_LoadImage(g_path, &error);
    if (!image) return 0;
    fakedrv::reset();
    HOSTPAGECTX ctx = {fakedrv::table(), &g_device, {4800, 6600}, 600, 600, TRUE, {0, 0}};
    HOST_PlayImage(image, &ctx, &error);
    fakedrv::reset();
    HOST_FreeImage(image);
    return 0;
}
