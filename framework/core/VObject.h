// VObject, the root of the framework's classes; VStreamableObject, the root of the
// objects that write themselves to the compact object stream; IRefCountable, the
// mix-in of objects with several owners.
#pragma once

#include "toolbox/Types.h"

#include <cstddef>
#include <cstdint>

class VStream;
class VStreamVIT;

// Answer of a stream operation that an object does not implement.
constexpr int32_t kObjectNotStreamable = -2;

// Every framework class keeps these virtual operations at these places: the
// destructor, then the stream, handle and buffer forms, then QueryInfo.
class VObject {
public:
    VObject() = default;
    // The framework's classes copy on purpose or not at all: a default copy or
    // assignment reaching this base is reported to the debug log.
    VObject(const VObject& other);
    VObject& operator=(const VObject& other);
    virtual ~VObject() = default;

    virtual int32_t ReadFromStream(VStream* stream, int32_t param);
    virtual int32_t WriteToStream(VStream* stream, int32_t param);
    virtual int32_t LoadFromHandle(Handle handle, int32_t param);
    virtual int32_t SaveToHandle(Handle handle, int32_t param);
    virtual int32_t LoadFromPtr(const void* bytes, int32_t length, int32_t param);
    virtual int32_t QueryInfo(int32_t selector, int32_t* out);

    // The default equality: reported to the debug log, never equal.
    bool operator==(const VObject& other) const;

    // True when p is the start of a used block of the framework heap.
    static bool IsValidObject(const void* p);

    // Framework objects live in the C++ run-time allocator's memory. A failed
    // allocation answers null (the new-expression then yields null), never throws.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p) noexcept;
    static void* operator new[](std::size_t size) noexcept;
    static void operator delete[](void* p) noexcept;
};

class VStreamableObject : public VObject {
public:
    // Both answer 0: nothing read or written, no error.
    virtual int32_t ReadFrom(VStreamVIT* stream, int32_t param);
    virtual int32_t WriteTo(VStreamVIT* stream);
};

class IRefCountable {
public:
    IRefCountable() = default;
    // A copy is a new object with a single owner.
    IRefCountable(const IRefCountable&) : fRefCount(1) { }
    IRefCountable& operator=(const IRefCountable&) { return *this; }
    virtual ~IRefCountable() = default;

    int32_t Retain() { return ++fRefCount; }
    // Returns the new count; at 0 the object is deleted and 0 returned.
    int32_t Release();
    int32_t GetRefCount() const { return fRefCount; }

private:
    int32_t fRefCount = 1;
};
