// The user and group commands, typed as the user writes them and run by the
// interpreter over a real structure's password system; what they store is read back
// by a new process.
#include "tests/language/commands/StructureFixture.h"

#include "app/ProcessTable.h"
#include "app/VSecurityManager.h"
#include "engine/records/RecordImage.h"
#include "language/commands/UserCommands.h"
#include "host/DialogProvider.h"
#include "host/Settings.h"
#include "plugins/gateway/PluginHostServices.h"
#include "plugins/gateway/PluginLoader.h"
#include "storage/PseudoResources.h"
#include "toolbox/Ticks.h"

#include <string>
#include <vector>

namespace {

using namespace dbrun;
using namespace structtest;

// T: Out text.
const std::vector<TableDesc> kTables = { { "T", true, { { "Out", kFieldTextValue } } } };

std::string Out()
{
    std::vector<uint8_t> bytes;
    if (TableState(1).image == nullptr || !GetRecordFieldBytes(TableState(1).image, 1, bytes))
        return "(none)";
    return std::string(bytes.begin(), bytes.end());
}

// The Designer and the Administrator (without passwords, so that the next run asks
// for no login).
void MakeBuiltInUsers()
{
    VSecurityProvider_7Q* users = TheSecurityManager() ? TheSecurityManager()->OwnProvider() : nullptr;
    ASSERT_NE(users, nullptr);
    ASSERT_EQ(users->AddUser(0, "Designer", ""), 1);
    ASSERT_EQ(users->AddUser(0, "Administrator", ""), 2);
}

void ActAs(int16_t user)
{
    VSecurityToken* token = TheSecurityManager()->GetToken(user, nullptr);
    ASSERT_NE(token, nullptr);
    SetProcessToken(CurrentProcessNumber(), token);
    token->Release();
}

class UserCommandsTest : public StructureFixture {};

TEST_F(UserCommandsTest, UsersAndGroupsAreMadeReadAndRefusedAsTheirRightsSay)
{
    MakeTables(kTables, {});
    Run(
        [&] {
            MakeBuiltInUsers();
            ActAs(kDesignerUser);
            // Made by the Designer: a user of each table and a group holding the first.
            ASSERT_EQ(0, RunTyped({ "CREATE RECORD([T])",
                                    "$ann := Set user properties(-1;\"Ann\";\"Start\";\"pw\";4;!12/31/2026!)",
                                    "$bob := Set user properties(-2;\"Bob\";\"\";\"\";0;!00/00/00!)",
                                    "ARRAY LONG($m;1)", "$m{1} := $ann",
                                    "$sales := Set group properties(-1;\"Sales\";1;$m)",
                                    "[T]Out := String($ann)+\" \"+String($bob)+\" \"+String($sales)" }));
            EXPECT_EQ(Out(), "3 -11 15001") << "a new user of an empty second table is -11";
            // Read back: never a password; the user's groups; the group's members.
            ASSERT_EQ(0, RunTyped({ "GET USER PROPERTIES(3;$n;$s;$p;$l;$d;$g)",
                                    "GET GROUP PROPERTIES(15001;$gn;$go;$gm)",
                                    "[T]Out := $n+\" \"+$s+\" [\"+$p+\"] \"+String($l)+\" \"+String(Year of($d))+\" \"+String(Size of array($g))+\":\"+String($g{1})+\" \"+$gn+\" \"+String($go)+\" \"+String($gm{1})" }));
            EXPECT_EQ(Out(), "Ann Start [] 4 2026 1:15001 Sales 1 3");
            ASSERT_EQ(0, RunTyped({ "GET USER LIST($names;$numbers)", "GET GROUP LIST($gnames;$gnumbers)",
                                    "[T]Out := $names{3}+\" \"+String($numbers{4})+\" \"+$gnames{1}+\" \"+String($gnumbers{1})" }));
            EXPECT_EQ(Out(), "Ann -11 Sales 15001");
            // A name another user bears is refused.
            EXPECT_EQ(9979, RunTyped({ "$x := Set user properties(-1;\"Bob\";\"\";\"\";0;!00/00/00!)" }));
            // The built-in users cannot be deleted; another user can.
            EXPECT_EQ(9937, RunTyped({ "DELETE USER(1)" }));
            EXPECT_EQ(0, RunTyped({ "DELETE USER(-11)", "[T]Out := String(Num(Is user deleted(-11)))+String(Num(Is user deleted(3)))" }));
            EXPECT_EQ(Out(), "10");
            EXPECT_EQ(9979, RunTyped({ "GET USER PROPERTIES(99;$n;$s;$p;$l;$d)" })) << "no such user";

            // Ann herself: her own password with her stored values passes; a change of
            // her groups, or of another user, is refused.
            ActAs(3);
            EXPECT_EQ(0, RunTyped({ "ARRAY LONG($g;1)", "$g{1} := 15001",
                                    "$r := Set user properties(3;\"Ann\";\"Start\";\"new\";4;!12/31/2026!;$g)",
                                    "[T]Out := String($r)+\" \"+Current user" }));
            EXPECT_EQ(Out(), "3 Ann");
            EXPECT_EQ(9937, RunTyped({ "ARRAY LONG($g;0)", "$r := Set user properties(3;\"Ann\";\"Start\";*;4;!12/31/2026!;$g)" }))
                << "leaving her group is not hers to decide";
            EXPECT_EQ(9937, RunTyped({ "$r := Set user properties(2;\"Admin\";\"\";*;0;!00/00/00!)" }));
            EXPECT_EQ(9937, RunTyped({ "$r := Set user properties(-1;\"Eve\";\"\";\"\";0;!00/00/00!)" }));
            VSecurityToken* ann = TheSecurityManager()->GetToken(3, nullptr);
            ASSERT_NE(ann, nullptr);
            const std::string fresh = "new";
            EXPECT_TRUE(ann->CheckPassword(&fresh)) << "her own new password took";
            ann->Release();
            ActAs(kDesignerUser);
            UnloadRecord(1);
        },
        kGatewayLayers);

    // The next run reads what the structure keeps.
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            RunTyped({ "CREATE RECORD([T])", "GET USER PROPERTIES(3;$n;$s;$p;$l;$d;$g)",
                       "[T]Out := $n+\" \"+$s+\" \"+String(Size of array($g))+\" \"+String(Num(Is user deleted(-11)))" });
            testsupport::ChildReport("ann", Out());
            UnloadRecord(1);
        },
        kGatewayLayers);
    EXPECT_EQ(next.Text("ann"), "Ann Start 1 1");
}

