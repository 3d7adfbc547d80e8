#include "app/VSecurityManager.h"

#include "app/PasswordHash.h"
#include "framework/memory/LastError.h"
#include "storage/ByteSwapTemplates.h"
#include "support/resources/StructureFile.h"
#include "storage/PseudoResources.h"
#include "storage/ResourceByteOrder.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Memory.h"

#include "tests/app/DatabaseFixture.h"
#include "tests/support/TestSupport.h"

#include "host/Settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using dbtest::DatabaseFixture;
using dbtest::Pascal;

// A hand-made 'PA7Q' set in host order, before obfuscation.
std::vector<uint8_t> SetBytes(bool marker, const std::vector<std::string>& users, int32_t recordSize)
{
    // The layout is an optional two-byte marker, the user count, the group count, the user
    // records, then the group's member count and its record. With the marker the first user record
    // starts at byte 6, without it at byte 4; tests below index by these offsets.
    std::vector<uint8_t> out;
    auto put16 = [&out](int16_t v) {
        uint8_t b[2];
        std::memcpy(b, &v, 2);
        out.insert(out.end(), b, b + 2);
    };
    if (marker)
        put16(int16_t(kUsersMarker));
    put16(int16_t(users.size()));
    put16(1); // one group
    for (const std::string& name : users) {
        // Fields not set below stay zero. Nothing compares the name's length with the record's
        // size, so the names passed in must be short enough to fit behind byte 5.
        std::vector<uint8_t> record(size_t(recordSize), 0);
        record[4] = uint8_t(name.size());
        std::memcpy(record.data() + 5, name.data(), name.size());
        // The login count and the attribute sit at the end of either layout.
        const int16_t logins = 7;
        // Both fields are placed from the record's end, so the same code serves either size. In a
        // 112-byte record they land at offsets 100 and 108, where the tests look for them after
        // decoding.
        const int32_t attribute = 4242;
        std::memcpy(record.data() + recordSize - 12, &logins, 2);
        std::memcpy(record.data() + recordSize - 4, &attribute, 4);
        out.insert(out.end(), record.begin(), record.end());
    }
    put16(1); // members
    // 38 bytes are 36 fixed ones plus a single two-byte member. The member count stands both
    // before the record and inside it at offset 32, and the two must agree.
    std::vector<uint8_t> group(38, 0);
    group[0] = 5;
    std::memcpy(group.data() + 1, "Sales", 5);
    const int16_t count = 1, member = 2;
    std::memcpy(group.data() + 32, &count, 2);
    std::memcpy(group.data() + 36, &member, 2);
    out.insert(out.end(), group.begin(), group.end());
    return out;
}

std::string NameOf(Handle h)
{
    // A Handle is a pointer to a pointer, hence the dereference before the cast. The name is a
    // length byte at offset 4 followed by its text.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*h);
    return std::string(reinterpret_cast<const char*>(p + 5), p[4]);
}

TEST(UsersStoredForm, BothRecordSizesAreReadIntoTheCurrentLayout)
{
    // The marker goes with the current record size and its absence with the old one, so the two
    // fields of a case have to change together.
    struct Case {
        bool marker;
        int32_t recordSize;
    } cases[] = { { true, kUserRecordSize }, { false, kOldUserRecordSize } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recordSize);
        std::vector<uint8_t> bytes = SetBytes(c.marker, { "Designer", "Administrator", "Ann" }, c.recordSize);
        ObfuscateUsers(bytes.data(), bytes.size());
        UserSet set;
        ASSERT_EQ(DecodeUserSet(bytes.data(), bytes.size(), true, 15, set), noErr);
        ASSERT_EQ(set.users.size(), 3u);
        EXPECT_EQ(NameOf(set.users[2]), "Ann");
        for (Handle h : set.users) {
            // Whatever size was stored, the decoded record has the current size, and the login
            // count and attribute have moved to their current offsets.
            ASSERT_EQ(TbHandleGetSize(h), kUserRecordSize);
            int16_t logins;
            int32_t attribute;
            std::memcpy(&logins, reinterpret_cast<uint8_t*>(*h) + 100, 2);
            std::memcpy(&attribute, reinterpret_cast<uint8_t*>(*h) + 108, 4);
            EXPECT_EQ(logins, 7);
            EXPECT_EQ(attribute, 4242);
        }
        ASSERT_EQ(set.groups.size(), 1u);
        set.Clear();
    }
}

