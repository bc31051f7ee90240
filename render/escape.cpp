// The escapes the driver answers.
#include <cstring>

#include "render/gfx.h"
#include "shared/pclxl/xlwriter.h"

namespace {

constexpr ULONG kQueryEscSupport = 8;
constexpr ULONG kSetCopyCount = 17;
constexpr ULONG kPassThrough = 19;
constexpr DWORD kMaxCopies = 9999;
// The same bits read as a signed LONG are -1, so this cannot be mistaken for a byte count, which
// is at most 65535.
constexpr ULONG kFailed = 0xFFFFFFFFu;

ULONG fail() {
    SetLastError(ERROR_INVALID_PARAMETER);
    return kFailed;
}

}  // namespace

BOOL isSupported(ULONG iEsc) { return iEsc == kQueryEscSupport || iEsc == kSetCopyCount || iEsc == kPassThrough; }

ULONG DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
    if (!isSupported(iEsc)) return 0;
    // Answered before the surface is looked at, so a support query works without a valid device.
    if (iEsc == kQueryEscSupport) {
        // The escape asked about is a DWORD; a shorter input asks nothing.
        if (!pvIn || cjIn < sizeof(DWORD)) return 0;
        DWORD asked;
        std::memcpy(&asked, pvIn, sizeof asked);
        // Support for the copy count is reported as the highest count accepted, not as a plain 1.
        if (asked == kSetCopyCount) return kMaxCopies;
        return (asked == kQueryEscSupport || asked == kPassThrough) ? 1 : 0;
    }
    PDEV* pdev = pso ? static_cast<PDEV*>(pso->dhpdev) : nullptr;
    if (!bValidatePDEV(pdev)) return fail();
    DRVDEVMODE* dm = static_cast<DRVDEVMODE*>(XL_Block(pdev->devmode));

    if (iEsc == kSetCopyCount) {
        if (!pvIn || cjIn < sizeof(DWORD) || !dm) return kFailed;
        DWORD copies;
        std::memcpy(&copies, pvIn, sizeof copies);
        // The range becomes 1 to 9999: 0 turns into 1 and 12000 into 9999. The limit also keeps
        // the cast to SHORT from overflowing.
        if (copies > kMaxCopies) copies = kMaxCopies;
        if (copies == 0) copies = 1;
        dm->dm.dmCopies = (SHORT)copies;
        if (pvOut && cjOut >= sizeof(DWORD)) {
            const DWORD result = (DWORD)dm->dm.dmCopies;
            std::memcpy(pvOut, &result, sizeof result);
        }
        return 1;
    }

    // PASSTHROUGH: a 16-bit byte count, then that many bytes, all inside
    // the input.
    if (!pvIn || cjIn < sizeof(WORD)) return fail();
    WORD count;
    std::memcpy(&count, pvIn, sizeof count);
    // The check above ensures at least two bytes, so the subtraction cannot wrap. With cjIn 10 the
    // count may be at most 8.
    if ((ULONG)count > cjIn - sizeof(WORD)) return fail();
    // Once a write has failed, the data is dropped but reported as taken.
    if (pdev->jobFlags & JOBF_WRITEFAILED) return count;
    if (count == 0) return 0;
    if (!DevWrite(pdev, static_cast<const BYTE*>(pvIn) + sizeof(WORD), count)) return kFailed;
    return count;
}
