// The externals callback table.
#include "app/ExternalsTable.h"

#include "app/ProcessTable.h"
#include "storage/PseudoResources.h"
#include "toolbox/Debug.h"
#include "toolbox/Memory.h"
#include "toolbox/System.h"

#include <cstring>

// Fills a process-wide record with the 32-bit addresses of toolbox routines, of small forwarders
// and of the fields of gRuntimeCallRegisters. A forwarder looks in gExternalsHooks at the moment
// it is called, so a hook can be set or replaced after the table is filled without filling it
// again. The table starts out zeroed, so FillExternalsCallbackTable has to run before its address
// is of use to a package; ExternalsTableSlot reads an entry back by byte offset.
RuntimeCallRegisters gRuntimeCallRegisters = {};
ExternalsCallbackTable gExternalsTable = {};
ExternalsHooks gExternalsHooks = {};

namespace {

void LayerEntry801()
{
    if (gExternalsHooks.layerEntry801 != nullptr)
        gExternalsHooks.layerEntry801();
}

void LayerEntry858()
{
    if (gExternalsHooks.layerEntry858 != nullptr)
        gExternalsHooks.layerEntry858();
}

void CommandDispatcher(int32_t selector, void* parameters)
{
    if (gExternalsHooks.commandDispatcher != nullptr)
        gExternalsHooks.commandDispatcher(selector, parameters);
}

void ShowCompiledModeError()
{
    if (gExternalsHooks.showCompiledModeError != nullptr)
        gExternalsHooks.showCompiledModeError();
}

int32_t CallOutsideByDescriptor(void* descriptor, void* parameters)
{
    // With no hook set the answer is 0, which a caller cannot tell from a hook that answered 0
    // itself.
    return gExternalsHooks.callOutsideByDescriptor != nullptr
               ? gExternalsHooks.callOutsideByDescriptor(descriptor, parameters)
               : 0;
}

int32_t CallOutsideByNumber(int32_t number, void* parameters)
{
    return gExternalsHooks.callOutsideByNumber != nullptr ? gExternalsHooks.callOutsideByNumber(number, parameters)
                                                          : 0;
}

template <typename T>
uint32_t Address32(T* p)
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(reinterpret_cast<const void*>(p));
    // An address that does not fit becomes 0, an empty slot, rather than a cut-off value that
    // points somewhere else.
    return a <= UINT32_MAX ? uint32_t(a) : 0;
}

// The slots start after the 4 bytes of version and pad, so offset 108 lands in slot (108 - 4) / 4
// = 26. Callers pass multiples of 4 from 4 to 164.
void Put(int32_t offset, uint32_t value) { gExternalsTable.slots[(offset - 4) / 4] = value; }

} // namespace

uint32_t ExternalsTableSlot(int32_t offset)
{
    // The last slot starts at 168 - 4 = 164. Offset 0 is accepted too and reads version and pad as
    // one value.
    if (offset < 0 || offset > kExternalsTableSize - 4 || offset % 4 != 0)
        return 0;
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&gExternalsTable) + offset, 4);
    return v;
}

void FillExternalsCallbackTable()
{
    // Clearing first is what leaves offset 64 at 0, since no Put below writes it.
    std::memset(&gExternalsTable, 0, sizeof gExternalsTable);
    gExternalsTable.version = 1;
    Put(4, Address32(&TbHandleNew));
    Put(8, Address32(&TbHandleNewZeroed));
    Put(12, Address32(&TbHandleDispose));
    Put(16, Address32(&TbBytesCopy));
    Put(20, Address32(&TbHandleSetSize));
    Put(24, Address32(&TbMemErrorGet));
    Put(28, Address32(&LayerEntry801));
    Put(32, Address32(&TbPtrNew));
    Put(36, Address32(&TbPtrDispose));
    Put(40, Address32(&TbHandleLock));
    Put(44, Address32(&TbHandleUnlock));
    Put(48, Address32(&TbHandleGetState));
    Put(52, Address32(&TbHandleSetState));
    Put(56, Address32(&TbHandleGetSize));
    Put(60, 0);
    Put(68, Address32(&RemainingStackSpace));
    Put(72, Address32(&TbBeep));
    Put(76, Address32(&LayerEntry858));
    Put(80, Address32(&TbDebugMessage));
    Put(84, Address32(&CommandDispatcher));
    Put(88, Address32(&PseudoGetResource));
    Put(92, Address32(&PseudoSetResourcePurgeFlag));
    Put(96, Address32(&ShowCompiledModeError));
    Put(100, Address32(&CallOutsideByDescriptor));
    Put(104, Address32(&CallOutsideByNumber));
    RuntimeCallRegisters& r = gRuntimeCallRegisters;
    const void* registers[kExternalsRegisterCount] = {
        &r.value1, &r.outsideSelector, &r.pointer1, &r.parameterBlock, &r.pointer2,
        &r.value2, &r.value3,          &r.pointer3, &r.value4,         &r.long1,
        &r.long2,  &r.realTolerance,   &r.kind,     &r.pointer4,       &r.compiledVariables,
    };
    // The last register, i = 14, goes to 108 + 56 = 164, the final slot of the table.
    for (int32_t i = 0; i < kExternalsRegisterCount; ++i)
        Put(kExternalsRegistersOffset + 4 * i, Address32(registers[i]));
}
