// Module resources: found by integer type and id in the module that
// registered them, with the errors Windows gives when they are not there.
#include <gtest/gtest.h>

#include "plat.h"
#include "winres.h"

namespace {

const BYTE kOne[] = {1, 2, 3};
const BYTE kTwo[] = {4, 5};
// Rows hold type, id, data and size in that order. Id 1 occurs under both 258 and 6 with different
// data, so a lookup that ignored the type would hand back the wrong bytes.
const PLAT_RESOURCE kTable[] = {
    {258, 1, kOne, sizeof kOne},
    {258, 2, kTwo, sizeof kTwo},
    {6, 1, kTwo, sizeof kTwo},
};

TEST(Resources, FindLoadLockAndSizeAsWindowsDoes) {
    const HMODULE mod = PLAT_NewHandle(), other = PLAT_NewHandle(), bare = PLAT_NewHandle();
    PLAT_RegisterResources(mod, kTable, 3);
    // The second module gets only the last row, type 6 id 1, so type 258 is unknown there although
    // mod has it. The third handle never gets a table at all.
    PLAT_RegisterResources(other, kTable + 2, 1);

    // The rows tell three failures apart: a module without a table, a type the table lacks, and a
    // known type without that name. A string name such as FONT matches no integer id, so it counts
    // as a missing name.
    struct Case {
        HMODULE module;
        LPCWSTR name, type;
        const BYTE* data;  // NULL: not found
        DWORD size, error;
    } cases[] = {
        {mod, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(258), kOne, 3, 0},
        {mod, MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(258), kTwo, 2, 0},
        {mod, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(6), kTwo, 2, 0},
        {mod, MAKEINTRESOURCEW(3), MAKEINTRESOURCEW(258), nullptr, 0, ERROR_RESOURCE_NAME_NOT_FOUND},
        {mod, u"FONT", MAKEINTRESOURCEW(258), nullptr, 0, ERROR_RESOURCE_NAME_NOT_FOUND},
        {mod, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(259), nullptr, 0, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {other, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(258), nullptr, 0, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {bare, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(258), nullptr, 0, ERROR_RESOURCE_DATA_NOT_FOUND},
    };
    for (const Case& c : cases) {
        // Cleared so that the code compared below comes from this lookup and not from an earlier
        // row.
        SetLastError(0);
        HRSRC r = FindResourceW(c.module, c.name, c.type);
        if (!c.data) {
            EXPECT_EQ(r, 0u);
            EXPECT_EQ(GetLastError(), c.error);
            continue;
        }
        ASSERT_NE(r, 0u);
        HGLOBAL d = LoadResource(c.module, r);
        ASSERT_NE(d, 0u);
        EXPECT_EQ(LockResource(d), (LPVOID)c.data);
        EXPECT_EQ(LockResource(d), (LPVOID)c.data);  // no release needed
        EXPECT_EQ(SizeofResource(c.module, r), c.size);
    }

    // A resource handle of one module is no resource of another.
    HRSRC r = FindResourceW(mod, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(258));
    SetLastError(0);
    EXPECT_EQ(LoadResource(other, r), 0u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    EXPECT_EQ(SizeofResource(other, r), 0u);
    EXPECT_EQ(LockResource(0), nullptr);

    // Unregistering (the library's detach) leaves stale handles finding nothing.
    HGLOBAL d = LoadResource(mod, r);
    // A null table with count 0 removes the registration. Both r and d were obtained before this,
    // so they now outlive their table, and a fresh lookup answers like the module that never had
    // one.
    PLAT_RegisterResources(mod, nullptr, 0);
    PLAT_RegisterResources(other, nullptr, 0);
    EXPECT_EQ(LockResource(d), nullptr);
    EXPECT_EQ(LoadResource(mod, r), 0u);
    SetLastError(0);
    EXPECT_EQ(FindResourceW(mod, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(258)), 0u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_DATA_NOT_FOUND);
}

TEST(Resources, RegisteringAgainReplacesTheTable) {
    const HMODULE mod = PLAT_NewHandle();
    PLAT_RegisterResources(mod, kTable, 3);
    // This passes just the row for type 258 id 2. If the tables were merged, id 1 from the first
    // registration would still be found.
    PLAT_RegisterResources(mod, kTable + 1, 1);
    EXPECT_EQ(FindResourceW(mod, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(258)), 0u);
    HRSRC r = FindResourceW(mod, MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(258));
    ASSERT_NE(r, 0u);
    EXPECT_EQ(LockResource(LoadResource(mod, r)), (LPVOID)kTwo);
    PLAT_RegisterResources(mod, nullptr, 0);
}

}  // namespace
