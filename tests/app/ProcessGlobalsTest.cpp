/*
 * Checks that globals shared by cooperative processes behave as if each process had its own.
 * Spawned processes set live globals in one slice and note in a later one what they find, while
 * others overwrite the same globals in between. Switching out saves the live values into the
 * process's entry and switching in restores them; RestoreProcessGlobals is also called directly to
 * look into a saved area. Further tests cover added slots, which bring their own save, restore and
 * free functions, and callbacks that borrow the context of the process owning a window.
 */
#include "app/ProcessGlobals.h"

#include "app/ApplicationStart.h"
#include "app/ProcessLaunch.h"
#include "support/services/DataFileServices.h"
#include "framework/core/VMemoryMgr.h"
#include "storage/PseudoResources.h"
#include "framework/memory/LastError.h"
#include "toolbox/Files.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include "tests/app/SchedulerFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using schedtest::SchedulerFixture;

// Each test process runs the steps given to it, one per slice, then yields for ever.
std::map<int16_t, std::vector<std::function<void()>>>& Scripts()
{
    static std::map<int16_t, std::vector<std::function<void()>>> scripts;
    return scripts;
}

void RunScript()
{
    int16_t me = CurrentProcessNumber();
    for (size_t step = 0;; ++step) {
        // The steps are looked up by number in each slice; a process without a script gets an
        // empty list from the map and just yields.
        auto& steps = Scripts()[me];
        if (step < steps.size())
            steps[step]();
        YieldProcess();
    }
}

class ProcessGlobalsTest : public SchedulerFixture {
protected:
    void SetUp() override
    {
        SchedulerFixture::SetUp();
        Scripts().clear();
        InstallProcessGlobals();
        // The live globals are reset as well, because a new process starts with a copy of them.
        Switched() = SwitchedGlobals {};
        SetLastError(0);
    }
    void TearDown() override
    {
        // The saved areas go while the slots are still registered, since a slot's free function is
        // what releases the heap values in its copies.
        FreeAllProcessGlobals();
        ClearProcessGlobalSlots();
        TheProcessGlobalsServices() = ProcessGlobalsServices {};
        Switched() = SwitchedGlobals {};
        gDataFile.currentRefNum = -1;
        gDataFile.currentSegment = 0;
        gDataFile.engineLastError = 0;
        SetLastError(0);
        SchedulerFixture::TearDown();
    }

    // Entry n is the n-th process made, and its steps are known before it runs.
    int16_t Spawn(std::vector<std::function<void()>> steps)
    {
        int16_t n = int16_t(ProcessCount() + 1);
        Scripts()[n] = std::move(steps);
        // NewProcess runs the first slice before it returns, so steps[0] is done by the time Spawn
        // is; Rounds(k) then runs steps[1] to steps[k].
        int16_t made = NewProcess(RunScript, 1, 0, true);
        EXPECT_EQ(made, n);
        return made;
    }

    testsupport::TempDir m_dir;
};

int32_t PositionOf(int16_t ref)
{
    int32_t position = -1;
    TbFileGetPosition(ref, &position);
    return position;
}

// Two processes use one file reference, and so one file position. The mover leaves it at 1000, the
// reader at 64 and later at 3000, yet the mover must find 1000 in both of its later slices.
TEST_F(ProcessGlobalsTest, AProcessFindsItsDataFilePositionWhereItLeftIt)
{
    std::string path = (m_dir.path() / "data.7QD").string();
    testsupport::WriteFileBytes(path, std::vector<uint8_t>(4096, 0x5A));
    int16_t ref = 0;
    ASSERT_EQ(TbFileOpenByName(path.c_str(), kTbPermReadWrite, &ref), noErr);

    std::vector<int32_t> seenByMover;
    int16_t mover = Spawn({
        [&] {
            gDataFile.currentRefNum = ref;
            gDataFile.currentSegment = 1;
            TbFileSetPosition(ref, kTbFromStart, 1000);
        },
        [&] { seenByMover.push_back(PositionOf(ref)); },
        [&] { seenByMover.push_back(PositionOf(ref)); },
    });
    int16_t reader = Spawn({
        [&] {
            gDataFile.currentRefNum = ref;
            TbFileSetPosition(ref, kTbFromStart, 0);
            int32_t count = 64;
            uint8_t buffer[64];
            TbFileRead(ref, &count, buffer);
        },
        [&] { TbFileSetPosition(ref, kTbFromStart, 3000); },
    });
    // A process without a data file: its saved -1 must come back as well, and not the reference of
    // the process before it.
    int16_t none = Spawn({ [] { gDataFile.currentRefNum = -1; } });
    (void)reader;
    (void)none;
    Rounds(3);
    EXPECT_EQ(seenByMover, (std::vector<int32_t> { 1000, 1000 }));
    // The saved reference and segment come back with the position.
    RestoreProcessGlobals(*ProcessEntryOf(mover));
    EXPECT_EQ(gDataFile.currentRefNum, ref);
    EXPECT_EQ(gDataFile.currentSegment, 1);
    RestoreProcessGlobals(*ProcessEntryOf(none));
    EXPECT_EQ(gDataFile.currentRefNum, -1);
    TbFileClose(ref);
}

