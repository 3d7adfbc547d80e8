// The ODBC commands as a method calls them: call lines run by the interpreter, which
// reads their parameters by the shipped syntax and calls the bodies by number, against
// the SQLite driver.
#include "net/odbc/OdbcCommands.h"

#include "language/runtime/Arrays.h"
#include "tests/net/odbc/OdbcFixture.h"
#include "tests/net/odbc/PostgresServer.h"
#include "tests/net/xml/CallLines.h"
#include "tests/net/xml/XmlMethodFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The codes 817 to 825 run without a gap, but logout stands apart at 872, so the list can't be
// turned into a counted enumeration. Line puts these numbers into the call lines.
constexpr int16_t kLogin = 817, kSetOption = 818, kGetOption = 819, kExecute = 820, kEnd = 821, kLoad = 822,
                  kBind = 823, kCancel = 824, kLastError = 825, kLogout = 872;

using calllines::Arg;
using calllines::Line;
using calllines::N;
using calllines::S;
using calllines::V;

// The session belongs to the process, not to one method, so it outlives a Run together with the
// process variables. The tests lean on this: they log in during one Run, use the connection in the
// next, and read variables in between. A test that needs to begin without a session deletes it
// itself.
class OdbcCommandsTest : public xmlmethod::XmlMethodFixture {
protected:
    void SetUp() override
    {
        XmlMethodFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so the failure has
        // to be asked for here; otherwise the rest would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        odbctest::MakeDataSources();
        std::error_code ec;
        // A file left by an earlier test would still hold table p, and the plain CREATE TABLE in
        // LoginAndTable would fail. The error code overload keeps a failed removal from throwing.
        std::filesystem::remove(odbctest::DatabaseFile(), ec);
        RegisterOdbcCommands();
    }
    void TearDown() override
    {
        // The session goes first, while the process it is looked up by and the registered commands
        // are still there. GoogleTest also runs this after a SetUp that failed, so these calls can
        // come without a registration before them.
        DeleteOdbcSession(CurrentProcessNumber());
        UnregisterOdbcCommands();
        XmlMethodFixture::TearDown();
    }
    // Runs the lines as one method; the ODBC error the last failing command recorded.
    int16_t Run(const std::vector<Handle>& lines)
    {
        MethodCodeBuilder method;
        for (Handle line : lines)
            method.AddLine(line);
        MethodCode code = method.Take(true);
        // Both codes stay in the process after a method that failed. Without clearing them a
        // second Run could report the error of the first, and several tests run a good method
        // right after a failing one.
        CurrentLanguageProcess().stopCode = 0;
        CurrentLanguageProcess().handlerCode = 0;
        CallMethod(&code, code.count, nullptr, 0, 0, 0, 0, 0, nullptr, 0);
        DisposeMethodCode(&code);
        return Raised();
    }
    // This returns nothing because ASSERT_TRUE can only be used in a function returning void. An
    // empty list declares an array of size 0, which still gives a later select a long array as its
    // target.
    static void SetLongArrayVar(const char* name, const std::vector<int32_t>& items)
    {
        LanguageValueRecord a = MakeUndefined();
        ASSERT_TRUE(DeclareArray(a, kLvLong, int32_t(items.size()), true, 0, true));
        // Language arrays count their elements from 1, so items[0] goes to element 1.
        for (size_t i = 0; i < items.size(); ++i)
            ASSERT_TRUE(SetArrayElementAt(a, int32_t(i + 1), -1, MakeLong(items[i])));
        SetProcessVariable(PString(name), a);
    }
    // A variable that is not a long array gives an empty list, the same answer as an array without
    // elements. A comparison with an empty list therefore does not prove that the array exists.
    static std::vector<int32_t> LongArrayVar(const char* name)
    {
        LanguageValueRecord a = Var(kScopeProcess, name);
        std::vector<int32_t> out;
        if (a.type != kLvLongArray)
            return out;
        for (int32_t i = 1; i <= a.ArrayCount(); ++i) {
            LanguageValueRecord e;
            GetArrayElement(a, i, -1, true, e);
            out.push_back(e.Long());
            ClearValue(e);
        }
        return out;
    }
    // These lines open a method and the caller appends its own. The table must not exist yet, so a
    // test that loops over cases has to log out and remove the database file before using them
    // again.
    std::vector<Handle> LoginAndTable()
    {
        return { Line("", kLogin, { S("SevenQ"), S("ann"), S("secret") }),
                 Line("", kExecute, { S("CREATE TABLE p (id INTEGER, name TEXT)") }) };
    }
};

