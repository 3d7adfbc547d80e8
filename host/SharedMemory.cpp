// Shared memory objects, their robust mutexes and the lifetime rules of SharedMemory.h.
#include "host/SharedMemory.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds a named block from two POSIX shared memory objects, one for the bytes and one for the
// mutex, and uses flock on the first to tell whether anyone still holds it. Create and Open let go
// of the previous block, then, under CreationLock, get the descriptor, take the shared flock, map
// the bytes and have MapMutex map the mutex. An exclusive flock that succeeds without waiting
// means there is no holder; IsAbandoned, Open and Close rest on that test. Unmap undoes whatever
// stage was reached, and Close adds the removal of the names. Lock and Unlock order only those
// users that call them.
std::string UserPrefix()
{
    return "/7q-" + std::to_string(unsigned(getuid()));
}

std::string MutexObjectName(const std::string& objectName)
{
    return objectName + "_mx";
}

// The per-user lock that creation, opening and closing run under. It never clashes
// with a block, whose objects all carry a "-" after the user number.
class CreationLock {
public:
    CreationLock()
    {
        const std::string name = UserPrefix() + ".lock";
        fFd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fFd >= 0) {
            // A signal can interrupt the wait with EINTR, so the call is repeated; another error
            // ends the loop.
            while (flock(fFd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~CreationLock()
    {
        if (fFd >= 0)
            close(fFd); // releases the lock
    }
    CreationLock(const CreationLock&) = delete;
    CreationLock& operator=(const CreationLock&) = delete;

private:
    int fFd = -1;
};

// True when no instance holds the object: it was left by one that died.
bool IsAbandoned(const std::string& objectName)
{
    const int fd = shm_open(objectName.c_str(), O_RDONLY | O_CLOEXEC, 0);
    // An object that has vanished counts as abandoned too, so Create goes on to its second attempt
    // instead of reporting Exists.
    if (fd < 0)
        return errno == ENOENT;
    // The flock belongs to this fresh descriptor, so it conflicts with the shared lock of a holder
    // in this same process as well as in another one. When it succeeds, the close below gives it
    // up again.
    const bool abandoned = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return abandoned;
}

void RemoveNames(const std::string& objectName)
{
    shm_unlink(objectName.c_str());
    shm_unlink(MutexObjectName(objectName).c_str());
}

} // namespace

bool HostSharedNameIsValid(std::string_view name)
{
    if (name.empty() || name.size() > kHostSharedNameMax)
        return false;
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '/' || c == '\\')
            return false;
    }
    // The longest object name, without its leading "/", must fit NAME_MAX.
    const size_t longest = UserPrefix().size() - 1 + 1 + name.size() + 3;
    // For user 1000 the prefix "/7q-1000" has 8 characters, so the sum is 8 - 1 + 1 + name + 3 for
    // "_mx". With a NAME_MAX of 255 the longest accepted name is then 244 bytes, below
    // kHostSharedNameMax.
    return longest <= NAME_MAX;
}

std::string HostSharedObjectName(std::string_view name)
{
    if (!HostSharedNameIsValid(name))
        return std::string();
    return UserPrefix() + "-" + std::string(name);
}

HostSharedStatus HostSharedMemory::Fail(int error)
{
    fErrno = error;
    return HostSharedStatus::Failed;
}

