// The engine services a graphics driver calls: palettes, device surfaces
// and erasing.
#include <gtest/gtest.h>

#include <vector>

#include "gdidrv.h"

namespace {

TEST(GdiDriverServices, PalettesAreCreatedAndDeletedOnce) {
    // Counts are compared with this starting value, so objects that already exist do not matter.
    const LONG live = PLAT_GdiLiveObjects();
    HPALETTE pal = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
    ASSERT_NE(pal, 0u);
    EXPECT_EQ(PLAT_GdiLiveObjects(), live + 1);
    EXPECT_EQ(EngCreatePalette(PAL_INDEXED, 0, nullptr, 0, 0, 0), 0u);
    EXPECT_EQ(EngCreatePalette(0x40, 0, nullptr, 0, 0, 0), 0u);
    EXPECT_TRUE(EngDeletePalette(pal));
    EXPECT_FALSE(EngDeletePalette(pal));
    // Back at the start after one deletion, so the two refused creations left no object behind.
    EXPECT_EQ(PLAT_GdiLiveObjects(), live);
}

TEST(GdiDriverServices, AssociateGivesTheSurfaceItsDevice) {
    // Only the address of this variable matters: it goes in as the device's own record and must
    // come back as dhpdev.
    int record = 0;
    SIZEL size{4720, 6765};
    HSURF hsurf = EngCreateDeviceSurface(&record, size, BMF_24BPP);
    ASSERT_NE(hsurf, 0u);
    EXPECT_EQ(EngCreateDeviceSurface(&record, SIZEL{0, 10}, BMF_24BPP), 0u);
    EXPECT_EQ(EngCreateDeviceSurface(&record, size, 9), 0u);
    // The device handle is obtained through the same record address, and the association needs it.
    // Adding 1000 makes a handle that must be refused.
    HDEV hdev = PLAT_GdiCompletePDEV(&record);
    EXPECT_FALSE(EngAssociateSurface(hsurf, hdev + 1000, 0x24EB));
    ASSERT_TRUE(EngAssociateSurface(hsurf, hdev, 0x24EB));
    EXPECT_TRUE(EngMarkBandingSurface(hsurf));
    FLONG hooks = 0;
    BOOL banding = FALSE;
    ASSERT_TRUE(PLAT_GdiSurfaceState(hsurf, &hooks, &banding));
    EXPECT_EQ(hooks, 0x24EBu);
    EXPECT_TRUE(banding);
    SURFOBJ* so = EngLockSurface(hsurf);
    ASSERT_NE(so, nullptr);
    EXPECT_EQ(so->dhpdev, &record);
    EXPECT_EQ(so->hdev, hdev);
    EXPECT_EQ(so->iType, STYPE_DEVICE);
    EXPECT_EQ(so->sizlBitmap.cy, 6765);
    // The lock is given back before the surface is deleted.
    EngUnlockSurface(so);
    EXPECT_TRUE(EngDeleteSurface(hsurf));
    EXPECT_FALSE(EngDeleteSurface(hsurf));
    EXPECT_EQ(EngLockSurface(hsurf), nullptr);
}

TEST(GdiDriverServices, EraseFillsABitmapWithinItsBounds) {
    // Four pixels of three bytes make a 12-byte row, and there are three rows.
    std::vector<BYTE> bits(4 * 3 * 3, 0);
    SURFOBJ so{};
    so.sizlBitmap = SIZEL{4, 3};
    so.pvScan0 = bits.data();
    so.lDelta = 12;
    so.iBitmapFormat = BMF_24BPP;
    // Right and bottom lie outside the 4 by 3 bitmap, so only columns 2 and 3 of rows 1 and 2 may
    // change.
    RECTL r{2, 1, 9, 9};
    const LONG before = PLAT_GdiEraseLog(nullptr);
    ASSERT_TRUE(EngEraseSurface(&so, &r, 0xFFFFFF));
    ULONG color = 0;
    EXPECT_EQ(PLAT_GdiEraseLog(&color), before + 1);
    EXPECT_EQ(color, 0xFFFFFFu);
    // Byte 6 starts column 2. Row 0 lies above the rectangle, byte 5 of row 1 is the last of
    // column 1, and byte 11 of row 2 is the bitmap's final byte.
    EXPECT_EQ(bits[0 * 12 + 6], 0);
    EXPECT_EQ(bits[1 * 12 + 5], 0);
    EXPECT_EQ(bits[1 * 12 + 6], 0xFF);
    EXPECT_EQ(bits[2 * 12 + 11], 0xFF);
    EXPECT_FALSE(EngEraseSurface(nullptr, &r, 0));
}

}  // namespace
