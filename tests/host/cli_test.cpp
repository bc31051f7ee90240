// narvo-print as a person runs it: the README's main command on a root that
// has never seen a printer, each failure's message and exit code with no
// output file left, and the progress lines.
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "hostfixture.h"

using namespace hosttest;

namespace {

// A root of its own for every run of the program; the printers persist in it.
std::string FreshRoot(const std::string& name) { return NewDir("root-" + name); }

std::string SampleScript() { return std::string(NARVO_SAMPLES) + "/sample.script"; }

// ---- the main command -----------------------------------------------------------------------------

TEST(HostProgram, TheMainCommandInstallsTheSampleAndPrintsAPage) {
    const std::string root = FreshRoot("main"), out = NewDir("main-out") + "/sample.prn";
    // What scripts/run-sample.sh runs, on a root without printers.
    ProgramRun run = RunProgram(root, {"print", "-o", out, "--script", SampleScript()});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find("created printer " HOST_DEFAULT_PRINTER), std::string::npos) << run.err;
    EXPECT_NE(run.out.find(out), std::string::npos) << run.out;  // it says where the job went
    EXPECT_EQ(run.err.find("page 1"), std::string::npos);       // no progress off a terminal

    const std::string bytes = ReadFile(out);
    XLStream s = XL_Parse(bytes);
    EXPECT_TRUE(s.errors.empty()) << s.errors.front();
    EXPECT_TRUE(XL_CheckStructure(s).empty()) << XL_CheckStructure(s).front();
    for (const XLItem* op : s.operators()) EXPECT_NE(XL_OperatorName(op->op), "") << (int)op->op;
    ASSERT_GE(s.items.size(), 2u);
    EXPECT_EQ(s.items[0].kind, XLItem::UEL);  // PJL job header first
    EXPECT_EQ(s.items[1].kind, XLItem::PJL);
    EXPECT_EQ(Ops(s, XLOP_BeginPage).size(), 1u);
    EXPECT_EQ(Ops(s, XLOP_EndPage).size(), 1u);
    EXPECT_FALSE(Exists(out + ".partial"));

    // A second run finds the printer and installs nothing.
    ProgramRun again = RunProgram(root, {"print", "-o", out, "-q", "--blank", "2"});
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(again.out, "");  // quiet
    EXPECT_EQ(Ops(XL_Parse(ReadFile(out)), XLOP_BeginPage).size(), 2u);
}