TEST_F(ProcessGlobalsTest, EachProcessKeepsItsToolboxResourceFile)
{
    std::string homePath = (m_dir.path() / "home.rsrc").string();
    std::string ownPath = (m_dir.path() / "own.rsrc").string();
    TbResFileCreateByName(homePath);
    TbResFileCreateByName(ownPath);
    int16_t own = TbResFileOpenByName(ownPath);
    int16_t home = TbResFileOpenByName(homePath);
    ASSERT_GT(own, 0);
    ASSERT_GT(home, 0);
    // The home file is the one the main fiber returns to between slices; this service tells the
    // switching code which one it is.
    TheProcessGlobalsServices().HomeToolboxResFile = [home] { return home; };

    std::vector<int16_t> seenByOwn, seenByHome;
    int16_t owner = Spawn({
        [&] { TbResFileSetCurrent(own); },
        [&] { seenByOwn.push_back(TbResFileGetCurrent()); },
        [&] { seenByOwn.push_back(TbResFileGetCurrent()); },
    });
    Spawn({
        [&] { TbResFileSetCurrent(home); },
        [&] { seenByHome.push_back(TbResFileGetCurrent()); },
        [&] { seenByHome.push_back(TbResFileGetCurrent()); },
    });
    std::vector<int16_t> betweenSlices;
    std::vector<uint32_t> switches;
    for (int i = 0; i < 2; ++i) {
        // The count is taken per round: one switch when the owner comes in, one back home after
        // it, and none for the process that uses the home file, which makes 2.
        uint32_t before = ResourceFileSwitchCount();
        Rounds(1);
        switches.push_back(ResourceFileSwitchCount() - before);
        betweenSlices.push_back(TbResFileGetCurrent());
    }
    EXPECT_EQ(seenByOwn, (std::vector<int16_t> { own, own }));
    EXPECT_EQ(seenByHome, (std::vector<int16_t> { home, home }));
    EXPECT_EQ(betweenSlices, (std::vector<int16_t> { home, home }));
    EXPECT_EQ(switches, (std::vector<uint32_t> { 2, 2 })) << "into the owner's file and back home";

    // With only the process whose file is the home file running, nothing is switched.
    PauseProcess(owner);
    uint32_t before = ResourceFileSwitchCount();
    Rounds(2);
    EXPECT_EQ(ResourceFileSwitchCount(), before);
    TbResFileClose(home);
    TbResFileClose(own);
}

// Adds the memory manager and the own-format resource manager, which the file test needs and the
// other tests run without.
class OwnFormatFileTest : public ProcessGlobalsTest {
protected:
    void SetUp() override
    {
        ProcessGlobalsTest::SetUp();
        CreateMemoryMgr();
        InitPseudoResManager();
    }
    void TearDown() override
    {
        DisposePseudoResManager();
        ProcessGlobalsTest::TearDown();
    }
};

TEST_F(OwnFormatFileTest, EachProcessKeepsItsOwnFormatFileAndErrorWord)
{
    int16_t first = PseudoCreateResFileByPath((m_dir.path() / "a.7QR").string().c_str(), 0, 0);
    int16_t second = PseudoCreateResFileByPath((m_dir.path() / "b.7QR").string().c_str(), 0, 0);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    TheProcessGlobalsServices().HomePseudoResFile = [second] { return second; };

    std::vector<int16_t> seen;
    std::vector<OSErr> errors;
    Spawn({
        [&] {
            // A failed ASSERT inside this lambda leaves the step, not the test.
            ASSERT_EQ(PseudoUseResFile(first), noErr);
            SetPseudoResError(-5);
        },
        [&] {
            errors.push_back(PseudoResError());
            seen.push_back(PseudoCurResFile());
        },
    });
    Spawn({ [&] {
        PseudoUseResFile(second);
        SetPseudoResError(-3);
    } });
    // In the first round the first process finds its own file and -5, although the other has since
    // chosen the second file and -3. The second round has no step left to run.
    Rounds(2);
    EXPECT_EQ(seen, (std::vector<int16_t> { first }));
    EXPECT_EQ(errors, (std::vector<OSErr> { -5 }));
    EXPECT_EQ(PseudoCurResFile(), second) << "the main fiber's file between slices";
    PseudoCloseResFile(first, false);
    PseudoCloseResFile(second, false);
}