TEST_F(UserCommandsTest, GroupsInsideEachOtherEndTheWalk)
{
    MakeTables(kTables, {});
    Run(
        [&] {
            MakeBuiltInUsers();
            VSecurityProvider_7Q* users = TheSecurityManager()->OwnProvider();
            const int16_t ann = users->AddUser(0, "Ann", "");
            // A holds B, B holds A; C holds Ann.
            ASSERT_EQ(users->AddGroup(0, "A", { int16_t(kCommandGroupBase + 2) }), 1);
            ASSERT_EQ(users->AddGroup(0, "B", { int16_t(kCommandGroupBase + 1) }), 2);
            ASSERT_EQ(users->AddGroup(0, "C", { ann, int16_t(kCommandGroupBase + 1) }), 3);
            std::vector<int16_t> visited;
            EXPECT_FALSE(UserIsInGroup(ann, kCommandGroupBase + 1, visited));
            visited.clear();
            EXPECT_TRUE(UserIsInGroup(ann, kCommandGroupBase + 3, visited));
        },
        kGatewayLayers);
}

// Ticks that move on by a fixed step at every reading, for the failed-login series.
uint32_t gFakeTicks = 0;
uint32_t gTickStep = 0;
uint32_t FakeTicks() { return gFakeTicks += gTickStep; }