// The same two arrays are first the source of the insert and then the target of the select. They
// start as 3, 1, 2 and Cy, Ann, Bob, so finding them in id order afterwards shows that the load
// replaced their contents.
TEST_F(OdbcCommandsTest, ArrayParametersInsertAndSelectIntoArrays)
{
    SetLongArrayVar("aIds", { 3, 1, 2 });
    SetTextArrayVar("aNames", { "Cy", "Ann", "Bob" });
    std::vector<Handle> lines = LoginAndTable();
    // The order of the bind calls decides the parameter: aIds goes to the first question mark and
    // aNames to the second. Executing the insert once then adds three rows, one for each pair of
    // elements.
    lines.push_back(Line("", kBind, { V("aIds"), N(1) }));
    lines.push_back(Line("", kBind, { V("aNames"), N(1) }));
    lines.push_back(Line("", kExecute, { S("INSERT INTO p VALUES (?, ?)") }));
    lines.push_back(Line("", kExecute, { S("SELECT id, name FROM p ORDER BY id"), V("aIds"), V("aNames") }));
    // A count of -1 loads the rows that are left, which is why the end command after it gives
    // true.
    lines.push_back(Line("", kLoad, { N(-1) }));
    lines.push_back(Line("vEnd", kEnd, {}));
    lines.push_back(Line("", kLogout, {}));
    EXPECT_EQ(0, Run(lines)) << CurrentOdbcSession(true)->ErrorText();
    EXPECT_EQ((std::vector<int32_t> { 1, 2, 3 }), LongArrayVar("aIds"));
    EXPECT_EQ((std::vector<std::string> { "Ann", "Bob", "Cy" }), TextArrayVar("aNames"));
    EXPECT_TRUE(Var(kScopeProcess, "vEnd").Boolean());
}

// The array gathers the loaded rows while the single variable is overwritten by each of them. With
// a count of 2 the ids are 1 and 2 and the name is Bob; with 0 both targets keep the empty values
// they were given.
TEST_F(OdbcCommandsTest, LoadCountsAndAScalarHoldsTheLastRow)
{
    struct Case {
        int32_t count;
        std::vector<int32_t> ids;
        std::string last;
    } cases[] = { { 0, {}, "" }, { 1, { 1 }, "Ann" }, { 2, { 1, 2 }, "Bob" }, { -1, { 1, 2, 3 }, "Cy" } };
    for (const Case& c : cases) {
        std::error_code ec;
        std::filesystem::remove(odbctest::DatabaseFile(), ec);
        // The targets still hold the previous case's rows, so they are emptied here; otherwise a
        // load that did nothing could pass on old values.
        SetLongArrayVar("aIds", {});
        SetTextArrayVar("aNames", {});
        LanguageValueRecord empty = MakeText("", 0);
        SetProcessVariable(PString("vName"), empty);
        std::vector<Handle> lines = LoginAndTable();
        lines.push_back(Line("", kExecute, { S("INSERT INTO p VALUES (1, 'Ann'), (2, 'Bob'), (3, 'Cy')") }));
        lines.push_back(Line("", kExecute, { S("SELECT id, name FROM p ORDER BY id"), V("aIds"), V("vName") }));
        lines.push_back(Line("", kLoad, { N(c.count) }));
        EXPECT_EQ(0, Run(lines)) << c.count;
        EXPECT_EQ(1, Ok()) << c.count;
        EXPECT_EQ(c.ids, LongArrayVar("aIds")) << c.count;
        EXPECT_EQ(c.last, TextVar("vName")) << c.count;
        // The logout has a Run of its own so that Ok() above still tells about the load. It must
        // come before the next round, which removes the database file.
        Run({ Line("", kLogout, {}) });
    }
}

