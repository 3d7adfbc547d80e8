/*
 * Tests the plug-in gateway at three levels. PluginApiTest dispatches parameter blocks to fake
 * services, to check what the frame around a service does: selector lookup, guards, table numbers
 * and restored state. InstalledGatewayTest uses the real services through the C entry points.
 * GatewayWiringTest combines both, with the fakes placed over an installed gateway. The service
 * table and the gateway's hooks are shared by the whole program, so each fixture undoes what it
 * set, in the reverse order.
 */
#include "plugins/gateway/PluginApi.h"

#include "app/EngineDispatch.h"
#include "app/Scheduler.h"
#include "framework/compression/Lzss.h"
#include "framework/core/VTask.h"
#include "framework/core/VPointerValue.h"
#include "framework/files/VCompressStream.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "tests/plugins/gateway/OutsidePlugin.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// What the fakes report and read is kept in globals, so that the lambdas can reach it without
// capturing the fixture.
std::vector<int16_t> gRan;
bool gDesign = false;
int16_t gProcess = 2;
int32_t gNesting = 0;
// -1 is not the category expected during a call, so the 0 checked later can only have been written
// by the service.
int16_t gCategoryDuringCall = -1;
int gLastErrorClears = 0;

class PluginApiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The globals outlive a test and are reset here before the hooks that read them are put
        // in.
        gRan.clear();
        gDesign = false;
        gProcess = 2;
        gNesting = 0;
        gLastErrorClears = 0;
        // The whole set of hooks is copied, so TearDown can put back in one assignment even those
        // this fixture does not replace.
        fSaved = TheGatewayServices();
        GatewayServices& s = TheGatewayServices();
        s.DesignFlag = [] { return gDesign; };
        s.ProcessNumber = [] { return gProcess; };
        s.RecordWriteNesting = [] { return gNesting; };
        s.SetRecordWriteNesting = [](int32_t n) { gNesting = n; };
        s.ClearEngineLastError = [] { ++gLastErrorClears; };
        // With three tables, the numbers 1 to 3 are valid.
        s.TableCount = []() -> int16_t { return 3; };
        // Fakes of the families' services: each notes that it ran.
        for (int16_t sel : {1, 2, 9}) {
            RegisterApiService(sel, [](PluginParamBlock& b) {
                // A block from Patterned has zero at kPbArg1, so the number noted here is 0. Tests
                // of these three selectors count the entries of gRan and do not read them.
                gRan.push_back(b.GetInt16(kPbArg1 + 2));
                b.SetInt32(kPbLong, 77);
            });
        }
        RegisterApiService(5, [](PluginParamBlock& b) {
            gRan.push_back(5);
            // Without a valid handle the length is not written. The bad-handle error that callers
            // then see is not set by this fake.
            if (Handle h = ApiHandleArgument(b, kPbHandle))
                b.SetInt32(kPbLong, TbHandleGetSize(h));
        }, true);
        // The last argument asks for the table number to be checked before the service runs.
        // Selector 12 below is registered without it and accepts a block whose table field was
        // never set.
        RegisterApiService(6, [](PluginParamBlock&) { gRan.push_back(6); }, true);
        RegisterApiService(12, [](PluginParamBlock& b) {
            // Asks for an id of the data kind; an id registered for a routine gives null here and
            // nothing is read.
            if (auto* p = static_cast<int32_t*>(ApiAddressArgument(b, kPbHandle, kSqAddressData)))
                b.SetInt32(kPbLong, p[0]);
        });
    }
    void TearDown() override
    {
        ClearApiServices();
        TheGatewayServices() = fSaved;
    }
    static PluginParamBlock Patterned()
    {
        PluginParamBlock b;
        // The byte is i * 7 + 1 cut to 8 bits: 1, 8, 15, and at i = 37 the sum 260 gives 4.
        // Neighbouring bytes always differ, so a stray write is likely to show in a comparison.
        for (int i = 0; i < kPluginParamBlockSize; ++i)
            b.bytes[i] = uint8_t(i * 7 + 1);
        // The fakes for 1, 2 and 9 read this field, so it is set to a known value after the
        // pattern.
        b.SetInt32(kPbArg1, 0);
        return b;
    }
    GatewayServices fSaved;
};

