// Randomly damaged copies of a real resource file go through the reader: it must
// never crash or read out of bounds, and every refusal must carry an error.
#include "storage/CPseudoResFile.h"

#include "tests/storage/PseudoResTestSupport.h"
#include "toolbox/ByteOrder.h"

#include <gtest/gtest.h>

#include <random>

using namespace pseudotest;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

// Makes a good file, then opens damaged copies of it and asks everything of them. The counters add
// up over a test, and each test starts with its own at zero.
class PseudoResFileFuzzTest : public StorageFixture {
protected:
    // A file made through the manager: several types, names, a protected resource,
    // an entry without data and a grown map.
    std::vector<uint8_t> MakeRealFile(const std::string& name)
    {
        // Created through the manager and not by the image builder, so the bytes to be damaged are
        // those the program itself writes.
        int16_t ref = PseudoCreateResFileByPath(PathOf(name).c_str(), "BAS5"_os, "7Q06"_os);
        EXPECT_NE(ref, 0);
        std::mt19937 rng(7);
        for (int i = 0; i < 60; ++i) {
            // From 0 to 299 bytes. The fixed seed gives the same file on each run.
            std::vector<uint8_t> data(size_t(rng() % 300));
            for (auto& b : data)
                b = uint8_t(rng());
            // The types take turns while the id runs on, so \"TEST\" holds ids 1, 4, 7 and so on.
            // The name and the protection below rely on 1 and 4 being there.
            ResType type = i % 3 == 0 ? "KEYS"_os : i % 3 == 1 ? "TEST"_os : "mem!"_os;
            EXPECT_EQ(PseudoAddResource(HandleOf(data), type, int16_t(i)), noErr);
        }
        PseudoAddResource(nullptr, "NODA"_os, 1);
        const uint8_t name1[] = "\x04Main";
        PseudoSetResName("TEST"_os, 1, name1);
        PseudoProtectResource(PseudoGet1Resource("TEST"_os, 4));
        EXPECT_EQ(PseudoCloseResFile(ref, true), noErr);
        return ReadFileBytes(PathOf(name));
    }

    // Opens a damaged copy and walks everything that can be asked of it.
    void Exercise(const std::vector<uint8_t>& image, bool write)
    {
        WriteFileBytes(PathOf("fuzz.7QR"), image);
        int16_t ref = PseudoOpenResFileByPath(PathOf("fuzz.7QR").c_str());
        if (ref == 0) {
            // A fatal check leaves only this function, so the calling loops test HasFatalFailure
            // after each copy.
            ASSERT_NE(PseudoResError(), noErr) << "a refused open names its error";
            ++refused;
            return;
        }
        ++opened;
        CPseudoResFile* f = PseudoResManager()->FindFileByRefNum(ref);
        ASSERT_TRUE(f);
        // Types and resources are counted from 1, up to and including the count.
        for (int16_t t = 1; t <= f->CountTypes(); ++t) {
            ResType type = f->GetIndType(t);
            int16_t n = f->CountResources(type, true);
            for (int16_t i = 1; i <= n; ++i) {
                Handle h = f->GetIndResource(type, i);
                // Damage may make a resource unreadable; a null handle is accepted as long as an
                // error goes with it. The handle is not disposed here, unlike the copy made below.
                if (!h) {
                    EXPECT_NE(PseudoResError(), noErr);
                }
                int16_t id = 0;
                f->GetIndAttributes(type, i, &id);
                Str255 name;
                f->GetName(type, id, name);
                // The length byte of a name comes from the damaged file and must be held to 31.
                EXPECT_LE(name[0], 31);
                Handle copy = f->ReadResourceCopy(type, id, nullptr);
                if (copy)
                    TbHandleDispose(copy);
            }
        }
        // Either answer is allowed for a damaged copy, but a failure has to name its error.
        if (!f->Verify(nullptr, nullptr)) {
            EXPECT_NE(PseudoResError(), noErr);
        }
        if (Handle list = f->ListResources())
            TbHandleDispose(list);
        if (Handle dups = f->FindDuplicateIDs(nullptr, nullptr))
            TbHandleDispose(dups);
        // The results are left unchecked on purpose: a damaged file may refuse the change. What
        // matters is that adding and updating on top of bad data does not crash.
        if (write) {
            PseudoAddResource(HandleOf({1, 2, 3, 4, 5}), "NEW "_os, 1);
            PseudoUpdateResFile(ref);
        }
        PseudoCloseResFile(ref, false);
    }

    int opened = 0;
    int refused = 0;
};

