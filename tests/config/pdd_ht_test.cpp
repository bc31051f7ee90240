// Custom driver halftone matrices: sizes, decimal and hexadecimal cells,
// matrices that go on over following lines, and the ways they break.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pddparse_fixture.h"

namespace pddparse_test {
namespace {

// Joins the numbers with single spaces and none at either end, so callers add their own
// separators. The mask keeps the low byte: from 254, three numbers in steps of 1 give "254 255 0".
std::string Numbers(int from, int count, int step = 1) {
    std::string s;
    for (int i = 0; i < count; i++) s += (i ? " " : "") + std::to_string((from + i * step) & 0xFF);
    return s;
}

// Runs hextoi over valid and refused strings, then xlatehex digit by digit. Eight digits are the
// longest accepted input, and a refused string yields 0 along with the error flag.
TEST(PddHexDigits, Hextoi) {
    struct Case {
        const char* digits;
        DWORD value;
        BOOL error;
    } cases[] = {
        {"0", 0, FALSE},
        {"1F", 0x1F, FALSE},
        {"1ff", 0x1FF, FALSE},
        {"ffffffff", 0xFFFFFFFFu, FALSE},
        {"12345678", 0x12345678u, FALSE},
        {"", 0, TRUE},
        {"123456789", 0, TRUE},  // nine digits
        {"ZZ", 0, TRUE},
        {"1g", 0, TRUE},
        {"1 ", 0, TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digits);
        // Neither TRUE nor FALSE, so the comparison below fails if hextoi leaves the flag
        // unwritten on success or on failure.
        BOOL error = 7;
        EXPECT_EQ(hextoi(c.digits, &error), c.value);
        EXPECT_EQ(error, c.error);
    }
    // One flag runs through all the xlatehex calls: still FALSE after three valid digits, it shows
    // that none of them raised it, before 'G' does.
    BOOL error = FALSE;
    EXPECT_EQ(xlatehex('a', &error), 10u);
    EXPECT_EQ(xlatehex('F', &error), 15u);
    EXPECT_EQ(xlatehex('9', &error), 9u);
    EXPECT_FALSE(error);
    EXPECT_EQ(xlatehex('G', &error), 0u);
    EXPECT_TRUE(error);
}

// One description body and what must be left after parsing it. A null name means that no halftone
// entry may exist; a name with height 0 means that the entry exists but has no matrix attached.
struct MatrixCase {
    const char* what;
    std::string body;
    std::vector<std::pair<LONG, int>> errors;  // (line, code)
    const char* name;                          // the halftone entry
    LONG height, width;                        // 0: no descriptor
    std::vector<BYTE> cells = {};              // all cells when given
    const char* slot = nullptr;                // an input slot that must exist afterwards
    const char* missingSlot = nullptr;         // one that must not
};

// Parses each body by itself and compares the reported errors, the neighbouring input slots and
// the one halftone entry. Cells that were not read before an error are expected to be 0.
TEST(PddCustomDriverDither, Matrices) {
    // Runs 0, 3, 6 up to 189, the same values that Numbers(0, 64, 3) writes into the 8 x 8 case.
    std::vector<BYTE> eight;
    for (int i = 0; i < 64; i++) eight.push_back((BYTE)(i * 3));
    std::vector<BYTE> row256(256, 0);
    for (int i = 0; i < 256; i++) row256[i] = (BYTE)i;

    // Cells keep their low byte, so 300 becomes 300 - 256 = 44. Sizes are checked instead of
    // masked: 257 is refused, not taken as 1. A bad cell ends the matrix, so "1 0xZZ 3 4" leaves
    // 1, 0, 0, 0 although valid numbers follow it.
    const MatrixCase cases[] = {
        {"decimal and hex cells, low 8 bits kept",
         "*CustomDriverDither HT: 2 2 0x1FF 300 0X0a 7\r\n",
         {},
         "HT",
         2,
         2,
         {0xFF, 44, 0x0A, 7}},
        {"height first, then width", "*CustomDriverDither Row: 1 3 4 5 6\r\n", {}, "Row", 1, 3, {4, 5, 6}},
        {"8 x 8 on one line of 66 numbers, then a keyword line",
         "*CustomDriverDither Eight: 8 8 " + Numbers(0, 64, 3) + "\r\n*InputSlot After: a\r\n",
         {},
         "Eight",
         8,
         8,
         eight,
         "After"},
        {"numbers after the last cell are ignored",
         "*CustomDriverDither T: 1 2 5 6 7 0xZZ\r\n",
         {},
         "T",
         1,
         2,
         {5, 6}},
        {"the widest row", "*CustomDriverDither W: 1 256 " + Numbers(0, 256) + "\r\n", {}, "W", 1, 256, row256},
        {"sizes and cells on the following lines",
         "*CustomDriverDither Next:\r\n2\r\n\r\n2 1\r\n2 3 4\r\n*InputSlot After: a\r\n",
         {},
         "Next",
         2,
         2,
         {1, 2, 3, 4},
         "After"},
        {"cut off by a keyword line, which is not handled",
         "*CustomDriverDither Cut: 2 2 1 2\r\n*InputSlot Tray9: y\r\n*InputSlot Tray8: z\r\n",
         {{3, 5}},
         "Cut",
         2,
         2,
         {1, 2, 0, 0},
         "Tray8",
         "Tray9"},
        {"cut off by the end of the file", "*CustomDriverDither End: 2 2 1 2 3\r\n", {{2, 5}}, "End", 2, 2, {1, 2, 3, 0}},
        {"0x and a non-hex digit",
         "*CustomDriverDither Z: 2 2 1 0xZZ 3 4\r\n*InputSlot After: a\r\n",
         {{2, 5}},
         "Z",
         2,
         2,
         {1, 0, 0, 0},
         "After"},
        {"0x and nine digits", "*CustomDriverDither N: 2 2 0x123456789 1 2 3\r\n", {{2, 5}}, "N", 2, 2, {0, 0, 0, 0}},
        {"0x alone", "*CustomDriverDither X: 1 1 0x\r\n", {{2, 5}}, "X", 1, 1, {0}},
        {"hex size", "*CustomDriverDither H: 0x1 0X2 9 8\r\n", {}, "H", 1, 2, {9, 8}},
        {"height 0", "*CustomDriverDither D0: 0 2 1 2\r\n", {{2, 5}}, "D0", 0, 0},
        {"negative width", "*CustomDriverDither D1: 2 -1 1 2\r\n", {{2, 5}}, "D1", 0, 0},
        {"height above 256", "*CustomDriverDither D2: 257 1 1\r\n", {{2, 5}}, "D2", 0, 0},
        {"width above 256 in hex", "*CustomDriverDither D3: 1 0x101 1\r\n", {{2, 5}}, "D3", 0, 0},
        {"huge sizes", "*CustomDriverDither D4: 0xFFFFFFFF 0xFFFFFFFF 1\r\n", {{2, 5}}, "D4", 0, 0},
        {"no name", "*CustomDriverDither \r\n", {{2, 1}}, nullptr, 0, 0},
        {"a later line replaces the matrix",
         "*CustomDriverDither R: 1 1 9\r\n*CustomDriverDither R/Again: 1 2 3 4\r\n",
         {},
         "R",
         1,
         2,
         {3, 4}},
    };
    for (const MatrixCase& c : cases) {
        SCOPED_TRACE(c.what);
        ParsedPdd pdd(c.body);
        // The parse returns 0 even for the cases with errors: a broken matrix is reported and
        // reading goes on.
        ASSERT_EQ(pdd.rc, 0);
        std::vector<std::pair<LONG, int>> errors;
        for (const ReportedError& e : pdd.errors) {
            errors.push_back({e.line, e.code});
            if (e.code == PDD_ERR_HALFTONE) {
                // Searching backwards from position 0 can match at the start alone, which makes
                // this a prefix test; the rest of the message is left open.
                EXPECT_EQ(e.message.rfind("Error parsing halftone in ", 0), 0u);
            }
        }
        EXPECT_EQ(errors, c.errors);
        if (c.slot) {
            EXPECT_NE(Named(pdd.ctx->inputSlots.first, c.slot), nullptr);
        }
        if (c.missingSlot) {
            EXPECT_EQ(Named(pdd.ctx->inputSlots.first, c.missingSlot), nullptr);
        }
        if (!c.name) {
            EXPECT_EQ(pdd.ctx->driverHalftones.count, 0);
            continue;
        }
        // Holds for the repeated name too: "R" and "R/Again" share one entry, whose matrix becomes
        // the 1 x 2 one.
        EXPECT_EQ(pdd.ctx->driverHalftones.count, 1);
        LISTENTRY* e = Named(pdd.ctx->driverHalftones.first, c.name);
        ASSERT_NE(e, nullptr);
        HTDESCRIPTOR* ht = (HTDESCRIPTOR*)e->attached;
        // Refused sizes leave the entry with a null attachment, so the case ends here, before the
        // descriptor is dereferenced.
        if (!c.height) {
            EXPECT_EQ(ht, nullptr);
            continue;
        }
        ASSERT_NE(ht, nullptr);
        EXPECT_EQ(ht->height, c.height);
        EXPECT_EQ(ht->width, c.width);
        ASSERT_NE(ht->cells, nullptr);
        // Must come before the copy below, which reads as many bytes as the case lists. A case
        // with sizes but no cells stops here.
        ASSERT_EQ(c.cells.size(), (size_t)(c.height * c.width));
        EXPECT_EQ(std::vector<BYTE>(ht->cells, ht->cells + c.cells.size()), c.cells);
    }
}

// Sixteen rows of sixteen over eight lines with a blank line among them;
// the lines after the matrix keep their numbers.
TEST(PddCustomDriverDither, MatrixOverSeveralLines) {
    ParsedPdd pdd(ReadFixture("matrix16.pdd"), "");
    ASSERT_EQ(pdd.rc, 0);
    ASSERT_EQ(pdd.errors.size(), 1u);
    EXPECT_EQ(pdd.errors[0].code, PDD_ERR_SYNTAX);  // "OutputBin Bad:" has no value
    // Blank and continuation lines have to be counted for this later error to land on 15.
    EXPECT_EQ(pdd.errors[0].line, 15);
    LISTENTRY* e = pdd.ctx->driverHalftones.first;
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name.text, "Big");
    EXPECT_STREQ(e->translation.text, "Big Dots");
    HTDESCRIPTOR* ht = (HTDESCRIPTOR*)e->attached;
    ASSERT_NE(ht, nullptr);
    EXPECT_EQ(ht->width, 16);
    EXPECT_EQ(ht->height, 16);
    // Cell i holds i, so a number lost or read twice where two lines meet would shift the cells
    // after it and show up here.
    for (int i = 0; i < 256; i++) EXPECT_EQ(ht->cells[i], i) << i;
    EXPECT_NE(Named(pdd.ctx->inputSlots.first, "After"), nullptr);
}

TEST(PddCustomDriverDither, MemoryShortage) {
    // Counts allocations for a new name, where the list entry itself is the first. A name already
    // in the list needs no entry, hence failing - 1 for "Old": its descriptor is allocation 1 and
    // its cells are allocation 2.
    for (int failing = 2; failing <= 3; failing++) {  // the descriptor, then its cells
        SCOPED_TRACE(failing);
        KeywordLines k;
        ASSERT_EQ(k.Run("CustomDriverDither Old: 1 1 5"), 0);
        PLAT_FailAllocAt(failing - 1);
        EXPECT_EQ(k.Run("CustomDriverDither Old: 2 2 1 2 3 4"), PDD_ERR_MEMORY);
        PLAT_FailAllocAt(0);
        // The earlier matrix stays.
        HTDESCRIPTOR* ht = (HTDESCRIPTOR*)k.ctx->driverHalftones.first->attached;
        // The 1 x 1 matrix must survive a failure at either allocation, so the old one may not be
        // given up before the new one is complete.
        ASSERT_NE(ht, nullptr);
        EXPECT_EQ(ht->width, 1);
        EXPECT_EQ(ht->cells[0], 5);

        PLAT_FailAllocAt(failing);
        EXPECT_EQ(k.Run("CustomDriverDither New: 2 2 1 2 3 4"), PDD_ERR_MEMORY);
        PLAT_FailAllocAt(0);
        LISTENTRY* fresh = Named(k.ctx->driverHalftones.first, "New");
        ASSERT_NE(fresh, nullptr);  // the entry stays, without a matrix
        EXPECT_EQ(fresh->attached, nullptr);
    }
}

}  // namespace
}  // namespace pddparse_test
