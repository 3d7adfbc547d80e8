// Objects loaded from and saved into memory through their own stream operations.
#include "framework/core/VObjectMemory.h"

#include "framework/files/VStream.h"
#include "tests/framework/files/StreamTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Three longs, big-endian; reading stops with `failWith` when it is set.
class Triple : public VObject {
public:
    // Sets the byte order on the stream before the first long, so the bytes mean the same on any
    // machine. All three longs are read even when failWith is set.
    int32_t ReadFromStream(VStream* stream, int32_t param) override
    {
        lastParam = param;
        stream->SetByteOrders(1, 2);
        for (int32_t& v : values)
            v = stream->GetLong();
        // The object's own status wins over the stream's, which lets a test tell the two apart.
        if (failWith != 0)
            return failWith;
        return stream->GetError();
    }
    int32_t WriteToStream(VStream* stream, int32_t param) override
    {
        lastParam = param;
        stream->SetByteOrders(1, 2);
        for (int32_t v : values)
            stream->PutLong(v);
        return stream->GetError();
    }

    int32_t values[3] = {0, 0, 0};
    int32_t failWith = 0;
    int32_t lastParam = 0;
};

class ObjectMemory : public WithMemoryMgr { };

TEST_F(ObjectMemory, SaveLeavesTheHandleAtTheBytesWritten)
{
    // The handle starts far larger than the 12 bytes the object writes, so the comparison below
    // also shows that saving cuts it down and leaves no 0xCC behind.
    Handle h = HandleOf(Bytes(1000, 0xCC));
    Triple saved;
    saved.values[0] = 1;
    saved.values[1] = -1;
    saved.values[2] = 0x01020304;
    EXPECT_EQ(SaveObjectToHandle(saved, h, 42), 0);
    EXPECT_EQ(saved.lastParam, 42);
    // Four bytes for each long: 1 ends in a lone 1, -1 is four 0xFF, and 0x01020304 shows the high
    // byte going first.
    EXPECT_EQ(BytesOf(h), (Bytes{0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}));
    EXPECT_FALSE(gMemoryMgr->IsHandleLocked(h));

    Triple loaded;
    EXPECT_EQ(LoadObjectFromHandle(loaded, h, 7), 0);
    EXPECT_EQ(loaded.lastParam, 7);
    EXPECT_EQ(loaded.values[2], 0x01020304);

    Bytes bytes = BytesOf(h);
    Triple fromPtr;
    EXPECT_EQ(LoadObjectFromPtr(fromPtr, bytes.data(), int32_t(bytes.size()), 0), 0);
    EXPECT_EQ(fromPtr.values[1], -1);
}

TEST_F(ObjectMemory, TheReadsStatusComesFirst)
{
    const Bytes bytes = {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3};
    Handle h = HandleOf(bytes);
    Triple failing;
    failing.failWith = 7;
    EXPECT_EQ(LoadObjectFromHandle(failing, h, 0), 7);
    // All 12 bytes are there and the stream has no error of its own, so 7 can only be the object's
    // answer.
    EXPECT_EQ(LoadObjectFromPtr(failing, bytes.data(), 12, 0), 7);

    // Too few bytes: the read's own status, the end of data.
    Triple shortRead;
    // Six bytes hold one whole long and half of the next. The first value is already stored when
    // the stream runs out, so a failed load can leave an object partly changed.
    EXPECT_EQ(LoadObjectFromPtr(shortRead, bytes.data(), 6, 0), 200);
    EXPECT_EQ(shortRead.values[0], 1);
}

TEST_F(ObjectMemory, ABaseObjectHasNoMemoryForm)
{
    VObject plain;
    Handle h = HandleOf({1, 2, 3});
    EXPECT_EQ(LoadObjectFromHandle(plain, h, 0), kObjectNotStreamable);
    EXPECT_EQ(LoadObjectFromPtr(plain, "abc", 3, 0), kObjectNotStreamable);
    EXPECT_EQ(SaveObjectToHandle(plain, h, 0), kObjectNotStreamable);
}

TEST_F(ObjectMemory, NoHandleFailsToOpen)
{
    Triple object;
    EXPECT_EQ(LoadObjectFromHandle(object, nullptr, 0), 208);
    EXPECT_EQ(SaveObjectToHandle(object, nullptr, 0), 208);
    Handle locked = HandleOf({1});
    gMemoryMgr->LockHandle(locked);
    // A locked handle is refused with a status of its own, 204, distinct from the 208 for no
    // handle.
    EXPECT_EQ(SaveObjectToHandle(object, locked, 0), 204);
    gMemoryMgr->UnlockHandle(locked);
}

}  // namespace
