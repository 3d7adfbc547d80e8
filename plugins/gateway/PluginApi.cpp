/*
 * Routes plug-in requests: a selector number picks a row, the row decides whether the request
 * runs, and the registered service leaves its answer and error in the parameter block. Classes and
 * hold flags are built once from the lists below, while services come and go through
 * RegisterApiService. InstallPluginGateway makes GatewayDispatch the engine's request handler and
 * connects gServices to the running program; ReleasePluginGateway puts the earlier handlers back.
 * The C entries at the end let plug-ins dispatch requests and use 32-bit ids and handles where the
 * block has no room for pointers.
 */
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/PluginDocumentFiles.h"
#include "plugins/gateway/PluginCommands.h"
#include "plugins/gateway/PluginDesignObjects.h"
#include "plugins/gateway/PluginHostServices.h"
#include "plugins/gateway/PluginLanguage.h"
#include "plugins/gateway/PluginLoader.h"
#include "plugins/gateway/PluginProcess.h"
#include "plugins/gateway/PluginRecords.h"
#include "plugins/gateway/PluginResourceFiles.h"
#include "plugins/gateway/PluginStructure.h"

#include "app/EngineDispatch.h"
#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "app/services/DatabaseServices.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "app/Scheduler.h"
#include "framework/files/VCompressStream.h"
#include "host/Folders.h"
#include "framework/services/DesignResourceServices.h"
#include "framework/services/GatewayAddressServices.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace {

// The class and the two hold flags stay as Rows() built them; service and checksTable change with
// registration. A Family row without a service is not served by the gateway itself.
struct SelectorRow {
    ApiSelectorClass kind = ApiSelectorClass::Unserved;
    bool design = false;
    bool writing = false;
    bool checksTable = false;
    ApiService service = nullptr;
};

// "1-8,13" style lists.
template <typename F>
void ForEach(const char* list, F f)
{
    // Calls f for both ends of a range and all between: "1-8,13" gives 1 to 8, then 13. A list may
    // hold only numbers, hyphens and commas, because text that strtol cannot read would leave p in
    // place and the loop would not end. The numbers index the rows unchecked, so they must not
    // exceed kApiLastSelector.
    const char* p = list;
    while (*p) {
        char* end;
        long a = std::strtol(p, &end, 10);
        long b = a;
        if (*end == '-')
            b = std::strtol(end + 1, &end, 10);
        for (long n = a; n <= b; ++n)
            f(int(n));
        p = *end == ',' ? end + 1 : end;
    }
}

const char* const kFamilies =
    "1-8,13-16,26-29,36,40-44,51,73-76,96,146,"
    "9-12,17,18,47-50,60,61,113,131,156,157,174,175,"
    "19,20,30-32,82-84,116-118,125,126,162,185,"
    "24,25,45,46,56,57,80,81,85-95,97,104,105,107,108,112,114,115,119-124,128-130,134-145,147-153,158-161,"
    "163-168,172,173,176-179,"
    "23,64,69,169-171,183,184,106,65-68,180,"
    "200-264,300-363,379-449,500-538,550-567,581-593,"
    // the document files of plug-ins (PluginDocumentFiles.h)
    "101,127";
// Answered with 0 and no work done. Several of these, such as 304 and 415, also lie inside ranges
// of kFamilies.
const char* const kAccepted =
    "39,52-55,58,59,62,63,70-72,77-79,100,154,155,181,182,304,344,345,415,439,554,555,583";
const char* const kUnserved =
    "21,22,33-35,37,38,98,99,102,103,109-111,132,133,187-199,265-299,364-378,450-499,539-549,568,569,580";
// Selectors answered with 0, without running, while the design flag is set.
const char* const kDesignHeld = "1-8,13-20,24-32,36,40-44,46,48,49,51,57,73-76,166,559";
// Selectors held back in the same way for process 1 while its record writing is under way.
const char* const kWriteHeld = "1-8,13-16,26-31,36,40-44,51,73-76,96,146,559";