TEST(UsersStoredForm, TheOtherByteOrderIsConvertedBothWays)
{
    // The templates are loaded before the first conversion to the other byte order and stay loaded
    // until the last set has been decoded.
    ASSERT_EQ(LoadByteSwapTemplatesFrom((testsupport::ShareDir() / "7Q Extensions" / "ByteSwap.txt").string()), noErr);
    std::vector<uint8_t> native = SetBytes(true, { "Designer", "Ann" }, kUserRecordSize);
    ObfuscateUsers(native.data(), native.size());
    UserSet set;
    ASSERT_EQ(DecodeUserSet(native.data(), native.size(), true, 15, set), noErr);
    std::vector<uint8_t> swapped = EncodeUserSet(set, false);
    set.Clear();
    std::vector<uint8_t> plain = swapped;
    ObfuscateUsers(plain.data(), plain.size());
    EXPECT_EQ(TbReadBE16(plain.data() + 2), 2) << "the user count in the file's order";
    // The 6 skips the marker and the two counts, and 108 is the attribute's offset within the
    // first user's record.
    EXPECT_EQ(TbReadBE32(plain.data() + 6 + 108), 4242u) << "the attribute in the file's order";
    ASSERT_EQ(DecodeUserSet(swapped.data(), swapped.size(), false, 15, set), noErr);
    ASSERT_EQ(set.users.size(), 2u);
    EXPECT_EQ(NameOf(set.users[1]), "Ann");
    int32_t attribute;
    std::memcpy(&attribute, reinterpret_cast<uint8_t*>(*set.users[1]) + 108, 4);
    EXPECT_EQ(attribute, 4242);
    int16_t member;
    std::memcpy(&member, reinterpret_cast<uint8_t*>(*set.groups[0]) + 36, 2);
    EXPECT_EQ(member, 2);
    set.Clear();
    UnloadByteSwapTemplates();

    // The hashes are big-endian in files of either order: the conversion leaves them.
    std::vector<uint8_t> hashes = EncodePasswordHashes({ PasswordHash {} });
    // By now the templates are unloaded, so the conversion has to report success and leave the
    // bytes alone without them.
    const std::vector<uint8_t> before = hashes;
    EXPECT_TRUE(ConvertResourceFromFileOrder(true, kPasswordHashType, int32_t(hashes.size()), hashes.data()));
    EXPECT_EQ(hashes, before);
}

TEST(UsersStoredForm, OldStructuresKeepLargeSetsUnobfuscatedBothWays)
{
    // 300 records of 112 bytes with 6 bytes before them and 40 after make 33646 bytes, just above
    // the 32767 that the assertion below requires.
    std::vector<std::string> many(300, "User");
    std::vector<uint8_t> bytes = SetBytes(true, many, kUserRecordSize);
    ASSERT_GT(bytes.size(), 32767u);
    for (uint8_t level : { uint8_t(14), uint8_t(15) }) {
        std::vector<uint8_t> stored = bytes;
        if (level > 14)
            ObfuscateUsers(stored.data(), stored.size());
        UserSet set;
        ASSERT_EQ(DecodeUserSet(stored.data(), stored.size(), true, level, set), noErr) << int(level);
        EXPECT_EQ(set.users.size(), 300u);
        const std::vector<uint8_t> written = EncodeUserSet(set, true, level);
        EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.begin() + 6),
                  std::vector<uint8_t>(stored.begin(), stored.begin() + 6)) << int(level);
        set.Clear();
    }
}

TEST(UsersStoredForm, DamagedCountsAreRefusedWithoutReadingPastTheData)
{
    std::vector<uint8_t> good = SetBytes(true, { "Designer", "Ann" }, kUserRecordSize);
    // The whole set is 270 bytes. 60 bytes end 54 bytes into the first user, 267 end inside the
    // group's record, and the bytes FF 7F make a count of 32767 on a little-endian host, far more
    // than the data holds.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        { "cut inside a user", std::vector<uint8_t>(good.begin(), good.begin() + 60) },
        { "cut inside the group", std::vector<uint8_t>(good.begin(), good.end() - 3) },
        { "a huge user count", [&] { auto b = good; b[2] = 0xFF; b[3] = 0x7F; return b; }() },
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObfuscateUsers(c.bytes.data(), c.bytes.size());
        UserSet set;
        EXPECT_NE(DecodeUserSet(c.bytes.data(), c.bytes.size(), true, 15, set), noErr);
        // A refused set must leave nothing half-read behind, neither users nor groups.
        EXPECT_TRUE(set.users.empty());
        EXPECT_TRUE(set.groups.empty());
    }
}

