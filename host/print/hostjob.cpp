// One print job, played as Windows plays it: the application gets the job's
// DEVMODE from the printer interface and changes it through the keyed API;
// the spooler opens a job on the printer (its bytes go to the output file);
// GDI enables the graphics driver on the printer with that DEVMODE and runs
// the document through the driver's table, page by page, banding the pages
// whose surface the driver marked for banding (posters).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "banding.h"
#include "hostjob.h"
#include "pages.h"
#include "script.h"
#include "plat.h"

namespace {

namespace fs = std::filesystem;

// The PFN_ types give the driver's table entries their signatures. GfxDriver::fn casts an entry to
// whichever type it is asked for, so type and INDEX_ constant must be paired correctly at the
// call; the compiler cannot check it.
typedef DHPDEV(WINAPI* PFN_ENABLEPDEV)(DEVMODEW*, LPWSTR, ULONG, HSURF*, ULONG, ULONG*, ULONG, DEVINFO*, HDEV, LPWSTR,
                                       HANDLE);
typedef void(WINAPI* PFN_COMPLETEPDEV)(DHPDEV, HDEV);
typedef void(WINAPI* PFN_DISABLEPDEV)(DHPDEV);
typedef HSURF(WINAPI* PFN_ENABLESURFACE)(DHPDEV);
typedef void(WINAPI* PFN_DISABLESURFACE)(DHPDEV);
typedef BOOL(WINAPI* PFN_STARTDOC)(SURFOBJ*, LPWSTR, DWORD);
typedef BOOL(WINAPI* PFN_SURFACECALL)(SURFOBJ*);
typedef BOOL(WINAPI* PFN_ENDDOC)(SURFOBJ*, FLONG);

constexpr FLONG kEndDocAbort = 1;  // ED_ABORTDOC
constexpr DWORD kDmCopy = 2;      // DM_COPY: the DEVMODE is written to pdmOut
constexpr DWORD kItemCopies = 21, kItemCollate = 50;  // keyed items: copies, collation

std::u16string Wide(const std::string& s) { return PLAT_Widen(s.c_str()); }

// The graphics driver as GDI holds it: the library and its table.
struct GfxDriver {
    HMODULE module = 0;
    // Filled by DrvEnableDriver in LoadGfx. Later driver calls are looked up in it, and the page
    // context and the banding call get its address, so the GfxDriver must stay in place while a
    // job runs.
    DRVENABLEDATA ded{};
    PFN_DRVDISABLEDRIVER disable = nullptr;
    // Set only once DrvEnableDriver has succeeded, so that the destructor does not disable a
    // driver that was never enabled.
    bool enabled = false;

