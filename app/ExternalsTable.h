// The externals callback table: a process-wide record whose address is handed to every
// routine of an in-process plug-in package of the older kind when it is called, so
// that the package reaches memory services, the command dispatcher, resources and the
// runtime's call registers. Packages built for another platform cannot load here.
//
// Layout (168 bytes, little-endian; every slot 4 bytes, code and data addresses
// inside the program, which is linked without PIE so each one fits 32 bits):
//     0  u16 version, 1 (then 2 zero bytes)
//     4  new handle                    8  new zero-filled handle
//    12  dispose handle               16  copy bytes
//    20  set handle size              24  last memory error
//    28  the layer's entry 801        32  new pointer block
//    36  dispose pointer block        40  lock handle
//    44  unlock handle                48  get handle state
//    52  set handle state             56  get handle size
//    60  0                            64  0 (never set)
//    68  remaining stack space        72  beep
//    76  the layer's entry 858        80  debug message
//    84  command dispatcher           88  get resource of the structure
//    92  set a structure resource's purge flag
//    96  show the compiled-mode error
//   100  call an outside routine by its descriptor
//   104  call an outside routine by number
//   108..164  the addresses of the fifteen runtime call registers
//             (RuntimeCallRegisters, in its field order)
#pragma once

#include <cstddef>
#include <cstdint>

// The runtime's call registers; saved and restored around the launch of a process.
// The table holds their addresses; their contents are the program's own (native
// pointers).
struct RuntimeCallRegisters {
    int16_t value1;
    int16_t outsideSelector;    // the 16-bit selector of the current outside call
    void* pointer1;
    void* parameterBlock;    // the current parameter block
    void* pointer2;
    int16_t value2;
    int16_t value3;
    void* pointer3;
    int16_t value4;
    int32_t long1;
    int32_t long2;
    double realTolerance;       // the tolerance of real comparisons
    int16_t kind;
    void* pointer4;
    void* compiledVariables; // the current process's compiled-code variable area
};
extern RuntimeCallRegisters gRuntimeCallRegisters;

inline constexpr int32_t kExternalsTableSize = 168;
inline constexpr int32_t kExternalsRegisterCount = 15;
inline constexpr int32_t kExternalsRegistersOffset = 108;

struct ExternalsCallbackTable {
    uint16_t version;
    uint16_t pad;
    uint32_t slots[41]; // offsets 4 to 164
};
static_assert(sizeof(ExternalsCallbackTable) == kExternalsTableSize);

extern ExternalsCallbackTable gExternalsTable;

// The 4-byte slot at a byte offset (0 to 164, a multiple of 4); 0 outside the table.
uint32_t ExternalsTableSlot(int32_t offset);

// The routines the table names that have no owner yet. Each forwards to its hook,
// which the owning subsystem sets; until then they do nothing and answer 0.
struct ExternalsHooks {
    void (*layerEntry801)();
    void (*layerEntry858)();
    void (*commandDispatcher)(int32_t selector, void* parameters);
    void (*showCompiledModeError)();
    int32_t (*callOutsideByDescriptor)(void* descriptor, void* parameters);
    int32_t (*callOutsideByNumber)(int32_t number, void* parameters);
};
extern ExternalsHooks gExternalsHooks;

// Writes every entry, in offset order.
void FillExternalsCallbackTable();
