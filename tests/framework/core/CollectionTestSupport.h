// Test helpers for the containers and the object stream: a fixture that makes the
// memory manager and restores the arena budget, an object stream over a byte vector
// (the stream class proper is abstract), and objects that count themselves.
#pragma once

#include "framework/core/VMemoryMgr.h"
#include "framework/core/VStreamVIT.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace collectiontest {

class MemoryFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        fMadeGlobal = gMemoryMgr == nullptr;
        CreateMemoryMgr();
    }
    void TearDown() override
    {
        TbArenaSetBudget(0);
        if (fMadeGlobal)
            DestroyMemoryMgr();
    }
    // Leaves only `spare` bytes under the arena's budget.
    static void LeaveSpare(uint64_t spare) { TbArenaSetBudget(TbArenaBytesInUse() + spare); }

private:
    bool fMadeGlobal = false;
};

// Reads from the front, writes at the end. A read past the end delivers what is
// left and answers -39.
class MemoryStreamVIT : public VStreamVIT {
public:
    MemoryStreamVIT() = default;
    explicit MemoryStreamVIT(std::vector<uint8_t> bytes) : fBytes(std::move(bytes)) { }

    int32_t GetBytes(void* destination, int32_t length) override
    {
        size_t left = fBytes.size() - fRead;
        size_t n = std::min(left, size_t(length));
        if (n > 0)
            std::memcpy(destination, fBytes.data() + fRead, n);
        fRead += n;
        return n < size_t(length) ? eofErr : 0;
    }
    int32_t PutBytes(const void* source, int32_t length) override
    {
        const auto* p = static_cast<const uint8_t*>(source);
        fBytes.insert(fBytes.end(), p, p + length);
        return 0;
    }
    int32_t GetBytesLeft() override { return int32_t(fBytes.size() - fRead); }

    const std::vector<uint8_t>& Bytes() const { return fBytes; }

private:
    std::vector<uint8_t> fBytes;
    size_t fRead = 0;
};

// A streamable object that counts the live ones and streams one long.
class Counted : public VStreamableObject {
public:
    explicit Counted(int32_t value = 0) : fValue(value) { ++sLive; }
    ~Counted() override { --sLive; }
    int32_t ReadFrom(VStreamVIT* stream, int32_t) override { return stream->GetLong(&fValue); }
    int32_t WriteTo(VStreamVIT* stream) override { return stream->PutLong(fValue); }

    int32_t fValue;
    static inline int sLive = 0;
};

}  // namespace collectiontest
