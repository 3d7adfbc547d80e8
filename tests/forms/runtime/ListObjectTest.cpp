// The hierarchical list object over a list of the list engine that its variable names
// by reference, in a shown window: clicks that change the selection run 4 (13 for a
// double click), a click that changes nothing runs nothing, expanding by a click runs
// 44 before the selection's event, a variable that names no live list leaves the
// object without a list, select-all needs a list of several selections, and the row
// under the mouse for a drag.
#include "tests/forms/runtime/ControlFixture.h"

#include "forms/entry/DragFrames.h"
#include "forms/lists/ListContext.h"
#include "forms/lists/ListEngine.h"
#include "forms/lists/ListLines.h"
#include "forms/lists/ListReferences.h"
#include "forms/runtime/VFormObject_List.h"
#include "forms/runtime/VFormWindow.h"
#include "tests/framework/views/ViewWorld.h"
#include "toolbox/Ticks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace formtest;

const TbRect kListRect { 10, 10, 210, 210 };

class ListObject : public ControlFixture {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        world_.Make();
        FillListObjectServices();
        list_ = NewListRecord();
        InitListContext(list_, 0, 255);
        // A (with A1 and A2 below it), B, C.
        ListItemHandle a = AppendListItem(list_, PString("A"), 1, 0, 0, nullptr, 0, 0, 0, &list_->firstItem,
                                          &list_->lastItem);
        ListItemHandle first = nullptr, last = nullptr;
        AppendListItem(list_, PString("A1"), 11, 0, 0, nullptr, 0, 0, 0, &first, &last);
        AppendListItem(list_, PString("A2"), 12, 0, 0, nullptr, 0, 0, 0, &first, &last);
        (**a).sublist = first;
        for (const char* t : { "B", "C" })
            AppendListItem(list_, PString(t), 2, 0, 0, nullptr, 0, 0, 0, &list_->firstItem, &list_->lastItem);
    }
    void TearDown() override
    {
        context_.reset();
        ClearListObjectServices();
        if (IsLiveList(list_))
            DisposeList(list_);
        FreeListRecord(list_);
        world_.End();
        ControlFixture::TearDown();
    }
    void Show(int32_t reference)
    {
        SetVar("vList", reference);
        AddForm(7, [] { return MakeForm({ {}, { Active(kCtlHierList, "list", "vList", kListRect) } }, ~uint64_t(0)); });
        auto* window = new VFormWindow(nullptr, 5, false, false, false);
        window->SetPosition(40, 60, 0);
        window->SetSize(300, 300, 0);
        window->SetShown(true);
        TbWindowSelect(window->GetToolboxWindow());
        context_ = std::make_unique<VFormContext>(fTable, false, window);
        ASSERT_TRUE(context_->LoadForm(RefTo(7), false));
        context_->SetCurrentPage(1);
        Object()->DoShow(1);
    }
    VFormObject_List* Object() { return dynamic_cast<VFormObject_List*>(Control("list")); }
    // A point on a visible line (from 1), `h` pixels into the lines.
    TbPoint OnLine(int line, int h = 60)
    {
        const int16_t height = ListLineHeight(list_);
        return TbPoint { int16_t(list_->linesRect.top + (line - 1) * height + height / 2),
                         int16_t(list_->linesRect.left + h) };
    }
    std::string Events()
    {
        std::string out;
        for (const std::string& e : order_)
            out += (out.empty() ? "" : " ") + e.substr(6, e.find(' ', 6) - 6);
        order_.clear();
        return out;
    }
    ListContext* list_ = nullptr;
    ViewWorld world_;
};

TEST_F(ListObject, ClicksThatChangeTheSelectionRunTheirEventAndOthersNone)
{
    Show(ListReference(list_));
    ASSERT_EQ(Object()->List(), list_) << "the list the variable names";
    ASSERT_EQ(list_->lineCount, 3) << "A, B, C: A's items not shown";
    EXPECT_EQ(list_->selectedLine, 1);
    struct Step {
        int line;
        bool doubleClick;
        int16_t selected;
        const char* events;
    } const steps[] = {
        { 2, false, 2, "4" },
        { 3, true, 3, "13" },  // a double click that changes the selection
        { 2, false, 2, "4" },
    };
    for (const Step& s : steps) {
        // Far enough apart not to count as the engine's own double click.
        list_->lastClickTime = 0;
        Object()->Click(OnLine(s.line), s.doubleClick);
        EXPECT_EQ(list_->selectedLine, s.selected) << "line " << s.line;
        EXPECT_EQ(Events(), s.events) << "line " << s.line;
    }
    list_->lastClickTime = 0;
    Object()->Click(OnLine(2), false);
    EXPECT_EQ(Events(), "") << "the selected line again: nothing changed";
}

TEST_F(ListObject, ExpandingByAClickRunsItsEventBeforeTheSelectionsEvent)
{
    Show(ListReference(list_));
    list_->lastClickTime = 0;
    Object()->Click(OnLine(2), false);
    order_.clear();
    // On A's expander (its level's indentation): A opens and becomes the selection.
    list_->lastClickTime = 0;
    Object()->Click(OnLine(1, 2), false);
    EXPECT_EQ(Events(), "44 4");
    UpdateListIfNeeded(list_);
    EXPECT_EQ(list_->lineCount, 5) << "A's two items shown";
    // The row under a point for a drag, from the list's own geometry.
    TbRect row {};
    const TbRect r = Object()->GetRecordRect();
    const int32_t height = ListLineHeight(list_);
    EXPECT_EQ(RowAtPoint(Object()->Record(), TbPoint { int16_t(r.top + height + 1), int16_t(r.left + 5) }, &row), 2);
}

TEST_F(ListObject, AVariableThatNamesNoLiveListGivesNoListAndIgnoresClicks)
{
    const int32_t reference = ListReference(list_);
    for (int32_t value : { int32_t(0), reference + 1 }) {
        Show(value);
        EXPECT_EQ(Object()->List(), nullptr) << value;
        Object()->Click(TbPoint { 20, 20 }, false);
        EXPECT_EQ(Events(), "");
        {
            TbWindow* w = context_->GetToolboxWindow();
            PortSetter port(&w->port);
            Object()->DrawWithPainter(nullptr, 0);
        }
        context_.reset();
    }
    // A disposed list's reference names nothing.
    DisposeList(list_);
    EXPECT_EQ(ListOfReference(reference), nullptr);
}

TEST_F(ListObject, SelectAllNeedsAListOfSeveralSelections)
{
    Show(ListReference(list_));
    Object()->SelectAll();
    EXPECT_FALSE(IsMultiSelectActive(list_)) << "a list of one selection";
    SetMultiSelectAllowed(list_, true);
    Object()->SelectAll();
    EXPECT_TRUE(IsMultiSelectActive(list_));
    for (int16_t line = 1; line <= list_->lineCount; ++line)
        EXPECT_TRUE(IsLineSelected(line, list_)) << line;
}

} // namespace
