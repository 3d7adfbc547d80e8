// Shared by the stream tests: a fixture that makes the process's memory manager
// when no other suite has, and small byte helpers.
#pragma once

#include "framework/core/VMemoryMgr.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

class WithMemoryMgr : public ::testing::Test {
protected:
    void SetUp() override
    {
        fMadeGlobal = gMemoryMgr == nullptr;
        CreateMemoryMgr();
        ASSERT_NE(gMemoryMgr, nullptr);
    }
    void TearDown() override
    {
        for (Handle h : fHandles)
            gMemoryMgr->DisposeHandle(h);
        if (fMadeGlobal)
            DestroyMemoryMgr();
    }

    // A handle holding the bytes, disposed after the test.
    Handle HandleOf(const std::vector<uint8_t>& bytes)
    {
        Handle h = gMemoryMgr->NewHandleFromBytes(bytes.data(), int32_t(bytes.size()));
        fHandles.push_back(h);
        return h;
    }
    Handle Track(Handle h)
    {
        fHandles.push_back(h);
        return h;
    }
    static std::vector<uint8_t> BytesOf(Handle h)
    {
        uint32_t size = gMemoryMgr->GetHandleSize(h);
        std::vector<uint8_t> bytes(size);
        if (size > 0)
            std::memcpy(bytes.data(), *h, size);
        return bytes;
    }

private:
    bool fMadeGlobal = false;
    std::vector<Handle> fHandles;
};