TEST(HostProgram, InstallSaysWhatItDidAndSettingsHelpListsThePrintersOptions) {
    const std::string root = FreshRoot("install");
    ProgramRun run = RunProgram(root, {"install", "Office", "--description", SamplesDir() + "/sample.pdd"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("copied " + SamplesDir() + "/sample.DLL"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("created printer Office with driver \"Narvo Demo Laser 60\""), std::string::npos);
    EXPECT_NE(run.out.find("default DEVMODE and compiled configuration stored"), std::string::npos);

    ProgramRun help = RunProgram(root, {"print", "Office", "--set", "help"});
    ASSERT_EQ(help.code, 0) << help.err;
    EXPECT_NE(help.out.find("paper           A4 (default), Letter"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("tray            Auto (default), Tray1, Tray2, Manual"), std::string::npos);
    EXPECT_NE(help.out.find("duplex          off, long"), std::string::npos);
    // Every re-ordering and cover setting of the keyed API.
    EXPECT_NE(help.out.find("booklet         off, booklet, booklet-swap, duplicate, speed, bundle, bundle-swap, "
                            "interleave, interleave-copies\n"),
              std::string::npos)
        << help.out;
    EXPECT_NE(help.out.find("bundle-size     sheets per bundle"), std::string::npos);
    EXPECT_NE(help.out.find("interleave-tray Auto, Tray1, Tray2, Manual\n"), std::string::npos);
    EXPECT_NE(help.out.find("front-cover     off, or TRAY[:TYPE], TYPE an insert type: blank (0), printed (1), "
                            "printed-duplex (2), front-printed (3), back-printed (4), blank-duplex (5)\n"),
              std::string::npos);
}

// ---- failures -------------------------------------------------------------------------------------

TEST(HostProgram, EachFailureSaysWhatAndLeavesNoOutput) {
    const std::string root = FreshRoot("failures");
    const std::string dir = NewDir("failure-files");
    // A description without its plug-in, and one whose plug-in is not a library.
    WriteNativeFile(dir + "/lonely/lonely.pdd", ReadFile(SamplesDir() + "/sample.pdd"));
    WriteNativeFile(dir + "/broken/broken.pdd", ReadFile(SamplesDir() + "/sample.pdd"));
    WriteNativeFile(dir + "/broken/broken.DLL", "MZ this is not a library");
    ASSERT_EQ(RunProgram(root, {"install", "Office", "--description", SamplesDir() + "/sample.pdd"}).code, 0);
    const std::string out = dir + "/out.prn";
    // A printer whose port is a file: an empty -o must not send the job there.
    const std::string portFile = dir + "/port.prn";
    ASSERT_EQ(RunProgram(root, {"install", "Ported", "--description", SamplesDir() + "/sample.pdd", "--port", portFile})
                  .code,
              0);

    struct Case {
        const char* what;
        std::vector<std::string> args;
        int code;
        std::string message;
    } cases[] = {
        {"missing description", {"install", "P", "--description", dir + "/none.pdd"}, HOSTEXIT_DESCRIPTION,
         "printer description " + dir + "/none.pdd not found"},
        {"missing plug-in", {"install", "P", "--description", dir + "/lonely/lonely.pdd"}, HOSTEXIT_PLUGIN,
         "plug-in " + dir + "/lonely/lonely.DLL not found beside the description"},
        {"broken plug-in", {"install", "P", "--description", dir + "/broken/broken.pdd"}, HOSTEXIT_PLUGIN,
         "plug-in " + dir + "/broken/broken.DLL cannot be loaded"},
        {"unknown printer", {"print", "Nowhere", "-o", out}, HOSTEXIT_PRINTER, "no printer named Nowhere"},
        {"missing image", {"print", "Office", "-o", out, dir + "/none.png"}, HOSTEXIT_INPUT,
         dir + "/none.png: cannot be read"},
        {"unreadable image", {"print", "Office", "-o", out, "--blank", "1", HostFixture("notpng.png")},
         HOSTEXIT_INPUT, HostFixture("notpng.png")},
        {"truncated image", {"print", "Office", "-o", out, HostFixture("rgb.png"), HostFixture("truncated.png")},
         HOSTEXIT_INPUT, HostFixture("truncated.png")},
        {"bad script", {"print", "Office", "-o", out, "--script", dir + "/none.script"}, HOSTEXIT_INPUT,
         dir + "/none.script"},
        {"bad setting name", {"print", "Office", "-o", out, "--set", "sides=2"}, HOSTEXIT_USAGE,
         "unknown setting 'sides' (see --set help)"},
        {"bad setting value", {"print", "Office", "-o", out, "--set", "duplex=sideways"}, HOSTEXIT_USAGE,
         "bad value 'sideways' for duplex (off, long (bound on the long edge), short)"},
        {"value the printer lacks", {"print", "Office", "-o", out, "--set", "paper=Tabloid"}, HOSTEXIT_USAGE,
         "bad value 'Tabloid' for paper (A4 (default), Letter, Legal"},
        {"no output named", {"print", "Office", "--blank", "1"}, HOSTEXIT_USAGE,
         "printer Office prints to FILE:, which asks for a file name: give -o OUT"},
        {"unwritable output", {"print", "Office", "-o", dir + "/no/such/folder/out.prn"}, HOSTEXIT_OUTPUT,
         dir + "/no/such/folder/out.prn: cannot be written"},
        {"empty output name", {"print", "Ported", "-o", "", "--blank", "1"}, HOSTEXIT_USAGE,
         "-o needs an output: a file, a device, or - for standard output"},
        {"output name missing", {"print", "Ported", "--blank", "1", "-o"}, HOSTEXIT_USAGE,
         "-o needs an output: a file, a device, or - for standard output"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramRun run = RunProgram(root, c.args);
        EXPECT_EQ(run.code, c.code) << run.err;
        // One line naming the problem.
        const std::string prefix = "narvo-print: " + c.message;
        EXPECT_EQ(run.err.compare(0, prefix.size(), prefix), 0) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(Exists(out));
        EXPECT_FALSE(Exists(out + ".partial"));
        EXPECT_FALSE(Exists(portFile));
    }
    // A failed install leaves no printer behind.
    EXPECT_EQ(RunProgram(root, {"print", "P", "-o", out}).code, HOSTEXIT_PRINTER);
}

// A job whose output cannot be written whole (a full device, a file-size
// limit met part-way, directly or while a booklet is recorded) says so and
// exits non-zero, and leaves no output file: an earlier file of that name
// stays as it was.
TEST(HostProgram, OutputThatFailsPartWayLeavesNothing) {
    const std::string root = FreshRoot("output-fails"), dir = NewDir("output-fails");
    ASSERT_EQ(RunProgram(root, {"install", "Office", "--description", SamplesDir() + "/sample.pdd"}).code, 0);
    const std::string out = dir + "/out.prn";
    // 1500 blank pages make some 70 KB of output, and of recording.
    const rlim_t limit = 48 * 1024;
    struct Case {
        const char* what;
        std::string target;
        std::vector<std::string> extra;
        rlim_t limit;
        int code;  // 0: any clean non-zero exit
        std::string message;
    } cases[] = {
        {"a full device", "/dev/full", {"--blank", "3"}, 0, HOSTEXIT_OUTPUT,
         "/dev/full: cannot be written: no space left on the device"},
        {"a file-size limit", out, {"--blank", "1500"}, limit, HOSTEXIT_OUTPUT,
         out + ": cannot be written: the file-size limit was reached"},
        {"a file-size limit while a booklet is recorded", out, {"--blank", "1500", "--set", "booklet=booklet"},
         limit, 0, ""},
    };
    struct stat st;
    const bool haveFull = ::stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.target == "/dev/full" && !haveFull) continue;
        WriteNativeFile(out, "an earlier job");
        std::vector<std::string> args{"print", "Office", "-o", c.target};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        ProgramRun run = RunProgram(root, args, "narvo-print", c.limit);
        if (c.code) {
            EXPECT_EQ(run.code, c.code) << run.err;
        } else {
            EXPECT_GT(run.code, 0) << run.err;  // a clean exit, not a signal
        }
        const std::string prefix = "narvo-print: " + c.message;
        EXPECT_EQ(run.err.compare(0, prefix.size(), prefix), 0) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(ReadFile(out), "an earlier job");
        EXPECT_FALSE(Exists(c.target + ".partial"));
        EXPECT_FALSE(Exists(out + ".partial"));
    }
    if (haveFull) {
        EXPECT_TRUE(::stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode));  // written through, never replaced
    }
    // Without the limit the same booklet prints.
    ProgramRun whole = RunProgram(root, {"print", "Office", "-o", out, "-q", "--blank", "1500", "--set",
                                         "booklet=booklet"});
    EXPECT_EQ(whole.code, 0) << whole.err;
    EXPECT_GT(ReadFile(out).size(), limit);
}

// A booklet's recording that fails only at the document's end (the last of
// it is written there) fails the job although every page went in and the
// port took all it was given: exit 1, no output. The limit is the largest
// that still fails the job, found by halving: one byte short of the whole
// recording.
TEST(HostProgram, ARecordingThatFailsAtTheEndOfTheDocumentFailsTheJob) {
    const std::string root = FreshRoot("record-end"), dir = NewDir("record-end");
    ASSERT_EQ(RunProgram(root, {"install", "Office", "--description", SamplesDir() + "/sample.pdd"}).code, 0);
    const std::string out = dir + "/out.prn";
    auto run = [&](rlim_t limit) {
        std::filesystem::remove(out);
        return RunProgram(root, {"print", "Office", "-o", out, "-q", "--blank", "5", "--set", "booklet=booklet"},
                          "narvo-print", limit);
    };
    rlim_t fails = 1, prints = 1 << 20;
    ASSERT_EQ(run(prints).code, 0);
    ASSERT_NE(run(fails).code, 0);
    while (prints - fails > 1) {
        const rlim_t mid = (fails + prints) / 2;
        (run(mid).code == 0 ? prints : fails) = mid;
    }
    ProgramRun last = run(fails);
    EXPECT_EQ(last.code, HOSTEXIT_FAILED) << last.err;
    EXPECT_EQ(last.err, "narvo-print: DrvEndDoc failed: the job could not be completed\n");
    EXPECT_EQ(last.out, "");
    EXPECT_FALSE(Exists(out));
    EXPECT_FALSE(Exists(out + ".partial"));
}

// A device or a link is written through: the job goes to standard output.
TEST(HostProgram, ALinkOrADeviceIsWrittenInPlace) {
    const std::string root = FreshRoot("in-place");
    ASSERT_EQ(RunProgram(root, {"install", "Office", "--description", SamplesDir() + "/sample.pdd"}).code, 0);
    ProgramRun run = RunProgram(root, {"print", "Office", "-o", "/dev/stdout", "-q", "--blank", "2"});
    ASSERT_EQ(run.code, 0) << run.err;
    XLStream s = XL_Parse(run.out);
    EXPECT_EQ(Errors(s), "");
    EXPECT_EQ(Ops(s, XLOP_BeginPage).size(), 2u);
    struct stat st;
    EXPECT_EQ(::lstat("/dev/stdout", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// ---- progress -------------------------------------------------------------------------------------

// Runs the program on a terminal; what it wrote there.
std::string RunOnTerminal(const std::string& root, const std::vector<std::string>& args, int* code) {
    std::string program = std::string(NARVO_BIN_DIR) + "/narvo-print";
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        setenv("NARVO_ROOT", root.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    std::string seen;
    char buf[512];
    for (;;) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        seen.append(buf, (size_t)n);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    close(master);
    return seen;
}

TEST(HostProgram, ALineAPageOnATerminalUnlessQuiet) {
    const std::string root = FreshRoot("terminal"), out = NewDir("terminal-out") + "/out.prn";
    ASSERT_EQ(RunProgram(root, {"install", "Office", "--description", SamplesDir() + "/sample.pdd"}).code, 0);
    int code = -1;
    std::string seen = RunOnTerminal(root, {"print", "Office", "-o", out, "--blank", "3"}, &code);
    EXPECT_EQ(code, 0) << seen;
    for (const char* line : {"page 1 of 3", "page 2 of 3", "page 3 of 3"})
        EXPECT_NE(seen.find(line), std::string::npos) << seen;
    seen = RunOnTerminal(root, {"print", "Office", "-o", out, "-q", "--blank", "3"}, &code);
    EXPECT_EQ(code, 0) << seen;
    EXPECT_EQ(seen, "");
}

}  // namespace
