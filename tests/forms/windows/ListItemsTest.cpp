// The list item over the list engine: lines under points, a held press becoming a drag,
// double clicks only on one line, the dragged text, Clear and new bounds.
#include "tests/forms/windows/DescriptionFixture.h"

#include "forms/lists/ListEngine.h"
#include "forms/lists/ListLines.h"
#include "host/InputState.h"
#include "toolbox/Controls.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/System.h"
#include "toolbox/Ticks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace descfix;

constexpr TbRect kWindow { 100, 100, 400, 500 };
constexpr TbRect kList { 20, 20, 180, 220 };

// Every read of the clock moves it on by `step`.
uint32_t gTicks = 1000;
uint32_t gStep = 1;
uint32_t TestTicks()
{
    const uint32_t now = gTicks;
    gTicks += gStep;
    return now;
}

class CountingList : public AItemListView {
public:
    bool DoubleClick(TbPoint, int16_t) override
    {
        ++doubleClicks;
        return true;
    }
    int doubleClicks = 0;
};

class ListItems : public DescriptionFixture {
protected:
    void SetUp() override
    {
        DescriptionFixture::SetUp();
        HostInputReset();
        gTicks = 1000;
        gStep = 1;
        TbTicksSetSource(TestTicks);
        window_ = NewWindow(kWindow, true);
        ASSERT_NE(window_, nullptr);
        desc_.AttachWindow(window_);
        ASSERT_NE(desc_.EventHandler(), nullptr);
        list_ = new CountingList;
        ASSERT_GE(list_->Install(&desc_, kList, true, nullptr, nullptr, -1), 0);
        for (const char* text : { "Alpha", "Beta", "Gamma" }) {
            Str255 t {};
            t[0] = uint8_t(std::strlen(text));
            std::memcpy(t + 1, text, t[0]);
            ListContext* ctx = list_->List();
            ASSERT_NE(AppendListItem(ctx, t, 0, 0, 0, nullptr, 1, 0, 0, &ctx->firstItem, &ctx->lastItem), nullptr);
        }
        list_->RefreshList();
        ASSERT_EQ(list_->List()->lineCount, 3);
    }
    void TearDown() override
    {
        ReleaseButton();
        TbTicksSetSource(nullptr);
        HostInputReset();
        DescriptionFixture::TearDown();
    }
    // The middle of a line, in the window's local coordinates.
    TbPoint LinePoint(int16_t line)
    {
        TbRect r {};
        EXPECT_TRUE(GetListLineRect(list_->List(), line, &r, nullptr));
        return TbPoint { int16_t((r.top + r.bottom) / 2), int16_t(r.left + 20) };
    }
    // The button goes down at a local point and stays down.
    void HoldButtonAt(TbPoint local)
    {
        HostInputSetPointer(kWindow.left + local.h, kWindow.top + local.v);
        HostInputSetKey(kHostKeyLeftButton, true);
        TbEventRecord down {};
        down.what = kEventMouseDown;
        down.where = TbPoint { int16_t(kWindow.top + local.v), int16_t(kWindow.left + local.h) };
        TbEventPostRecord(down);
        TbEventRecord taken {};
        TbEventFetch(uint16_t(1u << kEventMouseDown), &taken, true);
    }
    void ReleaseButton()
    {
        HostInputSetKey(kHostKeyLeftButton, false);
        TbEventsFlush(0xFFFF, 0);
    }
    // A press released before the item looks at it.
    void ClickLine(int16_t line)
    {
        const TbPoint p = LinePoint(line);
        HostInputSetPointer(kWindow.left + p.h, kWindow.top + p.v);
        list_->Click(p, 0, false);
    }

    TbWindow* window_ = nullptr;
    TestDesc desc_ { 0 };
    CountingList* list_ = nullptr;
};

TEST_F(ListItems, TheItemEndsAtTheListsBottomWithTheBarOnItsRightEdge)
{
    EXPECT_EQ(list_->GetBounds().bottom, list_->List()->viewRect.bottom);
    EXPECT_TRUE(list_->IsFocusable());
    EXPECT_EQ(list_->BorderKind(), kItemBorder3D);
    TbControl* bar = list_->ScrollBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->rect.right, kList.right);

    const TbRect moved { 40, 60, 200, 300 };
    list_->SetBounds(moved, false);
    EXPECT_EQ(list_->GetBounds().bottom, list_->List()->viewRect.bottom);
    EXPECT_EQ(bar->rect.right, moved.right);
    EXPECT_EQ(bar->rect.left, moved.right - kItemScrollerWidth);
    EXPECT_EQ(bar->rect.top, moved.top);
    EXPECT_EQ(bar->rect.bottom, list_->GetBounds().bottom);
    EXPECT_TRUE(bar->visible);
}

TEST_F(ListItems, LinesUnderPointsAndTheirItems)
{
    for (int16_t line = 1; line <= 3; ++line) {
        TbRect cell {};
        EXPECT_EQ(list_->LineAtPoint(LinePoint(line), &cell), line);
        EXPECT_TRUE(TbPointInRect(LinePoint(line), cell));
        EXPECT_EQ(list_->GetListItem(line), ItemAtLine(list_->List(), line));
    }
    const TbRect& lines = list_->List()->linesRect;
    EXPECT_LT(list_->LineAtPoint(TbPoint { int16_t(lines.bottom - 2), int16_t(lines.left + 5) }, nullptr), 1)
        << "below the last line";
    EXPECT_LT(list_->LineAtPoint(TbPoint { int16_t(kList.top - 5), int16_t(kList.left + 5) }, nullptr), 1);
    EXPECT_EQ(list_->GetListItem(0), nullptr);
    EXPECT_EQ(list_->GetListItem(4), nullptr);
}

