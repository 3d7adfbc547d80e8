/*
 * Checks the program's start-up in three stages: tables and flags computed from plain values, the
 * chain of resource files, and the whole initialisation with its release. The chain tests write
 * small resource files into temporary folders, open them and look texts up to see which file wins.
 * The last group runs GlobalInit over the built program files and reads the outcome through
 * Globals(), the hooks and the externals table. Folder paths, current resource file, hooks and
 * globals are shared by the process, so both fixtures put them back after each test.
 */
#include "app/GlobalInit.h"

#include "app/ExternalsTable.h"
#include "app/ProgramEntry.h"
#include "app/ProcessTable.h"
#include "app/ToolboxStart.h"
#include "framework/files/VResourceFile.h"
#include "host/Files.h"
#include "storage/PseudoResources.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Debug.h"
#include "toolbox/Memory.h"
#include "toolbox/ResourceFork.h"
#include "toolbox/Resources.h"
#include "toolbox/System.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Takes functions and data alike, so both can be compared with the numbers in the externals table.
// Turning a function pointer into a void pointer is left to the platform by C++, and POSIX systems
// support it.
template <typename T>
uintptr_t AddressOf(T* p)
{
    return reinterpret_cast<uintptr_t>(reinterpret_cast<const void*>(p));
}

// A resource file of 'TEST' resources, each holding its text.
void WriteFile(const std::filesystem::path& path, std::vector<std::pair<int16_t, std::string>> items)
{
    std::vector<ResForkItem> list;
    // By reference on purpose: each item below keeps a pointer into text, and a copy made per
    // round would be gone before the file is built.
    for (auto& [id, text] : items) {
        ResForkItem item;
        item.type = "TEST"_os;
        item.id = id;
        item.data = reinterpret_cast<const uint8_t*>(text.data());
        item.size = uint32_t(text.size());
        list.push_back(item);
    }
    std::vector<uint8_t> image;
    // An ASSERT leaves only this helper, not the test that called it; nothing is written to disk
    // in that case.
    ASSERT_EQ(ResForkBuild(list, 0, nullptr, image), kResForkOk);
    // The extensions folder and the user's folder don't exist in a new temporary folder, so the
    // first file written there brings them into being.
    std::filesystem::create_directories(path.parent_path());
    testsupport::WriteFileBytes(path, image);
}

// Searches from the current resource file, so the answer shows which file of the chain wins for
// that id. The length comes from the handle, as the stored text has no terminator.
std::string TestText(int16_t id)
{
    Handle h = TbResourceGet("TEST"_os, id);
    if (h == nullptr)
        return "<none>";
    return std::string(*h, size_t(TbHandleGetSize(h)));
}

TEST(GlobalInitTables, BitMasks)
{
    uint32_t first[32], second[32];
    // Entry k of the first table is all ones shifted right by k, and the second table holds its
    // complement, the top k bits: for k = 2 these are 0x3FFFFFFF and 0xC0000000.
    FillBitMaskTables(first, second);
    EXPECT_EQ(first[0], 0xFFFFFFFFu);
    EXPECT_EQ(first[1], 0x7FFFFFFFu);
    EXPECT_EQ(first[31], 1u);
    EXPECT_EQ(second[0], 0u);
    EXPECT_EQ(second[1], 0x80000000u);
    EXPECT_EQ(second[2], 0xC0000000u);
    EXPECT_EQ(second[31], 0xFFFFFFFEu);
    for (int k = 0; k < 32; ++k) {
        EXPECT_EQ(first[k], 0xFFFFFFFFu >> k);
        EXPECT_EQ(first[k] ^ second[k], 0xFFFFFFFFu);
    }
}