TEST_F(ProcessGlobalsTest, ErrorsAndTheTableAreSwitched)
{
    struct Seen {
        OSErr lastError;
        int32_t engineError;
        int16_t languageError;
        void* window;
    };
    std::vector<Seen> seen;
    // Shared by both processes. They run in the order they were made, so seen[0] belongs to the
    // first.
    auto note = [&] {
        seen.push_back({ LastError(), gDataFile.engineLastError, Switched().languageError, Switched().currentWindow });
    };
    int windowA = 0, windowB = 0;
    Spawn({
        [&] {
            SetLastError(-43);
            gDataFile.engineLastError = -9998;
            Switched().languageError = 12;
            Switched().currentWindow = &windowA;
        },
        note,
    });
    Spawn({
        [&] {
            SetLastError(-108);
            gDataFile.engineLastError = -9986;
            Switched().languageError = 20;
            Switched().currentWindow = &windowB;
        },
        note,
    });
    // Both first slices ran during Spawn, the second process's last, so the live error was -108
    // before this round; the first process sees -43 again because switching restored it.
    Rounds(1);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].lastError, -43);
    EXPECT_EQ(seen[0].engineError, -9998);
    EXPECT_EQ(seen[0].languageError, 12);
    EXPECT_EQ(seen[0].window, &windowA);
    EXPECT_EQ(seen[1].lastError, -108);
    EXPECT_EQ(seen[1].engineError, -9986);
    EXPECT_EQ(seen[1].languageError, 20);
    EXPECT_EQ(seen[1].window, &windowB);
}

TEST_F(ProcessGlobalsTest, TheRecordIsClearedBetweenSlicesAndTheCodePositionAfterTheFirst)
{
    int record = 0;
    std::vector<void*> records;
    std::vector<int32_t> positions;
    // Set before Spawn, because the new process takes these values over and its first slice must
    // see them.
    Switched().taskUser = &record;
    Switched().codePosition = 77;
    Spawn({
        [&] {
            records.push_back(Switched().taskUser);
            positions.push_back(Switched().codePosition);
        },
        [&] {
            records.push_back(Switched().taskUser);
            positions.push_back(Switched().codePosition);
        },
    });
    EXPECT_EQ(positions, (std::vector<int32_t> { 77 })) << "a new process starts with its creator's globals";
    // With the live record cleared, the &record seen in the second slice has to come from the
    // saved area. The code position is 77 in the first slice and 0 in the second, so it does not
    // survive the switch.
    Switched().taskUser = nullptr;
    Rounds(1);
    EXPECT_EQ(records, (std::vector<void*> { &record, &record }));
    EXPECT_EQ(positions, (std::vector<int32_t> { 77, 0 }));
    EXPECT_EQ(Switched().taskUser, nullptr) << "the main fiber has no record between slices";
    EXPECT_EQ(Switched().perTableArray, nullptr);
}

TEST_F(ProcessGlobalsTest, ClearSavedErrorsTouchesOnlyAValidProcess)
{
    int16_t n = Spawn({ [] {
        SetLastError(-39);
        gDataFile.engineLastError = -9999;
        Switched().recordLoadStatus = 3;
        Switched().successFlag = 1;
        Switched().engineStatusFlag = 1;
        Switched().languageError = 5;
        Switched().printArea = 9;
    } });
    // One process exists, so 2 is the first number past the table; 0 and -1 lie below it.
    for (int16_t invalid : { int16_t(0), int16_t(2), int16_t(-1), int16_t(32000) })
        ClearSavedErrors(invalid);
    // ClearSavedErrors works on the saved area, which must be brought into the live globals to be
    // read; the same holds after the valid call below.
    RestoreProcessGlobals(*ProcessEntryOf(n));
    EXPECT_EQ(LastError(), -39);
    EXPECT_EQ(gDataFile.engineLastError, -9999);
    EXPECT_EQ(Switched().languageError, 5);

    ClearSavedErrors(n);
    RestoreProcessGlobals(*ProcessEntryOf(n));
    EXPECT_EQ(LastError(), 0);
    EXPECT_EQ(gDataFile.engineLastError, 0);
    EXPECT_EQ(Switched().recordLoadStatus, 0);
    EXPECT_EQ(Switched().successFlag, 0);
    EXPECT_EQ(Switched().engineStatusFlag, 0);
    EXPECT_EQ(Switched().languageError, 0);
    EXPECT_EQ(Switched().printArea, 9) << "not an error";
}