TEST_F(ListItems, AHeldPressDragsOnlyAfterThirtyTicksOrAMove)
{
    struct Case {
        const char* what;
        uint32_t step; // ticks per clock read
        int16_t moveBy;
        bool drags;
    } const cases[] = {
        { "held still", 1, 0, true },
        { "moved at once", 0, 3, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gStep = c.step;
        const TbPoint p = LinePoint(2);
        HoldButtonAt(p);
        if (c.moveBy)
            HostInputSetPointer(kWindow.left + p.h + c.moveBy, kWindow.top + p.v);
        const uint32_t start = gTicks;
        list_->Click(p, 0, false);
        const ADropDataHandler* drag = desc_.EventHandler()->DragData();
        ASSERT_EQ(drag != nullptr, c.drags);
        EXPECT_EQ(drag->kinds, std::vector<ResType> { "text"_os });
        EXPECT_EQ(drag->data, intptr_t(static_cast<AView*>(list_)));
        EXPECT_EQ(list_->DraggedLine(), 2);
        if (c.step)
            EXPECT_GT(gTicks - start, 30u) << "the drag began before 30 ticks had passed";

        void* data = nullptr;
        int32_t length = 0;
        ASSERT_TRUE(list_->GetDragData("text"_os, &data, &length));
        EXPECT_EQ(std::string(static_cast<char*>(data), size_t(length)), "Beta");
        list_->ReleaseDragData("text"_os, data);
        EXPECT_FALSE(list_->GetDragData("fldI"_os, &data, &length));

        desc_.EventHandler()->Drop(p);
        ReleaseButton();
    }
}

TEST_F(ListItems, ReleasedPressesAndPressesOffTheLinesNeverDrag)
{
    ClickLine(1);
    EXPECT_EQ(desc_.EventHandler()->DragData(), nullptr);
    // Held below the lines: the clock is frozen, so only the line check ends the click.
    gStep = 0;
    const TbRect& lines = list_->List()->linesRect;
    HoldButtonAt(TbPoint { int16_t(lines.bottom - 2), int16_t(lines.left + 5) });
    list_->Click(TbPoint { int16_t(lines.bottom - 2), int16_t(lines.left + 5) }, 0, false);
    EXPECT_EQ(desc_.EventHandler()->DragData(), nullptr);
    EXPECT_LT(list_->LastClickLine(), 1);
}

TEST_F(ListItems, OnlyTwoClicksOnOneLineWithinTheTimeAreADoubleClick)
{
    struct Case {
        const char* what;
        int16_t first, second;
        uint32_t gap; // ticks between the clicks
        int doubleClicks;
    } const cases[] = {
        { "same line", 2, 2, 5, 1 },
        { "different lines", 1, 2, 5, 0 },
        { "too slow", 3, 3, TbDoubleClickTime() + 40, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list_->doubleClicks = 0;
        gStep = 0;
        gTicks += 1000; // apart from the case before
        ClickLine(c.first);
        gTicks += c.gap;
        ClickLine(c.second);
        EXPECT_EQ(list_->doubleClicks, c.doubleClicks);
        EXPECT_EQ(list_->LastClickLine(), c.second);
    }
    EXPECT_EQ(list_->List()->selectedLine, 3);
}

TEST_F(ListItems, ADoubleClickThatTogglesASublistIsNotTheItems)
{
    ListContext* ctx = list_->List();
    ListItemHandle parent = ItemAtLine(ctx, 1);
    ListItemHandle first = nullptr, last = nullptr;
    static const uint8_t child[] = { 5, 'C', 'h', 'i', 'l', 'd' };
    ASSERT_NE(AppendListItem(ctx, child, 0, 0, 0, nullptr, 1, 0, 0, &first, &last), nullptr);
    (*parent)->sublist = first;
    MarkListDirty(ctx);
    list_->RefreshList();
    ASSERT_TRUE(ctx->dblClickToggles);
    gStep = 0;
    ClickLine(1);
    ClickLine(1);
    EXPECT_EQ(list_->doubleClicks, 0);
}

TEST_F(ListItems, ClearItemsEmptiesTheListAndRedraws)
{
    const uint32_t before = list_->InvalidationCount();
    list_->ClearItems();
    EXPECT_EQ(list_->List()->lineCount, 0);
    EXPECT_EQ(list_->List()->firstItem, nullptr);
    EXPECT_GT(list_->InvalidationCount(), before);
    EXPECT_EQ(list_->GetSelectedItem(), nullptr);
}

TEST_F(ListItems, ItIsMadeByItsClassName)
{
    AView* v = NewViewOfClass("AItemListView");
    ASSERT_NE(dynamic_cast<AItemListView*>(v), nullptr);
    EXPECT_EQ(v->ItemType(), "List"_os);
    delete v;
}

} // namespace
