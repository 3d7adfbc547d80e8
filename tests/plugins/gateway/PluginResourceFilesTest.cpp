/*
 * Drives the gateway's resource-file services as a plug-in would: a test fills a PluginParamBlock,
 * passes it to GatewayDispatch and reads the answers from the same block, often from the very
 * field that carried a request in. Files are mostly made and inspected with the Pseudo and
 * TbResFile routines directly, so the gateway is checked against state set up outside it. The
 * fixture registers the services before a test and keeps the ids and buffers it lends, so that
 * teardown can take them back. Which resource file is current is shared state, so several tests
 * depend on the order in which files are created.
 */
#include "plugins/gateway/PluginResourceFiles.h"

#include "engine/database/StructureCreation.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "support/resources/ResourceData.h"
#include "tests/storage/PseudoResTestSupport.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

using pseudotest::BytesOf;
using pseudotest::HandleOf;

class PluginResourceFilesTest : public pseudotest::StorageFixture {
protected:
    void SetUp() override
    {
        // The storage comes up before the services, and TearDown runs the other way round: the
        // services are cleared while the storage still stands.
        StorageFixture::SetUp();
        RegisterPluginResourceFileServices();
    }
    void TearDown() override
    {
        // Ids are retired before the buffers are disposed, so at no moment does a registered id
        // name freed memory.
        for (uint32_t id : fIds)
            GatewayIds().Retire(id);
        for (Ptr p : fBuffers)
            TbPtrDispose(p);
        ClearApiServices();
        StorageFixture::TearDown();
    }
    // A path as a plug-in passes it: a zero-terminated buffer of the host's, by its id.
    uint32_t PathId(const std::string& path)
    {
        // The extra byte is the terminator. The allocation is zeroed, so copying only path.size()
        // characters is enough: a path of 10 characters takes 11 bytes and byte 10 stays 0.
        Ptr p = TbPtrNewZeroed(int32_t(path.size() + 1));
        std::memcpy(p, path.c_str(), path.size());
        fBuffers.push_back(p);
        const uint32_t id = GatewayIds().Register(GatewayIdKind(kSqAddressData), p);
        fIds.push_back(id);
        return id;
    }
    // Leaves the new file open and current, so after two calls the second file is the current one.
    // A failed creation is only reported here; the test goes on with the bad reference.
    int16_t NewFile(const std::string& name)
    {
        const int16_t ref = PseudoCreateResFileByPath(PathOf(name).c_str(), "BAS5"_os, "7Q06"_os);
        EXPECT_GT(ref, 0);
        return ref;
    }
    // The file reference travels in the table field. Services that take the type elsewhere, such
    // as kApiGetResourceSize, have it set by the test afterwards.
    static PluginParamBlock OnFile(int16_t ref, ResType type = 0, int32_t number = 0)
    {
        PluginParamBlock b;
        b.SetInt16(kPbTable, ref);
        b.Set<uint32_t>(kPbArg1, type);
        b.SetInt32(kPbArg2, number);
        return b;
    }
    // Writes a Pascal string: a length byte, then the characters without a terminator. "first"
    // becomes 5 and five letters; a name over 255 characters would not fit the length byte.
    static void SetName(PluginParamBlock& b, const char* name)
    {
        b.bytes[kPbText] = uint8_t(std::strlen(name));
        std::memcpy(b.bytes + kPbText + 1, name, std::strlen(name));
    }
    // What PathId has lent. A block carries only the id, so the buffer behind it has to stay alive
    // here until TearDown.
    std::vector<uint32_t> fIds;
    std::vector<Ptr> fBuffers;
};

constexpr ResType kType = "DATA"_os;

