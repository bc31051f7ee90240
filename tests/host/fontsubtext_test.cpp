// A text job whose TrueType family the printer's substitution table replaces
// by the printer face chosen for it with narvo-print fonts.
#include "hostfixture.h"

using namespace hosttest;

namespace {

// The sample description that also offers the UserSub font mapping, beside
// its included part and its plug-in; its path.
std::string WriteUserSubDescription() {
    const std::string dir = NewDir("usersub");
    std::string text = ReadFile(SamplesDir() + "/sample.pdd");
    // `at` is used twice: it first holds the start of the ForceHost line, then that line's
    // newline, so the insertion at `at + 1` begins a fresh line and leaves both neighbours whole.
    // If either search fails the result is "", which the test asserts against before it installs
    // anything.
    size_t at = text.find("*FontMapping: ForceHost");
    if (at == std::string::npos || (at = text.find('\n', at)) == std::string::npos) return "";
    text.insert(at + 1, "*FontMapping: UserSub/Use the Substitution Table\n");
    WriteNativeFile(dir + "/usersub.pdd", text);
    std::error_code ec;
    std::filesystem::copy_file(SamplesDir() + "/sampleinc.pdd", dir + "/sampleinc.pdd", ec);
    // The plug-in copy takes the base name of the renamed description, usersub, just as sample.DLL
    // goes with sample.pdd.
    std::filesystem::copy_file(SamplesDir() + "/sample.DLL", dir + "/usersub.DLL", ec);
    return ec ? "" : dir + "/usersub.pdd";
}

std::string FontName(const XLItem* op) {
    const XLAttr* a = op->attr(XLA_FontName);
    return a ? a->value.bytes : "";
}

}  // namespace

TEST(HostProgram, ASubstitutedFamilyPrintsInThePrinterFaceChosenWithFonts) {
    const std::string root = NewDir("root-usersub"), pdd = WriteUserSubDescription();
    ASSERT_FALSE(pdd.empty());
    ASSERT_EQ(RunProgram(root, {"install", "Office", "--description", pdd}).code, 0);
    const std::string dir = NewDir("usersub-job"), script = dir + "/t.script", out = dir + "/out.prn";
    WriteNativeFile(script, "font \"DejaVu Sans\" 14\ntext 300 600 \"Hello\"\n");

    // Both cases run in order on the one installed printer: the first stores a replacement face,
    // and the second has to undo it with an empty right-hand side.
    struct Case {
        const char* change;
        const char* line;
        bool substituted;
    } cases[] = {{"DejaVu Sans=Univers", "DejaVu Sans -> Univers\n", true},
                 {"DejaVu Sans=", "DejaVu Sans -> (none)\n", false}};
    ::setenv("NARVO_FONTFAMILIES", "DejaVu Sans;Verdana", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // The variable set above reaches both programs because the child in RunProgram inherits
        // this process's environment and overrides just NARVO_ROOT before execv.
        ProgramRun fonts = RunProgram(root, {"fonts", "Office", "--set", c.change});
        ASSERT_EQ(fonts.code, 0) << fonts.err;
        EXPECT_EQ(fonts.out.substr(0, std::strlen(c.line)), c.line);
        ProgramRun print =
            RunProgram(root, {"print", "Office", "-o", out, "-q", "--set", "font-mapping=UserSub", "--script", script});
        ASSERT_EQ(print.code, 0) << print.err;
        XLStream s = XL_Parse(ReadFile(out));
        EXPECT_EQ(Errors(s), "");
        auto setFonts = Ops(s, XLOP_SetFont);
        ASSERT_EQ(setFonts.size(), 1u);
        ASSERT_EQ(Ops(s, XLOP_Text).size(), 1u);
        if (c.substituted) {
            // The printer's Univers, selected by name; nothing downloaded.
            EXPECT_EQ(FontName(setFonts[0]).substr(0, 7), "Univers");
            EXPECT_TRUE(Ops(s, XLOP_BeginFontHeader).empty());
        } else {
            // The comparison starts at index 1 and so ignores the first byte of the name. One font
            // header here, against none in the other case, shows that the TrueType face was
            // downloaded.
            EXPECT_EQ(FontName(setFonts[0]).substr(1, 5), "TT100");
            EXPECT_EQ(Ops(s, XLOP_BeginFontHeader).size(), 1u);
        }
    }
    ::unsetenv("NARVO_FONTFAMILIES");
}
