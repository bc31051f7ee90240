// The working record of the property sheets and capabilities: an
// application's DEVMODE merged into the printer's defaults, and the
// conversions between the DEVMODE versions of the Windows releases.
#include <cstring>

#include "config/modelcache.h"
#include "config/oem.h"
#include "ddi/entry.h"

namespace {

// The bytes of a public DEVMODE up to and including dmDriverExtra: an output
// shorter than that cannot even say which version it asks for.
constexpr DWORD kSizeFieldsEnd = offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD);

// A 16-bit custom measure (1/720 inch): values beyond 16 bits, or outside
// the model's custom limits, become the nearest limit.
WORD clampCustomMeasure(DRVDEVMODE* pdm, LONG value, bool height) {
    // These starting limits span all 16-bit values and serve when the model states none.
    LONG minW = 0, minH = 0, maxW = 0xFFFF, maxH = 0xFFFF;
    if (GetCustPaperLimits(pdm, &minW, &minH, &maxW, &maxH, nullptr, nullptr)) {
        LONG lo = height ? minH : minW, hi = height ? maxH : maxW;
        // An upper limit of 0 or less is taken as no limit. The lower limit is applied afterwards,
        // so it wins if the two contradict each other.
        if (hi > 0 && value > hi) value = hi;
        if (value < lo) value = lo;
    }
    // The model's limits may themselves lie outside 16 bits, so the value is bounded again before
    // the cast.
    if (value < 0) value = 0;
    if (value > 0xFFFF) value = 0xFFFF;
    return (WORD)value;
}

// A dmPaperLength/dmPaperWidth (0.1 mm) as a custom measure: the input's own
// custom measure when it lies within 10 of it, else the converted value.
WORD customFrom(DRVDEVMODE* target, SHORT tenthMm, WORD inputCustom, bool height) {
    // The 0.1 mm unit loses precision: a custom width of 5953 is published as 5953 * 254 / 720 =
    // 2100, and 2100 * 720 / 254 gives 5952. The tolerance of 10 lets the exact 5953 survive the
    // round trip.
    LONG b = (LONG)((int64_t)tenthMm * 720 / 254);
    if (RoughlyEqual(inputCustom, b, 10)) return inputCustom;
    return clampCustomMeasure(target, b, height);
}

}  // namespace

BOOL RoughlyEqual(LONG a, LONG b, LONG tolerance) {
    // Subtracting in 64 bits keeps extreme LONG values from overflowing.
    int64_t d = (int64_t)a - b;
    return (d < 0 ? -d : d) <= tolerance;
}

// The paper size is merged first because the length and width steps test the target's resulting
// size. With DM_PAPERSIZE unset, the target's existing size decides whether the custom measures
// follow. Explicit lengths come last and override those derived from the input's custom measures.
void MergePaperSizeFields(DRVDEVMODE* target, const DRVDEVMODE* input, DWORD f) {
    DEVMODEW& t = target->dm;
    if (f & DM_PAPERSIZE) {
        t.dmPaperSize = input->dm.dmPaperSize;
        int index = GetPaperIndex(target, (WORD)t.dmPaperSize);
        // A paper the model does not list selects index 0, while dmPaperSize keeps the requested
        // id.
        target->paperSizeIndex = (WORD)(index < 0 ? 0 : index);
        target->customWidth = input->customWidth;
        target->customHeight = input->customHeight;
        if (t.dmPaperSize == PAPERID_CUSTOM) {
            // For custom paper the public measures are derived from the private ones, so both
            // describe one sheet: 5953 becomes 2100, that is 210 mm.
            t.dmPaperWidth = (SHORT)((LONG)target->customWidth * 254 / 720);
            t.dmPaperLength = (SHORT)((LONG)target->customHeight * 254 / 720);
        }
    }
    if (f & DM_PAPERLENGTH) {
        t.dmPaperLength = input->dm.dmPaperLength;
        if (t.dmPaperSize == PAPERID_CUSTOM)
            target->customHeight = customFrom(target, input->dm.dmPaperLength, input->customHeight, true);
    }
    if (f & DM_PAPERWIDTH) {
        t.dmPaperWidth = input->dm.dmPaperWidth;
        if (t.dmPaperSize == PAPERID_CUSTOM)
            target->customWidth = customFrom(target, input->dm.dmPaperWidth, input->customWidth, false);
    }
}

