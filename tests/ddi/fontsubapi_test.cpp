// The font substitution API as a plug-in's page drives it: open, fetch the
// lists, read and change pairs, commit or discard; every result code, the
// default reset, and the sessions that must not lose or doubly free their
// blocks.
#include <cstring>

#include "fontsubfixture.h"

using namespace fstest;

namespace {

// A session's lists as a caller keeps them.
struct Lists {
    // These counts come from the first call in fetch and set the length of the vectors below, so
    // the vectors are empty until a fetch succeeds.
    SHORT hosts = 0, devices = 0;
    std::vector<WCHAR> hostNames, deviceNames;
    std::vector<INT> indices;

    // Works in two calls, because the caller supplies the buffers: the first asks for the two
    // counts, the second fills names and indices sized from them. A refused first call returns its
    // code before anything is sized. A session needs this fetch before it can look up a host by
    // name.
    LONG fetch(DRVDEVMODE* pdm) {
        LONG r = DDIGetSubstitutionFontList(pdm, FSLIST_COUNTS, nullptr, &devices, nullptr, &hosts, nullptr);
        if (r != FSUB_OK) return r;
        // The filler makes a missing delivery visible: '#' stands in no expected name, and 99
        // below is neither -1 nor an index into the 17 faces.
        hostNames.assign((size_t)hosts * FS_FACECHARS, u'#');
        deviceNames.assign((size_t)devices * FS_FACECHARS, u'#');
        indices.assign((size_t)hosts, 99);
        return DDIGetSubstitutionFontList(pdm, FSLIST_ALL, deviceNames.data(), nullptr, hostNames.data(), nullptr,
                                          indices.data());
    }
    // Names lie in fixed slots of FS_FACECHARS characters, so host 5 starts at 5 * FS_FACECHARS.
    // The index is not checked and must be below the fetched count.
    std::u16string host(int i) const { return Str(&hostNames[(size_t)i * FS_FACECHARS]); }
    std::u16string device(int i) const { return Str(&deviceNames[(size_t)i * FS_FACECHARS]); }
};

// Looks up one host's device face and passes the result code out through code. A host without a
// substitute gives an empty string, while a refused call gives the marker text, so a test can tell
// the two apart.
std::u16string Substitute(DRVDEVMODE* pdm, const char16_t* host, LONG* code) {
    WCHAR out[FS_FACECHARS];
    // The filled buffer has no terminator until the call writes one, which is why it is read as a
    // string only after the two codes that deliver a name.
    std::fill(out, out + FS_FACECHARS, u'#');
    *code = DDIGetSubstitutionFont(pdm, host, out);
    return *code == FSUB_OK || *code == FSUB_NOSUBSTITUTE ? Str(out) : u"<untouched>";
}

}  // namespace