TEST_F(OdbcCommandsTest, TheCommandsErrorCodes)
{
    struct Case {
        const char* what;
        bool login;
        std::vector<Handle> lines;
        int16_t code;
    };
    std::vector<Case> cases;
    cases.push_back({ "execute without login", false, { Line("", kExecute, { S("SELECT 1") }) }, 9902 });
    cases.push_back({ "load without login", false, { Line("", kLoad, {}) }, 9902 });
    // The option number is checked even without a login, so this gives 9904 and not the 9902 of
    // the two cases before it.
    cases.push_back({ "option 6", false, { Line("", kSetOption, { N(6), N(1) }) }, 9904 });
    // The union yields two rows and the call names a target, so the result stays open waiting for
    // a load. The second execute is refused until the rows are loaded or cancelled.
    cases.push_back({ "a second statement while rows are open", true,
                      { Line("", kExecute, { S("SELECT 1 UNION SELECT 2"), V("vA") }),
                        Line("", kExecute, { S("SELECT 1") }) },
                      9906 });
    cases.push_back({ "cancel makes the next statement possible", true,
                      { Line("", kExecute, { S("SELECT 1 UNION SELECT 2"), V("vA") }), Line("", kCancel, {}),
                        Line("", kExecute, { S("SELECT 1") }) },
                      0 });
    cases.push_back({ "a driver error", true, { Line("", kExecute, { S("SELECT * FROM missing") }) }, 9900 });
    cases.push_back({ "a constant as a result target", true,
                      { Line("", kExecute, { S("SELECT 1"), N(1) }) }, 0 }); // taken as a value: see below
    for (Case& c : cases) {
        // The login runs apart from the case, so the code checked below comes from the case's own
        // lines. The other branch deletes the session, because a 9902 is expected only where no
        // connection is left from an earlier case.
        if (c.login)
            Run({ Line("", kLogin, { S("SevenQ") }) });
        else
            DeleteOdbcSession(CurrentProcessNumber());
        // For this case the code in the table is not compared: some nonzero error is enough, and
        // Ok() is not looked at.
        if (std::string(c.what) == "a constant as a result target") {
            // The syntax passes only variables as targets; anything else is refused.
            EXPECT_NE(0, Run(c.lines)) << c.what;
        } else {
            EXPECT_EQ(c.code, Run(c.lines)) << c.what;
            // The OK variable must agree with the error code: 1 after a method without error, 0
            // after a failing one.
            EXPECT_EQ(c.code == 0 ? 1 : 0, Ok()) << c.what;
        }
        Run({ Line("", kLogout, {}) });
    }
}

TEST_F(OdbcCommandsTest, LastErrorGivesTheDriversDiagnosticAndOptionsWaitForTheLogin)
{
    // The option is set before there is a connection, so the session has to keep it until the
    // login. The value -5 goes in and 5 is read back.
    std::vector<Handle> lines = { Line("", kSetOption, { N(2), N(-5) }), Line("", kLogin, { S("SevenQ") }),
                                  Line("", kGetOption, { N(2), V("vMax") }) };
    EXPECT_EQ(0, Run(lines));
    EXPECT_EQ(5, NumberVar("vMax")) << "a pending option is applied at the login, as its absolute value "
                                    << int(Var(kScopeProcess, "vMax").type);
    // An error stops the method: the next one reads it.
    EXPECT_EQ(9900, Run({ Line("", kExecute, { S("SELECT * FROM missing") }) }));
    // Reading the error is itself no error: this Run gives 0 while vCode receives the 9900
    // recorded by the method before.
    EXPECT_EQ(0, Run({ Line("", kLastError, { V("vCode"), V("vText"), V("vState"), V("vNative") }) }));
    EXPECT_EQ(9900, NumberVar("vCode"));
    EXPECT_NE(std::string::npos, TextVar("vText").find("missing")) << TextVar("vText");
    // An SQLSTATE has five characters; the test fixes only the length, not which state the driver
    // reports.
    EXPECT_EQ(5u, TextVar("vState").size());
    Run({ Line("", kLogout, {}) });
}

