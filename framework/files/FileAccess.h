// VFileAccess, what a file stream needs of the file beneath it: open and close,
// reads and writes at a position, size, flush, the one stream that is writing it,
// and the file's error stack. Every answer is a file status code (VFileError.h);
// a failed system call leaves its record on the error stack.
#pragma once

#include "framework/files/VFileError.h"

#include <cstdint>

class VFileStream;

// File states: below 3 the file is not there to open; 3 exists and is closed; 4 open
// for reading; 5 open for writing; 6 reading and writing; 7 shared reading and writing.
enum : int16_t {
    kFileStateUnresolved = 0,
    kFileStateMissing = 1,
    kFileStateFolder = 2,
    kFileStateClosed = 3,
    kFileStateRead = 4,
    kFileStateWrite = 5,
    kFileStateReadWrite = 6,
    kFileStateShared = 7,
};

// Open permissions: 0 tries 4, 3, 2, then 1.
enum : int16_t {
    kFilePermissionAuto = 0,
    kFilePermissionRead = 1,
    kFilePermissionWrite = 2,
    kFilePermissionReadWrite = 3,
    kFilePermissionShared = 4,
};

class VFileAccess {
public:
    VFileAccess() = default;
    VFileAccess(const VFileAccess&) = delete;
    VFileAccess& operator=(const VFileAccess&) = delete;
    virtual ~VFileAccess() = default;

    virtual int16_t GetState() = 0;
    // 202 when open, 208 when missing; the option is passed along unused.
    virtual int16_t Open(int16_t permission, uint8_t option) = 0;
    // Not open: 201 when asked to complain, else 0.
    virtual int16_t Close(bool complain) = 0;
    // *count: in the bytes wanted, out the bytes read; fewer than wanted gives 200.
    virtual int16_t ReadAt(int32_t position, void* destination, int32_t* count) = 0;
    virtual int16_t WriteAt(int32_t position, const void* source, int32_t count) = 0;
    // The logical size: the writing stream's end while one is attached; -1 when the
    // size cannot be had (a missing file, or one beyond 2^31 - 1 bytes).
    virtual int32_t GetSize() = 0;
    virtual int16_t SetSize(int32_t size) = 0;
    virtual int16_t Flush() = 0;
    // 202 when another stream is attached and `stream` is not null; null detaches.
    virtual int16_t AttachStream(VFileStream* stream) = 0;
    virtual VFileStream* GetAttachedStream() = 0;
    virtual VFileErrorStack& GetErrorStack() = 0;
};
