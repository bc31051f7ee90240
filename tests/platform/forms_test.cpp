// The forms database stand-in, checked against the answers the spooler gives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plat.h"
#include "platforms.h"
#include "testutil.h"
#include "winspool.h"

namespace {

// Cases that should reach the forms list pass this handle, and none of the tests opens a printer
// first. Handle 0 is the refused one, answered with ERROR_INVALID_HANDLE.
const HANDLE kPrinter = 0x42;

// All forms through the size probe, as a copy.
struct Form {
    DWORD flags;
    std::u16string name;
    SIZEL size;
    RECTL area;
};

// Works in two calls: the first, without a buffer, must fail and leave the byte count in needed,
// and the second fills a buffer of that size. A failed EXPECT does not end the helper, so callers
// assert the size of the result before they index into it.
std::vector<Form> AllForms() {
    DWORD needed = 0, returned = 0;
    EXPECT_FALSE(EnumFormsW(kPrinter, 1, nullptr, 0, &needed, &returned));
    std::vector<BYTE> buf(needed);
    EXPECT_TRUE(EnumFormsW(kPrinter, 1, buf.data(), needed, &needed, &returned));
    std::vector<Form> out;
    for (DWORD i = 0; i < returned; i++) {
        FORM_INFO_1W f;
        // The records stand one after another from the start of the buffer. Copying record i out
        // avoids reading a FORM_INFO_1W in place from byte storage.
        std::memcpy(&f, buf.data() + i * sizeof f, sizeof f);
        // pName points into buf, which is gone after the return, so the name has to be copied into
        // a string here.
        out.push_back({f.Flags, f.pName, f.Size, f.ImageableArea});
    }
    return out;
}

// The imageable area covers the whole sheet, from 0,0 to cx,cy. The cast drops const only because
// pName is a writable pointer type. AddFormW's answer is returned as it is, so a caller can read
// GetLastError straight after a refusal.
BOOL Add(const char16_t* name, LONG cx, LONG cy, DWORD flags = FORM_PRINTER) {
    FORM_INFO_1W f{flags, (LPWSTR)name, {cx, cy}, {0, 0, cx, cy}};
    return AddFormW(kPrinter, 1, reinterpret_cast<LPBYTE>(&f));
}

}  // namespace

TEST(Forms, EnumFormsFollowsTheSizeProbe) {
    // Added forms outlive a reload, so each test resets first; the counts and indexes below rely
    // on exactly 118 built-in forms.
    PLAT_ResetForms();
    DWORD needed = 0, returned = 0;
    ASSERT_FALSE(EnumFormsW(kPrinter, 1, nullptr, 0, &needed, &returned));
    ASSERT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    const DWORD need = needed;
    // Strictly greater, because the names need room beyond the 118 records.
    ASSERT_GT(need, 118 * sizeof(FORM_INFO_1W));

    // The eight extra bytes give the "larger" case real memory to offer, and their 0xCC filling
    // shows whether a call writes past need.
    std::vector<BYTE> buf(need + 8, 0xCC);
    struct Case {
        const char* what;
        HANDLE printer;
        DWORD level;
        bool buffer;
        DWORD cb;
        BOOL result;
        DWORD error;
        DWORD needed;    // expected *needed (0: not checked)
        DWORD returned;
    } cases[] = {
        {"null buffer", kPrinter, 1, false, 0, FALSE, ERROR_INSUFFICIENT_BUFFER, need, 0},
        {"one byte short", kPrinter, 1, true, need - 1, FALSE, ERROR_INSUFFICIENT_BUFFER, need, 0},
        {"records only", kPrinter, 1, true, 118 * sizeof(FORM_INFO_1W), FALSE, ERROR_INSUFFICIENT_BUFFER, need, 0},
        {"exact size", kPrinter, 1, true, need, TRUE, NO_ERROR, need, 118},
        {"larger", kPrinter, 1, true, need + 8, TRUE, NO_ERROR, need, 118},
        {"no printer", 0, 1, true, need, FALSE, ERROR_INVALID_HANDLE, 0, 0},
        {"level 2", kPrinter, 2, true, need, FALSE, ERROR_INVALID_LEVEL, 0, 0},
    };
    for (const Case& c : cases) {
        // The count starts at 99, so a 0 in the failing cases proves that the call itself cleared
        // it.
        DWORD n = 0, r = 99;
        // A successful call is expected to show NO_ERROR, which would fail if the error of the row
        // before were still set.
        SetLastError(0);
        BOOL ok = EnumFormsW(c.printer, c.level, c.buffer ? buf.data() : nullptr, c.cb, &n, &r);
        EXPECT_EQ(ok, c.result) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
        if (c.needed) {
            EXPECT_EQ(n, c.needed) << c.what;
        }
        EXPECT_EQ(r, c.returned) << c.what;
    }
    // The names lie behind the records, inside the buffer.
    FORM_INFO_1W first;
    // The data dates from the successful rows. The two refused calls after them must have left the
    // buffer alone for this record to be valid.
    std::memcpy(&first, buf.data(), sizeof first);
    auto* p = reinterpret_cast<BYTE*>(first.pName);
    EXPECT_GE(p, buf.data() + 118 * sizeof(FORM_INFO_1W));
    EXPECT_LT(p, buf.data() + need);
    EXPECT_EQ(buf[need], 0xCC);  // nothing written past the size needed
}