// The requested (x, y) pair is matched against the model's resolutions; a
// missing or non-positive axis takes the other one. Nothing matching, or
// nothing requested, leaves the target as it was.
void SetResolutionIndex(DRVDEVMODE* target, const DRVDEVMODE* input) {
    LONG x = input->dm.dmPrintQuality, y = input->dm.dmYResolution;
    // Negative qualities are the device-independent DMRES codes. With -4 and a y of 600 the pair
    // becomes (600, 600); with -4 and no y there is nothing to match.
    if (x <= 0) x = y;
    if (y <= 0) y = x;
    if (x <= 0) return;
    // The first call only counts, which sizes the buffer for the second.
    int count = GetResList(target, nullptr, nullptr, nullptr);
    if (count <= 0) return;
    // Two LONGs per resolution: entry i has its x at 2 * i and its y at 2 * i + 1.
    HGLOBAL h = GlobalAlloc(GHND, (SIZE_T)count * 2 * sizeof(LONG));
    auto* pairs = h ? static_cast<LONG*>(GlobalLock(h)) : nullptr;
    if (!pairs) {
        if (h) GlobalFree(h);
        return;
    }
    count = GetResList(target, pairs, nullptr, nullptr);
    for (int i = 0; i < count; i++) {
        // Both axes must match exactly. The index and the two public fields change together, so
        // they keep naming the same resolution.
        if (pairs[2 * i] == x && pairs[2 * i + 1] == y) {
            target->resolutionIndex = (WORD)i;
            target->dm.dmPrintQuality = (SHORT)(x & 0xFFFF);
            target->dm.dmYResolution = (SHORT)(y & 0xFFFF);
            break;
        }
    }
    GlobalUnlock(h);
    GlobalFree(h);
}

