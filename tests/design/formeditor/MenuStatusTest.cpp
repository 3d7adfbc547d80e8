// The menu status of the form editor: the attribute summaries of the selection, the
// enable flags (a form that may not change, groups, the page's ends, a matrix's first
// cell, user forms), the stamp that spares a recomputation, and the shipped Object,
// Style, Font, Display, Alignment and Form menus set from it.
#include "tests/design/formeditor/EditingPage.h"

#include "design/formeditor/MenuStatus.h"
#include "design/formeditor/TextAttributes.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/GroupObject.h"
#include "design/formobjects/ImageObject.h"
#include "design/formobjects/TextObject.h"
#include "support/drawing/ObjectColors.h"
#include "toolbox/Fonts.h"
#include "toolbox/Menus.h"

namespace {

using namespace editingpage;
using Status = LayoutEditorMenuStatus;

// The first tests call the status's Update directly with a hand-kept stamp and read its fields.
// The later ones load the shipped menus into a menu bar of their own, call the editor's
// UpdateMenus, and read marks, enabled states and item styles back from the menus. Both kinds work
// the same way: change the selection, an object or the editor, ask for an update, then compare a
// short string with one character per item or flag. Nothing is read between a change and its
// update, except where a test shows that the old state persists. The menu tests swap the current
// menu bar for their own list and must put the former one back before they dispose of it.
class MenuStatusTest : public EditingTest {};

// One character per style entry: 0 when no selected text has it, 1 when all have it, 2 when only
// some do, and a dash for a negative entry, which means there is no text to ask. With a bold text
// and a plain one selected, plain and bold both read 2 and the string is "220000".
std::string Styles(const Status& s)
{
    std::string out;
    for (int16_t v : s.style)
        out += v < 0 ? "-" : std::to_string(v);
    return out;
}

// Walks one page through selections of texts, a picture and a rectangle, so that each summary is
// seen as common, differing, absent and taken from the defaults.
TEST_F(MenuStatusTest, SummariesOfTheSelectionOrTheDefaults)
{
    Page page;
    auto* a = page.Add<TextObject>("a", { 0, 0, 20, 50 });
    auto* b = page.Add<TextObject>("b", { 30, 0, 50, 50 });
    page.Add<ImageObject>("p", { 60, 0, 80, 50 });
    page.Add("r", { 90, 0, 99, 50 });
    // Bold is bit 1 and plain is no bit at all, so selecting both texts makes plain as well as
    // bold a mixed entry.
    a->fStyle = 1;
    b->fStyle = 0;
    a->fSize = b->fSize = 12;
    a->fFont = 3;
    b->fFont = 4;
    a->fJustification = b->fJustification = 8;
    LayoutEditor& e = *page.editor;
    // Font 21, size 14, justification 9, and italic with underline (2 | 4). These differ from the
    // values of both texts, so the last case can only pass by reading the defaults.
    e.fDefaultText = { 21, 14, 9, 2 | 4, -1, 0 };
    struct Case {
        const char* selected;
        const char* styles; // plain, bold, italic, underline, outline, shadow
        int16_t size, font, justification;
    } cases[] = {
        { "ab", "220000", 12, Status::kDifferentFont, 8 },
        { "a", "010000", 12, 3, 8 },
        { "ap", "010000", 12, 3, 8 }, // the picture has no size
        { "pr", "------", Status::kNoValue, Status::kNoFont, Status::kNoValue },
        { "", "001100", 14, 21, 9 }, // the defaults of new objects
    };
    // Raised before each Update that must compute; a repeated value makes Update return false and
    // leave its fields alone.
    int32_t stamp = 0;
    for (const Case& c : cases) {
        // Each letter names one object of the page, and an empty string leaves nothing selected.
        page.Select(c.selected);
        ASSERT_TRUE(e.menuStatus.Update(++stamp, e.PageFirst(), e));
        EXPECT_EQ(Styles(e.menuStatus), c.styles) << c.selected;
        EXPECT_EQ(e.menuStatus.size, c.size) << c.selected;
        EXPECT_EQ(e.menuStatus.font, c.font) << c.selected;
        EXPECT_EQ(e.menuStatus.justification, c.justification) << c.selected;
    }
    // Sizes that differ read 0; the same stamp recomputes nothing.
    b->fSize = 10;
    // The selection changes but the stamp does not, so the status still describes the last case of
    // the loop, where nothing was selected and the default size was 14. Only the raised stamp
    // below makes it see the sizes 12 and 10.
    page.Select("ab");
    EXPECT_FALSE(e.menuStatus.Update(stamp, e.PageFirst(), e));
    EXPECT_EQ(e.menuStatus.size, 14) << "still the last computation";
    ASSERT_TRUE(e.menuStatus.Update(++stamp, e.PageFirst(), e));
    EXPECT_EQ(e.menuStatus.size, 0);
    // Line widths: one rectangle's pen, then two that differ.
    auto* r = static_cast<RectObject*>(page.Find("r"));
    auto* s = page.Add("s", { 100, 0, 110, 50 });
    // The widths must be unlike, since the second check expects the marker for differing lines and
    // not a number.
    r->fDrawing.penWidth = 2;
    s->fDrawing.penWidth = 3;
    page.Select("r");
    e.menuStatus.Update(++stamp, e.PageFirst(), e);
    EXPECT_EQ(e.menuStatus.penWidth, 2);
    page.Select("rs");
    e.menuStatus.Update(++stamp, e.PageFirst(), e);
    EXPECT_EQ(e.menuStatus.penWidth, Status::kDifferentLine);
}

// The character at position f is flag f, so a flag's constant can index the string, and a substr
// picks neighbouring flags.
std::string Flags(const Status& s)
{
    std::string out;
    for (int f = 0; f < Status::kFlagCount; ++f)
        out += s.Flag(f) ? '1' : '0';
    return out;
}

// The flags are compared as whole strings where the exact set matters, and in slices where only
// the flags of one rule do. Mode changes are undone before the next rule is tried, so each
// expectation depends on one change.
TEST_F(MenuStatusTest, TheFlagsFollowTheSelectionTheFormAndItsMode)
{
    Page page;
    LayoutEditor& e = *page.editor;
    auto* a = page.Add("a", { 0, 0, 20, 50 });
    page.Add("b", { 30, 0, 50, 50 });
    auto* c = page.Add("c", { 60, 0, 80, 50 });
    int32_t stamp = 0;
    // Takes a fresh stamp each time, so a change of layer, mode or object field is seen even when
    // the same letters are selected again.
    auto flags = [&](const std::string& selected) {
        page.Select(selected);
        e.menuStatus.Update(++stamp, e.PageFirst(), e);
        return Flags(e.menuStatus);
    };
    //                         flag 0         1         2
    //                              012345678901234567890
    EXPECT_EQ(flags(""), "001001000111100010000") << "nothing selected";
    // Against the empty selection, flags 0, 1, 14 and 20 come on. The order flags 9 to 12 stay on
    // because b is neither the first nor the last object of the page.
    EXPECT_EQ(flags("b"), "111001000111101010001");
    // With the first object selected, flags 10 and 12 go off while 9 and 11 stay on; adding c, the
    // last object, turns those off too. Flag 3 comes on with the second object.
    EXPECT_EQ(flags("ab"), "111101000101011010001") << "the page's first is selected";
    EXPECT_EQ(flags("abc"), "111101000000011010011") << "both ends";
    // Only flag 3 changes from the line before: it needs all the selected objects on the active
    // layer, not just enough of them.
    c->SetLayer(3);
    EXPECT_EQ(flags("abc"), "111001000000011010011") << "not all on the active layer";
    // Back on the active layer, or the following expectations would carry the layer's effect as
    // well.
    c->SetLayer(0);
    // A form that may not change keeps only what it shows.
    e.editable = false;
    e.modified = true;
    // Compared with the same selection on a changeable form, flags 1, 2, 3, 9, 11, 13, 14 and 16
    // go off, 0, 5 and 20 stay, and 6 comes on.
    EXPECT_EQ(flags("ab"), "100001100000000000001");
    e.editable = true;
    e.modified = false;

    // An entry object with a method; in a user form its selection is not free.
    auto* f = page.Add<FieldObject>("f", { 90, 0, 110, 50 });
    // A method number other than zero is what sets flag 18 here, and what makes the user form hold
    // the object back below.
    f->SetMethodNumber(5);
    const std::string field = flags("f");
    EXPECT_EQ(field.substr(17, 2), "11") << "entry objects and their methods";
    EXPECT_EQ(field.substr(0, 2), "11");
    // The field stays selected, yet flags 0 and 1 both fall, unlike a selected group child, which
    // loses only flag 1.
    e.SetUserFormMode(true);
    EXPECT_EQ(flags("f").substr(0, 2), "00") << "a user form keeps objects with methods";
    e.SetUserFormMode(false);
    // The byte is cleared only after user form mode has ended, so this checks that the mode, not
    // the byte alone, decides.
    a->fUserChange = 0;
    EXPECT_EQ(flags("a")[1], '1') << "outside a user form the user-change byte counts for nothing";

    // A selected child of a group: the selection is not free and the order items stay
    // off; the group itself is a container.
    auto* g = new GroupObject(&e);
    auto* child = new RectObject(&e);
    child->fBounds = { 200, 0, 210, 10 };
    g->fBounds = child->fBounds;
    // The child hangs from the group and is never inserted in the page itself, so a walk along the
    // page's own objects meets only the group.
    g->SetFirstChild(child);
    // The name is what lets the group be selected by its letter further down; the child has none
    // and is selected by setting its field.
    Name(g, "g");
    e.InsertObjectAfter(g, kAfterLastObject);
    page.Select("");
    child->fSelected = 1;
    EXPECT_TRUE(AnySelectedInGroup(e.PageFirst()));
    // Update is called directly because the flags helper begins with a Select of its own, which
    // would replace the selection just made by hand.
    e.menuStatus.Update(++stamp, e.PageFirst(), e);
    // Only flags 0, 2 and 5 are on among the first thirteen. The order flags 9 to 12 are all off,
    // though they were all on with nothing selected.
    EXPECT_EQ(Flags(e.menuStatus).substr(0, 13), "1010010000000");
    child->fSelected = 0;
    EXPECT_EQ(flags("g")[Status::kContainerSelected], '1');
    EXPECT_FALSE(AnySelectedInGroup(e.PageFirst()));
}

// Rectangles are given as top, left, bottom, right, so the matrix is 100 high and 200 wide: 100 /
// 2 rows and 200 / 4 columns give the first cell 0, 0, 50, 50.
TEST_F(MenuStatusTest, AMatrixFitsWhenTheOtherObjectIsInsideItsFirstCell)
{
    Page page;
    LayoutEditor& e = *page.editor;
    auto* m = page.Add<MatrixObject>("m", { 0, 0, 100, 200 });
    m->fRows = 2;
    m->fColumns = 4; // cells of 50 by 50
    auto* o = page.Add("o", { 10, 10, 40, 40 });
    // The line lies wholly within the first cell, so the refusal below comes from its kind and not
    // from its place.
    page.Add<LineObject>("l", { 5, 5, 20, 20 });
    int32_t stamp = 0;
    auto fits = [&](const std::string& selected) {
        page.Select(selected);
        e.menuStatus.Update(++stamp, e.PageFirst(), e);
        return e.menuStatus.Flag(Status::kMatrixFit);
    };
    EXPECT_TRUE(fits("mo"));
    EXPECT_FALSE(fits("ml")) << "a line never fits";
    EXPECT_FALSE(fits("mol")) << "exactly two";
    // Only the right edge moves, to 60, past the cell's edge at 50. The bottom at 40 is still
    // inside, so one side too far is enough to fail.
    o->fBounds = { 10, 10, 40, 60 };
    EXPECT_FALSE(fits("mo")) << "past the first cell";
}

// Loads the shipped menus and follows one page through texts, a picture, a field with a method, a
// group's child and a locked form.
TEST_F(MenuStatusTest, TheShippedMenusTakeTheirStatesFromTheStatus)
{
    TbMenuList* list = TbMenuListNew();
    ASSERT_NE(list, nullptr);
    // Kept so that the bar found here can be restored; the tests share one current menu bar.
    TbMenuList* before = TbMenuBarGetCurrent();
    TbMenuBarSetCurrent(list);
    std::vector<TbMenu*> menus;
    // The order counts: the menus are picked from the vector by position after the loop, as
    // Object, Style, Font and Edit.
    for (int16_t id : { 288, 107, 110, 1500 }) {
        TbMenu* menu = TbMenuGetResource(id);
        ASSERT_NE(menu, nullptr) << "the shipped 'MENU' " << id << " is missing";
        // Style and Font hang from the Object menu, as in the program's bar.
        if (id == 107 || id == 110)
            TbMenuInsertSubmenu(menu);
        else
            TbMenuInsert(menu, 0);
        menus.push_back(menu);
    }
    TbMenu *object = menus[0], *style = menus[1], *fonts = menus[2], *edit = menus[3];
    // The font menu names two fonts of this machine.
    while (TbMenuItemCount(fonts) > 0)
        TbMenuItemDelete(fonts, 1);
    const std::vector<TbFontEntry>& table = TbFontTable();
    ASSERT_GE(table.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        // A length byte followed by the characters. A longer name is cut to 255, which with the
        // length byte just fills the 256 bytes.
        uint8_t name[256] = { uint8_t(std::min<size_t>(table[i].name.size(), 255)) };
        std::memcpy(name + 1, table[i].name.data(), name[0]);
        TbMenuAppend(fonts, name);
    }
    {
        // The page lives in an inner block, so its editor is destroyed while the menus and their
        // list still exist.
        Page page;
        LayoutEditor& e = *page.editor;
        auto* a = page.Add<TextObject>("a", { 0, 0, 20, 50 });
        auto* b = page.Add<TextObject>("b", { 30, 0, 50, 50 });
        a->fStyle = b->fStyle = 1 | 4;
        a->fSize = b->fSize = 18;
        // The second font of the table, which is item 2 of the rebuilt menu, so a mark on item 2
        // proves that the font was matched and not just the first row taken.
        a->fFont = b->fFont = table[1].number;
        a->fJustification = b->fJustification = 11;
        e.menuBarMode = true;
        page.Select("ab");
        e.UpdateMenus();
        // One digit per item, in the order listed, so gaps such as the item between two groups can
        // be left out.
        auto marks = [](TbMenu* m, std::initializer_list<int16_t> items) {
            std::string out;
            for (int16_t item : items)
                out += TbMenuItemGetMark(m, item) ? '1' : '0';
            return out;
        };
        EXPECT_EQ(marks(style, { 1, 2, 3, 4, 5, 6 }), "010100") << "bold and underline";
        EXPECT_EQ(marks(style, { 8, 9, 10, 11 }), "0010") << "centred";
        // Items 13 to 19 are sizes; the fifth digit is item 17, the 18 point row.
        EXPECT_EQ(marks(style, { 13, 14, 15, 16, 17, 18, 19 }), "0000100") << "18 points";
        // Bit 8 of an item's style is outline, the look that tells which sizes the selected font
        // offers.
        auto outlined = [style] {
            std::string out;
            for (int16_t item = 13; item <= 19; ++item)
                out += (TbMenuItemGetStyle(style, item) & 8) ? '1' : '0';
            return out;
        };
        // The expectation of seven outlined sizes holds only for a scalable font, so the test
        // stops here if the machine's second font is not one.
        ASSERT_TRUE(table[1].scalable);
        EXPECT_EQ(outlined(), "1111111") << "an outline font has every size as drawn";
        EXPECT_EQ(marks(fonts, { 1, 2 }), "01");
        // The font submenu's first item chosen: both texts take its font, and its mark.
        ASSERT_TRUE(e.DoCommand(int32_t(110) << 16 | 1));
        EXPECT_EQ(a->fFont, table[0].number);
        EXPECT_EQ(b->fFont, table[0].number);
        e.UpdateMenus();
        EXPECT_EQ(marks(fonts, { 1, 2 }), "10");
        EXPECT_TRUE(TbMenuItemIsEnabled(object, 16)) << "duplicate";
        // Both texts are selected and they are the whole page, so the selection holds the first
        // and the last object and neither direction of the order items has anywhere to go.
        EXPECT_FALSE(TbMenuItemIsEnabled(object, 8)) << "the last object is selected: already in front";
        EXPECT_FALSE(TbMenuItemIsEnabled(object, 10));
        EXPECT_FALSE(TbMenuItemIsEnabled(object, 9)) << "the first one too";
        EXPECT_FALSE(TbMenuItemIsEnabled(object, 19)) << "no matrix";
        // b alone is still the last object but no longer the first, so item 9 comes on.
        page.Select("b");
        e.UpdateMenus();
        EXPECT_TRUE(TbMenuItemIsEnabled(object, 9)) << "the first object is not selected";
        // Nothing selected and a picture alone: no text, the style and font menus off.
        page.Add<ImageObject>("p", { 60, 0, 80, 50 });
        page.Select("p");
        // Two updates run on an unchanged selection before anything is checked, so the states
        // below are those that a repeated update leaves.
        e.UpdateMenus();
        e.UpdateMenus();
        // Item 0 stands for the menu as a whole.
        EXPECT_FALSE(TbMenuItemIsEnabled(style, 0));
        EXPECT_EQ(outlined(), "0000000") << "no font, no size of it";
        EXPECT_FALSE(TbMenuItemIsEnabled(fonts, 0));
        EXPECT_EQ(marks(fonts, { 1, 2 }), "00");
        // Edit > Clear (7) leaves a group's child and, in a user form, an object with a
        // method, which is not even copied (5); Cut (4) and Copy go with any selection.
        auto* f = page.Add<FieldObject>("f", { 90, 0, 110, 50 });
        f->SetMethodNumber(3);
        // Updates first, so each digit reflects the mode and selection at the moment of the call:
        // Cut, Copy, then Clear.
        auto edits = [&] {
            e.UpdateMenus();
            std::string out;
            for (int16_t item : { 4, 5, 7 })
                out += TbMenuItemIsEnabled(edit, item) ? '1' : '0';
            return out;
        };
        page.Select("f");
        EXPECT_EQ(edits(), "111");
        e.SetUserFormMode(true);
        EXPECT_EQ(edits(), "000");
        e.SetUserFormMode(false);
        auto* g = new GroupObject(&e);
        auto* child = new RectObject(&e);
        child->fBounds = g->fBounds = { 200, 0, 210, 10 };
        g->SetFirstChild(child);
        e.InsertObjectAfter(g, kAfterLastObject);
        page.Select("");
        // Selected directly in the group, with nothing selected on the page itself: Cut and Copy
        // accept this, while Clear does not.
        child->fSelected = 1;
        EXPECT_EQ(edits(), "110");
        child->fSelected = 0;
        // A form that may not change: the attribute items are off.
        e.editable = false;
        e.UpdateMenus();
        for (int16_t item : { 1, 7, 16, 29 })
            EXPECT_FALSE(TbMenuItemIsEnabled(object, item)) << item;
    }
    // The former bar comes back before the list is disposed of, so the current bar never refers to
    // a list that is gone. The menus are disposed of last, once no list holds them.
    TbMenuBarSetCurrent(before);
    TbMenuListDispose(list);
    for (TbMenu* m : menus)
        TbMenuDispose(m);
}

// The Display menu marks the options shown, the Alignment menu takes two selected
// objects (spreading three), the Form menu marks the entry order and keeps its page
// items to pages above the background one, all off on a form that may not change; the
// pages menu holds an item a page, the shown one checked.
TEST_F(MenuStatusTest, TheDisplayAlignmentAndFormMenusFollowTheEditor)
{
    TbMenuList* list = TbMenuListNew();
    ASSERT_NE(list, nullptr);
    TbMenuList* before = TbMenuBarGetCurrent();
    TbMenuBarSetCurrent(list);
    std::vector<TbMenu*> menus;
    // Form, Display, Alignment and pages, picked by position below. Only the Form menu goes on the
    // bar; the others are inserted as submenus.
    for (int16_t id : { 289, 105, 109, 106 }) {
        TbMenu* menu = TbMenuGetResource(id);
        ASSERT_NE(menu, nullptr) << "the shipped 'MENU' " << id << " is missing";
        if (id == 289)
            TbMenuInsert(menu, 0);
        else
            TbMenuInsertSubmenu(menu);
        menus.push_back(menu);
    }
    TbMenu *form = menus[0], *display = menus[1], *align = menus[2], *pages = menus[3];
    {
        Page page;
        LayoutEditor& e = *page.editor;
        // lastPage is an index and the vector holds the background page too, so its size must be
        // lastPage + 1: pages 0 to 2 need three entries.
        e.fPages.lastPage = 2;
        e.fPages.pages.resize(3);
        page.Add("a", { 0, 0, 20, 50 });
        page.Add("b", { 30, 0, 50, 50 });
        page.Add("c", { 60, 0, 80, 50 });
        e.menuBarMode = true;
        auto marks = [](TbMenu* m, std::initializer_list<int16_t> items) {
            std::string out;
            for (int16_t item : items)
                out += TbMenuItemGetMark(m, item) ? '1' : '0';
            return out;
        };
        auto enabled = [](TbMenu* m, std::initializer_list<int16_t> items) {
            std::string out;
            for (int16_t item : items)
                out += TbMenuItemIsEnabled(m, item) ? '1' : '0';
            return out;
        };
        e.SetDisplayOptions(uint8_t(kDisplayRulers | kDisplayMarkers));
        e.UpdateMenus();
        // The list skips item 3, so the fourth and sixth digits are items 5 and 7.
        EXPECT_EQ(marks(display, { 1, 2, 4, 5, 6, 7, 8 }), "0001010") << "rulers and markers";
        // Turns on the first digit and must leave the rulers and markers as they were.
        e.ToggleDisplayItem(1);
        e.UpdateMenus();
        EXPECT_EQ(marks(display, { 1, 2, 4, 5, 6, 7, 8 }), "1001010");
        const struct {
            const char* selected;
            const char* aligned;  // items 1-6 and 11
            const char* spread;   // items 8 and 9
        } selections[] = { { "", "0000000", "00" }, { "a", "0000000", "00" }, { "ab", "1111111", "00" }, { "abc", "1111111", "11" } };
        for (const auto& c : selections) {
            SCOPED_TRACE(c.selected);
            page.Select(c.selected);
            e.UpdateMenus();
            EXPECT_EQ(enabled(align, { 1, 2, 3, 4, 5, 6, 11 }), c.aligned);
            EXPECT_EQ(enabled(align, { 8, 9 }), c.spread);
        }
        const struct {
            int16_t page;
            int16_t tool;
            const char* pages; // items 12 and 13
            const char* entryOrder;
        } states[] = { { 1, kArrowTool, "11", "0" }, { 0, kArrowTool, "00", "0" }, { 2, kEntryOrderTool, "11", "1" } };
        for (const auto& c : states) {
            SCOPED_TRACE(c.page);
            // Page and tool are set independently: the page alone decides items 12 and 13, where
            // page 0 is the background, and the tool alone decides the mark on item 1.
            e.SetCurrentPage(c.page);
            e.currentTool = c.tool;
            e.UpdateMenus();
            EXPECT_EQ(enabled(form, { 12, 13 }), c.pages);
            EXPECT_EQ(marks(form, { 1 }), c.entryOrder);
        }
        // The pages menu: an item a page, the shown one checked; choosing one goes there.
        ASSERT_EQ(TbMenuItemCount(pages), 3);
        // Page n is item n + 1, since the background page 0 has an item too. Page 2 is shown, so
        // item 3 is marked.
        EXPECT_EQ(marks(pages, { 1, 2, 3 }), "001");
        ASSERT_TRUE(e.DoCommand(int32_t(106) << 16 | 2));
        EXPECT_EQ(e.currentPage, 1);
        e.UpdateMenus();
        EXPECT_EQ(marks(pages, { 1, 2, 3 }), "010");
        // True undoes. The step recorded by the menu command takes the editor from page 1 back to
        // page 2.
        e.UndoRedo(true);
        EXPECT_EQ(e.currentPage, 2) << "the move between pages is one undo step";
        // The undo left page 2 current, and it is the one removed here. The count and the vector
        // shrink together, and the editor moves to page 1 before the menus are updated.
        e.fPages.lastPage = 1;
        e.fPages.pages.resize(2);
        e.SetCurrentPage(1);
        e.UpdateMenus();
        // Item 13 was on with two pages above the background and goes off with one, while item 12
        // needs only that a page above the background is shown.
        EXPECT_EQ(enabled(form, { 12, 13 }), "10") << "the only page above the background one stays";
        EXPECT_EQ(TbMenuItemCount(pages), 2) << "the removed page's item went";
        e.editable = false;
        // Three selected objects would turn on aligning and spreading in a form that may change,
        // so the zeros below come from the lock.
        page.Select("abc");
        e.UpdateMenus();
        EXPECT_EQ(enabled(form, { 1, 7, 11, 12, 13 }), "00000");
        EXPECT_EQ(enabled(form, { 3, 6 }), "11") << "the form's method and properties can be looked at";
        EXPECT_EQ(enabled(align, { 1, 8 }), "00");
        ASSERT_TRUE(e.DoCommand(int32_t(106) << 16 | 1));
        EXPECT_EQ(e.currentPage, 0) << "a locked form's pages can be looked at";
    }
    TbMenuBarSetCurrent(before);
    TbMenuListDispose(list);
    for (TbMenu* m : menus)
        TbMenuDispose(m);
}

// The Colours menu marks the selection's background and foreground, none for a side
// whose colours differ, the defaults for new objects with nothing selected; choosing a
// row colours the selection and moves the mark.
TEST_F(MenuStatusTest, TheColoursMenuMarksTheSelectionsColours)
{
    TbMenuList* list = TbMenuListNew();
    ASSERT_NE(list, nullptr);
    TbMenuList* before = TbMenuBarGetCurrent();
    TbMenuBarSetCurrent(list);
    TbMenu* colours = TbMenuGetResource(108);
    ASSERT_NE(colours, nullptr) << "the shipped 'MENU' 108 is missing";
    // The rows' colours are the application palette's, shipped with the framework.
    const std::string framework = (testsupport::ShareDir() / "Framework.RSR").string();
    const int16_t frameworkFile = TbResFileOpenByName(framework, kTbResPermRead);
    ASSERT_NE(frameworkFile, kTbResNoFile) << framework;
    // Forgotten once the framework file is open, so that the lookups below can take its palette,
    // and again before the file closes, so that none of it is kept for a later test.
    ForgetAppPalette();
    // The cases need distinct colours: if two indexes gave the same one, a mark could not tell
    // which row was meant.
    ASSERT_NE(PaletteColorAsLong(2), PaletteColorAsLong(3));
    TbMenuInsertSubmenu(colours);
    // The marked items joined by commas, or an empty string when none is marked.
    auto marked = [colours] {
        std::string out;
        for (int16_t item = 1; item <= 17; ++item)
            if (TbMenuItemGetMark(colours, item))
                out += (out.empty() ? "" : ",") + std::to_string(item);
        return out;
    };
    {
        Page page;
        LayoutEditor& e = *page.editor;
        auto* a = page.Add("a", { 0, 0, 20, 50 });
        auto* b = page.Add("b", { 30, 0, 50, 50 });
        e.menuBarMode = true;
        // Background index n is item n + 1 and foreground index n is item n + 10. Foreground 2 on
        // background 4 therefore marks 5 and 12. In the first case b is not selected, so its
        // colours must not count.
        const struct {
            const char* what;
            const char* selected;
            int16_t aFore, aBack, bFore, bBack; // palette indexes
            const char* marks;
        } cases[] = {
            { "one object", "a", 2, 4, 0, 0, "5,12" },
            { "two alike", "ab", 3, 1, 3, 1, "2,13" },
            { "backgrounds differ", "ab", 3, 1, 3, 6, "13" },
            { "both differ", "ab", 0, 1, 5, 6, "" },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            a->fForeColor = PaletteColorAsLong(c.aFore);
            a->fBackColor = PaletteColorAsLong(c.aBack);
            b->fForeColor = PaletteColorAsLong(c.bFore);
            b->fBackColor = PaletteColorAsLong(c.bBack);
            page.Select(c.selected);
            e.UpdateMenus();
            EXPECT_EQ(marked(), c.marks);
        }
        page.Select("");
        // Foreground 7 and background 0 are the two ends of the rows, items 17 and 1.
        e.fDefaultDrawing.foreColor = PaletteColorAsLong(7);
        e.fDefaultDrawing.backColor = PaletteColorAsLong(0);
        e.UpdateMenus();
        EXPECT_EQ(marked(), "1,17") << "the defaults for new objects";
        // The objects still have the last case's colours, foregrounds 0 and 5 and backgrounds 1
        // and 6. Item 11 is foreground index 1, so the command makes the foregrounds agree and
        // leaves the backgrounds apart.
        page.Select("ab");
        ASSERT_TRUE(e.DoCommand(int32_t(108) << 16 | 11));
        e.UpdateMenus();
        EXPECT_EQ(a->fForeColor, PaletteColorAsLong(1));
        EXPECT_EQ(marked(), "11") << "the new foreground; the backgrounds still differ";
    }
    ForgetAppPalette();
    TbResFileClose(frameworkFile);
    TbMenuBarSetCurrent(before);
    TbMenuListDispose(list);
    TbMenuDispose(colours);
}

// The Line Width and Fill Pattern menus mark the selection's common pen and fill
// (none when they differ); a row chosen sets the pen and moves the mark.
TEST_F(MenuStatusTest, TheLineAndFillMenusMarkTheSelectionsPenAndFill)
{
    TbMenuList* list = TbMenuListNew();
    ASSERT_NE(list, nullptr);
    TbMenuList* before = TbMenuBarGetCurrent();
    TbMenuBarSetCurrent(list);
    TbMenu* lines = TbMenuGetResource(101);
    TbMenu* fills = TbMenuGetResource(103);
    ASSERT_NE(lines, nullptr) << "the shipped 'MENU' 101 is missing";
    ASSERT_NE(fills, nullptr) << "the shipped 'MENU' 103 is missing";
    TbMenuInsertSubmenu(lines);
    TbMenuInsertSubmenu(fills);
    // Runs to the menu's own item count, so a stray mark on any row shows up in the result.
    auto marked = [](TbMenu* m) {
        std::string out;
        for (int16_t item = 1; item <= TbMenuItemCount(m); ++item)
            if (TbMenuItemGetMark(m, item))
                out += (out.empty() ? "" : ",") + std::to_string(item);
        return out;
    };
    {
        Page page;
        LayoutEditor& e = *page.editor;
        auto* a = page.Add("a", { 0, 0, 20, 50 });
        auto* b = page.Add("b", { 30, 0, 50, 50 });
        e.menuBarMode = true;
        // Width and height are kept equal, and the hairline flag is set apart from them, because a
        // hairline and a one point pen both have width 1 here.
        auto pen = [](RectObject* o, int16_t width, bool hairline) {
            o->fDrawing.penWidth = o->fDrawing.penHeight = width;
            o->fDrawing.hairline = hairline ? 1 : 0;
        };
        // A negative pattern only clears the filled flag and leaves the old pattern bytes in
        // place, so an unfilled object must be told by the flag and not by its pattern.
        auto fill = [](RectObject* o, int16_t pattern) {
            o->fDrawing.filled = pattern >= 0 ? 1 : 0;
            if (pattern >= 0)
                std::memcpy(o->fDrawing.fillPattern, PatternOfTable(pattern), 8);
        };
        // A pen of width w marks item w + 1, with item 1 for the hairline and item 6 for the width
        // 7 that has no row of its own. Table pattern p marks item p + 2, with item 1 for no fill:
        // pattern 2 marks item 4.
        const struct {
            const char* what;
            int16_t aWidth, bWidth;
            bool aHair, bHair;
            int16_t aFill, bFill; // table pattern, -1 none
            const char* lineMarks;
            const char* fillMarks;
        } cases[] = {
            { "hairlines, unfilled", 1, 1, true, true, -1, -1, "1", "1" },
            { "three points, the same pattern", 3, 3, false, false, 2, 2, "4", "4" },
            { "a width past the menu's", 7, 7, false, false, 0, 0, "6", "2" },
            { "widths and fills differ", 2, 3, false, false, 1, -1, "", "" },
            { "a hairline beside a point", 1, 1, true, false, 3, 3, "", "5" },
        };
        // Selected once for all the cases. Only the drawing fields change under the same
        // selection, so each UpdateMenus has to read them anew.
        page.Select("ab");
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            pen(a, c.aWidth, c.aHair);
            pen(b, c.bWidth, c.bHair);
            fill(a, c.aFill);
            fill(b, c.bFill);
            e.UpdateMenus();
            EXPECT_EQ(marked(lines), c.lineMarks);
            EXPECT_EQ(marked(fills), c.fillMarks);
        }
        // After the last case a is a hairline and b is not, so no line row was marked. Item 3 sets
        // both to width 2, and its mark shows that the hairline no longer sets them apart.
        ASSERT_TRUE(e.DoCommand(int32_t(101) << 16 | 3));
        e.UpdateMenus();
        EXPECT_EQ(a->fDrawing.penWidth, 2);
        EXPECT_EQ(marked(lines), "3") << "both now of two points";
    }
    TbMenuBarSetCurrent(before);
    TbMenuListDispose(list);
    TbMenuDispose(lines);
    TbMenuDispose(fills);
}

} // namespace
