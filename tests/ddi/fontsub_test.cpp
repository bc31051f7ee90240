// The font substitution table: the device faces of each resident-font
// count, the sort, the name match, the first load that creates the
// defaults, stored pairs applied (and the ones that no longer apply), and
// the INI file's and the record's bad input.
#include <algorithm>
#include <numeric>

#include "fontsubfixture.h"

using namespace fstest;

namespace {

// Asks for the count with a null buffer, then fills one that holds FS_FACECHARS characters for
// each face. A count of zero or less gives an empty vector and an empty result.
std::vector<std::u16string> DeviceFaces(DRVDEVMODE* pdm) {
    INT n = GetDeviceFontList(pdm, nullptr);
    std::vector<WCHAR> names((size_t)(n > 0 ? n : 0) * FS_FACECHARS);
    GetDeviceFontList(pdm, names.data());
    std::vector<std::u16string> out;
    for (INT i = 0; i < n; i++) out.push_back(Str(&names[(size_t)i * FS_FACECHARS]));
    return out;
}

}  // namespace

// ---- device faces ---------------------------------------------------------------------------------

TEST_F(FontSubTest, ResidentFontCountChoosesTheDeviceFaces) {
    // The faces expected for 80 resident fonts, in the sorted order of the table.
    const std::vector<std::u16string> faces30 = {
        u"Albertus Extra Bold", u"Albertus Medium", u"Antique Olive", u"Arial", u"CG Omega", u"CG Times",
        u"Clarendon Condensed", u"Coronet", u"Courier", u"CourierPS", u"Garamond", u"Helvetica",
        u"Helvetica Narrow", u"ITC Avant Garde Gothic", u"ITC Avant Garde Gothic Demi", u"ITC Bookman Demi",
        u"ITC Bookman Light", u"ITC Zapf Chancery", u"ITC Zapf Dingbats", u"Letter Gothic", u"Marigold",
        u"New Century Schoolbook", u"Palatino", u"Symbol", u"SymbolPS", u"Times", u"Times New Roman", u"Univers",
        u"Univers Condensed", u"Wingdings"};
    const struct {
        DWORD romFonts;
        std::vector<std::u16string> faces;
    } cases[] = {
        {12, {u"CG Times", u"Courier", u"Univers"}},
        {45, kFaces45},
        {80, faces30},
        {33, {}},
        {0, {}},
    };
    // 12, 45 and 80 are known counts. 33 lies between two of them and yields no table, so a count
    // is not rounded down to the next known one. On failure the answer, the record's handle and
    // hFontSubs are all 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.romFonts);
        DRVDEVMODE* pdm = Record(c.romFonts);
        HGLOBAL t = LoadFontSubTable(pdm);
        EXPECT_EQ(t != 0, !c.faces.empty());
        EXPECT_EQ(pdm->fontSubTable, t);
        EXPECT_EQ(hFontSubs, t);
        EXPECT_EQ(DeviceFaces(pdm), c.faces);
        // A loaded table serves later records whatever their font count, so without a new process
        // the table of the first case would answer for the rest.
        NewProcess();
    }
    // The groups by themselves: families from 1 up to the first outside.
    EXPECT_EQ(NT_CountDeviceFamilies(0), 0);
    // The groups add up: 3 families, 17 with the second group, 30 with the third. A fourth adds
    // nothing.
    EXPECT_EQ(NT_CountDeviceFamilies(1), 3);
    EXPECT_EQ(NT_CountDeviceFamilies(2), 17);
    EXPECT_EQ(NT_CountDeviceFamilies(3), 30);
    EXPECT_EQ(NT_CountDeviceFamilies(4), 30);
}

