// VSharedMemory: a named block of memory that running instances of the program
// share, guarded by its own mutex and announced in the settings store so that names
// left behind can be found and cleaned up. The object is the block's name (ANSI, at
// most 252 characters; names with "/" or "\" are refused) and its state.
//
// The block (host byte order):
//   offset 0  int32 data size
//   offset 4  int32 access: 1 = openers read and never write; 0 = everyone writes
//   offset 8  the data
// Its mapping holds (data size + 15) rounded down to a multiple of 8 bytes.
//
// Every access waits at most 5,000 ms for the block's mutex and does nothing (0) when
// the wait fails; an owner that died holding it counts as acquired. Accesses are
// bounded by the data size and by the real size of the mapping.
//
// The settings key kSharedMemoryKey holds one empty text value per live block, named
// after it: the creator writes it and removes it when it closes.
#pragma once

#include "framework/core/VText.h"
#include "host/SharedMemory.h"
#include "toolbox/Types.h"

#include <cstdint>

constexpr const char* kSharedMemoryKey = "SOFTWARE\\7Q\\SharedMemory 6.7";
constexpr int32_t kSharedMemoryHeaderSize = 8;
constexpr int kSharedMemoryWaitMs = 5000;

class VSharedMemory : public VAnsiText {
public:
    VSharedMemory() = default;
    // The constructor forms of Create, CreateFromHandle and Open; ok (may be null)
    // receives the result.
    VSharedMemory(const char* name, int32_t size, int32_t access, bool* ok);
    VSharedMemory(const char* name, Handle data, int32_t access, bool* ok);
    VSharedMemory(const char* name, bool* ok);
    ~VSharedMemory() override;
    VSharedMemory(const VSharedMemory&) = delete;
    VSharedMemory& operator=(const VSharedMemory&) = delete;

    // A new block of `size` zero bytes; false when the name is refused or a live
    // block has it (that block is left untouched).
    bool Create(const char* name, int32_t size, int32_t access);
    // A block of the handle's size holding its bytes.
    bool CreateFromHandle(const char* name, Handle data, int32_t access);
    // An existing block; when there is none its settings value is removed.
    bool Open(const char* name);
    // Unmaps; the creator also removes the settings value.
    void Close();

    bool IsOpen() const { return fBlock.IsOpen(); }
    bool IsCreator() const { return fCreator != 0; }
    // True when Write and the long setters may change the block.
    bool MayWrite() const;
    // False while the block is mapped read-only (openers of an access-1 block).
    bool IsMappedWritable() const { return fBlock.IsWritable(); }

    // The header's data size (bounded by the mapping), 0 when not open.
    int32_t GetSize() const;
    // Bytes copied: min(length, size - offset); 0 for an offset outside 0..size.
    int32_t Read(void* destination, int32_t length, int32_t offset);
    int32_t Write(const void* source, int32_t length, int32_t offset);
    // The offset is rounded up to a multiple of 4; the long must lie wholly in the
    // data. Each answers the long's previous value (0 when not touched).
    int32_t GetLong(int32_t offset);
    int32_t SetLong(int32_t value, int32_t offset);
    int32_t AddToLong(int32_t delta, int32_t offset);

private:
    bool Begin(const char* name);
    int32_t DataCapacity() const;
    int32_t Access() const;
    int32_t ChangeLong(int32_t offset, bool add, int32_t value);

    uint8_t fCreator = 0;
    HostSharedMemory fBlock;
    std::string fUtf8Name;
};

// The names of the settings key's values, one text each, in their order (names up to
// 256 characters); null and count 0 when there are none. The caller frees the array
// with delete[].
VAnsiText* ListSharedNames(int32_t& count);