// Changing the process's user, testing a password and a membership through nested
// groups, and the whole table to a blob and back (the Designer's only; a damaged blob
// changes nothing). The next run finds the table the blob put back.
TEST_F(UserCommandsTest, TheCurrentUserPasswordsMembershipAndTheTableAsABlob)
{
    MakeTables(kTables, {});
    Run(
        [&] {
            MakeBuiltInUsers();
            VSecurityProvider_7Q* users = TheSecurityManager()->OwnProvider();
            // A password of the Designer's turns the password system on. The refusals
            // below would hold the process (three within ten seconds): not here.
            const FailedLoginSleep saved = SetFailedLoginSleep([](uint32_t) {});
            ASSERT_TRUE(users->StorePassword(kDesignerUser, "d"));
            const int16_t ann = users->AddUser(0, "Ann", "pw");
            ASSERT_EQ(ann, 3);
            // A holds B, B holds A and Ann: Ann is in A through B, and the walk ends.
            ASSERT_EQ(users->AddGroup(0, "A", { int16_t(kCommandGroupBase + 2) }), 1);
            ASSERT_EQ(users->AddGroup(0, "B", { int16_t(kCommandGroupBase + 1), ann }), 2);
            // The second table: Bea and her group, which the exchange form carries.
            const int16_t bea = users->AddUser(1, "Bea", "pw2");
            ASSERT_EQ(bea, -11);
            ASSERT_NE(users->AddGroup(1, "Night", { bea }), 0);
            ASSERT_EQ(users->Save(), noErr);
            ActAs(kDesignerUser);
            ASSERT_EQ(0, RunTyped({ "CREATE RECORD([T])",
                                    "[T]Out := String(Num(User in group(\"Ann\";\"A\")))+String(Num(User in group(\"Ann\";\"None\")))+String(Num(User in group(\"Nobody\";\"A\")))+String(Num(Validate password(3;\"pw\")))+String(Num(Validate password(3;\"bad\")))" }));
            EXPECT_EQ(Out(), "10010");

            // A wrong password is the process's last error and changes nothing; with hers
            // Ann takes over the process.
            EXPECT_EQ(-9978, RunTyped({ "CHANGE CURRENT USER(\"Ann\";\"bad\")" }));
            ASSERT_EQ(0, RunTyped({ "[T]Out := Current user", "CHANGE CURRENT USER(\"Ann\";\"pw\")",
                                    "[T]Out := [T]Out+\" \"+String(OK)+\" \"+Current user" }));
            EXPECT_EQ(Out(), "Designer 1 Ann");
            // The password dialog cancelled: nothing changes and nothing is told.
            DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
            ASSERT_EQ(0, RunTyped({ "CHANGE CURRENT USER", "[T]Out := String(OK)+\" \"+Current user" }));
            EXPECT_EQ(Out(), "0 Ann");
            EXPECT_EQ(DialogScript().LastFormName(), "PassBootList");
            // Not hers: the table as a blob.
            EXPECT_EQ(9949, RunTyped({ "DECLARE BLOB($b)", "USERS TO BLOB($b)" }));

            ActAs(kDesignerUser);
            ASSERT_EQ(0, RunTyped({ "DECLARE BLOB(vUsers)", "USERS TO BLOB(vUsers)", "[T]Out := String(OK)" }));
            EXPECT_EQ(Out(), "1");
            // The blob is the second table's record as the structure stores it.
            const std::vector<uint8_t> stored = users->ExportExchangeSet();
            ASSERT_EQ(0, RunTyped({ "[T]Out := String(BLOB size(vUsers))" }));
            EXPECT_EQ(Out(), std::to_string(stored.size()));
            // Bea goes; the blob brings her and her group back. Cut short, it is refused whole.
            ASSERT_EQ(0, RunTyped({ "DELETE USER(-11)" }));
            EXPECT_EQ(193, RunTyped({ "DECLARE BLOB(vCut)", "vCut := vUsers", "DELETE FROM BLOB(vCut;BLOB size(vCut)-3;3)",
                                       "BLOB TO USERS(vCut)" }));
            ASSERT_EQ(0, RunTyped({ "[T]Out := String(Num(Is user deleted(-11)))" }));
            EXPECT_EQ(Out(), "1") << "a damaged blob left the table as it was";
            // Not hers either: the table from a blob.
            ActAs(ann);
            EXPECT_EQ(9949, RunTyped({ "BLOB TO USERS(vUsers)" }));
            ActAs(kDesignerUser);
            ASSERT_EQ(0, RunTyped({ "[T]Out := String(Num(Is user deleted(-11)))" }));
            EXPECT_EQ(Out(), "1") << "a refused blob left the table as it was";
            ASSERT_EQ(0, RunTyped({ "BLOB TO USERS(vUsers)", "[T]Out := String(OK)+String(Num(Is user deleted(-11)))" }));
            EXPECT_EQ(Out(), "10");
            ASSERT_EQ(0, RunTyped({ "[T]Out := String(Num(User in group(\"Bea\";\"Night\")))+String(Num(Validate password(-11;\"pw2\")))+String(Num(Validate password(3;\"pw\")))" }));
            EXPECT_EQ(Out(), "101") << "her group came back; a password is not carried; the first table's stays";
            UnloadRecord(1);
            SetFailedLoginSleep(saved);
            // The next run opens without a login.
            ASSERT_TRUE(users->StorePassword(kDesignerUser, ""));
            ASSERT_EQ(users->Save(), noErr);
        },
        kGatewayLayers);

    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            RunTyped({ "CREATE RECORD([T])", "GET USER PROPERTIES(-11;$n;$s;$p;$l;$d;$g)",
                       "[T]Out := $n+\" \"+String(Num(Is user deleted(-11)))+\" \"+String(Size of array($g))" });
            testsupport::ChildReport("ann", Out());
            UnloadRecord(1);
        },
        kGatewayLayers);
    EXPECT_EQ(next.Text("ann"), "Bea 0 1") << "the table the blob put back is the structure's";
}