TEST(Forms, BuiltinFormsStandAtTheirPaperIds) {
    PLAT_ResetForms();
    auto forms = AllForms();
    // The largest id below is 118, which reads forms[117], so a shorter list has to stop the test
    // here.
    ASSERT_EQ(forms.size(), 118u);
    struct Case {
        int id;
        const char16_t* name;
        // Sizes are in thousandths of a millimetre: A4 is 210000 by 297000, and Letter's 215900 is
        // 8.5 inches of 25400 each.
        LONG cx, cy;
    } cases[] = {
        {1, u"Letter", 215900, 279400},        {5, u"Legal", 215900, 355600},
        {7, u"Executive", 184150, 266700},     {8, u"A3", 297000, 420000},
        {9, u"A4", 210000, 297000},            {11, u"A5", 148000, 210000},
        {12, u"B4 (JIS)", 257000, 364000},     {13, u"B5 (JIS)", 182000, 257000},
        {20, u"Envelope #10", 104775, 241300}, {27, u"Envelope DL", 110000, 220000},
        {28, u"Envelope C5", 162000, 229000},  {34, u"Envelope B5", 176000, 250000},
        {37, u"Envelope Monarch", 98425, 190500}, {66, u"A2", 420000, 594000},
        {70, u"A6", 105000, 148000},           {75, u"Letter Rotated", 279400, 215900},
        {88, u"B6 (JIS)", 128000, 182000},     {118, u"PRC Envelope #10 Rotated", 458000, 324000},
    };
    for (const Case& c : cases) {
        // Paper ids count from 1 and the list from 0, so A4, id 9, is forms[8].
        const Form& f = forms[c.id - 1];
        EXPECT_EQ(f.name, c.name) << c.id;
        EXPECT_EQ(f.flags, FORM_BUILTIN) << c.id;
        EXPECT_EQ(f.size.cx, c.cx) << c.id;
        EXPECT_EQ(f.size.cy, c.cy) << c.id;
        EXPECT_EQ(f.area.right, c.cx) << c.id;
        EXPECT_EQ(f.area.bottom, c.cy) << c.id;
    }
}

