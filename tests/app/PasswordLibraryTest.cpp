/*
 * Drives the loading of the password library with a library file copied into a folder and steered
 * through environment variables for its identifier and start code. A structure is made first, then
 * bound or not, then the library is loaded, asked and released; the library notes its calls in a
 * text file that is read afterwards. The last test goes through the ordinary opening of a
 * database, where the library supplies the user, the groups and their names.
 */
#include "app/PasswordLibrary.h"

#include "app/VSecurityManager.h"
#include "support/resources/StructureFile.h"

#include "tests/app/DatabaseFixture.h"
#include "tests/host/ScopedEnv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

using dbtest::DatabaseFixture;

class PasswordLibraryTest : public DatabaseFixture {
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        m_env.Set("FAKE_PASS_LOG", (m_dir / "calls.txt").string());
        // With both variables unset the library reports 77 and starts without error, which the
        // later tests rely on.
        m_env.Unset("FAKE_PASS_ID");
        m_env.Unset("FAKE_PASS_INIT");
    }

    void TearDown() override
    {
        // The library is released before the base fixture ends, because its call log lies in that
        // fixture's folder.
        ReleasePasswordLibrary();
        DatabaseFixture::TearDown();
    }

    void PlaceLibrary(const fs::path& folder)
    {
        fs::copy_file(APP_PASSCODE_PATH, folder / kPasswordLibraryName, fs::copy_options::overwrite_existing);
    }

    void Bind(int16_t identifier)
    {
        // The binding is a two-byte resource, number 0, in the structure's own file, so a
        // structure must be open before this is called.
        CallWithStructureResFile([&] { WriteResourceData(kPasswordBindingType, 0, &identifier, 2, true); });
    }

    bool Bound(int16_t& identifier)
    {
        return ReadResourceData(kPasswordBindingType, 0, &identifier, 2, true) == noErr;
    }

    std::string Calls() { return dbtest::ReadFile(m_dir / "calls.txt"); }

    ScopedEnv m_env;
};

TEST_F(PasswordLibraryTest, BindingDecidesWhetherTheLibraryIsNeeded)
{
    // With a binding, the identifiers must agree: 77 against 77 loads, while 77 against 78 gives
    // kPasswordLibraryMissingCode, the same as no library. Without a binding, a missing library is
    // no error.
    struct Case {
        const char* what;
        int16_t binding;           // 0: not bound
        const char* where;         // "program", "structure" or ""
        const char* identifier;    // what the library reports
        const char* initCode;
        int32_t result;
        bool active;
    } cases[] = {
        { "no binding, no library", 0, "", "77", "0", 0, false },
        { "no binding, a library", 0, "program", "77", "0", 0, true },
        { "bound, its library", 77, "program", "77", "0", 0, true },
        { "bound, no library", 77, "", "77", "0", kPasswordLibraryMissingCode, false },
        { "bound, another library", 77, "program", "78", "0", kPasswordLibraryMissingCode, false },
        { "bound, only beside the database", 77, "structure", "77", "0", kPasswordLibraryMissingCode, false },
        { "a failing start", 0, "program", "77", "9", 9, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The folders lose what the previous row left, so that neither an old binding nor an old
        // library decides this one.
        fs::remove_all(m_dir / "db");
        fs::create_directories(m_dir / "db");
        fs::remove(m_dir / "program" / kPasswordLibraryName);
        const std::string path = MakeStructure("db/Base.7QB");
        if (c.binding)
            Bind(c.binding);
        if (std::string(c.where) == "program")
            PlaceLibrary(m_dir / "program");
        else if (std::string(c.where) == "structure")
            PlaceLibrary(m_dir / "db");
        m_env.Set("FAKE_PASS_ID", c.identifier);
        m_env.Set("FAKE_PASS_INIT", c.initCode);
        EXPECT_EQ(LoadPasswordLibrary(false), c.result);
        EXPECT_EQ(PasswordLibraryActive(), c.active);
        // The first open with a library binds the database to it, for good.
        int16_t identifier = 0;
        if (c.active) {
            ASSERT_TRUE(Bound(identifier));
            EXPECT_EQ(identifier, 77);
        } else if (!c.binding) {
            // A failed start (code 9) must not bind the database either, or it would demand that
            // library from then on.
            EXPECT_FALSE(Bound(identifier));
        }
        ReleasePasswordLibrary();
        EXPECT_FALSE(PasswordLibraryLoaded());
        LeastCloseStructure();
    }
}

TEST_F(PasswordLibraryTest, TheBlockCarriesEverySelectorAtItsOffsets)
{
    MakeStructure();
    PlaceLibrary(m_dir / "program");
    ASSERT_EQ(LoadPasswordLibrary(false), 0);
    ASSERT_TRUE(PasswordLibraryActive());
    struct Case {
        int16_t selector, argument, second;
        int16_t code;
        int16_t result;        // the value at +2 afterwards
        const char* name;      // through the buffer at +12
        int16_t number;        // through the number at +16
    } cases[] = {
        { kPassLogin, 0, 0, 0, 3, "", 0 },
        { kPassInGroup, 3, 5, 0, 3, "", 0 },
        { kPassInGroup, 3, 6, 1, 3, "", 0 },
        { kPassCount, 0, 0, 0, 2, "", 0 },
        { kPassEntry, 1, 0, 0, 1, "Clerks", 101 },
        { kPassEntry, 2, 0, 0, 2, "Managers", 102 },
        { kPassEntry, 3, 0, 1, 3, "", 0 },
        { kPassIsDesignerOrAdministrator, 1, 0, 0, 1, "", 0 },
        { kPassIsDesignerOrAdministrator, 3, 0, 1, 3, "", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.selector) + " " + std::to_string(c.argument));
        // The outputs start with values no row expects, so one that the call leaves unwritten is
        // caught. Asking for entry 3 of 2 gives code 1 and must still blank the name and the
        // number.
        int16_t result = -9, number = -9;
        std::string name = "stale";
        EXPECT_EQ(PasswordLibraryCall(c.selector, c.argument, c.second, &result, &name, &number), c.code);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(number, c.number);
    }
    ReleasePasswordLibrary();
    const std::string calls = Calls();
    // A log line holds selector, argument and second argument: the question whether user 3 is in
    // group 5 is 4 3 5. The log is read after the release, so that the closing 2 0 0 is in it.
    EXPECT_EQ(calls.rfind("1 0 0\n", 0), 0u) << calls;
    EXPECT_NE(calls.find("4 3 5\n"), std::string::npos) << calls;
    EXPECT_EQ(calls.substr(calls.size() - 6), "2 0 0\n") << "released last";
}

