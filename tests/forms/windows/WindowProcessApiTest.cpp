// The plug-in services of windows and their processes over the program's windows: the
// front window and its owner by id, a window handed to another process, the port's
// window and surface as ids, and an event posted to a process.
#include "tests/forms/windows/ProgramWindowsFixture.h"

#include "app/ProcessEvents.h"
#include "app/ProcessWindows.h"
#include "forms/windows/WindowKinds.h"
#include "framework/windows/EventServices.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/PluginProcess.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "toolbox/Memory.h"

#include <cstring>

namespace {

using progwin::ProgramWindowsFixture;

int16_t Dispatch(int16_t selector, PluginParamBlock& block)
{
    GatewayDispatch(selector, block);
    return block.GetError();
}

class WindowProcessApiTest : public ProgramWindowsFixture {
protected:
    void SetUp() override
    {
        ProgramWindowsFixture::SetUp();
        RegisterPluginProcessServices();
    }
    void TearDown() override
    {
        for (int16_t s : { kApiGetWindowProcess, kApiSetWindowProcess, kApiGetNativeWindow, kApiPostEvent,
                           kApiUpdateWindows })
            RegisterApiService(s, nullptr);
        ProgramWindowsFixture::TearDown();
    }
};

TEST_F(WindowProcessApiTest, WindowsAndTheirProcessesGoByIds)
{
    const int16_t a = Launch();
    const int16_t b = Launch();
    TbWindow* window = nullptr;
    In(a, [&] { window = NewAppWindow(TbRect { 100, 100, 300, 400 }, false, nullptr, true, 8, 1, nullptr, -1, true, 0); });
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->id, 0u);
    // The front window and its process.
    PluginParamBlock front;
    EXPECT_EQ(Dispatch(kApiGetWindowProcess, front), 0);
    EXPECT_EQ(front.Get<uint32_t>(kPbHandle), window->id);
    EXPECT_EQ(front.GetInt32(kPbArg1), a);
    // Handed to the other process.
    PluginParamBlock hand;
    hand.Set<uint32_t>(kPbHandle, window->id);
    hand.SetInt32(kPbArg1, b);
    EXPECT_EQ(Dispatch(kApiSetWindowProcess, hand), 0);
    PluginParamBlock owner;
    owner.Set<uint32_t>(kPbHandle, window->id);
    EXPECT_EQ(Dispatch(kApiGetWindowProcess, owner), 0);
    EXPECT_EQ(owner.GetInt32(kPbArg1), b);
    // A process number outside the table changes nothing; an unknown window has none.
    hand.SetInt32(kPbArg1, 999);
    EXPECT_EQ(Dispatch(kApiSetWindowProcess, hand), 0);
    EXPECT_EQ(ProcessOfWindow(window), b);
    PluginParamBlock unknown;
    unknown.Set<uint32_t>(kPbHandle, 0x7777);
    EXPECT_EQ(Dispatch(kApiGetWindowProcess, unknown), 0);
    EXPECT_EQ(unknown.GetInt32(kPbArg1), 0);

    // Its pending update is drawn when its process asks.
    In(b, [&] {
        InvalidateWindowRect(window, TbRect { 0, 0, 20, 20 });
        ASSERT_NE(FindUpdateNode(window), nullptr);
        PluginParamBlock update;
        EXPECT_EQ(Dispatch(kApiUpdateWindows, update), 0);
        EXPECT_EQ(FindUpdateNode(window), nullptr);
    });

    // The port's window and its surface, as ids the gateway knows.
    {
        StPortSetter in(&window->port);
        PluginParamBlock native;
        EXPECT_EQ(Dispatch(kApiGetNativeWindow, native), 0);
        EXPECT_EQ(native.Get<uint32_t>(kPbHandle), window->id);
        EXPECT_EQ(GatewayIds().Lookup(GatewayIdKind(kSqAddressData), native.Get<uint32_t>(kPbArg1)),
                  static_cast<void*>(window->port.surface));
    }

    // An event posted to process b reaches its queue.
    Ptr record = TbPtrNewZeroed(int32_t(sizeof(TbEventRecord)));
    TbEventRecord event {};
    event.what = kEventApplication;
    event.message = 0x12345;
    std::memcpy(record, &event, sizeof event);
    const uint32_t id = SevenQRegisterAddress(record, kSqAddressData);
    PluginParamBlock post;
    post.Set<uint32_t>(kPbHandle, id);
    post.SetInt32(kPbArg1, b);
    EXPECT_EQ(Dispatch(kApiPostEvent, post), 0);
    bool seen = false;
    for (int i = 0; i < 50 && !seen; ++i) {
        V7QEvent* e = PeekOrTakeProcessEvent(b, kEveryEvent, true);
        if (e == nullptr)
            break;
        seen = e->What() == kEventApplication && uint32_t(e->Message()) == 0x12345u;
        e->Release();
    }
    EXPECT_TRUE(seen);
    SevenQRetireAddress(id);
    TbPtrDispose(record);
}

} // namespace