// Three refused passwords within ten seconds hold the process ten seconds; three spread
// over more than ten seconds do not.
std::vector<uint32_t> gSleeps;

TEST_F(UserCommandsTest, ThreeQuickFailuresDelayTheProcess)
{
    MakeTables(kTables, {});
    Run(
        [&] {
            MakeBuiltInUsers();
            ASSERT_TRUE(TheSecurityManager()->OwnProvider()->StorePassword(kDesignerUser, "d"));
            ASSERT_EQ(TheSecurityManager()->OwnProvider()->AddUser(0, "Ann", "pw"), 3);
            ActAs(kDesignerUser);
            const FailedLoginSleep saved = SetFailedLoginSleep([](uint32_t ticks) { gSleeps.push_back(ticks); });
            struct Case {
                const char* name;
                uint32_t step; // ticks a reading of the clock moves it on
                std::vector<uint32_t> sleeps;
            } cases[] = { { "quick", 1, { 600 } }, { "spread", 400, {} } };
            for (const Case& c : cases) {
                gSleeps.clear();
                gFakeTicks = 1000;
                gTickStep = c.step;
                TbTicksSetSource(FakeTicks);
                for (int i = 0; i < 3; ++i)
                    RunTyped({ "$v := Validate password(3;\"bad\")" });
                TbTicksSetSource(nullptr);
                EXPECT_EQ(gSleeps, c.sleeps) << c.name;
            }
            SetFailedLoginSleep(saved);
        },
        kGatewayLayers);
}


// Two plug-ins as the loader registers them: one whose access has a fixed number, one
// kept under its own number.
void RegisterTwoPlugins()
{
    LoadedPlugin fixed;
    fixed.name = "Fixed";
    fixed.id = 14500;
    fixed.code = "0039"_os;
    ASSERT_GT(RegisterPlugin(fixed), 0);
    LoadedPlugin own;
    own.name = "Own";
    own.id = 700;
    own.code = "ABCD"_os;
    ASSERT_GT(RegisterPlugin(own), 0);
}

// The structure's 'grac' of that number as a group, -1 when there is none.
int32_t AccessResource(int16_t id)
{
    Handle h = PseudoGetResource("grac"_os, id, false);
    if (h == nullptr || *h == nullptr || TbHandleGetSize(h) < 4)
        return -1;
    int32_t group = 0;
    std::memcpy(&group, *h, 4);
    return group;
}