// One row for each number from 0 to kApiLastSelector, built on first use. Later passes override
// earlier ones, so the order matters: 304 becomes Family through 300-363 and then
// AcceptedNoEffect. Numbers in no list keep the default, Unserved.
std::array<SelectorRow, kApiLastSelector + 1>& Rows()
{
    static std::array<SelectorRow, kApiLastSelector + 1> rows = [] {
        std::array<SelectorRow, kApiLastSelector + 1> r{};
        ForEach(kFamilies, [&](int n) { r[size_t(n)].kind = ApiSelectorClass::Family; });
        ForEach(kUnserved, [&](int n) { r[size_t(n)].kind = ApiSelectorClass::Unserved; });
        ForEach(kAccepted, [&](int n) { r[size_t(n)].kind = ApiSelectorClass::AcceptedNoEffect; });
        ForEach(kDesignHeld, [&](int n) { r[size_t(n)].design = true; });
        ForEach(kWriteHeld, [&](int n) { r[size_t(n)].writing = true; });
        return r;
    }();
    return rows;
}

bool InRange(int32_t s) { return s >= kApiFirstSelector && s <= kApiLastSelector; }

// Storage behind the default callbacks of GatewayServices. Other code here goes through gServices,
// since those callbacks can be replaced.
int32_t gNesting = 0;
bool gShortageReport = true;
GatewayServices gServices;
// The request handler that was in place before the gateway. It still gets Family selectors that
// have no service here.
EngineRequestHandler gPrevious;
// The opening and creation of a structure as they were before the gateway: after
// either succeeds the framework's gateway reloads the database information.
std::function<bool(const std::string&)> gPreviousOpen, gPreviousCreate;
bool gInstalled = false;

// Saves the frame's values and puts them back however the call ends.
struct FrameGuard {
    int32_t nesting;
    bool shortage;
    bool accounted;
    FrameGuard()
        : nesting(gServices.RecordWriteNesting()), shortage(gServices.ShortageReport()),
          accounted(SchedulerMeter().category == 2)
    {
        // Only a call that arrives in category 2 switches the meter to 0 for its duration; the
        // destructor switches it back to 2, so the two must stay paired.
        if (accounted)
            MeterSwitch(0);
    }
    ~FrameGuard()
    {
        if (accounted)
            MeterSwitch(2);
        // A service reports through the block's error word; the engine's own last error is cleared
        // so that it does not outlast the call.
        gServices.ClearEngineLastError();
        gServices.SetShortageReport(shortage);
        gServices.SetRecordWriteNesting(nesting);
    }
    // A copy would run the destructor twice and restore the values a second time.
    FrameGuard(const FrameGuard&) = delete;
    FrameGuard& operator=(const FrameGuard&) = delete;
};

}  // namespace

// Gives the callbacks that work without a running program. DesignFlag, TableCount and
// ClearEngineLastError are connected in InstallPluginGateway, and ReleasePluginGateway returns to
// this state by assigning a fresh object.
GatewayServices::GatewayServices()
    : ProcessNumber([] { return CurrentProcessNumber(); }), RecordWriteNesting([] { return gNesting; }),
      SetRecordWriteNesting([](int32_t n) { gNesting = n; }), ShortageReport([] { return gShortageReport; }),
      SetShortageReport([](bool on) { gShortageReport = on; }), ProgramFolder(HostProgramFolder)
{
}

GatewayServices& TheGatewayServices() { return gServices; }

ApiSelectorClass ApiClassOf(int32_t s) { return InRange(s) ? Rows()[size_t(s)].kind : ApiSelectorClass::Unserved; }
bool ApiHeldInDesign(int32_t s) { return InRange(s) && Rows()[size_t(s)].design; }
bool ApiHeldWhileWriting(int32_t s) { return InRange(s) && Rows()[size_t(s)].writing; }

// Looks only at the gateway's own rows. A selector that GatewayDispatch would pass to the earlier
// handler therefore counts as not served.
bool ApiSelectorServed(int32_t s)
{
    if (!InRange(s))
        return false;
    const SelectorRow& row = Rows()[size_t(s)];
    return row.kind == ApiSelectorClass::AcceptedNoEffect || (row.kind == ApiSelectorClass::Family && row.service);
}

// A null service empties the row and turns its table check off as well. A selector out of range is
// ignored without notice.
void RegisterApiService(int16_t selector, ApiService service, bool checksTable)
{
    if (!InRange(selector))
        return;
    Rows()[size_t(selector)].service = service;
    Rows()[size_t(selector)].checksTable = service && checksTable;
}

