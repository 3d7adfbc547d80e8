// The program's real start makes the look manager (the global initialisation's hook,
// set by the forms layer), and opening a structure loads its default looks: a
// structure whose 'Look' item 2 says 2 and whose database look setting ('Look' 128)
// says "default" draws with the Windows 3.1 entry in the next run; a new structure
// (no items) with look 6, the classic look since no theme is active.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "forms/appearance/VI_Handler_2000.h"
#include "forms/appearance/VI_Manager.h"
#include "storage/PseudoResources.h"

#include "app/ProgramMain.h"

#include <gtest/gtest.h>

namespace {

using namespace dbrun;
using namespace appearance;

using LookManagerStartTest = DatabaseRunFixture;

constexpr ResType kLook = 0x4C6F6F6B; // 'Look'

void ReportLooks()
{
    VI_Manager* m = TheLookManager();
    testsupport::ChildReport("manager", m != nullptr);
    if (!m)
        return;
    int32_t entry = 0;
    for (int32_t i = 1; i <= 7; ++i)
        if (m->looks[i] == m->currentLook)
            entry = i;
    testsupport::ChildReport("entry", entry);
    testsupport::ChildReport("default", int32_t(m->defaultLook));
    testsupport::ChildReport("number", int32_t(GetLookNumber(nullptr)));
    testsupport::ChildReport("classic6", dynamic_cast<VI_Handler_2000*>(m->looks[6]) != nullptr);
    testsupport::ChildReport("current", CurrentLook() == m->currentLook);
}

TEST_F(LookManagerStartTest, TheLookFollowsTheStructureOpenedAtTheRealStart)
{
    newDatabase = true;
    testsupport::ChildOutcome first = RunInNewProcess(
        [] {
            ReportLooks();
            // The structure's default look for Windows becomes 2; the database's setting
            // stays "default".
            const uint8_t two = 2, zero = 0;
            testsupport::ChildReport("write2", int32_t(PseudoWriteResource(&two, 1, kLook, 2, 0)));
            testsupport::ChildReport("write128", int32_t(PseudoWriteResource(&zero, 1, kLook, 128, 0)));
        },
        ProgramLayers());
    ASSERT_TRUE(first.Bool("open"));
    ASSERT_TRUE(first.Bool("manager")) << "the start made the look manager";
    EXPECT_EQ(first.Int("entry"), 6) << "a new structure draws with look 6";
    EXPECT_EQ(first.Int("default"), 6);
    EXPECT_EQ(first.Int("number"), 3) << "entry 6 carries look number 3";
    EXPECT_TRUE(first.Bool("classic6")) << "no theme at start: entry 6 is the classic look";
    EXPECT_TRUE(first.Bool("current")) << "objects without a look draw with the manager's";
    ASSERT_EQ(first.Int("write2"), 0);
    ASSERT_EQ(first.Int("write128"), 0);

    newDatabase = false;
    testsupport::ChildOutcome second = RunInNewProcess(ReportLooks, ProgramLayers());
    ASSERT_TRUE(second.Bool("open"));
    ASSERT_TRUE(second.Bool("manager"));
    EXPECT_EQ(second.Int("default"), 2) << "'Look' item 2 read back from the structure file";
    EXPECT_EQ(second.Int("entry"), 2) << "the database's default setting selects the structure's default";
    EXPECT_EQ(second.Int("number"), 2);
}

} // namespace