    template <typename T>
    T fn(ULONG index) const {
        return HOST_DrvFn<T>(&ded, index);
    }
    // Disabling comes before FreeLibrary because the disable pointer leads into the library's
    // code. After a partial LoadGfx only the steps that were reached are undone.
    ~GfxDriver() {
        if (enabled && disable) disable();
        if (module) FreeLibrary(module);
    }
};

// The file part of the printer's driver (its graphics library).
std::u16string DriverFileOf(HANDLE hPrinter) {
    // The first call has no buffer and only reports the size needed; the second fills a buffer of
    // that size. If either gives nothing, the name stays empty and the default at the end applies.
    DWORD needed = 0;
    GetPrinterDriverW(hPrinter, nullptr, 2, nullptr, 0, &needed);
    std::u16string name;
    if (needed) {
        std::vector<BYTE> buf(needed);
        if (GetPrinterDriverW(hPrinter, nullptr, 2, buf.data(), needed, &needed)) {
            const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(buf.data());
            // The info's strings lie inside buf, so the path is copied into name before buf goes
            // out of scope.
            if (info->pDriverPath) name = info->pDriverPath;
        }
    }
    // Cuts at the last slash of either kind: "a\b/c.dll" becomes "c.dll", and a bare "c.dll" is
    // kept as it is.
    size_t s = name.find_last_of(u"\\/");
    if (s != std::u16string::npos) name = name.substr(s + 1);
    return name.empty() ? u"NarvoGfx.dll" : name;
}

// Leaves whatever it has loaded in gfx when it fails; the caller cleans up simply by letting the
// GfxDriver go out of scope.
BOOL LoadGfx(HANDLE hPrinter, GfxDriver* gfx, HOSTERROR* error) {
    std::u16string name = DriverFileOf(hPrinter);
    gfx->module = LoadLibraryW(name.c_str());
    if (!gfx->module)
        return HOST_Fail(error, HOSTEXIT_FAILED, "the graphics driver " + PLAT_Narrow(name.c_str()) +
                                                     " cannot be loaded");
    auto enable = reinterpret_cast<PFN_DRVENABLEDRIVER>(
        reinterpret_cast<void (*)()>(GetProcAddress(gfx->module, "DrvEnableDriver")));
    gfx->disable = reinterpret_cast<PFN_DRVDISABLEDRIVER>(
        reinterpret_cast<void (*)()>(GetProcAddress(gfx->module, "DrvDisableDriver")));
    if (!enable || !gfx->disable)
        return HOST_Fail(error, HOSTEXIT_FAILED, "the graphics driver has no DrvEnableDriver");
    if (!enable(DDI_DRIVER_VERSION_NT5, sizeof gfx->ded, &gfx->ded))
        return HOST_Fail(error, HOSTEXIT_FAILED, "DrvEnableDriver failed");
    gfx->enabled = true;
    return TRUE;
}

// A page source made ready before the job starts: images are only checked
// (they are decoded page by page), scripts are read whole.
struct PageSource {
    HOSTPAGEKIND kind;
    std::string path;
    // Owned by the Pages list that holds this entry, not by the entry itself, so entries can be
    // copied as the vector grows without freeing the script.
    HOSTSCRIPT* script = nullptr;
    SURFOBJ* bitmap = nullptr;  // decoded by the caller
};

// Owns the scripts of its entries but not their bitmaps, which stay the caller's. Copying a Pages
// would free each script twice.
struct Pages {
    std::vector<PageSource> list;
    ~Pages() {
        for (PageSource& p : list)
            if (p.script) HOST_FreeScript(p.script);
    }
};

// Flattens the specs into one entry per printed page, in order. On failure the entries made so far
// stay in pages, whose destructor frees their scripts.
BOOL PreparePages(const std::vector<HOSTPAGESPEC>& specs, Pages* pages, HOSTERROR* error) {
    for (const HOSTPAGESPEC& s : specs) {
        switch (s.kind) {
        case HOSTPAGE_BLANK:
            // Only blank specs use the count: a count of 3 adds three entries, while an image or a
            // script adds one.
            for (int i = 0; i < s.count; i++) pages->list.push_back({HOSTPAGE_BLANK, "", nullptr});
            break;
        case HOSTPAGE_IMAGE: {
            // A ready bitmap wins over the path, which is then neither opened nor checked.
            if (s.bitmap) {
                pages->list.push_back({HOSTPAGE_IMAGE, "", nullptr, s.bitmap});
                break;
            }
            std::ifstream f(s.path, std::ios::binary);
            std::error_code ec;
            // On Linux a directory can be opened as an input stream, so it needs its own test. The
            // overload with ec reports trouble there instead of throwing.
            if (!f || fs::is_directory(s.path, ec)) return HOST_Fail(error, HOSTEXIT_INPUT, s.path + ": cannot be read");
            pages->list.push_back({HOSTPAGE_IMAGE, s.path, nullptr});
            break;
        }
        case HOSTPAGE_SCRIPT: {
            std::string why;
            HOSTSCRIPT* script = HOST_ReadScriptFile(s.path, &why);
            if (!script) return HOST_Fail(error, HOSTEXIT_INPUT, why.empty() ? s.path + ": cannot be read" : why);
            pages->list.push_back({HOSTPAGE_SCRIPT, s.path, script});
            break;
        }
        }
    }
    // A job that names no pages still prints one blank page, so the page loop has at least one
    // page to run.
    if (pages->list.empty()) pages->list.push_back({HOSTPAGE_BLANK, "", nullptr});
    return TRUE;
}

// What one page draws, once per band.
struct PageDraw {
    HOSTPAGECTX ctx;
    const PageSource* source;
    SURFOBJ* image;
    std::string error;
};

// Can run several times for one page when the surface is banded, so it must not use up anything in
// the source or the image.
BOOL DrawPage(PageDraw* d) {
    switch (d->source->kind) {
    case HOSTPAGE_BLANK: return TRUE;
    case HOSTPAGE_IMAGE: return HOST_PlayImage(d->image, &d->ctx, &d->error);
    case HOSTPAGE_SCRIPT: return HOST_PlayScript(d->source->script, &d->ctx, &d->error);
    }
    return FALSE;
}

// Callback for PLAT_GdiPrintBandsWith. It replays the whole page for each band; only the origin in
// the context differs between the runs.
BOOL DrawBand(SURFOBJ*, const POINTL* origin, void* context) {
    auto* d = static_cast<PageDraw*>(context);
    d->ctx.origin = *origin;
    return DrawPage(d);
}

// How many times the document is run: its copies when they are collated.
int CollatedCopies(const HOSTIFC* ifc, void* devmode) {
    // With 3 copies and collation 1 this gives 3 runs; with 3 copies and any other collation
    // value, or with fewer than 2 copies, it gives 1.
    const LONG copies = ifc->DDIGetDWord(devmode, kItemCopies);
    return ifc->DDIGetDWord(devmode, kItemCollate) == 1 && copies > 1 ? (int)copies : 1;
}

}  // namespace

