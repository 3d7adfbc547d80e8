/*
 * Runs resource files stored on disk through their whole life: opening a companion file, adding,
 * reading, changing and removing resources, closing and opening again. A file object saves its
 * changes when it is destroyed, so tests close it with a scope or reset() before they look at the
 * result on disk. The toolbox underneath keeps one current file for the process, and calls made
 * through an object have to leave that setting as they found it. Later tests cover the read-only
 * module form, the flipper that data passes through, and the string list an object keeps between
 * calls.
 */
#include "framework/files/VMacResFile.h"

#include "framework/core/VArrayValue.h"
#include "framework/files/VFile.h"
#include "framework/files/VWinResFile.h"
#include "toolbox/Memory.h"

#include "tests/framework/files/ResourceTestSupport.h"

#include <filesystem>
#include <memory>

namespace {

class MacResFile : public ResourceTest {
protected:
    // Returned by pointer so that a test can choose when the file closes. With create false, a
    // missing companion stays missing.
    std::unique_ptr<VMacResFile> Open(const std::string& name, bool create = true)
    {
        return std::make_unique<VMacResFile>(VAnsiStr<255>(PathOf(name).c_str()), create);
    }
    // The length comes from the string, so data may contain zero bytes. The result is the id in
    // use, or -1 on failure.
    static int16_t Add(VMacResFile& file, ResType type, int16_t id, const std::string& data)
    {
        return file.AddResource(type, id, nullptr, data.data(), int32_t(data.size()));
    }
    static std::string DataOf(VMacResFile& file, ResType type, int16_t id)
    {
        Handle h = file.GetResource(type, id);
        if (h == nullptr)
            return "<none>";
        Ptr p = file.LockResource(h);
        std::string data(p, size_t(file.GetHandleSize(h)));
        file.UnlockResource(h);
        file.ReleaseHandle(h);
        return data;
    }
};

TEST(MacResFileCompanion, ExtensionOfUpToThreeCharactersGivesWayToRsr)
{
    // An extension of one to three characters is replaced, a longer one is kept and added to. Only
    // a dot after the last slash counts: "/data.d/file" keeps its folder name and gains ".RSR".
    const struct {
        const char* path;
        const char* companion;
    } cases[] = {
        {"/data/base.dat", "/data/base.RSR"},
        {"/data/readme", "/data/readme.RSR"},
        {"/data.d/file", "/data.d/file.RSR"},
        {"/data/a.b", "/data/a.RSR"},
        {"/data/name.text", "/data/name.text.RSR"}, // four characters: no extension
        {"/data/x.y/z", "/data/x.y/z.RSR"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VMacResFile::CompanionPath(c.path), c.companion) << c.path;
}

TEST_F(MacResFile, OpensTheCompanionAndKeepsWhatWasAdded)
{
    {
        // Nothing calls Save here. The end of the scope closes the file, and that has to write the
        // added resource.
        auto file = Open("base.dat");
        ASSERT_TRUE(file->IsOpen());
        EXPECT_EQ(Add(*file, "DATA"_os, 7, "seven"), 7);
    }
    EXPECT_TRUE(std::filesystem::exists(PathOf("base.RSR")));
    // The name passed in serves only to form the companion's name; no file of that name is made.
    EXPECT_FALSE(std::filesystem::exists(PathOf("base.dat")));
    auto again = Open("base.dat", false);
    ASSERT_TRUE(again->IsOpen());
    EXPECT_EQ(DataOf(*again, "DATA"_os, 7), "seven");

    // Through a VFile as well.
    VFile path(VAnsiStr<255>(PathOf("base.dat").c_str()));
    VMacResFile byFile(path, false);
    EXPECT_TRUE(byFile.IsOpen());
    EXPECT_EQ(byFile.CountResources("DATA"_os), 1);
}

TEST_F(MacResFile, AFileThatCouldNotBeOpenedAnswersNothing)
{
    auto file = Open("missing.dat", false);
    EXPECT_FALSE(file->IsOpen());
    // Each call has its own way to say that no file is open: an error code, a null pointer, -1 or
    // a count of 0.
    EXPECT_EQ(file->Save(), 401);
    EXPECT_EQ(file->GetResource("DATA"_os, 1), nullptr);
    EXPECT_EQ(Add(*file, "DATA"_os, 1, "x"), -1);
    EXPECT_EQ(file->GetTypes(), nullptr);
    EXPECT_EQ(file->CountResources("DATA"_os), 0);
    // Filled beforehand, so that an empty name afterwards proves the call cleared it and did not
    // just leave it alone.
    VStr<255> name("junk");
    file->GetResourceName(name, "DATA"_os, 1);
    EXPECT_EQ(name.GetLength(), 0);
    EXPECT_FALSE(std::filesystem::exists(PathOf("missing.RSR")));
}

TEST_F(MacResFile, AddingAnExistingIdReplacesItAndMinusOnePicksAFreeOne)
{
    auto file = Open("add.dat");
    ASSERT_EQ(Add(*file, "DATA"_os, 128, "old"), 128);
    // The id stays 128 and the count stays 1, so the old data is replaced and not joined by a
    // second resource.
    EXPECT_EQ(Add(*file, "DATA"_os, 128, "new data"), 128);
    EXPECT_EQ(file->CountResources("DATA"_os), 1);
    EXPECT_EQ(DataOf(*file, "DATA"_os, 128), "new data");
    const int16_t fresh = Add(*file, "DATA"_os, -1, "fresh");
    EXPECT_NE(fresh, -1);
    EXPECT_NE(fresh, 128);
    EXPECT_EQ(DataOf(*file, "DATA"_os, fresh), "fresh");

    // The lists are handed over to the caller, who must delete them; unique_ptr does that here.
    std::unique_ptr<VArrayWord> ids(file->GetIDs("DATA"_os));
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(ids->GetCount(), 2);
    std::unique_ptr<VArrayLong> types(file->GetTypes());
    ASSERT_NE(types, nullptr);
    ASSERT_EQ(types->GetCount(), 1);
    EXPECT_EQ(uint32_t(types->GetLong(1)), "DATA"_os);
}

TEST_F(MacResFile, NamesAndSizesComeFromTheMap)
{
    auto file = Open("names.dat");
    VAnsiStr<255> name("Greeting");
    // The explicit length of 5 leaves the literal's closing zero out of the resource.
    ASSERT_EQ(file->AddResource("TEXT"_os, 5, &name, "hello", 5), 5);
    EXPECT_EQ(file->GetIDByName("TEXT"_os, name), 5);
    EXPECT_EQ(file->GetIDByNameC("TEXT"_os, "Greeting"), 5);
    EXPECT_EQ(file->GetIDByNameP("TEXT"_os, PStr("Greeting")), 5);
    EXPECT_EQ(file->GetIDByNameC("TEXT"_os, "Other"), -1);
    EXPECT_EQ(file->GetResourceSize("TEXT"_os, 5), 5);
    EXPECT_EQ(file->GetIndexedID("TEXT"_os, 1), 5);
    // Indexes start at 1, so with a single resource 2 is already past the end and gives -1.
    EXPECT_EQ(file->GetIndexedID("TEXT"_os, 2), -1);

    file->SetResourceName("TEXT"_os, 5, VAnsiStr<255>("Renamed"));
    VStr<255> out;
    file->GetResourceName(out, "TEXT"_os, 5);
    EXPECT_EQ(TextOf(out), "Renamed");
    std::unique_ptr<VArrayString> names(file->GetNames("TEXT"_os));
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(TextOf(*names->StringAt(1)), "Renamed");
}

TEST_F(MacResFile, ReleasingAChangedResourceKeepsItLoaded)
{
    auto file = Open("changed.dat");
    ASSERT_EQ(Add(*file, "DATA"_os, 1, "abc"), 1);
    // Saving first makes the resource unchanged, so what follows is due to the resize alone.
    ASSERT_EQ(file->Save(), 0);
    Handle h = file->GetResource("DATA"_os, 1);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(file->SetHandleSize(h, 5));
    // The handle must have grown from 3 to 5 bytes before this copy, and it is locked for as long
    // as the pointer is used.
    std::memcpy(file->LockResource(h), "abcde", 5);
    file->UnlockResource(h);
    file->ReleaseHandle(h);
    // Reading through h after its release is allowed here just because the resource is changed:
    // its data has to stay until it is saved.
    EXPECT_TRUE(TbHandleIsValid(h));
    EXPECT_EQ(std::string(*h, 5), "abcde");
    EXPECT_EQ(file->Save(), 0);
    // The first object must be closed before the file is opened again, so that the data is read
    // from disk.
    file.reset();
    EXPECT_EQ(DataOf(*Open("changed.dat", false), "DATA"_os, 1), "abcde");
}

TEST_F(MacResFile, DetachedDataBelongsToTheCaller)
{
    auto file = Open("detach.dat");
    ASSERT_EQ(Add(*file, "DATA"_os, 1, "mine"), 1);
    Handle h = file->GetResource("DATA"_os, 1);
    // After detaching, the caller has to dispose of the handle. The file still has the resource
    // and loads it afresh for the next request.
    Handle own = file->DetachResource(h);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(std::string(*own, 4), "mine");
    gMemoryMgr->DisposeHandle(own);
    EXPECT_EQ(DataOf(*file, "DATA"_os, 1), "mine");
}

TEST_F(MacResFile, AccessNestsAndCallsRestoreTheCurrentFile)
{
    auto a = Open("a.dat");
    auto b = Open("b.dat");
    ASSERT_TRUE(a->IsOpen() && b->IsOpen());
    // b is made current first, so the expected sequence is b, then a, then b inside a, and back
    // through a to b. Each EndAccess must restore what its own BeginAccess replaced.
    TbResFileSetCurrent(b->GetReferenceNumber());
    a->BeginAccess();
    EXPECT_EQ(TbResFileGetCurrent(), a->GetReferenceNumber());
    b->BeginAccess();
    EXPECT_EQ(TbResFileGetCurrent(), b->GetReferenceNumber());
    b->EndAccess();
    EXPECT_EQ(TbResFileGetCurrent(), a->GetReferenceNumber());
    a->EndAccess();
    EXPECT_EQ(TbResFileGetCurrent(), b->GetReferenceNumber());
    a->EndAccess(); // nothing left to pop
    EXPECT_EQ(TbResFileGetCurrent(), b->GetReferenceNumber());

    // A single call through a makes a current for its own duration and then gives b back.
    EXPECT_EQ(Add(*a, "DATA"_os, 1, "in a"), 1);
    EXPECT_EQ(TbResFileGetCurrent(), b->GetReferenceNumber());
    EXPECT_EQ(b->GetResource("DATA"_os, 1), nullptr); // b alone is searched
    EXPECT_EQ(TbResFileGetCurrent(), b->GetReferenceNumber());
}

// Searching the chain finds another file's resources, but changes made through
// this file never take one away from the other file.
TEST_F(MacResFile, ChangesThroughTheChainStayInThisFile)
{
    auto lower = Open("lower.dat");
    ASSERT_EQ(Add(*lower, "DATA"_os, 9, "lower"), 9);
    auto upper = Open("upper.dat");
    // upper has no 'DATA' of its own, so the next read goes on to lower, which was opened before
    // it.
    upper->SetSearchChain(true);
    EXPECT_EQ(DataOf(*upper, "DATA"_os, 9), "lower");
    // The two removals answer differently when this file has nothing to remove: false for a single
    // id, true for a whole type.
    EXPECT_FALSE(upper->RemoveResource("DATA"_os, 9));
    EXPECT_TRUE(upper->RemoveAllOfType("DATA"_os));
    // The id is taken in lower but free in upper, so it is used as asked. From then on upper finds
    // its own resource first.
    EXPECT_EQ(Add(*upper, "DATA"_os, 9, "upper"), 9);
    EXPECT_EQ(DataOf(*upper, "DATA"_os, 9), "upper");
    EXPECT_EQ(DataOf(*lower, "DATA"_os, 9), "lower");
}

TEST_F(MacResFile, ReferenceNumberFormIsNotClosedAtTheEnd)
{
    auto owner = Open("shared.dat");
    const int16_t refNum = owner->GetReferenceNumber();
    {
        // An object made from a reference number borrows the open file. When view goes away, owner
        // must still be able to read through the same number.
        VMacResFile view(refNum);
        EXPECT_EQ(Add(view, "DATA"_os, 3, "via view"), 3);
    }
    EXPECT_EQ(DataOf(*owner, "DATA"_os, 3), "via view");
    VMacResFile switching(refNum);
    // Switching to no file lets go of the number without closing the file behind it.
    switching.SetReferenceNumber(kTbResNoFile);
    EXPECT_FALSE(switching.IsOpen());
    EXPECT_EQ(DataOf(*owner, "DATA"_os, 3), "via view");
}

// Filled by the flipper below and shared between tests, so it is cleared before each step whose
// calls are examined.
std::vector<std::pair<uint8_t, ResType>> gFlips;

// Records the direction and type and leaves the data untouched, so the stored bytes stay
// comparable.
uint8_t RecordingFlipper(uint8_t direction, ResType type, int32_t, void*)
{
    gFlips.emplace_back(direction, type);
    return 0;
}

// Data read from and written to the file passes through the resource flipper.
TEST_F(MacResFile, DataPassesThroughTheResourceFlipper)
{
    gFlips.clear();
    // The flipper is global to the process. The previous one is put back at the end, or later
    // tests would go on recording.
    VResourceSwapHook saved = gResourceFlipper;
    gResourceFlipper = RecordingFlipper;
    {
        auto file = Open("flip.dat");
        ASSERT_EQ(Add(*file, "XKEY"_os, 1, "ab"), 1);
    }
    ASSERT_FALSE(gFlips.empty());
    // Direction 0 is writing, 1 is reading. The number of calls while writing is left open, and
    // the last one is checked; a single load must make exactly one call.
    EXPECT_EQ(gFlips.back(), std::make_pair(uint8_t(0), "XKEY"_os));
    gFlips.clear();
    EXPECT_EQ(DataOf(*Open("flip.dat", false), "XKEY"_os, 1), "ab");
    ASSERT_EQ(gFlips.size(), 1u);
    EXPECT_EQ(gFlips[0], std::make_pair(uint8_t(1), "XKEY"_os));
    gResourceFlipper = saved;
}

// A module's resources come from its companion file, read-only, as ANSI texts.
TEST_F(MacResFile, ModuleResourcesAreReadOnly)
{
    {
        auto file = Open("plugin.so");
        // The body is a two-byte count of 1, high byte first, then a length byte of 3 and the
        // text, 6 bytes together. It starts with a zero byte, so the length has to be given.
        ASSERT_EQ(file->AddResource("STR#"_os, 1, nullptr, "\0\1\3abc", 6), 1);
    }
    // Taken after the writer has closed, as the reference for showing that no refused change
    // reached the file.
    const auto before = testsupport::ReadFileBytes(PathOf("plugin.RSR"));
    {
        VWinResFile module(VAnsiStr<255>(PathOf("plugin.so").c_str()));
        ASSERT_TRUE(module.IsOpen());
        EXPECT_EQ(module.GetCharSet(), 1);
        VStr<255> item;
        module.GetListString(item, 1, 1);
        EXPECT_EQ(TextOf(item), "abc");
        EXPECT_EQ(module.AddResource("DATA"_os, 2, nullptr, "x", 1), -1);
        Handle h = gMemoryMgr->NewHandleFromBytes("x", 1);
        EXPECT_EQ(module.AddResourceHandle(&h, "DATA"_os, 2, nullptr), -1);
        // The handle is taken over even though the call fails, and the caller's variable is set to
        // null. The test therefore must not dispose of it.
        EXPECT_EQ(h, nullptr);
        EXPECT_FALSE(module.RemoveResource("STR#"_os, 1));
        EXPECT_FALSE(module.RemoveAllOfType("STR#"_os));
        EXPECT_EQ(module.Save(), -2);
        Handle list = module.GetResource("STR#"_os, 1);
        EXPECT_FALSE(module.SetHandleSize(list, 100));
        module.ReleaseHandle(list);
    }
    EXPECT_EQ(testsupport::ByteDiff(before, testsupport::ReadFileBytes(PathOf("plugin.RSR"))), "");
    VWinResFile none(VAnsiStr<255>(PathOf("none.so").c_str()));
    // Opening a module without a companion file fails and does not create one.
    EXPECT_FALSE(none.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(PathOf("none.RSR")));
}

// An empty resource file made by the file layer opens and takes resources.
TEST_F(MacResFile, OpensAnEmptyFileMadeByTheFileLayer)
{
    VFile made(VAnsiStr<255>(PathOf("made.RSR").c_str()));
    ASSERT_EQ(made.CreateResourceFile(false, false), 0);
    ASSERT_EQ(std::filesystem::file_size(PathOf("made.RSR")), 288u);
    {
        auto file = Open("made.RSR", false);
        ASSERT_TRUE(file->IsOpen());
        // With no resources at all the answer is a null pointer, not an empty list.
        EXPECT_EQ(file->GetTypes(), nullptr);
        EXPECT_EQ(Add(*file, "DATA"_os, 1, "added"), 1);
    }
    EXPECT_EQ(DataOf(*Open("made.RSR", false), "DATA"_os, 1), "added");
}

TEST_F(MacResFile, AnotherReferenceNumberForgetsTheKeptList)
{
    auto a = Open("lista.dat");
    auto b = Open("listb.dat");
    // Both lists have id 1000 and differ only in their text. A kept list recognised by its id
    // alone would go on answering "from a" after the switch.
    const std::vector<uint8_t> inA = StringListBody({"from a"});
    const std::vector<uint8_t> inB = StringListBody({"from b"});
    ASSERT_EQ(a->AddResource("STR#"_os, 1000, nullptr, inA.data(), int32_t(inA.size())), 1000);
    ASSERT_EQ(b->AddResource("STR#"_os, 1000, nullptr, inB.data(), int32_t(inB.size())), 1000);
    VMacResFile view(a->GetReferenceNumber());
    VStr<255> item;
    view.GetListString(item, 1000, 1);
    EXPECT_EQ(TextOf(item), "from a");
    view.SetReferenceNumber(b->GetReferenceNumber());
    view.GetListString(item, 1000, 1);
    EXPECT_EQ(TextOf(item), "from b");
}

// The program's own compiled resources read through the interface.
TEST_F(MacResFile, ReadsTheProgramsCompiledResources)
{
    const std::filesystem::path compiled = testsupport::ShareDir() / "Framework.RSR";
    if (!std::filesystem::exists(compiled))
        FAIL() << "Framework.RSR was not built";
    // The program's file is compared before and after, since reading texts must not cause a write
    // when the object closes.
    const auto before = testsupport::ReadFileBytes(compiled);
    {
        VWinResFile program(VAnsiStr<255>(compiled.string().c_str()));
        ASSERT_TRUE(program.IsOpen());
        VStr<255> text;
        // The text after the colon gives the list's id and the string's index, counted from 1. The
        // other call finds a list by name.
        program.GetStringByRef(text, PStr(":9003,2"));
        EXPECT_EQ(TextOf(text), "PM");
        VAnsiStr<255> name("AM and PM");
        program.GetNamedListString(text, name, 1);
        EXPECT_EQ(TextOf(text), "AM");
    }
    EXPECT_EQ(testsupport::ByteDiff(before, testsupport::ReadFileBytes(compiled)), "");
}

// The kept list may lose its data to a purge; it is read again when next used.
TEST_F(MacResFile, APurgedKeptListIsReadAgain)
{
    auto file = Open("purge.dat");
    const std::vector<uint8_t> body = StringListBody({"first", "second"});
    ASSERT_EQ(file->AddResource("STR#"_os, 7, nullptr, body.data(), int32_t(body.size())), 7);
    ASSERT_EQ(file->Save(), 0);
    // Closing and opening again gives an unchanged resource with its data on disk, so a purge
    // loses nothing.
    file.reset();
    file = Open("purge.dat", false);
    VStr<255> item;
    file->GetListString(item, 7, 1);
    ASSERT_EQ(TextOf(item), "first");
    // The request returns the handle the kept list uses, which is what lets the test purge the
    // data behind the object's back.
    Handle kept = file->GetResource("STR#"_os, 7);
    ASSERT_NE(kept, nullptr);
    TbHandleSetPurgeable(kept);
    TbHandlePurgeAll();
    // Makes sure that the purge really emptied the handle; otherwise the next call would prove
    // nothing.
    ASSERT_EQ(*kept, nullptr);
    file->GetListString(item, 7, 2);
    EXPECT_EQ(TextOf(item), "second");
}

} // namespace
