// Groups of form objects, included subforms and the frame of a list box: a group's
// geometry and the attributes it shows for its children, its 'GRUP' chunk with the
// "OBJG" group of children, the subform's 'MULT' chunk with the conversions of older
// and damaged values, its natural size from its list form's rows, its properties, the
// list box's name in its 'GDTL' chunk and its view kept on the object, and the records
// the runtime gets.
#include "tests/design/formeditor/FormBytes.h"

#include "design/formobjects/EditableObject.h"
#include "design/formobjects/GroupObject.h"
#include "design/formobjects/ListBoxObject.h"
#include "design/formobjects/SubformObject.h"
#include "design/formobjects/TextObject.h"
#include "design/formobjects/VarObject.h"
#include "app/ToolboxStart.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/FormRef.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPicture.h"
#include "framework/services/CacheServices.h"
#include "support/resources/FormResources.h"
#include "framework/windows/VCursor.h"
#include "toolbox/Events.h"
#include "toolbox/Resources.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace formbytes;

// The first byte is the length and no zero byte ends the text, so the string is built from the
// count instead of being read as a C string.
std::string Text(const uint8_t* pascal) { return std::string(reinterpret_cast<const char*>(pascal + 1), pascal[0]); }

// Writes a length-prefixed string into a 32-byte field. The field must have all 32 bytes and the
// text at most 31 characters, because neither is checked here.
void SetPascal(uint8_t* field, const std::string& s)
{
    // Clearing first leaves zeros after the text, so nothing of an earlier, longer name stays
    // behind when a buffer is used again.
    std::memset(field, 0, 32);
    field[0] = uint8_t(s.size());
    std::memcpy(field + 1, s.data(), s.size());
}

// Gives the sides in the order top, left, bottom, right, the same order as the braces that build a
// TbRect in these tests. A failed comparison then shows all four numbers at once.
std::string Rect(const TbRect& r)
{
    return std::to_string(r.top) + " " + std::to_string(r.left) + " " + std::to_string(r.bottom) + " " +
           std::to_string(r.right);
}

// Writes the bounds straight into the field instead of calling SetBounds. The object belongs to
// the caller until a group or a page takes it.
RectObject* Box(LayoutEditor* e, TbRect r)
{
    auto* o = new RectObject(e);
    o->fBounds = r;
    return o;
}

// A text object with just the attributes that a group compares among its children. Like Box, it
// sets the fields directly and leaves the object to the caller.
TextObject* Label(LayoutEditor* e, TbRect r, int16_t font, int16_t size)
{
    auto* t = new TextObject(e);
    t->fBounds = r;
    t->fFont = font;
    t->fSize = size;
    return t;
}

// Appends the children in the order given, so the first argument is GetFirstChild() and the last
// is GetLastChild(). The group owns them afterwards: the tests delete the group and not its
// children.
GroupObject* GroupOf(std::initializer_list<LayoutObject*> children)
{
    auto* g = new GroupObject(nullptr);
    for (LayoutObject* c : children)
        g->AppendChild(c);
    // The bounds come from the union of the children. Boxes of 0 to 40 and 60 to 100 across give a
    // group from 0 to 100.
    g->RecomputeGroupBounds();
    return g;
}

// Opens the program's resource file for each test and keeps copies of the two service tables,
// since tests put their own callbacks into them. A test may replace TableCount or TableFormList
// freely, because TearDown puts the tables back.
class GroupsSubformsAndListFramesTest : public ::testing::Test {
protected:
    // The memory manager comes first, as handles and the resource file follow. The byte order is
    // taken from the opened program file, so that step needs a valid fProgram.
    void SetUp() override
    {
        CreateMemoryMgr();
        const std::string path = (testsupport::ShareDir() / "Res7Q.RSR").string();
        fProgram = TbResFileOpenByName(path, kTbResPermRead);
        ASSERT_NE(fProgram, kTbResNoFile) << path;
        UseProgramByteOrder(fProgram);
        RegisterLayoutObjectKinds();
        // These copies are taken before a test can replace a callback, and TearDown writes them
        // back.
        fCache = gCacheServices;
        fForms = TheFormResourceServices();
        ResetObjectNameCounters();
    }
    // The services are restored before the list handle is disposed, because the TableFormList
    // callback returns that handle and must not outlive it.
    void TearDown() override
    {
        gCacheServices = fCache;
        TheFormResourceServices() = fForms;
        // Null unless the test called GiveTableAListForm.
        if (fList)
            TbHandleDispose(fList);
        if (fProgram != kTbResNoFile)
            TbResFileClose(fProgram);
    }

    // Table 2's form list: "Lines", a list form whose header line is at 40 and whose
    // detail line is at 60.
    void GiveTableAListForm()
    {
        // The handle holds the list's head and room for one entry, zeroed, so that fields not
        // written below read as 0.
        fList = TbHandleNewZeroed(kFormListHead + kFormListEntrySize);
        const int16_t count = 1;
        std::memcpy(*fList, &count, 2);
        uint8_t* e = reinterpret_cast<uint8_t*>(*fList) + kFormListHead;
        SetPascal(e, "Lines");
        // The two lines lie 60 - 40 = 20 apart, which is the row height that the auto size test
        // counts with.
        const int16_t block[4] = { 60, 40, 60, 60 };
        std::memcpy(e + kFormEntryListBlockOffset, block, sizeof block);
        Handle list = fList;
        // The callback captures the handle and not the fixture. It answers for the positive number
        // 2, while a subform stores the same table as -2; every other table gets null, meaning no
        // forms.
        TheFormResourceServices().TableFormList = [list](int16_t table) { return table == 2 ? list : nullptr; };
        gCacheServices.TableCount = [] { return int16_t(3); };
    }

    // The form resource of a page holding `first` (an editor's save), read back.
    static Bytes Saved(LayoutObject* first)
    {
        // Puts the objects on page 1 of a temporary editor, saves it and returns the bytes. The
        // page entry is emptied again before the editor goes away, so the caller still has to
        // delete the objects.
        LayoutEditor e;
        e.fPages.lastPage = 1;
        // Two entries are needed because the objects go to index 1; entry 0 stays empty.
        e.fPages.pages.assign(2, { nullptr, nullptr });
        // A page entry needs both ends of its chain, so the last object is found by following
        // GetNext from the first.
        LayoutObject* last = first;
        while (last->GetNext())
            last = last->GetNext();
        e.fPages.pages[1] = { first, last };
        e.customOrder = true;
        Handle h = TbHandleNew(0);
        EXPECT_TRUE(e.Save(h));
        // The caller keeps the objects.
        e.fPages.pages[1] = { nullptr, nullptr };
        // The bytes are copied out before the handle that holds them is disposed.
        Bytes out = BytesOf(h);
        TbHandleDispose(h);
        return out;
    }

