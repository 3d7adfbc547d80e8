/*
 * Runs the login against a structure with four users, while a scripted provider answers the
 * dialogs and keeps the variables each was shown with. The tests write the login settings into the
 * structure, call Login and then read the user from the current process's token. They cover the
 * default user, the Shift key, wrong passwords, credentials handed over beforehand and the spread
 * of the login to another process. The token outlives a login, so it has to be cleared before the
 * next one is tried.
 */
#include "app/PasswordLibrary.h"

#include "app/VSecurityManager.h"
#include "support/resources/StructureFile.h"
#include "toolbox/System.h"

#include "tests/app/DatabaseFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using dbtest::DatabaseFixture;

// The scripted provider, keeping what each form was shown with.
class SeeingProvider : public ScriptedDialogProvider {
public:
    FormDialogAnswer RunForm(const std::string& name, DialogVariables& variables) override
    {
        // The variables are copied before the script answers, so the copy holds what the dialog
        // started with and not what was typed into it.
        shown.push_back({ name, variables });
        return ScriptedDialogProvider::RunForm(name, variables);
    }
    std::vector<std::pair<std::string, DialogVariables>> shown;
};

// Stands in for the real key; Login sees it through the probe that SetUp installs.
bool gShift = false;
bool Shift() { return gShift; }

class LoginTest : public DatabaseFixture {
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        DialogProviderInstall(&m_provider);
        SetLoginShiftKeyProbe(Shift);
        gShift = false;
        MakeStructure();
        VSecurityProvider_7Q& u = Users();
        // Users are numbered from 1 in the order they are added, so the Designer is 1 and Bob is
        // 4. The tests use these numbers as default users and as list choices, so a new user
        // belongs at the end.
        u.AddUser(0, "Designer", "d");
        u.AddUser(0, "Administrator", "a");
        u.AddUser(0, "Ann", "");      // 3: no password
        u.AddUser(0, "Bob", "bob-pw"); // 4
        ASSERT_EQ(u.Save(), noErr);
        // Without a token the process has no user, which is the state each test starts from.
        SetProcessToken(m_self, nullptr);
    }

    void TearDown() override
    {
        // The installed pointer leads to a member of this fixture and must not outlast it.
        DialogProviderInstall(nullptr);
        DatabaseFixture::TearDown();
    }

    // The structure preferences with "blistuser" on or off, and the default user.
    void Settings(bool list, int32_t defaultUser)
    {
        std::vector<uint8_t> prefs(78, 0);
        // The byte is stored the other way round: 0 turns the user list on and 1 turns it off.
        prefs[7] = list ? 0 : 1;
        CallWithStructureResFile([&] {
            WriteResourceData('P' << 24 | 'R' << 16 | '7' << 8 | 'Q', 0, prefs.data(), int32_t(prefs.size()), true);
        });
        WriteResourceLong('d' << 24 | 'u' << 16 | 's' << 8 | 'r', -1, defaultUser);
    }

    // A missing token reads as kNoUser, so a login that names nobody can be compared like any
    // other result.
    int16_t User()
    {
        VSecurityToken* t = CurrentToken();
        return t ? t->User() : kNoUser;
    }

    SeeingProvider m_provider;
};

