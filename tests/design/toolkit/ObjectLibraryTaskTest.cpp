// The object library's task as a process of the started program: its start opens the
// library at its path read-only with a document that holds it, and closing that
// library ends the task's process; a path without a file, or a library that was open
// already, ends the task by itself.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "app/Scheduler.h"
#include "design/toolkit/ObjectLibrary.h"
#include "design/toolkit/ObjectLibraryWindow.h"
#include "forms/entry/DialogRun.h"
#include "framework/core/VTask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace dbrun;

// Lets the other processes run until `done` holds (a bounded number of switches).
template <typename Done> bool YieldUntil(Done done)
{
    for (int i = 0; i < 5000 && !done(); ++i)
        YieldProcess();
    return done();
}

class ObjectLibraryTaskTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        RunFormDialogsOnHeadlessScreen(true);
    }
    void TearDown() override
    {
        RunFormDialogsOnHeadlessScreen(false);
        DatabaseRunFixture::TearDown();
    }
};

TEST_F(ObjectLibraryTaskTest, TheTaskOpensItsLibraryReadOnlyAndEndsWhenTheLibraryCloses)
{
    struct Case {
        const char* name;
        bool fileMade;      // a library file at the task's path
        bool openAlready;   // opened writable by the main process first
        int16_t result;     // what the task's opening answered
        bool held;          // a document holds the task
    };
    const std::vector<Case> cases = {
        { "library at the path", true, false, 0, true },
        { "no file at the path", false, false, kLibNoFile, false },
        { "library open already", true, true, 0, false },
    };
    MakeStructure();
    const std::string folder = home.path().string();
    testsupport::ChildOutcome out = RunInNewProcess(
        [&] {
            for (const Case& c : cases) {
                const std::string key = c.name;
                const std::string path = folder + "/" + key + ".9IL";
                if (c.fileMade && CObjectLibMgr::CreateLibraryFile(path) != 0)
                    continue;
                if (c.openAlready && OpenLibraryAtPath(path, true) != 0)
                    continue;
                auto* task = new CObjectLibTask(nullptr, "Library", 32000, 7, path);
                task->Start();
                const int32_t process = task->GetProcess();
                testsupport::ChildReport(key + " own process", process != 0 && process != CurrentProcessNumber());
                YieldUntil([&] { return task->OpenResult() != kLibNotStarted; });
                testsupport::ChildReport(key + " result", int64_t(task->OpenResult()));
                CObjectLibDoc* doc = TheObjectLibMgr() ? TheObjectLibMgr()->FindOpenLibraryByPath(path) : nullptr;
                testsupport::ChildReport(key + " held", doc != nullptr && doc->Task() == task);
                testsupport::ChildReport(key + " writable", doc != nullptr && doc->IsWritable());
                testsupport::ChildReport(key + " window", doc != nullptr && doc->Window() != nullptr);
                if (doc && doc->Task() == task) {
                    testsupport::ChildReport(key + " runs", gTaskProcessServices.IsProcessAlive(process));
                    CloseLibraryWindowAtPath(path);
                    testsupport::ChildReport(key + " closed", TheObjectLibMgr()->FindOpenLibraryByPath(path) == nullptr);
                }
                testsupport::ChildReport(key + " ended",
                                         YieldUntil([&] { return !gTaskProcessServices.IsProcessAlive(process); }));
                delete task;
                CloseLibraryWindowAtPath(path);
            }
        },
        ProgramLayers());
    for (const Case& c : cases) {
        const std::string key = c.name;
        EXPECT_TRUE(out.Bool(key + " own process")) << key;
        EXPECT_EQ(out.Int(key + " result"), c.result) << key;
        EXPECT_EQ(out.Bool(key + " held"), c.held) << key;
        EXPECT_TRUE(out.Bool(key + " ended")) << key << ": the task's process ended";
        if (c.held) {
            EXPECT_FALSE(out.Bool(key + " writable")) << key << ": the task opens its library read-only";
            EXPECT_TRUE(out.Bool(key + " window")) << key;
            EXPECT_TRUE(out.Bool(key + " runs")) << key << ": the task lives while its library is open";
            EXPECT_TRUE(out.Bool(key + " closed")) << key;
        }
        if (c.openAlready) {
            EXPECT_TRUE(out.Bool(key + " writable")) << key << ": the library open already keeps its own document";
        }
    }
}

} // namespace