    CacheServices fCache;
    FormResourceServices fForms;
    // Owned by the fixture. The TableFormList callback only lends it out.
    Handle fList = nullptr;
    int16_t fProgram = kTbResNoFile;
};

// ---- Groups

TEST_F(GroupsSubformsAndListFramesTest, AGroupResizesItsChildrenInProportionAndEnclosesThemWhenOneMoves)
{
    struct Case {
        const char* what;
        TbRect a, b, to;
        std::string wantA, wantB;
    };
    // Each offset from the group's edge is scaled by new size over old size. In the first case the
    // width goes from 100 to 200, so b's left side becomes 60 * 200 / 100 = 120. In the last the
    // height goes from 40 to 20, so b's top becomes 20 * 20 / 40 = 10.
    const Case cases[] = {
        { "100 to 200 wide doubles widths and offsets", { 0, 0, 10, 40 }, { 0, 60, 10, 100 }, { 0, 0, 10, 200 },
            "0 0 10 80", "0 120 10 200" },
        { "the same size moves every child", { 0, 0, 10, 40 }, { 0, 60, 10, 100 }, { 5, 7, 15, 107 },
            "5 7 15 47", "5 67 15 107" },
        { "half the height", { 0, 0, 10, 40 }, { 20, 60, 40, 100 }, { 0, 0, 20, 100 }, "0 0 5 40",
            "10 60 20 100" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GroupObject* g = GroupOf({ Box(nullptr, c.a), Box(nullptr, c.b) });
        g->SetBounds(c.to);
        EXPECT_EQ(Rect(g->GetFirstChild()->Bounds()), c.wantA);
        EXPECT_EQ(Rect(g->GetLastChild()->Bounds()), c.wantB);
        // The group ends with exactly the bounds it was asked for.
        EXPECT_EQ(Rect(g->Bounds()), Rect(c.to));
        delete g;
    }
    // A group whose width is 0 resized to 10 wide: its children are placed as if it
    // had been 1 wide.
    GroupObject* flat = GroupOf({ Box(nullptr, { 0, 10, 10, 11 }), Box(nullptr, { 20, 11, 30, 11 }) });
    // Written to the field directly to force a width of 0 that the children do not have. With a
    // width of 1 in its place, the first child's right side lies 1 * 10 / 1 = 10 from the left
    // edge, so at 20. The second child starts and ends at 11, so both its sides land on 20.
    flat->fBounds = TbRect { 0, 10, 30, 10 };
    flat->SetBounds(TbRect { 0, 10, 30, 20 });
    EXPECT_EQ(Rect(flat->GetFirstChild()->Bounds()), "0 10 10 20");
    EXPECT_EQ(Rect(flat->GetLastChild()->Bounds()), "20 20 30 20");
    delete flat;

    GroupObject* g = GroupOf({ Box(nullptr, { 0, 0, 10, 40 }), Box(nullptr, { 0, 60, 10, 100 }) });
    // The child reports its move to the group, which encloses its children anew: the right side
    // goes from 100 to 150 without a call on the group itself.
    g->GetLastChild()->Offset(50, 0);
    EXPECT_EQ(Rect(g->Bounds()), "0 0 10 150") << "moving a child beyond the others widens the group";
    // The arguments are horizontal, then vertical. Moving the group moves every child by the same
    // amount, so the first goes from "0 0 10 40" to "5 -10 15 30".
    g->Offset(-10, 5);
    EXPECT_EQ(Rect(g->GetFirstChild()->Bounds()), "5 -10 15 30");
    EXPECT_EQ(Rect(g->Bounds()), "5 -10 15 140");
    // From here g belongs to nested, so only nested is deleted at the end.
    GroupObject* nested = GroupOf({ g, Box(nullptr, { 100, 0, 110, 10 }) });
    // The change must pass through two levels: g grows down to 200 and nested grows with it. The
    // right side stays 140 because g's other child still reaches that far.
    g->GetFirstChild()->SetBounds(TbRect { 5, -10, 200, 30 });
    EXPECT_EQ(Rect(nested->Bounds()), "5 -10 200 140") << "the outer group follows a grandchild";
    delete nested;
}

TEST_F(GroupsSubformsAndListFramesTest, AGroupShowsWhatItsChildrenShareAndMarksWhatDiffers)
{
    struct Case {
        const char* what;
        int16_t fontA, sizeA, fontB, sizeB;
        int16_t font, size;
    };
    // A shared value is returned as it is. Sizes that differ give 0 and fonts that differ give
    // kMixedFont, and the two are judged separately: in the last case the size is still 9.
    const Case cases[] = {
        { "12 and 9 points", 3, 12, 3, 9, 3, 0 },
        { "two 9-point texts", 3, 9, 3, 9, 3, 9 },
        { "two fonts", 3, 9, 4, 9, GroupObject::kMixedFont, 9 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The box between the two texts has no font. It must be passed over, or no group with a
        // rectangle in it could show a common font.
        GroupObject* g = GroupOf({ Label(nullptr, { 0, 0, 20, 50 }, c.fontA, c.sizeA),
            Box(nullptr, { 0, 60, 20, 80 }), Label(nullptr, { 30, 0, 50, 50 }, c.fontB, c.sizeB) });
        EXPECT_EQ(g->GetFont(), c.font);
        EXPECT_EQ(g->GetSize(), c.size);
        delete g;
    }
    GroupObject* shapes = GroupOf({ Box(nullptr, { 0, 0, 10, 10 }), Box(nullptr, { 0, 20, 10, 30 }) });
    // With no child that has text the answers are kNoFont, kNone and -1, so that a caller can tell
    // "nothing to show" from "the children differ".
    EXPECT_EQ(shapes->GetFont(), GroupObject::kNoFont);
    EXPECT_EQ(shapes->GetSize(), GroupObject::kNone);
    EXPECT_EQ(shapes->GetStyle(), -1);
    // Only one child gets the wider pen, so the two now disagree. GetPenSize still succeeds and
    // reports the difference as -10000, a value no caller may use as a width.
    static_cast<RectObject*>(shapes->GetLastChild())->SetPenSize(3, 3);
    int16_t h = 0, v = 0;
    ASSERT_TRUE(shapes->GetPenSize(&h, &v));
    EXPECT_EQ(h, -10000);
    EXPECT_EQ(shapes->GetLineWidthItem(), -1);
    shapes->SetPenSize(2, 2);
    ASSERT_TRUE(shapes->GetPenSize(&h, &v));
    EXPECT_EQ(h, 2) << "a setter reaches every child";
    delete shapes;

    GroupObject* texts = GroupOf({ Label(nullptr, { 0, 0, 20, 50 }, 3, 12), Label(nullptr, { 30, 0, 50, 50 }, 3, 9) });
    static_cast<TextObject*>(texts->GetFirstChild())->fStyle = 1;
    // The expected value is 0x4000 + 0x0001 + 0x0100 = 0x4101. The low byte carries the first
    // text's style, and the same bit shifted up by 8 marks it as one that differs.
    EXPECT_EQ(texts->GetStyle(), 0x4000 | 1 | (1 << 8)) << "bold first, not shared by the other";
    // Setting through the group writes 10 into both texts, so the earlier 12 and 9 become one
    // shared size.
    texts->SetSize(10);
    EXPECT_EQ(texts->GetSize(), 10);
    delete texts;
}

TEST_F(GroupsSubformsAndListFramesTest, GroupedArrayAreasShareTheTallerLineAndOneScrollBar)
{
    // Makes an array area whose line height follows its font size. Sub-kind 6 is what makes the
    // variable object such an area for the group.
    auto area = [](TbRect r, int16_t size) {
        auto* v = new VarObject(nullptr);
        v->fSubKind = 6;
        v->fBounds = r;
        v->fFont = 3;
        v->fSize = size;
        return v;
    };
    VarObject* small = area({ 0, 0, 100, 50 }, 9);
    VarObject* large = area({ 0, 60, 160, 110 }, 24);
    // The large area is the first child although it lies furthest right. The scroll bar check
    // below therefore tests the position and not the order in the chain.
    GroupObject* g = GroupOf({ large, small });
    EXPECT_EQ(small->Bounds().bottom - small->Bounds().top, 160) << "the taller line's area gives the height";
    g->ShareArrayScrollBar();
    EXPECT_EQ(large->fHideScrollBar, 0) << "the area furthest right shows its scroll bar";
    EXPECT_EQ(small->fHideScrollBar, 1);
    // Undoes the sharing, so each area shows its own scroll bar again.
    g->UnshareArrayScrollBar();
    EXPECT_EQ(small->fHideScrollBar, 0);
    delete g;
}

TEST_F(GroupsSubformsAndListFramesTest, AGroupIsStoredWithItsChildrenAndReadBackByBothReaders)
{
    // The tree is a box and an inner group, which itself holds a box and a text. One stored form
    // then covers nesting, a named group with an appearance and an unnamed group without one.
    auto* outer = new GroupObject(nullptr);
    uint8_t name[32];
    SetPascal(name, "gPrices");
    outer->SetName(name);
    outer->fAppearance = 3;
    auto* inner = GroupOf({ Box(nullptr, { 40, 10, 60, 30 }), Label(nullptr, { 40, 40, 60, 90 }, 3, 9) });
    outer->AppendChild(Box(nullptr, { 10, 10, 30, 50 }));
    outer->AppendChild(inner);
    outer->RecomputeGroupBounds();
    // Cloned before saving and checked only after the original is deleted. A clone that shared
    // children with the original would be left with dangling pointers here.
    GroupObject* copy = static_cast<GroupObject*>(outer->Clone());
    const Bytes stored = Saved(outer);
    delete outer;
    ASSERT_EQ(copy->GetLastChild()->GetParent(), copy) << "a clone owns clones of the children";
    delete copy;

    // One handle serves both readers, the editor's and the runtime's, so it is disposed only after
    // the second has read it.
    Handle h = HandleOf(stored);
    LayoutEditor e;
    ASSERT_EQ(e.LoadForm(h), 0);
    LayoutObject* g = e.fPages.pages[1].first;
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(g->IsGroup());
    EXPECT_EQ(g->GetNext(), nullptr) << "the children are not on the page";
    g->GetName(name);
    EXPECT_EQ(Text(name), "gPrices");
    EXPECT_EQ(g->Appearance(), 3);
    // The union of the box "10 10 30 50" and the inner group "40 10 60 90".
    EXPECT_EQ(Rect(g->Bounds()), "10 10 60 90");
    LayoutObject* read = g->GetLastChild();
    ASSERT_NE(read, nullptr);
    ASSERT_TRUE(read->IsGroup());
    EXPECT_EQ(read->GetParent(), g);
    EXPECT_EQ(Rect(read->GetFirstChild()->Bounds()), "40 10 60 30");
    EXPECT_EQ(static_cast<TextObject*>(read->GetLastChild())->fSize, 9);

    int32_t r = 0;
    Handle form = ReadFormForRuntime(h, false, &r);
    TbHandleDispose(h);
    ASSERT_NE(form, nullptr) << r;
    using namespace formrec;
    std::vector<uint8_t> kinds;
    // The runtime form has no tree. Its records lie in one flat chain, and following Next gives
    // them in stored order, with a group's record directly before those of its children.
    for (Handle o = PageFirst(form, 1); o; o = Next(o))
        kinds.push_back(Kind(o));
    EXPECT_EQ(kinds, (std::vector<uint8_t> { kKindGroup, 2, kKindGroup, 2, 5 }))
        << "each group's record, then its children";
    Handle first = PageFirst(form, 1);
    EXPECT_EQ(Long(first, kGroupAppearanceOffset), 3u);
    EXPECT_EQ(Rect(formrec::Rect(first)), "10 10 60 90");
    // Two steps from the outer group pass its box and reach the inner group's record.
    EXPECT_EQ(Long(Next(Next(first)), kGroupAppearanceOffset), 0u) << "no appearance, no look";
    FreeForm(form, nullptr);
}

// ---- Subforms

Bytes Mult(uint16_t flags, int16_t table, bool withActions, uint8_t actionA = 0, uint8_t actionB = 0)
{
    // Builds a 'MULT' body field by field: bounds, name, flags, table, then the detail form's name
    // before the list form's. The order is the stored format, so moving one call shifts everything
    // after it.
    Body b;
    b.w(10).w(10).w(110).w(210).p("sLines").l(0).w(0).w(int16_t(flags)).w(table).p("Line").p("Lines");
    b.c(0).c(0).c(0).c(0);
    // A chunk without these last five bytes is the older form. The reader must then work out the
    // actions from the flags.
    if (withActions)
        b.c(actionA).c(actionB).c(1).c(0).c(0);
    return b.b;
}

TEST_F(GroupsSubformsAndListFramesTest, SubformChunksOfOlderAndDamagedValuesReadAsTheirSoundForms)
{
    // With three tables, -2 is a valid table and -9 is not.
    gCacheServices.TableCount = [] { return int16_t(3); };
    struct Case {
        const char* what;
        Bytes chunk;
        uint16_t flags;
        int16_t table;
        uint8_t actionA, actionB;
        int32_t selection;
    };
    // Every expected result has 0x0200 set. In older chunks 0x0800 becomes 0x1A00, so 0x1000 is
    // added as well, while 0x1400 loses both its bits and turns into action A 30 and selection 1.
    // Unknown actions fall back to defaults: 7 becomes 12 for A and 3 becomes 14 for B. Table -9
    // is replaced by 1, but a positive 7 names a field and is kept.
    const Case cases[] = {
        { "older, Tab without entry", Mult(0x0800, -2, false), 0x1A00, -2, 0, 0, 0 },
        { "older, Tab with entry", Mult(0x1800, -2, false), 0x1A00, -2, 12, 14, 0 },
        { "older, a horizontal bar with entry", Mult(0x1400, -2, false), 0x0200, -2, 30, 0, 1 },
        { "older, none", Mult(0x0100, -2, false), 0x0200, -2, 0, 0, 0 },
        { "action A 7", Mult(0x0400, -2, true, 7, 0), 0x0600, -2, 12, 0, 1 },
        { "action B 3", Mult(0x0400, -2, true, 30, 3), 0x0600, -2, 30, 14, 1 },
        { "a table beyond the structure's", Mult(0x0400, -9, true, 0, 0), 0x0600, 1, 0, 0, 1 },
        { "a subtable field", Mult(0x0400, 7, true, 0, 0), 0x0600, 7, 0, 0, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The chunk stands between 'PAGE' 0 and 'PAGE' 1, which puts the object on page 1.
        Handle h = HandleOf(FormOf({ { "PAG#", Body {}.w(1).b }, { "PAGE", Body {}.w(0).b }, { "MULT", c.chunk },
            { "PAGE", Body {}.w(1).b } }));
        LayoutEditor e;
        ASSERT_EQ(e.LoadForm(h), 0);
        TbHandleDispose(h);
        auto* s = dynamic_cast<SubFormObject*>(e.fPages.pages[1].first);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->fFlags, c.flags);
        EXPECT_EQ(s->fTable, c.table);
        EXPECT_EQ(s->fActionA, c.actionA);
        EXPECT_EQ(s->fActionB, c.actionB);
        EXPECT_EQ(s->fSelectionValue, c.selection);
        EXPECT_EQ(Text(s->fDetailForm), "Line");
        EXPECT_EQ(Text(s->fListForm), "Lines");
    }
    // A chunk cut inside its form names is damage, not a subform.
    Bytes cut = Mult(0, -2, false);
    cut.resize(30);
    Handle h = HandleOf(FormOf({ { "PAG#", Body {}.w(1).b }, { "PAGE", Body {}.w(0).b }, { "MULT", cut },
        { "PAGE", Body {}.w(1).b } }));
    LayoutEditor e;
    // A negative result reports damage; a form that was read gives 0.
    EXPECT_LT(e.LoadForm(h), 0);
    TbHandleDispose(h);
}

TEST_F(GroupsSubformsAndListFramesTest, AListBoxDrawsItsFrameSunkenWithAnAppearanceAndNothingOutside)
{
    const uint32_t ground = gdi::RGB(0x30, 0x60, 0x90);
    auto draw = [&](int16_t appearance) {
        // Each call uses an editor and a list of its own, so nothing drawn for one appearance can
        // carry over to the next.
        LayoutEditor e;
        ListBoxObject list(&e);
        list.InitDefaults();
        list.fAppearance = appearance;
        list.SetBounds(TbRect { 20, 10, 80, 110 });
        // The painter is larger than the list on every side: the list covers x 10 to 109 and y 20
        // to 79 of 140 by 100. Stray pixels are therefore seen on all four sides.
        auto p = std::make_unique<VOffscreenPainter>(140, 100, 32);
        p->SetFillRGBColor(ground);
        p->PaintRect(0, 0, 140, 100);
        list.Draw(*p, 0, 0);
        int outside = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 140; ++x)
                outside += (x < 10 || x >= 110 || y < 20 || y >= 80) && p->GetPixel(x, y) != ground;
        EXPECT_EQ(outside, 0) << "nothing outside the bounds";
        return p;
    };
    // The two points lie in the middle of the top edge and of the left edge, away from the
    // corners.
    auto plain = draw(0);
    EXPECT_EQ(plain->GetPixel(60, 20), gdi::RGB(0x80, 0x80, 0x80));
    EXPECT_EQ(plain->GetPixel(10, 50), gdi::RGB(0x80, 0x80, 0x80));
    EXPECT_NE(plain->GetPixel(60, 21), gdi::RGB(0x40, 0x40, 0x40));
    auto sunken = draw(6);
    EXPECT_EQ(sunken->GetPixel(60, 21), gdi::RGB(0x40, 0x40, 0x40)) << "dark inside the top edge";
    // The bounds end at 80, so the outer line is at y 79 and the sunken frame's inner line at 78.
    EXPECT_EQ(sunken->GetPixel(60, 78), gdi::RGB(0xDD, 0xDD, 0xDD)) << "light inside the bottom edge";
}

// Out of building state the list is drawn from a picture of its view, made again only
// once something changed it; while its columns are open the view is drawn afresh.
TEST_F(GroupsSubformsAndListFramesTest, AClosedListBoxIsDrawnFromItsViewsPictureAndAnOpenOneByItsView)
{
    const uint32_t ground = gdi::RGB(0x30, 0x60, 0x90);
    LayoutEditor e;
    ListBoxObject list(&e);
    list.InitDefaults();
    list.SetBounds(TbRect { 20, 10, 80, 110 });
    struct Drawn {
        bool centre; // the middle of the list covered
        int ink;     // pixels inside neither white nor the ground: headers, lines
    };
    // Every call paints a fresh surface, so whatever is seen on it was drawn by this call. The
    // frame is checked at x 60, which still lies on the top edge when the list is later narrowed
    // to end at 70.
    auto draw = [&] {
        VOffscreenPainter p(140, 100, 32);
        p.SetFillRGBColor(ground);
        p.PaintRect(0, 0, 140, 100);
        list.Draw(p, 0, 0);
        Drawn d { p.GetPixel(60, 55) != ground, 0 };
        int outside = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 140; ++x) {
                const uint32_t c = p.GetPixel(x, y);
                // Leaves out the one-pixel frame, which is neither white nor ground and would
                // otherwise count as ink even in an empty list.
                const bool in = x > 10 && x < 109 && y > 20 && y < 79;
                outside += (x < 10 || x >= 110 || y < 20 || y >= 80) && c != ground;
                d.ink += in && c != ground && c != gdi::RGB(255, 255, 255) ? 1 : 0;
            }
        EXPECT_EQ(outside, 0) << "nothing outside the bounds";
        EXPECT_EQ(p.GetPixel(60, 20), gdi::RGB(0x80, 0x80, 0x80)) << "the frame stays in sight";
        return d;
    };
    Drawn d = draw();
    EXPECT_TRUE(d.centre) << "the view's picture fills the frame";
    EXPECT_GT(d.ink, 0) << "with the list's header and lines";
    // Kept only to compare addresses. The list owns the picture and replaces it once it is stale,
    // so the pointer must not be read after a change.
    const VPicture* first = list.CachedPicture();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width, 100);
    // Drawing brings the count back to 0, which is how the list knows that its picture is up to
    // date.
    EXPECT_EQ(list.ChangeCount(), 0u);
    draw();
    EXPECT_EQ(list.CachedPicture(), first) << "nothing changed: the same picture";
    list.SetBounds(TbRect { 20, 10, 80, 70 });
    draw();
    ASSERT_NE(list.CachedPicture(), nullptr);
    // The width, 70 - 10 = 60, is compared instead of the address, because a new picture may be
    // placed where the freed one was.
    EXPECT_EQ(list.CachedPicture()->width, 60) << "the stale picture was made again";
    list.SetBounds(TbRect { 20, 10, 80, 110 });

    // Open for its columns the view is drawn as it is at each draw; closed again, from
    // a picture made then.
    list.EnterSubObjectEditing(&e);
    EXPECT_TRUE(list.InBuildingState());
    d = draw();
    EXPECT_TRUE(d.centre);
    EXPECT_GT(d.ink, 0);
    // Changing the bounds above had raised the count; drawing the open list settles it as well.
    EXPECT_EQ(list.ChangeCount(), 0u);
    list.LeaveSubObjectEditing();
    EXPECT_FALSE(list.InBuildingState());
    // Closing must count as a change, or the next draw would show the picture made before the
    // columns were opened.
    EXPECT_GT(list.ChangeCount(), 0u) << "what was done inside is drawn from now on";
    EXPECT_TRUE(draw().centre);
    EXPECT_EQ(list.ChangeCount(), 0u);
}