TEST_F(FontSubTest, ASessionFetchesEditsAndCommitsThePairs) {
    DRVDEVMODE* pdm = Record(45);
    ASSERT_EQ(DDIOpenFontSubstitutions(pdm), FSUB_OK);
    EXPECT_EQ(pdm->fontSubOpen, 1);
    // Six families come from NARVO_FONTFAMILIES and 17 faces from the configuration with 45
    // resident fonts.
    EXPECT_EQ(pdm->fontSubHostCount, 6);
    EXPECT_EQ(pdm->fontSubDeviceCount, 17);

    Lists l;
    ASSERT_EQ(l.fetch(pdm), FSUB_OK);
    EXPECT_EQ(l.hosts, 6);
    EXPECT_EQ(l.devices, 17);
    EXPECT_EQ(l.host(0), u"Arial");
    EXPECT_EQ(l.host(5), u"Wingdings");
    for (int i = 0; i < 17; i++) EXPECT_EQ(l.device(i), kFaces45[(size_t)i]);
    // A host starts out paired with the device face of the same name, here 3, 12, 13 and 16.
    // Courier New and Verdana have no such face and get -1.
    EXPECT_EQ(l.indices, (std::vector<INT>{FaceIndex(u"Arial"), -1, FaceIndex(u"Symbol"),
                                           FaceIndex(u"Times New Roman"), -1, FaceIndex(u"Wingdings")}));

    LONG code = -1;
    // Hosts are matched without regard to case, and so are device faces: COURIER below is read
    // back as Courier, the spelling of the device list.
    EXPECT_EQ(Substitute(pdm, u"arial", &code), u"Arial");
    EXPECT_EQ(code, FSUB_OK);
    EXPECT_EQ(DDISetSubstitutionFont(pdm, u"Courier New", u"COURIER"), FSUB_OK);
    EXPECT_EQ(Substitute(pdm, u"Courier New", &code), u"Courier");
    // A null device removes the pair. The lookup then succeeds in finding the host but answers
    // FSUB_NOSUBSTITUTE with an empty name.
    EXPECT_EQ(DDISetSubstitutionFont(pdm, u"Arial", nullptr), FSUB_OK);
    EXPECT_EQ(Substitute(pdm, u"Arial", &code), u"");
    EXPECT_EQ(code, FSUB_NOSUBSTITUTE);
    EXPECT_EQ(DDISetSubstitutionFont(pdm, u"Verdana", u"Univers"), FSUB_OK);
    // Only the session's copy has changed.
    EXPECT_EQ(Ini(u"SubFontCount", u"Count"), u"4");
    // The loaded table is separate from the session's copy as well: its first row still pairs
    // Arial, although the session has removed that pair.
    EXPECT_EQ(HostList()[0].second, FaceIndex(u"Arial"));

    // Counted while the session is open, so that the drop of three after the close is the
    // session's own blocks: host names, device names and map.
    const LONG blocks = PLAT_GlobalLiveBlocks();
    ASSERT_EQ(DDICloseFontSubstitutions(pdm, FSCLOSE_COMMIT), FSUB_OK);
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), blocks - 3);
    EXPECT_EQ(pdm->fontSubOpen, 0);
    // The handles are joined with OR, so the result is zero only when all three are cleared.
    EXPECT_EQ(pdm->fontSubHostNames | pdm->fontSubDeviceNames | pdm->fontSubMap, 0u);
    const std::vector<std::pair<std::u16string, std::u16string>> pairs = {
        {u"Courier New", u"Courier"}, {u"Symbol", u"Symbol"}, {u"Times New Roman", u"Times New Roman"},
        {u"Verdana", u"Univers"}, {u"Wingdings", u"Wingdings"}};
    // Four default pairs, less Arial, plus Courier New and Verdana, make five. The INI file, the
    // printer data and the loaded table must all agree on them.
    EXPECT_EQ(Ini(u"SubFontCount", u"Count"), u"5");
    EXPECT_EQ(IniPairs(), pairs);
    EXPECT_EQ(SubstRows(), pairs);
    EXPECT_EQ(HostList()[1].second, FaceIndex(u"Courier"));

    // The next process reads the committed pairs back.
    NewProcess();
    // Record deletes the record it made before, so the old pdm is dangling from here and has to be
    // replaced.
    pdm = Record(45);
    ASSERT_EQ(DDIOpenFontSubstitutions(pdm), FSUB_OK);
    Lists again;
    ASSERT_EQ(again.fetch(pdm), FSUB_OK);
    // Arial stays at -1: a removed pair must survive the reload and not be paired again by its
    // name. Courier New now has 8 and Verdana 14.
    EXPECT_EQ(again.indices, (std::vector<INT>{-1, FaceIndex(u"Courier"), FaceIndex(u"Symbol"),
                                               FaceIndex(u"Times New Roman"), FaceIndex(u"Univers"),
                                               FaceIndex(u"Wingdings")}));
    EXPECT_EQ(DDICloseFontSubstitutions(pdm, FSCLOSE_DISCARD), FSUB_OK);
}