TEST_F(PluginApiTest, UnservedSelectorsTouchOnlyTheErrorAndTheRealForm)
{
    struct Row {
        int16_t selector;
        int16_t error;
    };
    // 0 and 594 lie just outside the numbers in use, and 33 is tried with both signs. 39 and -304
    // are accepted without a service behind them and answer error 0.
    for (Row row : {Row{0, -1}, Row{594, -1}, Row{33, -1}, Row{-33, -1}, Row{187, -1}, Row{39, 0}, Row{-304, 0}}) {
        SCOPED_TRACE(row.selector);
        PluginParamBlock b = Patterned();
        const PluginParamBlock before = b;
        GatewayDispatch(row.selector, b);
        EXPECT_EQ(b.GetError(), row.error);
        EXPECT_EQ(b.GetByte(kPbRealForm), 1);
        // The error word and the real-form byte are the two fields allowed to change. With their
        // old values put back, one comparison covers the whole rest of the block.
        b.SetInt16(kPbError, before.GetInt16(kPbError));
        b.SetByte(kPbRealForm, before.GetByte(kPbRealForm));
        EXPECT_EQ(std::memcmp(b.bytes, before.bytes, sizeof b.bytes), 0);
    }
    EXPECT_TRUE(gRan.empty());
}

TEST_F(PluginApiTest, ANegatedSelectorIsTheSameService)
{
    Handle h = TbHandleNew(12);
    // Both blocks begin the same and get the same handle, so any difference after the two calls
    // would come from the sign of the selector.
    PluginParamBlock a = Patterned(), b = Patterned();
    for (PluginParamBlock* p : {&a, &b}) {
        p->SetInt16(kPbTable, 2);
        p->SetHandle(kPbHandle, h);
    }
    GatewayDispatch(5, a);
    GatewayDispatch(-5, b);
    EXPECT_EQ(std::memcmp(a.bytes, b.bytes, sizeof a.bytes), 0);
    EXPECT_EQ(a.GetInt32(kPbLong), 12);
    EXPECT_EQ(a.GetReal(kPbReal), Patterned().GetReal(kPbReal)) << "a real the service does not use comes back";
    TbHandleDispose(h);
}