HostSharedStatus HostSharedMemory::Create(std::string_view name, size_t size)
{
    // Must come before the CreationLock below: Close takes that lock through a descriptor of its
    // own, and a second flock in the same process would wait for the first without end. For the
    // same reason the failure paths further down call Unmap and not Close.
    Close();
    fErrno = 0;
    if (!HostSharedNameIsValid(name) || size == 0 || size > size_t(INT32_MAX))
        return HostSharedStatus::BadName;
    const std::string object = HostSharedObjectName(name);
    CreationLock lock;

    int fd = -1;
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
        // O_EXCL makes an existing name fail with EEXIST, so a live block is not opened and
        // resized by mistake.
        fd = shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            break;
        if (errno != EEXIST)
            return Fail(errno);
        if (attempt > 0 || !IsAbandoned(object))
            return HostSharedStatus::Exists;
        // Only the names go here; the second pass then creates a new object under the same name.
        // If that pass meets EEXIST again, the result is Exists.
        RemoveNames(object);
    }
    if (fd < 0)
        return HostSharedStatus::Exists;
    fName = object;
    fFd = fd;
    // The shared flock is what marks the block as held. Until it is taken the object looks
    // abandoned, which other instances cannot act on while this one has the CreationLock.
    // ftruncate gives the empty object its size, filled with zeros.
    if (flock(fFd, LOCK_SH) != 0 || ftruncate(fFd, off_t(size)) != 0) {
        // Saved first, because the close and unlink calls in the cleanup may change errno.
        const int error = errno;
        Unmap();
        RemoveNames(object);
        return Fail(error);
    }
    void* address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fFd, 0);
    if (address == MAP_FAILED) {
        const int error = errno;
        Unmap();
        RemoveNames(object);
        return Fail(error);
    }
    fAddress = static_cast<uint8_t*>(address);
    fSize = size;
    fWritable = true;
    // MapMutex builds the companion's name from fName, so fName has to be set by now.
    const HostSharedStatus status = MapMutex(true);
    if (status != HostSharedStatus::Ok) {
        Unmap();
        RemoveNames(object);
    }
    return status;
}

// Opens or creates the companion object and maps it. On failure it leaves the descriptor or
// mapping made so far in the fields, and the caller must run Unmap to release them.
HostSharedStatus HostSharedMemory::MapMutex(bool create)
{
    const std::string object = MutexObjectName(fName);
    if (create)
        shm_unlink(object.c_str()); // a leftover without its block
    fMutexFd = shm_open(object.c_str(), create ? O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC : O_RDWR | O_CLOEXEC, 0600);
    if (fMutexFd < 0)
        return create ? Fail(errno) : HostSharedStatus::Damaged;
    if (create) {
        if (ftruncate(fMutexFd, off_t(sizeof(pthread_mutex_t))) != 0)
            return Fail(errno);
    } else {
        struct stat info;
        // Touching a mapped page past the end of the object raises SIGBUS, so a companion too
        // short for the mutex is refused before it is mapped.
        if (fstat(fMutexFd, &info) != 0 || size_t(info.st_size) < sizeof(pthread_mutex_t))
            return HostSharedStatus::Damaged;
    }
    void* address = mmap(nullptr, sizeof(pthread_mutex_t), PROT_READ | PROT_WRITE, MAP_SHARED, fMutexFd, 0);
    if (address == MAP_FAILED)
        return Fail(errno);
    fMutex = address;
    if (create) {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        // Without the shared attribute the mutex would be defined only within one process. The
        // robust attribute lets the next Lock learn of an owner that died, instead of waiting for
        // it until the timeout.
        pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
        const int error = pthread_mutex_init(static_cast<pthread_mutex_t*>(fMutex), &attributes);
        pthread_mutexattr_destroy(&attributes);
        if (error != 0)
            return Fail(error);
    }
    return HostSharedStatus::Ok;
}

HostSharedStatus HostSharedMemory::Open(std::string_view name, size_t minSize)
{
    Close();
    fErrno = 0;
    if (!HostSharedNameIsValid(name))
        return HostSharedStatus::BadName;
    const std::string object = HostSharedObjectName(name);
    CreationLock lock;

    // Opened for reading and writing although the first mapping is read-only: MakeWritable maps
    // this same descriptor again, and a shared writable mapping needs O_RDWR.
    const int fd = shm_open(object.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0)
        return errno == ENOENT ? HostSharedStatus::NotFound : Fail(errno);
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Nobody holds it: what is left of an instance that died.
        close(fd);
        RemoveNames(object);
        return HostSharedStatus::NotFound;
    }
    fName = object;
    fFd = fd;
    struct stat info;
    // The exclusive attempt above failed because others hold shared locks, and a further shared
    // lock goes beside those. From here on this object counts as a holder.
    if (flock(fFd, LOCK_SH) != 0 || fstat(fFd, &info) != 0) {
        const int error = errno;
        Unmap();
        return Fail(error);
    }
    // A size of zero is refused even when minSize is 0, since mmap cannot map an empty range.
    if (info.st_size <= 0 || size_t(info.st_size) < minSize) {
        Unmap();
        return HostSharedStatus::Damaged;
    }
    void* address = mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_SHARED, fFd, 0);
    if (address == MAP_FAILED) {
        const int error = errno;
        Unmap();
        return Fail(error);
    }
    fAddress = static_cast<uint8_t*>(address);
    fSize = size_t(info.st_size);
    fWritable = false;
    const HostSharedStatus status = MapMutex(false);
    if (status != HostSharedStatus::Ok)
        Unmap();
    return status;
}

