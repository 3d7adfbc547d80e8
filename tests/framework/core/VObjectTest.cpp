/*
 * Checks what the VObject base gives its derived classes: a logged warning when default copying,
 * assigning or comparing is used, refusals from the stream operations, and a test of addresses
 * against the framework heap. DebugLog stands in as the debug sink while it lives, so a test
 * declares it before the objects whose messages it counts. The reference counting tests use
 * Counted, whose destructor adds to a counter outside the object, so a deletion can still be seen
 * once the object is gone.
 */
#include "framework/core/VObject.h"

#include "framework/core/VFrameworkHeap.h"
#include "toolbox/Debug.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Collects what reaches the debug log while it lives.
class DebugLog {
public:
    // Setting a sink answers the one it replaces, which the destructor puts back so that later
    // tests don't write into a dead log.
    DebugLog() { fPrevious = TbDebugMessageSetSink(&DebugLog::Receive, this); }
    ~DebugLog() { TbDebugMessageSetSink(fPrevious, nullptr); }

    std::vector<std::string> messages;

private:
    static void Receive(const unsigned char* bytes, int32_t length, void* context)
    {
        // The message is taken by its length; no closing NUL is relied on.
        static_cast<DebugLog*>(context)->messages.emplace_back(reinterpret_cast<const char*>(bytes), size_t(length));
    }
    TbDebugSink fPrevious;
};

class Plain : public VObject {
public:
    int value = 0;
};

TEST(VObject, DefaultCopyAssignmentAndEqualityReport)
{
    DebugLog log;
    Plain a;
    a.value = 7;
    Plain b(a);
    EXPECT_EQ(b.value, 7);
    Plain c;
    c = a;
    EXPECT_EQ(c.value, 7);
    // The inherited operator compares nothing: it reports and answers false, even for an object
    // and itself.
    EXPECT_FALSE(a == a);

    const std::string tail = "\nPlease fix this situation as soon as possible";
    ASSERT_EQ(log.messages.size(), 3u);
    EXPECT_EQ(log.messages[0], "Warning !!!\nUse of default copy construcutor" + tail);
    EXPECT_EQ(log.messages[1], "Warning !!!\nUse of default = operator" + tail);
    EXPECT_EQ(log.messages[2], "Warning !!!\nUse of default == operator" + tail);
    // "Warning !!!" fills indexes 0 to 10, so index 11 is the first line break.
    EXPECT_EQ(log.messages[0][11], char(10)) << "lines break with byte 10";
}

TEST(VObject, ConstructionAloneReportsNothing)
{
    DebugLog log;
    Plain a;
    Plain* p = new Plain;
    delete p;
    EXPECT_TRUE(log.messages.empty());
}

TEST(VObject, BaseOperationsAnswerNotSupported)
{
    Plain object;
    EXPECT_EQ(object.ReadFromStream(nullptr, 0), -2);
    EXPECT_EQ(object.WriteToStream(nullptr, 0), -2);
    // Starts at 99 so that the zero below must have been written by QueryInfo.
    int32_t info = 99;
    EXPECT_EQ(object.QueryInfo(5, &info), 1);
    EXPECT_EQ(info, 0);

    VStreamableObject streamable;
    EXPECT_EQ(streamable.ReadFrom(nullptr, 0), 0);
    EXPECT_EQ(streamable.WriteTo(nullptr), 0);
}

TEST(VObject, IsValidObjectAsksTheFrameworkHeap)
{
    // The process's heap is set aside so the test can run without one and then with its own; it
    // must be put back at the end.
    VFrameworkHeap* saved = std::exchange(gFrameworkHeap, nullptr);
    int local = 0;
    EXPECT_FALSE(VObject::IsValidObject(&local)) << "no heap";
    CreateFrameworkHeap();
    void* body = gFrameworkHeap->Allocate(24);
    EXPECT_TRUE(VObject::IsValidObject(body));
    // Only the start of a block counts: an address 8 bytes into a live one is refused.
    EXPECT_FALSE(VObject::IsValidObject(static_cast<char*>(body) + 8));
    gFrameworkHeap->Free(body);
    EXPECT_FALSE(VObject::IsValidObject(body));
    Plain* object = new Plain;
    EXPECT_FALSE(VObject::IsValidObject(object)) << "objects live in the run-time allocator's memory";
    delete object;
    DestroyFrameworkHeap();
    gFrameworkHeap = saved;
}

class Counted : public VObject, public IRefCountable {
public:
    explicit Counted(int* destroyed) : fDestroyed(destroyed) { }
    ~Counted() override
    {
        // A retain and release inside the destructor must not delete again.
        Retain();
        Release();
        ++*fDestroyed;
    }

private:
    int* fDestroyed;
};

TEST(IRefCountable, ReleaseDeletesAtTheLastOwner)
{
    int destroyed = 0;
    auto* object = new Counted(&destroyed);
    EXPECT_EQ(object->GetRefCount(), 1);
    EXPECT_EQ(object->Retain(), 2);
    EXPECT_EQ(object->Release(), 1);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(object->Release(), 0);
    EXPECT_EQ(destroyed, 1);
}

TEST(IRefCountable, CopyStartsWithOneOwner)
{
    int destroyed = 0;
    Counted a(&destroyed);
    a.Retain();
    Counted* copy = new Counted(a);
    EXPECT_EQ(copy->GetRefCount(), 1);
    EXPECT_EQ(copy->Release(), 0);
    EXPECT_EQ(destroyed, 1);
    // Brings the count back from 2 to 1. One more release would reach zero and delete an object
    // that lives on the stack.
    a.Release();
}

}  // namespace