TEST_F(GroupsSubformsAndListFramesTest, AGroupOfTheOlderStreamHoldsTheChainAfterItsRecord)
{
    // Appends one rectangle record of the older stream: the kind byte 2, a zero byte, the bounds
    // and then fixed values for the remaining fields. All of them must be present, because the
    // next record starts right after them.
    auto rect = [](Body& b, int16_t t, int16_t l, int16_t bottom, int16_t r) {
        b.c(2).c(0).w(t).w(l).w(bottom).w(r).w(1).w(1).c(0).c(0);
        b.b.insert(b.b.end(), 16, 0xFF);
        b.w(0).w(0);
    };
    Body b;
    // The group's record states the bounds "0 0 1 1", deliberately wrong. The result expected
    // below shows that the reader takes the union of the children instead.
    b.c(18).c(0).w(0).w(0).w(1).w(1);
    rect(b, 10, 10, 30, 40);
    rect(b, 20, 50, 60, 90);
    // These two zero bytes end the group's children. Without them the rectangles that follow would
    // belong to the group too.
    b.c(0).c(0);
    rect(b, 100, 100, 110, 110);
    // A group holding nothing is left out.
    b.c(18).c(0).w(5).w(5).w(6).w(6).c(0).c(0);
    rect(b, 120, 0, 130, 10);
    FormPageTable pages;
    // The page's own chain has no end mark in this data; it stops where the given size ends.
    ASSERT_EQ(ReadOldFormPages(b.b.data(), int32_t(b.b.size()), nullptr, &pages, false), 0);
    auto* g = dynamic_cast<GroupObject*>(pages.pages[1].first);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(Rect(g->Bounds()), "10 10 60 90") << "the union of its children";
    int children = 0;
    // Checks the parent of each child as well as the number, since a child must not be left linked
    // to the page.
    for (LayoutObject* c = g->GetFirstChild(); c; c = c->GetNext()) {
        ++children;
        EXPECT_EQ(c->GetParent(), g);
    }
    EXPECT_EQ(children, 2);
    LayoutObject* after = g->GetNext();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(Rect(after->Bounds()), "100 100 110 110") << "the page's chain goes on after the group";
    ASSERT_NE(after->GetNext(), nullptr);
    EXPECT_EQ(Rect(after->GetNext()->Bounds()), "120 0 130 10");
    EXPECT_EQ(after->GetNext()->GetNext(), nullptr);
    // No editor holds these objects, so the table has to be freed by hand.
    FreePageTable(&pages);
}