// The rows share one list and run in order: "Postcard 4x6" is refused in the third row only
// because the first row added it. Moving or removing rows also changes the final count and the log
// entries checked at the end.
TEST(Forms, AddFormAppendsRefusesDuplicatesAndBadCalls) {
    PLAT_ResetForms();
    struct Case {
        const char* what;
        HANDLE printer;
        DWORD level;
        const char16_t* name;
        DWORD flags;
        BOOL result;
        DWORD error;
    } cases[] = {
        {"a printer form", kPrinter, 1, u"Postcard 4x6", FORM_PRINTER, TRUE, NO_ERROR},
        {"a user form", kPrinter, 1, u"My Form", FORM_USER, TRUE, NO_ERROR},
        {"the same name again", kPrinter, 1, u"Postcard 4x6", FORM_PRINTER, FALSE, ERROR_FILE_EXISTS},
        {"a built-in name", kPrinter, 1, u"Letter", FORM_PRINTER, FALSE, ERROR_FILE_EXISTS},
        {"a built-in name in other case", kPrinter, 1, u"a4", FORM_USER, FALSE, ERROR_FILE_EXISTS},
        {"built-in flag", kPrinter, 1, u"Fake", FORM_BUILTIN, FALSE, ERROR_INVALID_PARAMETER},
        {"empty name", kPrinter, 1, u"", FORM_PRINTER, FALSE, ERROR_INVALID_PARAMETER},
        {"no name", kPrinter, 1, nullptr, FORM_PRINTER, FALSE, ERROR_INVALID_PARAMETER},
        {"no printer", 0, 1, u"Other", FORM_PRINTER, FALSE, ERROR_INVALID_HANDLE},
        {"level 2", kPrinter, 2, u"Other", FORM_PRINTER, FALSE, ERROR_INVALID_LEVEL},
    };
    for (const Case& c : cases) {
        // Each row uses the same 4 by 6 inch sheet, so only the name, flags, handle or level can
        // decide the answer.
        FORM_INFO_1W f{c.flags, (LPWSTR)c.name, {101600, 152400}, {0, 0, 101600, 152400}};
        SetLastError(0);
        EXPECT_EQ(AddFormW(c.printer, c.level, reinterpret_cast<LPBYTE>(&f)), c.result) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    EXPECT_FALSE(AddFormW(kPrinter, 1, nullptr));

    auto forms = AllForms();
    // 118 built-in forms and the two accepted rows; a refused call that still stored its form
    // would raise the count.
    ASSERT_EQ(forms.size(), 120u);
    // Built-in forms fill indexes 0 to 117, and added ones follow in the order they were added.
    EXPECT_EQ(forms[118].name, u"Postcard 4x6");
    EXPECT_EQ(forms[118].flags, FORM_PRINTER);
    EXPECT_EQ(forms[118].size.cy, 152400);
    EXPECT_EQ(forms[119].name, u"My Form");
    EXPECT_EQ(forms[119].flags, FORM_USER);

    // Entry 0 must be the first row's call, so the reset has to empty the log as well as the list.
    // Entry 2 is the repeated name, and the last entry comes from AllForms just above.
    auto log = PLAT_FormsCallLog();
    ASSERT_GE(log.size(), 11u);
    EXPECT_EQ(log[0].api, "AddFormW");
    EXPECT_EQ(log[0].name, u"Postcard 4x6");
    EXPECT_TRUE(log[0].result);
    EXPECT_EQ(log[2].error, (DWORD)ERROR_FILE_EXISTS);
    EXPECT_EQ(log.back().api, "EnumFormsW");
}

TEST(Forms, AddedFormsPersistForTheNextProcess) {
    PLAT_ResetForms();
    // The accented letter checks that a name outside ASCII survives being stored and read back.
    ASSERT_TRUE(Add(u"Banner \u00E9", 210000, 900000));
    PLAT_UnloadForms();  // as a new process would start
    auto forms = AllForms();
    ASSERT_EQ(forms.size(), 119u);
    EXPECT_EQ(forms[118].name, u"Banner \u00E9");
    EXPECT_EQ(forms[118].size.cy, 900000);
    // The size differs from the stored form's, so the name alone makes it a duplicate.
    EXPECT_FALSE(Add(u"Banner \u00E9", 1, 1));  // still known after the reload
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_EXISTS);

    // Another process's file is read, its broken lines skipped.
    WriteNativeFile(PLAT_FormsFile(),
                    "NARVOFORMS 1\n"
                    "2 1000 2000 0 0 1000 2000\tFrom Elsewhere\n"
                    "2 1000 2000\tShort Line\n"
                    "1 5 5 0 0 5 5\tClaims Builtin\n"
                    "0 3000 4000 0 0 3000 4000\t\n"
                    "0 3000 4000 10 20 2990 3980\tUser One\n");
    // No PLAT_UnloadForms comes before this, so the enumeration itself has to pick up the
    // rewritten file. A line holds flags, width, height, left, top, right, bottom, a tab and the
    // name. Three lines drop out: one has too few numbers, one carries the built-in flag and one
    // has an empty name.
    forms = AllForms();
    // 118 built-in forms plus the two good lines; the banner went with the old file contents.
    ASSERT_EQ(forms.size(), 120u);
    EXPECT_EQ(forms[118].name, u"From Elsewhere");
    EXPECT_EQ(forms[118].size.cx, 1000);
    EXPECT_EQ(forms[119].name, u"User One");
    EXPECT_EQ(forms[119].area.top, 20);

    // Clears the stored forms too, so the foreign entries do not reach whatever runs next.
    PLAT_ResetForms();
    EXPECT_EQ(AllForms().size(), 118u);
}
