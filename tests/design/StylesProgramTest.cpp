// The style sheets after the program's real start: the Styles dialog reached through the
// form services duplicates the structure's default set and saves it into the
// structure's resource file; the next run, a new process, reads the two entries back.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "forms/runtime/StyleSheets.h"
#include "framework/services/StorageServices.h"
#include "host/DialogProvider.h"
#include "support/services/FormServices.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace dbrun;
using StylesProgramTest = DatabaseRunFixture;

TEST_F(StylesProgramTest, TheDialogsSetIsWrittenIntoTheStructureAndReadByTheNextRun)
{
    newDatabase = true;
    // Each lambda runs in a process of its own, so what it finds comes back through ChildReport
    // and is checked here, in the parent.
    testsupport::ChildOutcome first = RunInNewProcess(
        [] {
            DialogScript().Reset();
            // Both answers are queued before the dialog runs, since RunStylesDialog is called once
            // and takes them in order: first the duplicate button, then the names, one per line
            // split by a carriage return, with OK.
            DialogScript().Push(DialogScriptStep::Form("Styles", {}, "bDup7"));
            DialogScript().Push(DialogScriptStep::Form("Styles", { { "tStyles4", "Default\rCaption" } }, "bOK"));
            TheFormServices().RunStylesDialog();
            testsupport::ChildReport("names", int64_t(StyleSheetNames().size()));
            DialogScript().Reset();
        },
        ProgramLayers());
    ASSERT_TRUE(first.Bool("open"));
    EXPECT_EQ(first.Int("names"), 2);

    // Must change before the second run, which has to find the structure the first one saved
    // instead of starting afresh.
    newDatabase = false;
    testsupport::ChildOutcome second = RunInNewProcess(
        [] {
            // The raw resource is examined before LoadStyleSheets, so these reports describe the
            // stored bytes themselves.
            Handle stored = gStorageServices.PseudoGetResource("Stlx"_os, kStyleSheetResource);
            testsupport::ChildReport("stored", stored != nullptr && IsSoundStyleSheets(stored));
            if (stored && IsSoundStyleSheets(stored)) {
                int16_t count = 0, state = 0;
                std::memcpy(&count, *stored, 2);
                // Skips the header and one whole entry, landing 34 bytes into the second entry,
                // the duplicate; hence the soundness check first.
                std::memcpy(&state, *stored + kStyleSheetHeader + kStyleSheetEntrySize + 34, 2);
                testsupport::ChildReport("count", int64_t(count));
                testsupport::ChildReport("state", int64_t(state));
            }
            LoadStyleSheets();
            const std::vector<std::string> names = StyleSheetNames();
            // Any count other than two reports an empty name, which fails the comparison with
            // "Caption" without indexing past the end.
            testsupport::ChildReport("second", names.size() == 2 ? names[1] : std::string());
        },
        ProgramLayers());
    ASSERT_TRUE(second.Bool("open"));
    // Stops here on failure, because count and state are reported only for a sound resource.
    ASSERT_TRUE(second.Bool("stored")) << "the set is in the structure's resource file";
    EXPECT_EQ(second.Int("count"), 2);
    EXPECT_EQ(second.Int("state"), 5) << "the dialog saved it";
    EXPECT_EQ(second.Text("second"), "Caption");
}

} // namespace