TEST_F(GroupsSubformsAndListFramesTest, ASubformOfTheOlderStreamKeepsItsTableFormsAndFlags)
{
    // The fields are the kind byte 11, a zero byte, the bounds, the flags and the table, followed
    // by the two form names.
    Body b;
    b.c(11).c(0).w(5).w(6).w(50).w(80).w(0x0A00).w(-2);
    // Each name takes a fixed 18 bytes, a length byte and up to 17 characters, whatever its real
    // length. The list form comes first here, the reverse of the 'MULT' chunk.
    Bytes list(18, 0), detail(18, 0);
    list[0] = 5;
    std::memcpy(list.data() + 1, "Lines", 5);
    detail[0] = 4;
    std::memcpy(detail.data() + 1, "Line", 4);
    b.b.insert(b.b.end(), list.begin(), list.end());
    b.b.insert(b.b.end(), detail.begin(), detail.end());
    FormPageTable pages;
    ASSERT_EQ(ReadOldFormPages(b.b.data(), int32_t(b.b.size()), nullptr, &pages, false), 0);
    auto* s = dynamic_cast<SubFormObject*>(pages.pages[1].first);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Rect(s->Bounds()), "5 6 50 80");
    // The flags are taken over unchanged. An older 'MULT' chunk with 0x0800 would have gained
    // 0x1000.
    EXPECT_EQ(s->fFlags, 0x0A00);
    EXPECT_EQ(s->fTable, -2);
    EXPECT_EQ(Text(s->fListForm), "Lines");
    EXPECT_EQ(Text(s->fDetailForm), "Line");
    EXPECT_EQ(s->fActionA, 0);
    EXPECT_EQ(s->fSelectionValue, 0);
    // A record cut short is damage.
    b.b.resize(b.b.size() - 1);
    FormPageTable cut;
    EXPECT_NE(ReadOldFormPages(b.b.data(), int32_t(b.b.size()), nullptr, &cut, false), 0);
    // The table is freed after the failure too, in case objects were already put into it.
    FreePageTable(&cut);
    FreePageTable(&pages);
}