TEST(GlobalInitTables, ScriptFlags)
{
    const std::vector<uint8_t> off = {0}, on = {1}, twoBytes = {1, 1};
    // The first five fields are the input and the last three the expected flags; a null scrp
    // stands for a missing 'Scrp' resource.
    struct Case {
        int32_t scripts, var14, system;
        bool three;
        const std::vector<uint8_t>* scrp;
        bool a, b, text;
    };
    // The two rows for system 1 differ only in three, and only b changes with it. The last row
    // expects the same flags as the first: a 'Scrp' of two bytes is ignored, not read as on.
    const Case cases[] = {
        {2, 0, 3, false, nullptr, true, true, true},     // double-byte system, no 'Scrp'
        {2, 0, 3, false, &off, false, false, false},     // one byte of 0 turns it off
        {1, 0, 3, false, nullptr, false, false, false},  // one script only
        {2, 1, 3, false, nullptr, false, false, false},  // variable 14 set
        {1, 0, 0, false, &on, false, false, true},       // one byte of 1 turns it on
        {2, 0, 1, true, nullptr, false, true, true},     // the three tables
        {2, 0, 1, false, nullptr, false, false, true},
        {2, 0, 3, false, &twoBytes, true, true, true},   // only a one-byte 'Scrp' counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scripts << "/" << c.var14 << "/" << c.system);
        const ScriptFlags f = DecideScriptFlags(c.scripts, c.var14, c.system, c.three, c.scrp);
        EXPECT_EQ(f.a, c.a);
        EXPECT_EQ(f.b, c.b);
        EXPECT_EQ(f.text, c.text);
    }
}

// Gives each test an empty share folder and an empty user folder. Both are members, so they are
// removed after TearDown has closed the files in them.
class ProgramFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Opening the chain changes the current resource file, which other tests in the process
        // may rely on.
        fSavedCurrent = TbResFileGetCurrent();
        SetProgramShareFolder(fShare.path().string());
        SetProgramOverlayPath((fUser / "7Q/Res7Q.RSR").string());
    }
    void TearDown() override
    {
        // Closed before the paths are cleared and before an earlier file is made current again.
        CloseProgramResourceFiles();
        SetProgramShareFolder("");
        SetProgramOverlayPath("");
        if (fSavedCurrent != kTbResNoFile)
            TbResFileSetCurrent(fSavedCurrent);
    }
    testsupport::TempDir fShare;
    testsupport::TempDir fUser;
    int16_t fSavedCurrent = kTbResNoFile;
};

TEST_F(ProgramFilesTest, ExtensionsSortedFirstOnTopOverlayOverTheInstalledFile)
{
    WriteFile(fShare / "Res7Q.RSR", {{1, "main"}, {2, "main"}});
    // The two extensions differ in the case of their suffix, and both must be taken; notes.txt is
    // a valid resource file too but must be left out for its name.
    WriteFile(fShare / "7Q Extensions/B.9xr", {{1, "B"}, {3, "B"}});
    WriteFile(fShare / "7Q Extensions/A.9XR", {{1, "A"}});
    WriteFile(fShare / "7Q Extensions/notes.txt", {{1, "not an extension"}});
    WriteFile(fUser / "7Q/Res7Q.RSR", {{1, "overlay"}, {2, "overlay"}, {4, "overlay"}});
    OpenProgramResourceFiles();
    // Later files are searched first. Opening B before A thus puts A on top, and the extensions in
    // turn hide the overlay and the main file.
    ASSERT_EQ(ProgramResourceFileRefs().size(), 4u); // main, overlay, B, A
    EXPECT_EQ(TbResFileGetCurrent(), ApplicationResFileRef());
    EXPECT_EQ(ApplicationResFileRef(), ProgramResourceFileRefs().back());
    ASSERT_NE(gApplicationResFile, nullptr);
    // Id 1 is in all four files, so the answer names the top one. Ids 3 and 2 then show that the
    // search goes on downwards, to B and to the overlay.
    EXPECT_EQ(TestText(1), "A");
    EXPECT_EQ(TestText(3), "B");
    EXPECT_EQ(TestText(2), "overlay") << "the user's copy wins over the installed one";
    EXPECT_EQ(TestText(4), "overlay");
    // The installed files are read-only.
    Handle h = TbHandleNew(1);
    // Goes to the current file, here the top extension. As the call fails, the handle has not
    // passed to a resource file and is still the test's to dispose.
    TbResourceAdd(h, "TEST"_os, 9, nullptr);
    EXPECT_EQ(TbResErrorGet(), kResErrWritePermission);
    if (TbResErrorGet() != noErr)
        TbHandleDispose(h);
}