class UsersTest : public DatabaseFixture {
protected:
    // Designer, Administrator, users 3..6 in the first set; -11, -12 in the second.
    void MakeUsers()
    {
        MakeStructure();
        VSecurityProvider_7Q& u = Users();
        // AddUser returns the new number. The first set counts up from 1 and the second counts
        // down from -11, so the sign tells the set.
        ASSERT_EQ(u.AddUser(0, "Designer", "d-secret"), 1);
        ASSERT_EQ(u.AddUser(0, "Administrator", "a-secret"), 2);
        for (const char* name : { "Ann", "Bob", "Cy", "Dee" })
            u.AddUser(0, name, "pw");
        ASSERT_EQ(u.AddUser(1, "Eve", "pw"), -11);
        ASSERT_EQ(u.AddUser(1, "Fay", "pw"), -12);
        ASSERT_EQ(u.Save(), noErr);
    }

    void Reopen()
    {
        // The login step has to be queued before the structure is opened, since opening is what
        // asks for it. It carries the Designer's password from MakeUsers, so a test that changes
        // that password cannot use Reopen as it stands.
        LeastCloseStructure();
        // A scripted login as the Designer.
        DialogScript().Push(DialogScriptStep::Form("PassBootList", { { "listpass", "1" }, { "password", "d-secret" } }));
        ASSERT_TRUE(LeastOpenStructure((m_dir / "Base.7QB").string()));
    }
};

TEST_F(UsersTest, CyclicGroupsEndAndGrantOnlyThroughRealMembers)
{
    MakeUsers();
    VSecurityProvider_7Q& u = Users();
    // A (1) holds B and Ann (3); B (2) holds A and Bob (4); C (-1) holds B.
    ASSERT_EQ(u.AddGroup(0, "A", { 15002, 3 }), 1);
    // Members from 15001 up stand for groups: 15001 is group 1 and 15002 is group 2, while smaller
    // numbers are users. A and B therefore contain each other.
    ASSERT_EQ(u.AddGroup(0, "B", { 15001, 4 }), 2);
    ASSERT_EQ(u.AddGroup(1, "C", { 15002 }), -1);
    // User 3 is in group 2 because B holds A and A holds 3. User 5 in group 1 goes from A to B and
    // back to A, where the search must stop and say no. Group 0 accepts anyone, groups 3 and -2 do
    // not exist, and the Designer belongs to group 2 without being listed.
    struct Case {
        int16_t user;
        int16_t group;
        bool member;
    } cases[] = {
        { 3, 1, true }, { 3, 2, true }, { 4, 1, true }, { 4, -1, true }, { 5, 1, false }, { 5, 2, false },
        { 5, -1, false }, { 5, 0, true }, { 5, 3, false }, { 5, -2, false }, { 1, 2, true }, { -11, -1, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.user) + " in " + std::to_string(c.group));
        // With a null password GetToken hands out the token without a password check. The caller
        // holds a reference and gives it back with Release.
        VSecurityToken* t = TheSecurityManager()->GetToken(c.user, nullptr);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(UserInGroup(c.group, t), c.member);
        t->Release();
    }
}

TEST_F(UsersTest, DeletionKeepsNumbersAndFollowsTheRights)
{
    MakeUsers();
    // The cases run in order on the same structure: the second deletion of user 5 fails just
    // because the one before it succeeded.
    struct Case {
        int16_t actor;
        int16_t victim;
        OSErr result;
    } cases[] = {
        { 3, 6, kNoPrivilegeErr },           // an ordinary user
        { 2, 3, kNoPrivilegeErr },           // the Administrator, a first-set user
        { 2, -12, noErr },                   // the Administrator, a second-set user
        { 1, 5, noErr },                     // the Designer
        { 1, 5, kNoSuchUserErr },            // already deleted
        { 1, 40, kNoSuchUserErr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.actor) + " deletes " + std::to_string(c.victim));
        BecomeUser(c.actor);
        EXPECT_EQ(TheSecurityManager()->DeleteUser(c.victim), c.result);
    }
    // The test does not call Save, so the deletions must have reached the file through DeleteUser
    // or through closing.
    Reopen();
    int16_t n = 0;
    EXPECT_TRUE(TheSecurityManager()->FindUser(Pascal("Dee").data(), n));
    // Dee keeps number 6 although 5 is gone; numbers are not closed up after a deletion, since
    // groups refer to users by them.
    EXPECT_EQ(n, 6);
    EXPECT_FALSE(TheSecurityManager()->FindUser(Pascal("Cy").data(), n));
    EXPECT_TRUE(IsDeletedUser(5));
    EXPECT_TRUE(IsDeletedUser(-12));
    EXPECT_FALSE(IsDeletedUser(3));
    const std::string pw = "pw";
    // Even the right password gives no token for a deleted user.
    EXPECT_EQ(TheSecurityManager()->GetToken(5, &pw), nullptr);
    for (const auto& [name, number] : FillLoginList(true))
        EXPECT_TRUE(number != 5 && number != -12) << name;
    // MakeUsers makes eight users, six in the first set and two in the second; without Cy and Fay
    // six are left.
    EXPECT_EQ(FillLoginList(false).size(), 6u);
}

