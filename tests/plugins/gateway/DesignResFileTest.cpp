/*
 * Drives VDesignResFile over two resource files created on disk by the fixture: the structure's
 * file and its companion. Neither is handed to the object; the fixture places them in the resource
 * manager and the database context, and the tests expect the object to find them there. That state
 * therefore has to be in place before a VDesignResFile is constructed, which is why tests that
 * reopen or remove the structure build a new object afterwards. Some checks also go through the
 * plug-in gateway, to compare what a plug-in sees with what the design file sees.
 */
#include "framework/files/VDesignResFile.h"

#include "app/EngineDispatch.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/database/StructureCreation.h"
#include "framework/core/VArrayValue.h"
#include "framework/core/VEngine.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/PluginResourceFiles.h"
#include "tests/storage/PseudoResTestSupport.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using pseudotest::BytesOf;
using pseudotest::HandleOf;

// The one resource type used by the tests below, so a count for it covers exactly what the running
// test added.
constexpr ResType kType = "LIST"_os;

// The structure's files as the program opens them, reached through the installed
// gateway as the framework reaches them.
class DesignResFileTest : public pseudotest::StorageFixture {
protected:
    void SetUp() override
    {
        StorageFixture::SetUp();
        InstallPluginGateway();
        // Remembers whether the engine is made here: TearDown destroys that one and leaves an
        // engine that was already running alone.
        fMadeEngine = gEngine == nullptr;
        if (fMadeEngine)
            CreateEngine(HostPluginDispatcher);
        fPath = PathOf("Base.7QR");
        fRef = PseudoCreateResFileByPath(fPath.c_str(), "BAS5"_os, "7Q06"_os);
        ASSERT_GT(fRef, 0);
        // The structure is set as the manager's own entry for the file, looked up from the
        // reference number. The entry belongs to one opening of the file, so it has to be looked
        // up again after a reopen.
        PseudoSetStructureResFile(PseudoResManager()->FindFileByRefNum(fRef));
        TbResFileCreateByName(PathOf("Base.RSR"));
        fCompanion = TbResFileOpenByName(PathOf("Base.RSR"));
        ASSERT_GT(fCompanion, 0);
        fSavedCompanion = TheDatabaseContext().resourcesRef;
        // The companion's number is shared state outside the fixture, so the old value is kept
        // first and TearDown puts it back.
        TheDatabaseContext().resourcesRef = fCompanion;
    }
    void TearDown() override
    {
        TheDatabaseContext().resourcesRef = fSavedCompanion;
        // GoogleTest runs TearDown even when an assertion in SetUp has failed. fCompanion is still
        // -1 if the companion was never opened, and then there is nothing to close.
        if (fCompanion > 0)
            TbResFileClose(fCompanion);
        PseudoSetStructureResFile(nullptr);
        if (fMadeEngine)
            DestroyEngine();
        ReleasePluginGateway();
        StorageFixture::TearDown();
    }
    // A protected entry: the design file sees it, a plug-in does not.
    void AddProtected(int16_t id)
    {
        // The add call below takes no file and works on the current one. The companion was opened
        // after the structure's file, so the structure's file is made current first.
        PseudoUseResFile(fRef);
        Handle h = HandleOf({9, 9});
        ASSERT_EQ(noErr, PseudoAddResource(h, kType, id));
        // Protection is set on the handle after it has become a resource; the add has to come
        // first.
        ASSERT_EQ(noErr, PseudoProtectResource(h));
    }
    std::string fPath;
    int16_t fRef = -1;
    int16_t fCompanion = -1;
    int16_t fSavedCompanion = -1;
    bool fMadeEngine = false;
};

TEST_F(DesignResFileTest, TheStructuresFilesAreTakenFromTheEngineAndNotOwned)
{
    VDesignResFile file;
    // No reference number was passed to the constructor, so both values can only have come from
    // the state made in SetUp.
    EXPECT_EQ(fRef, file.GetRefNum());
    EXPECT_EQ(fCompanion, file.GetSecondRefNum());
    EXPECT_TRUE(file.IsOpen());
    EXPECT_FALSE(file.IsOwned());
}