// Merges in two stages. Public fields are taken one by one where the input's dmFields names them;
// the private part follows only when the input carries this driver's signature. The target's own
// dmFields is not changed here and serves as the list of what the printer offers.
void MergeEnvironment(DRVDEVMODE* target, DRVDEVMODE* input) {
    if (!target || !input) return;
    DEVMODEW& t = target->dm;
    DEVMODEW& in = input->dm;
    const DWORD f = in.dmFields;
    // The configuration handle comes from this process's cache, not from the input.
    target->hCfgInfo = hCfg;

    if (f & DM_ORIENTATION) {
        if (in.dmOrientation == 1 || in.dmOrientation == 2) t.dmOrientation = in.dmOrientation;
        target->orientFlags = input->orientFlags;
    }
    if (f & DM_COPIES) {
        // Corrected in the input record too, not only in the target.
        if (in.dmCopies <= 0) in.dmCopies = 1;
        t.dmCopies = in.dmCopies;
    }
    if (f & (DM_PRINTQUALITY | DM_YRESOLUTION)) SetResolutionIndex(target, input);
    if (f & DM_TTOPTION) t.dmTTOption = in.dmTTOption;
    // Taken only if the printer's defaults also name the field, so a duplex request to a printer
    // without DM_DUPLEX is ignored. Values outside 1 to 3 leave the target's setting.
    if ((f & DM_DUPLEX) && (t.dmFields & DM_DUPLEX) && in.dmDuplex >= 1 && in.dmDuplex <= 3) t.dmDuplex = in.dmDuplex;
    if ((f & DM_COLLATE) && (t.dmFields & DM_COLLATE) && (in.dmCollate == 0 || in.dmCollate == 1))
        t.dmCollate = in.dmCollate;
    MergePaperSizeFields(target, input, f);
    if ((f & DM_DEFAULTSOURCE) && (t.dmFields & DM_DEFAULTSOURCE)) {
        t.dmDefaultSource = in.dmDefaultSource;
        int index = GetTrayIndex(target, (WORD)in.dmDefaultSource);
        // A source the model has no tray for keeps the previous tray index.
        if (index >= 0) target->paperSourceIndex = (WORD)index;
    }
    if (f & DM_COLOR) t.dmColor = in.dmColor;
    // The fields in this block are taken only from records of the driver's own DEVMODE version.
    // GetDM sets dmSpecVersion from the original input's size, so a converted older record does
    // not pass off filler as settings.
    if (in.dmSpecVersion == DRVDM_SPECVERSION) {
        if (f & DM_FORMNAME) {
            // Clearing first leaves no tail of a longer old name. A name that fills all
            // CCHFORMNAME characters has no terminator.
            std::memset(t.dmFormName, 0, sizeof t.dmFormName);
            for (int i = 0; i < CCHFORMNAME && in.dmFormName[i]; i++) t.dmFormName[i] = in.dmFormName[i];
        }
        if (f & DM_LOGPIXELS) t.dmLogPixels = in.dmLogPixels;
        if (f & DM_BITSPERPEL) t.dmBitsPerPel = in.dmBitsPerPel;
        if (f & DM_PELSWIDTH) t.dmPelsWidth = in.dmPelsWidth;
        if (f & DM_PELSHEIGHT) t.dmPelsHeight = in.dmPelsHeight;
        if (f & DM_DISPLAYFLAGS) t.dmDisplayFlags = in.dmDisplayFlags;
        if (f & DM_DISPLAYFREQUENCY) t.dmDisplayFrequency = in.dmDisplayFrequency;
        if (f & DM_ICMMETHOD) t.dmICMMethod = in.dmICMMethod;
        if (f & DM_ICMINTENT) t.dmICMIntent = in.dmICMIntent;
        if (f & DM_MEDIATYPE) t.dmMediaType = in.dmMediaType;
        if (f & DM_DITHERTYPE) t.dmDitherType = in.dmDitherType;
        if (f & DM_NUP) t.dmNup = in.dmNup;
    }
    // Without the signature the bytes after the public part are not this driver's fields, so
    // merging ends with the public ones.
    if (input->privateSignature != DRVDM_SIGNATURE) return;

    target->privateSignature = input->privateSignature;
    target->oemJobValue = input->oemJobValue;
    // The override is a run-time slot that nothing in this process sets: an
    // input's value belongs to another process and is not taken over; the
    // target keeps its own.
    target->emulation = input->emulation;
    // Copied by raw position, bytes 464 to 503: a change to the record's layout must keep this
    // range in step.
    std::memcpy(reinterpret_cast<BYTE*>(target) + 464, reinterpret_cast<const BYTE*>(input) + 464, 40);

    // The custom data: only as much as both records hold.
    DWORD tTotal = totalSize(&t), iTotal = totalSize(&in);
    if (tTotal > DRVDM_PRIVATESIZE) {
        // The reference is set for the target's own data instead of being copied, since the
        // input's would point into the input.
        ENV_SetCustDataRef(target);
        // The comparison guards the unsigned subtraction, which would wrap to a huge count for a
        // short input. With 120 bytes of custom data in the input and 200 in the target, 120 are
        // copied and the target's last 80 stay.
        DWORD n = iTotal > DRVDM_PRIVATESIZE ? iTotal - DRVDM_PRIVATESIZE : 0;
        if (n > tTotal - DRVDM_PRIVATESIZE) n = tTotal - DRVDM_PRIVATESIZE;
        if (n)
            std::memcpy(reinterpret_cast<BYTE*>(target) + DRVDM_PRIVATESIZE,
                        reinterpret_cast<const BYTE*>(input) + DRVDM_PRIVATESIZE, n);
    } else {
        target->custData = 0;
    }

    target->fontMapping = input->fontMapping;
    target->pagesPerSheet = input->pagesPerSheet;
    target->layoutFlags = input->layoutFlags;
    target->nupLeftMargin = input->nupLeftMargin;
    target->nupRightMargin = input->nupRightMargin;
    target->nupTopMargin = input->nupTopMargin;
    target->nupBottomMargin = input->nupBottomMargin;
    target->nupCenterMargin = input->nupCenterMargin;
    target->outputPapersize = input->outputPapersize;
    target->zoomPercent = input->zoomPercent;
    target->bookletMode = input->bookletMode;
    target->frontCover = input->frontCover;
    target->backCover = input->backCover;
    target->ttDownloadMethod = input->ttDownloadMethod;
    target->outputFlags = input->outputFlags;
    target->watermark = input->watermark;
    target->watermarkFirstPageOnly = input->watermarkFirstPageOnly;
    // A plug-in session is taken over only when this process opened it.
    if (OEM_SessionIssued(input->oemSession)) target->oemSession = input->oemSession;
    target->osVersion = input->osVersion;
    target->paperSourceControl = input->paperSourceControl;
    target->firstSheetSource = input->firstSheetSource;
    target->paperDestIndex = input->paperDestIndex;
    target->revision = input->revision;
    target->bundleSize = input->bundleSize;
    target->creepValue = input->creepValue;
    target->centering = input->centering;
    target->posterHorzOverlap = input->posterHorzOverlap;
    target->posterVertOverlap = input->posterVertOverlap;
    target->posterTileSelections = input->posterTileSelections;
    target->zoomPlacement[0] = input->zoomPlacement[0];
    target->zoomPlacement[1] = input->zoomPlacement[1];
    target->interleaveTray = input->interleaveTray;
    target->centerGutter = input->centerGutter;

    WCHAR name[MAX_PATH];
    // The long name is carried over as text, not by copying the input's reference. If the input
    // yields no name, the target keeps its own.
    if (ENV_GetDeviceName(input, name, MAX_PATH)) {
        ENV_FreeLongPrinterName(target);
        ENV_AttachLongPrinterName(target, name);
    }
}