void ClearApiServices()
{
    for (SelectorRow& row : Rows()) {
        row.service = nullptr;
        row.checksTable = false;
    }
}

// Checks run from general to specific: range and class, design hold, write hold, presence of a
// service, table number. The first that applies ends the call, so a held selector returns 0 before
// its table number is looked at.
int32_t GatewayDispatch(int16_t selector, PluginParamBlock& block)
{
    // A negative selector means the same as its positive one. Widening before negating matters for
    // -32768, whose positive value does not fit in 16 bits.
    const int32_t s = selector < 0 ? -int32_t(selector) : selector;
    block.SetByte(kPbRealForm, 1);
    block.SetInt16(kPbError, 0);
    FrameGuard guard;
    const bool design = gServices.DesignFlag();
    const SelectorRow* row = InRange(s) ? &Rows()[size_t(s)] : nullptr;
    if (!row || row->kind == ApiSelectorClass::Unserved) {
        block.SetInt16(kPbError, kApiErrNotServed);
        return kApiErrNotServed;
    }
    if (row->kind == ApiSelectorClass::AcceptedNoEffect)
        return 0;
    // The error word stays 0, so the plug-in cannot tell from it that nothing was done.
    if (design && row->design)
        return 0;
    // Kept as the system always did: a plug-in that writes while process 1 saves
    // records is told nothing went wrong.
    if (row->writing && gServices.RecordWriteNesting() != 0 && gServices.ProcessNumber() == 1)
        return 0;
    // The earlier handler receives the selector as it came, sign included, and its return value is
    // passed on unchanged.
    if (!row->service) {
        // Not yet taken by the gateway: an earlier handler may still serve it.
        if (gPrevious)
            return gPrevious(selector, block);
        block.SetInt16(kPbError, kApiErrNotServed);
        return kApiErrNotServed;
    }
    // Tables count from 1: with three tables, 0 and 4 both give kApiErrBadTable and the service is
    // not called.
    if (row->checksTable) {
        const int16_t table = block.GetInt16(kPbTable);
        if (table < 1 || table > gServices.TableCount()) {
            block.SetInt16(kPbError, kApiErrBadTable);
            return kApiErrBadTable;
        }
    }
    row->service(block);
    // Services return nothing, so the result is whatever they left in the error word, which was
    // cleared on entry.
    return block.GetInt16(kPbError);
}

// --- Arguments ------------------------------------------------------------------------------------

Handle ApiHandleArgument(PluginParamBlock& block, int32_t offset)
{
    const uint32_t v = block.Get<uint32_t>(offset);
    Handle h = TbHandleFrom32(v);
    // Zero is an error too, so a service with an optional handle must test the field itself before
    // calling this.
    if (v == 0 || !TbHandleIsValid(h)) {
        block.SetInt16(kPbError, kApiErrBadHandle);
        return nullptr;
    }
    return h;
}

TbIdTable& GatewayIds()
{
    static TbIdTable table;
    return table;
}

// The id table's kinds of the gateway.
uint32_t GatewayIdKind(int32_t kind) { return kind == kSqAddressRoutine ? 21u : 20u; }

void* ApiAddressArgument(PluginParamBlock& block, int32_t offset, int32_t kind)
{
    void* p = GatewayIds().Lookup(GatewayIdKind(kind), block.Get<uint32_t>(offset));
    if (!p)
        block.SetInt16(kPbError, kApiErrBadHandle);
    return p;
}

// --- Services of the gateway itself ----------------------------------------------------------------

namespace {

// Bytes of a fixed block of the host's memory starting at p; 0 for any other address.
int32_t HostBlockSize(void* p) { return TbPtrGetSize(static_cast<Ptr>(p)); }

}  // namespace

