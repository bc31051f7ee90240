// The shipped sample description: installed beside its included part in the
// driver directory, it reads without a single error and uses every keyword
// the reader knows (the renderer keyword has a fixture of its own).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "config/pdd.h"
#include "pddparse_fixture.h"
#include "testutil.h"

namespace {

// Installs the shipped description and its included part under the redirected driver directory,
// then checks them in two independent ways. The first test runs the real parser, collects its
// errors through a hook and inspects the resulting context. The second never calls the parser: it
// scans the raw text for keywords and compares them with the parser's own keyword table.
const char* kDriverDir = "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\";

std::string ReadSample(const char* name) {
    std::ifstream in(std::string(NARVO_SAMPLES) + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void InstallSample() {
    for (const char* name : {"sample.pdd", "sampleinc.pdd"})
        WriteNativeFile(RootPath((std::string(kDriverDir) + name).c_str()), ReadSample(name));
}

}  // namespace

TEST(SampleDescription, ReadsWithoutErrors) {
    InstallSample();
    std::vector<pddparse_test::ReportedError> errors;
    HGLOBAL h = PDD_Startup(0);
    ASSERT_NE(h, 0u);
    auto* ctx = static_cast<PDDCONTEXT*>(GlobalLock(h));
    ctx->errorHook = pddparse_test::CaptureError;
    // The hook writes through this global pointer to a local vector, so it is set before parsing
    // and cleared before the vector goes away.
    pddparse_test::CurrentErrors() = &errors;
    std::u16string path = W((std::string(kDriverDir) + "sample.pdd").c_str());
    EXPECT_EQ(PDD_ParseFile(h, path.c_str()), 0);
    pddparse_test::CurrentErrors() = nullptr;
    for (const auto& e : errors) ADD_FAILURE() << "line " << e.line << ": code " << e.code << " " << e.message;

    // The two accepted values differ only in bit 0x8000.
    EXPECT_TRUE(ctx->emulation == 0x4 || ctx->emulation == 0x8004) << std::hex << ctx->emulation;
    ASSERT_NE(ctx->outputBins.first, nullptr);
    auto* binFlags = static_cast<DWORD*>(ctx->outputBins.first->attached);
    EXPECT_TRUE(binFlags == nullptr || (*binFlags & BINF_REVERSE) == 0);
    // The included part was read into the same description.
    EXPECT_NE(ctx->environment.first, nullptr);
    bool sawIncludedPaper = false;
    for (PAPERENTRY* p = ctx->papers.first; p; p = p->next)
        if (txtcmp(&p->name, "B5") == 0) sawIncludedPaper = true;
    EXPECT_TRUE(sawIncludedPaper);
    GlobalUnlock(h);
    PDD_Shutdown(h);
}

TEST(SampleDescription, UsesEveryKeywordButTheRenderer) {
    std::set<std::string> used;
    for (const char* name : {"sample.pdd", "sampleinc.pdd"}) {
        std::istringstream in(ReadSample(name));
        std::string line;
        while (std::getline(in, line)) {
            // The size test comes first because line[1] is read next; lines starting with "*%" are
            // skipped.
            if (line.size() < 2 || line[0] != '*' || line[1] == '%') continue;
            // The colon stays in the keyword, as in the table: in "*QLMRenderer: x" the blank is
            // at 13, so 12 characters from index 1 are kept. Without a delimiter, substr stops at
            // the line's end.
            used.insert(line.substr(1, line.find_first_of(" \t\r", 1) - 1));
        }
    }
    // Pinning the count makes a new keyword fail here until this test is reconsidered.
    ASSERT_EQ(PDDKeyCount, 74);
    for (int i = 0; i < PDDKeyCount; i++) {
        std::string keyword = PDDKeyTable[i].keyword;
        if (keyword == "QLMRenderer:") {
            EXPECT_EQ(used.count(keyword), 0u);
            continue;
        }
        EXPECT_EQ(used.count(keyword), 1u) << keyword;
    }
}