TEST_F(FontSubTest, ATableOnceLoadedServesEveryRecordUntilFreed) {
    DRVDEVMODE* pdm = Record(45);
    Rec other(0, kPrinter), suppressed(0, kPrinter);
    suppressed->fontMapping = FONTMAP_SUPPRESS;
    // Counted after the three records exist, so the difference at the end is the table's memory
    // alone.
    const LONG start = PLAT_GlobalLiveBlocks();
    HGLOBAL t = LoadFontSubTable(pdm);
    ASSERT_NE(t, 0u);
    // Another record (here one without a configuration) gets the same
    // table; a record with font mapping Suppress gets none.
    EXPECT_EQ(LoadFontSubTable(other.p), t);
    EXPECT_EQ(other->fontSubTable, t);
    // A table is already loaded at this point, so the 0 comes from the record's own font mapping
    // setting, which is looked at even then.
    EXPECT_EQ(LoadFontSubTable(suppressed.p), 0u);
    EXPECT_EQ(suppressed->fontSubTable, 0u);
    EXPECT_EQ(GetHostFontList(suppressed.p, nullptr, nullptr, nullptr), 0);

    // Clears hFontSubs and the handle in the record it is given. The copy in the other record
    // stays, and the list functions have to cope with it.
    FreeFontSubTable(pdm);
    EXPECT_EQ(hFontSubs, 0u);
    EXPECT_EQ(pdm->fontSubTable, 0u);
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), start);
    // The other record still names the freed table: it has none now.
    EXPECT_EQ(GetDeviceFontList(other.p, nullptr), 0);
    EXPECT_EQ(UpdateFontSubList(other.p, std::vector<INT>(6, -1).data()), 0);
}

TEST_F(FontSubTest, NoHostTrueTypeFamilyOrNoPrinterMeansNoTable) {
    // The record has 45 resident fonts and so has device faces; it is the empty host side alone
    // that prevents the table.
    Hosts("");
    EXPECT_EQ(LoadFontSubTable(Record(45)), 0u);
    EXPECT_EQ(hFontSubs, 0u);
    // The host families are put back so that the second failure can only come from the printer
    // name.
    Hosts(kHosts);
    DRVDEVMODE* pdm = Record(45);
    ENV_SetDeviceName(pdm, u"No Such Printer");
    EXPECT_EQ(LoadFontSubTable(pdm), 0u);
    EXPECT_EQ(pdm->fontSubTable, 0u);
}

// ---- sorting and matching ----------------------------------------------------------------------------

TEST(FontSubSort, SortsEveryArrangementAndMovesWholeEntries) {
    // The name comes first because FontCompare is given only the addresses of two entries. The tag
    // holds the original index, which shows whether a swap moved the whole entry or just the name.
    struct Entry {
        WCHAR face[FS_FACECHARS];
        INT tag;
        INT pad;
    };
    // Covers no entry, one, two, names equal but for case, sorted and reversed input, repeated
    // names, and a longer list the size of a real one.
    const std::vector<std::vector<const char*>> cases = {
        {},
        {"Arial"},
        {"Univers", "Arial"},
        {"same", "Same", "SAME"},
        {"a", "b", "c", "d", "e"},
        {"e", "d", "c", "b", "a"},
        {"Times", "arial", "Courier", "Times", "Zapf", "b", "Arial Black", "arial", "Helv", "c", "Dutch"},
        {"Wingdings", "Univers Condensed", "Univers", "Times New Roman", "Symbol", "Marigold", "Letter Gothic",
         "Garamond", "Courier", "Coronet", "Clarendon Condensed", "CG Times", "CG Omega", "Arial",
         "Antique Olive", "Albertus Medium", "Albertus Extra Bold"},
    };
    for (const auto& names : cases) {
        // The entries start zeroed, so each name copied below is terminated without a further
        // step.
        std::vector<Entry> v(names.size());
        for (size_t i = 0; i < names.size(); i++) {
            std::u16string w = W(names[i]);
            std::copy(w.begin(), w.end(), v[i].face);
            v[i].tag = (INT)i;
        }
        FS_qsort(v.data(), (INT)v.size(), sizeof(Entry), FontCompare);
        // Neighbours may be equal when case is ignored: "same", "Same" and "SAME" may end in any
        // order.
        for (size_t i = 1; i < v.size(); i++) EXPECT_LE(lstrcmpiW(v[i - 1].face, v[i].face), 0) << names.size();
        // Each entry still carries its own tag.
        std::vector<bool> seen(names.size());
        // The name is compared with the original at its tag, case included, so a tag that moved
        // without its name is caught. seen then shows that no entry was lost or doubled.
        for (const Entry& e : v) {
            EXPECT_EQ(W(names[(size_t)e.tag]), Str(e.face));
            seen[(size_t)e.tag] = true;
        }
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](bool b) { return b; }));
    }
}