TEST_F(GroupsSubformsAndListFramesTest, ASubformIsStoredAndGivesTheRuntimeItsRecord)
{
    gCacheServices.TableCount = [] { return int16_t(3); };
    // Nearly every field gets a value of its own, so that two fields swapped by the writer or a
    // reader show up as a wrong number.
    auto* s = new SubFormObject(nullptr);
    s->InitDefaults();
    uint8_t name[32];
    SetPascal(name, "sLines");
    s->SetName(name);
    s->fBounds = TbRect { 10, 20, 110, 220 };
    s->fAppearance = 4;
    s->fLookNumber = -3;
    s->fTable = -2;
    SetPascal(s->fDetailForm, "Line");
    SetPascal(s->fListForm, "Lines");
    s->fActionA = 30;
    s->fActionB = 14;
    s->fSelectionValue = 1;
    s->fResizeFlags = 5;
    s->fSetting466 = 2;
    s->fFlag180 = 1;
    const Bytes stored = Saved(s);
    delete s;

    Handle h = HandleOf(stored);
    LayoutEditor e;
    ASSERT_EQ(e.LoadForm(h), 0);
    auto* back = dynamic_cast<SubFormObject*>(e.fPages.pages[1].first);
    ASSERT_NE(back, nullptr);
    // These are the default flags, written and read back without any of the conversions made for
    // older chunks.
    EXPECT_EQ(back->fFlags, 0x5F00);
    EXPECT_EQ(back->fTable, -2);
    EXPECT_EQ(back->fActionA, 30);
    EXPECT_EQ(back->fActionB, 14);
    EXPECT_EQ(back->fSelectionValue, 1);
    EXPECT_EQ(back->LookNumber(), -3) << "the look is stored sign-extended";
    EXPECT_EQ(back->fResizeFlags, 5);
    EXPECT_EQ(back->fSetting466, 2);

    int32_t r = 0;
    Handle form = ReadFormForRuntime(h, false, &r);
    TbHandleDispose(h);
    ASSERT_NE(form, nullptr) << r;
    using namespace formrec;
    Handle o = PageFirst(form, 1);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(Kind(o), kKindSubform);
    EXPECT_EQ(Rect(formrec::Rect(o)), "10 20 110 220");
    // In the record the table stands in the field slot, the appearance in the frame slot and the
    // resize flags in the second border byte. A change to the record's layout has to keep these
    // places, as the runtime reads them by offset.
    EXPECT_EQ(Word(o, kSubformFieldOffset), -2);
    EXPECT_EQ(uint16_t(Word(o, kSubformOptionsOffset)), 0x5F00);
    EXPECT_EQ(Byte(o, kSubformOptionBytesOffset), 30);
    EXPECT_EQ(Byte(o, kSubformOptionBytesOffset + 1), 14);
    EXPECT_EQ(Long(o, kSubformSelectionModeOffset), 1u);
    EXPECT_EQ(Long(o, kSubformFrameOffset), 4u);
    uint8_t text[32];
    formrec::Name(o, kSubformNameOffset, text);
    // Three names are stored in the record: the list form, the detail form and the object's own
    // name. The shared buffer is filled anew for each.
    EXPECT_EQ(Text(text), "Lines");
    formrec::Name(o, kSubformDetailNameOffset, text);
    EXPECT_EQ(Text(text), "Line");
    formrec::Name(o, kNameOffset, text);
    EXPECT_EQ(Text(text), "sLines");
    EXPECT_EQ(Byte(o, kBorderOffset + 1), 5);
    EXPECT_EQ(Byte(o, kListRowOptionOffset), 2);
    FreeForm(form, nullptr);
}