void ServeApiCompressData(PluginParamBlock& block)
{
    block.SetInt32(kPbLong, 0);
    void* source = ApiAddressArgument(block, kPbArg1, kSqAddressData);
    // The destination is resolved only when the source was found, so a bad source ends the request
    // at the first error.
    void* destination = source ? ApiAddressArgument(block, kPbArg3, kSqAddressData) : nullptr;
    if (!source || !destination)
        return;
    // The coder writes up to the capacity: both buffers must be the host's own blocks,
    // each as long as the call says.
    const int32_t length = block.GetInt32(kPbArg2);
    const int32_t capacity = block.GetInt32(kPbArg4);
    // A length of 100 with a 64-byte source block is refused. HostBlockSize gives 0 for an address
    // that does not start a host block, so there only a count of 0 passes.
    if (length < 0 || capacity < 0 || length > HostBlockSize(source) || capacity > HostBlockSize(destination)) {
        block.SetInt16(kPbError, kApiErrBadParameter);
        return;
    }
    ServeCompressRequest(block, source, destination);
}

// --- Wiring -------------------------------------------------------------------------------------

void InstallPluginGateway()
{
    // Installing twice would store the gateway's own handler in gPrevious, and an unserved request
    // would then call itself without end.
    if (gInstalled)
        return;
    gInstalled = true;
    InstallPluginCommands();
    gPrevious = SetEngineRequestHandler(
        [](int16_t selector, PluginParamBlock& block) { return GatewayDispatch(selector, block); });
    RegisterApiService(kApiCompressData, ServeApiCompressData);
    RegisterPluginLanguageServices();
    RegisterPluginStructureServices();
    RegisterPluginRecordServices();
    RegisterPluginProcessServices();
    RegisterPluginResourceFileServices();
    RegisterPluginDesignObjectServices();
    RegisterPluginHostServices();
    RegisterPluginDocumentFileServices();
    // What the frame reads of the running program: the current process's design
    // flag, the open structure's tables, the engine's last error.
    GatewayServices& s = TheGatewayServices();
    s.DesignFlag = [] {
        const taskuser* t = CurrentTaskUser();
        return t != nullptr && t->designFlag != 0;
    };
    // Capped because the count is 16 bits wide: 40000 entries would otherwise turn negative and
    // make the table check refuse them all.
    s.TableCount = []() -> int16_t { return int16_t(std::min<size_t>(TableEntries().size(), 32767)); };
    s.ClearEngineLastError = [] { CurrentEngineProcess().pendingError = 0; };
    // These callbacks use the same id table as SevenQRegisterAddress, so an address registered by
    // the framework can be found by ApiAddressArgument.
    gGatewayAddressServices.Register = [](void* p) { return GatewayIds().Register(GatewayIdKind(kSqAddressData), p); };
    gGatewayAddressServices.Retire = [](uint32_t id) { GatewayIds().Retire(id); };
    gGatewayAddressServices.Lookup = [](uint32_t id) { return GatewayIds().Lookup(GatewayIdKind(kSqAddressData), id); };
    gGatewayAddressServices.RegisterRoutine = [](void* p) {
        return GatewayIds().Register(GatewayIdKind(kSqAddressRoutine), p);
    };
    gDesignResourceServices.CallWorker = [](int16_t selector, PluginParamBlock& block) {
        return PluginResourceWorker(selector, block, true);
    };
    InstallPluginLoader();
    // The current functions are saved before being replaced, because the wrappers below call them.
    // An empty one makes the wrapper return false.
    gPreviousOpen = gDatabaseServices.OpenStructure;
    gPreviousCreate = gDatabaseServices.CreateStructure;
    gDatabaseServices.OpenStructure = [](const std::string& path) {
        // The path is noted only while the earlier function runs and is replaced by an empty one
        // afterwards, whether or not the opening succeeded.
        NoteStructureOpening(path);
        const bool opened = gPreviousOpen && gPreviousOpen(path);
        NoteStructureOpening(std::string());
        // Reloaded only after success and only if the engine exists; the result returned does not
        // depend on the reload.
        if (opened && gEngine != nullptr)
            gEngine->LoadDatabaseInfo();
        return opened;
    };
    gDatabaseServices.CreateStructure = [](const std::string& path) {
        NoteStructureOpening(path);
        const bool created = gPreviousCreate && gPreviousCreate(path);
        NoteStructureOpening(std::string());
        if (created && gEngine != nullptr)
            gEngine->LoadDatabaseInfo();
        return created;
    };
}