// An added slot: one int per process, and a heap value that its free releases.
struct SlotState {
    int value = 0;
    // Belongs to the process whose copy holds it; gSlot itself carries the live value that is
    // switched.
    int* owned = nullptr;
    int frees = 0;
};
SlotState gSlot;

int RegisterCountingSlot()
{
    ProcessGlobalSlot slot;
    slot.name = "test.counter";
    // The copy is the int followed at once by the pointer. The pointer may not be aligned there,
    // hence memcpy in the three functions and not a cast.
    slot.size = sizeof(int) + sizeof(int*);
    slot.save = [](void* copy) {
        std::memcpy(copy, &gSlot.value, sizeof(int));
        std::memcpy(static_cast<char*>(copy) + sizeof(int), &gSlot.owned, sizeof(int*));
    };
    slot.restore = [](const void* copy) {
        std::memcpy(&gSlot.value, copy, sizeof(int));
        std::memcpy(&gSlot.owned, static_cast<const char*>(copy) + sizeof(int), sizeof(int*));
    };
    slot.free = [](void* copy) {
        // The pointer is taken from the copy, since gSlot may hold another process's by now.
        // Deleting null does nothing, so a copy without a heap value can be freed too.
        int* owned = nullptr;
        std::memcpy(&owned, static_cast<char*>(copy) + sizeof(int), sizeof(int*));
        delete owned;
        ++gSlot.frees;
    };
    return RegisterProcessGlobalSlot(slot);
}

TEST_F(ProcessGlobalsTest, AnAddedSlotIsSwitchedAndFreedWithItsProcess)
{
    gSlot = {};
    int id = RegisterCountingSlot();
    EXPECT_EQ(RegisterCountingSlot(), id) << "a name registers once";
    EXPECT_EQ(ProcessGlobalSlotCount(), 1);

    std::vector<int> seen;
    // Makes a step that gives its process the value v and a heap int of its own, so a copy mixed
    // up between processes shows as a wrong number.
    auto own = [](int v) {
        return [v] {
            gSlot.value = v;
            gSlot.owned = new int(v);
        };
    };
    auto note = [&] { seen.push_back(gSlot.value); };
    int16_t a = Spawn({ own(1), note, note, [] { EndCurrentProcess(); } });
    int16_t b = Spawn({ own(2), note, note });
    int16_t c = Spawn({ own(3), note, note });
    ASSERT_NE(SavedSlotCopy(a, id), nullptr);
    // Null is the answer for an id that is not registered and for process 0, the main fiber.
    EXPECT_EQ(SavedSlotCopy(a, id + 1), nullptr);
    EXPECT_EQ(SavedSlotCopy(0, id), nullptr);

    Rounds(2);
    EXPECT_EQ(seen, (std::vector<int> { 1, 2, 3, 1, 2, 3 }));

    // Process a ends in its next slice; c is killed; the rest go with the table.
    Rounds(1);
    EXPECT_EQ(ProcessState(a), kProcessEnded);
    EXPECT_EQ(gSlot.frees, 1);
    KillProcessEntry(c);
    EXPECT_EQ(gSlot.frees, 2);
    EXPECT_EQ(SavedSlotCopy(c, id), nullptr);
    ASSERT_NE(SavedSlotCopy(b, id), nullptr);
    ReleaseAllProcesses();
    EXPECT_EQ(gSlot.frees, 3);
    EXPECT_EQ(SavedSlotCopy(b, id), nullptr);
    gSlot.owned = nullptr; // the main fiber's live copy was the last process's
}

// A process that ends within its first slice never switched out: its slot still hears
// of its end with its own copy (what it made is freed, not leaked), and a slot that
// asks for the ending process's number gets this one's.
void OwnEightAndEnd()
{
    // The function returns without a yield, which ends its process while NewProcess is still
    // running.
    gSlot.value = 8;
    gSlot.owned = new int(8);
}

std::vector<int16_t> gEnded;

