// Copies in a grid numbered by rows or by columns (names and variable names), a copy
// whose clone fails leaving nothing recorded, the one default button of the pages shown
// together, and a grid object's size kept to whole cells.
#include "tests/design/formeditor/EditingPage.h"

#include "design/formobjects/VarObject.h"

#include <map>
#include <memory>
#include <string>

namespace {

using namespace editingpage;

class GridCopiesTest : public EditingTest {};

std::string VariableOf(const LayoutObject* o)
{
    uint8_t name[32] = { 0 };
    if (const auto* v = dynamic_cast<const VarObject*>(o))
        v->GetVariableName(name);
    return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

TEST_F(GridCopiesTest, ThreeByTwoCopiesAreNumberedByRowsOrByColumns)
{
    struct Case {
        const char* what;
        int16_t numbering;
        // The number each cell's copy ends in, by (row, column) offset in steps.
        std::map<std::pair<int, int>, int> numbers;
    };
    const Case cases[] = {
        { "by rows", 1, { { { 0, 0 }, 1 }, { { 0, 1 }, 2 }, { { 1, 0 }, 3 }, { { 1, 1 }, 4 }, { { 2, 0 }, 5 }, { { 2, 1 }, 6 } } },
        { "by columns", 2, { { { 0, 0 }, 1 }, { { 1, 0 }, 2 }, { { 2, 0 }, 3 }, { { 0, 1 }, 4 }, { { 1, 1 }, 5 }, { { 2, 1 }, 6 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page page;
        auto* source = page.Add<VarObject>("vButton", { 0, 0, 10, 20 }, true);
        source->SetVariableName(reinterpret_cast<const uint8_t*>("\x04vNum"));
        TheDuplicateManyParams() = { 3, 2, 100, 50, c.numbering };
        ASSERT_TRUE(page.editor->DuplicateMany(true));
        ASSERT_EQ(page.editor->CountPageObjects(1), 6);
        for (LayoutObject* o = page.editor->PageFirst(); o; o = o->GetNext()) {
            const std::pair<int, int> cell { o->fBounds.top / 50, o->fBounds.left / 100 };
            ASSERT_TRUE(c.numbers.count(cell)) << NameOf(o);
            const int n = c.numbers.at(cell);
            EXPECT_EQ(NameOf(o), "vButton" + std::to_string(n));
            if (o != source) {
                EXPECT_EQ(VariableOf(o), "vNum" + std::to_string(n));
            }
            EXPECT_TRUE(o->fSelected) << "copies are selected with their source";
        }
        EXPECT_EQ(VariableOf(source), "vNum") << "the source keeps its variable";
    }
    // Without numbering the copies only get names of their own.
    Page page;
    page.Add("plain", { 0, 0, 10, 10 }, true);
    TheDuplicateManyParams() = { 1, 2, 30, 0, 0 };
    ASSERT_TRUE(page.editor->DuplicateMany(true));
    EXPECT_EQ(NameOf(page.editor->PageFirst()), "plain");
}

TEST_F(GridCopiesTest, ACopyWhoseCloneFailsRecordsNothing)
{
    Page page;
    LayoutObject* source = page.Add("a", { 0, 0, 10, 10 }, true);
    TheSelectionEditingHooks().makeCopy = [](LayoutEditor&, LayoutObject*, int16_t, int16_t) -> LayoutObject* {
        return nullptr;
    };
    page.editor->Undo().BeginGroup(9);
    EXPECT_FALSE(MakeCopyForGrid(*page.editor, 1, 2, 2, 1, 30, 0, true, true, source));
    EXPECT_EQ(page.editor->Undo().UndoTop()->CountCommands(), 0);
    EXPECT_EQ(page.Chain(), "a");
    // The source's own cell makes no copy; its new name is recorded, so undo gives it back.
    EXPECT_TRUE(MakeCopyForGrid(*page.editor, 1, 1, 2, 1, 30, 0, true, true, source));
    EXPECT_EQ(page.Chain(), "a1");
    EXPECT_EQ(page.editor->Undo().UndoTop()->CountCommands(), 1);
    page.editor->UndoRedo(true);
    EXPECT_EQ(page.Chain(), "a");
}

TEST_F(GridCopiesTest, ADefaultButtonResetsThoseOfPageZeroAndItsOwnPageOnly)
{
    Page page;
    LayoutEditor& e = *page.editor;
    e.fPages.lastPage = 3;
    e.fPages.pages.resize(4, { nullptr, nullptr });
    auto buttonOn = [&](int16_t p, const char* name) {
        e.SetCurrentPage(p);
        auto* v = page.Add<VarObject>(name, { 0, 0, 20, 60 });
        v->fSubKind = 28;
        return v;
    };
    VarObject* zero = buttonOn(0, "b0");
    VarObject* two = buttonOn(2, "b2");
    VarObject* three = buttonOn(3, "b3");
    e.SetCurrentPage(2);
    VarObject* chosen = page.Add<VarObject>("new", { 40, 0, 60, 60 });
    e.Undo().BeginGroup(21);
    chosen->SetDataType(28, false, true);
    EXPECT_EQ(chosen->fSubKind, 28);
    EXPECT_EQ(zero->fSubKind, 2);
    EXPECT_EQ(two->fSubKind, 2);
    EXPECT_EQ(three->fSubKind, 28) << "page 3 is not shown with page 2";
    // One command for the new default and one for each button put back; undo restores all.
    EXPECT_EQ(e.Undo().UndoTop()->CountCommands(), 3);
    e.UndoRedo(true);
    EXPECT_EQ(zero->fSubKind, 28);
    EXPECT_EQ(two->fSubKind, 28);
    EXPECT_NE(chosen->fSubKind, 28);

    // From page 0 every page is searched.
    e.SetCurrentPage(0);
    VarObject* onZero = page.Add<VarObject>("z", { 80, 0, 100, 60 });
    onZero->SetDataType(28, false, true);
    EXPECT_EQ(zero->fSubKind, 2);
    EXPECT_EQ(two->fSubKind, 2);
    EXPECT_EQ(three->fSubKind, 2);
}

TEST_F(GridCopiesTest, AGridObjectPrefersWholeCells)
{
    const struct {
        int16_t width, columns, pen, extraWidth, extraHeight, expectedWidth, expectedHeight;
    } cases[] = {
        { 103, 2, 0, -1, -1, 102, 40 }, { 100, 3, 0, -1, -1, 99, 40 }, { 103, 2, 1, -1, -1, 103, 40 },
        { 9, 1, 0, -1, -1, 9, 40 },
        // Extra sizes of their own: the pen no longer counts.
        { 103, 2, 1, 0, 0, 102, 40 }, { 103, 2, 1, 5, 3, 107, 43 }, { 100, 3, 0, 2, -1, 101, 40 },
    };
    for (const auto& c : cases) {
        MatrixObject m(nullptr);
        m.fBounds = { 0, 0, 40, c.width };
        m.fColumns = c.columns;
        m.fRows = 2;
        m.fDrawing.penWidth = c.pen;
        m.fDrawing.penHeight = 0;
        m.fExtraWidth = c.extraWidth;
        m.fExtraHeight = c.extraHeight;
        int16_t w = 0, h = 0;
        m.GetNaturalSize(&w, &h);
        EXPECT_EQ(w, c.expectedWidth) << c.width << " / " << c.columns << " + " << c.extraWidth;
        EXPECT_EQ(h, c.expectedHeight) << c.extraHeight;
        std::unique_ptr<MatrixObject> copy(static_cast<MatrixObject*>(m.Clone()));
        int16_t cw = 0, ch = 0;
        copy->GetNaturalSize(&cw, &ch);
        EXPECT_EQ(cw, w) << "a copy keeps the extra sizes";
        EXPECT_EQ(ch, h);
    }
}

} // namespace