// Each case gives the settings, the scripted answers and the expected outcome. A default user of 0
// means none, and an empty shownName skips the checks on the name field. A default user who does
// not exist still yields result 0, with no dialog and no user.
TEST_F(LoginTest, TheDefaultUserTheShiftKeyAndTheDialogs)
{
    struct Case {
        const char* what;
        bool list;
        int32_t defaultUser;
        bool shift;
        std::vector<DialogScriptStep> script;
        int32_t result;
        int16_t user;
        std::vector<std::string> forms;
        const char* shownName;      // "username" of the last form shown
        const char* nameEnabled;
    } cases[] = {
        { "default user without a password", true, 3, false, {}, 0, 3, {}, "", "" },
        { "Shift shows the dialog anyway", true, 3, true, { DialogScriptStep::Cancel(DialogKind::Form) },
          kLoginCancelled, kNoUser, { "PassBootList" }, "", "" },
        { "a default user with a password: name fixed", true, 4, false,
          { DialogScriptStep::Form("PassBootNoList", { { "password", "bob-pw" } }) }, 0, 4, { "PassBootNoList" }, "Bob",
          "0" },
        { "no list asked for", false, 0, false,
          { DialogScriptStep::Form("PassBootNoList", { { "username", "Ann" }, { "password", "" } }) }, 0, 3,
          { "PassBootNoList" }, "", "1" },
        { "a wrong password, then the right one", true, 0, false,
          { DialogScriptStep::Form("PassBootList", { { "listpass", "4" }, { "password", "nope" } }),
            DialogScriptStep::Form("PassBootList", { { "listpass", "4" }, { "password", "bob-pw" } }) },
          0, 4, { "PassBootList", "PassBootList" }, "", "" },
        { "an empty field is checked like any other", true, 0, false,
          { DialogScriptStep::Form("PassBootList", { { "listpass", "4" }, { "password", "" } }) }, kLoginCancelled,
          kNoUser, { "PassBootList", "PassBootList" }, "", "" },
        { "a default user who does not exist", true, 40, false, {}, 0, kNoUser, {}, "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The user of the case before would otherwise still be logged in and could hide a failure.
        SetProcessToken(m_self, nullptr);
        Settings(c.list, c.defaultUser);
        m_provider.Reset();
        m_provider.shown.clear();
        // A script shorter than the dialogs shown ends in a cancel: the empty-field case pushes
        // one step, is refused, and the second dialog cancels the login.
        for (const DialogScriptStep& step : c.script)
            m_provider.Push(step);
        gShift = c.shift;
        const uint32_t beeps = TbBeepCount();
        EXPECT_EQ(Login(true), c.result);
        EXPECT_EQ(User(), c.user);
        std::vector<std::string> forms;
        for (const auto& [name, vars] : m_provider.shown) {
            forms.push_back(name);
            EXPECT_EQ(vars.at("password"), "") << "the field starts empty";
        }
        EXPECT_EQ(forms, c.forms);
        if (!m_provider.shown.empty() && c.shownName[0]) {
            const DialogVariables& vars = m_provider.shown.back().second;
            EXPECT_EQ(vars.at("username"), c.shownName);
            EXPECT_EQ(vars.at("username.enabled"), c.nameEnabled);
            EXPECT_EQ(vars.at("password.focus"), "1");
        }
        // The case is picked by the word "wrong" in its label, so rewording the label would drop
        // this check. One refused password must give exactly one beep.
        if (std::string(c.what).find("wrong") != std::string::npos) {
            EXPECT_EQ(TbBeepCount(), beeps + 1);
        }
    }
}

TEST_F(LoginTest, HandedOverCredentialsServeOneCheckAndAreGone)
{
    Settings(true, 0);
    HandOverCredentials("Bob", "bob-pw");
    EXPECT_EQ(Login(true), 0);
    EXPECT_EQ(User(), 4);
    EXPECT_TRUE(m_provider.shown.empty());
    EXPECT_FALSE(HasHandedOverCredentials());

    // A wrong pair opens the dialog on that name, without the list.
    SetProcessToken(m_self, nullptr);
    // The user list is on here, yet the form without a list is expected, because the name is
    // already known.
    HandOverCredentials("Bob", "guess");
    m_provider.Push(DialogScriptStep::Form("PassBootNoList", { { "username", "Bob" }, { "password", "bob-pw" } }));
    EXPECT_EQ(Login(true), 0);
    ASSERT_EQ(m_provider.shown.size(), 1u);
    EXPECT_EQ(m_provider.shown[0].first, "PassBootNoList");
    EXPECT_EQ(m_provider.shown[0].second.at("username"), "Bob");
    EXPECT_FALSE(HasHandedOverCredentials());
    // Once used, they are not tried again.
    SetProcessToken(m_self, nullptr);
    // Bob's pair would log in without a dialog if it were still held; the cancelled result shows
    // that the dialog was asked instead.
    m_provider.Push(DialogScriptStep::Cancel(DialogKind::Form));
    EXPECT_EQ(Login(true), kLoginCancelled);
}

TEST_F(LoginTest, TheLoginReachesEveryUserProcessAndIsCounted)
{
    Settings(true, 3);
    auto name = dbtest::Pascal("Web");
    // The second process does nothing but yield, so it stays alive and lets this one run while the
    // login hands out tokens.
    const int16_t other = LaunchProcess([] {
        for (;;)
            YieldProcess();
    }, -1, 32000, name.data(), true, kProcessTypeDefault);
    ASSERT_GT(other, 0);
    SetProcessType(other, -2);
    const int32_t logins = TheSecurityManager()->logins;
    ASSERT_EQ(Login(true), 0);
    ASSERT_NE(ProcessToken(other), nullptr);
    EXPECT_EQ(ProcessToken(other)->User(), 3);
    EXPECT_EQ(TheSecurityManager()->logins, logins + 1);
    int16_t count;
    // The user's own login count is a 16-bit value at byte 100 of the record. It is copied out
    // with memcpy, which needs no alignment.
    std::memcpy(&count, reinterpret_cast<uint8_t*>(*UserRecordByNumber(3)) + 100, 2);
    EXPECT_EQ(count, 1);
}

} // namespace