// Asks the interface twice: first without a buffer for the size, then with one for the settings.
// An empty vector means failure, with error already set; the font substitution code relies on the
// same convention.
std::vector<BYTE> HOST_JobDevmode(const HOSTIFC* ifc, HANDLE hPrinter, const std::string& printer, HOSTERROR* error) {
    std::u16string name = Wide(printer);
    DOCUMENTPROPERTYHEADER h{};
    h.cbSize = sizeof h;
    h.hPrinter = hPrinter;
    h.pszPrinterName = const_cast<LPWSTR>(name.c_str());
    LONG size = ifc->DrvDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&h));
    std::vector<BYTE> dm;
    // The cast keeps the comparison signed. Without it a negative result would turn into a huge
    // unsigned size and pass the test.
    if (size < (LONG)sizeof(DEVMODEW)) {
        HOST_Fail(error, HOSTEXIT_PRINTER, "the printer interface gives no settings for " + printer);
        return dm;
    }
    dm.assign((size_t)size, 0);
    h.pdmOut = reinterpret_cast<DEVMODEW*>(dm.data());
    h.cbOut = (DWORD)size;
    h.fMode = kDmCopy;
    if (ifc->DrvDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&h)) != 1) {
        HOST_Fail(error, HOSTEXIT_PRINTER, "printer " + printer + " has no default settings (was it installed?)");
        dm.clear();
        return dm;
    }
    // Reads the two bytes that follow the 220-byte public DEVMODEW. The host writes to fixed
    // offsets in the driver's private part, so settings without the expected marker are refused
    // here. memcpy avoids a misaligned or mistyped read from the byte buffer.
    WORD marker = 0;
    std::memcpy(&marker, dm.data() + 220, 2);
    if (marker != 548) {
        HOST_Fail(error, HOSTEXIT_PRINTER, "printer " + printer + " gives settings of another driver");
        dm.clear();
    }
    return dm;
}

