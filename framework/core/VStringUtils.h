// Plain byte-text functions and the conversion helpers that the string classes share:
// lengths and copies of C, Pascal and UTF-16 texts, scratch memory for conversions,
// and the conversions between a character set and UTF-16.
#pragma once

#include "framework/text/Pascal.h"  // CopyPString, CopyBytesToPString
#include "toolbox/Types.h"

#include <cstdint>

class VIntlMgr;
class VMemoryMgr;
class VString;

// Bytes before the terminating zero.
int32_t CStringLength(const char* text);
// UTF-16 units before the terminating zero.
int32_t UniCStringLength(const char16_t* text);
// Copies up to and including the terminating zero.
void CopyCString(const char* source, char* destination);
void CStringToPString(const char* source, uint8_t* destination, int32_t size);
// At most size - 1 characters and a zero byte; nothing when size <= 0.
void PStringToCString(const uint8_t* source, char* destination, int32_t size);

// The memory manager of the strings (made on first use).
VMemoryMgr* StringMemoryMgr();

// Scratch memory for a conversion: on the stack for short data, else a pointer block
// of the memory manager.
class VStringScratch {
public:
    VStringScratch() = default;
    VStringScratch(const VStringScratch&) = delete;
    VStringScratch& operator=(const VStringScratch&) = delete;
    ~VStringScratch();

    // False when the memory cannot be had.
    bool Reserve(int64_t bytes);
    void* Data() const { return fData; }

private:
    alignas(8) uint8_t fLocal[1024];
    Ptr fBlock = nullptr;
    void* fData = nullptr;
};

// Decodes count bytes in set 0 (Mac Roman), 3 (UTF-8) or any other (ANSI) into at
// most capacity units; answers the units written. complete (when given) is false when
// the decoding stopped early.
int32_t BytesToUni(const uint8_t* bytes, int32_t count, int32_t charSet, char16_t* out, int32_t capacity,
                   VIntlMgr* manager, bool* complete);
// Encodes count units into set 0, 1, 2 (the units' bytes) or 3 (UTF-8) in at most
// capacity bytes; characters the set lacks are dropped. Answers the bytes written.
int32_t UniToBytes(const char16_t* units, int32_t count, int32_t charSet, uint8_t* out, int32_t capacity,
                   VIntlMgr* manager);
// The characters of source in a set (0, 1 or 2) in scratch, with their count; false
// when the memory cannot be had.
bool CopyInSet(const VString& source, int32_t charSet, VStringScratch& scratch, int32_t& count);
