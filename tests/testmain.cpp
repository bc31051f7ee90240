// Test programs start with an empty platform root of their own, so that
// printers, forms and files of one test never meet those of another.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "plat.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    char tmpl[] = "/tmp/narvo-test-XXXXXX";
    const char* dir = ::mkdtemp(tmpl);
    if (!dir) return 2;
    ::setenv("NARVO_ROOT", dir, 1);
    PLAT_SetRoot(dir);
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return rc;
}
