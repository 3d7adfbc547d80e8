// What a resource file keeps through damage, failed writes and kills: the allocator
// stays off the format's own areas, a failed or killed update leaves the previous
// state, and a close without update leaves the last update's state.
#include "storage/CPseudoResFile.h"

#include "storage/PseudoFileIO.h"
#include "tests/storage/PseudoResTestSupport.h"
#include "toolbox/ByteOrder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <poll.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace pseudotest;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

constexpr ResType kTest = "TEST"_os;
// The error the write hook returns. The tests expect Update to hand back this same value.
constexpr OSErr kDiskFull = -34;

using Key = std::pair<ResType, int16_t>;
using State = std::map<Key, std::vector<uint8_t>>;

// Everything a file holds, read from disk.
State StateOf(CPseudoResFile* f)
{
    // Each copy is made for the caller and disposed here once its bytes are taken. Entries that
    // repeat a type and id share one key, so the state would hold only one of them.
    State s;
    for (const PseudoResType& t : f->Map()) {
        for (const PseudoResEntry& e : t.entries) {
            Handle h = f->ReadResourceCopy(t.type, e.id, nullptr);
            s[{t.type, e.id}] = BytesOf(h);
            if (h)
                TbHandleDispose(h);
        }
    }
    return s;
}

// A 64-bit FNV-1a hash, small enough to send through a pipe in place of the state. The map is
// sorted, so equal states give equal hashes whatever the order of the changes. Each length is
// mixed in before its bytes, which keeps the borders between resources apart: {1} then {2, 3} does
// not feed the same bytes as {1, 2} then {3}.
uint64_t HashOf(const State& s)
{
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](uint8_t b) { h = (h ^ b) * 1099511628211ull; };
    for (const auto& [key, bytes] : s) {
        for (int i = 0; i < 4; ++i)
            mix(uint8_t(key.first >> (8 * i)));
        mix(uint8_t(key.second));
        mix(uint8_t(uint16_t(key.second) >> 8));
        for (int i = 0; i < 4; ++i)
            mix(uint8_t(bytes.size() >> (8 * i)));
        for (uint8_t b : bytes)
            mix(b);
    }
    return h;
}

std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n)
{
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = uint8_t(rng());
    return v;
}

// Random adds, changes in place and by a new handle, immediate writes and removals,
// kept in step with a model of what the file should hold after the next update.
class Mutator {
public:
    // The model passed in must equal what the file holds now, or the checks in Step and the later
    // comparisons fail. The seed fixes the whole sequence of steps.
    Mutator(CPseudoResFile* f, State model, uint32_t seed) : fFile(f), fModel(std::move(model)), fRng(seed) {}

