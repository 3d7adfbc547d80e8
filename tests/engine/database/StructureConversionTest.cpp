// Pieces of converting an older structure: settings moved into their own resources,
// widened method table and names, the rebuilt header, the users from the older
// scrambling to the program's own form; written to a structure file and read back.
#include "engine/database/StructureConversion.h"

#include "app/VSecurityManager.h"
#include "engine/database/StructureCreation.h"
#include "host/Settings.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"

#include "tests/host/ScopedEnv.h"
#include "tests/storage/PseudoResTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Packs four characters into a resource type with the first in the high byte, so "mem!" gives
// 0x6D656D21. The reference to an array of five accepts just a four-letter literal with its
// terminator; another length does not compile.
constexpr ResType Type(const char (&s)[5])
{
    // Each char goes through uint8_t because a signed char above 127 would sign-extend and
    // overwrite the higher bytes.
    return (ResType(uint8_t(s[0])) << 24) | (ResType(uint8_t(s[1])) << 16) | (ResType(uint8_t(s[2])) << 8) |
           ResType(uint8_t(s[3]));
}

// Copies the resource's bytes out of its handle, so the result outlives the open file. A missing
// resource and one of zero length both come back empty.
std::vector<uint8_t> Read(ResType type, int16_t id)
{
    Handle h = PseudoGetResource(type, id, true);
    if (h == nullptr || *h == nullptr)
        return {};
    return std::vector<uint8_t>(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + TbHandleGetSize(h));
}

// Takes the leading bytes of a resource as a T in the machine's byte order. A missing or too short
// resource gives zero, the same as a stored zero; use the size from Read where the two must be
// told apart.
template <typename T>
T Value(ResType type, int16_t id)
{
    std::vector<uint8_t> b = Read(type, id);
    T v {};
    if (b.size() >= sizeof v)
        std::memcpy(&v, b.data(), sizeof v);
    return v;
}

TEST(StructureConversion, MethodTableAndNamesAreWidened)
{
    std::vector<uint8_t> old(2 * kOldMethodEntryBytes + 5, 0);
    old[0] = 5;
    std::memcpy(&old[1], "Start", 5);
    int16_t id = 7, group = 3;
    // The number stands right behind the old 16-byte name. Widening the name to 32 bytes shifts
    // what follows by 16, so offset 16 becomes 32 and 24 becomes 40.
    std::memcpy(&old[16], &id, 2);
    std::memcpy(&old[24], &group, 2);
    old[28] = 200; // a damaged length byte
    std::vector<uint8_t> widened = WidenMethodTable(old.data(), old.size());
    ASSERT_EQ(size_t(2 * kMethodEntryBytes), widened.size()); // the short tail is dropped
    EXPECT_EQ(5, widened[0]);
    EXPECT_EQ(0, std::memcmp(&widened[1], "Start", 5));
    int16_t at32 = 0, at40 = 0;
    std::memcpy(&at32, &widened[32], 2);
    std::memcpy(&at40, &widened[40], 2);
    EXPECT_EQ(7, at32);
    EXPECT_EQ(3, at40);
    // A length of 200 cannot fit a 16-byte name, so it is cut to 15, the letters left after the
    // length byte.
    EXPECT_EQ(15, widened[kMethodEntryBytes]);

    std::vector<uint8_t> names(32, 0);
    names[0] = 3;
    std::memcpy(&names[1], "One", 3);
    // Fifteen letters fill an old slot to its last byte, where a copy that is one short would
    // show. The second name moves from 16 to 32, so its text starts at 33.
    names[16] = 15;
    std::memcpy(&names[17], "FifteenLetters!", 15);
    std::vector<uint8_t> wide = WidenTableNames(names.data(), names.size());
    ASSERT_EQ(64u, wide.size());
    EXPECT_EQ("One", std::string(reinterpret_cast<char*>(&wide[1]), wide[0]));
    EXPECT_EQ("FifteenLetters!", std::string(reinterpret_cast<char*>(&wide[33]), wide[32]));
}

