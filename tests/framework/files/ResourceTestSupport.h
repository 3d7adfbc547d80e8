// Shared by the resource-file tests: resource bodies and a fixture that gives each
// test a memory manager, a temporary folder and a clean toolbox resource chain.
#pragma once

#include "framework/core/VMemoryMgr.h"
#include "framework/core/VString.h"
#include "toolbox/Resources.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// A 'STR#' body: the big-endian count, then the items as Pascal strings. A count
// given apart from the items makes a damaged body.
inline std::vector<uint8_t> StringListBody(const std::vector<std::string>& items, int32_t count = -1)
{
    if (count < 0)
        count = int32_t(items.size());
    std::vector<uint8_t> body{uint8_t(count >> 8), uint8_t(count & 0xFF)};
    for (const std::string& item : items) {
        body.push_back(uint8_t(item.size()));
        body.insert(body.end(), item.begin(), item.end());
    }
    return body;
}

inline std::vector<uint8_t> PStringBody(const std::string& text)
{
    std::vector<uint8_t> body{uint8_t(text.size())};
    body.insert(body.end(), text.begin(), text.end());
    return body;
}

// The text of a string as ANSI bytes.
inline std::string TextOf(const VString& s)
{
    char buffer[1024];
    s.ToCString(buffer, int32_t(sizeof buffer), kCharSetAnsi);
    return buffer;
}

// A Pascal string for the calls that take one.
struct PStr {
    uint8_t bytes[256];
    explicit PStr(const std::string& s)
    {
        bytes[0] = uint8_t(s.size());
        std::memcpy(bytes + 1, s.data(), s.size());
    }
    operator ConstStringPtr() const { return bytes; }
};

class ResourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fMadeMemoryMgr = gMemoryMgr == nullptr;
        CreateMemoryMgr();
        ASSERT_NE(gMemoryMgr, nullptr);
        TbResLoadSet(true);
    }
    void TearDown() override
    {
        TbResFileCloseAll();
        for (Handle h : fHandles)
            gMemoryMgr->DisposeHandle(h);
        if (fMadeMemoryMgr)
            DestroyMemoryMgr();
    }
    Handle Track(Handle h)
    {
        fHandles.push_back(h);
        return h;
    }
    Handle HandleOf(const std::vector<uint8_t>& bytes)
    {
        return Track(gMemoryMgr->NewHandleFromBytes(bytes.data(), int32_t(bytes.size())));
    }
    static std::vector<uint8_t> BytesOf(Handle h)
    {
        if (h == nullptr || *h == nullptr)
            return {};
        const uint32_t size = gMemoryMgr->GetHandleSize(h);
        return std::vector<uint8_t>(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + size);
    }
    std::string PathOf(const std::string& name) const { return (fDir / name).string(); }

    testsupport::TempDir fDir;

private:
    bool fMadeMemoryMgr = false;
    std::vector<Handle> fHandles;
};