// The SQLite driver executes nothing asynchronously: switching it on is no error and leaves
// it off, before the login and after it.
TEST_F(OdbcCommandsTest, AsynchronousExecutionOnADriverWithoutItChangesNothing)
{
    // The variable starts as text, so the number 7 selected below is expected back as the text
    // "7".
    LanguageValueRecord empty = MakeText("", 0);
    SetProcessVariable(PString("vSeven"), empty);
    // Option 1 is switched on twice, once to wait for the login and once on the open connection,
    // and read after each. The select at the end shows that a statement still completes within the
    // same method.
    EXPECT_EQ(0, Run({ Line("", kSetOption, { N(1), N(1) }), Line("", kLogin, { S("SevenQ") }),
                       Line("", kGetOption, { N(1), V("vBefore") }), Line("", kSetOption, { N(1), N(1) }),
                       Line("", kGetOption, { N(1), V("vAfter") }),
                       Line("", kExecute, { S("SELECT 7"), V("vSeven") }), Line("", kLoad, {}) }));
    EXPECT_EQ(0, NumberVar("vBefore"));
    EXPECT_EQ(0, NumberVar("vAfter"));
    EXPECT_EQ("7", TextVar("vSeven"));
    Run({ Line("", kLogout, {}) });
}

TEST_F(OdbcCommandsTest, ALoginToAMissingSourceIsError9900WithItsState)
{
    EXPECT_EQ(9900, Run({ Line("", kLogin, { S("NoSuchSource"), S("ann"), S("secret") }) }));
    EXPECT_EQ(0, Run({ Line("", kLastError, { V("vCode"), V("vText"), V("vState"), V("vNative") }) }));
    // IM002 is the ODBC state for a data source name that was not found.
    EXPECT_EQ("IM002", TextVar("vState"));
    ODBCCommands* s = CurrentOdbcSession(false);
    // The failed login must leave its session behind, since that is where the last error is read
    // from.
    ASSERT_NE(nullptr, s);
    // The password was passed to the login, and error text may be shown to users, so it must not
    // appear there.
    EXPECT_EQ(std::string::npos, s->ErrorText().find("secret"));
}

TEST_F(OdbcCommandsTest, LastErrorAfterASuccessIsEmptyAndWithoutASessionTouchesNothing)
{
    LanguageValueRecord seven = MakeLong(7);
    SetProcessVariable(PString("vCode"), seven);
    DeleteOdbcSession(CurrentProcessNumber());
    // Without a session the command succeeds but writes nothing: vCode keeps its 7. It must not
    // create a session either, which the null result below checks.
    EXPECT_EQ(0, Run({ Line("", kLastError, { V("vCode"), V("vText"), V("vState"), V("vNative") }) }));
    EXPECT_EQ(7, NumberVar("vCode"));
    EXPECT_EQ(nullptr, CurrentOdbcSession(false));

    // This failure puts an error into the session first. The zero and empty texts read after the
    // next method then show that a success clears it, not merely that none was ever recorded.
    EXPECT_EQ(9900, Run({ Line("", kLogin, { S("NoSuchSource") }) }));
    EXPECT_EQ(0, Run({ Line("", kLogin, { S("SevenQ") }), Line("", kExecute, { S("SELECT 1") }),
                       Line("", kLastError, { V("vCode"), V("vText"), V("vState"), V("vNative") }) }));
    EXPECT_EQ(0, NumberVar("vCode"));
    EXPECT_EQ("", TextVar("vText"));
    EXPECT_EQ("", TextVar("vState"));
    EXPECT_EQ(0, NumberVar("vNative"));
    Run({ Line("", kLogout, {}) });
}

TEST_F(OdbcCommandsTest, LoadingBeforeTheLoginLoadsNothing)
{
    LanguageValueRecord seven = MakeLong(7);
    SetProcessVariable(PString("vA"), seven);
    DeleteOdbcSession(CurrentProcessNumber());
    EXPECT_EQ(9902, Run({ Line("", kExecute, { S("SELECT 1"), V("vA") }) }));
    // The load needs its own Run: an error stops the method, so after the failing execute a load
    // in the same method would not be reached.
    EXPECT_EQ(9902, Run({ Line("", kLoad, { N(-1) }) }));
    EXPECT_EQ(7, NumberVar("vA"));
    EXPECT_EQ(0, Ok());
}