TEST(FontSubMatch, TheHostNameDecidesHowMuchIsCompared) {
    // 26 letters and 6 digits, 32 characters in all, fill the field. For such a host name only the
    // first 32 characters of the device name count, so a device name of 36 still matches. A host
    // name of 31 is complete, and a device name one character longer does not match it.
    const char16_t* k32 = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";  // a name cut at the field
    const struct {
        const char16_t* host;
        const char16_t* device;
        BOOL match;
    } cases[] = {
        {u"Arial", u"Arial", TRUE},
        {u"ARIAL", u"Arial", TRUE},
        {u"arial", u"ARIAL", TRUE},
        {u"Arial Black", u"Arial", FALSE},
        {u"Arial", u"Arial Black", FALSE},
        {u"Courier New", u"Courier", FALSE},
        {u"Courier", u"Courier New", FALSE},
        {k32, u"abcdefghijklmnopqrstuvwxyz0123456789", TRUE},
        {k32, u"abcdefghijklmnopqrstuvwxyz012345", TRUE},
        {k32, u"abcdefghijklmnopqrstuvwxyz01234", FALSE},
        {u"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", u"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", FALSE},
        {u"", u"", TRUE},
        {u"", u"Arial", FALSE},
        {nullptr, u"Arial", FALSE},
        {u"Arial", nullptr, FALSE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FontNamesMatch(c.host, c.device), c.match)
            << (c.host ? PLAT_Narrow(c.host) : "null") << " / " << (c.device ? PLAT_Narrow(c.device) : "null");
}

// ---- the first load and the stored pairs ------------------------------------------------------------------

TEST_F(FontSubTest, FirstLoadCreatesTheNameMatchedDefaultsInBothLists) {
    DRVDEVMODE* pdm = Record(45);
    ASSERT_NE(LoadFontSubTable(pdm), 0u);
    // No pairs are stored yet, so they come from equal names. Courier New gets -1 although the
    // printer has Courier, because a common beginning is not a match.
    const std::vector<std::pair<std::u16string, int>> hosts = {
        {u"Arial", FaceIndex(u"Arial")}, {u"Courier New", -1},
        {u"Symbol", FaceIndex(u"Symbol")}, {u"Times New Roman", FaceIndex(u"Times New Roman")},
        {u"Verdana", -1}, {u"Wingdings", FaceIndex(u"Wingdings")}};
    EXPECT_EQ(HostList(), hosts);

    // Only families with a device face are stored: four of the six.
    EXPECT_EQ(Ini(u"SubFontCount", u"Count"), u"4");
    const std::vector<std::pair<std::u16string, std::u16string>> pairs = {
        {u"Arial", u"Arial"}, {u"Symbol", u"Symbol"}, {u"Times New Roman", u"Times New Roman"},
        {u"Wingdings", u"Wingdings"}};
    EXPECT_EQ(IniPairs(), pairs);

    // 4 rows of 128 bytes: each face zero-filled to the end of its field.
    std::vector<BYTE> table = SubstTable();
    ASSERT_EQ(table.size(), 512u);
    std::vector<BYTE> expected(512, 0);
    // A row is 128 bytes: the host face at 0 and the device face at 64, 32 characters of two bytes
    // each. Symbol, the second pair, therefore has its host name at byte 128 and its device name
    // at 192. The names are plain ASCII, so only the low byte of each character is set.
    for (size_t i = 0; i < pairs.size(); i++) {
        for (size_t k = 0; k < pairs[i].first.size(); k++) {
            expected[i * 128 + k * 2] = (BYTE)pairs[i].first[k];
            expected[i * 128 + 64 + k * 2] = (BYTE)pairs[i].second[k];
        }
    }
    EXPECT_EQ(table, expected);
    EXPECT_EQ(SubstRows(), pairs);
}

TEST_F(FontSubTest, StoredPairsApplyOnlyToKnownFacesAndInstalledFamilies) {
    // The section holds four pairs to match the Count, but only those for Arial and Courier New
    // can be applied.
    PutIni(u"SubFontCount", u"Count", u"4");
    PutIni(u"SubFonts", u"arial", u"UNIVERS");            // keys and values ignore case
    PutIni(u"SubFonts", u"Verdana", u"Helvetica");        // not a face of a 45-font printer
    PutIni(u"SubFonts", u"Gone Family", u"Courier");      // no longer installed
    PutIni(u"SubFonts", u"Courier New", u"Courier");
    DRVDEVMODE* pdm = Record(45);
    ASSERT_NE(LoadFontSubTable(pdm), 0u);
    // Symbol, Times New Roman and Wingdings stay at -1 although the printer has faces of those
    // names: once a Count is stored, defaults are not mixed in.
    const std::vector<std::pair<std::u16string, int>> hosts = {
        {u"Arial", FaceIndex(u"Univers")}, {u"Courier New", FaceIndex(u"Courier")}, {u"Symbol", -1},
        {u"Times New Roman", -1}, {u"Verdana", -1}, {u"Wingdings", -1}};
    EXPECT_EQ(HostList(), hosts);
    // Loading stored pairs writes nothing.
    EXPECT_EQ(Ini(u"SubFontCount", u"Count"), u"4");
    EXPECT_EQ(PLAT_SetPrinterDataCallCount(), 0);

    // A Count of 0 means no pairs, whatever the section holds.
    NewProcess();
    PutIni(u"SubFontCount", u"Count", u"0");
    pdm = Record(45);
    ASSERT_NE(LoadFontSubTable(pdm), 0u);
    // The section still holds the pairs that applied before. Arial at -1 shows both that they are
    // ignored and that a stored 0 does not bring the defaults back.
    for (const auto& h : HostList()) EXPECT_EQ(h.second, -1) << PLAT_Narrow(h.first.c_str());
}

TEST_F(FontSubTest, AnUntrustedCountIsBoundByTheHostFaces) {
    // A Count far beyond what any host has, and ones that overflow or are
    // negative: the table loads and the pairs that apply still apply.
    for (const char16_t* count : {u"2000000000", u"99999999999", u"-7", u"7"}) {
        SCOPED_TRACE(PLAT_Narrow(count));
        // Counted before the record and the table are made, so the check at the end of the loop
        // covers both.
        const LONG start = PLAT_GlobalLiveBlocks();
        PutIni(u"SubFontCount", u"Count", count);
        PutIni(u"SubFonts", u"Arial", u"Univers");
        DRVDEVMODE* pdm = Record(45);
        ASSERT_NE(LoadFontSubTable(pdm), 0u);
        // Only the negative Count acts like 0. The two huge ones, and 7 with a single pair stored,
        // still let the pair for Arial through.
        const bool applies = lstrcmpW(count, u"-7") != 0;
        EXPECT_EQ(HostList()[0].second, applies ? FaceIndex(u"Univers") : -1);
        NewProcess();
        // The record was made after start was counted, so it has to go before the check. rec is
        // cleared so that the fixture keeps no pointer to freed memory.
        delete rec;
        rec = nullptr;
        EXPECT_EQ(PLAT_GlobalLiveBlocks(), start);
    }
}

TEST_F(FontSubTest, AKeyLongerThanAFaceNameStillNamesItsFamily) {
    // The host's logical font cuts the family to 31 characters; the INI key
    // keeps the whole name and is cut the same way.
    const char* longName = "Extraordinarily Long Family Name Condensed";
    // A seventh family of 42 characters is added to the usual six.
    Hosts((std::string(kHosts) + ";" + longName).c_str());
    PutIni(u"SubFontCount", u"Count", u"2");
    PutIni(u"SubFonts", W(longName).c_str(), u"Univers Condensed");
    PutIni(u"SubFonts", u"Arial", u"Univers");
    DRVDEVMODE* pdm = Record(45);
    ASSERT_NE(LoadFontSubTable(pdm), 0u);
    auto hosts = HostList();
    ASSERT_EQ(hosts.size(), 7u);
    // The cut name, "Extraordinarily Long Family Nam", sorts third, after Arial and Courier New.
    // Its pair is found only if the stored key is cut to 31 characters before the two are
    // compared.
    EXPECT_EQ(hosts[2].first, W(longName).substr(0, 31));
    EXPECT_EQ(hosts[2].second, FaceIndex(u"Univers Condensed"));
    EXPECT_EQ(hosts[0].second, FaceIndex(u"Univers"));
}

TEST_F(FontSubTest, TheHostFillStopsWhenItsBlockIsFull) {
    // The block was sized by an earlier count of two families; six are
    // enumerated now.
    DRVDEVMODE* pdm = Record(45);
    // The 2 in the initializer below is the room in this block. The fill has to stop there and
    // answer 2, or it would write past the vector.
    std::vector<FSHOSTENTRY> hosts(2);
    FSENUM fill{FS_FILLHOSTS, pdm, hosts.data(), nullptr, 2, 0, 0};
    EXPECT_EQ(FS_Enumerate(&fill), 2);
    EXPECT_EQ(Str(hosts[0].face), u"Arial");
    EXPECT_EQ(Str(hosts[1].face), u"Courier New");
    // The vector starts with zeros, and 0 is a valid index, the first device face. The fill
    // therefore has to write -1 itself for a family without a substitute.
    EXPECT_EQ(hosts[1].deviceIndex, -1);
    // Counting needs no block and is not bound by one, so it sees all six.
    FSENUM count{FS_COUNTHOSTS, pdm, nullptr, nullptr, 0, 0, 0};
    EXPECT_EQ(FS_Enumerate(&count), 6);
}

TEST_F(FontSubTest, OnlyTrueTypeFamiliesAreHostFaces) {
    std::vector<std::u16string> seen;
    FSENUM ctx{FS_COUNTHOSTS, Record(45), nullptr, nullptr, 0, 0, 0};
    LOGFONTW lf{};
    // Copies the 11 letters without a terminator; the zeroed structure supplies it.
    std::copy_n(u"Raster Face", 11, lf.lfFaceName);
    TEXTMETRICW tm{};
    // The callback answers 1 for skipped types as well, since 0 would end the enumeration.
    for (DWORD type : {0u, RASTER_FONTTYPE, DEVICE_FONTTYPE, TRUETYPE_FONTTYPE, TRUETYPE_FONTTYPE | DEVICE_FONTTYPE})
        EXPECT_EQ(HostFontEnumerator(&lf, &tm, type, reinterpret_cast<LPARAM>(&ctx)), 1);
    // Two of the five types carry the TrueType bit, one of them together with the device bit, so
    // the bit is tested and not the whole value.
    EXPECT_EQ(ctx.running, 2);
}

// ---- writing the lists ----------------------------------------------------------------------------------------

TEST_F(FontSubTest, UpdateTakesOnlyAWholeListOfValidIndices) {
    DRVDEVMODE* pdm = Record(45);
    ASSERT_NE(LoadFontSubTable(pdm), 0u);
    const auto before = HostList();
    const int last = (int)kFaces45.size() - 1;
    // In the first list five good entries come before the bad one, and still nothing changes: the
    // whole list is checked before any of it is taken.
    const struct {
        const char* what;
        std::vector<INT> list;
        INT answer;
    } bad[] = {
        {"one past the device list", {0, 1, 2, 3, 4, last + 1}, 0},
        {"below -1", {-2, -1, -1, -1, -1, -1}, 0},
        {"far out", {0x7FFFFFFF, 0, 0, 0, 0, 0}, 0},
    };
    // The first load has already written its defaults as printer data, so the count starts again
    // here.
    PLAT_ResetSetPrinterDataCallCount();
    for (const auto& c : bad) {
        EXPECT_EQ(UpdateFontSubList(pdm, c.list.data()), c.answer) << c.what;
        EXPECT_EQ(HostList(), before) << c.what;
    }
    EXPECT_EQ(Ini(u"SubFontCount", u"Count"), u"4");
    EXPECT_EQ(PLAT_SetPrinterDataCallCount(), 0);
    EXPECT_EQ(UpdateFontSubList(nullptr, bad[0].list.data()), 0);
    EXPECT_EQ(UpdateFontSubList(pdm, nullptr), 0);

    // The ends of the range are taken.
    std::vector<INT> edges = {last, -1, 0, -1, -1, -1};
    // The list follows the order of the host families: Arial takes the last device face and Symbol
    // the first. The answer is the number of pairs. The earlier pairs for Times New Roman and
    // Wingdings vanish from both stored lists, so an update replaces them and does not merge.
    EXPECT_EQ(UpdateFontSubList(pdm, edges.data()), 2);
    const std::vector<std::pair<std::u16string, std::u16string>> pairs = {{u"Arial", u"Wingdings"},
                                                                           {u"Symbol", u"Albertus Extra Bold"}};
    EXPECT_EQ(IniPairs(), pairs);
    EXPECT_EQ(Ini(u"SubFontCount", u"Count"), u"2");
    EXPECT_EQ(SubstRows(), pairs);
}

TEST_F(FontSubTest, NoSubstitutesLeavesEmptyListsAndUnchangedListsWriteNoPrinterData) {
    DRVDEVMODE* pdm = Record(45);
    ASSERT_NE(LoadFontSubTable(pdm), 0u);
    // The indices in force are read back and handed in unchanged: the answer is still the 4 pairs,
    // but no printer data is written.
    std::vector<INT> current(6);
    GetHostFontList(pdm, nullptr, current.data(), nullptr);
    PLAT_ResetSetPrinterDataCallCount();
    EXPECT_EQ(UpdateFontSubList(pdm, current.data()), 4);
    EXPECT_EQ(PLAT_SetPrinterDataCallCount(), 0);

    std::vector<INT> none(6, -1);
    EXPECT_EQ(UpdateFontSubList(pdm, none.data()), 0);
    // The Count is stored as 0, not removed. A missing Count would look like a first load and
    // bring the name-matched defaults back.
    EXPECT_EQ(Ini(u"SubFontCount", u"Count"), u"0");
    EXPECT_TRUE(IniPairs().empty());
    bool present = false;
    EXPECT_TRUE(SubstTable(&present).empty());
    // The next process loads no pairs (Count 0) and writes nothing.
    NewProcess();
    pdm = Record(45);
    // Reset after the update above, which changed the stored lists, so that only the coming load
    // is counted.
    PLAT_ResetSetPrinterDataCallCount();
    ASSERT_NE(LoadFontSubTable(pdm), 0u);
    for (const auto& h : HostList()) EXPECT_EQ(h.second, -1);
    EXPECT_EQ(PLAT_SetPrinterDataCallCount(), 0);
}

TEST_F(FontSubTest, DefaultsMatchEnumeratedFamiliesByName) {
    PutIni(u"SubFontCount", u"Count", u"1");
    PutIni(u"SubFonts", u"Verdana", u"Univers");
    DRVDEVMODE* pdm = Record(45);
    ASSERT_NE(LoadFontSubTable(pdm), 0u);
    // 99 is not an answer that can occur, so an entry left unwritten would show in the comparison.
    std::vector<INT> list(6, 99);
    // Answers the number of host families, 6, not the 4 that found a face of their own name.
    EXPECT_EQ(DefaultFontSubList(pdm, list.data()), 6);
    EXPECT_EQ(list, (std::vector<INT>{FaceIndex(u"Arial"), -1, FaceIndex(u"Symbol"), FaceIndex(u"Times New Roman"),
                                      -1, FaceIndex(u"Wingdings")}));
    // The table holds the defaults too; nothing is written yet.
    EXPECT_EQ(HostList()[4].second, -1);
    // Verdana had Univers from its stored pair and now has -1, but only in the loaded table: the
    // INI file still holds one pair.
    EXPECT_EQ(Ini(u"SubFontCount", u"Count"), u"1");
}