TEST_F(PluginApiTest, GuardsAnswerZeroAndDoNothing)
{
    struct Row {
        const char* what;
        bool design;
        int32_t nesting;
        int16_t process;
        int16_t selector;
        bool runs;
    };
    // Selector 9 runs in both situations that hold a record service back. For process 1 a nesting
    // above 0 holds selector 2, while the same nesting leaves process 2 alone.
    const Row rows[] = {
        {"design: record service held", true, 0, 2, 1, false},
        {"design: structure service answers", true, 0, 2, 9, true},
        {"process 1 writing: record service held", false, 1, 1, 2, false},
        {"another process writing: it runs", false, 1, 2, 2, true},
        {"process 1 writing: structure service runs", false, 1, 1, 9, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        gRan.clear();
        gDesign = row.design;
        gNesting = row.nesting;
        gProcess = row.process;
        PluginParamBlock b = Patterned();
        // The 5 is the mark of a service that did not run; the fake would replace it with 77. The
        // error is 0 either way, so the error alone does not tell a plug-in that its request was
        // held.
        b.SetInt32(kPbLong, 5);
        GatewayDispatch(row.selector, b);
        EXPECT_EQ(b.GetError(), 0);
        EXPECT_EQ(gRan.size(), row.runs ? 1u : 0u);
        EXPECT_EQ(b.GetInt32(kPbLong), row.runs ? 77 : 5);
    }
}

TEST_F(PluginApiTest, TableNumbersAreChecked)
{
    // With three tables, 0 and 4 are the nearest numbers outside the range. -2 shows that a
    // negative number is not taken for table 2, unlike a negated selector.
    for (int16_t table : {int16_t(0), int16_t(4), int16_t(-2)}) {
        PluginParamBlock b = Patterned();
        b.SetInt16(kPbTable, table);
        GatewayDispatch(6, b);
        EXPECT_EQ(b.GetError(), kApiErrBadTable) << table;
    }
    EXPECT_TRUE(gRan.empty());
    PluginParamBlock b = Patterned();
    b.SetInt16(kPbTable, 3);
    GatewayDispatch(6, b);
    EXPECT_EQ(b.GetError(), 0);
    EXPECT_EQ(gRan, std::vector<int16_t>{6});
}

TEST_F(PluginApiTest, TheFramePutsBackWhatServicesChanged)
{
    // A service that changes state on purpose and leaves it changed. What the test finds
    // afterwards is therefore the work of the frame.
    RegisterApiService(7, [](PluginParamBlock&) {
        TheGatewayServices().SetRecordWriteNesting(9);
        // Turns the flag to the opposite of what it is, so the restore is really tested whatever
        // the value was before.
        TheGatewayServices().SetShortageReport(!TheGatewayServices().ShortageReport());
        gCategoryDuringCall = SchedulerMeter().category;
    });
    gNesting = 2;
    gProcess = 3;
    const bool shortage = TheGatewayServices().ShortageReport();
    // MeterSwitch returns the category that was active. It is kept and put back below, since the
    // meter is shared beyond this test.
    const int16_t category = MeterSwitch(2);
    PluginParamBlock b = Patterned();
    GatewayDispatch(7, b);
    // The frame switches the meter to category 0 while the service runs and back to the caller's 2
    // afterwards.
    EXPECT_EQ(gCategoryDuringCall, 0);
    EXPECT_EQ(SchedulerMeter().category, 2);
    MeterSwitch(category);
    EXPECT_EQ(gNesting, 2);
    EXPECT_EQ(TheGatewayServices().ShortageReport(), shortage);
    EXPECT_EQ(gLastErrorClears, 1);
}

TEST_F(PluginApiTest, TheSelectorMapHasOneClassPerNumber)
{
    EXPECT_EQ(ApiClassOf(1), ApiSelectorClass::Family);
    EXPECT_EQ(ApiClassOf(304), ApiSelectorClass::AcceptedNoEffect) << "inside a family range, accepted";
    EXPECT_EQ(ApiClassOf(270), ApiSelectorClass::Unserved);
    EXPECT_EQ(ApiClassOf(186), ApiSelectorClass::Unserved) << "named nowhere";
    EXPECT_EQ(ApiClassOf(593), ApiSelectorClass::Family);
    // These answers stand behind the guards tested above: selector 9 is not held in design and so
    // its service ran there.
    EXPECT_TRUE(ApiHeldInDesign(166));
    EXPECT_FALSE(ApiHeldInDesign(9));
    EXPECT_TRUE(ApiHeldWhileWriting(146));
    EXPECT_FALSE(ApiHeldWhileWriting(46));
}

// The program's engine callback, as framework code and plug-ins reach it.
class GatewayWiringTest : public PluginApiTest {
protected:
    // The fakes go over what the installation fills.
    void SetUp() override
    {
        // The order matters: an installation after the base set-up would replace the fakes with
        // the real services.
        InstallPluginGateway();
        PluginApiTest::SetUp();
    }
    void TearDown() override
    {
        // The base clears its fakes and restores the hooks it saved, which are the installed ones;
        // after that the gateway can be released.
        PluginApiTest::TearDown();
        ReleasePluginGateway();
    }
};

// The gateway as the program installs it, without fakes: what the header says a
// plug-in gets is what the real entry answers.
class InstalledGatewayTest : public ::testing::Test {
protected:
    void SetUp() override { InstallPluginGateway(); }
    void TearDown() override { ReleasePluginGateway(); }
};

TEST_F(InstalledGatewayTest, EverySelectorAnswersThroughTheEntryAsItIsServed)
{
    // Plug-ins call with positive selectors (negated ones are the framework's, some
    // of them the scheduler's own process requests).
    int served = 0;
    // Goes a little beyond 593, the last served number, to cover the unserved ones after it as
    // well.
    for (int32_t s = 0; s <= 600; ++s) {
        // 136 ends the program: its test runs the program.
        if (s == 136) {
            EXPECT_TRUE(SevenQSelectorServed(136));
            ++served;
            continue;
        }
        // A new block of zeros for each selector, so that no answer of one service becomes the
        // input of the next.
        uint8_t block[kSqBlockSize] = {};
        SevenQHostDispatch(int16_t(s), block);
        const int16_t error = SqGet16(block, kSqError);
        const bool isServed = SevenQSelectorServed(int16_t(s)) != 0;
        served += isServed ? 1 : 0;
        // 119 answers -1 as its result (with 10000 at 276, which tells it apart).
        if (s == 119)
            EXPECT_TRUE(isServed && SqGet32(block, kSqArg2) == 10000);
        // Served, and -1 is their own answer to an empty block: no conversion 0 of a
        // handle, the reserved selector, symbol 0, no compiled code, no method 0.
        else if (s == 423 || s == 424 || s == 435 || s == 505 || s == 532)
            EXPECT_TRUE(isServed && error == -1) << s;
        else
            EXPECT_EQ(error == kSqErrNotServed, !isServed) << "selector " << s << " answered " << error;
        // The entry sets this byte whether the selector is served or not.
        EXPECT_EQ(block[kSqRealForm], 1) << s;
    }
    EXPECT_TRUE(SevenQSelectorServed(kSqCompressData));
    EXPECT_TRUE(SevenQSelectorServed(39)) << "accepted without effect";
    EXPECT_FALSE(SevenQSelectorServed(33));
    EXPECT_FALSE(SevenQSelectorServed(0));
    EXPECT_FALSE(SevenQSelectorServed(594));
    // A lower bound only. It guards against the loop passing because nothing is served and each
    // selector agrees with that.
    EXPECT_GT(served, 20);
}

// The framework compares pointers to variables by asking for their names: the same
// variable is the same scope and a name that matches, whatever its case.
TEST_F(InstalledGatewayTest, PointersToOneVariableAreEqualThroughTheEntry)
{
    const bool made = gEngine == nullptr;
    if (made)
        CreateEngine(HostPluginDispatcher);
    // Lays out the record by hand: the mark for a variable, the scope, then the name as a length
    // byte and its characters. The rest stays zero.
    auto record = [](uint8_t scope, const char* name) {
        std::vector<uint8_t> r(kPointerRecordSize, 0);
        r[kPointerIsVariable] = 1;
        r[kPointerScope] = scope;
        r[kPointerName] = uint8_t(std::strlen(name));
        std::memcpy(r.data() + kPointerName + 1, name, r[kPointerName]);
        return r;
    };
    // The last row is an exception to plain comparison: two empty names in the same scope are not
    // equal, because no variable is named.
    struct Case {
        uint8_t scopeA;
        const char* a;
        uint8_t scopeB;
        const char* b;
        bool equal;
    } cases[] = {
        { kScopeProcess, "vName", kScopeProcess, "vName", true },
        { kScopeProcess, "vName", kScopeProcess, "VNAME", true },
        { kScopeProcess, "vName", kScopeInterprocess, "vName", false },
        { kScopeInterprocess, "vShared", kScopeInterprocess, "vshared", true },
        { kScopeProcess, "vName", kScopeProcess, "vNames", false },
        { kScopeProcess, "", kScopeProcess, "", false },
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> a = record(c.scopeA, c.a), b = record(c.scopeB, c.b);
        EXPECT_EQ(PointerRecordsEqual(a.data(), b.data()), c.equal) << c.a << " " << c.b;
    }
    if (made)
        DestroyEngine();
}

TEST_F(InstalledGatewayTest, EveryCoderButLz3aIsTheLzssCoder)
{
    uint8_t* raw = static_cast<uint8_t*>(SevenQNewBuffer(1000));
    // Compressed data may be longer than its source, so this buffer has more room than the 1000
    // bytes put in. All three come from the host, because the coder refuses a plug-in's own
    // memory.
    uint8_t* packed = static_cast<uint8_t*>(SevenQNewBuffer(1400));
    uint8_t* back = static_cast<uint8_t*>(SevenQNewBuffer(1000));
    ASSERT_TRUE(raw != nullptr && packed != nullptr && back != nullptr);
    // Repeats a text of 19 characters, which compresses well; the limit of 200 bytes below counts
    // on it.
    for (int i = 0; i < 1000; ++i)
        raw[i] = uint8_t("record field table "[i % 19]);
    // Makes one complete request and returns the length from the block. Operation 1 compresses and
    // 0 expands. The two addresses are registered for this call and retired after it, so no ids
    // pile up over the loop.
    auto call = [](uint8_t operation, uint32_t coder, void* source, int32_t length, void* destination,
                   int32_t capacity) {
        uint8_t block[kSqBlockSize] = {};
        block[kSqFlag1] = operation;
        SqSet32(block, kSqHandle, int32_t(coder));
        const uint32_t a = SqPutAddress(block, kSqArg1, source, kSqAddressData);
        SqSet32(block, kSqArg2, length);
        const uint32_t b = SqPutAddress(block, kSqArg3, destination, kSqAddressData);
        SqSet32(block, kSqArg4, capacity);
        // A value that is no right answer here, so a service that left the length unwritten would
        // be noticed.
        SqSet32(block, kSqLong, 1234);
        SevenQHostDispatch(kSqCompressData, block);
        EXPECT_EQ(SqGet16(block, kSqError), 0);
        SevenQRetireAddress(a);
        SevenQRetireAddress(b);
        return SqGet32(block, kSqLong);
    };
    for (const uint32_t coder : { 0u, 2u, 7u, 0xFFFFFFFFu }) {
        SCOPED_TRACE(coder);
        const int32_t stored = call(1, coder, raw, 1000, packed, 1400);
        ASSERT_GT(stored, 0);
        EXPECT_LT(stored, 200);
        // The LZSS stream, not the LZ3a one: its expansion reads it back.
        std::vector<uint8_t> check(1000);
        EXPECT_EQ(ExpandLZSS(packed, uint32_t(stored), check.data(), 1000), 1000);
        // Cleared in each round, or the bytes expanded for the coder before would pass the
        // comparison.
        std::memset(back, 0, 1000);
        EXPECT_EQ(call(0, coder, packed, stored, back, 1000), 1000);
        EXPECT_EQ(std::memcmp(raw, back, 1000), 0);
    }
    SevenQDisposeBuffer(raw);
    SevenQDisposeBuffer(packed);
    SevenQDisposeBuffer(back);
}

// A plug-in's handles: made, sized, written and freed through the header's calls.
TEST_F(InstalledGatewayTest, APluginMakesAndFreesHandles)
{
    const uint32_t h = SevenQNewHandle(16);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(SevenQHandleSize(h), 16);
    // The data pointer is asked for again after the resize further down, since growing a handle
    // can move its block.
    auto* bytes = static_cast<uint8_t*>(SevenQHandleData(h));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[15], 0) << "zeroed";
    std::memcpy(bytes, "sevenq", 6);
    EXPECT_EQ(SevenQSetHandleSize(h, 4000), 0);
    EXPECT_EQ(SevenQHandleSize(h), 4000);
    // The first bytes survive the growth from 16 to 4000.
    EXPECT_EQ(std::memcmp(SevenQHandleData(h), "sevenq", 6), 0);
    EXPECT_EQ(TbHandleGetSize(TbHandleFrom32(h)), 4000) << "a handle of the host";
    SevenQDisposeHandle(h);
    // A disposed handle is recognised by each call in its own way: size -1, data null, and the
    // bad-handle error for a resize.
    EXPECT_EQ(SevenQHandleSize(h), -1);
    EXPECT_EQ(SevenQHandleData(h), nullptr);
    EXPECT_EQ(SevenQSetHandleSize(h, 8), kSqErrBadHandle);
    EXPECT_EQ(SevenQNewHandle(-1), 0u);
    SevenQDisposeHandle(0x12345678); // not the host's: ignored
}