TEST_F(UserCommandsTest, PluginAccessIsSetByTheDesignerAndReadBackByTheNextRun)
{
    const std::string fixed = std::to_string(int32_t("0039"_os)), own = std::to_string(int32_t("ABCD"_os));
    MakeTables(kTables, {});
    {
        SettingsStore store(SettingsStore::UserFilePath());
        ASSERT_EQ(SettingsStatus::Ok, store.SetString(kRegisteredOwnerKey, "RegisteredOwner", "Owner One"));
    }
    Run(
        [&] {
            MakeBuiltInUsers();
            RegisterTwoPlugins();
            ActAs(kDesignerUser);
            ASSERT_EQ(0, RunTyped({ "CREATE RECORD([T])", "ARRAY LONG($m;0)", "$sales := Set group properties(-1;\"Sales\";1;$m)",
                                    "PLUGIN LIST($codes;$names)",
                                    "SET PLUGIN ACCESS(" + fixed + ";\"Sales\")", "$a := OK",
                                    "SET PLUGIN ACCESS(" + own + ";\"Sales\")", "$a := $a+OK",
                                    "SET PLUGIN ACCESS(" + own + ";\"\")", "$a := $a+OK",
                                    "SET PLUGIN ACCESS(" + own + ";\"Nobody\")", "$a := $a+OK",
                                    "SET PLUGIN ACCESS(1234;\"Sales\")", "$a := $a+OK",
                                    "$g := Get plugin access(" + fixed + ")+\"/\"+String(OK)+\"/\"+Get plugin access(" + own +
                                        ")+\"/\"+String(OK)+\"/\"+Get plugin access(1234)+\"/\"+String(OK)",
                                    "GET PLUGIN CALL INFO($n;$owner;$organisation;$first;$second)",
                                    "$k := Size of array($codes)",
                                    "[T]Out := String(Num($k=Size of array($names)))+\" \"+String($codes{$k})+\" \"+$names{$k-1}+\" \"+String($a)+\" \"+$g+\" \"+String($n)+\"|\"+$owner+\"|\"+$organisation+\"|\"+String($first+$second)" }));
            EXPECT_EQ(Out(), "1 " + own + " Fixed 3 Sales/1//1//0 0|Owner One||0")
                << "a known group or none is taken; an unknown group or plug-in is not";
            EXPECT_EQ(AccessResource(3000), 15001) << "'0039' keeps its access under 3000";
            EXPECT_EQ(AccessResource(700), 0) << "the other under its own number, emptied";
            // Anyone else is refused, and nothing changes.
            ASSERT_EQ(0, RunTyped({ "$ann := Set user properties(-1;\"Ann\";\"\";\"\";0;!00/00/00!)" }));
            ActAs(3);
            EXPECT_EQ(9949, RunTyped({ "SET PLUGIN ACCESS(" + fixed + ";\"\")" }));
            EXPECT_EQ(AccessResource(3000), 15001);
            ActAs(kDesignerUser);
            UnloadRecord(1);
            UnloadAllPlugins();
        },
        kGatewayLayers);
    testsupport::ChildOutcome next = RunInNewProcess(
        [&] {
            // Ann is outside Sales: the plug-in the Designer gave to Sales registers off
            // for her, the one open to everybody on.
            ActAs(3);
            RegisterTwoPlugins();
            for (const LoadedPlugin& p : LoadedPlugins())
                testsupport::ChildReport("active " + p.name, p.active);
            ActAs(kDesignerUser);
            RunTyped({ "CREATE RECORD([T])", "[T]Out := Get plugin access(" + fixed + ")" });
            testsupport::ChildReport("access", Out());
            UnloadRecord(1);
            UnloadAllPlugins();
        },
        kGatewayLayers);
    EXPECT_EQ(next.Text("access"), "Sales");
    EXPECT_FALSE(next.Bool("active Fixed"));
    EXPECT_TRUE(next.Bool("active Own"));
}

// What the plug-ins below were called with: their data slot and the selector.
std::vector<std::pair<int32_t, int32_t>> gPluginCalls;

