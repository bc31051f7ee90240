// narvo-pdd as a person runs it: every line the reader rejects is named by
// file and line with what is wrong, a description that cannot compile says
// why, and only the description, what it includes and its plug-in are
// copied into the driver directory.
#include "hostfixture.h"

using namespace hosttest;

namespace {

// Starts with a slash so it can be appended to a root. It is the same folder that the *Include
// lines below write as C:\WINDOWS\system32\spool\drivers\w32x86\3.
const char kDriverDir[] = "/c/WINDOWS/system32/spool/drivers/w32x86/3";

// A small description that compiles, with extra lines appended.
std::string Description(const std::string& extra) {
    return "*PDD-NRQ: test\r\n*Product: \"Tool Test\"\r\n*PageSize A4: \"A4\"\r\n"
           "*PaperDimension A4: \"595 842\"\r\n*ImageableArea A4: \"10 10 585 832\"\r\n"
           "*InputSlot Upper: \"1\"\r\n" +
           extra;
}

TEST(PddTool, RejectedLinesAreNamedByFileAndLine) {
    const std::string dir = NewDir("pddtool-lines");
    const std::string pdd = dir + "/lines.pdd", inc = dir + "/part.pdd";
    WriteNativeFile(pdd, Description("*Resolution 600dpi: \"R600\"\r\n"
                                     "*CustomDriverDither Dots: 2 2 1 0xZZ 3 4\r\n"     // line 8
                                     "*FontMapping: Sometimes\r\n"                      // line 9
                                     "*Include: \"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\part.pdd\"\r\n"
                                     "*Include: \"C:\\nowhere\\gone.pdd\"\r\n"));       // line 11
    WriteNativeFile(inc, "*PDD-NRQ: part\r\n*Orientation Portrait: \"P\"\r\n*DownloadMethod: Smoke\r\n");
    ProgramRun run = RunProgram(NewDir("pddtool-lines-root"), {pdd}, "narvo-pdd");
    EXPECT_EQ(run.code, 0) << run.err;  // rejected lines are skipped; the rest compiles
    EXPECT_NE(run.out.find("compiled configuration of"), std::string::npos);
    const std::vector<std::string> wants = {
        pdd + ":8: *CustomDriverDither bad halftone cell",
        pdd + ":9: *FontMapping: wrong syntax or a value that is not allowed",
        inc + ":3: *DownloadMethod: wrong syntax or a value that is not allowed",
        pdd + ":11: *Include: the included file is missing",
    };
    // Each message is searched for by itself, so the order in which they are printed is not
    // checked.
    for (const std::string& w : wants) EXPECT_NE(run.err.find(w), std::string::npos) << w << "\n" << run.err;
}

TEST(PddTool, ADescriptionThatCannotCompileSaysWhy) {
    const std::string dir = NewDir("pddtool-why");
    // The first three texts each leave out one required part and keep the other two, so the reason
    // given can only be the missing one. The last lacks the star on its opening line and is not
    // taken as a description at all.
    const struct {
        const char* file;
        std::string text;
        const char* why;
    } cases[] = {
        {"nores.pdd", Description(""), "no resolution is given"},
        {"nopaper.pdd", "*PDD-NRQ:\r\n*Resolution 600dpi: \"R\"\r\n*InputSlot Upper: \"1\"\r\n",
         "no paper size is given"},
        {"noslot.pdd", "*PDD-NRQ:\r\n*Resolution 600dpi: \"R\"\r\n*PageSize A4: \"A4\"\r\n", "no input slot is given"},
        {"notpdd.pdd", "PDD-NRQ: without its star\r\n", "it is not a printer description"},
    };
    for (const auto& c : cases) {
        const std::string pdd = dir + "/" + c.file;
        WriteNativeFile(pdd, c.text);
        // A root for each file keeps one case from finding anything an earlier one left.
        ProgramRun run = RunProgram(NewDir(std::string("pddtool-why-root-") + c.file), {pdd}, "narvo-pdd");
        EXPECT_EQ(run.code, 1) << c.file;
        EXPECT_NE(run.err.find(pdd + ": cannot be compiled: " + c.why), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << c.file;
    }
    // Without arguments the program exits with 2, which sets wrong usage apart from the 1 of a
    // description that cannot be compiled.
    EXPECT_EQ(RunProgram(NewDir("pddtool-usage"), {}, "narvo-pdd").code, 2);
}

TEST(PddTool, OnlyTheDescriptionItsIncludesAndItsPlugInAreCopied) {
    const std::string dir = NewDir("pddtool-copy");
    WriteNativeFile(dir + "/copy.pdd",
                    Description("*Resolution 600dpi: \"R\"\r\n"
                                "*Include: \"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\first.pdd\"\r\n"));
    // The includes form a chain, copy.pdd to first.pdd to second.pdd, so second.pdd is copied only
    // if includes are followed inside included files.
    WriteNativeFile(dir + "/first.pdd",
                    "*PDD-NRQ:\r\n*Include: \"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\second.pdd\"\r\n");
    WriteNativeFile(dir + "/second.pdd", "*PDD-NRQ:\r\n*DuplexDevice: True\r\n");
    // Plain text will do as the plug-in: compiling must still succeed, and the test looks only for
    // the file's presence in the target folder.
    WriteNativeFile(dir + "/copy.DLL", "not read here");
    WriteNativeFile(dir + "/notes.txt", "beside the description, not part of it");
    // This file has the right extension and a valid first line but nothing includes it, so copying
    // by extension would be caught.
    WriteNativeFile(dir + "/other.pdd", "*PDD-NRQ:\r\n");
    const std::string root = NewDir("pddtool-copy-root");
    ProgramRun run = RunProgram(root, {dir + "/copy.pdd"}, "narvo-pdd");
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string target = root + kDriverDir;
    for (const char* f : {"copy.pdd", "first.pdd", "second.pdd", "copy.DLL"})
        EXPECT_TRUE(Exists(target + "/" + f)) << f;
    for (const char* f : {"notes.txt", "other.pdd"}) EXPECT_FALSE(Exists(target + "/" + f)) << f;
}

// The printer the tool compiles on is its own: once it is done no printer is
// left that narvo-print would list, whether the description compiled or not.
TEST(PddTool, NoPrinterIsLeftBehind) {
    // Both descriptions are compiled on this one root, and the printers are listed after each, so
    // a printer left by either run would appear.
    const std::string root = NewDir("pddtool-noprinter-root");
    const std::string broken = NewDir("pddtool-noprinter") + "/broken.pdd";
    WriteNativeFile(broken, "not a description\r\n");
    for (const std::string& pdd : {SamplesDir() + "/sample.pdd", broken}) {
        SCOPED_TRACE(pdd);
        ProgramRun run = RunProgram(root, {pdd}, "narvo-pdd");
        EXPECT_EQ(run.code, pdd == broken ? 1 : 0) << run.err;
        ProgramRun list = RunProgram(root, {"list"});
        // An empty list still counts as success: the code is 0 and nothing is written to standard
        // output.
        EXPECT_EQ(list.code, 0) << list.err;
        EXPECT_EQ(list.out, "");
    }
}

}  // namespace
