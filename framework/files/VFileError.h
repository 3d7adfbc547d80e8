// The status codes of files, folders, paths and streams; VFileError, one record of an
// operating-system failure (its code and its own message); VFileErrorStack, the
// records a file or a stream keeps, oldest first; and the translation of a system
// error number into a status with a record.
//
// 0 is success and 200 the soft end of data; every other code is a failure. A system
// failure without a code of its own is -1, and its record tells the causes apart.
#pragma once

#include "framework/core/VObject.h"
#include "framework/core/VText.h"

#include <cstdint>
#include <vector>

class VValue;

enum : int16_t {
    kFileOK = 0,
    kFileSystemError = -1,       // an operating-system failure without a code of its own
    kFileBadPermission = -2,     // unknown open permission
    kFileNoMemory = 100,         // no memory for a buffer or a handle
    kStreamCannotLock = 103,     // a handle could not be locked for reading
    kFileEndOfData = 200,        // fewer bytes than asked; a position past the end
    kFileNotOpen = 201,
    kFileBusy = 202,             // already open, or another stream attached
    kFileDiskFull = 203,         // also: a handle could not grow
    kStreamHandleLocked = 204,   // a locked handle cannot be written
    kStreamNotSupported = 205,
    kStreamNotReading = 206,     // reading from (or closing for reading) a writing stream
    kStreamNotWriting = 207,     // writing to (or closing for writing) a reading stream
    kFileMissing = 208,
    kFolderNotCreated = 209,
    kFileCannotDelete = 210,
    kFileCannotOpen = 211,
    kFileCloseFailed = 212,
    kFileNotWritable = 213,
    kFileShortInArchive = 214,
    kFileCloseRefused = 215,
    kFolderNotEmpty = 216,
    kFileExists = 217,
    kFileStopped = 218,          // a progress hook asked to stop
    kFileBadName = 219,
    kFileDamaged = 220,          // bad tag, version or digest, damaged data
};

class VFileError : public VObject {
public:
    VFileError() = default;
    VFileError(const VFileError&) = delete;
    VFileError& operator=(const VFileError&) = delete;
    ~VFileError() override = default;

    int32_t GetSystemCode() const { return fSystemCode; }
    void SetSystemCode(int32_t code) { fSystemCode = code; }
    int32_t GetStatusCode() const { return fStatusCode; }
    void SetStatusCode(int32_t code) { fStatusCode = code; }

    // Copies the message into the value, converting as its kind requires.
    void GetMessage(VValue& out) const;
    void SetMessage(const VValue& value);
    const VText& GetMessageText() const { return fMessage; }

private:
    VText fMessage;
    int32_t fSystemCode = 0;
    int32_t fStatusCode = 0;
};

class VFileErrorStack : public VObject {
public:
    VFileErrorStack() = default;
    VFileErrorStack(const VFileErrorStack&) = delete;
    VFileErrorStack& operator=(const VFileErrorStack&) = delete;
    ~VFileErrorStack() override { Clear(); }

    // The stack takes the record (null is ignored).
    void Push(VFileError* record);
    // Appends a new record with the same codes and message; the given one stays with
    // its owner. False when the copy could not be made.
    bool PushCopy(const VFileError& record);
    int32_t GetCount() const { return int32_t(fRecords.size()); }
    // 1-based: GetAt(1) is the oldest, GetAt(GetCount()) the newest; null outside.
    // The record stays the stack's.
    VFileError* GetAt(int32_t n) const;
    // Deletes every record, newest first.
    void Clear();

private:
    std::vector<VFileError*> fRecords;
};

// The status of a system error number: ENOSPC and EDQUOT give 203, every other
// non-zero number -1. 0 gives 0.
int16_t FileStatusOfSystemError(int error);

// Called at once after a failed system call: 0 gives 0 and records nothing;
// otherwise pushes a record with the number, its status and the system's message
// on `stack` and returns the status. MapLastError reads errno.
int16_t MapSystemError(int error, VFileErrorStack& stack);
int16_t MapLastError(VFileErrorStack& stack);