TEST_F(DesignResFileTest, AddWithMinusOneTakesTheEnginesIdAndSaveWritesTheFile)
{
    {
        VDesignResFile file;
        VStr<255> name;
        // A Pascal string: the length byte 4, then the four characters.
        name.FromMacPString(reinterpret_cast<const uint8_t*>("\x04" "Menu"));
        const uint8_t data[] = {1, 2, 3};
        const int16_t id = file.AddResource(kType, -1, &name, data, 3);
        ASSERT_GT(id, 0) << "a free id the engine chose";
        // The name was stored as "Menu" and is looked up as "menu": the search ignores case, while
        // the stored spelling is kept, as the next check shows.
        EXPECT_EQ(id, file.GetIDByNameC(kType, "menu"));
        VStr<255> back;
        file.GetResourceName(back, kType, id);
        EXPECT_TRUE(back.EqualsCString("Menu")) << "the name is set";
        EXPECT_EQ(3, file.GetResourceSize(kType, id));
        const uint8_t second[] = {4};
        EXPECT_EQ(42, file.AddResource(kType, 42, nullptr, second, 1));
        // Saved inside the inner scope, so this object is gone before its file is closed
        // underneath it.
        EXPECT_EQ(0, file.Save());
    }
    // The next open of the file reads what was saved.
    ASSERT_EQ(noErr, PseudoCloseResFile(fRef, false));
    fRef = PseudoOpenResFileByPath(fPath.c_str());
    ASSERT_GT(fRef, 0);
    // The reopened file has a new entry in the manager. Without this line the structure would
    // still be the entry of the closed file.
    PseudoSetStructureResFile(PseudoResManager()->FindFileByRefNum(fRef));
    VDesignResFile reopened;
    // Two resources: the one with the engine's id and the one added as 42.
    EXPECT_EQ(2, reopened.CountResources(kType));
    EXPECT_EQ((std::vector<uint8_t>{4}), BytesOf(reopened.GetResource(kType, 42)));
    // The array of ids belongs to the caller, so it is held in a unique_ptr.
    std::unique_ptr<VArrayWord> ids(reopened.GetIDs(kType));
    ASSERT_NE(nullptr, ids);
    EXPECT_EQ(2, ids->GetCount());
    EXPECT_TRUE(reopened.RemoveAllOfType(kType));
    EXPECT_EQ(0, reopened.CountResources(kType));
}

TEST_F(DesignResFileTest, ProtectedEntriesAreSeenByTheDesignFileOnly)
{
    AddProtected(7);
    VDesignResFile file;
    EXPECT_EQ(1, file.CountResources(kType));
    EXPECT_EQ((std::vector<uint8_t>{9, 9}), BytesOf(file.GetResource(kType, 7)));

    PluginParamBlock b;
    // The plug-in side names the file by its reference number in the table field and the type at
    // kPbArg1, and reads the count at kPbArg3.
    b.SetInt16(kPbTable, fRef);
    b.Set<uint32_t>(kPbArg1, kType);
    GatewayDispatch(kApiCountResources, b);
    EXPECT_EQ(0, b.GetInt32(kPbArg3)) << "a plug-in's count leaves it out";
    // The block is used again: file and type are still in it, and the id 7 is added for the get
    // request.
    b.SetInt32(kPbArg2, 7);
    EXPECT_EQ(kPseudoResNotFoundErr, GatewayDispatch(kApiGetResource, b));
}