TEST(StructureConversion, TheHeaderIsRebuilt)
{
    std::vector<uint8_t> old(size_t(kPrefsHeaderSize) + 2 * kPrefsTableEntrySize, 0);
    // The flags come back as 0x0121: the bit 0x20 is added and the two that were set stay.
    int16_t tables = 2, flags = 0x0101, fields = 9;
    std::memcpy(&old[0], &tables, 2);
    std::memcpy(&old[2], &flags, 2);
    old[4] = 9;
    old[5] = 4; // version byte kept
    // Marks the second table entry, to show that the entries behind the header are carried over at
    // their old offsets.
    std::memcpy(&old[kPrefsHeaderSize + kPrefsTableEntrySize], &fields, 2);
    std::vector<uint8_t> header = RebuildStructureHeader(old.data(), old.size());
    ASSERT_EQ(old.size(), header.size());
    int16_t v = 0;
    std::memcpy(&v, &header[2], 2);
    EXPECT_EQ(0x0121, v);
    EXPECT_EQ(15, header[4]);
    EXPECT_EQ(4, header[5]);
    // Offsets 10 and 68 were zero in the old header; the rebuild fills in the same values that a
    // newly created structure has.
    std::memcpy(&v, &header[10], 2);
    EXPECT_EQ(4444, v);
    std::memcpy(&v, &header[68], 2);
    EXPECT_EQ(80, v);
    std::memcpy(&v, &header[kPrefsHeaderSize + kPrefsTableEntrySize], 2);
    EXPECT_EQ(9, v);
    // A table count past the data gives nothing, never a read beyond it.
    tables = 40;
    std::memcpy(&old[0], &tables, 2);
    EXPECT_TRUE(RebuildStructureHeader(old.data(), old.size()).empty());
    EXPECT_TRUE(RebuildStructureHeader(old.data(), 10).empty());
}

// Gives each test an empty resource file and makes it the current one. That matters because the
// conversion calls take no file number and the tests' reads name none either.
class StructureSettingsTest : public pseudotest::StorageFixture {
protected:
    void SetUp() override
    {
        StorageFixture::SetUp();
        ref = PseudoCreateResFileByPath(PathOf("Old.7QR").c_str(), 0x42415335, 0x37513036);
        ASSERT_NE(ref, 0);
        PseudoUseResFile(ref);
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp failed, and ref is then still zero with
        // nothing to close.
        if (ref)
            PseudoCloseResFile(ref, false);
        StorageFixture::TearDown();
    }
    int16_t ref = 0;
};