// Returns a new working record that the caller releases with ENV_FreeDevmode, or null when there
// are no defaults or the input cannot be converted. The defaults are the base, so whatever the
// input does not specify keeps the printer's setting.
DRVDEVMODE* GetDM(HANDLE hPrinter, const DEVMODEW* input, LPCWSTR printerName) {
    DRVDEVMODE* defaults = ENV_GetPrinterDefaults(hPrinter, nullptr, printerName);
    if (!defaults) return nullptr;
    ENV_SetCustDataRef(defaults);
    if (!input) return defaults;

    DRVDEVMODE* used = nullptr;
    bool converted = false;
    const auto* asDriver = reinterpret_cast<const DRVDEVMODE*>(input);
    // Checked against the defaults' model name and total size. A record that passes is merged
    // directly; others, such as one from another model, first go through ENV_CreateInputDM.
    if (ENV_ValidDevmode(asDriver, defaults->modelName, totalSize(&defaults->dm))) {
        // The caller's record gets no block of ours: the printer name is
        // attached to the working record after the merge instead.
        used = const_cast<DRVDEVMODE*>(asDriver);
    } else {
        used = ENV_CreateInputDM(input, hPrinter, printerName, nullptr);
        converted = true;
        if (!used) {
            ENV_FreeDevmode(defaults);
            return nullptr;
        }
    }
    if (converted) {
        ENV_SetCustDataRef(used);
        // The merge takes the newer public fields only from a record of
        // the version that has them.
        used->dm.dmSpecVersion = CheckDevmodeVersion(input);
    }
    MergeEnvironment(defaults, used);
    // Only the converted record was created here; in the other case the pointer is the caller's
    // own record and must not be freed.
    if (converted)
        ENV_FreeDevmode(used);
    else if (printerName) {
        // The merge may have taken the name stored in the input, so the name of the printer
        // actually asked for replaces it.
        ENV_FreeLongPrinterName(defaults);
        ENV_AttachLongPrinterName(defaults, printerName);
    }
    return defaults;
}

// ---- conversion ----------------------------------------------------------------------------

WORD CheckDevmodeVersion(const DEVMODEW* pdm) {
    if (!pdm) return 0;
    // The structure's size is trusted over its version field for the three known layouts; other
    // sizes fall back to what the record claims. Zero, also the answer for null, makes
    // ConvertDevmode refuse.
    switch (pdm->dmSize) {
    case 188: return 0x320;
    case 212: return 0x400;
    case 220: return 0x401;
    default: return pdm->dmSpecVersion;
    }
}

// The destination must arrive with its size fields filled in, as they say which layout to produce.
// Returns the number of bytes copied, or -1 if either version is unknown.
LONG ConvertDevmode(const DEVMODEW* source, DEVMODEW* destination) {
    if (!CheckDevmodeVersion(source) || !CheckDevmodeVersion(destination)) return -1;
    // Saved because the copy of the public part overwrites these header fields with the source's.
    WORD driverVersion = destination->dmDriverVersion, size = destination->dmSize,
         extra = destination->dmDriverExtra;
    // The shorter public part is copied: from 220 to 188 bytes, 188 are taken. From 188 to 220,
    // the destination's bytes 188 to 219 keep what they held.
    DWORD pub = size < source->dmSize ? size : source->dmSize;
    std::memmove(destination, source, pub);
    destination->dmDriverVersion = driverVersion;
    destination->dmSize = size;
    destination->dmDriverExtra = extra;
    // Derived from dmSize, so it has to follow the restoring of that field.
    destination->dmSpecVersion = CheckDevmodeVersion(destination);
    DWORD priv = extra < source->dmDriverExtra ? extra : source->dmDriverExtra;
    // The private part starts right after each record's own public part, so going from 220 to 188
    // bytes moves it from offset 220 to offset 188.
    std::memmove(reinterpret_cast<BYTE*>(destination) + size, reinterpret_cast<const BYTE*>(source) + source->dmSize,
                 priv);
    return (LONG)(pub + priv);
}