// Releases by hand instead of through guards: the interface is freed only if it was loaded, after
// the help text has been built with it, and the printer is closed last on both paths.
BOOL HOST_PrinterSettingsHelp(const std::string& printer, std::string* text, HOSTERROR* error) {
    std::u16string name = Wide(printer);
    HANDLE h = 0;
    if (name.empty() || !OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &h, nullptr))
        return HOST_Fail(error, HOSTEXIT_PRINTER, "no printer named " + printer);
    HOSTIFC ifc;
    BOOL ok = HOST_LoadIfc(h, &ifc, error);
    if (ok) {
        std::vector<BYTE> dm = HOST_JobDevmode(&ifc, h, printer, error);
        ok = !dm.empty();
        if (ok) *text = HOST_SettingsHelp(&ifc, dm.data());
        HOST_FreeIfc(&ifc);
    }
    ClosePrinter(h);
    return ok;
}

BOOL HOST_Print(const HOSTJOB& job, HOSTRESULT* result, HOSTERROR* error) {
    *result = HOSTRESULT{};
    std::u16string printer = Wide(job.printer);
    HANDLE hPrinter = 0;
    if (printer.empty() || !OpenPrinterW(const_cast<LPWSTR>(printer.c_str()), &hPrinter, nullptr))
        return HOST_Fail(error, HOSTEXIT_PRINTER, "no printer named " + job.printer);
    // Declared before the other holders, so it is destroyed after them: the printer handle stays
    // open until the graphics driver has been disabled and unloaded.
    struct PrinterGuard {
        HANDLE h;
        ~PrinterGuard() { ClosePrinter(h); }
    } printerGuard{hPrinter};

    // -o names the output instead of the printer's port.
    HOSTPORT port;
    if (!job.output.empty()) {
        port = HOST_OutputPort(job.output);
    } else if (!HOST_ParsePort(HOST_PrinterPort(hPrinter), &port, error)) {
        // HOST_ParsePort fills in the kind even when it fails. For a port that wants a file name
        // its message is replaced by one that points to -o; other failures keep their own message.
        if (port.kind == HOSTPORT_FILE)
            error->message = "printer " + job.printer + " prints to " + port.name + ", which asks for a file name: give -o OUT";
        return FALSE;
    }
    result->destination = port.name;

    Pages pages;
    // Input is checked before any output is opened, so an unreadable image or script leaves the
    // destination untouched.
    if (!PreparePages(job.pages, &pages, error)) return FALSE;

    // The application's part: the settings.
    HOSTIFC ifc;
    // Last early return. From here on failures travel in ok, so that control reaches the teardown
    // at the end, which frees the interface and closes the output.
    if (!HOST_LoadIfc(hPrinter, &ifc, error)) return FALSE;
    std::vector<BYTE> dm = HOST_JobDevmode(&ifc, hPrinter, job.printer, error);
    BOOL ok = !dm.empty() && HOST_ApplySettings(&ifc, dm.data(), job.settings, error);

    // GDI's part, on a spooler job whose bytes go to the output.
    GfxDriver gfx;
    // The driver is loaded before the output is opened, so a driver that cannot be loaded does not
    // touch the output.
    if (ok) ok = LoadGfx(hPrinter, &gfx, error);
    std::u16string docName = Wide(job.docName);
    HOSTOUTPUT output;
    if (ok) ok = HOST_OpenOutput(hPrinter, job.docName, port, &output, error);
    const DWORD jobId = output.jobId;

    DHPDEV pdev = nullptr;
    HSURF hsurf = 0;
    SURFOBJ* so = nullptr;
    GDIINFO gdi{};
    DEVINFO devinfo{};
    if (ok) {
        auto enablePDEV = gfx.fn<PFN_ENABLEPDEV>(INDEX_DrvEnablePDEV);
        auto completePDEV = gfx.fn<PFN_COMPLETEPDEV>(INDEX_DrvCompletePDEV);
        auto enableSurface = gfx.fn<PFN_ENABLESURFACE>(INDEX_DrvEnableSurface);
        if (!enablePDEV || !completePDEV || !enableSurface) {
            ok = HOST_Fail(error, HOSTEXIT_FAILED, "the graphics driver's table lacks the device entries");
        } else {
            pdev = enablePDEV(reinterpret_cast<DEVMODEW*>(dm.data()), nullptr, 0, nullptr, sizeof gdi,
                              reinterpret_cast<ULONG*>(&gdi), sizeof devinfo, &devinfo, 0,
                              const_cast<LPWSTR>(printer.c_str()), hPrinter);
            if (!pdev) ok = HOST_Fail(error, HOSTEXIT_FAILED, "DrvEnablePDEV refused the job's settings");
        }
        if (ok) {
            // The order is fixed by the driver interface: the PDEV is enabled, then told its HDEV,
            // and only then asked for a surface.
            completePDEV(pdev, PLAT_GdiCompletePDEV(pdev));
            hsurf = enableSurface(pdev);
            so = hsurf ? EngLockSurface(hsurf) : nullptr;
            if (!so) ok = HOST_Fail(error, HOSTEXIT_FAILED, "DrvEnableSurface failed");
        }
    }

    BOOL banding = FALSE;
    // Read once after the surface is enabled; the answer decides between banded and whole-page
    // drawing for every page of every pass.
    if (ok) PLAT_GdiSurfaceState(hsurf, nullptr, &banding);
    auto startDoc = gfx.fn<PFN_STARTDOC>(INDEX_DrvStartDoc);
    auto startPage = gfx.fn<PFN_SURFACECALL>(INDEX_DrvStartPage);
    auto sendPage = gfx.fn<PFN_SURFACECALL>(INDEX_DrvSendPage);
    auto endDoc = gfx.fn<PFN_ENDDOC>(INDEX_DrvEndDoc);
    if (ok && (!startDoc || !startPage || !sendPage || !endDoc))
        ok = HOST_Fail(error, HOSTEXIT_FAILED, "the graphics driver's table lacks the job entries");

    // The printer makes uncollated copies of each page itself (PageCopies);
    // collated copies are the spooler's to make, as on Windows: the whole
    // document goes once a copy, so re-ordered and N-up sheets stay whole.
    const int passes = ok ? CollatedCopies(&ifc, dm.data()) : 1;
    // The last image decoded stays while the following pages print the same
    // file: it is decoded once, not once a page.
    SURFOBJ* lastImage = nullptr;
    std::string lastPath;
    // Frees the image held so far and takes ownership of the new one; a null image just empties
    // the cache. Bitmaps supplied by the caller must not pass through here, or they would be
    // freed.
    auto keepImage = [&](SURFOBJ* image, const std::string& path) {
        if (lastImage) HOST_FreeImage(lastImage);
        lastImage = image;
        lastPath = path;
    };
    const int total = (int)pages.list.size();
    for (int pass = 0; ok && pass < passes; pass++) {
        // Remembered apart from ok, because DrvEndDoc must follow a successful DrvStartDoc even if
        // a page fails later, and must not follow a failed one.
        const bool docStarted = startDoc(so, const_cast<LPWSTR>(docName.c_str()), jobId) != FALSE;
        if (!docStarted) ok = HOST_Fail(error, HOSTEXIT_FAILED, "DrvStartDoc failed");
        for (int i = 0; ok && i < total; i++) {
            const PageSource& src = pages.list[(size_t)i];
            PageDraw d{};
            d.ctx.ded = &gfx.ded;
            d.ctx.surface = so;
            d.ctx.page = SIZEL{(LONG)gdi.ulHorzRes, (LONG)gdi.ulVertRes};
            d.ctx.dpiX = (LONG)gdi.ulLogPixelsX;
            d.ctx.dpiY = (LONG)gdi.ulLogPixelsY;
            d.ctx.color = gdi.cBitsPixel == 24;
            d.ctx.origin = POINTL{0, 0};
            d.source = &src;
            d.image = nullptr;
            // Drops the cached image unless this page prints the same file, so a non-null
            // lastImage below is known to be the right one. Pages a, a, b decode twice; a, b, a
            // decode three times. The cache also lasts from one pass to the next.
            if (src.kind != HOSTPAGE_IMAGE || src.bitmap || src.path != lastPath) keepImage(nullptr, "");
            if (src.kind == HOSTPAGE_IMAGE && src.bitmap) {
                d.image = src.bitmap;
            } else if (src.kind == HOSTPAGE_IMAGE && lastImage) {
                d.image = lastImage;
            } else if (src.kind == HOSTPAGE_IMAGE) {
                d.image = HOST_LoadImage(src.path, &d.error);
                keepImage(d.image, src.path);
                // Decoding comes before DrvStartPage, so a bad image starts no page. The break
                // leaves only the page loop; the document is still ended, with the abort flag.
                if (!d.image) {
                    ok = HOST_Fail(error, HOSTEXIT_INPUT, d.error.empty() ? src.path + ": cannot be decoded" : d.error);
                    break;
                }
            }
            if (!startPage(so)) {
                ok = HOST_Fail(error, HOSTEXIT_FAILED, "DrvStartPage failed on page " + std::to_string(i + 1));
            } else if (banding) {
                // This branch does not call DrvSendPage itself: the banding helper gets the
                // driver's table and drives the page, calling DrawBand for its drawing.
                LONG bands = 0;
                if (!PLAT_GdiPrintBandsWith(&gfx.ded, so, DrawBand, &d, &bands))
                    ok = HOST_Fail(error, HOSTEXIT_FAILED,
                                   d.error.empty() ? "banding failed on page " + std::to_string(i + 1) : d.error);
                result->bands += (int)bands;
            } else {
                if (!DrawPage(&d))
                    ok = HOST_Fail(error, HOSTEXIT_FAILED,
                                   d.error.empty() ? "drawing failed on page " + std::to_string(i + 1) : d.error);
                // The page is sent even when drawing failed, since it has been started. Testing ok
                // afterwards keeps the drawing error from being overwritten.
                if (!sendPage(so) && ok)
                    ok = HOST_Fail(error, HOSTEXIT_FAILED, "DrvSendPage failed on page " + std::to_string(i + 1));
                // A page drawn whole counts as one band, so the total covers both ways of
                // printing.
                result->bands++;
            }
            if (ok) {
                // Counts pages over all passes: 4 pages in 3 collated copies give 12. With 3
                // uncollated copies there is one pass, giving 4 pages and a copies value of 1.
                result->pages++;
                if (job.progress && passes > 1)
                    std::fprintf(stderr, "narvo-print: copy %d of %d, page %d of %d\n", pass + 1, passes, i + 1,
                                 total);
                else if (job.progress)
                    std::fprintf(stderr, "narvo-print: page %d of %d\n", i + 1, total);
            }
        }
        // The document's end reports what went wrong on the way out: the
        // spool side's framing, its recording or its replay.
        if (docStarted && !endDoc(so, ok ? 0 : kEndDocAbort) && ok)
            ok = HOST_Fail(error, HOSTEXIT_FAILED, "DrvEndDoc failed: the job could not be completed");
        if (ok) result->copies++;
    }
    keepImage(nullptr, "");

    // Teardown runs in reverse of the setup: unlock, disable the surface, disable the PDEV. It
    // must finish before gfx goes out of scope, because its destructor disables the driver and
    // unloads the library.
    if (so) EngUnlockSurface(so);
    if (pdev) {
        auto disableSurface = gfx.fn<PFN_DISABLESURFACE>(INDEX_DrvDisableSurface);
        auto disablePDEV = gfx.fn<PFN_DISABLEPDEV>(INDEX_DrvDisablePDEV);
        if (hsurf && disableSurface) disableSurface(pdev);
        if (disablePDEV) disablePDEV(pdev);
    }
    HOST_FreeIfc(&ifc);
    // Runs for failed jobs too and is told the outcome through ok. Its own result becomes the
    // job's, so a failure on closing still fails a job whose pages all went through.
    ok = HOST_CloseOutput(&output, ok, &result->bytes, error);
    return ok;
}
