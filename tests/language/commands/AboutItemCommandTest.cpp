// SET ABOUT typed as a method writes it: the method the first menu's first item runs
// is kept as the method named it, and a new database gives the item back.
#include "tests/language/commands/StructureFixture.h"

#include "app/AboutBox.h"

#include <string>

namespace {

using namespace dbrun;
using namespace structtest;

class AboutItemCommandTest : public StructureFixture {};

TEST_F(AboutItemCommandTest, TypedSetAboutKeepsTheMethodTheItemRuns)
{
    MakeTables({ { "T", true, { { "F" } } } }, {});
    Run(
        [&] {
            ASSERT_EQ(0, RunTyped({ "$m := \"M_\"+\"About\"", "SET ABOUT(\"About Orders;(-\";$m)" }));
            EXPECT_EQ(AboutItemMethod(), "M_About");
            ASSERT_EQ(0, RunTyped({ "SET ABOUT(\"\";\"\")" }));
            EXPECT_EQ(AboutItemMethod(), "") << "an empty name gives the item back to the box";
            ASSERT_EQ(0, RunTyped({ "SET ABOUT(\"x\";\"M\")" }));
            ResetAboutItem();
            EXPECT_EQ(AboutItemMethod(), "");
        },
        kGatewayLayers);
}

} // namespace