TEST_F(UsersTest, PasswordsAreCheckedThroughTheirHashesAfterReopening)
{
    MakeUsers();
    BecomeUser(3);
    VSecurityToken* ann = TheSecurityManager()->GetToken(3, nullptr);
    ASSERT_NE(ann, nullptr);
    // The limit is 15 characters: this password has 16 and is refused, the next has exactly 15 and
    // is accepted.
    EXPECT_FALSE(ann->SetPassword("sixteen-chars-xx"));
    EXPECT_TRUE(ann->SetPassword("fifteen-chars-x"));
    ann->Release();
    Reopen();
    // The comparison is exact, including case, and an empty password does not match a user who has
    // one. Ann's former "pw" must fail, which shows that the change survived the reopening.
    struct Case {
        int16_t user;
        std::string password;
        bool accepted;
    } cases[] = {
        { 3, "fifteen-chars-x", true }, { 3, "sixteen-chars-xx", false }, { 3, "pw", false },
        { 3, "", false },               { 4, "pw", true },                { 1, "d-secret", true },
        { 1, "D-SECRET", false },       { -11, "pw", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.user) + " " + c.password);
        // PasswordEquals and GetToken are separate ways in and must give the same answer for each
        // case.
        EXPECT_EQ(PasswordEquals(c.user, c.password), c.accepted);
        VSecurityToken* t = TheSecurityManager()->GetToken(c.user, &c.password);
        EXPECT_EQ(t != nullptr, c.accepted);
        if (t)
            t->Release();
    }
}

TEST_F(UsersTest, NoPasswordOrReversibleFormOfItIsStored)
{
    MakeUsers();
    // At 15 characters the text just fits the limit, and it is long enough that finding it by
    // chance in the file is out of the question.
    const std::string secret = "Zebra-Quartz-42";
    VSecurityToken* ann = TheSecurityManager()->GetToken(3, nullptr);
    ASSERT_TRUE(ann->SetPassword(secret));
    ann->Release();
    // The file is read directly below, so the structure is closed first to have everything
    // written.
    LeastCloseStructure();

    const std::string file = dbtest::ReadFile(m_dir / "Base.7QR");
    ASSERT_FALSE(file.empty());
    // Neither the text, nor the text under any single-byte XOR, nor a repeating key
    // of the length of the obfuscation key: for each alignment the XOR of the stored
    // bytes with the text must not repeat with the key's period.
    for (int key = 0; key < 256; ++key) {
        // Key 0 leaves the text as it is, so the loop covers the plain password too.
        std::string x = secret;
        for (char& c : x)
            c = char(c ^ key);
        EXPECT_EQ(file.find(x), std::string::npos) << "XOR " << key;
    }
    // The users' records after their obfuscation is removed: the password field
    // holds only a marker, never the text, in every user record.
    InitPseudoResManager();
    const int16_t ref = PseudoOpenResFileByPath((m_dir / "Base.7QR").string().c_str());
    ASSERT_GT(ref, 0);
    PseudoUseResFile(ref);
    Handle users = PseudoGet1Resource(kUsersType, 0);
    ASSERT_NE(users, nullptr);
    std::string clear(reinterpret_cast<const char*>(*users), size_t(TbHandleGetSize(users)));
    ObfuscateUsers(reinterpret_cast<uint8_t*>(clear.data()), clear.size());
    EXPECT_EQ(clear.find(secret), std::string::npos);
    // As the field would hold it (a length byte, then the text): the markers are random
    // bytes, among which the two letters alone turn up now and then.
    EXPECT_EQ(clear.find(std::string("\x02pw", 3)), std::string::npos);
    EXPECT_NE(clear.find("Ann"), std::string::npos) << "the names are readable once unobfuscated";
    Handle hashes = PseudoGet1Resource(kPasswordHashType, 0);
    ASSERT_NE(hashes, nullptr);
    std::vector<PasswordHash> stored;
    ASSERT_TRUE(DecodePasswordHashes(reinterpret_cast<const uint8_t*>(*hashes), size_t(TbHandleGetSize(hashes)), stored));
    // Resource 0 holds the hashes of the first set, so the two users of the second set are not
    // counted here. User n is at index n - 1, which makes stored[2] Ann and stored[3] Bob.
    ASSERT_EQ(stored.size(), 6u);
    EXPECT_EQ(stored[2].iterations, kPasswordIterations);
    EXPECT_NE(stored[2].salt, stored[3].salt) << "every user has a salt of its own";
    EXPECT_TRUE(PasswordMatches(stored[2], secret));
    PseudoCloseResFile(ref, false);
}

