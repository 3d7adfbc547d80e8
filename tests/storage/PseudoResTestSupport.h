// Shared by the storage tests: a fixture that starts the resource manager with the
// shipped templates and a fixed clock, and a builder of resource-file images written
// byte by byte, independently of the code under test, in either byte order.
#pragma once

#include "framework/core/VMemoryMgr.h"
#include "storage/ByteSwapTemplates.h"
#include "storage/PseudoFileIO.h"
#include "storage/PseudoResources.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace pseudotest {

constexpr uint32_t kFixedClock = 3900000000u;

// The templates as the build installs them beside the program's resources.
inline std::string ShippedTemplates() { return std::string(SEVENQ_SHARE_DIR) + "/7Q Extensions/ByteSwap.txt"; }

class StorageFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateMemoryMgr(); // the id and type lists are framework arrays
        InitPseudoResManager();
        SetPseudoResClock([] { return kFixedClock; });
        UnloadByteSwapTemplates();
        ASSERT_EQ(LoadByteSwapTemplatesFrom(ShippedTemplates()), noErr);
        SetPseudoOpenConfirm([] { return true; });
    }
    void TearDown() override
    {
        SetPseudoWriteFault({});
        DisposePseudoResManager();
        SetPseudoResClock({});
        SetPseudoOpenConfirm({});
        UnloadByteSwapTemplates();
    }
    std::string PathOf(const std::string& name) const { return (dir / name).string(); }

    testsupport::TempDir dir;
};

inline Handle HandleOf(const std::vector<uint8_t>& bytes)
{
    Handle h = TbHandleNew(int32_t(bytes.size()));
    if (h && !bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

inline std::vector<uint8_t> BytesOf(Handle h)
{
    if (!h)
        return {};
    return std::vector<uint8_t>(*h, *h + TbHandleGetSize(h));
}

// A resource-file image built from its parts.
struct ImageResource {
    ResType type;
    int16_t id;
    std::vector<uint8_t> data; // as stored (already in the file's order)
    uint16_t attributes = 0;
    uint32_t time = 1000;
    bool noData = false;       // an entry without a run (size 0, offset 0)
};

class ImageBuilder {
public:
    explicit ImageBuilder(bool bigEndian) : fBig(bigEndian) {}

    void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) const
    {
        if (fBig) {
            b[at] = uint8_t(v >> 8);
            b[at + 1] = uint8_t(v);
        } else {
            b[at] = uint8_t(v);
            b[at + 1] = uint8_t(v >> 8);
        }
    }
    void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) const
    {
        for (int i = 0; i < 4; ++i)
            b[at + size_t(i)] = uint8_t(v >> (fBig ? 24 - 8 * i : 8 * i));
    }

    // Lays the resources out after the new file's 89 blocks, the map at 4,672 (in a
    // bigger area after the data when it does not fit in 1,024 bytes).
    std::vector<uint8_t> Build(const std::vector<ImageResource>& resources, uint32_t flags = 0) const
    {
        std::vector<ResType> order;
        for (const auto& r : resources) {
            bool seen = false;
            for (ResType t : order)
                seen = seen || t == r.type;
            if (!seen)
                order.push_back(r.type);
        }
        uint32_t mapSize = 2;
        for (ResType t : order) {
            mapSize += 6;
            for (const auto& r : resources)
                mapSize += r.type == t ? 20 : 0;
        }
        uint32_t end = 5696;
        std::vector<uint32_t> offsets;
        for (const auto& r : resources) {
            offsets.push_back(r.noData ? 0 : end);
            if (!r.noData)
                end += uint32_t((r.data.size() + 8 + 63) / 64 * 64);
        }
        uint32_t mapOffset = 4672;
        uint32_t mapArea = 1024;
        if (mapSize > 1024) {
            mapOffset = end;
            mapArea = (mapSize + 1023) / 1024 * 1024;
            end += mapArea;
        }
        // Bitmap pages beyond the first go after everything else.
        std::vector<uint32_t> pages = {4160};
        while (uint64_t(end) > uint64_t(pages.size()) * 262144) {
            pages.push_back(end);
            end += 512;
        }
        std::vector<uint8_t> b(end, 0);
        b[0] = 0x44;
        b[1] = 0x44;
        b[2] = 0x55;
        b[3] = 0x58;
        if (!fBig)
            std::swap(b[0], b[3]), std::swap(b[1], b[2]);
        Put32(b, 4, end);
        Put32(b, 8, mapOffset);
        Put32(b, 12, 64);
        Put32(b, 16, mapSize);
        Put32(b, 20, flags);
        Put32(b, 24, 0x4D676963);
        for (size_t p = 0; p < pages.size(); ++p)
            Put32(b, 64 + 4 * p, pages[p]);
        // Everything up to the end is in use: the new file's areas, the runs, the map.
        for (uint32_t block = 0; block < end / 64; ++block)
            b[pages[block / 4096] + (block % 4096) / 8] |= uint8_t(1u << (block % 8));
        size_t at = mapOffset;
        Put16(b, at, uint16_t(order.size()));
        at += 2;
        for (ResType t : order) {
            uint16_t n = 0;
            for (const auto& r : resources)
                n += r.type == t ? 1 : 0;
            Put16(b, at, n);
            Put32(b, at + 2, t);
            at += 6;
            for (size_t i = 0; i < resources.size(); ++i) {
                const auto& r = resources[i];
                if (r.type != t)
                    continue;
                Put32(b, at + 4, offsets[i]);
                Put32(b, at + 8, r.noData ? 0 : uint32_t(r.data.size() + 8));
                Put16(b, at + 12, r.attributes);
                Put16(b, at + 14, uint16_t(r.id));
                Put32(b, at + 16, r.time);
                at += 20;
                if (!r.noData) {
                    Put16(b, offsets[i], 0x4446);
                    Put32(b, offsets[i] + 2, r.type);
                    Put16(b, offsets[i] + 6, uint16_t(r.id));
                    if (!r.data.empty())
                        std::memcpy(&b[offsets[i] + 8], r.data.data(), r.data.size());
                }
            }
        }
        return b;
    }

private:
    bool fBig;
};

} // namespace pseudotest
