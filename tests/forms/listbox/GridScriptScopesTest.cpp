// The list box as a frame object with its column methods as sub-objects, over methods
// that log their names: an event of one column runs that column's method and the list
// box's, of all columns every one that enables it, of none only the list box's; a
// double click reaches a column that enables only the click; an event raised inside
// another runs no column method; the focus events run the list box's own method alone;
// and a number no column carries has no result.
#include "tests/forms/runtime/FormFixture.h"

#include "forms/listbox/VFormGrid.h"
#include "forms/runtime/VFormWindow.h"
#include "tests/framework/views/ViewWorld.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

using namespace formtest;

constexpr TbRect kBox { 20, 30, 220, 330 };

// A list box whose next object event can raise another inside itself.
class NestingGrid : public VFormGrid {
public:
    using VFormGrid::VFormGrid;
    std::function<void()> during;

protected:
    int32_t RunObjectEvent(int16_t event) override
    {
        if (during) {
            auto once = std::move(during);
            during = nullptr;
            once();
        }
        return VFormGrid::RunObjectEvent(event);
    }
};

class GridScriptScopes : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        world_.Make();
        AddLogMethod(40, "o");
        AddLogMethod(41, "a");
        AddLogMethod(42, "b");
        auto* window = new VFormWindow(nullptr, 5, false, false, false);
        window->SetPosition(60, 80, 0);
        window->SetSize(400, 300, 0);
        window->SetShown(true);
        context_ = std::make_unique<VFormContext>(nullptr, false, window);
        record_ = TbHandleNewZeroed(formrec::kListBoxRecordSize);
        formrec::SetByte(record_, formrec::kKindOffset, formrec::kKindListBox);
        std::memcpy(*record_ + formrec::kRectOffset, &kBox, 8);
        formrec::SetWord(record_, formrec::kListBoxMethodOffset, 40);
        formrec::SetEvents(record_, formrec::kListBoxEventsOffset, Events({ 4, 14, 15, 31 }));
        grid_ = std::make_unique<NestingGrid>(context_.get(), record_, 1);
        VFormGridView* view = grid_->GetView();
        view->InsertColumns(1, 2);
        // Column 1 takes clicks only; column 2 clicks and event 31.
        view->GetColumn(1)->SetMethodNumber(41);
        view->GetColumn(1)->SetEventSet(uint32_t(Events({ 4 })), 0);
        view->GetColumn(2)->SetMethodNumber(42);
        view->GetColumn(2)->SetEventSet(uint32_t(Events({ 4, 31 })), 0);
    }
    void TearDown() override
    {
        grid_.reset();
        TbHandleDispose(record_);
        context_.reset();
        world_.End();
        FormFixture::TearDown();
    }
    ViewWorld world_;
    std::unique_ptr<VFormContext> context_;
    Handle record_ = nullptr;
    std::unique_ptr<NestingGrid> grid_;
};

TEST_F(GridScriptScopes, AnEventsScopeSaysWhichColumnMethodsRunBeforeTheListBoxs)
{
    struct Case {
        int16_t event;
        int32_t column;
        uint8_t selection;
        const char* log;
    } const cases[] = {
        { 4, 1, VFormGridView::kOneColumn, "ao" },
        { 4, 2, VFormGridView::kOneColumn, "bo" },
        { 4, 0, VFormGridView::kAllColumns, "abo" },
        { 31, 0, VFormGridView::kAllColumns, "bo" },
        { 4, 1, VFormGridView::kNoColumn, "o" },
        { 13, 1, VFormGridView::kOneColumn, "ao" }, // each without 13 runs for the click
    };
    for (const Case& c : cases) {
        ClearLog();
        grid_->FireEvent(c.event, c.column, c.selection);
        EXPECT_EQ(Log(), c.log) << "event " << c.event << " column " << c.column;
    }
}

TEST_F(GridScriptScopes, AnEventRaisedInsideAnotherRunsNoColumnMethod)
{
    ClearLog();
    std::string inner;
    grid_->during = [this, &inner] {
        // Raised by the view while the first event runs: a frame event of no context.
        grid_->RunFrameEvent(4);
        inner = Log();
    };
    grid_->FireEvent(4, 0, VFormGridView::kAllColumns);
    EXPECT_EQ(inner, "o") << "the inner event runs the list box's method alone";
    EXPECT_EQ(Log(), "oabo") << "the outer one keeps its context";
    // The idle pass runs nothing while no context waits.
    ClearLog();
    grid_->RunFrameEvent(255);
    EXPECT_EQ(Log(), "");
}

TEST_F(GridScriptScopes, TheFocusEventsRunTheListBoxsOwnMethodAlone)
{
    grid_->GetView()->GetColumn(1)->SetEventSet(uint32_t(Events({ 4, 14, 15 })), 0);
    grid_->UpdateColumnScriptRefs();
    ASSERT_EQ(grid_->SubObjects().size(), 2u);
    ClearLog();
    grid_->VFormFrame::BeginEntry(0);
    grid_->VFormFrame::EndEntry(true);
    EXPECT_EQ(Log(), "oo") << "15 then 14, scope 2";
    int32_t result = -1;
    EXPECT_FALSE(grid_->FindScriptRefValue(99, &result));
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(grid_->FindScriptRefValue(41, &result)) << "the column of method 41";
}

} // namespace
