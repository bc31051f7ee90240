// narvo-pdd: reads a printer description the way the driver does and shows
// what it holds, list by list. The description and every file beside it are
// first copied into the driver directory under the platform root, where an
// installed printer keeps them.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "config/pdd.h"
#include "plat.h"

namespace {

const char* kDriverDir = "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3";

void printText(const char* label, const PDDTEXT& t) {
    if (t.length) std::printf("  %-22s %s\n", label, t.text);
}

void printList(const char* title, const OPTLIST& list) {
    std::printf("%s: %d\n", title, (int)list.count);
    for (LISTENTRY* e = list.first; e; e = e->next)
        std::printf("  %s%-20s %-28s %s\n", e == list.def ? "*" : " ", e->name.text, e->translation.text,
                    e->value.text);
}

void printPapers(const PAPERLIST& list, const PDDCONTEXT& ctx) {
    std::printf("paper sizes: %d (1/720 inch: width height; areas left top width height)\n", (int)list.count);
    for (PAPERENTRY* p = list.first; p; p = p->next) {
        std::printf("  %s%-12s %-26s %5d x %-5d feed %2d%s%s\n", p == list.def ? "*" : " ", p->name.text,
                    p->translation.text, (int)p->width, (int)p->height, (int)p->feed,
                    p == ctx.customPage ? "  [custom page]" : "", p == ctx.customAlias ? "  [custom alias]" : "");
        for (int a = 0; a < 4; a++) {
            static const char* names[] = {"portrait", "landscape", "portrait bleed", "landscape bleed"};
            std::printf("      %-16s %5d %5d %5d %5d\n", names[a], (int)p->area[a][0], (int)p->area[a][1],
                        (int)p->area[a][2], (int)p->area[a][3]);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: narvo-pdd DESCRIPTION.pdd\n");
        return 2;
    }
    std::filesystem::path source(argv[1]);
    std::string dir = PLAT_MapPathA(kDriverDir);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    for (const auto& entry : std::filesystem::directory_iterator(source.parent_path().empty() ? "." : source.parent_path(), ec)) {
        if (entry.is_regular_file())
            std::filesystem::copy_file(entry.path(), dir + "/" + entry.path().filename().string(),
                                       std::filesystem::copy_options::overwrite_existing, ec);
    }
    std::string windowsPath = std::string(kDriverDir) + "\\" + source.filename().string();
    std::u16string wpath = PLAT_Widen(windowsPath.c_str());

    HGLOBAL h = PDD_Startup(0);
    if (!h) {
        std::fprintf(stderr, "narvo-pdd: out of memory\n");
        return 1;
    }
    // The line reader is process-wide: hold it until the context is shut down.
    PDD_LockReader();
    int rc = PDD_ParseFile(h, wpath.c_str());
    if (rc != 0) {
        std::fprintf(stderr, "narvo-pdd: %s: error %d\n", windowsPath.c_str(), rc);
        PDD_Shutdown(h);
        PDD_UnlockReader();
        return 1;
    }
    auto* ctx = static_cast<PDDCONTEXT*>(GlobalLock(h));
    std::printf("printer description %s\n", windowsPath.c_str());
    printText("product", ctx->product);
    printText("file version", ctx->fileVersion);
    printText("plug-in", ctx->plugIn);
    printText("renderer", ctx->renderer);
    std::printf("  %-22s %d\n  %-22s 0x%04X\n  %-22s %d\n  %-22s 0x%08X\n", "language", (int)ctx->language,
                "emulation", (unsigned)ctx->emulation, "colour device", (int)ctx->colorDevice, "flags",
                (unsigned)ctx->flags);
    std::printf("  %-22s %d (not English: %d)\n  %-22s %d cpi\n  %-22s %d ppm\n  %-22s %d\n  %-22s %d\n",
                "language id", ctx->languageId, ctx->languageFlag, "font pitch", ctx->fontPitch, "throughput",
                (int)ctx->throughput, "printer fonts", (int)ctx->printerFonts, "watermark font type",
                (int)ctx->wmFontType);
    printText("portrait command", ctx->portraitOrientation);
    printText("landscape command", ctx->otherOrientation);
    printText("insert key", ctx->insertKey);
    if (ctx->customPage)
        std::printf("  custom page            min %d x %d, max %d x %d, default %d x %d\n", (int)ctx->customMinWidth,
                    (int)ctx->customMinHeight, (int)ctx->customMaxWidth, (int)ctx->customMaxHeight,
                    (int)ctx->customDefWidth, (int)ctx->customDefHeight);
    printPapers(ctx->papers, *ctx);
    std::printf("resolutions: %d\n", (int)ctx->resolutions.count);
    for (RESENTRY* r = ctx->resolutions.first; r; r = r->next)
        std::printf("  %s%-14s %4d x %-4d %s\n", r == ctx->resolutions.def ? "*" : " ", r->name.text, (int)r->xdpi,
                    (int)r->ydpi, r->invocation.text);
    std::printf("printable extents: %d\n", (int)ctx->pagePixels.count);
    for (LISTENTRY* e = ctx->pagePixels.first; e; e = e->next) {
        auto* px = static_cast<PAGEPIXELS*>(e->attached);
        if (px)
            std::printf("   %-26s portrait %d x %d, landscape %d x %d\n", e->name.text, (int)px->portraitX,
                        (int)px->portraitY, (int)px->landscapeX, (int)px->landscapeY);
    }
    printList("input slots", ctx->inputSlots);
    printList("output bins", ctx->outputBins);
    printList("media types", ctx->mediaTypes);
    printList("colour maps", ctx->colorMaps);
    printList("colour spaces", ctx->colorSpaces);
    printList("printer halftones", ctx->printerHalftones);
    printList("driver halftones", ctx->driverHalftones);
    printList("font mappings", ctx->fontMappings);
    printList("download methods", ctx->downloadMethods);
    printList("inserted-sheet codes", ctx->insertCodes);
    std::printf("environment: %d\n", (int)ctx->environment.count);
    for (ENVENTRY* e = ctx->environment.first; e; e = e->next) std::printf("   %-20s %s\n", e->name.text, e->value.text);
    GlobalUnlock(h);
    PDD_Shutdown(h);
    PDD_UnlockReader();
    return 0;
}