TEST_F(GroupsSubformsAndListFramesTest, ASubformOfAutoSizeTakesWholeRowsOfItsListForm)
{
    GiveTableAListForm();
    SubFormObject s(nullptr);
    s.fBounds = TbRect { 0, 0, 110, 200 };
    uint8_t lines[32];
    SetPascal(lines, "Lines");
    s.SetTableNumber(-2);
    s.SetListFormName(lines);
    int16_t w = 0, h = 0;
    // Of 110 in height, 40 goes to the header. The remaining 70 holds 70 / 20 = 3 whole rows, and
    // the 10 left over is dropped.
    s.GetNaturalSize(&w, &h);
    EXPECT_EQ(h, 100) << "40 + 3 rows of 20";
    EXPECT_EQ(w, 200) << "no picture of the form: the width stays";
    // Turning auto size on applies the natural size at once; no further call is needed.
    s.SetAutoSize(true);
    EXPECT_EQ(Rect(s.Bounds()), "0 0 100 200");
    // Set directly on the field, so the subform does not correct it before it is asked.
    s.fBounds.bottom = 30;
    s.GetNaturalSize(&w, &h);
    // A height of 30 does not even cover the header, yet one row is always kept: 40 + 20 = 60.
    EXPECT_EQ(h, 60) << "the header's room and whole rows of 20 below 40";

    SubFormObject missing(nullptr);
    missing.fBounds = TbRect { 0, 0, 110, 200 };
    SetPascal(lines, "Nowhere");
    missing.SetTableNumber(-2);
    missing.SetListFormName(lines);
    missing.SetAutoSize(true);
    EXPECT_EQ(Rect(missing.Bounds()), "0 0 110 200") << "a form not found keeps the size";
    int16_t cw = 10, ch = 5;
    missing.SetAutoSize(false);
    // Without auto size the smallest subform is 25 wide and 20 high, so 10 by 5 is raised on both
    // sides.
    missing.ConstrainSize(&cw, &ch);
    EXPECT_EQ(cw, 25);
    EXPECT_EQ(ch, 20);
}