TEST_F(ProgramFilesTest, ExtensionByFileType)
{
    WriteFile(fShare / "Res7Q.RSR", {{1, "main"}});
    // The name has no suffix, so only the file type written below can mark it as an extension.
    const std::filesystem::path typed = fShare / "7Q Extensions/Typed";
    WriteFile(typed, {{1, "typed"}});
    if (HostWriteAfpInfo(typed.string(), "7QRS"_os, "7Q  "_os) != 0)
        GTEST_SKIP() << "the temporary folder keeps no extended attributes";
    OpenProgramResourceFiles();
    // The main file and the extension; no overlay was written, so none is in the chain.
    EXPECT_EQ(ProgramResourceFileRefs().size(), 2u);
    EXPECT_EQ(TestText(1), "typed");
}

TEST_F(ProgramFilesTest, OverlayMadeByTheFirstWrite)
{
    WriteFile(fShare / "Res7Q.RSR", {{1, "main"}});
    OpenProgramResourceFiles();
    const std::string overlay = ProgramOverlayPath();
    // Opening the chain must not leave an empty overlay in the user's folder; only the call for
    // writing makes one.
    EXPECT_FALSE(std::filesystem::exists(overlay));
    const int16_t app = TbResFileGetCurrent();
    const int16_t ref = ProgramOverlayFileForWrite();
    ASSERT_NE(ref, kTbResNoFile);
    EXPECT_TRUE(std::filesystem::exists(overlay));
    // Making the overlay must not switch the current file, or the caller's next lookup would start
    // in the wrong place.
    EXPECT_EQ(TbResFileGetCurrent(), app);
    // A second call gives the same open file instead of opening it again.
    EXPECT_EQ(ProgramOverlayFileForWrite(), ref);
    // A write there is kept.
    TbResFileSetCurrent(ref);
    Handle h = TbHandleNew(2);
    std::memcpy(*h, "ov", 2);
    TbResourceAdd(h, "TEST"_os, 5, nullptr);
    ASSERT_EQ(TbResErrorGet(), noErr);
    TbResFileSetCurrent(app);
    // There is no explicit update of the overlay before this, so closing has to write the added
    // resource out.
    CloseProgramResourceFiles();
    OpenProgramResourceFiles();
    EXPECT_EQ(TestText(5), "ov");
}

// The user changes an installed resource: the changed copy goes to the overlay and is
// what the program reads after a restart, from the application file and the chain.
TEST_F(ProgramFilesTest, AChangedCopyOfAnInstalledResourceIsReadAfterARestart)
{
    // The application file is the last one of the chain, so which file it is depends on whether an
    // extension is present; the changed copy must be found in both cases.
    for (const bool extension : {false, true}) {
        SCOPED_TRACE(extension);
        // Both rounds share the fixture's folders, so the overlay and the extension of the round
        // before have to go first.
        std::filesystem::remove_all(fUser / "7Q");
        std::filesystem::remove_all(fShare / "7Q Extensions");
        WriteFile(fShare / "Res7Q.RSR", {{1, "installed"}, {2, "installed"}});
        if (extension)
            WriteFile(fShare / "7Q Extensions/A.9xr", {{3, "A"}});
        OpenProgramResourceFiles();
        ASSERT_EQ(TestText(1), "installed");
        const int16_t app = ApplicationResFileRef();
        const int16_t overlay = ProgramOverlayFileForWrite();
        ASSERT_NE(overlay, kTbResNoFile);
        TbResFileSetCurrent(overlay);
        Handle h = TbHandleNew(7);
        std::memcpy(*h, "changed", 7);
        // Uses the same type and id as the installed resource. Both then exist side by side, and
        // the order of the chain decides that the changed one is read.
        TbResourceAdd(h, "TEST"_os, 1, nullptr);
        ASSERT_EQ(TbResErrorGet(), noErr);
        TbResFileUpdate(overlay);
        TbResFileSetCurrent(app);
        CloseProgramResourceFiles();

        OpenProgramResourceFiles();
        EXPECT_EQ(TbResFileGetCurrent(), ApplicationResFileRef());
        EXPECT_EQ(ApplicationResFileRef(), ProgramResourceFileRefs().back());
        EXPECT_EQ(TestText(1), "changed");
        EXPECT_EQ(TestText(2), "installed");
        ASSERT_NE(gApplicationResFile, nullptr);
        // The same lookup through the application file's object instead of the current file, since
        // the program reads resources both ways.
        Handle viaApp = gApplicationResFile->GetResource("TEST"_os, 1);
        ASSERT_NE(viaApp, nullptr);
        EXPECT_EQ(std::string(*viaApp, size_t(TbHandleGetSize(viaApp))), "changed");
        if (extension) {
            EXPECT_EQ(TestText(3), "A");
        }
        CloseProgramResourceFiles();
    }
}