TEST_F(StructureSettingsTest, SettingsGetTheirOwnResourcesAndUsersTheProgramsForm)
{
    // This value differs from the defaults checked below, so finding it again shows that
    // conversion leaves an existing setting alone and fills in the missing ids.
    int32_t cache = 5000000;
    ASSERT_EQ(noErr, PseudoWriteResource(&cache, 4, Type("mem!"), -3, 0));
    std::vector<uint8_t> link = { 3, 'a', 'b', 'c' };
    ASSERT_EQ(noErr, PseudoWriteResource(link.data(), 4, Type("WEDD"), -1, 0));
    int16_t bar = 0;
    ASSERT_EQ(noErr, PseudoWriteResource(&bar, 2, Type("TBar"), 128, 0));
    // One user "D" with the password "pw" kept in the record itself.
    std::vector<uint8_t> plain(6 + 112, 0);
    // The layout is a 6-byte header with the user count at byte 2, then records of 112 bytes. In a
    // record the name's length is at 4 and the password's at 36, each followed by its letters.
    plain[0] = 0xA0;
    plain[1] = 0xA0;
    plain[2] = 1;
    plain[6 + 4] = 1;
    plain[6 + 5] = 'D';
    plain[6 + 36] = 2;
    plain[6 + 37] = 'p';
    plain[6 + 38] = 'w';
    std::vector<uint8_t> stored = plain;
    // The unscrambling is applied to plain bytes to make the scrambled ones, which works because
    // running it twice with the same key restores the input.
    UnscrambleOlderUsers(stored.data(), stored.size(), OlderUsersKey());
    ASSERT_EQ(noErr, PseudoWriteResource(stored.data(), int32_t(stored.size()), kUsersType, 0, 0));

    ASSERT_EQ(noErr, ConvertStructureSettings());
    // Closing and reopening makes the checks below read what reached the file, not what the
    // conversion left in memory.
    ASSERT_EQ(noErr, PseudoCloseResFile(ref, true));
    ref = PseudoOpenResFileByPath(PathOf("Old.7QR").c_str());
    ASSERT_NE(ref, 0);
    PseudoUseResFile(ref);

    EXPECT_EQ(link, Read(Type("WEDD"), -1)); // kept
    EXPECT_EQ(std::vector<uint8_t> { 0 }, Read(Type("PRPG"), -1));
    EXPECT_EQ(1u, Read(Type("SHCW"), -1).size());
    EXPECT_EQ(2u, Read(Type("DICS"), -1).size());
    EXPECT_EQ(2u, Read(Type("SHDT"), 1).size());
    EXPECT_EQ(0, Value<int16_t>(Type("TBar"), -128)); // from 'TBar' 128
    EXPECT_EQ(0, Value<int16_t>(Type("TBa2"), -128));
    EXPECT_EQ(1, Value<int16_t>(Type("wsla"), -1));
    EXPECT_EQ(1, Value<int16_t>(Type("wsla"), -101));
    EXPECT_EQ(104857600, Value<int32_t>(Type("mem!"), -2));
    EXPECT_EQ(5000000, Value<int32_t>(Type("mem!"), -3));
    EXPECT_EQ(134217728, Value<int32_t>(Type("mem!"), -5));
    EXPECT_EQ(50, Value<int32_t>(Type("mem!"), -6));
    EXPECT_EQ(1, Value<int32_t>(Type("mem!"), -8));
    // The user in the program's form: the password only as its salted hash.
    const std::vector<uint8_t> users = Read(kUsersType, 0);
    UserSet set;
    ASSERT_EQ(noErr, DecodeUserSet(users.data(), users.size(), true, 15, set));
    ASSERT_EQ(1u, set.users.size());
    // This points into a handle held by the set, so the record must be examined before the set is
    // cleared.
    const uint8_t* record = reinterpret_cast<uint8_t*>(*set.users[0]);
    EXPECT_EQ('D', record[5]);
    EXPECT_NE(0, record[36]) << "a marker that there is a password";
    EXPECT_FALSE(record[36] == 2 && record[37] == 'p' && record[38] == 'w');
    set.Clear();
    const std::vector<uint8_t> storedHashes = Read(kPasswordHashType, 0);
    std::vector<PasswordHash> hashes;
    ASSERT_TRUE(DecodePasswordHashes(storedHashes.data(), storedHashes.size(), hashes));
    ASSERT_EQ(1u, hashes.size());
    EXPECT_TRUE(PasswordMatches(hashes[0], "pw"));
    EXPECT_FALSE(PasswordMatches(hashes[0], "pW"));
}

TEST_F(StructureSettingsTest, DamagedOlderUsersChangeNothing)
{
    // The count claims three records while the data has room for one. Conversion must notice this
    // before its first write: the scrambled bytes stay as they were and no hash resource appears.
    std::vector<uint8_t> users = { 0xA0, 0xA0, 3, 0, 0, 0 }; // three users, no records
    users.resize(6 + 112, 0);
    UnscrambleOlderUsers(users.data(), users.size(), OlderUsersKey());
    ASSERT_EQ(noErr, PseudoWriteResource(users.data(), int32_t(users.size()), kUsersType, 0, 0));
    EXPECT_EQ(-193, ConvertOlderUsers(true));
    EXPECT_EQ(users, Read(kUsersType, 0));
    EXPECT_TRUE(Read(kPasswordHashType, 0).empty());
}

TEST(StructureConversion, TheOlderUsersKeyIsASettingWithADefault)
{
    // A settings file of its own: other tests running beside it read this key.
    testsupport::TempDir home;
    ScopedEnv env;
    // The variable must be set before the store asks for the user's file path, or the test would
    // edit the real settings.
    env.Set("XDG_CONFIG_HOME", home.path().string());
    SettingsStore store(SettingsStore::UserFilePath());
    store.DeleteValue("SOFTWARE\\7Q\\Conversion", "OlderUsersKey");
    const std::string fallback = OlderUsersKey();
    EXPECT_EQ(10u, fallback.size());
    // The new value is seen by the next call in the same process, and the default returns after
    // the deletion, so the key must be looked up at each call and not cached.
    ASSERT_EQ(SettingsStatus::Ok, store.SetString("SOFTWARE\\7Q\\Conversion", "OlderUsersKey", "another"));
    EXPECT_EQ("another", OlderUsersKey());
    store.DeleteValue("SOFTWARE\\7Q\\Conversion", "OlderUsersKey");
    EXPECT_EQ(fallback, OlderUsersKey());
}

} // namespace
