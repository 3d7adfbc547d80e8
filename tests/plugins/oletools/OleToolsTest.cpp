// The OLE tools plug-in's stored objects: a value is one only when its trailer carries
// the tag and lengths that fill the value exactly. Its areas, entered through the
// plug-in's routine, are listed from their initialisation to their end; its commands
// do nothing for an area it does not list.
#include "plugins/oletools/OleTools.h"

#include "plugins/gateway/SevenQPluginApi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Appends the low byte first, so the tag 0x4F4C457E is stored as 7E 45 4C 4F.
void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}

// Parts of these sizes, then the trailer with `tag` and lengths shifted by `skew`.
std::vector<uint8_t> Stored(uint32_t picture, uint32_t storage, uint32_t record, uint32_t bits, uint32_t kind,
                            uint32_t tag = 0x4F4C457Eu, int32_t skew = 0)
{
    // The parts are plain filler, since only their total length matters. Six 32-bit fields and six
    // closing bytes make a trailer of 30 bytes, so Stored(40, 100, 16, 8, 1) is 164 + 30 = 194
    // bytes long.
    std::vector<uint8_t> v(size_t(picture) + storage + record + bits, 0xAB);
    // Only the stated picture length is skewed, while the bytes in front stay as they are: a skew
    // of 1 states 41 for 40 bytes present.
    Put32(v, uint32_t(int64_t(picture) + skew));
    Put32(v, storage);
    Put32(v, record);
    Put32(v, bits);
    Put32(v, kind);
    Put32(v, tag);
    v.insert(v.end(), 6, 0);
    return v;
}

TEST(OleToolsTest, AStoredObjectIsRecognisedOnlyWithItsTagAndExactLengths)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> value;
        bool object;
    };
    // The parts take 10 + 20 = 30 bytes, so the trailer starts at offset 30 with the picture
    // length, and the storage length follows at 34.
    std::vector<uint8_t> huge = Stored(10, 20, 0, 0, 1);
    // Lengths that wrap round 32 bits to the right total must not pass.
    std::memcpy(huge.data() + 30, "\xF6\xFF\xFF\xFF", 4);
    // The lengths now read 0xFFFFFFF6 and 40. Their true sum is 2^32 + 30, which a 32-bit sum
    // would cut to the 30 bytes really present.
    std::memcpy(huge.data() + 34, "\x28\x00\x00\x00", 4);
    const Case cases[] = {
        { "picture, storage and icon", Stored(40, 100, 16, 8, 1), true },
        { "a static object", Stored(40, 100, 0, 0, 2), true },
        { "the trailer alone", Stored(0, 0, 0, 0, 1), false },
        { "no tag", Stored(40, 100, 0, 0, 1, 0x12345678u), false },
        { "a length too long", Stored(40, 100, 0, 0, 1, 0x4F4C457Eu, 1), false },
        { "a length too short", Stored(40, 100, 0, 0, 1, 0x4F4C457Eu, -1), false },
        { "lengths wrapping round", huge, false },
        { "thirty bytes", std::vector<uint8_t>(30, 0), false },
        { "empty", {}, false },
    };
    for (const Case& c : cases) {
        OleStoredObject parts;
        EXPECT_EQ(ReadOleStoredObject(c.value.data(), c.value.size(), parts), c.object) << c.what;
    }
    OleStoredObject parts;
    // Four different lengths, so that two fields read in each other's place would show.
    const std::vector<uint8_t> v = Stored(40, 100, 16, 8, 2);
    ASSERT_TRUE(ReadOleStoredObject(v.data(), v.size(), parts));
    EXPECT_EQ(parts.pictureLength, 40u);
    EXPECT_EQ(parts.storageLength, 100u);
    EXPECT_EQ(parts.metafileRecordLength, 16u);
    EXPECT_EQ(parts.metafileBitsLength, 8u);
    EXPECT_EQ(parts.kind, 2u);
}

// The parameter block of one area call. It holds pointers to its own members, so a copy would
// still point into the object it was copied from. The fifth parameter stays null.
struct AreaCall {
    SqAreaEvent event {};
    int16_t rect[4] { 10, 10, 60, 200 };
    // A Pascal string: the length byte 4, then the four characters.
    uint8_t name[32] = { 4, 'v', 'O', 'l', 'e' };
    int32_t result = 0;
    void* params[5] {};
    SqRoutineCall call {};

    AreaCall()
    {
        params[0] = &event;
        params[1] = rect;
        params[2] = name;
        // The area's reference lives in `result`, reached both as the fourth parameter and as the
        // call's result. It is kept between calls, which lets a later event refer to the area made
        // by the first.
        params[3] = &result;
        call.count = 5;
        call.params = params;
        call.result = &result;
    }
    int32_t Send(int16_t what)
    {
        // Cleared each time so that the message returned cannot be one left by the event before.
        event = {};
        event.what = what;
        OleToolsPluginMain(1, &call, nullptr, nullptr);
        return event.message;
    }
};

TEST(OleToolsTest, AreasAreListedWhileTheyLiveAndCommandsNeedAListedArea)
{
    OleToolsPluginMain(-1, nullptr, nullptr, nullptr);
    AreaCall a, b;
    a.Send(kSqAreaInit);
    b.Send(kSqAreaInit);
    EXPECT_EQ(OleToolsAreaCount(), 2u);
    EXPECT_NE(a.result, 0);
    EXPECT_NE(a.result, b.result) << "each area its own reference";
    EXPECT_EQ(a.Send(kSqAreaCanFocus), 101);
    EXPECT_EQ(a.Send(71), 112) << "an event the areas do not know";

    // The outputs start at -1 and the answer at -7, so a zero seen afterwards was written by the
    // plug-in and is not a leftover.
    auto command = [](int32_t selector, int32_t reference) {
        int32_t area = reference, out1 = -1, out2 = -1, answer = -7;
        void* params[3] { &area, &out1, &out2 };
        SqRoutineCall call { 3, params, &answer };
        OleToolsPluginMain(selector, &call, nullptr, &answer);
        return std::make_pair(answer, out1);
    };
    EXPECT_EQ(command(2, a.result).first, kOleNotAvailable) << "no object can be made here";
    EXPECT_EQ(command(2, 999).first, 0) << "an area not listed: nothing";
    EXPECT_EQ(command(6, a.result).second, 0) << "no object, no extent";

    // Ending one area clears its own reference and must leave the other listed and usable.
    a.Send(kSqAreaDeinit);
    EXPECT_EQ(a.result, 0);
    EXPECT_EQ(OleToolsAreaCount(), 1u);
    EXPECT_EQ(command(2, b.result).first, kOleNotAvailable);
    b.Send(kSqAreaDeinit);
    EXPECT_EQ(OleToolsAreaCount(), 0u);
    OleToolsPluginMain(-2, nullptr, nullptr, nullptr);
}

} // namespace