TEST_F(FontSubTest, ADiscardedSessionChangesNothing) {
    DRVDEVMODE* pdm = Record(45);
    ASSERT_EQ(DDIOpenFontSubstitutions(pdm), FSUB_OK);
    Lists l;
    ASSERT_EQ(l.fetch(pdm), FSUB_OK);
    // The snapshots and the counter reset come after the open and the fetch, so whatever those
    // store is part of the starting state and only the edits and the close are measured.
    const auto ini = IniPairs();
    const auto table = SubstTable();
    const auto hosts = HostList();
    PLAT_ResetSetPrinterDataCallCount();
    EXPECT_EQ(DDISetSubstitutionFont(pdm, u"Arial", u"Univers"), FSUB_OK);
    EXPECT_EQ(DDISetSubstitutionFont(pdm, u"Symbol", nullptr), FSUB_OK);
    // A mode that is neither commit nor discard keeps the session open.
    EXPECT_EQ(DDICloseFontSubstitutions(pdm, 2), FSUB_BADMODE);
    EXPECT_EQ(pdm->fontSubOpen, 1);
    LONG code = -1;
    // The edit made before the refused close is still there, so the bad mode dropped neither the
    // session nor its changes.
    EXPECT_EQ(Substitute(pdm, u"Arial", &code), u"Univers");
    EXPECT_EQ(DDICloseFontSubstitutions(pdm, FSCLOSE_DISCARD), FSUB_OK);
    EXPECT_EQ(pdm->fontSubOpen, 0);
    EXPECT_EQ(IniPairs(), ini);
    EXPECT_EQ(SubstTable(), table);
    EXPECT_EQ(HostList(), hosts);
    EXPECT_EQ(PLAT_SetPrinterDataCallCount(), 0);
}

TEST_F(FontSubTest, ACommitBeforeTheIndicesWereFetchedKeepsThePairs) {
    DRVDEVMODE* pdm = Record(45);
    // Loading the table first puts any write it makes ahead of the snapshots and the counter
    // reset.
    ASSERT_NE(LoadFontSubTable(pdm), 0u);
    const auto ini = IniPairs();
    const auto hosts = HostList();
    PLAT_ResetSetPrinterDataCallCount();
    ASSERT_EQ(DDIOpenFontSubstitutions(pdm), FSUB_OK);
    // No list call has delivered the indices to this session. A commit that took that for a list
    // without pairs would erase the stored ones.
    EXPECT_EQ(DDICloseFontSubstitutions(pdm, FSCLOSE_COMMIT), FSUB_OK);
    EXPECT_EQ(IniPairs(), ini);
    EXPECT_EQ(HostList(), hosts);
    // The same pairs: "TTSubstTable" is not written again.
    EXPECT_EQ(PLAT_SetPrinterDataCallCount(), 0);
}