// With a reference, the output gets the smaller public size and the smaller private size, chosen
// separately. Without one it is a plain copy. Both ways, a total beyond capacity fails with
// ERROR_INSUFFICIENT_BUFFER before anything is written.
BOOL ConvertDevmodeOut(const DEVMODEW* source, const DEVMODEW* reference, DEVMODEW* destination, DWORD capacity) {
    if (!source || !destination) return FALSE;
    if (!reference) {
        if (totalSize(source) > capacity) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        std::memmove(destination, source, totalSize(source));
        return TRUE;
    }
    const DEVMODEW* bySize = reference->dmSize < source->dmSize ? reference : source;
    const DEVMODEW* byExtra = reference->dmDriverExtra < source->dmDriverExtra ? reference : source;
    // A reference of 188 + 500 bytes and a source of 220 + 300 need 188 + 300 = 488.
    if ((DWORD)bySize->dmSize + byExtra->dmDriverExtra > capacity) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    WORD spec = bySize->dmSpecVersion, size = bySize->dmSize;
    WORD driverVersion = byExtra->dmDriverVersion, extra = byExtra->dmDriverExtra;
    // The size fields themselves are written at offsets 64 to 71: an output
    // shorter than that cannot hold them.
    if (size < kSizeFieldsEnd || capacity < kSizeFieldsEnd) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // ConvertDevmode reads the wanted layout from the destination, so its header is written
    // beforehand.
    destination->dmSpecVersion = spec;
    destination->dmSize = size;
    destination->dmDriverVersion = driverVersion;
    destination->dmDriverExtra = extra;
    return ConvertDevmode(source, destination) > 0;
}

// Returns 0 for failure with the last error set, 1 when the output is complete, and 2 when the
// caller has to supply the record. On entry *size is the output's capacity; on success, or when
// the buffer is too small, it becomes the size used or needed.
int CommonDrvConvertDevmode(LPCWSTR printerName, const DEVMODEW* input, DEVMODEW* output, LONG* size, DWORD mode) {
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    switch (mode) {
    case CDM_CONVERT:
        // The order of the tests matters: the output must have at least 72 bytes before totalSize
        // may read its size fields, and only then is its stated total compared with the buffer.
        if (input && output && *size >= (LONG)kSizeFieldsEnd && totalSize(output) <= (DWORD)*size &&
            ConvertDevmode(input, output) > 0) {
            *size = (LONG)totalSize(output);
            return 1;
        }
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    case CDM_CONVERT351: {
        // The converted record is 32 bytes shorter and must still hold
        // its own size fields.
        if (!input || input->dmSize < kSizeFieldsEnd + 32) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // Only the public part shrinks: an input of 220 + 300 bytes needs 488. A null output is
        // answered with this size, so a caller can ask first and allocate afterwards.
        LONG needed = (LONG)totalSize(input) - 32;
        if (!output || *size < needed) {
            *size = needed;
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        output->dmSpecVersion = 0x320;
        // A 220-byte input gives 188, which CheckDevmodeVersion reads as 0x320, matching the
        // version written above.
        output->dmSize = (WORD)(input->dmSize - 32);
        output->dmDriverVersion = 0x350;
        // Keeping the full private size makes ConvertDevmode carry over the whole private part.
        output->dmDriverExtra = input->dmDriverExtra;
        if (ConvertDevmode(input, output) > 0) {
            *size = needed;
            return 1;
        }
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    case CDM_DRIVER_DEFAULT: {
        // The driver's record plus the two custom-data sizes the plug-in reports for this printer.
        LONG needed = (LONG)(DRVDM_PRIVATESIZE + _OEMGetCustDataSize(printerName) +
                             _OEMGetCustDataSizeEx(printerName, 0));
        if (!output || *size < needed) {
            *size = needed;
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        *size = needed;
        // Nothing is written to the output yet; DrvConvertDevMode fills it from the printer's
        // defaults.
        return 2;
    }
    // Unknown modes leave *size and the last error alone; DrvConvertDevMode turns this 2 into
    // FALSE.
    default: return 2;
    }
}