TEST_F(DesignResFileTest, HandlesLoadedForACallerAreListedOnceAndLeaveWithTheirRelease)
{
    VDesignResFile file;
    const uint8_t data[] = {5, 6};
    const int16_t id = file.AddResource(kType, 3, nullptr, data, 2);
    ASSERT_EQ(3, id);

    Handle plain = file.GetResource(kType, id);
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(0, file.CountLoadedHandles()) << "no place for the flag: not listed";

    // Starts at 7 so that the 0 expected below proves the call wrote the flag.
    uint8_t loaded = 7;
    Handle h = file.GetResource(kType, id, &loaded);
    EXPECT_EQ(0, loaded) << "the caller always hears \"not loaded\"";
    EXPECT_EQ(1, file.CountLoadedHandles());
    file.GetResource(kType, id, &loaded);
    EXPECT_EQ(1, file.CountLoadedHandles()) << "once";

    // Has-resource gets the resource and releases it again: the same handle leaves
    // the list.
    EXPECT_FALSE(file.HasResource(kType, 99));
    EXPECT_EQ(1, file.CountLoadedHandles());
    EXPECT_TRUE(file.HasResource(kType, id));
    EXPECT_EQ(0, file.CountLoadedHandles());
    // Puts the handle back on the list, which the presence check above emptied, so that the
    // release by type and id has something to remove.
    file.GetResource(kType, id, &loaded);

    file.ReleaseResource(kType, id);
    EXPECT_EQ(0, file.CountLoadedHandles()) << "released by type and id";
    file.GetResource(kType, id, &loaded);
    // h comes from the first flagged load, yet it clears the entry made by the load just above.
    // This works because loading the same resource again gives the same handle.
    file.ReleaseHandle(h);
    EXPECT_EQ(0, file.CountLoadedHandles()) << "released by handle";
}

TEST_F(DesignResFileTest, AccessNestsAndAnEmptyStackChangesNothing)
{
    // Creating a file also makes it the current one, as the next line checks. The test so starts
    // with a file other than the structure's as current, and a wrong restore would show.
    const int16_t other = PseudoCreateResFileByPath(PathOf("Other.7QR").c_str(), "BAS5"_os, "7Q06"_os);
    ASSERT_EQ(other, PseudoCurResFile());
    VDesignResFile file;
    file.EndAccess();
    EXPECT_EQ(other, PseudoCurResFile()) << "nothing to end";
    file.BeginAccess();
    EXPECT_EQ(fRef, PseudoCurResFile());
    // The second level saves the structure's file as the one to return to. The first end therefore
    // stays on fRef, and the second goes back to the other file and to depth 0.
    file.BeginAccess();
    EXPECT_EQ(2, file.AccessDepth());
    file.EndAccess();
    EXPECT_EQ(fRef, PseudoCurResFile());
    file.EndAccess();
    EXPECT_EQ(other, PseudoCurResFile());
    EXPECT_EQ(0, file.AccessDepth());
    PseudoCloseResFile(other, false);
}

TEST_F(DesignResFileTest, WithoutAStructureEveryOperationAnswersEmpty)
{
    // Takes the structure away before the object is made; the companion's number stays set, so the
    // answers below depend on the structure's file alone.
    PseudoSetStructureResFile(nullptr);
    VDesignResFile file;
    EXPECT_EQ(-1, file.GetRefNum());
    EXPECT_FALSE(file.IsOpen());
    const uint8_t data[] = {1};
    // Each kind of result has its own empty value: -1 for an id, an error code for the save, null
    // for handles and lists, 0 for counts.
    EXPECT_EQ(-1, file.AddResource(kType, -1, nullptr, data, 1));
    EXPECT_EQ(kDesignResNoFileErr, file.Save());
    EXPECT_EQ(nullptr, file.GetResource(kType, 1));
    EXPECT_EQ(0, file.CountResources(kType));
    EXPECT_EQ(nullptr, file.GetTypes());
}

} // namespace

namespace {

TEST_F(DesignResFileTest, TablesAndFieldsAreBuiltInTheStructureThroughTheFile)
{
    // The file made in SetUp has no structure resources yet; they are laid down before a table can
    // be added.
    ASSERT_TRUE(CreateStructureResources(fRef));
    VDesignResFile file;
    VStr<40> items, name;
    items.FromAnsiCString("Items");
    name.FromAnsiCString("Name");
    int16_t table = 0, field = 0;
    ASSERT_EQ(0, file.Call349(0, 1, items, 0, 0, &table));
    EXPECT_EQ(1, table);
    ASSERT_EQ(0, file.Call350(name, 0, table, 0, 20, 0, &field));
    EXPECT_EQ(1, field);
    // Table 1 is the only one made here, so 7 names no table.
    EXPECT_EQ(kApiErrBadTable, file.Call350(name, 0, 7, 0, 20, 0, &field));
    // field still held 1 from the call before; the 0 shows that a refused call clears its output.
    EXPECT_EQ(0, field);
    EXPECT_EQ(0, file.Call352());
}

} // namespace