TEST_F(FontSubTest, EveryEntryAnswersItsResultCodes) {
    DRVDEVMODE* pdm = Record(45);
    SHORT hosts = -1, devices = -1;
    // The buffers have room for exactly the 17 device faces and 6 hosts of this printer; a change
    // to either list in the fixture must be followed here.
    WCHAR names[17 * FS_FACECHARS];
    INT indices[6];
    WCHAR out[FS_FACECHARS];

    // Not a driver DEVMODE.
    Rec bad(0, kPrinter);
    // A wrong private size must be refused by each entry just as a null record is.
    bad->privateSize = 500;
    for (DRVDEVMODE* r : {(DRVDEVMODE*)nullptr, bad.p}) {
        EXPECT_EQ(DDIOpenFontSubstitutions(r), FSUB_BADRECORD);
        EXPECT_EQ(DDICloseFontSubstitutions(r, 0), FSUB_BADRECORD);
        EXPECT_EQ(DDIGetSubstitutionFontList(r, 3, nullptr, &devices, nullptr, &hosts, nullptr), FSUB_BADRECORD);
        EXPECT_EQ(DDIGetSubstitutionFont(r, u"Arial", out), FSUB_BADRECORD);
        EXPECT_EQ(DDISetSubstitutionFont(r, u"Arial", u"Arial"), FSUB_BADRECORD);
        EXPECT_EQ(DDISetDefaultFontSubstitution(r), FSUB_BADRECORD);
    }
    // No session.
    EXPECT_EQ(DDICloseFontSubstitutions(pdm, 1), FSUB_NOTOPEN);
    EXPECT_EQ(DDIGetSubstitutionFontList(pdm, 3, nullptr, &devices, nullptr, &hosts, nullptr), FSUB_NOTOPEN);
    EXPECT_EQ(DDIGetSubstitutionFont(pdm, u"Arial", out), FSUB_NOTOPEN);
    EXPECT_EQ(DDISetSubstitutionFont(pdm, u"Arial", u"Arial"), FSUB_NOTOPEN);
    EXPECT_EQ(DDISetDefaultFontSubstitution(pdm), FSUB_NOTOPEN);

    ASSERT_EQ(DDIOpenFontSubstitutions(pdm), FSUB_OK);
    // A second open must leave the first session's handles in place; overwriting them would lose
    // the blocks they name.
    const HGLOBAL first = pdm->fontSubHostNames;
    EXPECT_EQ(DDIOpenFontSubstitutions(pdm), FSUB_ALREADYOPEN);
    EXPECT_EQ(pdm->fontSubHostNames, first);
    EXPECT_EQ(pdm->fontSubOpen, 1);

    // Looking up a host before the host names were fetched.
    EXPECT_EQ(DDIGetSubstitutionFont(pdm, u"Arial", out), FSUB_BADHOST);
    // Removing a pair needs the host lookup too, so a null device does not get past the missing
    // host names.
    EXPECT_EQ(DDISetSubstitutionFont(pdm, u"Arial", nullptr), FSUB_BADHOST);

    // The flags choose which pointers are passed; the last fields are the code and counts
    // expected. Rows of type 3 fix the order of work: with only a host count pointer, 6 is
    // delivered before FSUB_NODEVICECOUNT, but with only a device count pointer the call stops at
    // FSUB_NOHOSTCOUNT and delivers nothing.
    const struct {
        DWORD type;
        bool deviceNames, deviceCount, hostNames, hostCount, indices;
        LONG code;
        SHORT hostsOut, devicesOut;  // -1: not delivered
    } lists[] = {
        {12, true, true, true, true, true, FSUB_BADLISTTYPE, -1, -1},
        {0, true, true, true, true, true, FSUB_BADLISTTYPE, -1, -1},
        {32, true, true, true, true, true, FSUB_BADLISTTYPE, -1, -1},
        {1, false, false, false, false, false, FSUB_NOHOSTCOUNT, -1, -1},
        {1, false, false, false, true, false, FSUB_OK, 6, -1},
        {2, false, false, false, true, false, FSUB_NODEVICECOUNT, -1, -1},
        {0x10002, false, true, false, false, false, FSUB_OK, -1, 17},  // high bits do not count
        {3, false, true, false, false, false, FSUB_NOHOSTCOUNT, -1, -1},
        {3, false, false, false, true, false, FSUB_NODEVICECOUNT, 6, -1},  // the host count came first
        {3, false, true, false, true, false, FSUB_OK, 6, 17},
        {4, false, false, false, false, false, FSUB_NONAMES, -1, -1},
        {8, false, false, false, false, false, FSUB_NONAMES, -1, -1},
        {16, false, false, false, false, false, FSUB_NOINDICES, -1, -1},
        {28, false, false, true, false, true, FSUB_NONAMES, -1, -1},
        {28, true, false, false, false, true, FSUB_NONAMES, -1, -1},
        {28, true, false, true, false, false, FSUB_NOINDICES, -1, -1},
    };
    for (const auto& c : lists) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " code " << c.code);
        // Both counts are reset for each row, or a value from the row before could pass for a
        // delivery.
        hosts = devices = -1;
        WCHAR hostNames[6 * FS_FACECHARS];
        EXPECT_EQ(DDIGetSubstitutionFontList(pdm, c.type, c.deviceNames ? names : nullptr,
                                             c.deviceCount ? &devices : nullptr, c.hostNames ? hostNames : nullptr,
                                             c.hostCount ? &hosts : nullptr, c.indices ? indices : nullptr),
                  c.code);
        EXPECT_EQ(hosts, c.hostsOut);
        EXPECT_EQ(devices, c.devicesOut);
    }
    // A type-28 call that was refused delivered nothing into the session.
    EXPECT_EQ(DDIGetSubstitutionFont(pdm, u"Arial", out), FSUB_BADHOST);

    Lists l;
    // With the host names fetched, FSUB_BADHOST below means that the name is not in the list, no
    // longer that the list is missing.
    ASSERT_EQ(l.fetch(pdm), FSUB_OK);
    // Names must match as a whole: Arial Black is refused on either side although Arial is known.
    // An empty device is an error, unlike a null one, which asks for removal.
    const struct {
        const char16_t* host;
        const char16_t* device;
        LONG code;
    } sets[] = {
        {nullptr, u"Arial", FSUB_BADHOST},       {u"", u"Arial", FSUB_BADHOST},
        {u"Tahoma", u"Arial", FSUB_BADHOST},     {u"Arial", u"", FSUB_BADDEVICE},
        {u"Arial", u"Helvetica", FSUB_BADDEVICE}, {u"Arial", u"Arial Black", FSUB_BADDEVICE},
        {u"Tahoma", nullptr, FSUB_BADHOST},      {u"Arial Black", u"Arial", FSUB_BADHOST},
    };
    for (const auto& c : sets)
        EXPECT_EQ(DDISetSubstitutionFont(pdm, c.host, c.device), c.code)
            << (c.host ? PLAT_Narrow(c.host) : "null") << " / " << (c.device ? PLAT_Narrow(c.device) : "null");
    EXPECT_EQ(DDIGetSubstitutionFont(pdm, nullptr, out), FSUB_BADHOST);
    EXPECT_EQ(DDIGetSubstitutionFont(pdm, u"", out), FSUB_BADHOST);
    EXPECT_EQ(DDIGetSubstitutionFont(pdm, u"Tahoma", out), FSUB_BADHOST);
    // The host is valid here, so the code is for the missing buffer that would take the device
    // face.
    EXPECT_EQ(DDIGetSubstitutionFont(pdm, u"Arial", nullptr), FSUB_BADDEVICE);
    // The refused mode leaves the session open, so the discard after it succeeds and only the
    // second discard finds nothing to close.
    EXPECT_EQ(DDICloseFontSubstitutions(pdm, 7), FSUB_BADMODE);
    EXPECT_EQ(DDICloseFontSubstitutions(pdm, FSCLOSE_DISCARD), FSUB_OK);
    EXPECT_EQ(DDICloseFontSubstitutions(pdm, FSCLOSE_DISCARD), FSUB_NOTOPEN);
}