TEST_F(ProgramFilesTest, NoProgramFileLeavesNoApplicationFile)
{
    OpenProgramResourceFiles();
    // A missing program file is no failure of the call; it shows in the reference and the empty
    // list.
    EXPECT_EQ(ApplicationResFileRef(), kTbResNoFile);
    EXPECT_TRUE(ProgramResourceFileRefs().empty());
}

// The whole initialisation over the built program files.
class GlobalInitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // FAIL leaves SetUp before the current file is saved, so fSavedCurrent keeps its default
        // and TearDown doesn't switch files.
        if (!std::filesystem::exists(testsupport::ShareDir() / "Res7Q.RSR"))
            FAIL() << "Res7Q.RSR was not built";
        SetProgramShareFolder(testsupport::ShareDir().string());
        SetProgramOverlayPath((fUser / "Res7Q.RSR").string());
        fSavedCurrent = TbResFileGetCurrent();
    }
    void TearDown() override
    {
        // Runs even if the test has released the globals itself or SetUp gave up early, so
        // releasing must be possible without a GlobalInit before it.
        ReleaseGlobals();
        SetProgramShareFolder("");
        SetProgramOverlayPath("");
        // The hooks hold references to local variables of the test that has just ended, so none of
        // them may be called again.
        GlobalInitHooksInUse() = GlobalInitHooks{};
        TbLayerOptionsReset();
        if (fSavedCurrent != kTbResNoFile)
            TbResFileSetCurrent(fSavedCurrent);
    }
    testsupport::TempDir fUser;
    int16_t fSavedCurrent = kTbResNoFile;
};

