// The graphics library's DEVMODE builders. It never builds or stores
// defaults of its own: the printer's stored default is the only source, and
// an application's DEVMODE is laid over it.
#include <cstring>

#include "config/devmode.h"
#include "config/modelcache.h"

namespace {

constexpr int kModeConvert = 1;   // public settings only
constexpr int kModePrivate = 2;   // also the private part of a record of the same model

}  // namespace

// No lock, no rebuild, nothing stored; NULL without a stored default.
DRVDEVMODE* ENV_GetPrinterDefaults(HANDLE hPrinter, LPCWSTR dataFile, LPCWSTR name) {
    return ENV_GetRegDefaults(hPrinter, dataFile);
}

DRVDEVMODE* ENV_CreateInputDMExt(const DEVMODEW* input, HANDLE hPrinter, LPCWSTR printerName, int mode,
                                 LPCWSTR dataFile) {
    if (mode != kModeConvert && mode != kModePrivate) return nullptr;
    DRVDEVMODE* pdm = ENV_CreateInputDM(input, hPrinter, printerName, dataFile);
    if (!pdm || mode == kModeConvert) return pdm;

    const DWORD total = (DWORD)pdm->dm.dmSize + pdm->dm.dmDriverExtra;
    // modelName holds no terminator when it is full.
    CHAR model[sizeof pdm->modelName + 1] = {0};
    std::memcpy(model, pdm->modelName, sizeof pdm->modelName);
    // Only a driver record of this model and of exactly this size brings its
    // private settings; nothing beyond its private marker is read before its
    // size is known.
    if (!ENV_IsDriverDevmode(input) || !ENV_ValidDevmode(reinterpret_cast<const DRVDEVMODE*>(input), model, total))
        return pdm;

    // The record's own long name is a block of this process; the copy would
    // overwrite its handle.
    ENV_FreeLongPrinterName(pdm);
    const SIZE_T tail = total - sizeof(DEVMODEW);
    std::memcpy(reinterpret_cast<BYTE*>(pdm) + sizeof(DEVMODEW), reinterpret_cast<const BYTE*>(input) + sizeof(DEVMODEW),
                tail);
    // The input's run-time references belong to the process (or the saved
    // document) it came from: none of them is ours to use or free.
    // The model name is compared ignoring case, the cache's key is not: the
    // record keeps the model's own spelling, or every access would reload.
    std::memcpy(pdm->modelName, model, sizeof pdm->modelName);
    // ClearReferences leaves jobState 0: the device setup sets its own.
    ClearReferences(pdm);
    pdm->hPrinter = hPrinter;
    ENV_SetCustDataRef(pdm);
    if (!ENV_AttachLongPrinterName(pdm, printerName)) {
        ENV_FreeDevmode(pdm);
        return nullptr;
    }
    return pdm;
}