TEST_F(GatewayWiringTest, FrameworkCallsGoThroughTheFrameNegated)
{
    VEngine engine(HostPluginDispatcher);
    PluginParamBlock b = Patterned();
    // Selector 33 has no service, and the framework's negated form gets the same answer as a
    // plug-in's call.
    engine.Call(-33, b);
    EXPECT_EQ(b.GetError(), kEngineNotServed);
    EXPECT_EQ(b.GetByte(kPbRealForm), 1);
    b = Patterned();
    engine.Call(-39, b);
    EXPECT_EQ(b.GetError(), 0);
    // The scheduler's own requests are still the scheduler's.
    b = Patterned();
    // This request is answered although no fake was registered for it: the dispatcher passes it to
    // the scheduler.
    engine.Call(kEngineCurrentProcess, b);
    EXPECT_EQ(b.GetError(), 0);
}

TEST_F(GatewayWiringTest, APluginWrittenInCReadsItsAnswersAtTheirOffsets)
{
    // Cleared to zero first. The plug-in then writes each answer, and the checks follow the order
    // of its calls loosely.
    OutsideAnswers a{};
    OutsidePluginRun(&a);
    EXPECT_EQ(a.unservedError, -1);
    EXPECT_EQ(a.unservedRealForm, 1);
    EXPECT_TRUE(a.unservedUntouched);
    EXPECT_EQ(a.handleError, 0);
    EXPECT_EQ(a.handleSize, 40);
    EXPECT_EQ(a.realBack, 1.5);
    EXPECT_EQ(a.badHandleError, kApiErrBadHandle);
    EXPECT_EQ(a.freedHandleError, kApiErrBadHandle) << "a freed handle is no longer the host's";
    EXPECT_EQ(a.badTableError, kApiErrBadTable);
    EXPECT_NE(a.bufferId, 0u);
    EXPECT_EQ(a.bufferError, 0);
    EXPECT_EQ(a.bufferFirst, 4242);
    EXPECT_EQ(a.retiredError, kApiErrBadHandle) << "a retired id is unknown";
    EXPECT_EQ(a.compressError, 0);
    EXPECT_GT(a.compressedLength, 0);
    EXPECT_LT(a.compressedLength, 4000);
    EXPECT_EQ(a.expandError, 0);
    EXPECT_EQ(a.expandedLength, 4000);
    EXPECT_TRUE(a.roundTripSame);
    EXPECT_EQ(a.tooLongError, kApiErrBadParameter) << "the capacity is checked against the block";
    EXPECT_EQ(a.ownBufferError, kApiErrBadParameter) << "only the host's buffers";
    // The plug-in retires the ids it registers. One left over would be counted here.
    EXPECT_EQ(GatewayIds().LiveCount(), 0u);
}

