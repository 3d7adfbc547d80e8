// The index requests and the indexing process over real saved records: the bulk
// load's plan and tree, the record build, empty tables, cancelled and stopped builds,
// the queue's rules, and a build under a password system with a load group.
#include "engine/records/IndexBuild.h"

#include "host/DialogProvider.h"
#include "engine/records/EntryDialogs.h"
#include "tests/engine/records/TablesFixture.h"
#include "toolbox/Resources.h"

namespace {

using enginetest::TablesFixture;

// Checks index building from the page arithmetic up to the whole queue. The fixture makes a table
// with a long field and a text field, and most tests fill it, queue requests, run the indexing
// process directly and then search by value or measure the tree. Other processes, users and stop
// buttons are played by hooks that the build calls while it works, so a test can step in at a
// chosen point. Tests that loop over cases either restart the fixture or delete the index, so that
// each case begins without one.
TEST(BulkLoadPlan, FillFactorsAndLevels)
{
    struct Case {
        int32_t d, fill, keys;
    };
    // The result runs from d at fill 0 to 2d - 1 at fill 100, and a larger fill is held to that
    // top: d = 10 with fill 200 gives 19, not more.
    for (const Case& c : { Case { 128, 100, 255 }, Case { 128, 0, 128 }, Case { 128, 50, 192 }, Case { 10, 200, 19 } })
        EXPECT_EQ(c.keys, BulkLoadKeysPerPage(c.d, c.fill)) << c.d << " " << c.fill;

    // With 100 keys a page, 1000 keys need ten leaves, and the nine keys that separate them move
    // up into the root, which leaves 991 below.
    BulkLoadPlan plan = PlanBulkLoad(1000, 100);
    EXPECT_EQ(2, plan.levels);
    ASSERT_GE(plan.items.size(), 2u);
    EXPECT_EQ(991, plan.items[0]);
    EXPECT_EQ(9, plan.items[1]);
    EXPECT_EQ(1, PlanBulkLoad(100, 100).levels);
    // Two levels hold at most 100 + 101 * 100 = 10200 keys, so 20000 need a third.
    EXPECT_EQ(3, PlanBulkLoad(20000, 100).levels);
}

class IndexBuildTest : public TablesFixture {
protected:
    void SetUp() override
    {
        TablesFixture::SetUp();
        DialogScript().Reset();
        t = AddTable({ { kFieldLongValue }, { kFieldAlpha, 20 } });
        fa = TableEntryOf(t)->fieldArray;
    }
    void TearDown() override
    {
        DialogScript().Reset();
        TablesFixture::TearDown();
    }
    // Saves n records whose values are 0 to n - 1, each once but out of order. 7919 is prime, so
    // the values do not repeat unless n is a multiple of it; with n = 50 they begin 0, 19, 38, 7.
    // With n = 0 the loop does not run and there is no division by zero.
    void Fill(int32_t n)
    {
        for (int32_t v = 0; v < n; ++v)
            Add(t, (v * 7919) % n, "r" + std::to_string(v));
    }
    // Every record found by its value through the field's index.
    int32_t Indexed(int32_t n)
    {
        int32_t found = 0;
        for (int32_t v = 0; v < n; ++v)
            found += Find(t, 1, NumberKey(kFieldLongValue, v)) >= 0 ? 1 : 0;
        return found;
    }
    // Measures the tree under a claim on the index, which must be given back afterwards. The
    // checks are EXPECT because ASSERT cannot be used in a function that returns a value; this
    // also lets the claim be released when measuring fails.
    IndexShape Shape(int16_t index)
    {
        IndexShape shape;
        EXPECT_TRUE(EnterIndexAccess(index));
        EXPECT_TRUE(MeasureIndex(shape));
        LeaveIndexAccess();
        return shape;
    }
    int16_t t = 0;
    Handle fa = nullptr;
};

TEST_F(IndexBuildTest, TheSortingBuildLoadsTheTreeBottomUp)
{
    Fill(1000);
    int16_t index = AddIndex(kFieldLongValue, 100, 0, t, 1);
    FieldReference ref = ReferenceOf(fa, 1);
    bool noRoom = true;
    ASSERT_TRUE(BuildIndexBySorting(ref, index, 0, &noRoom));
    EXPECT_FALSE(noRoom);
    IndexShape shape = Shape(index);
    EXPECT_EQ(1000, shape.keys);
    EXPECT_EQ(2, shape.depth);
    EXPECT_EQ(11, shape.pages) << "10 leaves under one root of 9";
    // Searched through the field: every value.
    uint8_t* d = FieldDescriptorAt(fa, 1);
    // The sorting build was called directly and has only filled the tree. The index number and the
    // indexed flag are put into the field's descriptor by hand here, before the search by field.
    std::memcpy(d + kFdIndex, &index, 2);
    d[kFdFlags + 1] |= 0x80;
    EXPECT_EQ(1000, Indexed(1000));
    EXPECT_TRUE(SelectionRecords(t).empty());
    EXPECT_EQ(0, CurrentIndexBuild().index);
}

TEST_F(IndexBuildTest, TheIndexingProcessBuildsTheQueuedRequestsOnce)
{
    struct Case {
        const char* what;
        int32_t records;
        bool sorting;
    };
    for (const Case& c : { Case { "records", 300, false }, Case { "sorting", 300, true },
                           Case { "empty table, sorting allowed", 0, true } }) {
        SCOPED_TRACE(c.what);
        // Starts each case with a fresh table and queue. SetUp also assigns t and fa again, so
        // neither may be kept from one case to the next.
        TearDown();
        SetUp();
        Fill(c.records);
        QueueIndexBuild(fa, 1, 50, c.sorting);
        QueueIndexBuild(fa, 1, 50, c.sorting);
        EXPECT_EQ(1u, Indexing().queue.size()) << "queued once";
        ASSERT_TRUE(gEngineDurability.IndexRequestsQueued());
        gEngineDurability.IndexingProcess();
        EXPECT_TRUE(Indexing().queue.empty());
        int16_t index = FieldIndexNumber(fa, 1);
        ASSERT_GE(index, 1);
        EXPECT_EQ(c.records, Indexed(c.records));
        IndexShape shape = Shape(index);
        EXPECT_EQ(c.records, shape.keys);
        if (c.records == 0) {
            // An empty tree has no root page at all: root -1 and a page count of 0.
            EXPECT_EQ(-1, IndexDescriptors()[size_t(index - 1)].root);
            EXPECT_EQ(0, IndexDescriptors()[size_t(index - 1)].pageCount);
        }
        EXPECT_TRUE(CheckIndex(index));
        // Saved after the build: the new record's key goes into the index.
        int32_t n = Add(t, 5000);
        EXPECT_EQ(n, Find(t, 1, NumberKey(kFieldLongValue, 5000)));
    }
}

TEST_F(IndexBuildTest, ADeleteRequestForTheFieldBeingBuiltCancelsIt)
{
    Fill(50);
    QueueIndexBuild(fa, 1, 0, false);
    int32_t reached = 0;
    // Asks for the deletion from inside the build, at the tenth call. The field already has its
    // index number by then, which is how the request can name the index.
    gEngineLater.YieldIfSliceOver = [&] {
        if (++reached == 10)
            QueueIndexDeletion(FieldIndexNumber(fa, 1));
    };
    gEngineDurability.IndexingProcess();
    EXPECT_GE(reached, 10);
    EXPECT_LT(reached, 50) << "the build stopped";
    EXPECT_FALSE(FieldDescriptorFlags(fa, 1) & kFieldFlagIndexed);
    ASSERT_FALSE(IndexDescriptors().empty());
    // The descriptor stays in the list, marked as deleted, instead of being removed.
    EXPECT_EQ(kIndexKeyDeleted, IndexDescriptors().back().keyType);
    EXPECT_TRUE(Indexing().queue.empty());
    // The cancel mark must not outlive the build it was meant for, or it could reach the next one.
    EXPECT_FALSE(Indexing().cancel);
}

TEST_F(IndexBuildTest, StopRules)
{
    struct Case {
        const char* what;
        bool designer;
        const char* button;
        bool built;
        size_t queueLeft;
    };
    const std::vector<Case> cases = {
        { "a user who is not the Designer", false, "", true, 0 },
        { "continue", true, "bContinue", true, 0 },
        { "stop this build", true, "bStop", false, 0 },
        { "stop all", true, "bStopAll", false, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Fill(20);
        int16_t other = AddTable({ { kFieldLongValue } });
        QueueIndexBuild(fa, 1, 0, false);
        QueueIndexBuild(TableEntryOf(other)->fieldArray, 1, 0, false);
        bool asked = false;
        // Requests a stop once, and only while the first table's request is at the front of the
        // queue. The request being built therefore has to stay in the queue until its build ends,
        // and the other table's build is never interrupted.
        gEngineLater.IndexBuildStopRequested = [&] {
            if (asked || Indexing().queue.front().reference.table != t)
                return false;
            asked = true;
            return true;
        };
        gEngineLater.UserIsDesignerOrAdministrator = [&] { return c.designer; };
        // Only the Designer is asked, so a dialog answer is scripted for that user alone.
        if (c.designer)
            DialogScript().Push(DialogScriptStep::Form("StopIndexing", {}, c.button));
        gEngineDurability.IndexingProcess();
        EXPECT_EQ(c.designer ? "StopIndexing" : "", DialogScript().LastFormName());
        EXPECT_EQ(c.built, (FieldDescriptorFlags(fa, 1) & kFieldFlagIndexed) != 0);
        if (c.built) {
            EXPECT_EQ(20, Indexed(20));
        }
        bool stopAll = std::string(c.button) == "bStopAll";
        // "bStop" gives up the current build only, and the other table still gets its index.
        EXPECT_EQ(!stopAll, FieldIndexNumber(TableEntryOf(other)->fieldArray, 1) >= 1)
            << "stop all drops the queued request";
        EXPECT_EQ(c.queueLeft, Indexing().queue.size());
    }
}

// A password system: without a token the user is -1 and belongs to group 0 only; the
// internal Designer token passes every group.
TEST_F(IndexBuildTest, TheBuildReadsEveryRecordWhateverTheLoadGroup)
{
    Fill(40);
    SetGroup(t, 2, 5); // the load group
    bool token = false;
    gEngineLater.UserInGroup = [&](int16_t group) { return token || group == 0; };
    gEngineLater.UserIsDesignerOrAdministrator = [&] { return token; };
    gEngineLater.SetInternalDesignerToken = [&](bool on) { token = on; };
    // Shows that the group rule really bites before the builds run; otherwise their success would
    // prove nothing.
    EXPECT_FALSE(GotoRecord(0, t)) << "the user cannot load the table's records";
    for (bool sorting : { true, false }) {
        SCOPED_TRACE(sorting ? "sorting" : "records");
        QueueIndexBuild(fa, 1, 0, sorting);
        gEngineDurability.IndexingProcess();
        EXPECT_FALSE(token) << "the token ends with the process";
        ASSERT_GE(FieldIndexNumber(fa, 1), 1);
        EXPECT_EQ(40, Indexed(40));
        // Removes the index through the queue as well, so the second pass builds from nothing.
        QueueIndexDeletion(FieldIndexNumber(fa, 1));
        gEngineDurability.IndexingProcess();
        EXPECT_EQ(-1, FieldIndexNumber(fa, 1));
    }
}

// The stop button of the build's progress window, for either build: a stop ends the
// build without the record build taking over from the sorting one.
TEST_F(IndexBuildTest, TheProgressWindowsStopButtonStopsEitherBuild)
{
    const std::string path = (testsupport::ShareDir() / "Framework.RSR").string();
    int16_t file = TbResFileOpenByName(path, kTbResPermRead);
    ASSERT_NE(kTbResNoFile, file) << path;
    Fill(30);
    for (bool sorting : { true, false }) {
        SCOPED_TRACE(sorting ? "sorting" : "records");
        DialogScript().Reset();
        DialogScript().Push(DialogScriptStep::Form("StopIndexing", {}, "bStop"));
        int updates = 0;
        std::string title;
        gEngineEntry.UpdateProgress = [&](int32_t, int32_t) {
            title = OpenProgressTitles().front(); // the build's, outermost
            // Answers true at the tenth call only. If building went on, later calls would answer
            // false and raise the count above 10, which the check below would catch.
            return ++updates == 10;
        };
        QueueIndexBuild(fa, 1, 0, sorting);
        gEngineDurability.IndexingProcess();
        EXPECT_EQ(1, DialogScript().DialogsRun()) << "asked once";
        EXPECT_EQ(10, updates) << "nothing built after the stop";
        // Position 0 means that the title begins with this text.
        EXPECT_EQ(0u, title.find("Building the index of ")) << title;
        EXPECT_EQ(-1, FieldIndexNumber(fa, 1));
        EXPECT_EQ(0, FieldDescriptorFlags(fa, 1) & kFieldFlagIndexed);
        EXPECT_TRUE(OpenProgressTitles().empty());
    }
    TbResFileClose(file);
}

TEST_F(IndexBuildTest, ARecordLockedElsewhereIsWaitedForAndNamedInTheProgressWindow)
{
    const std::string path = (testsupport::ShareDir() / "Framework.RSR").string();
    int16_t file = TbResFileOpenByName(path, kTbResPermRead);
    ASSERT_NE(kTbResNoFile, file) << path;
    Fill(12);
    // Takes the lock under process number 3 by changing the current number, with no such process
    // running. UnlockRecord takes the record number first, the other way round from LockRecord.
    Sched().current = 3;
    ASSERT_TRUE(LockRecord(t, 5));
    Sched().current = 1;
    int waits = 0;
    std::string shown;
    gEngineLater.Yield = [&] {
        if (LastProgressMessage().empty())
            return; // the process's first yields
        shown = LastProgressMessage();
        // Lets go at the third wait, so the count also shows that the build stopped waiting once
        // the record was free.
        if (++waits == 3) { // process 3 lets it go
            Sched().current = 3;
            UnlockRecord(5, t);
            Sched().current = 1;
        }
    };
    QueueIndexBuild(fa, 1, 0, false);
    gEngineDurability.IndexingProcess();
    EXPECT_EQ("Waiting for a record locked by process 3", shown);
    EXPECT_EQ(3, waits);
    EXPECT_EQ(12, Indexed(12)) << "the locked record indexed too";
    TbResFileClose(file);
}

TEST_F(IndexBuildTest, DeletingAnIndexKeepsTheStructureBusyWhileItWaits)
{
    Fill(10);
    QueueIndexBuild(fa, 1, 0, false);
    gEngineDurability.IndexingProcess();
    int16_t index = FieldIndexNumber(fa, 1);
    ASSERT_GE(index, 1);
    // Another process is working in the index; the deletion waits for it.
    IndexDescriptors()[size_t(index - 1)].state = 17;
    bool busyWhileWaiting = false;
    // The deletion runs inside this one call, so the hook is the only place to see the busy flag
    // while it waits. Setting the state to 0 is what lets the deletion go on.
    gEngineLater.Yield = [&] {
        busyWhileWaiting = Indexing().structureBusy;
        IndexDescriptors()[size_t(index - 1)].state = 0;
    };
    IndexRequest request;
    request.kind = kRequestDelete;
    request.index = index;
    DeleteRequestedIndex(request);
    EXPECT_TRUE(busyWhileWaiting);
    EXPECT_FALSE(Indexing().structureBusy);
    EXPECT_EQ(-1, FieldIndexNumber(fa, 1));
    EXPECT_EQ(kIndexKeyDeleted, IndexDescriptors()[size_t(index - 1)].keyType);
}

TEST_F(IndexBuildTest, DescriptorsAreReusedAndRequestsDropped)
{
    EXPECT_EQ(128, IndexPageCapacity(kFieldAlpha, 20));
    EXPECT_EQ(256, IndexPageCapacity(kFieldIntegerValue, 0));
    EXPECT_EQ(184, IndexPageCapacity(kFieldRealValue, 0));
    FieldReference ref = ReferenceOf(fa, 2);
    int16_t first = CreateIndexDescriptor(kFieldAlpha, ref, 20);
    int16_t second = CreateIndexDescriptor(kFieldAlpha, ref, 20);
    EXPECT_EQ(first + 1, second);
    // Half of the 128 keys that a page holds for a text field of length 20.
    EXPECT_EQ(64, IndexDescriptors()[size_t(first - 1)].halfCapacity);
    DeleteIndex(first);
    EXPECT_EQ(kIndexKeyDeleted, IndexDescriptors()[size_t(first - 1)].keyType);
    // The freed number is handed out again, even for another key type, while the second index
    // keeps its own.
    EXPECT_EQ(first, CreateIndexDescriptor(kFieldLongValue, ref, 0)) << "the deleted slot is reused";

    QueueIndexBuild(fa, 2);
    QueueIndexBuild(fa, 1);
    DropIndexRequestsForField(fa, 2);
    ASSERT_EQ(1u, Indexing().queue.size());
    EXPECT_EQ(1, Indexing().queue[0].reference.field);
    QueueIndexDeletion(second);
    QueueIndexDeletion(second);
    // One build request for field 1 is left, plus a single deletion although it was queued twice.
    EXPECT_EQ(2u, Indexing().queue.size()) << "one delete request";
}

} // namespace