TEST_F(ProcessGlobalsTest, AProcessEndingInItsFirstSliceIsFreedAsItself)
{
    gSlot = {};
    gEnded.clear();
    RegisterCountingSlot();
    RegisterProcessEndSlot("test.ends", [](int16_t process) { gEnded.push_back(process); });
    const int16_t n = NewProcess(OwnEightAndEnd, 1, 0, true);
    ASSERT_GT(n, 0);
    EXPECT_EQ(gSlot.frees, 1) << "its copy was freed with it";
    EXPECT_EQ(gEnded, (std::vector<int16_t> { n }));
    gSlot.owned = nullptr; // the main fiber's live copy was the ended process's
}

TEST_F(ProcessGlobalsTest, ASlotAddedLaterTakesEffectAtTheNextSave)
{
    gSlot = {};
    std::vector<int> seen;
    int16_t a = Spawn({ [] { gSlot.value = 5; }, [&] { seen.push_back(gSlot.value); },
                        [&] { seen.push_back(gSlot.value); } });
    // Registering does not reach back into entries made earlier: a has no copy until it switches
    // out again.
    int id = RegisterCountingSlot();
    EXPECT_EQ(SavedSlotCopy(a, id), nullptr);
    gSlot.value = 9; // the main fiber's value leaks into a's next slice: nothing saved yet
    Rounds(1);
    // The value 9 was saved when a switched out in the first round, so the 0 set here must not
    // show in the second.
    gSlot.value = 0;
    Rounds(1);
    EXPECT_EQ(seen, (std::vector<int> { 9, 9 }));
}

TEST_F(ProcessGlobalsTest, CallbacksRunInTheWindowOwnersContext)
{
    int recordA = 0, recordB = 0;
    int windowOfA = 0;
    int16_t a = Spawn({ [&] {
        Switched().taskUser = &recordA;
        gDataFile.engineLastError = -1;
        Switched().compiledModule = 4;
    } });
    ASSERT_EQ(a, 1);
    // Answers with a for the one window and with 0, no owner, for other addresses.
    TheProcessGlobalsServices().WindowOwner = [&](void* w) -> int16_t { return w == &windowOfA ? a : 0; };

    Switched().taskUser = &recordB;
    gDataFile.engineLastError = -2;
    Switched().compiledModule = 7;
    // Holds the interrupted context: entering puts recordB, -2 and 7 aside and brings in recordA,
    // -1 and 4 from a's saved area; leaving stores a's values there and puts the first three back.
    // An Enter is paired with a Leave on the same object.
    WindowOwnerContext save;
    EnterWindowOwnerContext(save, &windowOfA);
    EXPECT_TRUE(save.entered);
    EXPECT_EQ(CurrentProcessNumber(), a);
    EXPECT_EQ(Switched().taskUser, &recordA);
    EXPECT_EQ(gDataFile.engineLastError, -1);
    EXPECT_EQ(Switched().compiledModule, 4);
    gDataFile.engineLastError = -9998; // the callback fails
    LeaveWindowOwnerContext(save);
    EXPECT_EQ(CurrentProcessNumber(), 0);
    EXPECT_EQ(Switched().taskUser, &recordB);
    EXPECT_EQ(gDataFile.engineLastError, -2);
    EXPECT_EQ(Switched().compiledModule, 7);

    // This overwrites the live globals with a's, which is why recordB is set again below.
    RestoreProcessGlobals(*ProcessEntryOf(a));
    EXPECT_EQ(gDataFile.engineLastError, -9998) << "the owner's saved area keeps what the callback left";

    // No live owner: the callback keeps the current context.
    Switched().taskUser = &recordB;
    int stray = 0;
    WindowOwnerContext none;
    EnterWindowOwnerContext(none, &stray);
    EXPECT_FALSE(none.entered);
    EXPECT_EQ(Switched().taskUser, &recordB);
    LeaveWindowOwnerContext(none);
    EXPECT_EQ(Switched().taskUser, &recordB);

    // The owner is the running process: its live globals stay.
    Sched().current = a;
    Switched().taskUser = &recordB;
    WindowOwnerContext running;
    // Entering here would replace the live globals with a's older saved ones and lose what the
    // running process has changed since.
    EnterWindowOwnerContext(running, &windowOfA);
    EXPECT_FALSE(running.entered);
    EXPECT_EQ(Switched().taskUser, &recordB);
    LeaveWindowOwnerContext(running);
    EXPECT_EQ(CurrentProcessNumber(), a);
    // Back to 0, since the main fiber is the one actually running and the tear-down follows.
    Sched().current = 0;
}

} // namespace
