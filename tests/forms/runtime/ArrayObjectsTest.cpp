// Scrollable areas over real array variables in a shown window: a ring of three linked
// areas whose second owns the scroll bar selects and scrolls together, ScrollToLine
// keeps a visible selection unless asked, the bar's range from the element count, a
// line down at the end changes nothing, a line height of 0 shows and selects nothing,
// a double click that changes the selection counts as a click; and a bevel button
// keeps the parameters of its text, read again when the text changes.
#include "tests/forms/runtime/ControlFixture.h"

#include "forms/runtime/VFormObject_Array.h"
#include "forms/runtime/VFormWindow.h"
#include "language/runtime/Arrays.h"
#include "toolbox/Controls.h"
#include "toolbox/Memory.h"
#include "toolbox/Windows.h"
#include "tests/framework/views/ViewWorld.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace formtest;

constexpr int16_t kLine = 10;

class ArrayObjects : public ControlFixture {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        world_.Make();
    }
    void TearDown() override
    {
        context_.reset();
        world_.End();
        ControlFixture::TearDown();
    }
    // Areas of ten lines of 10 pixels side by side; `owner` (0-based, -1 none) owns the
    // group's bar; with `ring` each links to the next and the last to the first.
    void Show(int areas, int owner, bool ring, int16_t lineHeight = kLine)
    {
        std::vector<ObjectDesc> specs;
        for (int i = 0; i < areas; ++i)
            specs.push_back(Active(kCtlScrollArea, "a" + std::to_string(i), "arr" + std::to_string(i),
                                   TbRect { 10, int16_t(10 + 120 * i), 110, int16_t(110 + 120 * i) }));
        AddForm(7, [specs, owner, ring, lineHeight, areas] {
            Handle form = MakeForm({ {}, specs }, ~uint64_t(0));
            std::vector<Handle> records;
            for (Handle h = PageFirst(form, 1); h; h = Next(h))
                records.push_back(h);
            for (int i = 0; i < areas; ++i) {
                Handle h = records[size_t(i)];
                GrowRecord(h, kArrayRecordSize);
                SetWord(h, kArrayLineHeightOffset, lineHeight);
                if (ring && areas > 1)
                    SetLong(h, kArrayNextOffset, TbHandleTo32(records[size_t((i + 1) % areas)]));
                if (i == owner) {
                    Handle props = TbHandleNewZeroed(kEntryPropertiesSize);
                    SetByte(props, kEntryVerticalBarOffset, 1);
                    SetLong(h, kActiveControl.entryProperties, TbHandleTo32(props));
                }
            }
            return form;
        });
        auto* window = new VFormWindow(nullptr, 5, false, false, false);
        window->SetPosition(40, 60, 0);
        window->SetSize(500, 300, 0);
        window->SetShown(true);
        context_ = std::make_unique<VFormContext>(fTable, false, window);
        ASSERT_TRUE(context_->LoadForm(RefTo(7), false));
        context_->SetCurrentPage(1);
        for (VFormObject* o : context_->Objects())
            o->DoShow(1);
    }
    void Array(const std::string& name, int32_t count, int16_t current = 0)
    {
        LanguageValueRecord v;
        ASSERT_TRUE(DeclareArray(v, kLvLong, count, true, 0, false));
        v.Set<int16_t>(kLvArrayCurrent, current);
        ASSERT_TRUE(SetVariable(kScopeProcess, v, PString(name), 0));
    }
    int16_t Current(const std::string& name)
    {
        LanguageValueRecord v = Var(kScopeProcess, name.c_str());
        return IsArrayType(v.type) ? v.ArrayCurrent() : int16_t(-1);
    }
    VFormObject_Array* Area(int i) { return dynamic_cast<VFormObject_Array*>(Control(("a" + std::to_string(i)).c_str())); }
    // A point on line `line` (from 1) of area i.
    TbPoint On(int i, int line)
    {
        const TbRect r = Area(i)->GetRectInWindow();
        return TbPoint { int16_t(r.top + (line - 1) * kLine + 5), int16_t(r.left + 20) };
    }
    ViewWorld world_;
};

TEST_F(ArrayObjects, ALinkedGroupSelectsAndScrollsTogetherThroughItsOwnersBar)
{
    for (int i = 0; i < 3; ++i)
        Array("arr" + std::to_string(i), 30);
    Show(3, 1, true);
    ASSERT_NE(Area(2), nullptr);
    EXPECT_EQ(Area(2)->FindGroupOwner(), Area(1)->Record()) << "found back along the links";
    EXPECT_EQ(Area(0)->GroupBar(), nullptr);
    ASSERT_NE(Area(1)->GroupBar(), nullptr) << "the owner's bar";
    Area(2)->Click(On(2, 3), false);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Current("arr" + std::to_string(i)), 3) << "area " << i;
    EXPECT_EQ(order_.back(), "event 4 a2");
    // The owner's bar scrolls every area of the group.
    TbControl* bar = Area(1)->GroupBar();
    EXPECT_EQ(TbControlGetMaximum(bar), 20) << "30 elements, 10 lines";
    VFormObject_Array::ScrollAction(bar, kTbPartPageDown);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Area(i)->FirstVisibleLineOf(), 10) << "area " << i;
    // The wheel over a member goes to the owner.
    Area(0)->MouseWheel(4);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Area(i)->FirstVisibleLineOf(), 6) << "area " << i;
}

