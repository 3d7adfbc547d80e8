// PosixFileAccess, a VFileAccess over a path of the local file system, through file
// descriptors. Files open existing only, close-on-exec; share modes and locks are
// the file class's business, not this one's. System errors go through MapLastError.
#pragma once

#include "framework/files/FileAccess.h"

#include <string>

class PosixFileAccess : public VFileAccess {
public:
    explicit PosixFileAccess(std::string path) : fPath(std::move(path)) { }
    ~PosixFileAccess() override;

    int16_t GetState() override;
    int16_t Open(int16_t permission, uint8_t option) override;
    int16_t Close(bool complain) override;
    int16_t ReadAt(int32_t position, void* destination, int32_t* count) override;
    int16_t WriteAt(int32_t position, const void* source, int32_t count) override;
    int32_t GetSize() override;
    int16_t SetSize(int32_t size) override;
    int16_t Flush() override;
    int16_t AttachStream(VFileStream* stream) override;
    VFileStream* GetAttachedStream() override { return fStream; }
    VFileErrorStack& GetErrorStack() override { return fErrors; }

    const std::string& GetPath() const { return fPath; }

private:
    int16_t OpenWith(int16_t permission);
    // The status of the system call that just failed (-1 when errno says nothing).
    int16_t Failed();
    bool IsWritable() const { return fState >= kFileStateWrite; }

    std::string fPath;
    int fFd = -1;
    int16_t fState = kFileStateUnresolved;
    VFileStream* fStream = nullptr;
    VFileErrorStack fErrors;
};
