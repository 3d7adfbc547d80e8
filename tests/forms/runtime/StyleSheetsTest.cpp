// Style sheets: the 'Stlx' layout as loaded and saved, lookups, the default set from
// the program's shipped 'Styl' 803, the companion file of the program's folder, and the
// bytes kept through the storage's byte order.
#include "tests/forms/runtime/FormFixture.h"

#include "forms/runtime/StyleSheets.h"
#include "app/ProgramEntry.h"
#include "storage/ModuleMgr.h"
#include "storage/PseudoResources.h"
#include "storage/ResourceByteOrder.h"
#include "toolbox/Fonts.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "host/DialogArrays.h"
#include "host/DialogProvider.h"
#include "support/services/FormServices.h"
#include "forms/services/StyleSheetPaneServices.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace formtest;

namespace {

// Input for MakeSheets. Only one of an entry's blocks gets these font values, the one
// StyleSheetPlatformBlock() picks; the other blocks stay zero.
struct Sheet {
    std::string name;
    int16_t id;
    std::string font; // of the block in use
    uint8_t size, face;
};

// A set in host order, as the byte-order layer hands it over.
Handle MakeSheets(const std::vector<Sheet>& sheets, int16_t format = 1)
{
    // Zeroed, because only some fields are filled below: the word at 34, the font number and the
    // unused blocks must read as empty. Two sheets take 4 + 2 * 376 = 756 bytes.
    Handle h = TbHandleNewZeroed(kStyleSheetHeader + kStyleSheetEntrySize * int32_t(sheets.size()));
    const int16_t count = int16_t(sheets.size());
    std::memcpy(*h, &count, 2);
    std::memcpy(*h + 2, &format, 2);
    for (size_t i = 0; i < sheets.size(); ++i) {
        uint8_t* e = reinterpret_cast<uint8_t*>(*h) + kStyleSheetHeader + kStyleSheetEntrySize * i;
        // Names are Pascal strings, a length byte and then the text. The id starts at 32, so a
        // name may have at most 31 bytes; nothing here checks that.
        e[0] = uint8_t(sheets[i].name.size());
        std::memcpy(e + 1, sheets[i].name.data(), sheets[i].name.size());
        std::memcpy(e + 32, &sheets[i].id, 2);
        // An entry is 36 bytes of name, id and state word, then five blocks of 68: 36 + 5 * 68 =
        // 376. Block 2, for example, starts at 36 + 136 = 172.
        uint8_t* b = e + 36 + kStyleSheetBlockSize * StyleSheetPlatformBlock();
        b[0] = uint8_t(sheets[i].font.size());
        std::memcpy(b + 1, sheets[i].font.data(), sheets[i].font.size());
        // The font name has the block's first 64 bytes and the font number the two after it. The
        // number is left at 0 here, since loading fills it in.
        b[66] = sheets[i].size;
        b[67] = sheets[i].face;
    }
    return h;
}

// Reads a host-order word at a byte offset from the start of the handle's data, header included.
// The copy avoids reading an int16_t through a char pointer.
int16_t WordAt(Handle h, int32_t at)
{
    int16_t v;
    std::memcpy(&v, *h + at, 2);
    return v;
}

// Runs the style sheet code on the fixture's resource map instead of a structure file. Two storage
// hooks are replaced so that a test can see which ids were added and which bytes were written. The
// hooks capture nothing, which is why what they record is kept in static members.
class StyleSheets : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        // The loaded set is shared by the whole process, so one left by an earlier test has to go
        // before this test loads its own.
        ForgetStyleSheets();
        // A companion file in the program's folder would replace the set a test supplies. With the
        // folder cleared, only the test that sets one can meet such a file.
        savedFolder_ = ProgramEntry().programFolder;
        ProgramEntry().programFolder.clear();
        gStorageServices.PseudoAddResource = [](Handle h, ResType type, int16_t id) {
            sForms->Replace(type, id, h);
            sAdded.push_back(id);
        };
        // The bytes are copied inside the hook because saving changes the handle again afterwards:
        // the format word is 1 at this moment and 376 once SaveStyleSheets has returned.
        gStorageServices.PseudoChangedResource = [](Handle h) {
            sWritten.assign(*h, *h + TbHandleGetSize(h));
        };
        sAdded.clear();
        sWritten.clear();
    }
    void TearDown() override
    {
        // The loaded set can be the very handle held in fResources, so it is forgotten before the
        // base fixture's own tear-down runs.
        ForgetStyleSheets();
        ProgramEntry().programFolder = savedFolder_;
        FormFixture::TearDown();
    }
    // Asks count first, since indexing the map with a missing key would insert a null entry and
    // make the resource seem to exist.
    Handle Stored() { return fResources.count({ "Stlx"_os, 128 }) ? fResources[{ "Stlx"_os, 128 }] : nullptr; }
    static inline std::vector<int16_t> sAdded;
    // The bytes of the last handle marked changed, as they were then.
    static inline std::vector<char> sWritten;
    // Reads the captured bytes and not the live handle. sWritten must already hold at + 2 bytes,
    // so a save has to come first.
    static int16_t WrittenWord(int32_t at)
    {
        int16_t v;
        std::memcpy(&v, sWritten.data() + at, 2);
        return v;
    }
    std::string savedFolder_;
};