TEST_F(GroupsSubformsAndListFramesTest, SubformPropertiesReadAndSetTheirFlagsAndChoices)
{
    SubFormObject s(nullptr);
    s.InitDefaults();
    struct Case {
        int32_t id, set, get;
        uint16_t flags;
        uint8_t actionA, actionB;
    };
    // The rows build on each other, as one subform goes through all of them, so their order
    // matters. Property 261 sets one of three bits: 2 gives 0x8000, 3 gives 0x2000 and 1 gives
    // 0x4000. Then 247 clears 0x0800 and 348 clears 0x0100, which leads from 0x5F00 to 0x5600. A
    // choice outside the list, 9 for 346, falls back to 1 with action 0.
    const Case cases[] = {
        { 261, 2, 2, 0x9F00, 12, 0 },
        { 261, 3, 3, 0x3F00, 12, 0 },
        { 261, 1, 1, 0x5F00, 12, 0 },
        { 247, 0, 0, 0x5700, 12, 0 },
        { 348, 2, 0, 0x5600, 12, 0 },
        { 436, 1, 1, 0x5600, 12, 0 },
        { 346, 3, 3, 0x5600, 30, 0 },
        { 346, 9, 1, 0x5600, 0, 0 },
        { 347, 2, 2, 0x5600, 0, 14 },
        { 344, 3, 3, 0x5600, 0, 14 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " = " + std::to_string(c.set));
        LayoutPropertyValue v;
        v.number = c.set;
        bool refresh = false, redraw = false;
        ASSERT_TRUE(s.SetProperty(c.id, v, &refresh, &redraw));
        LayoutPropertyValue got;
        ASSERT_TRUE(s.GetProperty(c.id, &got));
        EXPECT_EQ(got.number, c.get);
        EXPECT_EQ(s.fFlags, c.flags);
        EXPECT_EQ(s.fActionA, c.actionA);
        EXPECT_EQ(s.fActionB, c.actionB);
    }
    // The last row set choice 3 of property 344; the stored value counts from 0 and is therefore
    // 2.
    EXPECT_EQ(s.fSelectionValue, 2);
    LayoutPropertyValue table;
    ASSERT_TRUE(s.GetProperty(340, &table));
    EXPECT_EQ(table.text, u"") << "no table";
    uint8_t form[32];
    SetPascal(form, "Lines");
    s.SetListFormName(form);
    LayoutPropertyValue v;
    v.number = -2;
    bool refresh = false, redraw = false;
    ASSERT_TRUE(s.SetProperty(340, v, &refresh, &redraw));
    EXPECT_TRUE(refresh);
    EXPECT_EQ(s.fTable, -2);
    // A form's name means something only within its table, so a change of table has to empty it.
    EXPECT_EQ(s.fListForm[0], 0) << "another table's forms are not this one's";
    EXPECT_EQ(s.IsPropertyApplicable(221), 0);
    // Action B is still 14 from the loop above.
    EXPECT_EQ(s.IsPropertyApplicable(347), 1) << "offered while action B is set";
}

// ---- The list box's frame

TEST_F(GroupsSubformsAndListFramesTest, AListBoxKeepsItsWholeNameAndItsScopeInItsChunk)
{
    auto* lb = new ListBoxObject(nullptr);
    lb->fBounds = TbRect { 10, 20, 110, 220 };
    lb->fLookNumber = 3;
    lb->fResizeFlags = 5;
    // One column is added so that the stored chunk holds more than the frame part, and the reader
    // must arrive at the right place after it.
    lb->AddColumn(u"aNames", u"Name", 80);
    LayoutPropertyValue v;
    v.text = u"<>t\u00E9l\u0416";
    bool refresh = false, redraw = false;
    ASSERT_TRUE(lb->SetProperty(241, v, &refresh, &redraw));
    EXPECT_TRUE(refresh);
    EXPECT_EQ(lb->GetListName(), u"t\u00E9l\u0416") << "the prefix is the scope, not the name";
    EXPECT_EQ(lb->GetNameScope(), 2);
    LayoutPropertyValue got;
    ASSERT_TRUE(lb->GetProperty(241, &got));
    EXPECT_EQ(got.text, u"<>t\u00E9l\u0416");
    Handle record = lb->MakeRuntimeRecord();
    ASSERT_NE(record, nullptr);
    uint8_t variable[32];
    formrec::Name(record, formrec::kListBoxVariableOffset, variable);
    // U+00E9 fits into one byte as 0xE9; U+0416 does not and becomes a question mark. The full
    // name survives only in the chunk.
    EXPECT_EQ(Text(variable), "t\xE9l?") << "the runtime's 8-bit name";
    EXPECT_EQ(formrec::Byte(record, formrec::kListBoxScopeOffset), 2);
    // The view's description goes with the record here (a running list box takes it).
    if (Handle description = formrec::HandleInRecord(record, formrec::kListBoxDescriptionOffset, 0)) {
        // The slot is cleared before the handle is disposed, so the record never holds a handle
        // that is already gone.
        formrec::SetLong(record, formrec::kListBoxDescriptionOffset, 0);
        TbHandleDispose(description);
    }
    formrec::DisposeObjectRecord(record);

    Bytes stored = Saved(lb);
    delete lb;
    // The frame part: bounds, name, look, appearance, resize flags, layer, then the
    // count of UTF-16 units, the units, a zero unit and the scope byte.
    size_t at = 12;
    uint32_t size = 0;
    // The chunks start after 12 bytes. Each has a 4-byte tag, a 4-byte size and a body padded to
    // an even length, so a body of 7 bytes is followed 8 + 7 + 1 = 16 bytes later by the next
    // chunk. The tag is compared as "LTDG" because its bytes are stored in reverse.
    for (; at + 8 <= stored.size(); at += 8 + size + (size & 1)) {
        std::memcpy(&size, stored.data() + at + 4, 4);
        if (std::memcmp(stored.data() + at, "LTDG", 4) == 0)
            break;
    }
    ASSERT_LT(at + 8, stored.size()) << "a 'GDTL' chunk";
    uint8_t* body = stored.data() + at + 8;
    // The offset just past the name: 8 bytes of bounds, the length byte and the characters.
    const size_t name = 8 + 1 + body[8];
    int16_t look = 0;
    std::memcpy(&look, body + name, 2);
    EXPECT_EQ(look, 3);
    EXPECT_EQ(body[name + 4], 5) << "resize flags";
    // Look and appearance take two bytes each, resize flags and layer one each, six in all.
    const size_t text = name + 6;
    int32_t count = 0;
    std::memcpy(&count, body + text, 4);
    ASSERT_EQ(count, 4);
    char16_t units[5];
    std::memcpy(units, body + text + 4, sizeof units);
    EXPECT_EQ(std::u16string(units, 4), u"t\u00E9l\u0416");
    EXPECT_EQ(units[4], 0) << "a zero unit ends the name";
    // The count takes 4 bytes, the four units 8 and the zero unit 2, so the scope is at 14.
    EXPECT_EQ(body[text + 14], 2) << "the scope byte";

    struct Case {
        const char* what;
        uint8_t scope;
        int32_t count;
        int32_t wantScope;
        bool reads;
    };
    // The scope has to be a known value, and others are read as 1. The last count would need
    // 0x80000000 bytes, more than a signed 32-bit number holds, so the reader must refuse it
    // without relying on such a product.
    const Case cases[] = {
        { "scope 0 reads as 1", 0, 4, 1, true },
        { "scope 7 reads as 1", 7, 4, 1, true },
        { "scope 2 stays", 2, 4, 2, true },
        { "a count beyond the chunk", 2, 0x40000000, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case changes a fresh copy, so one damaged value does not carry over into the next.
        Bytes bytes = stored;
        uint8_t* b = bytes.data() + at + 8;
        b[text + 14] = c.scope;
        std::memcpy(b + text, &c.count, 4);
        Handle h = HandleOf(bytes);
        LayoutEditor e;
        const int32_t r = e.LoadForm(h);
        TbHandleDispose(h);
        if (!c.reads) {
            EXPECT_LT(r, 0);
            continue;
        }
        ASSERT_EQ(r, 0);
        auto* back = dynamic_cast<ListBoxObject*>(e.fPages.pages[1].first);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetNameScope(), c.wantScope);
        EXPECT_EQ(back->GetListName(), u"t\u00E9l\u0416");
        EXPECT_EQ(back->LookNumber(), 3);
        EXPECT_EQ(back->ResizeFlags(), 5);
        EXPECT_EQ(back->GetColumnCount(), 1);
    }
}

