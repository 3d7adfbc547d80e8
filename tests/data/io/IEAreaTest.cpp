// The editor's area: column views laid out over the columns of the settings, their
// borders dragged (in whole characters for fixed-width text), fixed-width import
// columns split and removed, the length typed for a column, the selection, the
// preview's rows, and the views drawn.
#include "tests/data/io/FormatsFixture.h"

#include "data/io/IE.h"
#include "data/io/IE_Field.h"
#include "data/io/IE_PlugIn.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "engine/records/Relations.h"
#include "framework/core/VEngine.h"
#include "framework/core/VFramework.h"
#include "framework/core/VTextForms.h"
#include "framework/files/VMacResFile.h"
#include "framework/graphics/VIcon.h"
#include "framework/windows/VCursor.h"
#include "toolbox/Menus.h"
#include "toolbox/Resources.h"

#include "tests/framework/ScriptedMouse.h"

#include <memory>

namespace {

using namespace iotest;

// The settings belong to the fixture and the area works on a plain pointer to them. Both builders
// replace the settings, so columns and views taken from an earlier area must not be used after the
// next builder call.
class IEAreaTest : public FormatsFixture {
protected:
    // A fixed-width (or delimited) import of columns of these lengths, one view each.
    std::unique_ptr<IE_PlugIn> ImportArea(const std::vector<int16_t>& lengths, uint8_t format = kIEFormatFixed)
    {
        settings = std::make_unique<IE_Settings>();
        settings->table = table;
        settings->format = format;
        // The columns come out in the order of the list, which the tests count on when they index
        // them. No file is opened: the area is tested on bare column descriptions.
        for (int16_t n : lengths)
            settings->AddImportColumn(kIEAlpha, "c", n, reinterpret_cast<IE_Field*>(-1));
        auto area = std::make_unique<IE_PlugIn>(nullptr, settings.get(), true, 400, 100);
        // Characters are fixed at 7 pixels so that widths can be reckoned by hand: a column of n
        // characters is 7 * n + 8 pixels wide, so 10 characters give 78.
        area->SetCharWidth(7);
        for (IE_Field* c : settings->ImportColumns())
            area->AddEntryView(c, false);
        return area;
    }
    std::unique_ptr<IE_PlugIn> ExportArea(const std::vector<int16_t>& fields, uint8_t format = kIEFormatText)
    {
        settings = std::make_unique<IE_Settings>();
        settings->table = table;
        settings->format = format;
        // Several export tests write a real file through this area's settings, so the engine must
        // exist, unlike in ImportArea.
        EXPECT_TRUE(settings->CreateEngine());
        auto area = std::make_unique<IE_PlugIn>(nullptr, settings.get(), false, 400, 100);
        area->SetCharWidth(7);
        // Fields are added one at a time through the area itself, which makes the settings' column
        // and its view together and keeps them in the listed order.
        for (int16_t f : fields)
            area->AddField(table, f, {}, false);
        return area;
    }
    // Reads the settings and not the views, so a test can tell a changed column from a view that
    // was merely redrawn wider.
    std::vector<int16_t> Lengths() const
    {
        std::vector<int16_t> out;
        for (IE_Field* c : settings->ImportColumns())
            out.push_back(c->width);
        return out;
    }
    static std::vector<int32_t> Widths(const IE_PlugIn& area)
    {
        std::vector<int32_t> out;
        for (IE_ItemView* v : area.Views())
            out.push_back(v->GetWidth());
        return out;
    }
    // Each view starts where the one before it ends.
    static void ExpectLaidOut(const IE_PlugIn& area)
    {
        // The running x is the sum of the widths so far: three views of 100 must start at 0, 100
        // and 200 with a content width of 300. A view of width 0 shares its start with the next
        // one.
        int32_t x = 0;
        for (IE_ItemView* v : area.Views()) {
            EXPECT_EQ(x, v->GetX());
            x += v->GetWidth();
        }
        EXPECT_EQ(x, area.ContentWidth());
    }
    std::unique_ptr<IE_Settings> settings;
};

TEST_F(IEAreaTest, AFixedWidthImportColumnSplitsByItsLength)
{
    // Above 10 characters the first part takes 10 and the second the rest, so 25 gives 10 and 15.
    // Up to 10 the column is halved with the odd character in the first part, so 7 gives 4 and 3.
    struct Case {
        int16_t length;
        std::vector<int16_t> after;
    } cases[] = {
        { 25, { 10, 15 } },
        { 11, { 10, 1 } },
        { 10, { 5, 5 } },
        { 8, { 4, 4 } },
        { 7, { 4, 3 } },
        { 3, { 2, 1 } },
        { 2, { 2 } },  // too short to split
        { 0, { 0 } },
    };
    for (const Case& c : cases) {
        // The second column of 6 is there to show that a split takes nothing from the neighbour
        // and only moves it along.
        std::unique_ptr<IE_PlugIn> area = ImportArea({ c.length, 6 });
        area->SelectView(area->Views()[0], true, false);
        IE_Field* made = area->SplitColumn(0, 0, {});
        // A column is answered exactly when the expected list has two parts; lengths 2 and 0 must
        // answer null and leave the lengths alone.
        EXPECT_EQ(made != nullptr, c.after.size() == 2) << c.length;
        std::vector<int16_t> want = c.after;
        want.push_back(6);
        EXPECT_EQ(want, Lengths()) << c.length;
        ASSERT_EQ(want.size(), area->Views().size()) << c.length;
        for (size_t k = 0; k < want.size(); ++k) {
            // Views and columns must match by position, since a view inserted at another place
            // would show one column and edit another.
            EXPECT_EQ(settings->ImportColumns()[k], area->Views()[k]->Column()) << c.length << " view " << k;
            // An empty column has no width at all, not the 8 pixels of margin: 15 characters give
            // 113 pixels, 6 give 50 and 0 gives 0.
            EXPECT_EQ(want[k] == 0 ? 0 : 7 * want[k] + 8, area->Views()[k]->GetWidth()) << c.length << " view " << k;
        }
        // The first view was selected before the split, so finding the second one selected proves
        // that the split moved the selection.
        if (made) {
            EXPECT_EQ(area->Views()[1], area->SelectedView()) << "the new column is selected";
        }
        ExpectLaidOut(*area);
    }
    // A delimited import has no characters to split.
    std::unique_ptr<IE_PlugIn> area = ImportArea({ 25 }, kIEFormatText);
    EXPECT_EQ(nullptr, area->SplitColumn(0, 0, {}));
}

TEST_F(IEAreaTest, BordersAreDraggedToWidthsAndFixedWidthsToWholeCharacters)
{
    // Any other format: the width follows the mouse, never below 25 pixels, and what
    // the mouse went past is given back only when it returns.
    {
        std::unique_ptr<IE_PlugIn> area = ExportArea({ 1, 2, 3 });
        ASSERT_EQ((std::vector<int32_t> { 100, 100, 100 }), Widths(*area));
        VClic at(98, 5, 0, false, false, false, false, false, 1, 0);
        IE_SplitFrameDragger drag(area->Views()[0], at);
        // The drag keeps the unclamped position. From 100 the moves lead to 130, 10, 20 and 40; 10
        // and 20 both show as 25, and the view grows again only once the mouse is back beyond that
        // limit.
        struct Step {
            int32_t dx, width;
        } steps[] = { { 30, 130 }, { -120, 25 }, { 10, 25 }, { 20, 40 } };
        for (const Step& s : steps) {
            drag.MoveBy(s.dx);
            EXPECT_EQ(s.width, area->Views()[0]->GetWidth()) << s.dx;
            // Checked after each move, because the views to the right have to follow during the
            // drag and not just at its end.
            ExpectLaidOut(*area);
        }
        drag.Finish();
        EXPECT_EQ(40, area->Views()[0]->GetWidth());
    }
    // Fixed-width export: a 10-character column is 78 pixels with characters of 7; 20
    // pixels to the right make it 12 characters, 92 pixels.
    {
        std::unique_ptr<IE_PlugIn> area = ExportArea({ 1, 3 }, kIEFormatFixed);
        // Writing the width into the column changes no view, so the view is fitted to it and the
        // strip laid out again before the drag begins.
        area->Views()[0]->Column()->width = 10;
        area->Views()[0]->FitToLength();
        area->LayoutViews();
        EXPECT_EQ(78, area->Views()[0]->GetWidth());
        VClic at(76, 5, 0, false, false, false, false, false, 1, 0);
        IE_ExportFxFrameDragger drag(area->Views()[0], at);
        // 78 + 20 is 98 pixels; less the margin of 8 that leaves 90, room for 12 whole characters
        // of 7. The view then settles on 12 * 7 + 8 = 92.
        drag.MoveBy(20);
        drag.Finish();
        EXPECT_EQ(12, area->Views()[0]->Column()->width);
        EXPECT_EQ(92, area->Views()[0]->GetWidth());
        EXPECT_EQ(92, area->Views()[1]->GetX()) << "the next view follows";
        // A column keeps one character.
        IE_ExportFxFrameDragger shrink(area->Views()[0], at);
        // Checked in the middle of the drag, before any Finish: the limit of one character holds
        // at each move and is not put right at the end.
        shrink.MoveBy(-500);
        EXPECT_EQ(1, area->Views()[0]->Column()->width);
    }
}

TEST_F(IEAreaTest, AFixedWidthImportBorderMovesCharactersBetweenNeighbours)
{
    // The lengths in during are those before Finish, when a column may stand at 0; those in after
    // have the empty columns removed. In each case the sum stays the same, as a border only moves
    // characters from one side to the other.
    struct Case {
        const char* what;
        std::vector<int16_t> lengths;
        size_t dragged;
        std::vector<int32_t> moves;
        std::vector<int16_t> during, after;
    } cases[] = {
        { "two characters right", { 10, 10 }, 0, { 14 }, { 12, 8 }, { 12, 8 } },
        { "part of a character does nothing", { 10, 10 }, 0, { 6 }, { 10, 10 }, { 10, 10 } },
        { "left by three", { 10, 10 }, 0, { -10, -11 }, { 7, 13 }, { 7, 13 } },
        { "not past the neighbour's right edge", { 10, 4 }, 0, { 200 }, { 14, 0 }, { 14 } },
        { "a column dragged to nothing goes", { 5, 5, 5 }, 1, { -100 }, { 5, 0, 10 }, { 5, 10 } },
        { "the last column's border first gets a neighbour", { 10 }, 0, { -21 }, { 7, 3 }, { 7, 3 } },
    };
    for (const Case& c : cases) {
        std::unique_ptr<IE_PlugIn> area = ImportArea(c.lengths);
        // The point of the press doesn't matter here, since the test drives the drag by distances
        // through MoveBy.
        VClic at(0, 5, 0, false, false, false, false, false, 1, 0);
        IE_ImportFxFrameDragger drag(area->Views()[c.dragged], at);
        // Pixels short of a character carry over between moves. With characters of 7, -10 and -11
        // add up to -21, which is three characters, though each move alone covers only one.
        for (int32_t dx : c.moves)
            drag.MoveBy(dx);
        EXPECT_EQ(c.during, Lengths()) << c.what;
        // The layout must also hold while a neighbour stands at 0 characters and takes no room.
        ExpectLaidOut(*area);
        // Finishing removes a column that was dragged to nothing, together with its view; until
        // then it stays and can still get characters back.
        drag.Finish();
        EXPECT_EQ(c.after, Lengths()) << c.what;
        ASSERT_EQ(c.after.size(), area->Views().size()) << c.what;
        // No case for 0 is needed in the formula, since empty columns are gone by now: lengths 7
        // and 3 give 57 and 29 pixels.
        for (size_t k = 0; k < c.after.size(); ++k)
            EXPECT_EQ(7 * c.after[k] + 8, area->Views()[k]->GetWidth()) << c.what << " view " << k;
        ExpectLaidOut(*area);
    }
}

TEST_F(IEAreaTest, APressOnAFixedWidthImportColumnsNameSplitsItAndDragsTheNewBorder)
{
    // The moves apply to the border the split has just made. A column of 25 becomes 10 and 15, and
    // 14 pixels to the right are two characters, so 12 and 13.
    struct Case {
        const char* what;
        std::vector<int16_t> lengths;
        std::vector<int32_t> moves;
        std::vector<int16_t> during, after;
    } cases[] = {
        { "split by its length, the border two characters right", { 25, 6 }, { 14 }, { 12, 13, 6 }, { 12, 13, 6 } },
        { "no move keeps the split", { 8, 6 }, {}, { 4, 4, 6 }, { 4, 4, 6 } },
        { "dragged back over the whole column", { 25, 6 }, { -200 }, { 0, 25, 6 }, { 25, 6 } },
        { "the split part taken whole", { 10, 6 }, { 100 }, { 10, 0, 6 }, { 10, 6 } },
    };
    for (const Case& c : cases) {
        std::unique_ptr<IE_PlugIn> area = ImportArea(c.lengths);
        // The neighbour is selected first so that losing its selection can be seen. It is view 1
        // here and view 2 after the split has put a new view before it.
        area->SelectView(area->Views()[1], true, false);
        std::unique_ptr<IE_SplitFrameDragger> drag = area->StartSplitDrag(area->Views()[0]);
        ASSERT_TRUE(drag) << c.what;
        EXPECT_FALSE(area->Views()[2]->IsSelected()) << c.what << ": the pressed column alone";
        for (int32_t dx : c.moves)
            drag->MoveBy(dx);
        // With -200 the first part is down to 0 and with 100 the second one is, but both views
        // remain until Finish, when the column is whole again.
        EXPECT_EQ(c.during, Lengths()) << c.what;
        ExpectLaidOut(*area);
        drag->Finish();
        EXPECT_EQ(c.after, Lengths()) << c.what;
        ASSERT_EQ(c.after.size(), area->Views().size()) << c.what;
        ExpectLaidOut(*area);
    }
    // Too short to split, or not fixed-width: no drag, nothing changes.
    std::unique_ptr<IE_PlugIn> area = ImportArea({ 2, 6 });
    // A refused drag must leave the lengths as they were, so the split may not happen before the
    // column is found long enough.
    EXPECT_FALSE(area->StartSplitDrag(area->Views()[0]));
    EXPECT_EQ((std::vector<int16_t> { 2, 6 }), Lengths());
    area = ImportArea({ 25 }, kIEFormatText);
    EXPECT_FALSE(area->StartSplitDrag(area->Views()[0]));
    // A plain click on a name selects and splits nothing.
    area = ImportArea({ 25, 6 });
    // The point 30 pixels into the view is on the name, clear of the menu icon at the right end.
    // With no movement the press counts as a selection.
    area->ClickAt(area->Views()[0]->GetX() + 30, 8, false, false);
    EXPECT_EQ((std::vector<int16_t> { 25, 6 }), Lengths());
    EXPECT_TRUE(area->Views()[0]->IsSelected());
}

TEST_F(IEAreaTest, RemovingColumnsKeepsTheSettingsInStep)
{
    // Export: the view's column goes from the settings.
    {
        std::unique_ptr<IE_PlugIn> area = ExportArea({ 1, 2, 3 });
        // Removal works on the selected views, so each case selects the one it wants to remove by
        // an unmodified click.
        area->ClickSelect(area->Views()[1], false, false);
        area->RemoveSelected();
        ASSERT_EQ(2u, settings->ExportColumns().size());
        // Field 3 has moved up to position 1 in the settings, and the view at the same position
        // must point at that very column.
        EXPECT_EQ(3, settings->ExportColumns()[1]->item->field);
        EXPECT_EQ(settings->ExportColumns()[1], area->Views()[1]->Column());
        ExpectLaidOut(*area);
        area->RemoveAll();
        EXPECT_TRUE(settings->ExportColumns().empty());
        EXPECT_TRUE(area->Views().empty());
    }
    // Fixed width: the characters go to the right neighbour, for the last column to
    // the left one; the only column stays.
    {
        // A fixed-width import must go on covering the whole line, so no characters are lost: 4 +
        // 5 gives 9, then 9 + 6 gives 15, and the total of 15 is the same throughout.
        std::unique_ptr<IE_PlugIn> area = ImportArea({ 4, 5, 6 });
        area->ClickSelect(area->Views()[0], false, false);
        area->RemoveSelected();
        EXPECT_EQ((std::vector<int16_t> { 9, 6 }), Lengths());
        area->ClickSelect(area->Views()[1], false, false);
        area->RemoveSelected();
        EXPECT_EQ((std::vector<int16_t> { 15 }), Lengths());
        area->ClickSelect(area->Views()[0], false, false);
        area->RemoveSelected();
        EXPECT_EQ((std::vector<int16_t> { 15 }), Lengths()) << "the only column is left in place";
        EXPECT_EQ(1u, area->Views().size());
    }
    // Delimited import: the file's columns stay and the fields after the removed view
    // move one column to the left; the last column is read into nothing.
    {
        std::unique_ptr<IE_PlugIn> area = ImportArea({ 0, 0, 0 }, kIEFormatText);
        std::vector<IE_Field*> columns = settings->ImportColumns();
        // The column is bound and the view's target set separately, because binding the column
        // directly does not go through the area.
        for (size_t k = 0; k < 3; ++k) {
            IE_Item item { table, int16_t(k + 1), {} };
            columns[k]->BindItem(&item, false);
            area->Views()[k]->SetTarget(item);
        }
        area->ClickSelect(area->Views()[0], false, false);
        // The Delete key removes the selected views.
        TbEventRecord key {};
        key.what = kEventKeyDown;
        key.message = 8;
        area->KeyDown(key);
        // Three columns but two views: the file still has three columns to read. Fields 1, 2, 3
        // become 2, 3 and none.
        ASSERT_EQ(3u, settings->ImportColumns().size());
        ASSERT_EQ(2u, area->Views().size());
        EXPECT_EQ(2, columns[0]->item ? columns[0]->item->field : 0);
        EXPECT_EQ(3, columns[1]->item ? columns[1]->item->field : 0);
        // An item may remain on the last column as long as it names no field, so both forms of
        // "nothing" are accepted.
        EXPECT_FALSE(columns[2]->item && columns[2]->item->IsField());
        EXPECT_EQ(columns[0], area->Views()[0]->Column());
    }
}

TEST_F(IEAreaTest, ALengthTypedForAColumnIsTakenOrRefused)
{
    // A length must leave the right neighbour at least one character: of 20 characters 14 leaves 6
    // and is taken, while 20 leaves 0 and is refused. The last column has no neighbour to take
    // from, so 12 is refused and 7 makes a new column of 3.
    struct Case {
        const char* what;
        std::vector<int16_t> lengths;
        size_t view;
        int16_t typed;
        bool taken;
        std::vector<int16_t> after;
    } cases[] = {
        { "within the pair", { 10, 10 }, 0, 14, true, { 14, 6 } },
        { "the whole pair", { 10, 10 }, 0, 20, false, { 10, 10 } },
        { "0 deletes the column", { 10, 10 }, 0, 0, true, { 20 } },
        { "0 keeps the only column", { 10 }, 0, 0, false, { 10 } },
        { "the last column only shrinks", { 10, 10 }, 1, 12, false, { 10, 10 } },
        { "a shrunk last column gives its rest to a new one", { 10, 10 }, 1, 7, true, { 10, 7, 3 } },
    };
    for (const Case& c : cases) {
        std::unique_ptr<IE_PlugIn> area = ImportArea(c.lengths);
        // The answer tells whether the length was taken; on a refusal the lengths must be the ones
        // from before.
        EXPECT_EQ(c.taken, area->Views()[c.view]->SetLength(c.typed)) << c.what;
        EXPECT_EQ(c.after, Lengths()) << c.what;
        ExpectLaidOut(*area);
    }
    std::unique_ptr<IE_PlugIn> area = ExportArea({ 1, 2 }, kIEFormatFixed);
    // Export columns share no line of a file, so a length changes one column alone: 3 characters
    // give 3 * 7 + 8 = 29 pixels. Typing 0 is refused here and deletes nothing.
    EXPECT_TRUE(area->Views()[0]->SetLength(3));
    EXPECT_EQ(3, settings->ExportColumns()[0]->width);
    EXPECT_EQ(29, area->Views()[0]->GetWidth());
    EXPECT_FALSE(area->Views()[0]->SetLength(0));
}

TEST_F(IEAreaTest, ClicksSelectAViewToggleOneOrExtendFromTheAnchor)
{
    std::unique_ptr<IE_PlugIn> area = ExportArea({ 1, 2, 3, 4 });
    // Writes the selection as a picture with one sign per view, so a failed step shows at a glance
    // which views were wrong.
    auto selected = [&area] {
        std::string s;
        for (IE_ItemView* v : area->Views())
            s += v->IsSelected() ? "x" : ".";
        return s;
    };
    // The steps run on one area and build on each other. A plain click sets the anchor, a shift
    // click replaces the selection by the range from the anchor, and a control click toggles a
    // view and makes it the anchor, which is why the shift click on 0 gives 0 to 2 and drops 3.
    struct Step {
        size_t view;
        bool control, shift;
        const char* after;
    } steps[] = {
        { 1, false, false, ".x.." },
        { 3, false, true, ".xxx" },
        { 2, true, false, ".x.x" },
        { 0, false, true, "xxx." },  // from the anchor the control click left
        { 3, false, false, "...x" },
    };
    for (const Step& s : steps) {
        area->ClickSelect(area->Views()[s.view], s.control, s.shift);
        EXPECT_EQ(s.after, selected()) << s.view;
    }
    // Clicks at points of the strip: the name selects; the grid below deselects.
    area->ClickAt(150, 8, false, false);
    EXPECT_EQ(".x..", selected());
    area->ClickAt(150, area->StripHeight() + 10, false, false);
    EXPECT_EQ("....", selected());
}

TEST_F(IEAreaTest, AViewsMenuBindsItsColumnToTheFieldChosen)
{
    // The icon of a view is at its right end; the menu lists the table's fields.
    auto iconOf = [](IE_ItemView* v) { return std::make_pair(v->GetX() + v->GetWidth() - 12, 8); };
    {
        std::unique_ptr<IE_PlugIn> area = ExportArea({ 1, 2 });
        // The menu opens and closes inside ClickAt, so the choice has to be set up before the
        // click. In an export the item's number is the field's number.
        TbMenuPopUpScriptItem(3);
        auto [x, y] = iconOf(area->Views()[0]);
        area->ClickAt(x, y, false, false);
        EXPECT_EQ(3, settings->ExportColumns()[0]->item->field);
        EXPECT_EQ(3, area->Views()[0]->Target().field);
        // Dismissed: nothing changes; in form mode there is no menu at all.
        TbMenuPopUpScriptItem(0);
        area->ClickAt(x, y, false, false);
        EXPECT_EQ(3, settings->ExportColumns()[0]->item->field);
        settings->formMode = 1;
        // Item 1 would bind field 1 if the menu opened, so a column still on field 3 shows that it
        // did not.
        TbMenuPopUpScriptItem(1);
        area->ClickAt(x, y, false, false);
        EXPECT_EQ(3, settings->ExportColumns()[0]->item->field);
        // Takes back the choice that form mode never used, so it can't answer the next menu.
        TbMenuPopUpScriptItem(0);
    }
    {
        std::unique_ptr<IE_PlugIn> area = ImportArea({ 0, 0 }, kIEFormatText);
        std::vector<IE_Field*> columns = settings->ImportColumns();
        // Item 1 "none", 2 the separator, then the fields: item 4 is field 2.
        TbMenuPopUpScriptItem(4);
        auto [x0, y0] = iconOf(area->Views()[0]);
        area->ClickAt(x0, y0, false, false);
        EXPECT_EQ(2, columns[0]->item ? columns[0]->item->field : 0);
        // The same field is chosen for the second column on purpose: the first one must give it
        // up, and its view's title must change as well, though it was not clicked.
        TbMenuPopUpScriptItem(4);
        auto [x1, y1] = iconOf(area->Views()[1]);
        area->ClickAt(x1, y1, false, false);
        EXPECT_EQ(2, columns[1]->item ? columns[1]->item->field : 0);
        EXPECT_FALSE(columns[0]->item) << "a field goes to one column only";
        EXPECT_EQ(area->NoFieldLabel(), area->Views()[0]->Title());
        // Item 1 exists only for imports, where a column of the file may be read into nothing.
        TbMenuPopUpScriptItem(1);
        area->ClickAt(x1, y1, false, false);
        EXPECT_FALSE(columns[1]->item) << "none";
        TbMenuPopUpScriptItem(2);
        area->ClickAt(x1, y1, false, false);
        EXPECT_FALSE(columns[1]->item) << "the separator chooses nothing";
        TbMenuPopUpScriptItem(0);
    }
}

TEST_F(IEAreaTest, AFieldDroppedOnTheAreaGoesWhereItWasDropped)
{
    // Three export columns of 100 pixels: a fourth field goes into the gap nearest the
    // drop, in the views and the settings alike, and is the one selected.
    struct Case {
        int32_t x;
        std::vector<int16_t> fields;
    } cases[] = {
        { 10, { 4, 1, 2, 3 } },
        { 60, { 1, 4, 2, 3 } },
        { 160, { 1, 2, 4, 3 } },
        { 290, { 1, 2, 3, 4 } },
        { 900, { 1, 2, 3, 4 } },
    };
    for (const Case& c : cases) {
        std::unique_ptr<IE_PlugIn> area = ExportArea({ 1, 2, 3 });
        ASSERT_EQ(100, area->Views()[0]->GetWidth());
        ASSERT_NE(nullptr, area->DropField(table, 4, c.x)) << c.x;
        // Columns and views are collected separately and both compared, as a field inserted at
        // different places in the two would export in an order other than the one shown.
        std::vector<int16_t> columns, views;
        for (IE_Field* f : settings->ExportColumns())
            columns.push_back(f->item->field);
        for (IE_ItemView* v : area->Views()) {
            views.push_back(v->Target().field);
            EXPECT_EQ(v->Target().field == 4, v->IsSelected()) << c.x << " field " << v->Target().field;
        }
        EXPECT_EQ(c.fields, columns) << c.x;
        EXPECT_EQ(c.fields, views) << c.x;
        ExpectLaidOut(*area);
    }
    {
        std::unique_ptr<IE_PlugIn> area = ExportArea({ 1 });
        settings->formMode = 1;
        EXPECT_EQ(nullptr, area->DropField(table, 2, 10)) << "form mode takes no field";
        EXPECT_EQ(1u, settings->ExportColumns().size());
    }
    // An import binds the column under the drop; the field leaves the column it had.
    std::unique_ptr<IE_PlugIn> area = ImportArea({ 0, 0, 0 }, kIEFormatText);
    const std::vector<IE_Field*> columns = settings->ImportColumns();
    // Answers 0 for a column with no item, a number no field has, so bound and unbound columns can
    // be compared in one way.
    auto fieldOf = [](IE_Field* c) { return c->item ? c->item->field : int16_t(0); };
    // An import chooses the column that contains the point, not the nearest gap: 150 is inside the
    // second column, from 100 to 200.
    EXPECT_EQ(columns[1], area->DropField(table, 2, 150));
    EXPECT_EQ(2, fieldOf(columns[1]));
    EXPECT_EQ(columns[0], area->DropField(table, 2, 20));
    EXPECT_EQ(2, fieldOf(columns[0]));
    EXPECT_EQ(0, fieldOf(columns[1])) << "a field goes to one column only";
    // The file sets the number of columns, so a drop beyond them is refused, where an export would
    // have added a column.
    EXPECT_EQ(nullptr, area->DropField(table, 3, 900)) << "past the last column";
    EXPECT_EQ(0, fieldOf(columns[2]));
    EXPECT_EQ(3u, area->Views().size());
}

TEST_F(IEAreaTest, AFieldAddedWithNoViewSelectedGoesFirstInTheViewsAsInTheSettings)
{
    std::unique_ptr<IE_PlugIn> area = ExportArea({ 1, 2, 3 });
    // Clearing the selection is what the test is about: with a view selected, a new field goes
    // after it, which is how ExportArea gets its fields in order.
    for (IE_ItemView* v : area->Views())
        area->SelectView(v, false, false);
    ASSERT_NE(nullptr, area->AddField(table, 4, {}, false));
    std::vector<int16_t> columns, views;
    for (IE_Field* f : settings->ExportColumns())
        columns.push_back(f->item->field);
    for (IE_ItemView* v : area->Views())
        views.push_back(v->Target().field);
    EXPECT_EQ((std::vector<int16_t> { 4, 1, 2, 3 }), columns);
    EXPECT_EQ(columns, views) << "what the area shows is what is exported";
    ExpectLaidOut(*area);
}

TEST_F(IEAreaTest, AnExportViewsMenuOffersTheFieldsOfTheAutomaticallyRelatedTables)
{
    // Towns: a code (indexed) and a name; the records' Name relates to the code.
    const int16_t towns = AddTable({ { kFieldAlpha, 20, -1, kFieldFlagIndexed }, { kFieldAlpha, 20 } });
    Relate(table, 1, towns, 1);
    for (const auto& [code, name] : { std::pair { "ab", "Abbeville" }, std::pair { "cd", "Cardiff" } }) {
        // The towns are saved step by step here because Add writes to the fixture's own table and
        // puts each record in its list.
        ASSERT_TRUE(LoadRecordImage(kRecordNew, towns, false, false, nullptr));
        ASSERT_TRUE(IE::StoreFieldValue(towns, 1, Alpha(code)));
        ASSERT_TRUE(IE::StoreFieldValue(towns, 2, Alpha(name)));
        TableState(towns).modified = 1;
        ASSERT_EQ(0, SaveRecord(towns, nullptr, false));
        UnloadRecord(towns);
    }
    // The records name their towns in the opposite order to the one in which the towns were saved,
    // so the right output can't come from simply walking the towns.
    Add({ Alpha("cd"), Real(1) });
    Add({ Alpha("ab"), Real(2) });
    // Flips the one bit in the stored descriptor and keeps the other flags. The two bytes are
    // copied out and back because the descriptor is a plain byte block with no promise of
    // alignment.
    auto setAutomatic = [&](bool on) {
        uint8_t* d = FieldDescriptorAt(TableEntryOf(table)->fieldArray, 1);
        uint16_t flags;
        std::memcpy(&flags, d + kFdFlags, 2);
        flags = on ? uint16_t(flags | kFieldFlagAutoOne) : uint16_t(flags & ~kFieldFlagAutoOne);
        std::memcpy(d + kFdFlags, &flags, 2);
    };
    std::unique_ptr<IE_PlugIn> area = ExportArea({ 2 });
    IE_ItemView* view = area->Views()[0];
    const int32_t x = view->GetX() + view->GetWidth() - 12;
    // A relation that is not automatic loads nothing with the record: no submenu.
    setAutomatic(false);
    // The same submenu choice is used before and after the flag is set, so the flag alone explains
    // the difference: without the submenu the choice finds nothing and the column stays on its own
    // table.
    TbMenuPopUpScriptSubmenuItem(240, 2);
    area->ClickAt(x, 8, false, false);
    EXPECT_EQ(table, settings->ExportColumns()[0]->item->table);
    // Automatic: the towns' submenu; its second item is the town's name.
    setAutomatic(true);
    TbMenuPopUpScriptSubmenuItem(240, 2);
    area->ClickAt(x, 8, false, false);
    ASSERT_TRUE(settings->ExportColumns()[0]->item);
    EXPECT_EQ(towns, settings->ExportColumns()[0]->item->table);
    EXPECT_EQ(2, settings->ExportColumns()[0]->item->field);
    EXPECT_EQ(towns, view->Target().table);
    // Each record goes out with its town's name.
    const std::string path = Path("towns.txt");
    settings->SetExportFile(std::u16string(path.begin(), path.end()));
    // The export walks the selection of the first table and has to load the related town for each
    // record, although no column of the first table is left.
    ASSERT_TRUE(settings->Engine()->Export());
    EXPECT_EQ((std::vector<std::string> { "Cardiff", "Abbeville" }), Lines(ReadFile(path)));
    TbMenuPopUpScriptClear();
}

TEST_F(IEAreaTest, AColumnOfANewTableTakesTheKindChosenInItsMenu)
{
    std::unique_ptr<IE_PlugIn> area = ImportArea({ 0, 0 }, kIEFormatText);
    // With a new table to be made there are no fields to bind, so the same icon opens the list of
    // kinds instead of the field menu.
    settings->createTable = 1;
    IE_Field* column = settings->ImportColumns()[1];
    IE_ItemView* view = area->Views()[1];
    const int32_t x = view->GetX() + view->GetWidth() - 12;
    // Menu items 1 to 9 are the list's first nine, item 10 its eleventh (the subtable
    // is not offered); the mark is on the column's kind.
    const struct {
        int16_t item;
        uint8_t kind;
    } cases[] = {
        { 1, kIEAlpha }, { 2, kIEText }, { 3, kIEReal }, { 4, kIEInteger }, { 5, kIELong },
        { 6, kIEDate }, { 7, kIETime }, { 8, kIEBoolean }, { 9, kIEPicture }, { 10, kIEBlob },
    };
    for (const auto& c : cases) {
        // The kind is put back before each choice, so no case can pass on what the one before it
        // left.
        column->kind = kIEAlpha;
        TbMenuPopUpScriptItem(c.item);
        area->ClickAt(x, 8, false, false);
        EXPECT_EQ(c.kind, column->kind) << "item " << c.item;
        EXPECT_FALSE(column->item) << "the kinds menu binds no field";
    }
    // Past the offered kinds, and dismissed: the kind stays.
    column->kind = kIEDate;
    TbMenuPopUpScriptItem(11);
    area->ClickAt(x, 8, false, false);
    EXPECT_EQ(kIEDate, column->kind);
    TbMenuPopUpScriptItem(0);
    area->ClickAt(x, 8, false, false);
    EXPECT_EQ(kIEDate, column->kind);
    EXPECT_EQ(kIEAlpha, settings->ImportColumns()[0]->kind) << "only the clicked column";
    // In form mode the icon does nothing.
    settings->formMode = 1;
    // Item 2 would make the column a text if the menu opened; the date must stay.
    TbMenuPopUpScriptItem(2);
    area->ClickAt(x, 8, false, false);
    EXPECT_EQ(kIEDate, column->kind);
    TbMenuPopUpScriptClear();
}

TEST_F(IEAreaTest, TheFormatPopupsFollowTheSelectedColumnsAndSetTheirFormats)
{
    // Name, Price (real), Count (long), Born (date), Born again, Active (boolean).
    std::unique_ptr<IE_PlugIn> area = ExportArea({ 1, 2, 3, 4, 4, 5 });
    const std::vector<IE_ItemView*> v = area->Views();
    // Deselects all six views before it selects the given ones, so each step starts from a known
    // selection. The numbers are places in the export list, not field numbers.
    auto selectOnly = [&](std::vector<size_t> which) {
        for (IE_ItemView* view : v)
            area->SelectView(view, false, false);
        for (size_t k : which)
            area->SelectView(v[k], true, false);
    };
    // The real and the long share a format while the two dates differ, which gives one uniform and
    // one mixed selection to read back.
    v[1]->Column()->formatText = "##0.00";
    v[2]->Column()->formatText = "##0.00";
    v[3]->Column()->dateFormat = 2;
    v[4]->Column()->dateFormat = 3;
    // Two dates of different formats and a name: the date pop-up enabled with none
    // chosen, the number pop-up disabled.
    selectOnly({ 0, 3, 4 });
    // A pop-up is enabled when some selected column is of its kind, and mixed when those columns
    // disagree. The name in the selection must not count as disagreeing with the dates.
    IE_FormatPopups shown = area->SelectedFormats();
    EXPECT_TRUE(shown.enabled[kIEFormDate]);
    EXPECT_TRUE(shown.mixed[kIEFormDate]);
    EXPECT_TRUE(shown.enabled[kIEFormAlpha]);
    EXPECT_FALSE(shown.enabled[kIEFormNum]);
    EXPECT_FALSE(shown.enabled[kIEFormBool]);
    // A real and a long of the same format show it.
    selectOnly({ 1, 2 });
    shown = area->SelectedFormats();
    EXPECT_TRUE(shown.enabled[kIEFormNum]);
    EXPECT_FALSE(shown.mixed[kIEFormNum]);
    EXPECT_EQ("##0.00", shown.text[kIEFormNum]);
    // A pop-up's choice goes to the selected columns of its kind only.
    selectOnly({ 0, 3, 4, 5 });
    // A date takes the number, here 3, into dateFormat; the other kinds take the text into
    // formatText. Either way the selected columns of other kinds stay untouched.
    EXPECT_TRUE(area->ApplyFormat("a_FormDate", "Long", 3));
    EXPECT_EQ(3, v[3]->Column()->dateFormat);
    EXPECT_EQ(3, v[4]->Column()->dateFormat);
    EXPECT_FALSE(area->SelectedFormats().mixed[kIEFormDate]);
    EXPECT_TRUE(area->ApplyFormat("a_FormBool", "Yes;No", 2));
    EXPECT_EQ("Yes;No", v[5]->Column()->formatText);
    EXPECT_EQ("", v[0]->Column()->formatText) << "the name is not a boolean";
    // False means that nothing was changed: no selected column is a number. A pop-up name the area
    // doesn't know gives false too.
    EXPECT_FALSE(area->ApplyFormat("a_FormNum", "###", 1)) << "no number selected";
    EXPECT_EQ("##0.00", v[1]->Column()->formatText);
    EXPECT_FALSE(area->ApplyFormat("a_Other", "x", 1));
    // The file the settings export shows the formats the pop-ups gave.
    Add({ Alpha("Ann"), Real(1), Integer(kIELong, 2), Date(5, 3, 2004), Integer(kIEBoolean, 1) });
    const std::string path = Path("formats.txt");
    ASSERT_TRUE(settings->SetExportFile(std::u16string(path.begin(), path.end())));
    ASSERT_TRUE(settings->Engine()->Export());
    // The expected date is made by the same DateText call, so the test doesn't depend on how the
    // long form is spelled; the next check makes sure it isn't the short form.
    const std::string longDate = DateText(DateRecord { 5, 3, 2004 }, 3);
    ASSERT_NE("03/05/2004", longDate) << "the long form is a form of its own";
    EXPECT_EQ("Ann\t1.00\t2\t" + longDate + "\t" + longDate + "\tYes\r\n", ReadFile(path));
    // An import takes the boolean pop-up only.
    std::unique_ptr<IE_PlugIn> import = ImportArea({ 0 }, kIEFormatText);
    import->Views()[0]->Column()->kind = kIEBoolean;
    import->SelectView(import->Views()[0], true, false);
    // The boolean format is taken because the text of the file has to be understood as true or
    // false; for an alpha column the import refuses a format.
    EXPECT_TRUE(import->ApplyFormat("a_FormBool", "1;0", 3));
    EXPECT_EQ("1;0", import->Views()[0]->Column()->formatText);
    import->Views()[0]->Column()->kind = kIEAlpha;
    EXPECT_FALSE(import->ApplyFormat("a_FormAlpha", "###", 1));
}

TEST_F(IEAreaTest, ThePreviewOffersAtMostFiftyRowsAndEachViewDrawsItsCells)
{
    for (int i = 0; i < 200; ++i)
        Add({ Alpha("N" + std::to_string(i)) });
    std::unique_ptr<IE_PlugIn> area = ExportArea({ 1, 2 });
    area->Rebind();
    // The engine still counts all 200 records; only the preview is cut to 50 rows, so the export
    // itself is not shortened.
    EXPECT_EQ(200, settings->Engine()->RecordCountMagnitude());
    EXPECT_EQ(50 * area->LineHeight() + 1, area->FileView()->GetExtentHeight());
    records.resize(3);
    SetSelectionRecords(table, records);
    area->Rebind();
    // Below the limit the height follows the selection: three rows and the one pixel for the
    // closing line. The new count is taken up by Rebind, not by setting the selection.
    EXPECT_EQ(3 * area->LineHeight() + 1, area->FileView()->GetExtentHeight());

    // Drawn: the selected view in colour 21, the other in colour 19, the grid below
    // with a line under each row.
    area->ClickSelect(area->Views()[1], false, false);
    FrameServicesInstall();
    // The handlers are shared by the whole process, so they are made only when absent and released
    // only if they were made here.
    const bool looks = LookHandlersAreMade();
    if (!looks)
        InitLookHandlers();
    VOffscreenPainter painter(400, 100, 32);
    painter.Begin();
    painter.SetLook(6);
    area->DrawInto(painter, 0, 0);
    // x 60 and 160 lie in the first and second view, and 6 pixels above the strip's lower edge is
    // a place of plain background, clear of title and icon.
    EXPECT_EQ(painter.MapColorCode(19), painter.GetPixel(60, area->StripHeight() - 6));
    EXPECT_EQ(painter.MapColorCode(21), painter.GetPixel(160, area->StripHeight() - 6));
    // The file view's position is relative to the splitter, so both offsets are added to get a row
    // of the painted picture.
    const int32_t gridTop = area->FileView()->GetY() + area->Splitter()->GetY();
    bool text = false;
    // Looks for any pixel of the first cell that isn't the background, so the test holds for
    // whatever font is drawn. The last row of pixels is left out because the grid line is there.
    for (int32_t x = 4; x < 60 && !text; ++x)
        for (int32_t y = gridTop; y < gridTop + area->LineHeight() - 1 && !text; ++y)
            text = painter.GetPixel(x, y) != painter.MapColorCode(0);
    EXPECT_TRUE(text) << "the first record's name is drawn in the first cell";
    EXPECT_EQ(painter.MapColorCode(3), painter.GetPixel(50, gridTop + area->LineHeight() - 1));
    painter.End();
    if (!looks)
        ReleaseLookHandlers();
}

// The program's resource file as the area finds its icons in it.
class ProgramIcons {
public:
    // Takes the resource file that is current once resources_ has been made; members are built in
    // the order of their declaration, so resources_ must stay above application_.
    ProgramIcons() : application_(TbResFileGetCurrent())
    {
        application_.SetSearchChain(true);
        saved_ = gApplicationResFile;
        gApplicationResFile = &application_;
    }
    // Runs before the members are destroyed, so the global never points at a resource file that is
    // already gone.
    ~ProgramIcons() { gApplicationResFile = saved_; }

private:
    xmltest::ProgramResources resources_;
    VMacResFile application_;
    VResourceFile* saved_ = nullptr;
};

TEST_F(IEAreaTest, EachKindHasItsShippedIconAndTheViewsDrawTheirIconsAndMenuMark)
{
    ProgramIcons icons;
    for (uint8_t kind : { kIEAlpha, kIEReal, kIEText, kIEPicture, kIEDate, kIEBoolean, kIESubtable, kIEInteger, kIELong,
                          kIETime, kIELong8, kIEBlob }) {
        // The icon's number is the base plus the kind, so a kind whose number changes would also
        // need its icon moved.
        VIcon icon(gApplicationResFile, int16_t(kIEKindIconBase + kind));
        EXPECT_TRUE(icon.HasData()) << "kind " << int(kind);
        EXPECT_EQ(16, icon.width) << "kind " << int(kind);
    }
    // Name (alpha), Born (date), and a column of no kind (no icon).
    std::unique_ptr<IE_PlugIn> area = ExportArea({ fName, fBorn });
    ASSERT_TRUE(area->AreaIcon());
    EXPECT_EQ(kIEKindIconBase + kIEDate, area->Views()[1]->KindIconId());
    // The view's target, the column's item and the column's kind are all cleared, so that no
    // source of a kind is left for the icon.
    area->Views()[1]->SetTarget(IE_Item {});
    area->Views()[1]->Column()->item.reset();
    area->Views()[1]->Column()->kind = kIEUndefined;
    EXPECT_FALSE(area->Views()[1]->KindIcon());
    FrameServicesInstall();
    const bool looks = LookHandlersAreMade();
    if (!looks)
        InitLookHandlers();
    VOffscreenPainter painter(400, 100, 32);
    painter.Begin();
    painter.SetLook(6);
    area->DrawInto(painter, 0, 0);
    // Counts the black pixels of a 16 by 16 square, the size of an icon. More than 8 of them are
    // taken as a drawn sign, which leaves room for changes in its shape.
    auto dark = [&](int32_t left, int32_t top) {
        int n = 0;
        for (int32_t x = left; x < left + 16; ++x)
            for (int32_t y = top; y < top + 16; ++y)
                n += painter.GetPixel(x, y) == painter.MapColorCode(10) ? 1 : 0; // black
        return n;
    };
    const int32_t y = area->Views()[0]->GetY() + 4;
    // Icons start 4 pixels into a view, so the squares begin at 4 and 104; the menu's mark is
    // looked for 20 pixels before the first view's right end, at 80.
    EXPECT_GT(dark(4, y), 8) << "the alpha icon's sign";
    EXPECT_EQ(0, dark(104, y)) << "no icon for a column of no kind";
    EXPECT_GT(dark(100 - 20, y), 8) << "the menu's mark";
    painter.End();
    // In form mode there is no menu, so no mark.
    settings->formMode = 1;
    // A fresh painter is used, as the mark from the first drawing would otherwise still be in the
    // picture.
    VOffscreenPainter again(400, 100, 32);
    again.Begin();
    again.SetLook(6);
    area->DrawInto(again, 0, 0);
    int marks = 0;
    for (int32_t x = 80; x < 96; ++x)
        for (int32_t yy = y; yy < y + 16; ++yy)
            marks += again.GetPixel(x, yy) == again.MapColorCode(10) ? 1 : 0;
    EXPECT_EQ(0, marks);
    again.End();
    if (!looks)
        ReleaseLookHandlers();
}

TEST_F(IEAreaTest, APressHeldOnAColumnsNameOpensItsMenu)
{
    struct Case {
        const char* what;
        uint8_t format;
        // The limit is 20 ticks, so 25 opens the menu and 10 is an ordinary click that leaves the
        // field alone.
        int held;      // ticks the button stays down without moving
        int16_t field; // the first column's field after
    } cases[] = {
        { "held past 20 ticks", kIEFormatText, 25, fCount },
        { "released before", kIEFormatText, 10, fName },
        { "fixed width, held without moving", kIEFormatFixed, 25, fCount },
    };
    for (const Case& c : cases) {
        std::unique_ptr<IE_PlugIn> area = ExportArea({ fName, fPrice }, c.format);
        ScriptedMouse mouse;
        // 40 pixels into the view is on the name and away from the icon, so a menu that opens was
        // opened by the hold.
        const int32_t x = area->Views()[0]->GetX() + 40;
        mouse.Press(x, 8);
        mouse.Hold(x, 8, c.held);
        TbMenuPopUpScriptItem(fCount);
        area->ClickAt(x, 8, false, false);
        // Cleared at once, because the case released early never opens a menu and would leave its
        // choice for the next one.
        TbMenuPopUpScriptClear();
        EXPECT_EQ(c.field, settings->ExportColumns()[0]->item->field) << c.what;
        // The press selects the view whether or not a menu follows.
        EXPECT_TRUE(area->Views()[0]->IsSelected()) << c.what;
    }
    // A fixed-width import column held without moving shows its menu and is not split.
    std::unique_ptr<IE_PlugIn> area = ImportArea({ 25, 6 });
    ScriptedMouse mouse;
    // 30 pixels is inside the first column, where a press that moves would start a split into 10
    // and 15. Holding still must leave 25 and 6.
    mouse.Press(30, 8);
    mouse.Hold(30, 8, 25);
    TbMenuPopUpScriptItem(1); // none
    area->ClickAt(30, 8, false, false);
    TbMenuPopUpScriptClear();
    EXPECT_EQ((std::vector<int16_t> { 25, 6 }), Lengths());
}

namespace {

std::vector<std::string> gTips; // the texts of the engine's tip requests, "" hides
// Stands in for the engine during the tip test. It serves the tip request alone and answers others
// with the "not served" error, so an unexpected call fails instead of passing unseen.
int32_t TipEngine(int16_t selector, PluginParamBlock* block)
{
    if (selector != kEngineSelectorShowTip) {
        block->SetInt16(kPbError, kEngineNotServed);
        return -1;
    }
    // The text in the block is a length byte followed by the characters, so the string is built
    // from the byte after it with that length.
    gTips.emplace_back(reinterpret_cast<const char*>(block->bytes + kPbText + 1), block->bytes[kPbText]);
    return 0;
}

} // namespace

TEST_F(IEAreaTest, TheMouseOverAColumnsNameShowsItsFullNameOnce)
{
    VEngine* savedEngine = gEngine;
    VEngine engine(TipEngine);
    gEngine = &engine;
    // The tip object is shared, so it is made only when there is none and deleted only by whoever
    // made it.
    const bool madeTip = gTip == nullptr;
    if (madeTip)
        CreateTipObject();
    gTips.clear();
    {
        // The area lives in an inner block so that it is gone before the tip object is deleted and
        // the engine it calls is replaced.
        std::unique_ptr<IE_PlugIn> area = ExportArea({ fName, fPrice });
        const int32_t name = area->Views()[1]->GetX() + 40;
        area->MouseMovedAt(name, 8);
        // Two pixels further is still the same name, and the count of one proves that the request
        // is sent on entering and not on each move.
        area->MouseMovedAt(name + 2, 9); // still over the name: no second request
        ASSERT_EQ(1u, gTips.size());
        EXPECT_NE(std::string::npos, gTips[0].find("Price")) << gTips[0];
        EXPECT_TRUE(area->Views()[1]->TipShown());
        // Over the menu's icon the tip goes; over the other view that one's comes.
        area->MouseMovedAt(area->Views()[1]->GetX() + 100 - 12, 8);
        ASSERT_EQ(2u, gTips.size());
        EXPECT_EQ("", gTips[1]);
        // From the icon straight to the other view's name gives one request, not two, because the
        // tip was already hidden.
        area->MouseMovedAt(40, 8);
        ASSERT_EQ(3u, gTips.size());
        EXPECT_NE(std::string::npos, gTips[2].find("Name")) << gTips[2];
        // Leaving the area takes it away; a column of no field has no tip.
        area->MouseLeft();
        ASSERT_EQ(4u, gTips.size());
        EXPECT_EQ("", gTips[3]);
        // With no field there is no name to show. The count stays at 4, so the move sends neither
        // a text nor a needless request to hide.
        area->Views()[0]->SetTarget(IE_Item {});
        area->MouseMovedAt(40, 8);
        EXPECT_EQ(4u, gTips.size());
        EXPECT_FALSE(area->Views()[0]->TipShown());
    }
    if (madeTip)
        DeleteTipObject();
    gEngine = savedEngine;
}

} // namespace