// Expected font numbers are looked up by name, so the tests don't rely on fixed numbering.
// Starting at -1 keeps a lookup that sets nothing from passing as font 0.
int16_t FontNumber(const char* name)
{
    int16_t n = -1;
    TbFontGetNumberByName(PString(name), &n);
    return n;
}

TEST_F(StyleSheets, TheLoadedSetIsLookedUpByIdAndAnUnknownIdGivesTheDefaults)
{
    Replace("Stlx"_os, 128, MakeSheets({ { "Body", 3, "Geneva", 10, 0 }, { "Title", 7, "Helvetica", 14, 1 } }));
    // The result tells whether an id occurs twice, not whether a set was loaded; false is the
    // normal answer.
    EXPECT_FALSE(LoadStyleSheets());
    EXPECT_EQ(LoadedStyleSheets(), Stored());
    EXPECT_EQ(WordAt(Stored(), 2), 376) << "the entry size stands in the format word while loaded";
    struct Case {
        int16_t id, font, size;
        uint8_t face;
        bool found;
    };
    const Case cases[] = {
        { 7, FontNumber("Helvetica"), 14, 1, true },
        { 3, FontNumber("Geneva"), 10, 0, true },
        { 7, FontNumber("Helvetica"), 14, 1, true }, // from the cache
        { 99, 1, 0, 0, false },
        { -1, 1, 0, 0, false },
    };
    for (const Case& c : cases) {
        // Start values that no case expects. An output the lookup leaves unwritten therefore fails
        // the test, also for unknown ids, which must still get font 1, size 0 and face 0.
        int16_t font = -5, size = -5;
        uint8_t face = 9;
        EXPECT_EQ(GetStyleSheetFont(c.id, &font, &size, &face) != nullptr, c.found) << c.id;
        EXPECT_EQ(font, c.font) << c.id;
        EXPECT_EQ(size, c.size) << c.id;
        EXPECT_EQ(face, c.face) << c.id;
    }
    EXPECT_EQ(StyleSheetIdAt(0), 3);
    EXPECT_EQ(StyleSheetIdAt(1), 7);
    // A position past the last entry gives id 0, while an unknown id gives index -1 below; the two
    // lookups have different "not found" values.
    EXPECT_EQ(StyleSheetIdAt(2), 0);
    EXPECT_EQ(AvailableStyleSheetIndex(7), 1);
    EXPECT_EQ(AvailableStyleSheetIndex(8), -1);
    EXPECT_EQ(StyleSheetNames(), (std::vector<std::string> { "Body", "Title" }));

    TbPort port;
    ASSERT_EQ(TbPortOpenSized(&port, 10, 10), noErr);
    // Sheet 7 has face 1 and the extra bits are 4, so the port ends up with face 5.
    SetPortStyleSheet(7, 4);
    EXPECT_EQ(port.textFont, FontNumber("Helvetica"));
    EXPECT_EQ(port.textSize, 14);
    EXPECT_EQ(port.textFace, 5) << "the extra face bits are added";
    // 14 points times 1.5 is 21.
    SetPortStyleSheetScaled(7, 1.5);
    EXPECT_EQ(port.textSize, 21);
    // 9 is neither sheet's size (14 and 10), so a measurement that left its own font in the port
    // would show in the check after it.
    TbTextSetSize(9);
    EXPECT_GT(StyleSheetLineHeight(7), StyleSheetLineHeight(3));
    EXPECT_EQ(port.textSize, 9) << "the port's font is given back";
    TbPortClose(&port);
    EXPECT_GT(StyleSheetLineHeight(7), 10) << "measured in a scratch port without one";
}

