// A list a method saves as a choice list is the structure's: the built 7q saves it in
// one run, and the next run of the program loads it with its items (the sub-items
// come back collapsed: a choice list keeps no open state).
#include "tests/net/xml/StartupMethodProgram.h"

#include "tests/app/ProgramRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace startupmethod;

class ListChoiceProgramTest : public StartupMethodProgramTest {};

TEST_F(ListChoiceProgramTest, ASavedChoiceListIsLoadedByTheNextRun)
{
    MakeStructure();
    std::vector<Handle> save = Typed({
        "$s := New list",
        "APPEND TO LIST($s;\"dark red\";11)",
        "$t := New list",
        "APPEND TO LIST($t;\"green\";2)",
        "APPEND TO LIST($t;\"red\";1;$s;True)",
        "APPEND TO LIST($t;\"blue\";3)",
        "SORT LIST($t)",
        "SAVE LIST($t;\"Colours\")",
        "ARRAY TEXT(aT;2)", "aT{1} := \"small\"", "aT{2} := \"large\"",
        "ARRAY TO LIST(aT;\"Sizes\")",
        "ALERT(\"saved\")",
    });
    save.push_back(Line("", kCmdQuit, {}));
    AddStartupMethod(save);
    programrun::MakeSandbox(home.path());
    {
        programrun::Program program(home.path(), { structure });
        ASSERT_EQ(0, program.Finish()) << program.Errors();
        ASSERT_NE(program.Errors().find("saved"), std::string::npos) << program.Errors();
    }

    std::vector<Handle> load = Typed({
        "$l := Load list(\"Colours\")",
        "$w := String(Count list items($l;*))+\":\"",
        "For ($i;1;Count list items($l))",
        "GET LIST ITEM($l;$i;$r;$x)",
        "$w := $w+String($r)+$x+\",\"",
        "End for",
        "ALERT(\"loaded \"+$w+\" parent \"+String(List item parent($l;11)))",
        "ALERT(\"missing \"+String(Load list(\"No such list\")))",
        "LIST TO ARRAY(\"Sizes\";aS;aR)",
        "ALERT(\"sizes \"+aS{1}+String(aR{1})+aS{2}+String(aR{2}))",
    });
    load.push_back(Line("", kCmdQuit, {}));
    AddStartupMethod(load);
    programrun::Program program(home.path(), { structure });
    EXPECT_EQ(0, program.Finish()) << program.Errors();
    const std::string errors = program.Errors();
    EXPECT_NE(errors.find("loaded 4:3blue,2green,1red, parent 1"), std::string::npos) << errors;
    EXPECT_NE(errors.find("missing 0"), std::string::npos) << errors;
    EXPECT_NE(errors.find("sizes small1large2"), std::string::npos) << errors;
}

} // namespace