    void Step()
    {
        // Three types and 24 ids give only 72 keys, so steps soon meet resources that already
        // exist.
        static const ResType types[] = {"TEST"_os, "KEYS"_os, "mem!"_os};
        const ResType type = types[fRng() % 3];
        const auto id = int16_t(1 + fRng() % 24);
        const Key key{type, id};
        const bool exists = fModel.count(key) != 0;
        size_t total = 0;
        for (const auto& [k, v] : fModel)
            total += v.size();
        // One size in eight is large, from 20,000 to 109,999 bytes; the others are below 1,500.
        // Once the model holds more than 1,500,000 bytes, new sizes drop below 64, which keeps the
        // file and the run time bounded.
        size_t size = fRng() % 8 == 0 ? 20000 + fRng() % 90000 : fRng() % 1500;
        if (total > 1500000)
            size = fRng() % 64;
        switch (fRng() % 5) {
        case 0: // add or replace by a new handle
        case 1: {
            std::vector<uint8_t> bytes = RandomBytes(fRng, size);
            Handle old = fFile->GetLoadedHandle(type, id);
            // The file takes over the new handle, so it is not disposed here, whether the entry is
            // new or replaced. The model keeps its own copy of the bytes.
            ASSERT_EQ(fFile->AddResource(HandleOf(bytes), type, id), noErr);
            (void)old; // disposed by the file
            fModel[key] = bytes;
            break;
        }
        case 2: { // change the loaded data, sometimes growing or shrinking it
            // Nothing to change under this key, so the step does nothing. The number of steps is
            // therefore not the number of changes.
            if (!exists)
                return;
            Handle h = fFile->GetResource(type, id, true);
            ASSERT_TRUE(h);
            std::vector<uint8_t> bytes = fModel[key];
            // Half of the changes keep the length and half take the new one, so data is rewritten
            // both at its old size and at another.
            if (fRng() % 2)
                bytes.resize(size);
            for (size_t i = 0; i < bytes.size(); i += 1 + fRng() % 50)
                bytes[i] = uint8_t(fRng());
            TbHandleSetSize(h, int32_t(bytes.size()));
            // Confirms that the resize took effect before bytes are copied into the block.
            ASSERT_EQ(TbHandleGetSize(h), int32_t(bytes.size()));
            if (!bytes.empty())
                std::memcpy(*h, bytes.data(), bytes.size());
            int16_t ti, ei;
            ASSERT_TRUE(fFile->FindEntry(type, id, true, &ti, &ei));
            // An edit made through the handle has to be reported to the file. The entry is named
            // by its positions as FindEntry gives them, both counted from 1.
            ASSERT_EQ(fFile->ChangedResource(h, ti, ei), noErr);
            fModel[key] = bytes;
            break;
        }
        case 3: { // written at once
            std::vector<uint8_t> bytes = RandomBytes(fRng, size);
            Handle old = fFile->GetLoadedHandle(type, id);
            (void)old;
            // Takes plain bytes instead of a handle and writes them at once. Such a step still
            // belongs to the next update: the failed-update test expects the old state back even
            // after steps like this.
            ASSERT_EQ(fFile->WriteResourceNow(bytes.data(), int32_t(bytes.size()), type, id, 0), noErr);
            fModel[key] = bytes;
            break;
        }
        default: { // removed
            if (!exists)
                return;
            // Fetched before the removal, because the entry can no longer be looked up afterwards.
            // It is null if the data was not loaded. Once removed, the loaded handle is the
            // caller's to dispose.
            Handle h = fFile->GetLoadedHandle(type, id);
            ASSERT_EQ(fFile->RemoveResource(type, id, true), noErr);
            if (h)
                TbHandleDispose(h);
            fModel.erase(key);
            break;
        }
        }
    }

    const State& Model() const { return fModel; }
    // Shared with the caller, so decisions drawn outside Step are part of the same repeatable
    // sequence.
    std::mt19937& Rng() { return fRng; }

private:
    // Borrowed: the file must outlive this object, and the test closes and deletes it.
    CPseudoResFile* fFile;
    State fModel;
    std::mt19937 fRng;
};

class PseudoResSafetyTest : public StorageFixture {
protected:
    // Returns null when the file is refused. Otherwise the caller owns the object and has to close
    // it before deleting it.
    CPseudoResFile* Open(const std::string& name)
    {
        auto* f = new CPseudoResFile(PathOf(name), false);
        if (!f->Open(true)) {
            delete f;
            return nullptr;
        }
        return f;
    }
    // A file holding `state`, updated and closed.
    void Make(const std::string& name, const State& state)
    {
        auto* f = new CPseudoResFile(PathOf(name), false);
        ASSERT_EQ(f->Create(0, 0), noErr);
        for (const auto& [key, bytes] : state)
            ASSERT_EQ(f->AddResource(HandleOf(bytes), key.first, key.second), noErr);
        ASSERT_EQ(f->Close(true), noErr);
        delete f;
    }
    // Opens, verifies and reads the whole file.
    State Check(const std::string& name)
    {
        // A new object reads the file, so nothing kept in the memory of an earlier one can hide
        // what is really on disk.
        CPseudoResFile* f = Open(name);
        EXPECT_TRUE(f) << "the file opens, error " << PseudoResError();
        if (!f)
            return {};
        EXPECT_TRUE(f->Verify(nullptr, nullptr)) << "error " << PseudoResError();
        State s = StateOf(f);
        // Closed without update, so that checking does not alter the state under test.
        EXPECT_EQ(f->Close(false), noErr);
        delete f;
        return s;
    }
};

// Six resources of 40 to 240 bytes and one of 900. The generator is seeded anew on each call, so
// each call returns the same state.
State StartState()
{
    std::mt19937 rng(11);
    State s;
    for (int16_t id = 1; id <= 6; ++id)
        s[{kTest, id}] = RandomBytes(rng, size_t(40 * id));
    s[{"KEYS"_os, 3}] = RandomBytes(rng, 900);
    return s;
}