// Returns a changed copy: one time in ten cut short, one in ten with a chosen 32-bit value at a
// chosen place, otherwise with one to six random bytes replaced.
std::vector<uint8_t> Damage(const std::vector<uint8_t>& good, std::mt19937& rng, uint32_t mapOffset, uint32_t mapSize)
{
    std::vector<uint8_t> b = good;
    // Values at the edges of the checks: around zero and the 64-byte block, the ends of the signed
    // and unsigned ranges, the starts of the bitmap, map and data areas, and the end of the file.
    const uint32_t interesting[] = {0, 1, 2, 63, 64, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 4160, 4672, 5696,
                                    uint32_t(b.size()), uint32_t(b.size() + 64), 0x10000000, 0x0FFFFFC0};
    switch (rng() % 10) {
    case 0: // truncated
        // The new length is between 0 and one less than the old, so the copy is really shorter and
        // may be empty.
        b.resize(size_t(rng() % b.size()));
        return b;
    case 1: { // an interesting 32-bit value somewhere meaningful
        uint32_t places[] = {4, 8, 12, 16, 20, 24, 64, 68, mapOffset, mapOffset + 2, mapOffset + 6 + 4,
                             mapOffset + 6 + 8, mapOffset + 6 + 12};
        uint32_t at = places[rng() % (sizeof places / sizeof places[0])];
        // Keeps the write inside the copy. The value goes in little-endian order even for a
        // big-endian image, where 64 would then be read as 0x40000000.
        if (at + 4 <= b.size())
            TbWriteLE32(&b[at], interesting[rng() % (sizeof interesting / sizeof interesting[0])]);
        return b;
    }
    default: { // a few random bytes, mostly in the header, page table, bitmap and map
        int flips = 1 + int(rng() % 6);
        for (int i = 0; i < flips; ++i) {
            size_t at;
            switch (rng() % 4) {
            case 0: at = rng() % 36; break;
            case 1: at = 4160 + rng() % 512; break;
            // The lower limit of 1 avoids a division by zero for an empty map.
            case 2: at = mapOffset + rng() % std::max<uint32_t>(mapSize, 1); break;
            default: at = rng() % b.size(); break;
            }
            if (at < b.size())
                b[at] = uint8_t(rng());
        }
        return b;
    }
    }
}

TEST_F(PseudoResFileFuzzTest, DamagedCopiesNeverCrashTheReader)
{
    const std::vector<uint8_t> good = MakeRealFile("real.7QR");
    const uint32_t mapOffset = TbReadLE32(&good[8]);
    const uint32_t mapSize = TbReadLE32(&good[16]);
    // The first map area is 1,024 bytes, from 4,672 to 5,695. A larger map must have moved, so the
    // damage also reaches a file whose map is not in its usual place.
    ASSERT_GT(mapSize, 1024u) << "the map grew out of its first area";
    // The good file goes first: if it were refused, the refusals that follow would prove nothing.
    Exercise(good, false);
    ASSERT_EQ(opened, 1);

    // The seed is fixed, so a failing number comes back on the next run. The copies share one
    // generator, so a single one can be repeated only after drawing those before it.
    std::mt19937 rng(20261231);
    for (int i = 0; i < 3000; ++i) {
        SCOPED_TRACE(i);
        Exercise(Damage(good, rng, mapOffset, mapSize), i % 10 == 0);
        if (HasFatalFailure())
            return;
    }
    // Both outcomes must be common, or the damage would be testing only the opening checks or only
    // files that still read well.
    EXPECT_GT(refused, 100);
    EXPECT_GT(opened, 100);
}

TEST_F(PseudoResFileFuzzTest, DamagedBigEndianCopiesNeverCrashTheReader)
{
    std::vector<ImageResource> resources;
    // Sizes run from 0 to 38 bytes in steps of two, so the first resource is empty.
    for (int i = 0; i < 20; ++i)
        resources.push_back({"KEYS"_os, int16_t(i), std::vector<uint8_t>(size_t(2 * i), uint8_t(i))});
    const std::vector<uint8_t> good = ImageBuilder(true).Build(resources);
    // The same header fields as in the other test, read here in the image's own byte order.
    const uint32_t mapOffset = TbReadBE32(&good[8]);
    const uint32_t mapSize = TbReadBE32(&good[16]);
    Exercise(good, false);
    ASSERT_EQ(opened, 1);
    std::mt19937 rng(4401);
    for (int i = 0; i < 1500; ++i) {
        SCOPED_TRACE(i);
        Exercise(Damage(good, rng, mapOffset, mapSize), i % 10 == 0);
        if (HasFatalFailure())
            return;
    }
}

} // namespace