// Empty pieces are kept and still get their separators, so "a", "" and "c" with ";" give "a;;c".
// An empty list gives an empty text, without a separator.
TEST(OdbcJoinTexts, TheSeparatorStandsOnlyBetweenPieces)
{
    struct Case {
        std::vector<std::string> pieces;
        std::string separator, joined;
    } cases[] = {
        { { "a", "b" }, ",", "a,b" },   { { "one" }, ",", "one" },    { {}, ",", "" },
        { { "a", "", "c" }, ";", "a;;c" }, { { "x", "y" }, ", ", "x, y" }, { { "x", "y" }, "", "xy" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(JoinTexts(c.pieces, c.separator), c.joined) << c.joined;
}

// A line "name := value" for a variable of the given token kind.
Handle Assign(uint8_t kind, const std::string& name, int32_t value)
{
    TokenLineBuilder b;
    b.Named(kind, name).Kind(kTokAssign).Long(value);
    return b.Take();
}

TEST_F(OdbcCommandsTest, ReferencesInTheTextAreBoundAsParameters)
{
    struct Case {
        const char* what;
        std::vector<Handle> before; // lines before the select, in the same method
        const char* sql;
        std::vector<std::string> names;
    };
    LanguageValueRecord shared = MakeLong(3);
    // The interprocess variable is set once outside the methods and serves its case below; the
    // other cases assign their variables in lines of the same method as the select.
    SetInterprocessVariable(PString("gID"), shared);
    std::vector<Case> cases;
    cases.push_back({ "a process variable", { Assign(kTokProcessVariable, "vID", 2) },
                      "SELECT name FROM p WHERE id = <<vID>>", { "Bob" } });
    // Only the second reference becomes a parameter. No name equals the literal text, so Bob comes
    // from id = 2 alone; counting the one inside the quotes would give one value too many for the
    // statement.
    cases.push_back({ "a reference inside a literal stays text", { Assign(kTokProcessVariable, "vID", 2) },
                      "SELECT name FROM p WHERE name = 'x<<vID>>' OR id = <<vID>>", { "Bob" } });
    // The token names the local m, and the dollar sign in the reference marks it as local. No row
    // has the name it's, so the first condition holds for the three rows and id = 3 picks Cy.
    cases.push_back({ "a doubled quote and a local", { Assign(kTokLocalVariable, "m", 3) },
                      "SELECT name FROM p WHERE name <> 'it''s' AND id = <<$m>>", { "Cy" } });
    cases.push_back({ "two references", { Assign(kTokProcessVariable, "vA", 1), Assign(kTokProcessVariable, "vB", 3) },
                      "SELECT name FROM p WHERE id = <<vA>> OR id = <<vB>> ORDER BY id", { "Ann", "Cy" } });
    // The name within the outer signs is <>gID, so the > of its prefix must not be taken for the
    // end of the reference. The value 3 selects Cy.
    cases.push_back({ "an interprocess variable", {}, "SELECT name FROM p WHERE id = <<<>gID>>", { "Cy" } });
    // The bound vA is parameter 1, so the reference to vB has to become parameter 2. With the
    // values 1 and 2 the select finds Ann and Bob.
    cases.push_back({ "numbered after a parameter the method bound",
                      { Assign(kTokProcessVariable, "vA", 1), Assign(kTokProcessVariable, "vB", 2),
                        Line("", kBind, { V("vA") }) },
                      "SELECT name FROM p WHERE id = ? OR id = <<vB>> ORDER BY id", { "Ann", "Bob" } });
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        std::filesystem::remove(odbctest::DatabaseFile(), ec);
        SetTextArrayVar("aNames", {});
        std::vector<Handle> lines = LoginAndTable();
        lines.push_back(Line("", kExecute, { S("INSERT INTO p VALUES (1, 'Ann'), (2, 'Bob'), (3, 'Cy')") }));
        lines.insert(lines.end(), c.before.begin(), c.before.end());
        lines.push_back(Line("", kExecute, { S(c.sql), V("aNames") }));
        lines.push_back(Line("", kLoad, { N(-1) }));
        lines.push_back(Line("", kLogout, {}));
        EXPECT_EQ(0, Run(lines)) << CurrentOdbcSession(true)->ErrorText();
        EXPECT_EQ(c.names, TextArrayVar("aNames"));
    }
}

TEST_F(OdbcCommandsTest, ABadReferenceRunsNothing)
{
    struct Case {
        const char* what;
        const char* sql;
        int16_t code;
    } cases[] = {
        { "an undefined variable", "INSERT INTO p VALUES (<<vNothing>>, 'x')", 9905 },
        { "an undefined local after a defined one", "INSERT INTO p VALUES (<<vID>>, <<$nothing>>)", 9905 },
        // Were it prepared, the misspelt statement would give 9900.
        { "an unknown table", "INSERTT INTO p VALUES (<<[Nowhere]F>>, 'x')", 9912 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        std::filesystem::remove(odbctest::DatabaseFile(), ec);
        SetLongArrayVar("aIds", {});
        LanguageValueRecord empty = MakeText("", 0);
        SetProcessVariable(PString("vName"), empty);
        std::vector<Handle> lines = LoginAndTable();
        // The assignment stands before the failing line because the error ends the method there.
        // The variable and the open session are both used by the next Run.
        lines.push_back(Assign(kTokProcessVariable, "vID", 7));
        lines.push_back(Line("", kExecute, { S(c.sql) }));
        EXPECT_EQ(c.code, Run(lines));
        EXPECT_EQ(0, Ok());
        // The next statement binds only its own references.
        EXPECT_EQ(0, Run({ Line("", kExecute, { S("INSERT INTO p VALUES (<<vID>>, 'y')") }),
                           Line("", kExecute, { S("SELECT id, name FROM p"), V("aIds"), V("vName") }),
                           Line("", kLoad, { N(-1) }), Line("", kLogout, {}) }))
            << CurrentOdbcSession(true)->ErrorText();
        EXPECT_EQ((std::vector<int32_t> { 7 }), LongArrayVar("aIds")) << "only the second insert ran";
        EXPECT_EQ("y", TextVar("vName"));
    }
}

// Binding the array makes its statement run for three rows. If that row count stayed in force, the
// single value 9 would not go in exactly once, as the expected 1, 2, 3, 9 requires.
TEST_F(OdbcCommandsTest, SingleValuesAfterAnArrayStatementInsertOneRow)
{
    SetLongArrayVar("aIds", { 1, 2, 3 });
    std::vector<Handle> lines = LoginAndTable();
    lines.push_back(Line("", kBind, { V("aIds") }));
    lines.push_back(Line("", kExecute, { S("INSERT INTO p (id) VALUES (?)") }));
    lines.push_back(Assign(kTokProcessVariable, "vID", 9));
    lines.push_back(Line("", kExecute, { S("INSERT INTO p (id) VALUES (<<vID>>)") }));
    // The target aIds still holds the three source values; the load replaces them, so the result
    // has four elements and not seven.
    lines.push_back(Line("", kExecute, { S("SELECT id FROM p ORDER BY id"), V("aIds") }));
    lines.push_back(Line("", kLoad, { N(-1) }));
    lines.push_back(Line("", kLogout, {}));
    EXPECT_EQ(0, Run(lines)) << CurrentOdbcSession(true)->ErrorText();
    EXPECT_EQ((std::vector<int32_t> { 1, 2, 3, 9 }), LongArrayVar("aIds"));
}

// Two rows into bound single variables, one row per load, on both drivers: each load
// leaves the row it fetched.
TEST_F(OdbcCommandsTest, TwoRowsLoadOneByOneIntoBoundVariablesOnBothDrivers)
{
    pgtest::Server& server = pgtest::TheServer();
    ASSERT_TRUE(server.Running()) << server.Error();
    // The data sources are written again because the server's port is known only now; SevenQPG
    // points to it.
    pgtest::MakeDataSources(server.Port());
    for (const char* source : { "SevenQ", "SevenQPG" }) {
        SCOPED_TRACE(source);
        std::error_code ec;
        // Removing the file resets only the SQLite side. The server's table outlives a run, which
        // is why the method itself drops q before creating it.
        std::filesystem::remove(odbctest::DatabaseFile(), ec);
        LanguageValueRecord zero = MakeLong(0);
        SetProcessVariable(PString("vId"), zero);
        // This method ends without a logout, so the result stays open with its second row unread.
        // The next two Runs continue from that position.
        EXPECT_EQ(0, Run({ Line("", kLogin, { S(source), S("sevenq"), S("") }),
                           Line("", kExecute, { S("DROP TABLE IF EXISTS q") }),
                           Line("", kExecute, { S("CREATE TABLE q (id INTEGER, name VARCHAR(20))") }),
                           Line("", kExecute, { S("INSERT INTO q VALUES (1, 'Ann')") }),
                           Line("", kExecute, { S("INSERT INTO q VALUES (2, 'Bob')") }),
                           Line("", kExecute, { S("SELECT id, name FROM q ORDER BY id"), V("vId"), V("vName") }),
                           Line("", kLoad, { N(1) }), Line("vEnd1", kEnd, {}) }))
            << CurrentOdbcSession(true)->ErrorText();
        EXPECT_EQ(1, NumberVar("vId"));
        EXPECT_EQ("Ann", TextVar("vName"));
        // One of two rows has been loaded, so the end is not reached yet.
        EXPECT_FALSE(Var(kScopeProcess, "vEnd1").Boolean());
        EXPECT_EQ(0, Run({ Line("", kLoad, { N(1) }), Line("vEnd2", kEnd, {}) }));
        EXPECT_EQ(2, NumberVar("vId"));
        EXPECT_EQ("Bob", TextVar("vName"));
        // Past the last row nothing changes.
        EXPECT_EQ(0, Run({ Line("", kLoad, { N(1) }), Line("vEnd3", kEnd, {}), Line("", kLogout, {}) }));
        EXPECT_EQ(2, NumberVar("vId"));
        EXPECT_TRUE(Var(kScopeProcess, "vEnd3").Boolean());
    }
}

// The same method against the SQLite file and against a PostgreSQL server.
TEST_F(OdbcCommandsTest, TheSameCommandsGiveTheSameArraysOnBothDrivers)
{
    pgtest::Server& server = pgtest::TheServer();
    ASSERT_TRUE(server.Running()) << server.Error();
    pgtest::MakeDataSources(server.Port());
    std::vector<std::vector<std::string>> names;
    std::vector<std::vector<int32_t>> ids;
    for (const char* source : { "SevenQ", "SevenQPG" }) {
        SCOPED_TRACE(source);
        std::error_code ec;
        std::filesystem::remove(odbctest::DatabaseFile(), ec);
        // The name with the apostrophe goes through a bound array, so it needs no doubling as it
        // would in the SQL text.
        SetLongArrayVar("aIds", { 3, 1, 2, 4 });
        SetTextArrayVar("aNames", { "Cy", "Ann", "Bob", "it's" });
        EXPECT_EQ(0, Run({ Line("", kLogin, { S(source), S("sevenq"), S("") }),
                           Line("", kExecute, { S("DROP TABLE IF EXISTS p") }),
                           Line("", kExecute, { S("CREATE TABLE p (id INTEGER, name VARCHAR(20))") }),
                           Line("", kBind, { V("aIds") }), Line("", kBind, { V("aNames") }),
                           Line("", kExecute, { S("INSERT INTO p VALUES (?, ?)") }),
                           Assign(kTokProcessVariable, "vLow", 2),
                           Line("", kExecute, { S("SELECT id, name FROM p WHERE id >= <<vLow>> AND name <> 'x<<vLow>>' "
                                                  "ORDER BY id"),
                                                V("aIds"), V("aNames") }),
                           Line("", kLoad, { N(-1) }), Line("", kLogout, {}) }))
            << CurrentOdbcSession(true)->ErrorText();
        ids.push_back(LongArrayVar("aIds"));
        names.push_back(TextArrayVar("aNames"));
    }
    // The size is asserted before ids[0] and ids[1] are read. The first source is compared with
    // fixed values and the second with the first, so a difference between the drivers shows up
    // separately from a wrong result.
    ASSERT_EQ(2u, ids.size());
    EXPECT_EQ((std::vector<int32_t> { 2, 3, 4 }), ids[0]);
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_EQ((std::vector<std::string> { "Bob", "Cy", "it's" }), names[0]);
    EXPECT_EQ(names[0], names[1]);
}

} // namespace
