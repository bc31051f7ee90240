// The print host's drawing scripts: the input is a script, read with
// HOST_ReadScript and, when it reads, played into a driver table whose
// entries only take in what they are given (the tests' recording table):
// paths, clip objects, brushes and source bitmaps are enumerated there.
//
// File names in a script are confined to the script's folder (a private
// one under the root, holding a few small PNG files): every / and \ of the
// input becomes _ before it is read.
#include <cstring>

#include "../tests/host/fakedrv.h"
#include "fuzzutil.h"
#include "host/print/pages.h"

using namespace fuzzutil;

namespace {

std::string g_name;
SURFOBJ g_device = [] {
    SURFOBJ so = {};
    so.iType = STYPE_DEVICE;
    return so;
}();

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    MakePrivateRoot("script");
    std::string dir = PLAT_MapPathA("C:\\fuzz");
    for (const char* png : {"rgb.png", "palette.png", "gray1.png", "rgba.png"})
        WriteNative(dir + "/" + png, ReadNative(std::string(NARVO_FIXTURES) + "/host/" + png));
    g_name = dir + "/page.script";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    for (char& c : text)
        if (c == '/' || c == '\\') c = '_';
    std::string error;
    HOSTSCRIPT* s = HOST_ReadScript(text, g_name, &error);
    if (!s) return 0;
    fakedrv::reset();
    // One page, then one band of it further down.
    for (POINTL origin : {POINTL{0, 0}, POINTL{0, 3000}}) {
        HOSTPAGECTX ctx = {fakedrv::table(), &g_device, {4800, 6600}, 600, 600, TRUE, origin};
        HOST_PlayScript(s, &ctx, &error);
        fakedrv::reset();
    }
    HOST_FreeScript(s);
    return 0;
}
