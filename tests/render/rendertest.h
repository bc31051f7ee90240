// Test support for the writer: a recording stand-in of the spool side's
// record entry and a device record with its blocks.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "shared/records/splrec.h"
#include "plat.h"
#include "shared/pclxl/xlwriter.h"

// ---- the spool side's record entry, recorded ---------------------------------------
struct SplCall {
    HANDLE job;
    std::string block;  // type byte and payload
};

struct SplStub {
    std::vector<SplCall> calls;
    int failAt = 0;        // the k-th call from now answers FALSE (once)
    BOOL result = TRUE;    // the answer of every other call
    void reset() {
        calls.clear();
        failAt = 0;
        result = TRUE;
    }
};
extern SplStub g_spl;

// The bytes as a string.
inline std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s.push_back((char)b);
    return s;
}

// Printable hex of bytes, for failure messages.
std::string Hex(const std::string& s);

// ---- a device record ----------------------------------------------------------------
// A PDEV in a locked global block with its command buffer and DEVMODE, in
// the state of a job-state reset followed by a page start. By default the
// job is re-ordered (layout mode word 1), so page content reaches the
// stand-in as type-4 records.
class TestDev {
public:
    explicit TestDev(bool color = false, bool reordered = true);
    ~TestDev();
    TestDev(const TestDev&) = delete;
    TestDev& operator=(const TestDev&) = delete;

    PDEV* operator->() { return pdev_; }
    PDEV* get() { return pdev_; }
    DRVDEVMODE* dm() { return static_cast<DRVDEVMODE*>(XL_Block(pdev_->devmode)); }

    void setLayoutMode(DWORD mode) { std::memcpy((BYTE*)pdev_ + PDEV_LAYOUTMODE_OFFSET, &mode, 4); }
    // A page start: the validity word as DrvStartPage leaves it and the
    // page caches cleared.
    void startPage();
    // The page content written since the last call: flushes the command
    // buffer and the output buffer and joins the type-4 records.
    std::string take();
    // Attaches three transfer tables, filled by fill(channel, index).
    void setXfers(BYTE (*fill)(int channel, int index));

private:
    PDEV* pdev_ = nullptr;
    size_t seen_ = 0;
};