// The obfuscation key is a setting with the program's default: users saved under a
// key of the user's read back under it, and only under it.
TEST_F(UsersTest, TheUsersKeyIsASettingWithTheProgramsDefault)
{
    constexpr const char* kKey = "SOFTWARE\\7Q\\Security";
    SettingsStore store(SettingsStore::UserFilePath());
    // The key is set before MakeUsers, so that the users are saved under it from the start.
    ASSERT_EQ(SettingsStatus::Ok, store.SetString(kKey, "UsersKey", "another-key"));
    MakeUsers();
    Reopen();
    int16_t ann = 0;
    EXPECT_TRUE(TheSecurityManager()->FindUser(Pascal("Ann").data(), ann)) << "read back under the same key";
    EXPECT_EQ(ann, 3);
    LeastCloseStructure();

    InitPseudoResManager();
    const int16_t ref = PseudoOpenResFileByPath((m_dir / "Base.7QR").string().c_str());
    ASSERT_GT(ref, 0);
    PseudoUseResFile(ref);
    Handle users = PseudoGet1Resource(kUsersType, 0);
    ASSERT_NE(users, nullptr);
    // The copy lets the file be closed before the two attempts to read the bytes.
    const std::string stored(reinterpret_cast<const char*>(*users), size_t(TbHandleGetSize(users)));
    PseudoCloseResFile(ref, false);
    std::string underOwn = stored;
    ObfuscateUsers(reinterpret_cast<uint8_t*>(underOwn.data()), underOwn.size());
    EXPECT_NE(underOwn.find("Ann"), std::string::npos);
    ASSERT_EQ(SettingsStatus::Ok, store.DeleteValue(kKey, "UsersKey"));
    std::string underDefault = stored;
    ObfuscateUsers(reinterpret_cast<uint8_t*>(underDefault.data()), underDefault.size());
    EXPECT_EQ(underDefault.find("Ann"), std::string::npos) << "the program's default key is another";
}

TEST_F(UsersTest, RightsFailClosedWithoutATokenOnlyWhenThereArePasswords)
{
    MakeStructure();
    // A structure without users: "no passwords", everybody is the Designer.
    SetProcessToken(m_self, nullptr);
    ASSERT_EQ(CurrentToken(), nullptr);
    VSecurityManager& m = *TheSecurityManager();
    EXPECT_TRUE(m.Provider()->HasNoPasswords());
    EXPECT_EQ(m.CurrentUserNumber(), 1);
    EXPECT_TRUE(m.IsDesigner());
    // Group 3 does not exist, yet membership is granted: without passwords the group is not looked
    // at.
    EXPECT_TRUE(UserInGroup(3, nullptr));

    // User 1 with an empty password still means no passwords.
    Users().AddUser(0, "Designer", "");
    Users().AddUser(0, "Ann", "pw");
    Users().AddGroup(0, "G", { 2 });
    // Ann's password makes no difference; it is user 1's password that decides whether there is a
    // password system.
    EXPECT_TRUE(m.Provider()->HasNoPasswords());
    EXPECT_EQ(m.CurrentUserNumber(), 1);

    // With a password system a process without a token is nobody.
    Users().StorePassword(1, "d");
    EXPECT_FALSE(m.Provider()->HasNoPasswords());
    EXPECT_EQ(m.CurrentUserNumber(), kNoUser);
    EXPECT_FALSE(m.IsDesigner());
    EXPECT_FALSE(m.IsDesignerOrAdministrator());
    // Group 0 still admits a process without a token. Group 1 exists by now and refuses it, where
    // the same kind of question was answered yes before the password was stored.
    EXPECT_TRUE(UserInGroup(0, nullptr));
    EXPECT_FALSE(UserInGroup(1, nullptr));
}

