// Installing the sample model again while its plug-in is loaded replaces the
// plug-in's file instead of writing into it, so the loaded copy keeps its
// mapping.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "samplemodel.h"

using namespace samplemodel;

namespace {

ino_t Inode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace

TEST(SampleModel, ReinstallReplacesALoadedPlugIn) {
    ASSERT_TRUE(InstallSample(u"Sample Printer"));
    std::string path = RootPath((std::string(kDriverDir) + "\\sample.DLL").c_str());
    HMODULE held = LoadLibraryW(W(path.c_str()).c_str());
    ASSERT_NE(held, 0u);
    auto name = reinterpret_cast<const char* (*)(void)>(
        reinterpret_cast<void (*)(void)>(GetProcAddress(held, "SamplePlugInName")));
    ASSERT_NE(name, nullptr);
    ino_t before = Inode(path);
    ASSERT_NE(before, 0u);

    ASSERT_TRUE(InstallSample(u"Sample Printer"));
    EXPECT_NE(Inode(path), 0u);
    EXPECT_NE(Inode(path), before);
    EXPECT_STREQ(name(), "sample");
    FreeLibrary(held);
}
