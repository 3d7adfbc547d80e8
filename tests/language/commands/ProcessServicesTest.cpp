// The plug-in services of processes and host values over an open structure, with the
// gateway the program installs: the structure's path within the caller's buffer, the
// real-format check, the limit, the process table and the process's own areas.
#include "tests/language/commands/StructureFixture.h"

#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "host/Library.h"
#include "plugins/gateway/PluginApi.h"
#include "framework/core/VFrameworkHeap.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/views/VSpellChecker.h"
#include "plugins/gateway/PluginProcess.h"
#include "plugins/gateway/PluginStructure.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "toolbox/Memory.h"

#include <cstring>

namespace {

using namespace dbrun;
using namespace structtest;

// The services under test need an open structure, not its contents, so one table with one long
// field is enough. No test here reads the table or the field.
const std::vector<TableDesc> kTables = { { "T", true, { { "F", kFieldLongValue } } } };

// The gateway answers into the same block it is called with, so a caller reads the outputs from
// its own block after this returns. The return value is just the block's error, taken after the
// dispatch.
int16_t Dispatch(int16_t selector, PluginParamBlock& block)
{
    GatewayDispatch(selector, block);
    return block.GetError();
}

class ProcessServicesTest : public StructureFixture {};

TEST_F(ProcessServicesTest, TheStructuresPathStaysInsideTheCallersBuffer)
{
    MakeTables(kTables);
    Run(
        [&] {
            const std::string path = structure;
            // The cut cases write up to 7 characters into an 8-byte block. A shorter path would
            // fit whole and those cases would no longer cut anything.
            ASSERT_GT(path.size(), 8u);
            struct Case {
                const char* what;
                int32_t buffer;    // bytes of the host block
                int32_t size;      // what the call says
                int32_t written;   // characters written before the terminator, -1 none
            };
            const int32_t full = int32_t(path.size());
            // In each case that writes, the terminator counts as part of the size. Size 6 gives 5
            // characters and a zero, size 1 gives the zero alone, and a size equal to the path
            // length loses the last character. The smaller of the stated size and the real block
            // decides, so 4000 over an 8-byte block gives 7.
            for (Case c : { Case { "size 0 writes nothing", 64, 0, -1 },
                            Case { "a short buffer takes size - 1 and the terminator", 64, 6, 5 },
                            Case { "one byte takes only the terminator", 64, 1, 0 },
                            Case { "room for all", full + 10, full + 10, full },
                            Case { "exactly the path: cut by one", full, full, full - 1 },
                            Case { "a size past the block is held to the block", 8, 4000, 7 } }) {
                SCOPED_TRACE(c.what);
                // One guard byte past the block's own bytes tells an overrun.
                Ptr buffer = TbPtrNewZeroed(c.buffer);
                // The filler makes each byte the service leaves alone recognisable afterwards.
                std::memset(buffer, '#', size_t(c.buffer));
                // The buffer travels as a registered id, not as a pointer. The id is retired
                // before the block is disposed, so it never names freed memory.
                const uint32_t id = SevenQRegisterAddress(buffer, kSqAddressData);
                PluginParamBlock b;
                b.Set<uint32_t>(kPbArg2, kApiPathRequest);
                b.Set<uint32_t>(kPbArg3, id);
                // This slot goes in as the buffer size and comes back as the full path length. The
                // length is reported even when nothing or only a part was written, which is how a
                // caller learns that its buffer was too small.
                b.SetInt32(kPbArg4, c.size);
                EXPECT_EQ(Dispatch(kApiGetStructureFile, b), 0);
                EXPECT_EQ(b.GetInt32(kPbArg4), full) << "the full length";
                const std::string name = path.substr(path.find_last_of('/') + 1);
                // The file name comes back as a Pascal string, a length byte followed by the
                // characters. It is the last component of the path and does not depend on the
                // buffer size.
                EXPECT_EQ(std::string(reinterpret_cast<char*>(b.bytes + kPbText + 1), b.bytes[kPbText]), name);
                if (c.written < 0) {
                    // With size 0 not even a terminator may be written, and a terminator would
                    // already have replaced this first byte.
                    EXPECT_EQ(buffer[0], '#');
                } else {
                    EXPECT_EQ(std::string(buffer, size_t(c.written)), path.substr(0, size_t(c.written)));
                    EXPECT_EQ(buffer[c.written], '\0');
                    // The bytes after the terminator must still be filler. For size 6 in a block
                    // of 64, the terminator is at 5 and the bytes 6 to 63 are checked.
                    for (int32_t k = c.written + 1; k < c.buffer; ++k)
                        ASSERT_EQ(buffer[k], '#') << k;
                }
                SevenQRetireAddress(id);
                TbPtrDispose(buffer);
            }
            // Without 'PATH' no buffer is touched; an unknown id is refused.
            PluginParamBlock plain;
            // The same id 999 is refused below once the path is requested. Here it passes with 0,
            // so without the request the id is not examined.
            plain.Set<uint32_t>(kPbArg3, 999);
            EXPECT_EQ(Dispatch(kApiGetStructureFile, plain), 0);
            PluginParamBlock unknown;
            unknown.Set<uint32_t>(kPbArg2, kApiPathRequest);
            unknown.Set<uint32_t>(kPbArg3, 999);
            unknown.SetInt32(kPbArg4, 10);
            EXPECT_EQ(Dispatch(kApiGetStructureFile, unknown), kApiErrBadHandle);
            // The database information gives the host's version.
            PluginParamBlock info;
            EXPECT_EQ(Dispatch(kApiGetDatabaseInfo, info), 0);
            EXPECT_EQ(info.Get<uint32_t>(kPbArg2), kApiHostVersionCode);
        },
        kGatewayLayers);
}

TEST_F(ProcessServicesTest, HostValuesAndTheProcessTable)
{
    MakeTables(kTables);
    Run(
        [&] {
            struct Format {
                const char* code;
                int16_t error;
                int16_t answer; // at 308, -1 untouched
            };
            // Both errors carry the same code but differ in the answer: "pass" overwrites the slot
            // with 0, while "xxxx" leaves the preset -1 in place. A caller must therefore test the
            // error before it uses the answer.
            for (Format f : { Format { "real", 0, 8 }, Format { "reel", 0, 8 }, Format { "pass", kApiErrBadRealFormat, 0 },
                              Format { "xxxx", kApiErrBadRealFormat, -1 } }) {
                SCOPED_TRACE(f.code);
                PluginParamBlock b;
                uint32_t code = 0;
                for (int k = 0; k < 4; ++k)
                    code = code << 8 | uint8_t(f.code[k]);
                // The loop above packs the four characters with the first in the highest byte, so
                // "real" becomes 0x7265616C.
                b.Set<uint32_t>(kPbLong, code);
                b.SetInt16(kPbWord, -1);
                EXPECT_EQ(Dispatch(kApiCheckRealFormat, b), f.error);
                EXPECT_EQ(b.GetInt16(kPbWord), f.answer);
            }
            PluginParamBlock limit;
            // This service sets the error to -1 and still fills in its answer, so the two are
            // checked together.
            EXPECT_EQ(Dispatch(kApiGetLimit, limit), -1);
            EXPECT_EQ(limit.GetInt32(kPbArg2), 10000);
            PluginParamBlock one;
            EXPECT_EQ(Dispatch(kApiGetOne, one), 0);
            EXPECT_EQ(one.GetInt32(kPbArg1), 1);

            PluginParamBlock count;
            EXPECT_EQ(Dispatch(kApiCountProcesses, count), 0);
            EXPECT_EQ(count.GetInt32(kPbArg1), ProcessCount());
            EXPECT_GE(count.GetInt32(kPbArg2), 2) << "the cache manager and this process";
            PluginParamBlock me;
            EXPECT_EQ(Dispatch(kApiCurrentProcessNumber, me), 0);
            EXPECT_EQ(me.GetInt32(kPbArg1), CurrentProcessNumber());
            PluginParamBlock info;
            // The first slot selects the process by number. The state and the name are answers,
            // and the -1 put into the fourth slot must still be there after the call.
            info.SetInt32(kPbArg1, CurrentProcessNumber());
            info.SetInt32(kPbArg4, -1);
            EXPECT_EQ(Dispatch(kApiGetProcessInfo, info), 0);
            const TaskUserBasic* t = TaskUserAt(CurrentProcessNumber());
            ASSERT_NE(t, nullptr);
            // The name is a Pascal string, so the comparison covers the length byte and as many
            // characters as it counts.
            EXPECT_EQ(0, std::memcmp(info.bytes + kPbText2, t->name, size_t(t->name[0]) + 1));
            EXPECT_EQ(info.GetInt32(kPbArg2), kProcessExecuting);
            EXPECT_EQ(info.GetInt32(kPbArg4), -1);
            // A number outside the table does nothing.
            PluginParamBlock outside;
            // One above the process count is the first number past the table. The call reports no
            // error, so the surviving 77 is what shows that nothing was filled in.
            outside.SetInt32(kPbArg1, ProcessCount() + 1);
            outside.SetInt32(kPbArg2, 77);
            EXPECT_EQ(Dispatch(kApiGetProcessInfo, outside), 0);
            EXPECT_EQ(outside.GetInt32(kPbArg2), 77);
            PluginParamBlock pause;
            pause.SetInt32(kPbArg1, ProcessCount() + 1);
            EXPECT_EQ(Dispatch(kApiPauseProcess, pause), 0);

            // The process's two areas are its own, by id, each 256 bytes.
            PluginParamBlock a1, a2;
            EXPECT_EQ(Dispatch(kApiGetProcessArea1, a1), 0);
            EXPECT_EQ(Dispatch(kApiGetProcessArea2, a2), 0);
            taskuser* self = CurrentTaskUser();
            ASSERT_NE(self, nullptr);
            // Looking the id up gives back the address behind it. Comparing addresses proves that
            // the id names the calling process's own area and not a copy with equal bytes.
            EXPECT_EQ(GatewayIds().Lookup(GatewayIdKind(kSqAddressData), a1.Get<uint32_t>(kPbHandle)), self->charTable1);
            EXPECT_EQ(GatewayIds().Lookup(GatewayIdKind(kSqAddressData), a2.Get<uint32_t>(kPbHandle)), self->charTable2);
            // The program's own module, by id.
            PluginParamBlock module;
            EXPECT_EQ(Dispatch(kApiModuleHandle, module), 0);
            // Without this check, a null on both sides of the next comparison would pass.
            ASSERT_NE(ProgramModuleHandle(), nullptr);
            EXPECT_EQ(GatewayIds().Lookup(GatewayIdKind(kSqAddressData), module.Get<uint32_t>(kPbHandle)),
                      ProgramModuleHandle());
            // 433: the framework's heap and memory manager by id, asked with 8 set only.
            PluginParamBlock unasked;
            unasked.SetInt32(kPbHandle, 9);
            EXPECT_EQ(Dispatch(kApiMemoryManager, unasked), 0);
            EXPECT_EQ(unasked.GetInt32(kPbHandle), 9) << "8 clear: nothing written";
            PluginParamBlock memory;
            memory.SetByte(kPbFlag1, 1);
            // A value other than 0 is planted here so that the clearing checked below becomes
            // visible.
            memory.SetInt32(kPbArg3, 7);
            EXPECT_EQ(Dispatch(kApiMemoryManager, memory), 0);
            ASSERT_NE(gMemoryMgr, nullptr);
            EXPECT_EQ(GatewayIds().Lookup(GatewayIdKind(kSqAddressData), memory.Get<uint32_t>(kPbArg1)),
                      static_cast<void*>(gMemoryMgr));
            // The framework heap may be absent in a run. The slot must then hold 0 instead of an
            // id.
            if (gFrameworkHeap) {
                EXPECT_EQ(GatewayIds().Lookup(GatewayIdKind(kSqAddressData), memory.Get<uint32_t>(kPbHandle)),
                          static_cast<void*>(gFrameworkHeap));
            } else {
                EXPECT_EQ(memory.GetInt32(kPbHandle), 0);
            }
            EXPECT_EQ(memory.GetInt32(kPbArg3), 0) << "276 to 284 cleared";
            // 565: the speller's session by id when one loads, else 0.
            PluginParamBlock speller;
            // The planted 9 makes both outcomes visible: the service has to write either an id or
            // 0.
            speller.SetInt32(kPbHandle, 9);
            EXPECT_EQ(Dispatch(kApiSpellerLibrary, speller), 0);
            if (Speller().session != nullptr) {
                EXPECT_EQ(GatewayIds().Lookup(GatewayIdKind(kSqAddressData), speller.Get<uint32_t>(kPbHandle)),
                          Speller().session);
            } else {
                EXPECT_EQ(speller.GetInt32(kPbHandle), 0);
            }
            PluginParamBlock cleared;
            cleared.SetInt32(kPbHandle, 5);
            EXPECT_EQ(Dispatch(kApiClearPointer, cleared), 0);
            EXPECT_EQ(cleared.GetInt32(kPbHandle), 0);
        },
        kGatewayLayers);
}

// The plug-in routine takes no arguments and returns nothing, so it reports through these two
// globals. A zero in gRanIn means it has not run yet, and the test resets it before starting.
int16_t gRanIn = 0;
int32_t gTypeSeen = 0;
// This runs inside the new process, so the current number is that process's own. The type is read
// here, while the process certainly exists, because it may have ended by the time the test looks.
void PluginProcessRoutine()
{
    gRanIn = CurrentProcessNumber();
    gTypeSeen = GetProcessType(gRanIn);
}

TEST_F(ProcessServicesTest, APluginsRoutineRunsInANewProcessOfItsType)
{
    MakeTables(kTables);
    Run(
        [&] {
            gRanIn = 0;
            // The kind given at registration matters: the gateway starts an id registered as a
            // routine and refuses one registered as data, as the end of this test shows.
            const uint32_t routine =
                SevenQRegisterAddress(reinterpret_cast<void*>(&PluginProcessRoutine), kSqAddressRoutine);
            PluginParamBlock b;
            b.Set<uint32_t>(kPbHandle, routine);
            b.SetInt32(kPbArg3, 128 * 1024);
            b.SetPString(kPbText2, PString("Plug-in work").s, 31);
            EXPECT_EQ(Dispatch(kApiNewProcess, b), 0);
            const int16_t n = int16_t(b.GetInt32(kPbArg1));
            ASSERT_GT(n, 0);
            // Yielding gives the new process its turns until it has left its number. The bound
            // turns a process that never runs into a failed check instead of an endless wait.
            for (int i = 0; i < 10000 && gRanIn == 0; ++i)
                YieldProcess();
            EXPECT_EQ(gRanIn, n);
            EXPECT_EQ(gTypeSeen, kApiPluginProcessType);
            // A routine id that names data runs nothing.
            PluginParamBlock wrong;
            // The address is valid and registered, so the refusal comes from its kind and not from
            // an unknown id. The process number in the reply stays 0.
            wrong.Set<uint32_t>(kPbHandle, SevenQRegisterAddress(&gRanIn, kSqAddressData));
            EXPECT_EQ(Dispatch(kApiNewProcess2, wrong), kApiErrBadHandle);
            EXPECT_EQ(wrong.GetInt32(kPbArg1), 0);
            // The id is retired after the wait above, when the routine has already had its chance
            // to run.
            SevenQRetireAddress(routine);
        },
        kGatewayLayers);
}

} // namespace