TEST_F(FontSubTest, ARecordWithoutTableCannotOpenASession) {
    // Taken before any record exists; the comparison at the end therefore also covers what the
    // failed opens allocated on the way.
    const LONG start = PLAT_GlobalLiveBlocks();
    {
        DRVDEVMODE* pdm = Record(45);
        // Suppressed font mapping leaves no table to open a session on, and the record must come
        // back without marks or handles.
        pdm->fontMapping = FONTMAP_SUPPRESS;
        EXPECT_EQ(DDIOpenFontSubstitutions(pdm), FSUB_NONAMES);
        EXPECT_EQ(pdm->fontSubOpen, 0);
        EXPECT_EQ(pdm->fontSubHostNames | pdm->fontSubDeviceNames | pdm->fontSubMap, 0u);
        // A printer without device faces.
        pdm = Record(33);
        EXPECT_EQ(DDIOpenFontSubstitutions(pdm), FSUB_NONAMES);
        EXPECT_EQ(pdm->fontSubOpen, 0);
        // No memory for the map.
        pdm = Record(45);
        // The table is loaded beforehand so that its allocations do not count towards the failing
        // one; the third is then the session's map, after the two name blocks.
        ASSERT_NE(LoadFontSubTable(pdm), 0u);
        PLAT_FailAllocAt(3);
        EXPECT_EQ(DDIOpenFontSubstitutions(pdm), FSUB_NOINDICES);
        PLAT_FailAllocAt(0);
        EXPECT_EQ(pdm->fontSubOpen, 0);
        // The failed open must leave the record usable: with allocation working again, the same
        // record opens normally.
        EXPECT_EQ(DDIOpenFontSubstitutions(pdm), FSUB_OK);
        EXPECT_EQ(DDICloseFontSubstitutions(pdm, FSCLOSE_DISCARD), FSUB_OK);
        // This has to run before the delete, because it passes the record on when it frees the
        // table. Clearing rec afterwards keeps TearDown from deleting it again.
        NewProcess();
        delete rec;
        rec = nullptr;
    }
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), start);
}

