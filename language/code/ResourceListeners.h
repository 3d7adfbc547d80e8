// Small collections used around design objects: the callbacks that want to hear when a
// resource of the structure changes, with a per-process queue through which the notices
// are delivered inside the right process; the registry that gives short numbers to
// memory handles (the debugger names forms by them); and arrays of 16-bit numbers
// (field numbers, table numbers, table-and-field pairs) sorted by the names they stand
// for. The listener and message arrays hold native callback pointers: they live only in
// memory, in their fields' order.
#pragma once

#include "framework/core/VArray.h"
#include "toolbox/Types.h"

#include <cstdint>

using ResourceListenerProc = void (*)(uint32_t a, uint32_t b, uint32_t c);

struct ResourceListenerEntry {
    uint32_t key;
    ResourceListenerProc callback;
    int16_t process;
};

struct ResourceMessageEntry {
    ResourceListenerProc callback;
    uint32_t user;
    uint32_t message;
};

// One for the program, made on first use.
class VResListenerArray : public VArray {
public:
    VResListenerArray() : VArray(int16_t(sizeof(ResourceListenerEntry)), 4, 0) {}
    ResourceListenerEntry At(int32_t i) const;
    void Put(int32_t i, const ResourceListenerEntry& e);
};

// One per process, made with its first message.
class IPResMessageArray : public VArray {
public:
    IPResMessageArray() : VArray(int16_t(sizeof(ResourceMessageEntry)), 4, 0) {}
    ResourceMessageEntry At(int32_t i) const;
};

VResListenerArray& ResourceListeners();
// Null when the process has no queue.
IPResMessageArray* ProcessResourceMessages(int16_t process);

void AddResourceListener(uint32_t key, ResourceListenerProc callback);
void RemoveResourceListener(uint32_t key, ResourceListenerProc callback);
// The current process ends: its queue and every listener of its number go.
void RemoveProcessResourceListeners();
void RemoveResourceListenersOf(int16_t process);
// Dropped for a number outside 1 .. the process count or a free entry.
void PostResourceMessage(int16_t process, ResourceListenerProc callback, uint32_t user, uint32_t message);
// The current process's queue, first message first, until it is empty (a callback may
// post more).
void DeliverResourceMessages();
// Registers the process-end step.
void StartResourceListeners();

// --- Handle registry --------------------------------------------------------------------

struct RegisteredHandle {
    Handle handle;
    int16_t number;
};

// Kept sorted by the handle as an unsigned address.
class AHandleRegistrator : public VArray {
public:
    AHandleRegistrator() : VArray(int16_t(sizeof(RegisteredHandle)), 8, kArrayKeepSorted) {}
    int32_t CompareElements(const void* a, const void* b) const override;
    // The found flag in the low byte, the element's index above it.
    int32_t FindNumber(Handle handle, int16_t* number);
    bool FindNextHandle(int16_t number, int32_t* position, Handle* handle) const;
    // The existing element's index when the handle is registered (its first number stays).
    int32_t Register(int16_t number, Handle handle);
    // The new handle gets the known one's number (0 when either is null or unknown).
    int16_t RegisterLike(Handle known, Handle handle);
    // The removed element's number in the low 16 bits; 0 when it was not registered.
    int32_t RemoveHandle(Handle handle);
    RegisteredHandle At(int32_t i) const;
};

class ASlidesArray : public AHandleRegistrator {};

// The program's registry of form handles (the debugger's numbers for forms).
AHandleRegistrator& FormHandleRegistry();

// --- Number arrays ----------------------------------------------------------------------

// Field numbers of one table, sorted by field name.
class AFieldNumberArray : public VArray {
public:
    explicit AFieldNumberArray(int16_t table = 0) : VArray(2, 8, 0), fTable(table) {}
    int32_t CompareElements(const void* a, const void* b) const override;
    void FillAll(int16_t table);
    // The fields whose type is in the list (ended by 0xFF); every field without a list.
    void AddFieldsOfKinds(Handle fieldArray, const uint8_t* kinds);
    int16_t Get(int32_t i) const;
    int16_t Table() const { return fTable; }

private:
    int16_t fTable;
};

// Table numbers, sorted by table name.
class AFileNumberArray : public VArray {
public:
    AFileNumberArray() : VArray(2, 8, 0) {}
    int32_t CompareElements(const void* a, const void* b) const override;
    void FillAll();
    int16_t Get(int32_t i) const;
};

// 32-bit elements sorted as unsigned values.
class AFieldDescArray : public VArray {
public:
    AFieldDescArray() : VArray(4, 8, kArrayKeepSorted) {}
    int32_t CompareElements(const void* a, const void* b) const override;
};

// A table number in the high half, a field number in the low half. (The form wizard
// has a field group of its own, with a name and a form table: this one keeps to its
// namespace.)
namespace listeners {
class AFieldGroup : public VArray {
public:
    AFieldGroup() : VArray(4, 8, 0) {}
    int32_t Add(int16_t table, int16_t field);
    void Get(int32_t i, int16_t* field, int16_t* table) const;
};
} // namespace listeners
