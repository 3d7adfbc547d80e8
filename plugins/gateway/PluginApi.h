// The frame of the plug-in interface: every selector, from a plug-in (positive) or
// from the framework's engine gateway (negated), runs through GatewayDispatch, which
// the program's engine callback (app/EngineDispatch) reaches for every selector the
// scheduler does not serve itself. The ABI (block layout, 32-bit fields on a 64-bit
// host) is written down in SevenQPluginApi.h.
//
// A call: the real-form byte becomes 1 and the error word 0; the engine's record-write
// nesting counter and the memory-shortage report flag are saved and put back at the
// end whatever the service did; while the scheduler's meter is in category 2 the
// call is charged to category 0; the design flag of the current process is read. Then an unknown selector answers -1, a selector accepted without effect
// answers 0, and a served one runs unless a guard holds it: in design mode the
// record and variable services do nothing, and while process 1 writes records the
// record services do nothing too (both answer 0). Services that take a table check
// the number at offset 0 first (4001). The engine's last error is cleared at the end.
#pragma once

#include "framework/core/VEngine.h"
#include "toolbox/IdTable.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>

enum : int16_t {
    kApiFirstSelector = 1,
    kApiLastSelector = 593,
    kApiErrNotServed = -1,
    kApiErrBadKind = -2,
    kApiErrBadParameter = -50,
    kApiErrNoMemory = -108,
    kApiErrBadHandle = -109,
    kApiErrBadTable = 4001,
    kApiErrBadRecord = 4002,
    kApiErrBadField = 4003,
    kApiErrNoCurrentRecord = 4004,
};

// The host's version code: the plug-ins' initialisation block and selector 56 give it.
inline constexpr uint32_t kApiHostVersionCode = 0xF0010801u;

enum class ApiSelectorClass : uint8_t {
    Unserved,        // error -1
    AcceptedNoEffect,
    Family,          // served by a family's service once registered
};

// How the frame treats a selector (outside 1 ... 593: Unserved).
ApiSelectorClass ApiClassOf(int32_t selector);
bool ApiHeldInDesign(int32_t selector);
bool ApiHeldWhileWriting(int32_t selector);

using ApiService = void (*)(PluginParamBlock& block);
// A family's service for a selector; `checksTable` makes the frame check the table
// number at 0 first. Null removes it.
void RegisterApiService(int16_t selector, ApiService service, bool checksTable = false);
void ClearApiServices();

// What the frame reads of the process, the scheduler and the engine. The defaults
// are the program's own state; the engine fills the rest when it starts.
struct GatewayServices {
    // True when a process record is current and its design flag is set.
    bool (*DesignFlag)() = [] { return false; };
    int16_t (*ProcessNumber)();
    int32_t (*RecordWriteNesting)();
    void (*SetRecordWriteNesting)(int32_t);
    bool (*ShortageReport)();
    void (*SetShortageReport)(bool);
    void (*ClearEngineLastError)() = [] {};
    // The number of tables of the open structure.
    int16_t (*TableCount)() = []() -> int16_t { return 0; };
    // The folder the running program lives in.
    std::string (*ProgramFolder)();
    GatewayServices();
};
GatewayServices& TheGatewayServices();

// The frame; answers the error word.
int32_t GatewayDispatch(int16_t selector, PluginParamBlock& block);

// Arguments a service reads from a plug-in's block. A handle must be a live handle
// and an address id a live id of the kind; otherwise the call fails with -109 and
// the answer is null.
Handle ApiHandleArgument(PluginParamBlock& block, int32_t offset);
void* ApiAddressArgument(PluginParamBlock& block, int32_t offset, int32_t kind);

// The gateway's ids for addresses that cross 32-bit fields (kind 1 data, 2 routines).
TbIdTable& GatewayIds();
uint32_t GatewayIdKind(int32_t kind);

// Selector 441: compresses (flag 1 at 8) or expands a buffer with the block coder
// named at 266 (1 the LZ3a coder, any other the LZSS coder). 272 and 280 are data ids of the
// source and destination, 276 and 284 their lengths; each must be a fixed block of
// the host's memory at least that long (-50 otherwise, -109 for an unknown id). 304:
// the bytes produced, 0 when the data did not shrink or was no block of the coder.
enum : int16_t { kApiCompressData = 441 };
void ServeApiCompressData(PluginParamBlock& block);

// Whether the gateway answers the selector with a service (or accepts it without
// effect) rather than -1.
bool ApiSelectorServed(int32_t selector);

// Wires the frame into the program's engine callback and fills TheGatewayServices
// from the running program; the previous handler keeps the selectors that no service
// of the gateway takes. The release puts the defaults back.
void InstallPluginGateway();
void ReleasePluginGateway();