TEST_F(PluginResourceFilesTest, AddedResourcesAreFoundCountedAndNamedInTheFileAtZeroOnly)
{
    const int16_t a = NewFile("a.7QR");
    const int16_t other = NewFile("b.7QR");
    // The second file must be current while the calls below name the first. Otherwise a service
    // that ignored the reference in the block and used the current file would pass unnoticed.
    ASSERT_EQ(other, PseudoCurResFile());

    PluginParamBlock add = OnFile(a, kType, -1);
    add.SetByte(kPbFlag1, 1);
    add.SetHandle(kPbHandle, HandleOf({1, 2, 3, 4, 5}));
    SetName(add, "first");
    ASSERT_EQ(0, GatewayDispatch(kApiAddResource, add));
    // The assigned number comes back in the field that carried -1 in, and the lookups below use
    // it.
    const int16_t id = int16_t(add.GetInt32(kPbArg2));
    EXPECT_GE(id, 1) << "flag 8 takes a free number";
    EXPECT_EQ(other, PseudoCurResFile()) << "the previous file is current again";

    PluginParamBlock count = OnFile(a, kType);
    ASSERT_EQ(0, GatewayDispatch(kApiCountResources, count));
    EXPECT_EQ(1, count.GetInt32(kPbArg3));
    PluginParamBlock countOther = OnFile(other, kType);
    GatewayDispatch(kApiCountResources, countOther);
    EXPECT_EQ(0, countOther.GetInt32(kPbArg3)) << "the other file holds nothing";

    // With number 0 the name decides, and case does not matter: "FIRST" finds "first". The answer
    // then replaces the text with the name as stored.
    PluginParamBlock info = OnFile(a, kType, 0);
    SetName(info, "FIRST");
    ASSERT_EQ(0, GatewayDispatch(kApiGetResourceInfo, info)) << "by type and name";
    EXPECT_EQ(id, int16_t(info.GetInt32(kPbArg2)));
    EXPECT_EQ(5, info.GetInt32(kPbArg3));
    // The literal is split because f is a hexadecimal digit and would be read as part of the \x05
    // escape. Six bytes cover the length and the five letters.
    EXPECT_EQ(0, std::memcmp(info.bytes + kPbText, "\x05" "first", 6));

    PluginParamBlock get = OnFile(a, kType, id);
    get.SetByte(kPbFlag1, 1);
    ASSERT_EQ(0, GatewayDispatch(-kApiGetResource, get)) << "negated from the framework: the same";
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 5}), BytesOf(get.GetHandle(kPbHandle)));
    // The flag went in as 1, so a 0 here was written by the service.
    EXPECT_EQ(0, get.GetByte(kPbFlag1));

    PluginParamBlock size = OnFile(a);
    size.Set<uint32_t>(kPbLong, kType);
    size.SetInt16(kPbWord, id);
    ASSERT_EQ(0, GatewayDispatch(kApiGetResourceSize, size));
    EXPECT_EQ(5, size.GetInt32(kPbArg1));

    PluginParamBlock numbers = OnFile(a, kType);
    ASSERT_EQ(0, GatewayDispatch(kApiGetResourceNumbers, numbers));
    Handle list = numbers.GetHandle(kPbHandle);
    // The list is bare 16-bit numbers with no count in front, so one resource makes two bytes. The
    // test disposes of the handle it was given.
    ASSERT_EQ(2, TbHandleGetSize(list));
    int16_t listed = 0;
    std::memcpy(&listed, *list, 2);
    EXPECT_EQ(id, listed);
    TbHandleDispose(list);

    PluginParamBlock types = OnFile(a);
    ASSERT_EQ(0, GatewayDispatch(kApiGetResourceTypes, types));
    Handle typeList = types.GetHandle(kPbHandle);
    bool sawType = false;
    // Types are packed four bytes each; the bound keeps an incomplete last entry from being read.
    // The type is searched for, so other types in the file would do no harm.
    for (int32_t at = 0; at + 4 <= TbHandleGetSize(typeList); at += 4) {
        uint32_t t = 0;
        std::memcpy(&t, *typeList + at, 4);
        sawType |= t == kType;
    }
    EXPECT_TRUE(sawType);
    TbHandleDispose(typeList);

    PluginParamBlock remove = OnFile(a, kType, 0);
    SetName(remove, "first");
    ASSERT_EQ(0, GatewayDispatch(kApiRemoveResource, remove)) << "number 0: by the name at 10";
    EXPECT_EQ(id, int16_t(remove.GetInt32(kPbArg2)));
    // The number that removal reported is looked up again, which shows that the right resource is
    // gone and not merely its name.
    PluginParamBlock again = OnFile(a, kType, id);
    EXPECT_EQ(kPseudoResNotFoundErr, GatewayDispatch(kApiGetResource, again));
}

TEST_F(PluginResourceFilesTest, AFileThatIsNotOpenIsRefusedWithTheResourceError)
{
    struct Row {
        int16_t selector;
    } rows[] = {{kApiGetResource}, {kApiCountResources}, {kApiGetIndResource}, {kApiUniqueResourceNumber},
                {kApiGetResourceNames}};
    for (const Row& row : rows) {
        PluginParamBlock b = OnFile(77, kType, 1);
        EXPECT_EQ(kPseudoNoFileErr, GatewayDispatch(row.selector, b)) << row.selector;
        EXPECT_EQ(0u, b.Get<uint32_t>(kPbHandle)) << row.selector;
    }
    PluginParamBlock type = OnFile(77);
    type.SetInt32(kPbArg3, 1);
    GatewayDispatch(kApiGetIndResourceType, type);
    EXPECT_EQ(uint32_t(kNoResourceType), type.Get<uint32_t>(kPbArg1)) << "no file: \"????\"";

    // The file is open this time, so the refusal comes from the handle value alone.
    PluginParamBlock badHandle = OnFile(NewFile("c.7QR"));
    badHandle.Set<uint32_t>(kPbHandle, 0x1234);
    EXPECT_EQ(kApiErrBadHandle, GatewayDispatch(kApiChangedResource, badHandle));
}

