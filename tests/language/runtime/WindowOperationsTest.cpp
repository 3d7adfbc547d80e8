// The runtime's window operations on real process windows under the scheduler, and
// the program's notice on the headless screen.
#include "tests/app/SchedulerFixture.h"
#include "tests/support/ScreenSupport.h"

#include "app/ProcessEvents.h"
#include "app/ProcessGlobals.h"
#include "app/ProcessWindows.h"
#include "host/Display.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/WindowOperations.h"
#include "language/services/MethodCodeServices.h"
#include "toolbox/DialogResources.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/System.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>

namespace {

using schedtest::SchedulerFixture;

std::map<int16_t, std::deque<std::function<void()>>> gWork;

void WorkingProcess()
{
    for (;;) {
        auto& todo = gWork[CurrentProcessNumber()];
        while (!todo.empty()) {
            auto job = std::move(todo.front());
            todo.pop_front();
            job();
        }
        YieldProcess();
    }
}

class WindowOperationsTest : public SchedulerFixture {
protected:
    void SetUp() override
    {
        SchedulerFixture::SetUp();
        ShutDownScheduler();
        gWork.clear();
        TbWindowsServeEntries();
        TbEventsServeEntries();
        TbEntryPatchAs<TbWaitNextEventProc>(kTrapWaitNextEvent, schedtest::FakeWaitNextEvent);
        InstallProcessWindows();
        InstallProcessGlobals();
        StartLanguageRuntime();
        InitScheduler();
        TbDesktopSetRect(TbRect {0, 0, 600, 800});
    }
    void TearDown() override
    {
        while (TbWindow* w = TbWindowGetFirst())
            TbWindowDisposeLayer(w);
        ResetProcessWindows();
        ResetProcessEvents();
        TbEventsSetUpdateSource(nullptr);
        gWork.clear();
        FreeAllProcessGlobals();
        ClearProcessGlobalSlots();
        ReleaseLanguageGlobals();
        SchedulerFixture::TearDown();
    }
    int16_t Start() { return NewProcess(WorkingProcess, 1, 0, false); }
    void In(int16_t n, std::function<void()> job)
    {
        gWork[n].push_back(std::move(job));
        Rounds(1);
    }
    template <class T>
    T InProcess(int16_t n, std::function<T()> job)
    {
        T result {};
        In(n, [&] { result = job(); });
        return result;
    }
    TbWindow* NewIn(int16_t n, int32_t kind, int16_t left)
    {
        return InProcess<TbWindow*>(n, [&] {
            SetNextWindowKind(kind);
            return TbWindowNew(TbRect {60, left, 160, int16_t(left + 120)}, nullptr, true, false, false, 0, true);
        });
    }
    int32_t Index(int16_t n, TbWindow* w)
    {
        return InProcess<int32_t>(n, [&] { return WindowStackIndex(w); });
    }
    bool Front(int16_t n, TbWindow* w)
    {
        return InProcess<bool>(n, [&] { return IsFrontProcessWindow(w); });
    }
    bool InFront(int16_t n)
    {
        return InProcess<bool>(n, [&] { return ProcessWindowsInFront(); });
    }
};

// A process's stack is its windows in the order it opened them, its main window and
// plain windows left out; the front one is the layer's, not the last opened.
TEST_F(WindowOperationsTest, TheStackIsTheProcessWindowsAndClosesDownToALevel)
{
    const int16_t a = Start(), b = Start();
    TbWindow* main = NewIn(a, kWindowKindDocument, 0);
    In(a, [&] { SetProcessMainWindow(a, main); });
    TbWindow* w1 = NewIn(a, kWindowKindDocument, 20);
    TbWindow* w2 = NewIn(a, kWindowKindModal, 40);
    TbWindow* w3 = NewIn(a, kWindowKindDocument, 60);
    TbWindow* plain = NewIn(a, kWindowKindPlain, 80);
    TbWindow* other = NewIn(b, kWindowKindDocument, 100);
    ASSERT_TRUE(main && w1 && w2 && w3 && plain && other);

    EXPECT_EQ(1, Index(a, w1));
    EXPECT_EQ(2, Index(a, w2));
    EXPECT_EQ(3, Index(a, w3));
    for (TbWindow* w : {main, plain, other, static_cast<TbWindow*>(nullptr)})
        EXPECT_EQ(0, Index(a, w));
    EXPECT_EQ(1, Index(b, other));
    EXPECT_EQ(main, ProcessMainWindow(a));

    // The modal dialog stays in front of the documents opened after it.
    EXPECT_TRUE(Front(a, w2));
    EXPECT_FALSE(Front(a, w3));
    EXPECT_TRUE(Front(b, other));
    EXPECT_TRUE(IsWindowStackModal(w2));

    // Inside a modal dialog nothing is closed.
    In(a, [&] {
        ProcessEntryOf(a)->modalCount = 1;
        CloseWindowsDownTo(1);
        ProcessEntryOf(a)->modalCount = 0;
    });
    EXPECT_TRUE(TbWindowIsListed(w3));

    // Down to level 3: the top goes; the dialog below is current, no longer modal.
    void* current = nullptr;
    TbPort* port = nullptr;
    In(a, [&] {
        CloseWindowsDownTo(3);
        current = Switched().currentWindow;
        port = TbPortCurrent();
    });
    EXPECT_FALSE(TbWindowIsListed(w3));
    EXPECT_TRUE(TbWindowIsListed(w2));
    EXPECT_EQ(current, w2);
    EXPECT_EQ(port, &w2->port);
    EXPECT_FALSE(IsWindowStackModal(w2));

    // Down to level 1: the stack empties and the main window is current again.
    In(a, [&] {
        CloseWindowsDownTo(1);
        current = Switched().currentWindow;
        port = TbPortCurrent();
    });
    EXPECT_FALSE(TbWindowIsListed(w2));
    EXPECT_FALSE(TbWindowIsListed(w1));
    EXPECT_EQ(current, main);
    EXPECT_EQ(port, &main->port);
    EXPECT_TRUE(TbWindowIsListed(main) && TbWindowIsListed(plain) && TbWindowIsListed(other));
    EXPECT_TRUE(InProcess<bool>(a, [] { return ProcessWindowStack(CurrentProcessNumber()).empty(); }));
    In(a, [] { CloseWindowsDownTo(1); }); // an empty stack: nothing more
    EXPECT_TRUE(TbWindowIsListed(main));
}

// A process's windows are in front when one comes before the active window.
TEST_F(WindowOperationsTest, ProcessWindowsInFrontOfTheActiveOne)
{
    const int16_t a = Start(), b = Start();
    ASSERT_TRUE(NewIn(a, kWindowKindDocument, 0));
    TbWindow* active = NewIn(b, kWindowKindDocument, 40);
    ASSERT_EQ(active, ActiveProcessWindow());
    EXPECT_FALSE(InFront(a)); // behind b's active document
    EXPECT_FALSE(InFront(b)); // its own active window comes first: nothing before it

    // a's document brought forward without being activated.
    TbWindow* forward = NewIn(a, kWindowKindDocument, 80);
    In(b, [&] { TbWindowSelect(active); });
    ASSERT_EQ(active, ActiveProcessWindow());
    In(a, [&] {
        SetSelectWithoutActivation(true);
        TbWindowSelect(forward);
    });
    ASSERT_EQ(TbWindowGetFirst(), forward);
    EXPECT_EQ(active, ActiveProcessWindow());
    EXPECT_TRUE(InFront(a));
    EXPECT_FALSE(InFront(b));
    // A process without user interface has no windows in front.
    EXPECT_FALSE(InProcess<bool>(a, [] {
        CurrentLanguageProcess().noUserInterface = true;
        const bool inFront = ProcessWindowsInFront();
        CurrentLanguageProcess().noUserInterface = false;
        return inFront;
    }));
}

TEST(ObjectBounds, TheFormRuntimeAnswersForItsObjects)
{
    TbRect r {1, 2, 3, 4};
    ObjectBounds(nullptr, &r);
    EXPECT_TRUE(TbRectIsEmpty(r));
    const int object = 0;
    r = TbRect {1, 2, 3, 4};
    ObjectBounds(&object, &r); // no form runtime yet: the empty rectangle
    EXPECT_TRUE(TbRectIsEmpty(r));
    const MethodCodeServices saved = gMethodCodeServices;
    gMethodCodeServices.ObjectRect = [&](const void* o, TbRect* bounds) {
        *bounds = TbRect {10, 20, 30, 60};
        return o == &object;
    };
    ObjectBounds(&object, &r);
    EXPECT_TRUE(TbRectEqual(r, TbRect {10, 20, 30, 60}));
    const int another = 0;
    ObjectBounds(&another, &r); // refused: empty, whatever the operation left
    EXPECT_TRUE(TbRectIsEmpty(r));
    gMethodCodeServices = saved;
}

// The notice, made from the shipped dialog 301, on the headless screen.
class NoticeTest : public WindowOperationsTest {
protected:
    void SetUp() override
    {
        WindowOperationsTest::SetUp();
        ASSERT_EQ(HostDisplayStart({.headless = true}), 0);
        ASSERT_EQ(HostDisplayCreateFrame(HostRect {0, 0, 800, 600}, "7Q", false), 0);
        const std::string shipped = (testsupport::ShareDir() / "Framework.RSR").string();
        ASSERT_NE(TbResFileOpenByName(shipped, kTbResPermRead), kTbResNoFile) << shipped;
        // A list whose item 67 is a notice and whose item 69 is empty.
        const std::string path = (dir / "notices.rsrc").string();
        TbResFileCreateByName(path);
        const int16_t ref = TbResFileOpenByName(path);
        ASSERT_NE(ref, kTbResNoFile);
        std::vector<uint8_t> body {0, 69};
        for (int i = 1; i <= 69; ++i) {
            const std::string item = i == 67 ? "The record is in use by another process." : "";
            body.push_back(uint8_t(item.size()));
            body.insert(body.end(), item.begin(), item.end());
        }
        Handle h = TbHandleNew(int32_t(body.size()));
        std::memcpy(*h, body.data(), body.size());
        TbResourceAdd(h, "STR#"_os, kList, nullptr);
        TbResFileClose(ref);
        ASSERT_NE(TbResFileOpenByName(path, kTbResPermRead), kTbResNoFile);
    }
    void TearDown() override
    {
        TbResFileCloseAll();
        HostDisplayDestroyFrame();
        HostDisplayStop();
        WindowOperationsTest::TearDown();
    }
    // Dark pixels of the screen in a rectangle of the window's content.
    int Dark(TbWindow* w, int top, int left, int bottom, int right)
    {
        TbWindowsMarkScreenChanged();
        TbWindowsComposite(HostDisplayScreenSurface());
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                n += (testsupport::PixelAt(HostDisplayScreenSurface(), w->bounds.left + x, w->bounds.top + y) & 0xFF) <
                     0x80;
        return n;
    }
    static constexpr int16_t kList = 9917;
    testsupport::TempDir dir;
};

TEST_F(NoticeTest, ANoticeShowsItsTextInFrontAndGoesWhenClosed)
{
    const int16_t a = Start();
    TbWindow* document = NewIn(a, kWindowKindDocument, 300);
    ASSERT_TRUE(document);
    static const uint8_t kStale[] = {3, 'X', 'Y', 'Z'};
    TbDialogPlaceholderTextsSet(kStale, kStale, kStale, kStale);
    const uint32_t beeps = TbBeepCount();
    static const uint8_t kText[] = {24, 'T', 'h', 'e', ' ', 'i', 'n', 'd', 'e', 'x', ' ', 'i', 's', ' ',
                                    'b', 'e', 'i', 'n', 'g', ' ', 'b', 'u', 'i', 'l', 't'};
    TbWindow* notice = InProcess<TbWindow*>(a, [] { return ShowNoticeWindow(kText, true); });
    ASSERT_TRUE(notice);
    EXPECT_EQ(beeps + 1, TbBeepCount());
    EXPECT_TRUE(IsNoticeWindow(notice));
    EXPECT_FALSE(IsNoticeWindow(document));
    EXPECT_TRUE(notice->visible);
    EXPECT_EQ(TbWindowGetFirst(), notice);
    EXPECT_EQ(0, Index(a, notice)); // not one of the process's stacked windows
    // Dialog 301's size; item 2 (14, 74, 80, 400) has the text, item 3 (80, 74, 92,
    // 400) the emptied placeholders, item 1 (96, 330, 116, 400) the button.
    EXPECT_EQ(130, notice->bounds.bottom - notice->bounds.top);
    EXPECT_EQ(420, notice->bounds.right - notice->bounds.left);
    EXPECT_GT(Dark(notice, 14, 74, 80, 400), 40);
    EXPECT_EQ(0, Dark(notice, 81, 74, 92, 400));
    EXPECT_GT(Dark(notice, 96, 330, 116, 400), 10);
    EXPECT_EQ(0, Dark(notice, 0, 0, 130, 70)); // left of the texts: blank

    const TbRect was = notice->bounds;
    EXPECT_TRUE(InProcess<bool>(a, [&] { return CloseNoticeWindow(notice); }));
    EXPECT_FALSE(TbWindowIsListed(notice));
    TbWindowsMarkScreenChanged();
    TbWindowsComposite(HostDisplayScreenSurface());
    int dark = 0;
    for (int y = was.top + 14; y < was.top + 80; ++y)
        for (int x = was.left + 74; x < was.left + 290; ++x)
            dark += (testsupport::PixelAt(HostDisplayScreenSurface(), x, y) & 0xFF) < 0x80;
    EXPECT_EQ(0, dark); // the desktop is back where the text was
}

TEST_F(NoticeTest, ANoticeFromAListNeedsShowAndAText)
{
    const int16_t a = Start();
    auto fromList = [&](bool show, bool alternative) {
        return InProcess<TbWindow*>(a, [&] { return ShowNoticeFromList(kList, show, alternative); });
    };
    EXPECT_EQ(nullptr, fromList(false, false));
    EXPECT_EQ(nullptr, fromList(true, true)); // item 69 is empty
    TbWindow* notice = fromList(true, false);
    ASSERT_TRUE(notice);
    EXPECT_TRUE(IsNoticeWindow(notice));
    EXPECT_GT(Dark(notice, 14, 74, 80, 400), 40);
    EXPECT_EQ(1, ProcessWindowCount());
}

} // namespace