TEST_F(GatewayWiringTest, AddressIdsAreCheckedByKind)
{
    int32_t data = 5;
    // The address is that of data but is registered as a routine. The check goes by the kind given
    // at registration, which is why selector 12 refuses the id.
    const uint32_t routine = SevenQRegisterAddress(&data, kSqAddressRoutine);
    ASSERT_NE(routine, 0u);
    PluginParamBlock b = Patterned();
    b.Set<uint32_t>(kPbHandle, routine);
    GatewayDispatch(12, b);
    EXPECT_EQ(b.GetError(), kApiErrBadHandle) << "a routine's id is no data";
    EXPECT_EQ(SevenQRetireAddress(routine), 1);
    // The first retirement already removed the id, so the second finds nothing and answers 0.
    EXPECT_EQ(SevenQRetireAddress(routine), 0);
    // 9 is not a kind the gateway knows, and such an address gets the id 0, which is no valid id.
    EXPECT_EQ(SevenQRegisterAddress(&data, 9), 0u);
}

int gCoderCalls = 0;

TEST_F(GatewayWiringTest, TheFrameworksBlockCoderGoesThroughTheGatewayByIds)
{
    VEngine* saved = gEngine;
    // The block coder reaches the gateway through the global engine, so one is put in place for
    // this test and the earlier pointer restored at the end.
    gEngine = new VEngine(HostPluginDispatcher);
    gCoderCalls = 0;
    // Registered over the installed service: it counts the call, looks at the ids and passes the
    // block on to the real coder.
    RegisterApiService(kApiCompressData, [](PluginParamBlock& b) {
        ++gCoderCalls;
        // What arrives are ids, never the buffers' addresses.
        EXPECT_EQ(TbIdTable::KindOf(b.Get<uint32_t>(kPbArg1)), GatewayIdKind(kSqAddressData));
        ServeApiCompressData(b);
    });
    const int32_t n = 5000;
    Ptr raw = TbPtrNewZeroed(n);
    Ptr packed = TbPtrNewZeroed(VCompressStream::kStoredBufferSize);
    Ptr back = TbPtrNewZeroed(n);
    // The letters a to e over and over, so the stored length is sure to be below the 5000 bytes
    // put in.
    for (int32_t i = 0; i < n; ++i)
        raw[i] = char('a' + i % 5);
    const int32_t stored = CompressBlock(kCompressLevelLz3a, raw, n, packed);
    EXPECT_GT(stored, 0);
    EXPECT_LT(stored, n);
    EXPECT_EQ(ExpandBlock(kCompressLevelLz3a, packed, stored, back, n), n);
    EXPECT_EQ(std::memcmp(raw, back, size_t(n)), 0);
    // One call for the compression and one for the expansion: both directions use the same
    // selector.
    EXPECT_EQ(gCoderCalls, 2);
    EXPECT_EQ(GatewayIds().LiveCount(), 0u) << "the ids live for one call";
    TbPtrDispose(raw);
    TbPtrDispose(packed);
    TbPtrDispose(back);
    delete gEngine;
    gEngine = saved;
}

}  // namespace