TEST_F(GlobalInitTest, DefaultsAndTexts)
{
    // Each hook adds a line, so one comparison checks that all three ran, in which order and with
    // what arguments.
    std::vector<std::string> ran;
    GlobalInitHooks& hooks = GlobalInitHooksInUse();
    hooks.createTrayIcon = [&] { ran.push_back("tray"); };
    hooks.buildStandardMenuBars = [&] { ran.push_back("menus"); };
    hooks.startEventLog = [&](const std::string& source, const std::string& file) {
        ran.push_back("log " + source + " " + file);
    };
    GlobalInit();
    const GlobalState& g = Globals();
    EXPECT_EQ(ran, (std::vector<std::string>{"tray", "menus", "log 7Q 7QMSG.DLL"}));
    // The XML libraries start at their first use, once.
    EXPECT_FALSE(g.xmlStarted);
    EXPECT_FALSE(g.xsltStarted);
    // Starting XSLT has to bring the XML library up with it: neither was started before, and both
    // flags must be set afterwards.
    EXPECT_TRUE(EnsureXsltStarted());
    EXPECT_TRUE(g.xmlStarted);
    EXPECT_TRUE(g.xsltStarted);
    EXPECT_DOUBLE_EQ(g.realTolerance, 1e-6);
    // The tolerance is held twice, in the globals and among the runtime registers, and both must
    // start with the same value.
    EXPECT_DOUBLE_EQ(gRuntimeCallRegisters.realTolerance, 1e-6);
    EXPECT_EQ(g.menuShortcutFormat, "\tCtrl+Shift+%s");
    EXPECT_EQ(g.macPackageFolder, "Mac7QX");
    EXPECT_EQ(g.winPackageFolder, "Win7QX");
    EXPECT_EQ(g.applicationFolder, "7Q");
    EXPECT_EQ(g.windowMenuTableSize, 12);
    EXPECT_EQ(g.windowMenuTable[0], 0xC8);
    ASSERT_NE(g.smallBlock, nullptr);
    EXPECT_EQ((*g.smallBlock)[0], 2);
    EXPECT_EQ(TbHandleGetSize(g.interfaceBuffer), 5456);
    EXPECT_EQ(g.patterns[0][0], 0xFF);
    EXPECT_EQ(g.patterns[35][0], 0x80);
    EXPECT_EQ(g.operatorTexts[0], "^|");
    EXPECT_EQ(g.operatorTexts[6], "??");
    EXPECT_EQ(g.interfaceTexts[31], "->");
    EXPECT_EQ(g.applicationName, "7Q");
    // The tables are filled as FillBitMaskTables does it: entry 3 has the top three bits clear,
    // and its complement has just those set.
    EXPECT_EQ(g.bitMasks[3], 0x1FFFFFFFu);
    EXPECT_EQ(g.bitMasksComplement[3], 0xE0000000u);
    EXPECT_EQ(g.limitWord, 0x7FF8FFFFu);
    EXPECT_EQ(g.versionSignature, "7Q06"_os);
    EXPECT_EQ(TbLayerOption(15, false), 0x8000);
    EXPECT_EQ(TbLayerOption(44, false), 1);
    EXPECT_EQ(TbLayerOption(72, false), -1);
    EXPECT_EQ(TbLayerOption(101, false), 1);
    EXPECT_EQ(TbResFileGetCurrent(), ApplicationResFileRef());
    // Released inside the test to check the state afterwards; TearDown then releases a second
    // time.
    ReleaseGlobals();
    EXPECT_FALSE(Globals().xmlStarted);
    EXPECT_FALSE(EnsureXmlStarted()) << "nothing starts them again once the globals are released";
    EXPECT_EQ(Globals().smallBlock, nullptr);
    EXPECT_EQ(gApplicationResFile, nullptr);
}

TEST_F(GlobalInitTest, PrintEpsAddsTheSmallOrd57Call)
{
    for (bool printEps : { false, true }) {
        SCOPED_TRACE(printEps ? "PrintEPS" : "no PrintEPS");
        // Has to be set before GlobalInit, which makes the calls recorded below.
        ProgramEntry().printEps = printEps;
        std::vector<std::vector<int16_t>> calls;
        GlobalInitHooksInUse().layerOrd57 = [&](int16_t a, int16_t b, int16_t c, int16_t d) {
            calls.push_back({ a, b, c, d });
        };
        GlobalInit();
        // The call with 0x4000 is expected in both rounds. PrintEPS doesn't replace it but adds
        // the one with 16 after it.
        std::vector<std::vector<int16_t>> expected { { 0, 0, 0x4000, 0x4000 } };
        if (printEps)
            expected.push_back({ 0, 0, 16, 16 });
        EXPECT_EQ(calls, expected);
        ReleaseGlobals();
    }
    ProgramEntry().printEps = true;
}

