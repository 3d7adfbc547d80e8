// Resource listeners and their per-process queues across real processes of the
// scheduler; the handle registry; the number arrays sorted by the names they stand for.
#include "language/code/ResourceListeners.h"

#include "app/ProcessGlobals.h"
#include "app/ProcessTable.h"
#include "framework/core/VMemoryMgr.h"
#include "language/services/MethodCodeServices.h"
#include "tests/app/SchedulerFixture.h"
#include "tests/language/code/MethodTextFixture.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

std::map<int16_t, std::vector<std::function<void()>>>& Scripts()
{
    static std::map<int16_t, std::vector<std::function<void()>>> scripts;
    return scripts;
}

void RunScript()
{
    const int16_t me = CurrentProcessNumber();
    for (size_t step = 0;; ++step) {
        auto& steps = Scripts()[me];
        if (step < steps.size())
            steps[step]();
        YieldProcess();
    }
}

struct Heard {
    int16_t process;
    uint32_t a, b, c;
};
std::vector<Heard> gHeard;

void Listener(uint32_t a, uint32_t b, uint32_t c) { gHeard.push_back({CurrentProcessNumber(), a, b, c}); }
void OtherListener(uint32_t, uint32_t, uint32_t) {}
// Posts a follow-up to its own process while it is being delivered.
void Chaining(uint32_t a, uint32_t b, uint32_t c)
{
    Listener(a, b, c);
    if (b < 3)
        PostResourceMessage(CurrentProcessNumber(), Chaining, b + 1, c);
}

class ResourceListenersTest : public schedtest::SchedulerFixture {
protected:
    void SetUp() override
    {
        SchedulerFixture::SetUp();
        CreateMemoryMgr();
        Scripts().clear();
        gHeard.clear();
        InstallProcessGlobals();
        StartResourceListeners();
        ResourceListeners().RemoveAll();
    }
    void TearDown() override
    {
        ResourceListeners().RemoveAll();
        for (int16_t n = 1; n <= ProcessCount(); ++n)
            RemoveResourceListenersOf(n);
        FreeAllProcessGlobals();
        ClearProcessGlobalSlots();
        SchedulerFixture::TearDown();
    }
    int16_t Spawn(std::vector<std::function<void()>> steps)
    {
        const int16_t n = int16_t(ProcessCount() + 1);
        Scripts()[n] = std::move(steps);
        const int16_t made = NewProcess(RunScript, 1, 0, true);
        EXPECT_EQ(made, n);
        return made;
    }
    void RunSlices(int n)
    {
        for (int i = 0; i < n; ++i)
            YieldProcess();
    }
};

TEST_F(ResourceListenersTest, ListenersBelongToTheLastProcessThatAddedThem)
{
    const int16_t a = Spawn({[] { AddResourceListener(7, Listener); }, [] { AddResourceListener(8, Listener); }});
    const int16_t b = Spawn({[] { AddResourceListener(7, Listener); }, [] { AddResourceListener(7, OtherListener); }});
    RunSlices(4);
    VResListenerArray& l = ResourceListeners();
    ASSERT_EQ(3, l.GetCount());
    EXPECT_EQ(b, l.At(0).process) << "one entry, owned by the second process";
    EXPECT_EQ(7u, l.At(0).key);
    EXPECT_EQ(a, l.At(1).process);
    EXPECT_EQ(OtherListener, l.At(2).callback);

    RemoveResourceListener(7, OtherListener);
    RemoveResourceListener(7, OtherListener);
    EXPECT_EQ(2, l.GetCount());

    // The end of a process takes its listeners and its queue with it.
    PostResourceMessage(a, Listener, 1, 2);
    ASSERT_NE(nullptr, ProcessResourceMessages(a));
    KillProcessEntry(a);
    ASSERT_EQ(1, l.GetCount());
    EXPECT_EQ(b, l.At(0).process);
    EXPECT_EQ(nullptr, ProcessResourceMessages(a));
    EXPECT_TRUE(gHeard.empty());
}

TEST_F(ResourceListenersTest, MessagesRunInTheProcessTheyWerePostedTo)
{
    bool delivering = false;
    const std::function<void()> deliver = [&] {
        if (delivering)
            DeliverResourceMessages();
    };
    const int16_t a = Spawn(std::vector<std::function<void()>>(10, deliver));
    const int16_t b = Spawn({[] {}});
    RunSlices(1);
    PostResourceMessage(a, Listener, 42, 0x00050009);
    PostResourceMessage(a, Chaining, 1, 0x00010000);
    // Dropped: the main fiber's 0, a number past the table, a free entry.
    PostResourceMessage(0, Listener, 1, 1);
    PostResourceMessage(int16_t(ProcessCount() + 1), Listener, 1, 1);
    KillProcessEntry(b);
    PostResourceMessage(b, Listener, 1, 1);
    EXPECT_EQ(nullptr, ProcessResourceMessages(0));
    EXPECT_EQ(nullptr, ProcessResourceMessages(b));
    ASSERT_EQ(2, ProcessResourceMessages(a)->GetCount());

    DeliverResourceMessages();  // the main fiber has no queue: nothing runs here
    EXPECT_TRUE(gHeard.empty());
    delivering = true;
    RunSlices(2);
    ASSERT_EQ(4u, gHeard.size());
    EXPECT_EQ(a, gHeard[0].process);
    EXPECT_EQ(5u, gHeard[0].a) << "the high half of the message value";
    EXPECT_EQ(42u, gHeard[0].b);
    EXPECT_EQ(0x00050009u, gHeard[0].c);
    for (uint32_t i = 1; i <= 3; ++i)
        EXPECT_EQ(i, gHeard[i].b) << "posted while delivering, delivered in the same round";
    EXPECT_EQ(0, ProcessResourceMessages(a)->GetCount());
}