void RecordingEntry(int32_t selector, void*, int32_t* data, int32_t* result)
{
    gPluginCalls.push_back({ *data, selector });
    *result = 0;
}

// A user the process changes to who is outside a plug-in's access group finds it off
// for the process, and the plug-in is told once; one open to everybody stays on. A
// plug-in registered while that user is current is inactive from the start.
TEST_F(UserCommandsTest, ChangingToAUserOutsideAPluginsGroupTurnsItOffForTheProcess)
{
    MakeTables(kTables, {});
    Run(
        [&] {
            MakeBuiltInUsers();
            VSecurityProvider_7Q* users = TheSecurityManager()->OwnProvider();
            const FailedLoginSleep saved = SetFailedLoginSleep([](uint32_t) {});
            ASSERT_TRUE(users->StorePassword(kDesignerUser, "d"));
            ASSERT_EQ(users->AddUser(0, "Ann", "pw"), 3);
            ASSERT_EQ(users->AddUser(0, "Bob", "pw"), 4);
            ASSERT_EQ(users->AddGroup(0, "Sales", { kDesignerUser, 4 }), 1);
            int16_t index[2] = {};
            const char* names[2] = { "Guarded", "Open" };
            for (int i = 0; i < 2; ++i) {
                LoadedPlugin p;
                p.name = names[i];
                p.id = int16_t(701 + i);
                p.code = i == 0 ? "GRD1"_os : "OPN1"_os;
                p.entry = RecordingEntry;
                p.data = i + 1;
                index[i] = RegisterPlugin(p);
                ASSERT_GT(index[i], 0);
            }
            ActAs(kDesignerUser);
            ASSERT_EQ(0, RunTyped({ "SET PLUGIN ACCESS(" + std::to_string(int32_t("GRD1"_os)) + ";\"Sales\")" }));
            int32_t answer = 0;
            for (int16_t i : index)
                CallPluginEntry(i, 1, nullptr, &answer, true);
            gPluginCalls.clear();

            // Bob is in Sales: everything stays on.
            ASSERT_EQ(0, RunTyped({ "CHANGE CURRENT USER(\"Bob\";\"pw\")" }));
            EXPECT_TRUE(gPluginCalls.empty());
            EXPECT_FALSE(PluginOffInProcess(index[0]));
            ASSERT_EQ(0, RunTyped({ "CHANGE CURRENT USER(\"Ann\";\"pw\")" }));
            EXPECT_EQ(gPluginCalls, (std::vector<std::pair<int32_t, int32_t>> { { 1, -250 } }));
            EXPECT_TRUE(PluginOffInProcess(index[0]));
            EXPECT_FALSE(PluginOffInProcess(index[1]));
            gPluginCalls.clear();
            for (int16_t i : index)
                CallPluginEntry(i, 1, nullptr, &answer, true);
            EXPECT_EQ(gPluginCalls, (std::vector<std::pair<int32_t, int32_t>> { { 2, 1 } }))
                << "the guarded plug-in is not called";
            // A plug-in whose own access group leaves Ann out is registered inactive.
            LoadedPlugin late;
            late.name = "Late";
            late.id = 703;
            late.code = "LAT1"_os;
            late.entry = RecordingEntry;
            late.data = 3;
            late.accessGroup = 1;
            const int16_t lateIndex = RegisterPlugin(late);
            ASSERT_GT(lateIndex, 0);
            gPluginCalls.clear();
            CallPluginEntry(lateIndex, 1, nullptr, &answer, true);
            EXPECT_TRUE(gPluginCalls.empty()) << "Ann is not in Sales";
            // Back to the Designer: it stays off, and is not told again.
            gPluginCalls.clear();
            ASSERT_EQ(0, RunTyped({ "CHANGE CURRENT USER(\"Designer\";\"d\")" }));
            EXPECT_TRUE(gPluginCalls.empty());
            EXPECT_TRUE(PluginOffInProcess(index[0]));
            SetFailedLoginSleep(saved);
            ASSERT_TRUE(users->StorePassword(kDesignerUser, ""));
            UnloadAllPlugins();
        },
        kGatewayLayers);
}

} // namespace
