// The syntax texts the editors' tips and completion show, against what the running
// program can run: every command number of the main table whose body a layer
// registered at the program's start has its 'TEXT' in the shipped "Syntax.RSR", whose
// first line starts with the command's own name (as "List syntax" names it). A command
// given a body later without its text fails here.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "language/code/CommandTips.h"
#include "language/dispatch/CommandNumbers.h"
#include "tests/support/TestSupport.h"
#include "toolbox/CommandSyntax.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace dbrun;
using CommandSyntaxTextsProgramTest = DatabaseRunFixture;

// The command's name as line `number` of "List syntax" gives it (after a result mark
// such as "R<"), "" for an empty line.
std::string ListedName(const std::vector<std::string>& lines, int16_t number)
{
    if (number < 1 || size_t(number) > lines.size())
        return {};
    std::string line = lines[size_t(number - 1)];
    if (const size_t mark = line.find('<'); mark != std::string::npos && mark <= 3)
        line.erase(0, mark + 1);
    const size_t colon = line.find(':');
    std::string name = line.substr(0, colon);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name;
}

TEST_F(CommandSyntaxTextsProgramTest, EveryCommandWithABodyHasItsSyntaxText)
{
    std::ifstream in(std::string(SEVENQ_SOURCE_FIXTURES_DIR) + "/../../resources/List syntax", std::ios::binary);
    ASSERT_TRUE(in) << "List syntax is read from the sources";
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const std::vector<std::string> lines =
        SplitSyntaxLines(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    ASSERT_GE(lines.size(), 900u);
    MakeStructure();
    testsupport::ChildOutcome out = RunInNewProcess(
        [&lines] {
            int64_t bodies = 0;
            std::string missing, misnamed;
            for (int16_t n = kFirstCommand; n <= kLastCommand; ++n) {
                if (RegisteredCommandBody(n) == nullptr)
                    continue;
                ++bodies;
                uint8_t syntax[256];
                GetCommandSyntax(n, syntax);
                const std::string first(reinterpret_cast<const char*>(syntax + 1), syntax[0]);
                const std::string name = ListedName(lines, n);
                // A number "List syntax" gives no name cannot be typed (a declaration's
                // body under a second number).
                if (name.empty())
                    continue;
                if (first.empty())
                    missing += std::to_string(n) + " " + name + "\n";
                else if (first.compare(0, name.size(), name) != 0)
                    misnamed += std::to_string(n) + " " + name + ": " + first + "\n";
            }
            testsupport::ChildReport("bodies", bodies);
            testsupport::ChildReport("missing", missing);
            testsupport::ChildReport("misnamed", misnamed);
        },
        ProgramLayers());
    EXPECT_GT(out.Int("bodies"), 300) << "the program's commands were registered";
    EXPECT_EQ(out.Text("missing"), "") << "commands with a body and no syntax text";
    EXPECT_EQ(out.Text("misnamed"), "") << "syntax texts that name another command";
}

} // namespace