TEST_F(PseudoResSafetyTest, AZeroedBitmapNeverHandsOutTheFormatsOwnBlocks)
{
    std::vector<uint8_t> image = ImageBuilder(false).Build({{kTest, 1, {1, 2, 3, 4}}, {kTest, 2, {5, 6}}});
    // Marks each block as free, even those that hold the header, the map and the data. The
    // allocator must know of these areas from elsewhere.
    std::fill(image.begin() + 4160, image.begin() + 4160 + 512, 0);
    WriteFileBytes(PathOf("zero.7QR"), image);
    CPseudoResFile* f = Open("zero.7QR");
    ASSERT_TRUE(f);
    for (int16_t id = 10; id <= 14; ++id) {
        ASSERT_EQ(f->AddResource(HandleOf(std::vector<uint8_t>(100, uint8_t(id))), kTest, id), noErr);
        int16_t ti, ei;
        ASSERT_TRUE(f->FindEntry(kTest, id, true, &ti, &ei));
        // The two runs take one 64-byte block each, at 5,696 and 5,760. The first offset that may
        // be handed out is therefore 5,696 + 128 = 5,824. FindEntry counts from 1, hence the two
        // subtractions.
        EXPECT_GE(f->Map()[size_t(ti - 1)].entries[size_t(ei - 1)].offset, 5696u + 128u)
            << "past the header, page table, bitmap, map and the two runs";
    }
    ASSERT_EQ(f->Close(true), noErr);
    delete f;
    State s = Check("zero.7QR");
    // The two resources of the image and the five added ones.
    EXPECT_EQ(s.size(), 7u);
    EXPECT_EQ(s[Key(kTest, 1)], (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(s[Key(kTest, 2)], (std::vector<uint8_t>{5, 6}));
    for (int16_t id = 10; id <= 14; ++id)
        EXPECT_EQ(s[Key(kTest, id)], std::vector<uint8_t>(100, uint8_t(id)));
}

TEST_F(PseudoResSafetyTest, OverlappingAreasAreRefused)
{
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> apply;
    };
    // Runs at 5,696 (1 block) and 5,760; the map at 4,672..5,695.
    const std::vector<Case> cases = {
        {"bitmap page over the map", [](auto& b) { TbWriteLE32(&b[64], 4672); }},
        {"bitmap page over a run", [](auto& b) { TbWriteLE32(&b[64], 5696); }},
        {"map over the bitmap page", [](auto& b) { TbWriteLE32(&b[8], 4160); }},
        {"run over the map", [](auto& b) { TbWriteLE32(&b[4672 + 2 + 6 + 4], 4672); }},
        {"run over the bitmap page", [](auto& b) { TbWriteLE32(&b[4672 + 2 + 6 + 4], 4160); }},
    };
    const std::vector<uint8_t> good = ImageBuilder(false).Build({{kTest, 1, {1, 2, 3, 4}}, {kTest, 2, {5}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from the good image each time, so that a refusal is due to this one overlap.
        std::vector<uint8_t> image = good;
        c.apply(image);
        WriteFileBytes(PathOf("overlap.7QR"), image);
        auto* f = new CPseudoResFile(PathOf("overlap.7QR"), false);
        EXPECT_FALSE(f->Open(true));
        EXPECT_EQ(PseudoResError(), kPseudoMapReadErr);
        delete f;
        // A refused open must leave the file byte for byte as it was.
        EXPECT_EQ(ReadFileBytes(PathOf("overlap.7QR")), image);
    }

    // Two bitmap pages over each other.
    std::vector<ImageResource> big = {{kTest, 1, std::vector<uint8_t>(300000, 7)}};
    // One bitmap page has 512 × 8 = 4,096 bits, enough for 262,144 bytes in 64-byte blocks. A
    // resource of 300,000 bytes needs a second page, whose place is held at offset 68.
    std::vector<uint8_t> image = ImageBuilder(false).Build(big);
    ASSERT_NE(TbReadLE32(&image[68]), 0u);
    TbWriteLE32(&image[68], 4160);
    WriteFileBytes(PathOf("pages.7QR"), image);
    auto* f = new CPseudoResFile(PathOf("pages.7QR"), false);
    EXPECT_FALSE(f->Open(true));
    EXPECT_EQ(PseudoResError(), kPseudoMapReadErr);
    delete f;
}

TEST_F(PseudoResSafetyTest, CloseWithoutUpdateLeavesTheLastUpdatedState)
{
    const State start = StartState();
    Make("close.7QR", start);
    CPseudoResFile* f = Open("close.7QR");
    ASSERT_TRUE(f);
    // Growth past the first bitmap page, a grown map and a removal, never updated.
    ASSERT_EQ(f->AddResource(HandleOf(std::vector<uint8_t>(300000, 9)), "BIG "_os, 1), noErr);
    // Sixty more entries, enough to make the map grow.
    for (int16_t id = 100; id < 160; ++id)
        ASSERT_EQ(f->AddResource(HandleOf({1}), "MANY"_os, id), noErr);
    // Loaded first, since the handle has to be disposed by the test once the entry is gone.
    Handle h = f->GetResource(kTest, 2, true);
    ASSERT_EQ(f->RemoveResource(kTest, 2, true), noErr);
    TbHandleDispose(h);
    // Makes sure that a second bitmap page is in play, otherwise the test would not cover that
    // growth.
    ASSERT_GT(f->PageCount(), 1);
    ASSERT_EQ(f->Close(false), noErr);
    delete f;
    EXPECT_EQ(Check("close.7QR"), start);
}

TEST_F(PseudoResSafetyTest, TheLatestOfRepeatedIdsIsFoundAndRemovedFirst)
{
    // Id 5 stands at positions 1 and 3 of the type, with different bytes to tell them apart.
    WriteFileBytes(PathOf("dup.7QR"), ImageBuilder(false).Build({{kTest, 5, {1}}, {kTest, 6, {2}}, {kTest, 5, {3}}}));
    CPseudoResFile* f = Open("dup.7QR");
    ASSERT_TRUE(f);
    int16_t ti = 0, ei = 0;
    ASSERT_TRUE(f->FindEntry(kTest, 5, true, &ti, &ei));
    EXPECT_EQ(ei, 3);
    EXPECT_EQ(BytesOf(f->GetResource(kTest, 5, true)), (std::vector<uint8_t>{3}));
    Handle h = f->GetLoadedHandle(kTest, 5);
    // Takes away only the entry found last. The older one with the same id then comes to light,
    // which leaves two of the three.
    ASSERT_EQ(f->RemoveResource(kTest, 5, true), noErr);
    TbHandleDispose(h);
    EXPECT_EQ(BytesOf(f->GetResource(kTest, 5, true)), (std::vector<uint8_t>{1}));
    EXPECT_EQ(f->CountResources(kTest, true), 2);
    ASSERT_EQ(f->Close(false), noErr);
    delete f;
}

TEST_F(PseudoResSafetyTest, VerifyReportsAFileCutInsideARun)
{
    std::vector<uint8_t> image = ImageBuilder(false).Build({{kTest, 1, {1, 2}}, {kTest, 2, std::vector<uint8_t>(200, 4)}});
    // The second run starts at 5,760 and is 200 bytes long, so half of it is cut off. The map lies
    // before it and is whole, which is why the file still opens and the first resource still
    // reads.
    image.resize(5760 + 100); // inside the second run
    WriteFileBytes(PathOf("cut.7QR"), image);
    CPseudoResFile* f = Open("cut.7QR");
    ASSERT_TRUE(f);
    EXPECT_EQ(BytesOf(f->GetResource(kTest, 1, true)), (std::vector<uint8_t>{1, 2}));
    EXPECT_FALSE(f->Verify(nullptr, nullptr));
    EXPECT_EQ(PseudoResError(), kPseudoVerifyErr);
    ASSERT_EQ(f->Close(false), noErr);
    delete f;
}

// Every write of an update fails in turn, as on a full disk: each leaves the previous
// state on disk and reports the error; the same object then updates cleanly.
TEST_F(PseudoResSafetyTest, AFailedWriteAtAnyPointOfAnUpdateLeavesThePreviousState)
{
    const State start = StartState();
    Make("base.7QR", start);
    const std::vector<uint8_t> base = ReadFileBytes(PathOf("base.7QR"));
    State changed;
    int writes = 0;
    // Each pass lets one more write through before the fault. The passes start from the same bytes
    // and use the same seed, so write number failAt is the same write in a repeated run.
    for (int failAt = 1;; ++failAt) {
        SCOPED_TRACE(failAt);
        WriteFileBytes(PathOf("fault.7QR"), base);
        CPseudoResFile* f = Open("fault.7QR");
        ASSERT_TRUE(f);
        Mutator m(f, start, 5);
        for (int i = 0; i < 30; ++i)
            m.Step();
        // A change of the same size, a grown map and a second bitmap page.
        changed = m.Model();
        ASSERT_FALSE(changed.empty());
        // An existing resource is changed at its present size by flipping its first byte, which is
        // sure to differ from the stored one. The size must be above zero for that.
        const Key same = changed.begin()->first;
        Handle h = f->GetResource(same.first, same.second, true);
        ASSERT_TRUE(h && TbHandleGetSize(h) > 0);
        (*h)[0] = uint8_t((*h)[0] ^ 0xFF);
        int16_t ti, ei;
        ASSERT_TRUE(f->FindEntry(same.first, same.second, true, &ti, &ei));
        ASSERT_EQ(f->ChangedResource(h, ti, ei), noErr);
        changed[same] = BytesOf(h);
        for (int16_t id = 100; id < 160; ++id) {
            ASSERT_EQ(f->AddResource(HandleOf({uint8_t(id)}), "MANY"_os, id), noErr);
            changed[{"MANY"_os, id}] = {uint8_t(id)};
        }
        // Larger than the 262,144 bytes that one bitmap page covers, so the update has to write a
        // second page too.
        ASSERT_EQ(f->AddResource(HandleOf(std::vector<uint8_t>(300000, 3)), "BIG "_os, 1), noErr);
        changed[{"BIG "_os, 1}] = std::vector<uint8_t>(300000, 3);
        ASSERT_EQ(f->PageCount(), 2);

        int n = 0;
        // The hook counts the writes and fails just one of them; the writes after it would succeed
        // again. It refers to `n`, so it is taken away before that variable goes out of scope.
        SetPseudoWriteFault([&](int64_t, int32_t) -> OSErr { return ++n == failAt ? kDiskFull : 0; });
        const OSErr err = f->Update();
        // Removed before the file is closed and checked, so that the fault can touch nothing but
        // the update.
        SetPseudoWriteFault({});
        if (err == noErr) {
            // This pass had no write left to fail. If an update takes seven writes, passes 1 to 7
            // fail, pass 8 succeeds and 7 is recorded.
            writes = failAt - 1;
            ASSERT_EQ(f->Close(false), noErr);
            delete f;
            EXPECT_EQ(Check("fault.7QR"), changed);
            break;
        }
        EXPECT_EQ(err, kDiskFull);
        // Closing without update after the failure must not complete the half-done work: the check
        // that follows expects the starting state.
        ASSERT_EQ(f->Close(false), noErr);
        delete f;
        EXPECT_EQ(Check("fault.7QR"), start);
        // Ends the loop if the update keeps failing.
        ASSERT_LT(failAt, 10000);
    }
    EXPECT_GE(writes, 5) << "data, map, bitmap pages, page table and header";
}

TEST_F(PseudoResSafetyTest, AnUpdateThatFailedOnceSucceedsOnTheSameObject)
{
    const State start = StartState();
    Make("retry.7QR", start);
    CPseudoResFile* f = Open("retry.7QR");
    ASSERT_TRUE(f);
    Mutator m(f, start, 9);
    for (int i = 0; i < 40; ++i)
        m.Step();
    // Each write fails once in turn until an update gets through.
    int failures = 0;
    // Unlike the test above, the object and its changes are kept between attempts. The count
    // restarts each time, so the attempts fail at write 1, then 2, then 3, each on top of what the
    // earlier ones left behind.
    for (int failAt = 1;; ++failAt) {
        int n = 0;
        SetPseudoWriteFault([&](int64_t, int32_t) -> OSErr { return ++n == failAt ? kDiskFull : 0; });
        const OSErr err = f->Update();
        SetPseudoWriteFault({});
        if (err == noErr)
            break;
        EXPECT_EQ(err, kDiskFull);
        ++failures;
        ASSERT_LT(failAt, 1000);
    }
    // At least five attempts must have failed, or the retry would hardly have been tested.
    EXPECT_GE(failures, 5);
    ASSERT_EQ(f->Close(false), noErr);
    delete f;
    EXPECT_EQ(Check("retry.7QR"), m.Model());
}

// A child process changes and updates the file until it is killed, telling the parent
// the state each update is about to write and when it completed. Every reopen holds
// the last completed state or the one being written.
TEST_F(PseudoResSafetyTest, AKillAtAnyMomentLeavesTheOldOrTheNewState)
{
    State committed = StartState();
    Make("kill.7QR", committed);
    std::mt19937 parentRng(20261231);
    int insideUpdate = 0;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // Odd rounds let the child kill itself at a chosen write, between the 1st and the 40th.
        // Even rounds let the parent kill it after less than 15 milliseconds, at whatever point it
        // has reached.
        const bool selfKill = round % 2 == 1;
        const int killAtWrite = 1 + int(parentRng() % 40);
        const int delayMicros = int(parentRng() % 15000);
        const uint32_t seed = 1000 + uint32_t(round);
        const State before = committed;
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            CPseudoResFile* f = Open("kill.7QR");
            // Leaves through _exit so that the child does not run the parent's exit handlers or
            // flush its copied output buffers. Each code from 3 to 6 stands for one kind of
            // failure, shown by the parent as the child status.
            if (!f)
                _exit(3);
            int n = 0;
            if (selfKill) {
                // The count runs on over the updates of the round, so the kill may fall in a later
                // update than the first.
                SetPseudoWriteFault([&](int64_t, int32_t) -> OSErr {
                    if (++n == killAtWrite)
                        raise(SIGKILL);
                    return 0;
                });
            }
            Mutator m(f, before, seed);
            for (int op = 0; op < 5000; ++op) {
                m.Step();
                // A failed check inside Step only returns from Step. Without this test the child
                // would go on with a model that no longer matches the file.
                if (::testing::Test::HasFailure())
                    _exit(6);
                if (m.Rng()() % 3 == 0) {
                    // The letter P and the 8-byte hash of the state about to be written. It is
                    // sent before the update starts, so the parent knows the new state however
                    // early the kill comes. The letter C goes out only after the update has
                    // returned.
                    uint8_t msg[9] = {'P'};
                    const uint64_t h = HashOf(m.Model());
                    std::memcpy(msg + 1, &h, 8);
                    if (write(fds[1], msg, 9) != 9)
                        _exit(4);
                    if (f->Update() != noErr)
                        _exit(5);
                    if (write(fds[1], "C", 1) != 1)
                        _exit(4);
                }
            }
            _exit(0);
        }
        // The parent's copy of the write end must be closed, or the read loop below would wait for
        // an end of data that does not come.
        close(fds[1]);
        if (!selfKill) {
            usleep(useconds_t(delayMicros));
            kill(pid, SIGKILL);
        }
        int status = 0;
        // Waits until the child is gone, so that nothing writes to the file while it is checked.
        // The pipe is read only afterwards and so has to hold a whole round: at most 5,000 × 10 =
        // 50,000 bytes.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // A child that finished all its steps before the kill is fine; any other exit code is a
        // failure.
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << "child status " << status;
        // The last completed hash and the one being written.
        std::vector<uint8_t> messages;
        uint8_t buf[4096];
        for (ssize_t got; (got = read(fds[0], buf, sizeof buf)) > 0;)
            messages.insert(messages.end(), buf, buf + got);
        close(fds[0]);
        // With no message at all the file must still hold the state from before the round.
        uint64_t lastDone = HashOf(before), pending = 0;
        bool hasPending = false;
        for (size_t i = 0; i < messages.size();) {
            if (messages[i] == 'P' && i + 9 <= messages.size()) {
                std::memcpy(&pending, &messages[i + 1], 8);
                hasPending = true;
                i += 9;
            } else if (messages[i] == 'C') {
                // The announced state is now the completed one. A kill between the end of an
                // update and this letter leaves it pending, which the check below accepts as well.
                lastDone = pending;
                hasPending = false;
                ++i;
            } else {
                break; // a message cut by the kill
            }
        }
        const State now = Check("kill.7QR");
        if (HasFailure())
            return;
        const uint64_t h = HashOf(now);
        insideUpdate += hasPending ? 1 : 0;
        // The last completed state is accepted in any case, the announced one only while its
        // update is still open.
        if (h != lastDone) {
            ASSERT_TRUE(hasPending && h == pending) << "the file holds neither state";
        }
        // The next round starts from what the file really holds, which may be either of the two
        // states. The child's model has to match it.
        committed = now;
    }
    // Counts the rounds that ended with an announced but unconfirmed update. More than 50 of the
    // 200 must do so, or the kills would mostly have missed the moments that matter.
    EXPECT_GT(insideUpdate, 50) << "kills fell inside updates";
}

} // namespace