TEST_F(ArrayObjects, TheBarsRangeComesFromTheCountAndStopsAtItsEnds)
{
    struct Case {
        int32_t count;
        int32_t maximum;
    } const cases[] = { { 3, 0 }, { 10, 0 }, { 11, 1 }, { 25, 15 } };
    for (const Case& c : cases) {
        Array("arr0", c.count);
        Show(1, 0, false);
        TbControl* bar = Area(0)->GroupBar();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(TbControlGetMaximum(bar), c.maximum) << c.count << " elements";
        TbControlSetValue(bar, c.maximum);
        VFormObject_Array::ScrollAction(bar, kTbPartDownArrow);
        EXPECT_EQ(TbControlGetValue(bar), c.maximum) << "a line down at the end";
        EXPECT_EQ(Area(0)->FirstVisibleLineOf(), c.maximum);
        VFormObject_Array::ScrollAction(bar, kTbPartUpArrow);
        EXPECT_EQ(TbControlGetValue(bar), std::max(c.maximum - 1, 0));
        context_.reset();
    }
}

TEST_F(ArrayObjects, ScrollToLineLeavesAVisibleSelectionUnlessAskedAlways)
{
    Array("arr0", 40, 3);
    Show(1, 0, false);
    VFormObject_Array* a = Area(0);
    a->ScrollToLine(-1, false, 0);
    EXPECT_EQ(a->FirstVisibleLineOf(), 0) << "the selection is visible";
    a->ScrollToLine(-1, true, 0);
    EXPECT_EQ(a->FirstVisibleLineOf(), 2) << "always: the selection becomes the first line";
    a->ScrollToLine(30, false, 0);
    EXPECT_EQ(a->FirstVisibleLineOf(), 29);
    a->ScrollToLine(41, true, 0);
    EXPECT_EQ(a->FirstVisibleLineOf(), 29) << "a line past the count does nothing";
}

TEST_F(ArrayObjects, AClickSelectsTheLineUnderItAndPastTheLastElementNothing)
{
    Array("arr0", 5, 2);
    Show(1, -1, false);
    struct Step {
        int line;
        bool doubleClick;
        int16_t current;
        const char* event;
    } const steps[] = {
        { 4, false, 4, "event 4 a0" },
        { 4, true, 4, "event 13 a0" },  // nothing changed: the double click stands
        { 2, true, 2, "event 4 a0" },   // the selection changed: a click
        { 7, false, 0, "event 4 a0" },  // below the last element
    };
    for (const Step& s : steps) {
        order_.clear();
        Area(0)->Click(On(0, s.line), s.doubleClick);
        EXPECT_EQ(Current("arr0"), s.current) << "line " << s.line;
        ASSERT_FALSE(order_.empty());
        EXPECT_EQ(order_.back(), s.event) << "line " << s.line;
    }
}

TEST_F(ArrayObjects, ALineHeightOfZeroShowsNoLinesAndSelectsNothing)
{
    Array("arr0", 5, 2);
    Show(1, 0, false, -1);
    VFormObject_Array* a = Area(0);
    EXPECT_EQ(a->LineHeight(), 0);
    EXPECT_EQ(a->WholeLines(), 0);
    EXPECT_EQ(a->TouchedLines(), 0);
    order_.clear();
    a->Click(On(0, 1), false);
    EXPECT_EQ(Current("arr0"), 2) << "no line under any point";
    EXPECT_TRUE(order_.empty());
    // Drawing divides by nothing.
    TbWindow* w = context_->GetToolboxWindow();
    PortSetter port(&w->port);
    a->DrawWithPainter(nullptr, 0);
}

TEST_F(ArrayObjects, ABevelButtonKeepsItsParametersAndReadsThemAgainWhenItsTextChanges)
{
    Load({ Active(kCtlBevelButton, "bevel", "vBevel") }, [](Handle form) {
        const uint8_t text[] = "\010Go;;;1;1";
        std::memcpy(*PageFirst(form, 1) + kActiveControl.text, text, sizeof text - 1);
    });
    auto* bevel = dynamic_cast<VFormObject_BevelButton*>(Control("bevel"));
    ASSERT_NE(bevel, nullptr);
    EXPECT_EQ(bevel->drawingState, -1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bevel->Block().title + 1), bevel->Block().title[0]), "Go");
    bevel->SetTextShort(PString("Stop"));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bevel->Block().title + 1), bevel->Block().title[0]), "Stop");
    uint8_t text[256];
    bevel->GetTextP(text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "Stop;;;1;1") << "merged field by field";
}

} // namespace