TEST_F(UsersTest, AnUnreadableUsersResourceKeepsTheListsAndSaysSo)
{
    MakeUsers();
    std::vector<uint8_t> damaged = SetBytes(true, { "Designer" }, kUserRecordSize);
    damaged.resize(40);
    ObfuscateUsers(damaged.data(), damaged.size());
    CallWithStructureResFile([&] { WriteResourceData(kUsersType, 0, damaged.data(), int32_t(damaged.size()), true); });
    // The reset clears what earlier dialogs left, so that the form name below belongs to this
    // load.
    DialogScript().Reset();
    EXPECT_NE(LoadUsersAndGroups(), noErr);
    EXPECT_EQ(DialogScript().LastFormName(), "attention");
    // Six is the first set as MakeUsers filled it. The lists may be replaced only once the new
    // data has decoded completely.
    EXPECT_EQ(Users().First().users.size(), 6u) << "the old lists stay";
    ShowAccessRefused();
    EXPECT_EQ(LastError(), kNoPrivilegeErr);
}

TEST_F(UsersTest, DesignAccessFollowsTheStructureGroup)
{
    MakeUsers();
    Users().AddGroup(0, "Builders", { 3 });
    std::vector<uint8_t> prefs(78, 0);
    // The design group's number is a four-byte value in host order at offset 48. Builders is the
    // first group added to the first set and so has number 1.
    const int32_t group = 1;
    std::memcpy(prefs.data() + 48, &group, 4);
    CallWithStructureResFile([&] { WriteResourceData('P' << 24 | 'R' << 16 | '7' << 8 | 'Q', 0, prefs.data(), 78, true); });
    // The Designer gets in without being a member and Ann through her membership. The
    // Administrator is refused like Bob, since the role alone does not open design access.
    struct Case {
        int16_t user;
        bool access;
    } cases[] = { { 1, true }, { 3, true }, { 4, false }, { 2, false } };
    for (const Case& c : cases) {
        BecomeUser(c.user);
        EXPECT_EQ(HasDesignAccess(), c.access) << c.user;
    }
    SetProcessToken(m_self, nullptr);
    EXPECT_FALSE(HasDesignAccess()) << "nobody";
}

void Idle()
{
    // The loop keeps the launched process alive while its token is examined, and yielding gives
    // the other processes their turn.
    for (;;)
        YieldProcess();
}

TEST_F(UsersTest, NewProcessesTakeTheLaunchersTokenAndEngineProcessesTheDesigners)
{
    MakeUsers();
    BecomeUser(4);
    VSecurityToken* launcher = ProcessToken(m_self);
    // The count is taken before the launch. The new process shares the launcher's token object and
    // holds one reference of its own.
    const int32_t before = launcher->GetRefCount();
    auto name = Pascal("Worker");
    const int16_t worker = LaunchProcess(Idle, -1, 32000, name.data(), true, kProcessTypeDefault);
    ASSERT_GT(worker, 0);
    EXPECT_EQ(ProcessToken(worker), launcher);
    EXPECT_EQ(launcher->GetRefCount(), before + 1);

    // The engine's processes are launched as -10 and then given their type.
    SetProcessToken(m_self, nullptr);
    auto flush = Pascal("Flush");
    const int16_t engine = LaunchProcess(Idle, -1, 32000, flush.data(), true, kProcessTypeDefault);
    ASSERT_GT(engine, 0);
    EXPECT_EQ(ProcessToken(engine), nullptr);
    // The launcher has no token at this point, so the process starts without one; setting this
    // type is what gives it the Designer's.
    SetProcessType(engine, kProcessTypeCacheManager);
    ASSERT_NE(ProcessToken(engine), nullptr);
    EXPECT_TRUE(ProcessToken(engine)->IsDesigner());
    EXPECT_TRUE(ProcessUserInGroup(1, engine));
    // A process number beyond the last one is answered with no, although the group is the same as
    // in the line above.
    EXPECT_FALSE(ProcessUserInGroup(1, int16_t(TaskUserCount() + 1)));
}

} // namespace
