// The print host's font substitution table: listed and changed through the
// printer interface's session API, kept in the printer's data for the
// graphics library, and the command line that shows it.
#include "hostfixture.h"

using namespace hosttest;

namespace {

// The font substitutions are tested at two levels: HOST_FontSubstitutions called in-process, then
// the narvo-print program run on a root of its own. Both tests fix the host's TrueType families
// through NARVO_FONTFAMILIES, so the expected tables do not depend on the fonts of the machine.
// The first compares the rows the call returns with the bytes kept in the printer's data. Its
// steps build on one another, because a change persists in the printer.
constexpr char kHosts[] = "Arial;Courier New;Symbol;Times New Roman;Verdana;Wingdings";

class HostFonts : public HostPrinters {
protected:
    void SetUp() override {
        HostPrinters::SetUp();
        ::setenv("NARVO_FONTFAMILIES", kHosts, 1);
    }
    // The environment belongs to the whole process, so a value left here would also fix the
    // families of later tests.
    void TearDown() override { ::unsetenv("NARVO_FONTFAMILIES"); }
};

// Pairs compare and print without further help in EXPECT_EQ. An empty face means the family has no
// substitution.
std::vector<std::pair<std::string, std::string>> Rows(const HOSTFONTS& f) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const HOSTFONTROW& r : f.rows) out.push_back({r.family, r.face});
    return out;
}

// "TTSubstTable" of the printer, row by row.
std::vector<std::pair<std::string, std::string>> StoredRows(const char* printer) {
    std::vector<std::pair<std::string, std::string>> out;
    std::u16string name = W(printer);
    HANDLE h = 0;
    // A printer that cannot be opened gives an empty list, as does a value that cannot be read, so
    // the caller's comparison fails.
    if (!OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &h, nullptr)) return out;
    DWORD type = 0, needed = 0;
    // Room for 32 rows of 128 bytes; a larger value is not read in part but gives an empty list.
    std::vector<BYTE> bytes(4096);
    if (GetPrinterDataW(h, const_cast<LPWSTR>(u"TTSubstTable"), &type, bytes.data(), (DWORD)bytes.size(), &needed) ==
        ERROR_SUCCESS) {
        // A row is two fields of 32 WCHARs, 64 bytes each: the family, then the face. 256 bytes
        // give rows at 0 and 128, and a remainder shorter than a row is ignored.
        for (DWORD at = 0; at + 128 <= needed; at += 128) {
            auto* row = reinterpret_cast<const WCHAR*>(&bytes[at]);
            out.push_back({PLAT_Narrow(row), PLAT_Narrow(row + 32)});
        }
    }
    ClosePrinter(h);
    return out;
}

}  // namespace