TEST(HandleRegistryTest, HandlesKeepTheirFirstNumber)
{
    CreateMemoryMgr();
    AHandleRegistrator r;
    std::vector<Handle> h;
    for (int i = 0; i < 5; ++i)
        h.push_back(TbHandleNew(4));
    const int32_t first = r.Register(3, h[2]);
    EXPECT_EQ(first, r.Register(9, h[2]));
    r.Register(4, h[0]);
    r.Register(3, h[4]);
    int16_t number = 0;
    EXPECT_EQ(1, r.FindNumber(h[2], &number) & 1);
    EXPECT_EQ(3, number);
    EXPECT_EQ(0, r.FindNumber(h[1], &number) & 0xFF);
    for (int32_t i = 1; i < r.GetCount(); ++i)
        EXPECT_LT(reinterpret_cast<uintptr_t>(r.At(i - 1).handle), reinterpret_cast<uintptr_t>(r.At(i).handle));

    // Every handle of number 3, from a position on.
    std::vector<Handle> threes;
    int32_t position = 0;
    Handle found = nullptr;
    while (r.FindNextHandle(3, &position, &found)) {
        threes.push_back(found);
        ++position;
    }
    EXPECT_EQ(2u, threes.size());

    EXPECT_EQ(4, r.RegisterLike(h[0], h[3]));
    EXPECT_EQ(0, r.RegisterLike(h[1], h[3])) << "an unknown handle gives no number";
    EXPECT_EQ(0, r.RegisterLike(nullptr, h[3]));
    EXPECT_EQ(4, r.RemoveHandle(h[3]));
    EXPECT_EQ(0, r.RemoveHandle(h[3]));
    EXPECT_EQ(3, r.GetCount());
    for (Handle x : h)
        TbHandleDispose(x);
}

TEST(HandleRegistryTest, TheDebuggersFormNumbersComeFromTheRegistry)
{
    CreateMemoryMgr();
    StartResourceListeners();
    Handle form = TbHandleNew(4);
    EXPECT_EQ(0, gMethodCodeServices.RegisteredFormId(form));
    FormHandleRegistry().Register(12, form);
    EXPECT_EQ(12, gMethodCodeServices.RegisteredFormId(form));
    FormHandleRegistry().RemoveHandle(form);
    TbHandleDispose(form);
    ClearProcessGlobalSlots();
}

class NumberArraysTest : public codetest::MethodTextFixture {};

TEST_F(NumberArraysTest, NumbersAreSortedByTheirNames)
{
    AFieldNumberArray fields;
    fields.FillAll(1);  // Name, Age, Orders
    ASSERT_EQ(3, fields.GetCount());
    EXPECT_EQ((std::vector<int16_t>{2, 1, 3}), (std::vector<int16_t>{fields.Get(0), fields.Get(1), fields.Get(2)}));

    const uint8_t kinds[] = {kFieldSubtable, kFieldLongValue, 0xFF};
    AFieldNumberArray some(1);
    some.AddFieldsOfKinds(Customers(), kinds);
    ASSERT_EQ(2, some.GetCount());
    EXPECT_EQ(2, some.Get(0));
    EXPECT_EQ(3, some.Get(1));
    AFieldNumberArray all(1);
    all.AddFieldsOfKinds(Customers(), nullptr);
    EXPECT_EQ(3, all.GetCount());

    AFileNumberArray tables;
    tables.FillAll();  // Customers, Invoices
    ASSERT_EQ(2, tables.GetCount());
    EXPECT_EQ(1, tables.Get(0));

    listeners::AFieldGroup group;
    group.Add(2, 7);
    int16_t field = 0, table = 0;
    group.Get(0, &field, &table);
    EXPECT_EQ(7, field);
    EXPECT_EQ(2, table);

    AFieldDescArray descs;
    for (uint32_t v : {0x80000000u, 5u, 0xFFFFFFFFu})
        descs.AddElement(&v);
    uint32_t firstValue = 0, lastValue = 0;
    descs.GetAt(0, &firstValue);
    descs.GetAt(2, &lastValue);
    EXPECT_EQ(5u, firstValue) << "unsigned order";
    EXPECT_EQ(0xFFFFFFFFu, lastValue);
}

} // namespace