TEST_F(PluginResourceFilesTest, OpeningWithTheCompanionAndWithoutIt)
{
    const std::string path = PathOf("Base.7QR");
    const int16_t made = NewFile("Base.7QR");
    // Closed again so that the service has to open the file from its path.
    PseudoCloseResFile(made, true);
    EXPECT_EQ(PathOf("Base.RSR"), ResourceCompanionPath(path));

    PluginParamBlock own;
    own.SetHandle(kPbHandle, nullptr);
    own.Set<uint32_t>(kPbHandle, PathId(path));
    // Asks for the one file alone. The blocks further down leave this argument unset, and then the
    // companion is required too.
    own.SetInt32(kPbArg1, kOpenOwnFileOnly);
    ASSERT_EQ(0, GatewayDispatch(kApiOpenResourceFiles, own));
    EXPECT_GT(own.GetInt16(kPbTable), 0);
    EXPECT_EQ(-1, own.GetInt16(kPbField)) << "\"PRez\": no companion";
    PluginParamBlock close;
    close.SetInt16(kPbTable, own.GetInt16(kPbTable));
    EXPECT_EQ(0, GatewayDispatch(kApiCloseResourceFile, close));

    // Without its companion the own file is closed again.
    PluginParamBlock both;
    both.Set<uint32_t>(kPbHandle, PathId(path));
    EXPECT_NE(0, GatewayDispatch(kApiOpenResourceFiles, both));
    EXPECT_EQ(-1, both.GetInt16(kPbTable));
    EXPECT_EQ(-1, both.GetInt16(kPbField));
    // The first open was closed through the gateway, so a null current file shows that the failed
    // one left nothing open.
    EXPECT_EQ(nullptr, PseudoResManager()->CurrentFile());

    TbResFileCreateByName(PathOf("Base.RSR"));
    PluginParamBlock withCompanion;
    withCompanion.Set<uint32_t>(kPbHandle, PathId(path));
    ASSERT_EQ(0, GatewayDispatch(kApiOpenResourceFiles, withCompanion));
    EXPECT_GT(withCompanion.GetInt16(kPbTable), 0);
    EXPECT_GT(withCompanion.GetInt16(kPbField), 0);
    // The two references belong to different managers, so each is closed by its own routine.
    TbResFileClose(withCompanion.GetInt16(kPbField));
    PseudoCloseResFile(withCompanion.GetInt16(kPbTable), false);
}

TEST_F(PluginResourceFilesTest, CreatingStructureFilesOnAnExistingPathCreatesNothing)
{
    // The single byte written here is the witness: a size of 1 afterwards means the file was not
    // replaced.
    const std::string existing = PathOf("Old.7QR");
    { std::ofstream(existing) << "x"; }
    PluginParamBlock b;
    b.Set<uint32_t>(kPbHandle, PathId(existing));
    EXPECT_NE(0, GatewayDispatch(kApiCreateStructureFiles, b));
    EXPECT_EQ(-1, b.GetInt16(kPbTable));
    EXPECT_EQ(-1, b.GetInt16(kPbField));
    // A refused call must not leave half a pair behind, so the companion may not appear either.
    EXPECT_FALSE(std::filesystem::exists(PathOf("Old.RSR")));
    EXPECT_EQ(1u, std::filesystem::file_size(existing)) << "the file there is left alone";

    // A new path: both files, the own one reopened and read back.
    const std::string fresh = PathOf("New.7QR");
    PluginParamBlock c;
    c.Set<uint32_t>(kPbHandle, PathId(fresh));
    ASSERT_EQ(0, GatewayDispatch(kApiCreateStructureFiles, c));
    EXPECT_GT(c.GetInt16(kPbTable), 0);
    EXPECT_GT(c.GetInt16(kPbField), 0);
    TbResFileClose(c.GetInt16(kPbField));
    PluginParamBlock close;
    close.SetInt16(kPbTable, c.GetInt16(kPbTable));
    ASSERT_EQ(0, GatewayDispatch(kApiCloseResourceFile, close));
    EXPECT_TRUE(std::filesystem::exists(PathOf("New.RSR")));
    const int16_t reopened = PseudoOpenResFileByPath(fresh.c_str());
    EXPECT_GT(reopened, 0) << "the structure file is one of the system's own format";
    PseudoCloseResFile(reopened, false);
}

