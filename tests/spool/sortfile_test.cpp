// The sort files: names, exclusive creation, the temporary folder, the tag
// records of a recorded job, removal, and recordings that must not replay.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "spoolfix.h"

using namespace spltest;
using dditest::Str;

namespace {

using SortFiles = SpoolOut;

// Names in the sort record are Windows paths, so they must be mapped before a POSIX call such as
// stat or unlink can use them.
std::string Native(const WCHAR* windowsPath) { return PLAT_MapPath(windowsPath); }
bool Exists(const std::string& p) {
    struct stat st;
    // lstat looks at the entry itself, so a symbolic link counts as existing even when its target
    // is gone.
    return ::lstat(p.c_str(), &st) == 0;
}

// Four digits are a minimum width, not a limit: 7 is padded to 0007, while 10000 keeps all five
// digits. Both files of a pair carry the same number.
TEST_F(SortFiles, NamesCarryTheNumberWithAtLeastFourDigits) {
    struct Case {
        WORD number;
        const char16_t* data;
        const char16_t* tag;
    } cases[] = {
        {7, u"C:\\TEMP\\NRXD0007.SRT", u"C:\\TEMP\\NRXT0007.SRT"},
        {10000, u"C:\\TEMP\\NRXD10000.SRT", u"C:\\TEMP\\NRXT10000.SRT"},
    };
    for (const Case& c : cases) {
        SORTINFO si{};
        // The number is where the search starts, not a promise: creation moves on from it when a
        // name is taken, as ExistingNamesAreNeverOpened shows.
        si.fileNumber = c.number;
        ASSERT_TRUE(SORTCreateFiles(&si));
        EXPECT_EQ(Str(si.dataFileName), c.data);
        EXPECT_EQ(Str(si.tagFileName), c.tag);
        EXPECT_NE(si.hDataFile, 0u);
        EXPECT_NE(si.hTagFile, 0u);
        // Only the user printing may read the recording.
        struct stat st;
        ASSERT_EQ(::stat(Native(si.dataFileName).c_str(), &st), 0);
        // The mask 077 selects the group and other permission bits. Mode 0600 leaves 0 and passes;
        // 0640 would leave 040 and fail.
        EXPECT_EQ(st.st_mode & 077, 0u);
        ASSERT_EQ(::stat(Native(si.tagFileName).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 077, 0u);
        // No job owns this record, so the test closes and deletes the pair itself. A file left
        // behind would push a later creation with the same number on to another one.
        SORTCloseFile(si.hDataFile);
        SORTCloseFile(si.hTagFile);
        SORTDeleteFile(si.dataFileName);
        SORTDeleteFile(si.tagFileName);
    }
}

// A file or link already standing under the name is left alone: the next
// number is taken.
TEST_F(SortFiles, ExistingNamesAreNeverOpened) {
    // The two obstacles sit on different halves of a pair: 42 is blocked by its data name, 43 only
    // by its tag name. A number is therefore usable only if both of its names are free.
    std::string planted = RootPath("C:\\TEMP\\NRXD0042.SRT");
    WriteNativeFile(planted, "planted");
    std::string target = RootPath("C:\\SECRET\\victim.txt");
    WriteNativeFile(target, "victim");
    std::string link = RootPath("C:\\TEMP\\NRXT0043.SRT");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    SORTINFO si{};
    si.fileNumber = 42;
    ASSERT_TRUE(SORTCreateFiles(&si));
    // Only the move away from 42 is checked directly. Use of 43 would show in the victim's
    // content, because opening the link would write "tag" through it.
    EXPECT_NE(si.fileNumber, 42);
    EXPECT_NE(Str(si.dataFileName), u"C:\\TEMP\\NRXD0042.SRT");
    // The byte count is passed by pointer, so it is set afresh before each write.
    DWORD n = 5;
    EXPECT_TRUE(SORTWriteFile(si.hDataFile, "bytes", &n));
    n = 3;
    EXPECT_TRUE(SORTWriteFile(si.hTagFile, "tag", &n));
    SORTCloseFile(si.hDataFile);
    SORTCloseFile(si.hTagFile);
    SORTDeleteFile(si.dataFileName);
    SORTDeleteFile(si.tagFileName);
    EXPECT_EQ(ReadNative(planted), "planted");
    EXPECT_EQ(ReadNative(target), "victim");
}

// When every number is taken the start fails, and removing the job's files
// touches none of the files that hold the numbers: the job created none.
TEST_F(SortFiles, AllNumbersTakenRemovesNothing) {
    // A folder of its own lets the test occupy every number and then drop the whole folder at the
    // end.
    PLAT_SetTempPath(u"C:\\FULL\\");
    const std::string dir = RootPath("C:\\FULL");
    std::error_code ec;
    ASSERT_TRUE(std::filesystem::create_directories(dir, ec)) << ec.message();
    auto name = [&](const char* prefix, int n) {
        char buf[32];
        // The pattern has to match the names the sort code builds, or the numbers would not really
        // be taken. %04d pads short numbers and prints longer ones in full, as in the first test.
        std::snprintf(buf, sizeof buf, "/%s%04d.SRT", prefix, n);
        return dir + buf;
    };
    for (int n = 0; n <= SORT_MAXFILENUMBER; n++)
        for (const char* prefix : {"NRXD", "NRXT"}) {
            // O_EXCL makes the setup fail if a name exists already, so each counted file is one
            // created here.
            int fd = ::open(name(prefix, n).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            ASSERT_GE(fd, 0) << n;
            ::close(fd);
        }
    SplJob j;
    j.layout().layoutInfo.layoutMode = SORTMODE_BOOKLET;
    EXPECT_FALSE(SORTStartJob(j.umpd));
    // Empty names are what protect the existing files: had the last name tried stayed in the
    // record, the removal below would have a file to delete that the job never made.
    EXPECT_EQ(j.sort()->dataFileName[0], 0);
    EXPECT_EQ(j.sort()->tagFileName[0], 0);
    SORTRemoveFiles(j.umpd);
    int left = 0;
    for (int n = 0; n <= SORT_MAXFILENUMBER; n++)
        for (const char* prefix : {"NRXD", "NRXT"}) left += Exists(name(prefix, n));
    // Numbers run from 0 to SORT_MAXFILENUMBER inclusive, hence the + 1, with a data and a tag
    // file for each.
    EXPECT_EQ(left, 2 * (SORT_MAXFILENUMBER + 1));
    std::filesystem::remove_all(dir, ec);
}

// Fixed, removable, remote and RAM drives are accepted if their free space can be read; other
// drive types, or a failing free-space query, fall back to the Windows folder. The folder comes
// back without its trailing backslash, and the count excludes the terminator: D:\SPOOLTMP gives
// 11.
TEST_F(SortFiles, TemporaryFolderNeedsAUsableDrive) {
    struct Case {
        UINT type;
        BOOL freeFails;
        const char16_t* folder;
    } cases[] = {
        {DRIVE_FIXED, FALSE, u"D:\\SPOOLTMP"},     {DRIVE_REMOVABLE, FALSE, u"D:\\SPOOLTMP"},
        {DRIVE_REMOTE, FALSE, u"D:\\SPOOLTMP"},    {DRIVE_RAMDISK, FALSE, u"D:\\SPOOLTMP"},
        {DRIVE_CDROM, FALSE, u"C:\\WINDOWS"},      {DRIVE_UNKNOWN, FALSE, u"C:\\WINDOWS"},
        {DRIVE_NO_ROOT_DIR, FALSE, u"C:\\WINDOWS"}, {DRIVE_FIXED, TRUE, u"C:\\WINDOWS"},
    };
    PLAT_SetTempPath(u"D:\\SPOOLTMP\\");
    for (const Case& c : cases) {
        // Both settings persist in the platform layer, so each case sets both and inherits nothing
        // from the one before.
        PLAT_SetDriveType('D', c.type);
        PLAT_SetDiskFreeSpaceFails('D', c.freeFails);
        WCHAR buf[SORT_NAMECHARS];
        DWORD n = DRVLIB_GetTempPathW(SORT_NAMECHARS, buf);
        EXPECT_EQ(Str(buf), c.folder) << c.type;
        EXPECT_EQ(n, std::u16string(c.folder).size());
    }
    // A result that does not fit (the size needed) is handed back unchanged.
    WCHAR small[4];
    EXPECT_EQ(DRVLIB_GetTempPathW(4, small), 13u);
}

// A one-page simplex job, recorded with comments off: the sixteen tags and
// what lies at their offsets.
TEST_F(SortFiles, TagRecordsOfAOnePageJob) {
    SplJob j;
    j.layout().layoutInfo.layoutMode = SORTMODE_BOOKLET;
    // Comments would add bytes to the data file and shift the offsets checked below.
    j.umpd->pdlCommentLevel = 0;
    ASSERT_TRUE(SORTStartJob(j.umpd));
    SORTINFO* si = j.sort();
    EXPECT_EQ(si->sortState, SORTSTATE_STARTED);
    ASSERT_TRUE(WriteHeaders(j.umpd));
    EXPECT_EQ(si->sortState, SORTSTATE_STARTED | SORTSTATE_RECORDING);
    ASSERT_TRUE(DevWrite(j.umpd, "CONTENT", 7));
    WritePageFooter(j.umpd);
    WriteDocFooter(j.umpd);
    EXPECT_EQ(j.out(), "");  // nothing reached the spooler

    // Both files are read while the job is still open, because the abort at the end removes them.
    std::string data = ReadNative(Native(si->dataFileName));
    std::string tags = ReadNative(Native(si->tagFileName));
    ASSERT_EQ(tags.size(), 16u * 8);
    std::vector<SORTTAGREC> recs(16);
    std::memcpy(recs.data(), tags.data(), tags.size());
    std::vector<DWORD> codes;
    for (auto& r : recs) codes.push_back(r.tag);
    // Sections nest, and each 0 closes the innermost one still open. The 6 at index 7 contains the
    // 12 and closes at index 10; the 3 at index 2 spans the whole sheet and closes at index 13.
    EXPECT_EQ(codes, (std::vector<DWORD>{1, 0, 3, 4, 0, 10, 0, 6, 12, 0, 0, 5, 0, 0, 2, 0}));

    // The headers' length is not fixed here, so later positions are expressed relative to H, and
    // those after the drawing relative to P.
    const DWORD H = recs[1].offset;  // end of the job and document headers
    size_t content = data.find("CONTENT");
    ASSERT_NE(content, std::string::npos);
    const DWORD P = (DWORD)content + 7;
    std::vector<DWORD> offsets;
    for (auto& r : recs) offsets.push_back(r.offset);
    // The steps are section lengths: 84 bytes of paper selection, 12 of page properties, then
    // setup and content up to P, 6 of page footer and 11 of job footer, which makes P + 17. Equal
    // neighbours mean that nothing was written between two tags, as in the empty page header.
    EXPECT_EQ(offsets, (std::vector<DWORD>{0, H, H, H, H, H, H + 84, H + 84, H + 84, H + 96, P, P, P + 6, P + 6, P + 6,
                                           P + 17}));
    EXPECT_EQ(data.size(), P + 17);
    EXPECT_EQ(data.compare(0, 14, "\x1B%-12345X@PJL\n"), 0);
    EXPECT_NE(data.substr(0, H).find("@PJL ENTER LANGUAGE=PCLXL\n"), std::string::npos);
    PAPERSELINFO psi;
    std::memcpy(&psi, data.data() + H, 84);
    EXPECT_EQ(psi.paperId, 9);
    EXPECT_EQ(psi.orientation, 1);
    EXPECT_EQ(psi.duplex, 1);
    EXPECT_EQ(psi.inputTray, 7);
    EXPECT_EQ(psi.insertCategory, 0);
    PAGEPROPS props;
    std::memcpy(&props, data.data() + H + 84, 12);
    EXPECT_EQ(props.insertCategory, 0);
    EXPECT_EQ(props.hasContent, 1);
    EXPECT_EQ(props.blankMark, 0);
    // Parsing starts after the two binary records (84 + 12 = 96 bytes), which are not operators,
    // and stops before the content.
    XLStream setup = XL_Parse(data.substr(H + 96, content - (H + 96)), true);
    EXPECT_EQ(setup.opNames(), "SetPageOrigin SetPageScale SetPageRotation");
    // The explicit length is needed because the third byte is zero, which would otherwise end the
    // string after two bytes.
    EXPECT_EQ(data.substr(P, 6), std::string("\xC1\x01\x00\xF8\x31\x44", 6));
    EXPECT_EQ(data.substr(P + 6), "\x49\x42\x1B%-12345X");
    EXPECT_EQ(si->recordedSheets, 1u);
    EXPECT_EQ(si->recordedSubpages, 1u);
    SORTAbortJob(j.umpd);
}

// With comment level 1 the job-header tag and the end of its section write
// no comment; other tags write theirs. Level 2 comments the job tags too.
TEST_F(SortFiles, TagCommentsByLevel) {
    // The comments are joined with "|" after each. At level 1 the sheet lies at 0x0, since the
    // silent job-header tags put no bytes before it; at level 2 they do, so 0x%x is a placeholder
    // filled in below.
    struct Case {
        BYTE level;
        const char* comments;
    } cases[] = {
        {1, "Sheet info 0x0|End of Section|"},
        {2, "Job Header info 0x0|End of Section|Sheet info 0x%x|End of Section|"},
        {0, ""},
    };
    for (const Case& c : cases) {
        SplJob j;
        j.layout().layoutInfo.layoutMode = SORTMODE_BOOKLET;
        j.umpd->pdlCommentLevel = c.level;
        ASSERT_TRUE(SORTStartJob(j.umpd));
        SORTWriteTags(j.umpd, SORTTAG_JOBHEADER);
        SORTWriteTags(j.umpd, SORTTAG_ENDSECTION);
        SORTWriteTags(j.umpd, SORTTAG_SHEET);
        SORTWriteTags(j.umpd, SORTTAG_ENDSECTION);
        // Bytes still pending in the command buffer must reach the data file before it is read
        // back.
        FlushCmdBuf(j.umpd);
        std::string data = ReadNative(Native(j.sort()->dataFileName));
        XLStream s = XL_Parse(data, true);
        std::string got;
        size_t firstEnd = 0;
        for (const XLItem* it : s.operators()) {
            got += it->attr(XLA_CommentData)->value.bytes + "|";
            // Zero doubles as "not found yet". That works because an info comment precedes the
            // first end-of-section comment, so its position cannot be 0.
            if (!firstEnd && it->attr(XLA_CommentData)->value.bytes == "End of Section") firstEnd = it->offset;
        }
        std::string want = c.comments;
        if (c.level == 2) {
            // The sheet's offset is where the first end-of-section comment ended.
            std::string tags = ReadNative(Native(j.sort()->tagFileName));
            SORTTAGREC sheet;
            // Byte 16 is the third 8-byte record, after the job-header tag and its closing tag.
            std::memcpy(&sheet, tags.data() + 16, 8);
            char text[32];
            std::snprintf(text, sizeof text, "0x%x", (unsigned)sheet.offset);
            want.replace(want.find("0x%x"), 4, text);
            EXPECT_GT(sheet.offset, firstEnd);
        }
        EXPECT_EQ(got, want) << (int)c.level;
        SORTAbortJob(j.umpd);
    }
}

TEST_F(SortFiles, KeepSortKeepsBothFiles) {
    for (const char16_t* keep : {u"1", u"0"}) {
        // The "0" case runs last, so the profile is left with the setting that removes the files.
        ASSERT_TRUE(WritePrivateProfileStringW(u"DebugFlags", u"KEEPSORT", keep, PCLProfileName));
        SplJob j;
        j.layout().layoutInfo.layoutMode = SORTMODE_BOOKLET;
        ASSERT_TRUE(SORTStartJob(j.umpd));
        // The paths are saved first because the abort clears the names in the record even when the
        // files themselves are kept.
        std::string data = Native(j.sort()->dataFileName), tag = Native(j.sort()->tagFileName);
        EXPECT_TRUE(SORTAbortJob(j.umpd));
        EXPECT_EQ(Exists(data), keep[0] == u'1');
        EXPECT_EQ(Exists(tag), keep[0] == u'1');
        EXPECT_EQ(j.sort()->dataFileName[0], 0);
        EXPECT_EQ(j.sort()->hDataFile, 0u);
        ::unlink(data.c_str());
        ::unlink(tag.c_str());
    }
}

// A recording with a hole, or one past 32-bit offsets, is not replayed.
TEST_F(SortFiles, FailedRecordingWritesFailTheJob) {
    // Kind 0 overflows the offset range, kind 1 loses the file handle; both must end the same way.
    for (int kind = 0; kind < 2; kind++) {
        SplJob j;
        j.layout().layoutInfo.layoutMode = SORTMODE_BOOKLET;
        ASSERT_TRUE(SORTStartJob(j.umpd));
        SORTINFO* si = j.sort();
        ASSERT_TRUE(SORTWriteTags(j.umpd, SORTTAG_JOBHEADER));
        ASSERT_TRUE(SORTRecordWrite(j.umpd, "head", 4));
        if (kind == 0) {
            // Setting the counter avoids writing 4 GB: 0xFFFFFFF0 + 32 is 0x100000010, which no
            // longer fits in 32 bits.
            si->dataBytes = 0xFFFFFFF0ull;
            EXPECT_FALSE(SORTRecordWrite(j.umpd, std::string(32, 'x').data(), 32));
        } else {
            CloseHandle(si->hDataFile);  // the disk goes away under the job
            EXPECT_FALSE(SORTRecordWrite(j.umpd, "page", 4));
            // The handle is already closed; clearing it keeps the job's cleanup from closing it a
            // second time.
            si->hDataFile = 0;
        }
        EXPECT_TRUE(SPL_OutputFailed(j.umpd));
        // Later writes are refused too: the recording stays with its hole.
        EXPECT_FALSE(SORTRecordWrite(j.umpd, "more", 4));
        std::string data = Native(si->dataFileName);
        // "head" was recorded successfully, so a replay would have had something to send; the
        // empty output shows that none was attempted.
        EXPECT_FALSE(SORTEndJob(j.umpd));
        EXPECT_FALSE(Exists(data));
        EXPECT_EQ(j.out(), "");
    }
}

TEST_F(SortFiles, BlocksAreCopiedInChunksOf4096) {
    SplJob j;
    j.layout().layoutInfo.layoutMode = SORTMODE_BOOKLET;
    ASSERT_TRUE(SORTStartJob(j.umpd));
    SORTINFO* si = j.sort();
    std::string bytes;
    // 8200 bytes are two full chunks of 4096 and 8 more.
    for (int i = 0; i < 8200; i++) bytes.push_back((char)(i * 7));
    DWORD n = (DWORD)bytes.size();
    ASSERT_TRUE(SORTWriteFile(si->hDataFile, bytes.data(), &n));
    EXPECT_TRUE(WriteBlock(j.umpd, si->hDataFile, 0, 0));
    EXPECT_TRUE(WriteBlock(j.umpd, si->hDataFile, 0, 4096));
    // The lengths probe the chunk edge: 0 copies nothing, 4096 is exactly one chunk, 4097 needs a
    // second for a single byte. The last two blocks adjoin, so the output must equal the first
    // 8193 bytes.
    EXPECT_TRUE(WriteBlock(j.umpd, si->hDataFile, 4096, 4097));
    // Only 200 bytes remain from 8000. The comparison below stops at 8193, leaving open whether
    // this failing call sent any of them.
    EXPECT_FALSE(WriteBlock(j.umpd, si->hDataFile, 8000, 4096));  // past the end
    EXPECT_EQ(j.out().substr(0, 8193), bytes.substr(0, 8193));
    SORTAbortJob(j.umpd);
}

// A temporary folder that is not there: nothing is created and the start
// fails with both names cleared.
TEST_F(SortFiles, StartFailsWithoutTheTemporaryFolder) {
    PLAT_SetTempPath(u"C:\\NO\\SUCH\\FOLDER\\");
    SplJob j;
    j.layout().layoutInfo.layoutMode = SORTMODE_BOOKLET;
    EXPECT_FALSE(SORTStartJob(j.umpd));
    EXPECT_EQ(j.sort()->dataFileName[0], 0);
    EXPECT_EQ(j.sort()->hDataFile, 0u);
    EXPECT_EQ(j.sort()->hTagFile, 0u);
    // The missing folder must not be created as a side effect either.
    EXPECT_FALSE(Exists(RootPath("C:\\NO\\SUCH\\FOLDER")));
}

TEST_F(SortFiles, EndWithoutStartRemovesAndAbortNeedsARecord) {
    SplJob j;
    // A job that never started has nothing to replay, so its end counts as success.
    EXPECT_TRUE(SORTEndJob(j.umpd));
    EXPECT_FALSE(SORTAbortJob(nullptr));
    // A zeroed record has no sort information attached, so the abort is refused just as it is for
    // a null pointer.
    UMPDDATA bare{};
    EXPECT_FALSE(SORTAbortJob(&bare));
}

}  // namespace