TEST_F(FontSubTest, TheDefaultResetIsWrittenAtOnce) {
    // Stored before the open, so that the reset has a pair outside the defaults to remove.
    PutIni(u"SubFontCount", u"Count", u"1");
    PutIni(u"SubFonts", u"Verdana", u"Univers");
    DRVDEVMODE* pdm = Record(45);
    ASSERT_EQ(DDIOpenFontSubstitutions(pdm), FSUB_OK);
    Lists l;
    ASSERT_EQ(l.fetch(pdm), FSUB_OK);
    ASSERT_EQ(DDISetDefaultFontSubstitution(pdm), FSUB_OK);
    const std::vector<std::pair<std::u16string, std::u16string>> defaults = {
        {u"Arial", u"Arial"}, {u"Symbol", u"Symbol"}, {u"Times New Roman", u"Times New Roman"},
        {u"Wingdings", u"Wingdings"}};
    // Checked while the session is still open: the reset reaches the INI file and the printer data
    // without a commit.
    EXPECT_EQ(IniPairs(), defaults);
    EXPECT_EQ(SubstRows(), defaults);
    LONG code = -1;
    // The session's own pairs were reset too, so Verdana has lost its substitute there as well.
    EXPECT_EQ(Substitute(pdm, u"Verdana", &code), u"");
    EXPECT_EQ(code, FSUB_NOSUBSTITUTE);
    EXPECT_EQ(Substitute(pdm, u"Symbol", &code), u"Symbol");
    // Discarding the session afterwards keeps the defaults.
    EXPECT_EQ(DDICloseFontSubstitutions(pdm, FSCLOSE_DISCARD), FSUB_OK);
    EXPECT_EQ(IniPairs(), defaults);
    EXPECT_EQ(HostList()[4].second, -1);
}

TEST_F(FontSubTest, ACopiedSessionIsClosedOnceAndItsBlocksFreedOnce) {
    DRVDEVMODE* pdm = Record(45);
    ASSERT_EQ(DDIOpenFontSubstitutions(pdm), FSUB_OK);
    Lists l;
    ASSERT_EQ(l.fetch(pdm), FSUB_OK);
    Rec copy(0, kPrinter);
    // The byte copy duplicates the session marks and handles, so two records now name the same
    // three blocks. Closing by the marks alone would free them twice.
    std::memcpy(copy.p, pdm, DRVDM_PRIVATESIZE);
    // Both see the one session while it is open.
    EXPECT_EQ(DDISetSubstitutionFont(copy.p, u"Verdana", u"Univers"), FSUB_OK);
    LONG code = -1;
    EXPECT_EQ(Substitute(pdm, u"Verdana", &code), u"Univers");

    const LONG blocks = PLAT_GlobalLiveBlocks();
    EXPECT_EQ(DDICloseFontSubstitutions(pdm, FSCLOSE_DISCARD), FSUB_OK);
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), blocks - 3);
    // The copy's session went with it: nothing to read, close or free.
    EXPECT_EQ(DDIGetSubstitutionFont(copy.p, u"Verdana", nullptr), FSUB_NOTOPEN);
    // Even a commit through the copy is refused, and the block count below shows that nothing more
    // was freed.
    EXPECT_EQ(DDICloseFontSubstitutions(copy.p, FSCLOSE_COMMIT), FSUB_NOTOPEN);
    EXPECT_EQ(PLAT_GlobalLiveBlocks(), blocks - 3);
    // The refused calls also cleared the copy's stale marks.
    EXPECT_EQ(copy->fontSubOpen, 0);
    EXPECT_EQ(copy->fontSubMap, 0u);
    // And it can open a session of its own.
    EXPECT_EQ(DDIOpenFontSubstitutions(copy.p), FSUB_OK);
    EXPECT_EQ(DDICloseFontSubstitutions(copy.p, FSCLOSE_DISCARD), FSUB_OK);
    // The Verdana pair set through the copy was discarded with the shared session and did not
    // reach the file.
    EXPECT_EQ(Ini(u"SubFonts", u"Verdana"), u"<none>");
}

TEST_F(FontSubTest, ARecordFromElsewhereCarriesNoSession) {
    // Session marks that this process never issued (a record from storage
    // or another process) are no session.
    DRVDEVMODE* pdm = Record(45);
    pdm->fontSubOpen = 1;
    pdm->fontSubHostCount = 6;
    // Made-up handle values: the session must be refused before either is used as a block.
    pdm->fontSubHostNames = 0x12345;
    pdm->fontSubMap = 0x12346;
    EXPECT_EQ(DDISetSubstitutionFont(pdm, u"Arial", nullptr), FSUB_NOTOPEN);
    // The refusal wipes the foreign marks, which is why the open that follows answers FSUB_OK and
    // not FSUB_ALREADYOPEN.
    EXPECT_EQ(pdm->fontSubOpen, 0);
    EXPECT_EQ(DDIOpenFontSubstitutions(pdm), FSUB_OK);
    EXPECT_EQ(DDICloseFontSubstitutions(pdm, FSCLOSE_DISCARD), FSUB_OK);
}