TEST_F(PasswordLibraryTest, ABoundDatabaseLogsInThroughItsLibraryAndStopsWithoutIt)
{
    const std::string path = MakeStructure();
    Bind(77);
    LeastCloseStructure();

    // Without its library the opening stops with 55600 and says so.
    EXPECT_FALSE(LeastOpenStructure(path));
    EXPECT_FALSE(LeastDatabaseIsOpen());
    EXPECT_EQ(DialogScript().LastFormName(), "attention");

    PlaceLibrary(m_dir / "program");
    ASSERT_TRUE(LeastOpenStructure(path));
    VSecurityToken* t = CurrentToken();
    ASSERT_NE(t, nullptr);
    // User 3 is the number the library gave for kPassLogin in the test above.
    EXPECT_EQ(t->User(), 3);
    EXPECT_FALSE(t->IsDesigner());
    struct Case {
        int16_t group;
        bool member;
    } cases[] = { { 0, true }, { 5, true }, { 6, false } };
    for (const Case& c : cases)
        EXPECT_EQ(UserInGroup(c.group, nullptr), c.member) << c.group;
    const std::vector<std::string> popup = FillGroupPopup();
    ASSERT_EQ(popup.size(), 3u);
    EXPECT_EQ(popup[1], "Clerks");
    // The popup counts from 0 and positions from 1: position 3 is popup[2], the second group, 102.
    // The first row is not one of the library's groups, so it can serve unknown numbers such as
    // 77.
    EXPECT_EQ(UserOrGroupAtPosition(3), 102);
    // And back: the library's numbers are rows of its list, an unknown one the first.
    struct Row {
        int16_t number;
        int16_t position;
    } rows[] = { { 102, 3 }, { 0, 1 }, { 77, 1 } };
    for (const Row& r : rows)
        EXPECT_EQ(UserOrGroupPosition(r.number), r.position) << r.number;
    EXPECT_FALSE(IsDeletedUser(40));
    EXPECT_EQ(TheSecurityManager()->DeleteUser(3), kNoPrivilegeErr);
}

} // namespace
