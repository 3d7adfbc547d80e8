// The small file layer under the own resource files: one open file read and written at
// byte offsets, with the toolbox layer's error codes. Reads never extend a file; a
// write past the end extends it (the gap reads as zero bytes).
//
// Writability is found by opening for writing, never by writing a byte back.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>

class PseudoFileIO {
public:
    PseudoFileIO() = default;
    ~PseudoFileIO() { Close(); }
    PseudoFileIO(const PseudoFileIO&) = delete;
    PseudoFileIO& operator=(const PseudoFileIO&) = delete;

    // Opens an existing file: for reading and writing unless readOnly is asked or the
    // file cannot be opened for writing (then for reading). -43 when it is missing.
    OSErr Open(const std::string& path, bool readOnly);
    // Creates a new file (never replaces one), mode 0644 less the umask: -48 when the
    // name exists.
    OSErr Create(const std::string& path);
    void Close();

    bool IsOpen() const { return fFd >= 0; }
    bool IsWritable() const { return fWritable; }

    // Exactly `length` bytes at `offset`; fewer available gives -39 (end of file).
    OSErr Read(int64_t offset, void* buffer, int32_t length);
    OSErr Write(int64_t offset, const void* buffer, int32_t length);
    // The physical size, -1 when it cannot be read.
    int64_t PhysicalSize() const;
    OSErr Flush();

private:
    int fFd = -1;
    bool fWritable = false;
};

// Test seam: asked before every write; a non-zero answer fails that write with it.
using PseudoWriteFault = std::function<OSErr(int64_t offset, int32_t length)>;
void SetPseudoWriteFault(PseudoWriteFault fault);