TEST_F(HostFonts, TheTableIsListedChangedAndStoredForTheGraphicsLibrary) {
    HOSTFONTS fonts;
    HOSTERROR e;
    ASSERT_TRUE(HOST_FontSubstitutions(kPrinter, {}, &fonts, &e)) << e.message;
    // The sample printer has 45 resident fonts: 17 faces; the first look
    // pairs the families that have a face of their name.
    ASSERT_EQ(fonts.faces.size(), 17u);
    EXPECT_EQ(fonts.faces.front(), "Albertus Extra Bold");
    const std::vector<std::pair<std::string, std::string>> defaults = {
        {"Arial", "Arial"}, {"Courier New", ""}, {"Symbol", "Symbol"}, {"Times New Roman", "Times New Roman"},
        {"Verdana", ""}, {"Wingdings", "Wingdings"}};
    EXPECT_EQ(Rows(fonts), defaults);
    // Families without a face are listed but not stored: six rows above, four here.
    EXPECT_EQ(StoredRows(kPrinter), (std::vector<std::pair<std::string, std::string>>{
                                        {"Arial", "Arial"}, {"Symbol", "Symbol"},
                                        {"Times New Roman", "Times New Roman"}, {"Wingdings", "Wingdings"}}));

    std::vector<HOSTFONTCHANGE> changes(2);
    // The face is matched without regard to case and then listed in the printer's own spelling,
    // Courier.
    ASSERT_TRUE(HOST_ParseFontChange("Courier New=courier", &changes[0], &e));
    // Nothing after the equals sign removes the pairing, and the row disappears from the stored
    // table.
    ASSERT_TRUE(HOST_ParseFontChange("Symbol=", &changes[1], &e));
    ASSERT_TRUE(HOST_FontSubstitutions(kPrinter, changes, &fonts, &e)) << e.message;
    const std::vector<std::pair<std::string, std::string>> changed = {
        {"Arial", "Arial"}, {"Courier New", "Courier"}, {"Symbol", ""}, {"Times New Roman", "Times New Roman"},
        {"Verdana", ""}, {"Wingdings", "Wingdings"}};
    EXPECT_EQ(Rows(fonts), changed);
    const auto stored = StoredRows(kPrinter);
    EXPECT_EQ(stored, (std::vector<std::pair<std::string, std::string>>{
                          {"Arial", "Arial"}, {"Courier New", "Courier"}, {"Times New Roman", "Times New Roman"},
                          {"Wingdings", "Wingdings"}}));

    // A change that fails keeps none of the changes before it.
    std::vector<HOSTFONTCHANGE> bad(3);
    // Valid by itself and placed first, so that the failure at Tahoma would reveal a change
    // applied too early. The parser accepts all three because it does not check names against the
    // host or the printer.
    ASSERT_TRUE(HOST_ParseFontChange("Verdana=Univers", &bad[0], &e));
    ASSERT_TRUE(HOST_ParseFontChange("Tahoma=Univers", &bad[1], &e));
    ASSERT_TRUE(HOST_ParseFontChange("Arial=Helvetica", &bad[2], &e));
    EXPECT_FALSE(HOST_FontSubstitutions(kPrinter, bad, &fonts, &e));
    EXPECT_EQ(e.code, HOSTEXIT_USAGE);
    EXPECT_EQ(e.message, "no TrueType family named Tahoma");
    // Without Tahoma the list gets as far as Arial=Helvetica, where the family is known and the
    // face is not.
    bad.erase(bad.begin() + 1);
    EXPECT_FALSE(HOST_FontSubstitutions(kPrinter, bad, &fonts, &e));
    EXPECT_EQ(e.message, "printer " + std::string(kPrinter) + " has no face named Helvetica");
    // The failed calls were given the same fonts object, so the table is read afresh before it is
    // compared.
    ASSERT_TRUE(HOST_FontSubstitutions(kPrinter, {}, &fonts, &e));
    EXPECT_EQ(Rows(fonts), changed);
    EXPECT_EQ(StoredRows(kPrinter), stored);

    // A missing equals sign and an empty family are both refused, while an empty face is allowed.
    EXPECT_FALSE(HOST_ParseFontChange("Arial", &changes[0], &e));
    EXPECT_FALSE(HOST_ParseFontChange("=Arial", &changes[0], &e));
    EXPECT_EQ(e.code, HOSTEXIT_USAGE);
    EXPECT_FALSE(HOST_FontSubstitutions("No Printer", {}, &fonts, &e));
    EXPECT_EQ(e.code, HOSTEXIT_PRINTER);
}

TEST(HostProgram, FontsListsAndChangesTheSubstitutions) {
    const std::string root = NewDir("root-fonts");
    ASSERT_EQ(RunProgram(root, {"install", "Office", "--description", SamplesDir() + "/sample.pdd"}).code, 0);
    ::setenv("NARVO_FONTFAMILIES", "Arial;Courier New;Verdana", 1);
    ProgramRun set = RunProgram(root, {"fonts", "Office", "--set", "Courier New=Courier", "--set", "Arial="});
    // A separate process without --set must print the same table, which shows that the changes
    // were kept in the root.
    ProgramRun list = RunProgram(root, {"fonts", "Office"});
    ProgramRun unknown = RunProgram(root, {"fonts", "Office", "--set", "Tahoma=Courier"});
    ProgramRun noName = RunProgram(root, {"fonts"});
    ::unsetenv("NARVO_FONTFAMILIES");
    // Checked only after the setting is removed: a failing ASSERT leaves the function at once and
    // would skip the unsetenv.
    ASSERT_EQ(set.code, 0) << set.err;
    // Families are padded to the longest, the 11 characters of Courier New, so the arrows line up.
    const std::string table =
        "Arial       -> (none)\n"
        "Courier New -> Courier\n"
        "Verdana     -> (none)\n"
        "printer faces: Albertus Extra Bold, Albertus Medium, Antique Olive, Arial, CG Omega, CG Times, "
        "Clarendon Condensed, Coronet, Courier, Garamond, Letter Gothic, Marigold, Symbol, Times New Roman, "
        "Univers, Univers Condensed, Wingdings\n";
    EXPECT_EQ(set.out, table);
    EXPECT_EQ(list.code, 0) << list.err;
    EXPECT_EQ(list.out, table);
    EXPECT_EQ(unknown.code, HOSTEXIT_USAGE);
    EXPECT_EQ(unknown.err, "narvo-print: no TrueType family named Tahoma\n");
    EXPECT_EQ(noName.code, HOSTEXIT_USAGE);
}