void ReleasePluginGateway()
{
    if (!gInstalled)
        return;
    gInstalled = false;
    ReleasePluginCommands();
    gDatabaseServices.OpenStructure = std::move(gPreviousOpen);
    gDatabaseServices.CreateStructure = std::move(gPreviousCreate);
    // A moved-from std::function has an unspecified value, so both are emptied explicitly.
    gPreviousOpen = gPreviousCreate = nullptr;
    ReleasePluginLoader();
    ForgetPluginEventFilter();
    ReleasePluginStructureServices();
    ReleasePluginProcessServices();
    gServices = GatewayServices {};
    gGatewayAddressServices = GatewayAddressServices{};
    gDesignResourceServices = DesignResourceServices{};
    SetEngineRequestHandler(std::move(gPrevious));
    gPrevious = nullptr;
    // Drops the services but keeps the rows' classes, so a later InstallPluginGateway only has to
    // register again.
    ClearApiServices();
}

// --- The C entry ------------------------------------------------------------------------------------

extern "C" void SevenQHostDispatch(int16_t selector, void* block)
{
    // A null block is ignored; otherwise the caller must supply a complete PluginParamBlock, since
    // nothing here can check its size.
    if (block)
        HostPluginDispatcher(selector, static_cast<PluginParamBlock*>(block));
}

extern "C" uint32_t SevenQRegisterAddress(void* address, int32_t kind)
{
    if (kind != kSqAddressData && kind != kSqAddressRoutine)
        return 0;
    return GatewayIds().Register(GatewayIdKind(kind), address);
}

extern "C" int32_t SevenQRetireAddress(uint32_t id)
{
    const uint32_t kind = TbIdTable::KindOf(id);
    // An id of another kind is left alone and answered with 0.
    if (kind != GatewayIdKind(kSqAddressData) && kind != GatewayIdKind(kSqAddressRoutine))
        return 0;
    return GatewayIds().Retire(id) ? 1 : 0;
}

extern "C" int32_t SevenQSelectorServed(int16_t selector)
{
    return ApiSelectorServed(selector < 0 ? -int32_t(selector) : selector) ? 1 : 0;
}

extern "C" uint32_t SevenQNewHandle(int32_t size)
{
    // Size 0 is allowed and asks for an empty handle; a result of 0 means a negative size or a
    // failed allocation.
    if (size < 0)
        return 0;
    Handle h = TbHandleNewZeroed(size);
    return h != nullptr ? TbHandleTo32(h) : 0;
}

extern "C" void SevenQDisposeHandle(uint32_t handle)
{
    Handle h = TbHandleFrom32(handle);
    if (handle != 0 && TbHandleIsValid(h))
        TbHandleDispose(h);
}

extern "C" int32_t SevenQHandleSize(uint32_t handle)
{
    Handle h = TbHandleFrom32(handle);
    // The size -1 marks a handle that is not valid, as 0 is the true size of an empty one.
    return handle != 0 && TbHandleIsValid(h) ? TbHandleGetSize(h) : -1;
}

extern "C" int32_t SevenQSetHandleSize(uint32_t handle, int32_t size)
{
    Handle h = TbHandleFrom32(handle);
    if (handle == 0 || !TbHandleIsValid(h) || size < 0)
        return kApiErrBadHandle;
    TbHandleSetSize(h, size);
    // Success is judged by reading the size back. A negative size is reported above as
    // kApiErrBadHandle, not as a lack of memory.
    return TbHandleGetSize(h) == size ? 0 : kApiErrNoMemory;
}

extern "C" void* SevenQHandleData(uint32_t handle)
{
    Handle h = TbHandleFrom32(handle);
    // The pointer leads straight into the handle's block. Resizing can move that block, so the
    // address has to be fetched again after SevenQSetHandleSize.
    return handle != 0 && TbHandleIsValid(h) ? static_cast<void*>(*h) : nullptr;
}

extern "C" void* SevenQNewBuffer(int32_t size)
{
    // Unlike SevenQNewHandle, size 0 gives null. Buffers made here thus have a size above 0, which
    // SevenQDisposeBuffer relies on to recognise them.
    return size > 0 ? TbPtrNewZeroed(size) : nullptr;
}

extern "C" void SevenQDisposeBuffer(void* buffer)
{
    // An address that does not start a host block has size 0 here and is left untouched.
    if (buffer && HostBlockSize(buffer) > 0)
        TbPtrDispose(static_cast<Ptr>(buffer));
}
