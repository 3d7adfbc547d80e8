// The program's real start (main's layers, a database made by "7q --new") puts record
// entry in place: a language command that turns the page of the running form reaches
// the current entry context's words, and the record-entry refresh that a cancelled
// transaction asks for reaches that context.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "forms/entry/EntryHandlers.h"
#include "forms/entry/EntryProcess.h"
#include "forms/entry/saisierec.h"
#include "language/dispatch/DispatcherSteps.h"
#include "language/services/DispatcherServices.h"

#include "app/ProgramMain.h"

#include <gtest/gtest.h>

namespace {

using namespace dbrun;

using RecordEntryStartTest = DatabaseRunFixture;

TEST_F(RecordEntryStartTest, TheCommandsReachTheCurrentEntryContext)
{
    newDatabase = true;
    bool outsideForm = true, wordsOfContext = false, refreshed = false;
    int16_t pageWord = 0;
    Run(
        [&] {
            outsideForm = gDispatcherServices.CurrentFormContext() == nullptr;
            saisierec context(Handle(nullptr), true);
            CurrentEntryProcess().currentEntryContext = &context;
            wordsOfContext = gDispatcherServices.CurrentFormContext() == &context.dispatcherWords_;
            CommandCall call;
            call.number = 250;
            RunFormContextStep(call);
            pageWord = context.dispatcherWords_.pageWord;
            static bool* sRefreshed = nullptr;
            sRefreshed = &refreshed;
            TheEntryHandlers().RefreshDisplay = [](saisierec&) { *sRefreshed = true; };
            gDispatcherServices.RefreshEntryContext();
            CurrentEntryProcess().currentEntryContext = nullptr;
        },
        ProgramLayers());
    ASSERT_TRUE(gOpenSeen);
    EXPECT_TRUE(outsideForm) << "no entry context: no form words";
    EXPECT_TRUE(wordsOfContext);
    EXPECT_EQ(pageWord, 1) << "the first-page command asks the context for page 1";
    EXPECT_TRUE(refreshed);
}

} // namespace