TEST_F(StyleSheets, TheOnesAModuleHidesAreNotAvailable)
{
    // A structure whose module hides style sheet 7 and lets 9 be read only.
    const StorageServices fake = gStorageServices;
    testsupport::TempDir dir;
    InitPseudoResManager();
    const std::string path = (dir.path() / "Base.7QR").string();
    int16_t ref = PseudoCreateResFileByPath(path.c_str(), 0x42415335, 0x37513036);
    ASSERT_GT(ref, 0);
    Module module;
    module.number = 600;
    module.name = "Styles";
    module.lists[9] = { { 7, kObjectHidden, 0 }, { 9, kObjectReadOnly, 0 } };
    auto add = [](const std::vector<uint8_t>& bytes, ResType type, int16_t id) {
        Handle h = TbHandleNew(int32_t(bytes.size()));
        std::memcpy(*h, bytes.data(), bytes.size());
        return PseudoAddResource(h, type, id);
    };
    // The module manager reads its data from a real resource file, so the module, the map and the
    // mark are written to one here, outside the fixture's resource map.
    ASSERT_EQ(add(EncodeModule(module, false), kModuleResType, 1), noErr);
    ASSERT_EQ(add(EncodeModuleMap({}, false), kModuleMapResType, 1), noErr);
    ASSERT_EQ(add({ 0 }, kModuleMarkResType, 1), noErr);
    ASSERT_EQ(PseudoCloseResFile(ref, true), noErr);
    // Opened again and made the current file, so that LoadModules works from what was stored and
    // not from the handles added above.
    ref = PseudoOpenResFileByPath(path.c_str());
    ASSERT_GT(ref, 0);
    PseudoUseResFile(ref);
    auto modules = std::make_unique<ModuleMgr>();
    ASSERT_EQ(modules->LoadModules(false), kModulesLoaded);
    PseudoCloseResFile(ref, false);
    DisposePseudoResManager();
    // Puts the fixture's hooks back now that the real resource manager is done. The style sheets
    // below must again come from fResources and be recorded by the fixture.
    gStorageServices = fake;
    // Only a raw pointer is handed over; the unique_ptr still owns the manager. It has to be unset
    // again before this test returns, or the global would point at a destroyed object.
    SetModuleMgr(modules.get());

    Replace("Stlx"_os, 128,
        MakeSheets({ { "Body", 3, "Geneva", 10, 0 }, { "Secret", 7, "Geneva", 9, 0 }, { "Note", 9, "Geneva", 8, 0 } }));
    LoadStyleSheets();
    EXPECT_FALSE(IsStyleSheetAvailable(7));
    EXPECT_TRUE(IsStyleSheetAvailable(9)) << "read only is still available";
    // The stored order is 3, 7, 9. With 7 hidden the positions close up: 0 is 3, 1 is 9, and 2 is
    // already past the end and gives 0.
    EXPECT_EQ(StyleSheetIdAt(0), 3);
    EXPECT_EQ(StyleSheetIdAt(1), 9) << "the hidden one is skipped";
    EXPECT_EQ(StyleSheetIdAt(2), 0);
    EXPECT_EQ(AvailableStyleSheetIndex(9), 1) << "its index less the hidden one before it";
    EXPECT_EQ(AvailableStyleSheetIndex(3), 0);
    EXPECT_EQ(StyleSheetNames(), (std::vector<std::string> { "Body", "Note" }));
    int16_t font = 0, size = 0;
    uint8_t face = 0;
    EXPECT_NE(GetStyleSheetFont(7, &font, &size, &face), nullptr) << "forms that use it still draw with it";
    SetModuleMgr(nullptr);
    EXPECT_EQ(StyleSheetIdAt(1), 7) << "without modules every style sheet is available";
}

TEST_F(StyleSheets, ADuplicatedIdIsReportedAndTheLaterEntryWins)
{
    // Both entries have id 3 and differ in size, so 14 below can only come from the second one.
    // The duplicate is reported by a true result, yet the set is loaded and usable.
    Replace("Stlx"_os, 128, MakeSheets({ { "One", 3, "Geneva", 10, 0 }, { "Two", 3, "Helvetica", 14, 0 } }));
    EXPECT_TRUE(LoadStyleSheets());
    int16_t font, size;
    uint8_t face;
    ASSERT_NE(GetStyleSheetFont(3, &font, &size, &face), nullptr);
    EXPECT_EQ(size, 14);
}

TEST_F(StyleSheets, SavingPutsTheStoredFormatWordBackAndKeepsTheSetLoaded)
{
    Replace("Stlx"_os, 128, MakeSheets({ { "Body", 3, "Geneva", 10, 0 } }, 1));
    LoadStyleSheets();
    Handle loaded = LoadedStyleSheets();
    // Grows the handle to 400 bytes while the count still says one entry. Saving has to go by the
    // count and cut it back to 4 + 376 = 380.
    TbHandleSetSize(loaded, 4 + 376 + 20); // room left over from an edit
    ASSERT_TRUE(SaveStyleSheets(128));
    EXPECT_EQ(Stored(), loaded) << "the structure's handle is written in place";
    ASSERT_EQ(sWritten.size(), 4u + 376u) << "sized to the entries";
    EXPECT_EQ(WrittenWord(0), 1);
    EXPECT_EQ(WrittenWord(2), 1) << "the stored format word";
    EXPECT_EQ(WordAt(loaded, 2), 376) << "and the entry size again while loaded";
    // A set taken from elsewhere is added as a copy.
    sAdded.clear();
    Replace("Stlx"_os, 129, MakeSheets({}));
    // The loaded set is not resource 129, so this save goes through the add hook instead of
    // writing in place. The copy must carry format word 1, not the 376 that stands in the loaded
    // set.
    ASSERT_TRUE(SaveStyleSheets(129));
    EXPECT_EQ(sAdded, std::vector<int16_t> { 129 });
    EXPECT_EQ(WordAt(fResources[{ "Stlx"_os, 129 }], 2), 1);
}