TEST_F(GlobalInitTest, ExternalsTableInOffsetOrder)
{
    GlobalInit();
    EXPECT_EQ(ExternalsTableSlot(0) & 0xFFFF, 1u);
    // Entry i belongs to offset 4 + 4 * i, so the first is at 4 and the last of the fourteen at
    // 56. A 0 means that the slot must be filled but its address isn't compared, as at offset 28.
    const uintptr_t expected[] = {
        AddressOf(&TbHandleNew),     AddressOf(&TbHandleNewZeroed), AddressOf(&TbHandleDispose),
        AddressOf(&TbBytesCopy),     AddressOf(&TbHandleSetSize),   AddressOf(&TbMemErrorGet),
        0 /* layer entry 801 */,     AddressOf(&TbPtrNew),          AddressOf(&TbPtrDispose),
        AddressOf(&TbHandleLock),    AddressOf(&TbHandleUnlock),    AddressOf(&TbHandleGetState),
        AddressOf(&TbHandleSetState), AddressOf(&TbHandleGetSize),
    };
    for (int32_t i = 0; i < int32_t(std::size(expected)); ++i) {
        SCOPED_TRACE(4 + 4 * i);
        // A slot is 32 bits wide, so the function's address must fit into 32 bits; otherwise the
        // slot reads as 0 and the assertion below stops the test.
        const uint32_t slot = ExternalsTableSlot(4 + 4 * i);
        ASSERT_NE(slot, 0u) << "an address that does not fit 32 bits";
        if (expected[i] != 0) {
            EXPECT_EQ(uintptr_t(slot), expected[i]);
        }
    }
    EXPECT_EQ(ExternalsTableSlot(60), 0u);
    EXPECT_EQ(ExternalsTableSlot(64), 0u);
    EXPECT_EQ(uintptr_t(ExternalsTableSlot(68)), AddressOf(&RemainingStackSpace));
    EXPECT_EQ(uintptr_t(ExternalsTableSlot(72)), AddressOf(&TbBeep));
    EXPECT_EQ(uintptr_t(ExternalsTableSlot(80)), AddressOf(&TbDebugMessage));
    EXPECT_EQ(uintptr_t(ExternalsTableSlot(88)), AddressOf(&PseudoGetResource));
    EXPECT_EQ(uintptr_t(ExternalsTableSlot(92)), AddressOf(&PseudoSetResourcePurgeFlag));
    // These slots are only checked for being filled, not for what they point to.
    for (int32_t offset : {28, 76, 84, 96, 100, 104})
        EXPECT_NE(ExternalsTableSlot(offset), 0u) << offset;
    // The fifteen registers, in order, the tolerance twelfth.
    uintptr_t previous = 0;
    // Each register's address must be higher than the one before, which shows that the slots
    // follow the registers' order in memory and that none appears twice.
    for (int32_t i = 0; i < kExternalsRegisterCount; ++i) {
        const uint32_t slot = ExternalsTableSlot(kExternalsRegistersOffset + 4 * i);
        ASSERT_NE(slot, 0u);
        EXPECT_GT(uintptr_t(slot), previous);
        previous = slot;
    }
    // Twelfth means eleven slots of 4 bytes after the first, so the registers start at 152 - 44 =
    // 108. The fifteenth is then at 108 + 56 = 164, and 168 lies just past the end.
    EXPECT_EQ(uintptr_t(ExternalsTableSlot(152)), AddressOf(&gRuntimeCallRegisters.realTolerance));
    double tolerance;
    // Reads the value through the address in the slot, as a user of the table would, and so checks
    // that it leads to a live double.
    std::memcpy(&tolerance, reinterpret_cast<const void*>(uintptr_t(ExternalsTableSlot(152))), 8);
    EXPECT_DOUBLE_EQ(tolerance, 1e-6);
    EXPECT_EQ(uintptr_t(ExternalsTableSlot(164)), AddressOf(&gRuntimeCallRegisters.compiledVariables));
    EXPECT_EQ(ExternalsTableSlot(168), 0u);
    // An offset between two slots gives 0, not a mixture of their bytes.
    EXPECT_EQ(ExternalsTableSlot(2), 0u);
}

TEST_F(GlobalInitTest, RunsAgainAfterRelease)
{
    GlobalInit();
    // Starts the library in the first run, so that the release has something to shut down and the
    // second run has to start it anew.
    EXPECT_TRUE(EnsureXmlStarted());
    ReleaseGlobals();
    GlobalInit();
    // Starting at first use holds for the second run as well: GlobalInit alone must not start it.
    EXPECT_FALSE(Globals().xmlStarted);
    EXPECT_TRUE(EnsureXmlStarted()) << "the library starts again after a new initialisation";
    EXPECT_EQ(Globals().macPackageFolder, "Mac7QX");
}

} // namespace