bool HostSharedMemory::MakeWritable()
{
    if (fAddress == nullptr)
        return false;
    if (fWritable)
        return true;
    // The new mapping is made before the old one is dropped, so a failure leaves the block
    // readable. On success the address may differ, and pointers taken earlier from Address() are
    // no longer valid.
    void* address = mmap(nullptr, fSize, PROT_READ | PROT_WRITE, MAP_SHARED, fFd, 0);
    if (address == MAP_FAILED) {
        fErrno = errno;
        return false;
    }
    munmap(fAddress, fSize);
    fAddress = static_cast<uint8_t*>(address);
    fWritable = true;
    return true;
}

// Works from any partly built state, since each resource is tested before it is released. The
// mutex is unlocked first because it lives in memory that is unmapped next. The names stay in the
// system; removing them is up to the caller.
void HostSharedMemory::Unmap()
{
    if (fLocked)
        Unlock();
    if (fMutex != nullptr)
        munmap(fMutex, sizeof(pthread_mutex_t));
    if (fAddress != nullptr)
        munmap(fAddress, fSize);
    if (fMutexFd >= 0)
        close(fMutexFd);
    if (fFd >= 0)
        close(fFd);
    fMutex = nullptr;
    fAddress = nullptr;
    fSize = 0;
    fWritable = false;
    fMutexFd = fFd = -1;
    fName.clear();
}

void HostSharedMemory::Close()
{
    if (fFd < 0) {
        Unmap();
        return;
    }
    CreationLock lock;
    // Copied because Unmap clears fName, while RemoveNames still needs it.
    const std::string object = fName;
    const int fd = fFd;
    fFd = -1; // kept open a moment longer to see whether we were the last holder
    Unmap();
    // Our own shared lock is dropped before the test. If the exclusive lock is then granted, no
    // other descriptor holds the block; the CreationLock keeps a new opener from arriving between
    // the test and the removal.
    flock(fd, LOCK_UN);
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        RemoveNames(object);
    close(fd);
}

bool HostSharedMemory::Lock(int timeoutMs)
{
    // Not recursive: a second wait by the owner could only time out.
    if (fMutex == nullptr || fLocked)
        return false;
    timespec deadline;
    // The monotonic clock is used here and in the wait itself, so setting the system time neither
    // shortens nor stretches the timeout.
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += long(timeoutMs % 1000) * 1000000L;
    // tv_nsec must stay below one second. With 2500 ms and a current tv_nsec of 700000000, the sum
    // is 2 s and 1200000000 ns, which carries over to 3 s and 200000000 ns.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    auto* mutex = static_cast<pthread_mutex_t*>(fMutex);
    int error;
    do {
        error = pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, &deadline);
    } while (error == EINTR);
    if (error == EOWNERDEAD) {
        // EOWNERDEAD means this caller now owns the mutex. Unlocking it without marking it
        // consistent would make it unusable for everyone from then on.
        pthread_mutex_consistent(mutex);
        error = 0;
    }
    fLocked = error == 0;
    return fLocked;
}

void HostSharedMemory::Unlock()
{
    if (fMutex != nullptr && fLocked)
        pthread_mutex_unlock(static_cast<pthread_mutex_t*>(fMutex));
    fLocked = false;
}

void HostSharedMemory::Flush(size_t offset, size_t length)
{
    if (fAddress == nullptr || offset >= fSize)
        return;
    // Written as a subtraction so that a huge length cannot overflow offset + length.
    if (length > fSize - offset)
        length = fSize - offset;
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    // msync needs an address on a page boundary. With 4096-byte pages, offset 5000 and length 100
    // give start 4096 and a flushed length of 1004.
    const size_t start = offset / page * page;
    msync(fAddress + start, offset + length - start, MS_SYNC);
}