TEST_F(StyleSheets, WithoutASetTheProgramsDefaultIsAddedToTheStructure)
{
    // Checked first because the rest of the test depends on this resource: with no 'Stlx' 128 in
    // the structure, the default is all there is to load.
    ASSERT_NE(TbResourceGet("Styl"_os, 803), nullptr) << "the program ships its default style sheet";
    EXPECT_FALSE(LoadStyleSheets());
    EXPECT_EQ(sAdded, std::vector<int16_t> { 128 });
    ASSERT_NE(Stored(), nullptr);
    EXPECT_EQ(WordAt(Stored(), 0), 1);
    EXPECT_EQ(StyleSheetNames(), std::vector<std::string> { "Default" });
    int16_t font, size;
    uint8_t face;
    ASSERT_NE(GetStyleSheetFont(StyleSheetIdAt(0), &font, &size, &face), nullptr);
    EXPECT_EQ(font, FontNumber("Helvetica"));
    EXPECT_EQ(size, 12);
    ASSERT_TRUE(SaveStyleSheets(128));
    EXPECT_EQ(WrittenWord(2), 1) << "a default set's format word is 1";
}

TEST_F(StyleSheets, AnOlderSetIsConvertedAndAddedAsTheNewOne)
{
    // An older entry has no state word and three blocks, not five: 34 + 3 * 68 = 238. Its blocks
    // begin at 34, two bytes earlier than in a new entry.
    constexpr int32_t kOlder = 238;
    Handle older = TbHandleNewZeroed(4 + 2 * kOlder);
    const int16_t count = 2, format = 1, ids[2] = { 4, 9 };
    std::memcpy(*older, &count, 2);
    std::memcpy(*older + 2, &format, 2);
    for (int i = 0; i < 2; ++i) {
        uint8_t* e = reinterpret_cast<uint8_t*>(*older) + 4 + kOlder * i;
        e[0] = 4;
        std::memcpy(e + 1, i ? "Mono" : "Body", 4);
        std::memcpy(e + 32, &ids[i], 2);
        // Block 2 (the one in use without the theme): Helvetica, 11 + i.
        uint8_t* b = e + 34 + 2 * 68;
        b[0] = 9;
        std::memcpy(b + 1, "Helvetica", 9);
        // Sizes 11 and 12 tell the two entries apart, so the lookup of id 9 below must give 12.
        b[66] = uint8_t(11 + i);
    }
    Replace("Styl"_os, 128, older);
    EXPECT_FALSE(LoadStyleSheets());
    EXPECT_EQ(sAdded, std::vector<int16_t> { 128 });
    EXPECT_EQ(StyleSheetNames(), (std::vector<std::string> { "Body", "Mono" }));
    int16_t font, size;
    uint8_t face;
    ASSERT_NE(GetStyleSheetFont(9, &font, &size, &face), nullptr);
    EXPECT_EQ(size, 12);
    EXPECT_EQ(font, FontNumber("Helvetica"));
    Handle converted = Stored();
    // The second entry's state word is at 4 + 376 + 34 = 414. The older layout has no such word;
    // the conversion sets it to 5.
    EXPECT_EQ(WordAt(converted, 4 + 376 + 34), 5);
    EXPECT_EQ((*converted)[4 + 36 + 4 * 68 + 66], 11) << "block 4 starts as block 2";
    // An older set whose count runs past it is not taken.
    Handle bad = TbHandleNewZeroed(4 + kOlder);
    const int16_t three = 3;
    std::memcpy(*bad, &three, 2);
    // Three entries would need 4 + 3 * 238 = 718 bytes and the handle has 242. On a null result
    // the handle still belongs to the caller, who disposes of it.
    EXPECT_EQ(ConvertOlderStyleSheets(bad), nullptr);
    TbHandleDispose(bad);
}

TEST_F(StyleSheets, ADamagedSetIsNeitherUsedNorWrittenOver)
{
    Handle damaged = MakeSheets({ { "Body", 3, "Geneva", 10, 0 } });
    // Five entries would need 4 + 5 * 376 = 1884 bytes, but the handle has 380.
    const int16_t count = 5;
    std::memcpy(*damaged, &count, 2);
    Replace("Stlx"_os, 128, damaged);
    const std::vector<uint8_t> before(*damaged, *damaged + TbHandleGetSize(damaged));
    // False here only means that no duplicate was found; the null set in the next check is what
    // shows the damage.
    EXPECT_FALSE(LoadStyleSheets());
    EXPECT_EQ(LoadedStyleSheets(), nullptr);
    EXPECT_FALSE(SaveStyleSheets(128));
    // The damaged set must not count as a missing one. If it did, the default would be added under
    // the same id 128 and replace the user's data.
    EXPECT_TRUE(sAdded.empty());
    EXPECT_EQ(std::vector<uint8_t>(*Stored(), *Stored() + TbHandleGetSize(Stored())), before);
    int16_t font, size;
    uint8_t face;
    // Without a loaded set the lookup returns null but still fills in the defaults, so a caller
    // that ignores the result gets font 1.
    EXPECT_EQ(GetStyleSheetFont(3, &font, &size, &face), nullptr);
    EXPECT_EQ(font, 1);
}