TEST_F(GroupsSubformsAndListFramesTest, AListBoxsViewMovesAndSizesWithTheObject)
{
    ListBoxObject lb(nullptr);
    EXPECT_EQ(lb.GetNameScope(), 10) << "no name set yet";
    lb.SetBounds(TbRect { 10, 20, 110, 220 });
    // The view takes x from the left side and y from the top. It stays the same frame throughout,
    // so this pointer is used again after each move.
    VFrame* view = lb.ViewFrame();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetX(), 20);
    EXPECT_EQ(view->GetY(), 10);
    EXPECT_EQ(view->GetWidth(), 200);
    EXPECT_EQ(view->GetHeight(), 100);
    // Taken before the move and the new size, so that only the increase is checked and not a fixed
    // number.
    const uint32_t before = lb.ChangeCount();
    lb.Offset(5, 0);
    EXPECT_EQ(view->GetX(), 25) << "moved with the object";
    EXPECT_EQ(view->GetY(), 10);
    lb.SetBounds(TbRect { 10, 25, 60, 125 });
    EXPECT_EQ(view->GetWidth(), 100);
    EXPECT_EQ(view->GetHeight(), 50);
    EXPECT_GT(lb.ChangeCount(), before) << "the cached picture is stale";
    lb.fSelected = 1;
    lb.PageLeft();
    EXPECT_EQ(lb.fSelected, 0);
    EXPECT_EQ(view->GetParent(), nullptr) << "out of the window's views";
    lb.ScaleBy(200, false);
    EXPECT_EQ(Rect(lb.Bounds()), "10 25 60 125") << "a list box does not scale";

    // A list box in a group moves its view with the group.
    auto* grouped = new ListBoxObject(nullptr);
    grouped->SetBounds(TbRect { 0, 0, 50, 100 });
    // The group now owns the list box; deleting the group deletes both.
    GroupObject* g = GroupOf({ grouped, Box(nullptr, { 0, 200, 10, 210 }) });
    g->Offset(7, 3);
    // The move reaches the view through the list box, so a group must move its children by their
    // own Offset and not by changing their bounds alone.
    EXPECT_EQ(grouped->ViewFrame()->GetX(), 7);
    EXPECT_EQ(grouped->ViewFrame()->GetY(), 3);
    delete g;
}

TEST_F(GroupsSubformsAndListFramesTest, TheListBoxsBorderCursorsAreProgramResources)
{
    const std::string path = (testsupport::ShareDir() / "Framework.RSR").string();
    // Opened in addition to the program file from SetUp. It stays open until the last cursor has
    // been asked for, since the resources are looked up in the open files.
    const int16_t framework = TbResFileOpenByName(path, kTbResPermRead);
    ASSERT_NE(framework, kTbResNoFile) << path;
    for (int16_t id : { 500, 352 }) {
        SCOPED_TRACE(id);
        Handle h = TbResourceGet("CURS"_os, id);
        ASSERT_NE(h, nullptr);
        TbCursor cursor;
        // The size is passed along so that the reader can refuse a resource that is too short.
        EXPECT_TRUE(ReadCursorResource(reinterpret_cast<const uint8_t*>(*h), TbHandleGetSize(h), &cursor));
    }
    LayoutEditor e;
    ListBoxObject lb(&e);
    lb.InitDefaults();
    lb.SetBounds(TbRect { 0, 0, 100, 300 });
    lb.PageEntered(0);
    TbCursor got;
    lb.GetCursorAt(&got, TbPoint { 50, 60 });
    // The whole cursor is compared, image and mask included, not just an identifier.
    EXPECT_EQ(std::memcmp(&got, &TbCursorArrow(), sizeof got), 0) << "inside a cell";
    TbResFileClose(framework);
}

} // namespace
