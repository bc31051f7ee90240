// What the job-output tests share: a spool-side job record on a configured
// DEVMODE copy, printing to a port file that the tests read back, and the
// stream reader.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "../ddi/ddifixture.h"
#include "../shared/pclxl/xlreader.h"
#include "platform/windisk.h"
#include "platspool.h"
#include "spool/sortfile.h"
#include "spool/spl.h"
#include "spool/spoolout.h"

namespace spltest {

inline constexpr char16_t kPort[] = u"C:\\OUT\\SPOOL.PRN";

// A job of the spool side: its record, DEVMODE copy, command buffer and
// sort state, on a printer whose port file collects the output.
struct SplJob {
    dditest::Rec rec;
    dditest::Job* job = nullptr;
    UMPDDATA* umpd = nullptr;
    DRVDEVMODE* dm = nullptr;
    HANDLE hPrinter = 0;

    using Extra = std::function<void(dditest::ModelConfig&)>;
    explicit SplJob(const Extra& extra = {}, bool configured = true) : rec(0, u"Spool Printer") {
        rec->dm.dmPrintQuality = 600;
        rec->dm.dmYResolution = 600;
        rec->dm.dmPaperSize = 9;
        rec->dm.dmDuplex = 1;
        rec->dm.dmCollate = 0;
        rec->emulation = 4;
        rec->versionMajor = 8;
        rec->versionMinor = 0;
        rec->versionBuild = 915;
        if (configured) {
            // Each job gets its own configuration, not one cached for an
            // earlier job of the same test.
            if (dditest::g_pending) GlobalFree(dditest::g_pending);
            dditest::g_pending = 0;
            ModelCache_Shutdown();
            dditest::ModelConfig m;
            dditest::FillModel(m);
            m.wide(SECT_PAPER_INVOKE, {u"A4", u"LETTER", u"", u"BANNER"});
            m.wide(SECT_TRAY_INVOKE, {u"7", u"1", u"2"});
            m.wide(SECT_DBIN_INVOKE, {u"5", u"6"});
            if (extra) extra(m);
            EXPECT_TRUE(dditest::Attach(rec, m));
        }
        job = new dditest::Job(rec.p);
        umpd = job->umpd;
        dm = job->copy;
        umpd->cmdBuf = GlobalAlloc(GHND, CMDBUF_SIZE);
        umpd->sortInfo = GlobalAlloc(GHND, SORTINFO_SIZE);
        umpd->xlClassLevel = 21;
        umpd->pageCopies = 1;
        for (LONG& v : umpd->lastPSI) v = -1;
        EXPECT_TRUE(PLAT_InstallPrinter(u"Spool Printer", kPort, u"Narvo Mono", u""));
        EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Spool Printer"), &hPrinter, nullptr));
        DOC_INFO_1W doc{const_cast<LPWSTR>(u"Job"), nullptr, nullptr};
        EXPECT_NE(StartDocPrinterW(hPrinter, 1, (LPBYTE)&doc), 0u);
        umpd->hPrinter = hPrinter;
    }
    ~SplJob() {
        SORTRemoveFiles(umpd);
        GlobalFree(umpd->cmdBuf);
        GlobalFree(umpd->sortInfo);
        if (hPrinter) {
            EndDocPrinter(hPrinter);
            ClosePrinter(hPrinter);
        }
        dm->hCfgInfo = 0;
        delete job;
    }
    SplJob(const SplJob&) = delete;
    SplJob& operator=(const SplJob&) = delete;

    LAYOUT& layout() { return *SPL_Layout(umpd); }
    SORTINFO* sort() { return SORT_Info(umpd); }

    // Everything sent to the spooler so far.
    std::string out() {
        FlushCmdBuf(umpd);
        std::ifstream in(PLAT_PortFilePath(kPort), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // What was sent after `mark` bytes.
    std::string since(size_t mark) { return out().substr(mark); }
};

inline std::string ReadNative(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class SpoolOut : public dditest::DdiTest {
protected:
    void TearDown() override {
        PLAT_SetTempPath(nullptr);
        PLAT_ResetDrives();
        dditest::DdiTest::TearDown();
    }
};

}  // namespace spltest