TEST_F(StyleSheets, TheCompanionFileOfTheProgramsFolderReplacesTheStructuresSet)
{
    Replace("Stlx"_os, 128, MakeSheets({ { "Body", 3, "Geneva", 10, 0 } }));
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("7q-styles-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string path = (folder / kStyleCompanionFile).string();
    TbResFileCreateByName(path);
    // Adding a resource goes to the current file, so the earlier current file is remembered here
    // and set again once the companion is written.
    const int16_t saved = TbResFileGetCurrent();
    const int16_t ref = TbResFileOpenByName(path);
    ASSERT_GE(ref, 0);
    TbResourceAdd(MakeSheets({ { "Shared", 9, "Helvetica", 18, 0 } }), "Stlx"_os, 128, PString(""));
    TbResFileClose(ref);
    TbResFileSetCurrent(saved);

    // Only the program's folder is looked in.
    ProgramEntry().programFolder = (folder / "elsewhere").string();
    LoadStyleSheets();
    EXPECT_EQ(StyleSheetNames(), std::vector<std::string> { "Body" });
    // Drops the set from the first load, so that the second load starts afresh with the folder now
    // set.
    ForgetStyleSheets();
    ProgramEntry().programFolder = folder.string();
    testing::internal::CaptureStderr();
    LoadStyleSheets();
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(StyleSheetNames(), std::vector<std::string> { "Shared" });
    // The first load added nothing, so this single entry is the companion's set going into the
    // structure under id 128.
    EXPECT_EQ(sAdded, std::vector<int16_t> { 128 });
    EXPECT_NE(told.find(kStyleCompanionFile), std::string::npos) << "the replacement is logged";
    std::filesystem::remove_all(folder);
}

TEST_F(StyleSheets, TheStoredBytesComeBackUnchangedThroughTheByteOrder)
{
    // As a structure stores it (big-endian): two entries, format word 1.
    Handle host = MakeSheets({ { "Body", 3, "Geneva", 10, 0 }, { "Title", 700, "Helvetica", 14, 1 } });
    std::vector<uint8_t> stored(*host, *host + TbHandleGetSize(host));
    ASSERT_TRUE(ConvertResourceToFileOrder(true, "Stlx"_os, int32_t(stored.size()), stored.data()));
    EXPECT_EQ(stored[0], 0);
    EXPECT_EQ(stored[1], 2) << "the count is stored big-endian";
    TbHandleDispose(host);
    Handle loaded = TbHandleNew(int32_t(stored.size()));
    std::memcpy(*loaded, stored.data(), stored.size());
    ASSERT_TRUE(ConvertResourceFromFileOrder(true, "Stlx"_os, int32_t(stored.size()), *loaded));
    Replace("Stlx"_os, 128, loaded);
    LoadStyleSheets();
    EXPECT_EQ(StyleSheetIdAt(1), 700);
    ASSERT_TRUE(SaveStyleSheets(128));
    std::vector<uint8_t> again(sWritten.begin(), sWritten.end());
    ASSERT_TRUE(ConvertResourceToFileOrder(true, "Stlx"_os, int32_t(again.size()), again.data()));
    // The font numbers are filled at load: the rest of the bytes are as they were.
    for (int entry = 0; entry < 2; ++entry) {
        // The font number's place in the block in use. With block 2 that is 4 + 36 + 136 + 64 =
        // 240 for the first entry and 616 for the second.
        const size_t number = 4 + 376 * entry + 36 + 68 * StyleSheetPlatformBlock() + 64;
        again[number] = stored[number];
        again[number + 1] = stored[number + 1];
    }
    EXPECT_EQ(again, stored);
}

TEST_F(StyleSheets, TheProgramsFormsOfABlockUseTheBlocksSetWhileTheyLoad)
{
    Replace("Stlx"_os, 128, MakeSheets({ { "Body", 3, "Geneva", 10, 0 } }));
    LoadStyleSheets();
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("7q-block-styles-" + std::to_string(::getpid()));
    std::filesystem::remove(file);
    TbResFileCreateByName(file.string());
    const int16_t saved = TbResFileGetCurrent();
    const int16_t ref = TbResFileOpenByName(file.string());
    ASSERT_GE(ref, 0);
    TbResourceAdd(MakeSheets({ { "Dialog", 1, "Helvetica", 9, 0 } }), "Stlx"_os, 3000, PString(""));
    {
        // The object switches the set for as long as it lives and its destructor puts the former
        // one back. Set 3000 serves block number 3005, so the two numbers need not be equal.
        StyleSheetsOfBlock block(3005);
        EXPECT_EQ(StyleSheetNames(), std::vector<std::string> { "Dialog" });
        StyleSheetsOfBlock none(9001);
        EXPECT_EQ(StyleSheetNames(), std::vector<std::string> { "Dialog" }) << "a block without a set keeps the one in use";
    }
    EXPECT_EQ(StyleSheetNames(), std::vector<std::string> { "Body" });
    // Closed only after the scope has ended, since the set in use inside it comes from this file.
    TbResFileClose(ref);
    TbResFileSetCurrent(saved);
    std::filesystem::remove(file);
}

TEST_F(StyleSheets, TheStylesDialogDuplicatesRenamesEditsAndSavesWithStateFive)
{
    ASSERT_NE(TbResourceGetByName("FO7Q"_os, PString("Styles").s), nullptr)
        << "the form is compiled into the program's resource file";
    Replace("Stlx"_os, 128, MakeSheets({ { "Body", 3, "Geneva", 10, 0 } }));
    // The script is shared by the tests, so leftovers are cleared first. Each step pushed is one
    // round of the dialog: the values entered, then the item clicked.
    DialogScript().Reset();
    DialogScript().Push(DialogScriptStep::Form("Styles", {}, "bDup7"));
    DialogScript().Push(DialogScriptStep::Form("Styles",
        { { "tStyles4", "Body\rHeading" }, { "vCurStyle", "2" }, { "tSize", "9 pt\r9\r18 pt\r9" }, { "tFace", "0\r0\r1\r0" } },
        "bApply1"));
    DialogScript().Push(DialogScriptStep::Form("Styles", {}, "bOK"));
    // StartFormRuntime may change the service table, so the whole table is saved and put back
    // after the dialog has run.
    const FormServices saved = TheFormServices();
    StartFormRuntime();
    TheFormServices().RunStylesDialog();
    StopFormRuntime();
    TheFormServices() = saved;
    EXPECT_TRUE(StyleSheetsChanged());
    const DialogVariables& shown = DialogScript().LastFormVariables();
    EXPECT_EQ(shown.at("tPlatform17"), "Mac OS9\rMac OSX\rWindows 98/2000\rWindows XP");
    EXPECT_EQ(shown.at("tFaceName").substr(0, 5), "Plain") << "item 6 of list 51 first";
    EXPECT_EQ(shown.at("tSize"), "9 pt\r9 pt\r18 pt\r9 pt") << "sizes in points, read back by their digits";
    ASSERT_EQ(sWritten.size(), 4u + 2 * 376u) << "saved at once";
    EXPECT_EQ(WrittenWord(0), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(WrittenWord(4 + 376 * i + 34), 5) << "state word of entry " << i;
    EXPECT_EQ(StyleSheetNames(), (std::vector<std::string> { "Body", "Heading" }));
    EXPECT_NE(StyleSheetIdAt(1), 3) << "the duplicate has an id of its own";
    int16_t font, size;
    uint8_t face;
    ASSERT_NE(GetStyleSheetFont(StyleSheetIdAt(1), &font, &size, &face), nullptr);
    EXPECT_EQ(size, 18) << "the third platform line is the block in use (Windows 98/2000)";
    EXPECT_EQ(face, 1);
    // vCurStyle was "2" when the values were applied, so only the duplicate may change and the
    // first style keeps its 10 points.
    ASSERT_NE(GetStyleSheetFont(3, &font, &size, &face), nullptr);
    EXPECT_EQ(size, 10) << "the first style is as it was";

    // Cancelled, the set is as it was before the dialog.
    sWritten.clear();
    // The deletion is a round of its own before the cancel, so this checks that a change already
    // made to the set is undone.
    DialogScript().Push(DialogScriptStep::Form("Styles", {}, "bDel6"));
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
    EditStyleSheets();
    EXPECT_TRUE(sWritten.empty());
    EXPECT_EQ(StyleSheetNames(), (std::vector<std::string> { "Body", "Heading" }));
    DialogScript().Reset();
}

// The font pop-up offers the platform's fonts (the two marked ones and the installed
// fonts on the Mac lines, list 805 on the others) and sets the shown platform's font,
// a marked one as its mark.
TEST_F(StyleSheets, TheFontPopUpOffersThePlatformsFontsAndSetsTheShownPlatform)
{
    // The argument is a block number, not a line of the platform list: blocks 2 and 4 give the
    // Windows fonts, 0 and 3 the Mac ones.
    const std::vector<std::string> windows = FillStyleFontMenu(2), mac = FillStyleFontMenu(0);
    ASSERT_FALSE(windows.empty()) << "list 805 is shipped";
    EXPECT_EQ(windows.front(), "DejaVu Sans");
    EXPECT_EQ(FillStyleFontMenu(4), windows);
    ASSERT_GT(mac.size(), 2u) << "the marked fonts of list 808, then the installed ones";
    EXPECT_EQ(mac[0], "System font");
    EXPECT_EQ(mac[1], "Application font");
    EXPECT_NE(std::find(mac.begin(), mac.end(), TbFontTable().front().name), mac.end());
    EXPECT_EQ(FillStyleFontMenu(3), mac);

    Replace("Stlx"_os, 128, MakeSheets({ { "Body", 3, "Geneva", 10, 0 } }));
    DialogScript().Reset();
    DialogScript().Push(DialogScriptStep::Form("Styles", { { "vCurPlatform", "3" }, { "tFont9", "DejaVu Serif" } }, "tFont9"));
    DialogScript().Push(DialogScriptStep::Form("Styles", { { "vCurPlatform", "1" } }, "vCurPlatform"));
    DialogScript().Push(DialogScriptStep::Form("Styles", { { "tFont9", "System font" } }, "tFont9"));
    DialogScript().Push(DialogScriptStep::Form("Styles", {}, "bOK"));
    EditStyleSheets();
    // Round n holds what the dialog showed before step n acted, so the effect of a step is looked
    // for one round later: the font chosen in step 0 appears in rounds[1].
    const std::vector<DialogVariables>& rounds = DialogScript().FormRounds();
    ASSERT_EQ(rounds.size(), 4u);
    EXPECT_EQ(SplitDialogArray(rounds[1].at("tFont9.choices")), windows);
    EXPECT_EQ(SplitDialogArray(rounds[1].at("tFont"))[2], "DejaVu Serif");
    EXPECT_EQ(SplitDialogArray(rounds[2].at("tFont9.choices")), mac);
    EXPECT_EQ(rounds[0].at("tFont9"), "Geneva") << "the font of the platform shown first (the block in use)";
    EXPECT_EQ(rounds[2].at("tFont9"), "") << "the Mac OS9 line's own font (none)";
    EXPECT_EQ(SplitDialogArray(rounds[3].at("tFont"))[0], "System font");
    ASSERT_EQ(sWritten.size(), 4u + 376u);
    // The mark stands where a font name's length byte would be, at 4 + 36 = 40 for block 0. The
    // cast matters because where char is signed 254 would read as -2.
    EXPECT_EQ(uint8_t(sWritten[4 + 36]), 254) << "the system font is stored as its mark";
    EXPECT_EQ(std::string(&sWritten[4 + 36 + 68 * 2 + 1], size_t(sWritten[4 + 36 + 68 * 2])), "DejaVu Serif");
    DialogScript().Reset();
}

TEST_F(StyleSheets, TheDialogsActionsGoToTheStyleSheetPane)
{
    Replace("Stlx"_os, 128, MakeSheets({ { "Body", 3, "Geneva", 10, 0 }, { "Title", 7, "Geneva", 14, 0 } }));
    const StyleSheetPaneServices saved = TheStyleSheetPaneServices();
    std::vector<std::string> log;
    // Each wrapper logs its call and passes it on to the saved copy. Calling through the live
    // table instead would call the wrapper again without end.
    StyleSheetPaneServices& pane = TheStyleSheetPaneServices();
    pane.RefreshFromList = [&](Handle h, const std::vector<std::string>& names) {
        log.push_back("refresh " + std::to_string(names.size()));
        saved.RefreshFromList(h, names);
    };
    pane.Select = [&](Handle h, int32_t index) {
        log.push_back("select " + std::to_string(index));
        return saved.Select(h, index);
    };
    pane.Add = [&](Handle h, int32_t current) {
        log.push_back("add " + std::to_string(current));
        return saved.Add(h, current);
    };
    pane.Duplicate = [&](Handle h, int32_t current) {
        log.push_back("duplicate " + std::to_string(current));
        return saved.Duplicate(h, current);
    };
    pane.ChangePlatform = [&](int32_t item) {
        log.push_back("platform " + std::to_string(item));
        return saved.ChangePlatform(item);
    };
    DialogScript().Reset();
    DialogScript().Push(DialogScriptStep::Form("Styles", { { "vCurStyle", "2" } }, "tStyles4"));
    DialogScript().Push(DialogScriptStep::Form("Styles", { { "vCurPlatform", "2" } }, "tPlatform17"));
    DialogScript().Push(DialogScriptStep::Form("Styles", {}, "bAdd5"));
    DialogScript().Push(DialogScriptStep::Form("Styles", { { "tStyles4", "Body\rTitle\rNotes" } }, "bDup7"));
    DialogScript().Push(DialogScriptStep::Form("Styles", {}, "bOK"));
    EditStyleSheets();
    // The wrappers refer to this function's log and saved table, so they must be out of the global
    // table before the function returns.
    TheStyleSheetPaneServices() = saved;
    DialogScript().Reset();
    // Selecting a style does not take the list's names first; every other step does.
    const std::vector<std::string> expected = { "select 1", "refresh 2", "select 1", "platform 2", "refresh 2",
        "select 1", "add 1", "refresh 3", "select 2", "duplicate 2", "refresh 4", "select 3" };
    // Indexes count from 0 and vCurStyle from 1, so "2" is logged as select 1. The duplicate step,
    // for example, takes over the three names (refresh 3), selects the added style (select 2) and
    // then copies it (duplicate 2). OK also refreshes and selects before it ends.
    EXPECT_EQ(log, expected);
    EXPECT_EQ(StyleSheetNames(), (std::vector<std::string> { "Body", "Title", "Notes", "Notes" }));
    EXPECT_EQ(StylePanePlatformBlock(2), 3) << "Mac OSX shows block 3";
    EXPECT_EQ(StylePanePlatformBlock(3), 2);
    EXPECT_EQ(StylePanePlatformBlock(9), StyleSheetPlatformBlock()) << "outside the list: the block in use";
}

// With one style left Delete does nothing; a new style after one numbered -2 (a
// marker, no id) gets 0 and the shipped name.
TEST_F(StyleSheets, TheLastStyleStaysAndANewOneAfterAMarkerGetsZero)
{
    Replace("Stlx"_os, 128, MakeSheets({ { "Only", -2, "Geneva", 10, 0 } }));
    LoadStyleSheets();
    EXPECT_EQ(AvailableStyleSheets(LoadedStyleSheets()), 1);
    DialogScript().Reset();
    DialogScript().Push(DialogScriptStep::Form("Styles", {}, "bDel6"));
    DialogScript().Push(DialogScriptStep::Form("Styles", {}, "bNew5"));
    DialogScript().Push(DialogScriptStep::Form("Styles", {}, "bOK"));
    EditStyleSheets();
    // Nothing pending shows that the dialog took all three steps, so the refused Delete did not
    // end it early.
    EXPECT_EQ(DialogScript().Pending(), 0u);
    DialogScript().Reset();
    EXPECT_EQ(StyleSheetNames(), (std::vector<std::string> { "Only", "New style" }));
    EXPECT_EQ(StyleSheetIdAt(1), 0);
    // With two, Delete takes the current one.
    DialogScript().Push(DialogScriptStep::Form("Styles", { { "vCurStyle", "1" } }, "bDel6"));
    DialogScript().Push(DialogScriptStep::Form("Styles", {}, "bOK"));
    EditStyleSheets();
    DialogScript().Reset();
    EXPECT_EQ(StyleSheetNames(), (std::vector<std::string> { "New style" }));
}

// A font marked 254 or 253 shows as the marker list's item of its platform and is
// stored back as the mark when that item is chosen; a named font stays a name.
TEST_F(StyleSheets, MarkedFontsShowAndStoreAsTheirMarkerItems)
{
    Handle sheets = MakeSheets({ { "Body", 3, "Geneva", 10, 0 } });
    uint8_t* block0 = reinterpret_cast<uint8_t*>(*sheets) + kStyleSheetHeader + 36;
    // Clears the whole 64-byte name field, then puts the mark in its length byte. Code that took
    // 254 for a length would run far past the field.
    std::memset(block0, 0, 64);
    block0[0] = 254;
    Replace("Stlx"_os, 128, sheets);
    DialogScript().Reset();
    DialogScript().Push(DialogScriptStep::Form("Styles",
        { { "tFont", "System font\rApplication font\rGeneva\rTahoma" } }, "bApply1"));
    DialogScript().Push(DialogScriptStep::Form("Styles", {}, "bOK"));
    EditStyleSheets();
    ASSERT_FALSE(DialogScript().FormRounds().empty());
    const std::string shown = DialogScript().FormRounds()[0].at("tFont");
    DialogScript().Reset();
    EXPECT_EQ(shown.substr(0, 12), "System font\r") << "block 0's mark, not 63 bytes of what follows it";
    ASSERT_EQ(sWritten.size(), 4u + 376u);
    auto blockByte = [](int block, int at) { return uint8_t(sWritten[size_t(4 + 36 + 68 * block + at)]); };
    EXPECT_EQ(blockByte(0, 0), 254) << "Mac OS9";
    EXPECT_EQ(blockByte(3, 0), 253) << "Mac OSX chose the second item";
    // 6 is the length byte of "Geneva", and of "Tahoma" in the next check; a mark would show as
    // 253 or 254.
    EXPECT_EQ(blockByte(2, 0), 6) << "Windows 98/2000 keeps the name Geneva";
    EXPECT_EQ(blockByte(4, 0), 6);
    EXPECT_EQ(std::string(&sWritten[size_t(4 + 36 + 68 * 4 + 1)], 6), "Tahoma");
}

TEST_F(StyleSheets, TheTrailingNumberOfANameIsReadBackwards)
{
    struct Case {
        const char* name;
        int32_t value, power;
    };
    // The value is built from the last digit back, and power ends at 10 to the number of digits:
    // "tPlatform17" gives 7, then 7 + 1 * 10 = 17 with power 100. With no digit at the end, as in
    // "vCurStyle" or an empty name, power stays 1.
    const Case cases[] = { { "tStyles4", 4, 10 }, { "bDup7", 7, 10 }, { "tPlatform17", 17, 100 },
        { "vCurStyle", 0, 1 }, { "", 0, 1 }, { "42", 42, 100 } };
    for (const Case& c : cases) {
        int32_t power = -1;
        EXPECT_EQ(TrailingNumber(PString(c.name), &power), c.value) << c.name;
        EXPECT_EQ(power, c.power) << c.name;
    }
}

} // namespace
