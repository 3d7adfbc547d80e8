// Named memory shared between running instances of the program, in place of the
// system's named file mappings and mutexes: POSIX shared memory objects, each with a
// robust process-shared mutex in a companion object.
//
// Rules kept here:
// - Object names are "/7q-<uid>-" + the block's name (and + "_mx" for its mutex), so
//   users never meet each other's blocks; objects are made with mode 0600.
// - A block name is 1..252 bytes of UTF-8 without "/", "\" or control characters,
//   and short enough that both object names fit NAME_MAX; others are refused, never
//   cut.
// - A block lives while any instance holds it, as a named mapping does: every holder
//   keeps a shared flock on the object, and the last one to let go removes both
//   names. A block left by an instance that died holding it is recognised (nobody
//   holds the flock) and replaced by the next creation.
// - Creating, opening and closing run under one per-user lock object, so an opener
//   never sees a block whose mutex is not made yet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr size_t kHostSharedNameMax = 252;

bool HostSharedNameIsValid(std::string_view name);
// The POSIX name of a block's object (empty for an invalid name).
std::string HostSharedObjectName(std::string_view name);

enum class HostSharedStatus {
    Ok,
    BadName,  // refused by the naming rules
    Exists,   // creating: a live block has this name
    NotFound, // opening: no block of this name
    Damaged,  // opening: the object is smaller than asked or its mutex is missing
    Failed,   // the system refused (memory, descriptors); errno is in Error()
};

class HostSharedMemory {
public:
    HostSharedMemory() = default;
    ~HostSharedMemory() { Close(); }
    HostSharedMemory(const HostSharedMemory&) = delete;
    HostSharedMemory& operator=(const HostSharedMemory&) = delete;

    // A new block of `size` bytes (zeroed), mapped for reading and writing.
    HostSharedStatus Create(std::string_view name, size_t size);
    // An existing block, mapped read-only; its real size must be at least minSize.
    HostSharedStatus Open(std::string_view name, size_t minSize);
    // Maps the opened block again for reading and writing (false when that fails;
    // the read-only mapping then stays).
    bool MakeWritable();
    // Unmaps (releasing the mutex when this object holds it), and removes the names
    // when this was the last holder.
    void Close();

    bool IsOpen() const { return fAddress != nullptr; }
    bool IsWritable() const { return fWritable; }
    // The mapping: the object's real size, not what any header inside it says.
    uint8_t* Address() const { return fAddress; }
    size_t Size() const { return fSize; }
    int Error() const { return fErrno; }

    // The block's mutex, waited for at most timeoutMs. True when acquired, also when
    // its last owner died holding it (the mutex is then made consistent again).
    bool Lock(int timeoutMs);
    void Unlock();
    bool IsLocked() const { return fLocked; }

    // Flushes a range of the mapping (rounded out to whole pages).
    void Flush(size_t offset, size_t length);

private:
    HostSharedStatus Fail(int error);
    HostSharedStatus MapMutex(bool create);
    void Unmap();

    std::string fName;
    int fFd = -1;
    int fMutexFd = -1;
    uint8_t* fAddress = nullptr;
    size_t fSize = 0;
    bool fWritable = false;
    void* fMutex = nullptr; // pthread_mutex_t in the companion object
    bool fLocked = false;   // by this object: released before the mutex is unmapped
    int fErrno = 0;
};