TEST_F(PluginResourceFilesTest, TheCurrentFileIsSwappedAndAnswered)
{
    const int16_t a = NewFile("a.7QR");
    const int16_t b = NewFile("b.7QR");
    PluginParamBlock use;
    use.SetInt16(kPbTable, a);
    // The table field works as a swap: a goes in, and b, current because it was created last,
    // comes out.
    ASSERT_EQ(0, GatewayDispatch(kApiUseResourceFile, use));
    EXPECT_EQ(b, use.GetInt16(kPbTable));
    EXPECT_EQ(a, PseudoCurResFile());

    PluginParamBlock load;
    load.SetByte(kPbFlag1, 0);
    GatewayDispatch(kApiSetResourceLoad, load);
    EXPECT_EQ(1, load.GetByte(kPbFlag1)) << "loading was on";
    // Swaps the same way, 1 in and 0 out, and also switches loading back on.
    load.SetByte(kPbFlag1, 1);
    GatewayDispatch(kApiSetResourceLoad, load);
    EXPECT_EQ(0, load.GetByte(kPbFlag1));
}

} // namespace

namespace {

TEST_F(PluginResourceFilesTest, TheSharedResourceFileIsCountedByItsUses)
{
    // The path is kept outside the fixture, so it is set before the first use and cleared at the
    // end.
    SetSharedResourceFilePath(PathOf("Prefs.RSR"));
    PluginParamBlock open;
    // Flag 1 takes a use; the blocks without it give one back. Two takes and two releases bring
    // the count from 2 to 0.
    open.SetByte(kPbFlag1, 1);
    ASSERT_EQ(0, GatewayDispatch(kApiSharedResourceFile, open));
    const int32_t ref = open.GetInt32(kPbArg1);
    EXPECT_GT(ref, 0);
    PluginParamBlock again;
    again.SetByte(kPbFlag1, 1);
    ASSERT_EQ(0, GatewayDispatch(kApiSharedResourceFile, again));
    EXPECT_EQ(ref, again.GetInt32(kPbArg1)) << "the same file, one use more";
    EXPECT_EQ(2, SharedResourceFileUsers());
    for (int i = 0; i < 2; ++i) {
        PluginParamBlock release;
        EXPECT_EQ(0, GatewayDispatch(kApiSharedResourceFile, release));
    }
    EXPECT_EQ(-1, SharedResourceFileRef()) << "the last use closes it";
    SetSharedResourceFilePath({});
}

} // namespace

namespace {

TEST_F(PluginResourceFilesTest, TablesAndFieldsAddedToAStructureFileAreThereWhenItIsReopened)
{
    const std::string path = PathOf("Built.7QR");
    int16_t ref = NewFile("Built.7QR");
    ASSERT_TRUE(CreateStructureResources(ref));
    PluginParamBlock table = OnFile(ref);
    SetName(table, "Invoices");
    table.SetByte(kPbFlag2, 1);
    ASSERT_EQ(0, GatewayDispatch(kApiNewStructureTable, table));
    // The field that carried the file reference in now holds the new table's number, so ref has to
    // be kept separately.
    const int16_t number = table.GetInt16(kPbTable);
    EXPECT_EQ(1, number);

    PluginParamBlock field = OnFile(ref);
    field.SetInt32(kPbArg1, number);
    field.SetInt32(kPbArg2, 1); // a real
    SetName(field, "Total");
    ASSERT_EQ(0, GatewayDispatch(kApiNewStructureField, field));
    EXPECT_EQ(1, field.GetInt16(kPbField));

    PluginParamBlock bad = OnFile(ref);
    // Only table 1 exists, so 9 is refused, and the structure can still be finished afterwards.
    bad.SetInt32(kPbArg1, 9);
    SetName(bad, "Lost");
    EXPECT_EQ(kApiErrBadTable, GatewayDispatch(kApiNewStructureField, bad));
    PluginParamBlock finish = OnFile(ref);
    EXPECT_EQ(0, GatewayDispatch(kApiFinishStructure, finish));
    PluginParamBlock none = OnFile(99);
    EXPECT_EQ(kPseudoNoFileErr, GatewayDispatch(kApiFinishStructure, none));

    // Closing and reopening makes the check read what reached the disk.
    ASSERT_EQ(noErr, PseudoCloseResFile(ref, false));
    ref = PseudoOpenResFileByPath(path.c_str());
    ASSERT_GT(ref, 0);
    // PseudoGetResource is given no file, so the reopened one is made current first.
    PseudoUseResFile(ref);
    Handle names = PseudoGetResource(kTableNamesResType, 0, true);
    ASSERT_NE(nullptr, names);
    EXPECT_EQ(0, std::memcmp(*names, "\x08" "Invoices", 9));
}

} // namespace
