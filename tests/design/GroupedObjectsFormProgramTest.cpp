// A form with a group, an included subform and a list box, stored in the structure
// file by one run of the program with the editor's writer; the next run (a new
// process, only the files in common) opens the stored form in the form editor, where
// the group holds its children and the list box its columns and name, and through the
// form runtime's loader, which builds and draws the group's children, the subform
// record and the list box where the editor placed them.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "design/formeditor/FormResource.h"
#include "design/formobjects/GroupObject.h"
#include "design/formobjects/ListBoxObject.h"
#include "design/formobjects/SubformObject.h"
#include "forms/listbox/VFormGrid.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/VFormContext.h"
#include "forms/runtime/VFormObject.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"

#include "tests/support/ScreenSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

namespace {

using namespace dbrun;
using GroupedObjectsFormProgramTest = DatabaseRunFixture;

// The first byte is the length and the characters follow it, so the text needs no terminating zero
// and bytes above 127 pass through unchanged.
std::string Text(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// The order is top, left, bottom, right, the same as in the TbRect initialisers below, so an
// expected string can be compared with them number by number.
std::string RectText(const TbRect& r)
{
    return std::to_string(r.top) + " " + std::to_string(r.left) + " " + std::to_string(r.bottom) + " " +
           std::to_string(r.right);
}

// Builds a length-prefixed name in a 32-byte buffer: one byte for the length and room for 31
// characters. The length is not checked here, so a caller must keep within that.
void Name(LayoutObject* o, const char* name)
{
    uint8_t p[32] = { uint8_t(std::strlen(name)) };
    std::memcpy(p + 1, name, p[0]);
    o->SetName(p);
}

TEST_F(GroupedObjectsFormProgramTest, AGroupASubformAndAListBoxStoredInTheStructureOpenInTheNextRun)
{
    newDatabase = true;
    testsupport::ChildOutcome wrote = RunInNewProcess(
        [] {
            LayoutEditor e;
            e.fPages.lastPage = 1;
            // Entry 0 stays empty. Page 1 of the form is entry 1, which is why two entries are
            // made for one page.
            e.fPages.pages.assign(2, { nullptr, nullptr });
            auto* group = new GroupObject(&e);
            Name(group, "gBoxes");
            // Each box is 50 wide with a gap of 20 between them, so together they span left 10 to
            // right 130, a width of 120.
            for (TbRect r : { TbRect { 10, 10, 40, 60 }, TbRect { 10, 80, 40, 130 } }) {
                auto* box = new RectObject(&e);
                box->fBounds = r;
                group->AppendChild(box);
            }
            // The group needs the frame around its two children, 10 10 40 130, before it is
            // resized, because the new bounds are applied to the children in proportion to the old
            // ones.
            group->RecomputeGroupBounds();
            // Resized as the editor's knobs would: the children follow.
            group->SetBounds(TbRect { 10, 10, 40, 250 });
            auto* subform = new SubFormObject(&e);
            subform->InitDefaults();
            Name(subform, "sLines");
            subform->fBounds = TbRect { 60, 10, 140, 200 };
            subform->fTable = -1;
            // The octal escape is the length byte and must equal the number of letters after it: 5
            // for "Lines", 4 for "Line".
            subform->SetListFormName(reinterpret_cast<const uint8_t*>("\005Lines"));
            subform->SetDetailFormName(reinterpret_cast<const uint8_t*>("\004Line"));
            subform->fActionA = 30;
            auto* list = new ListBoxObject(&e);
            Name(list, "lbPick");
            list->fBounds = TbRect { 160, 10, 260, 250 };
            // The text carries the scope prefix "<>" and one letter outside ASCII. The editor is
            // expected to give back the whole text, while the runtime record holds the name
            // without the prefix and the scope as a separate byte.
            list->SetNameFromText(u"<>lbP\u00EFck", 2);
            list->AddColumn(u"aNames", u"Name", 120);
            list->AddColumn(u"aCodes", u"Code", 100);
            // The three objects are linked in both directions by hand. The grouped boxes stay out
            // of this chain and are reached through the group's first child.
            group->SetNext(subform);
            subform->SetPrevious(group);
            subform->SetNext(list);
            list->SetPrevious(subform);
            // A page entry holds the first and the last object of its chain, so it has to match
            // the links made above.
            e.fPages.pages[1] = { group, list };
            e.customOrder = true;
            // The handle starts empty and Save fills it, so its pointer and size are read
            // afterwards, when the form is written as resource number 1. The next run asks for the
            // same type and number.
            Handle h = TbHandleNew(0);
            testsupport::ChildReport("written", e.Save(h));
            testsupport::ChildReport("stored", int32_t(PseudoWriteResource(*h, TbHandleGetSize(h), "FO7Q"_os, 1, 0)));
            TbHandleDispose(h);
        },
        ProgramLayers());
    // Without a stored form the second run would have nothing to read, so a failure here ends the
    // test.
    ASSERT_TRUE(wrote.Bool("open"));
    ASSERT_TRUE(wrote.Bool("written"));
    ASSERT_EQ(wrote.Int("stored"), 0);

    // The second run must open the structure the first one wrote, so the flag is cleared before
    // that process starts.
    newDatabase = false;
    testsupport::ChildOutcome read = RunInNewProcess(
        [] {
            // The editor's reader.
            Handle stored = PseudoGetResource("FO7Q"_os, 1, false);
            LayoutEditor e;
            // A missing resource is reported as -1, which cannot be mistaken for the 0 of a
            // successful load.
            testsupport::ChildReport("editorLoad", int32_t(stored ? e.LoadForm(stored) : -1));
            std::string kinds, places;
            // After a failed load there may be no page 1. The loop then does nothing and the
            // reports are still sent, with empty texts.
            for (LayoutObject* o = e.fPages.pages.size() > 1 ? e.fPages.pages[1].first : nullptr; o; o = o->GetNext()) {
                kinds += std::to_string(o->GetKind()) + " ";
                places += RectText(o->Bounds()) + "; ";
                // Children add to the places but not to the kinds, so a child wrongly put on the
                // page itself would show as an extra kind.
                for (LayoutObject* c = o->IsGroup() ? o->GetFirstChild() : nullptr; c; c = c->GetNext())
                    places += "child " + RectText(c->Bounds()) + "; ";
                if (auto* s = dynamic_cast<SubFormObject*>(o))
                    testsupport::ChildReport("subformForms", Text(s->fListForm) + "/" + Text(s->fDetailForm) + " " +
                        std::to_string(s->fActionA) + " " + std::to_string(s->fTable));
                if (auto* l = dynamic_cast<ListBoxObject*>(o)) {
                    std::string name;
                    // Each UTF-16 unit outside ASCII becomes one '#', which keeps the comparison
                    // independent of the text encoding.
                    for (char16_t u : l->GetSourceName())
                        name += u < 128 ? char(u) : '#';
                    testsupport::ChildReport("listName", name);
                    testsupport::ChildReport("columns", l->GetColumnCount());
                }
            }
            testsupport::ChildReport("editorKinds", kinds);
            testsupport::ChildReport("editorPlaces", places);

            // The form runtime's loader.
            VFormContext context(nullptr, false);
            int16_t err = 0;
            testsupport::ChildReport("loaded", context.LoadFormByNumber(1, 0, &err));
            testsupport::ChildReport("error", int32_t(err));
            Handle form = context.Form();
            std::string records;
            // Here the chain is flat: the group's children are records of the page that follow the
            // group's own, unlike the editor's nested list.
            for (Handle o = form ? formrec::PageFirst(form, 1) : nullptr; o; o = formrec::Next(o)) {
                records += std::to_string(formrec::Kind(o)) + " " + RectText(formrec::Rect(o)) + "; ";
                if (formrec::Kind(o) == formrec::kKindSubform) {
                    uint8_t list[32], detail[32];
                    formrec::Name(o, formrec::kSubformNameOffset, list);
                    formrec::Name(o, formrec::kSubformDetailNameOffset, detail);
                    // The field word is printed signed, so -1 stays -1, while the options word is
                    // printed unsigned, so a set top bit would not turn it negative.
                    testsupport::ChildReport("subformRecord",
                        Text(list) + "/" + Text(detail) + " " + std::to_string(formrec::Word(o, formrec::kSubformFieldOffset)) +
                            " " + std::to_string(uint16_t(formrec::Word(o, formrec::kSubformOptionsOffset))) + " " +
                            std::to_string(formrec::Byte(o, formrec::kSubformOptionBytesOffset)) + " " +
                            std::to_string(formrec::Long(o, formrec::kSubformSelectionModeOffset)));
                }
                if (formrec::Kind(o) == formrec::kKindListBox) {
                    uint8_t variable[32];
                    formrec::Name(o, formrec::kListBoxVariableOffset, variable);
                    testsupport::ChildReport("listRecord", std::string(reinterpret_cast<char*>(variable + 1), variable[0]) +
                        " " + std::to_string(formrec::Byte(o, formrec::kListBoxScopeOffset)));
                }
            }
            testsupport::ChildReport("records", records);
            TbPort* world = nullptr;
            testsupport::ChildReport("world", int32_t(TbOffscreenNew(&world, 32, TbRect { 0, 0, 280, 280 }, 0)));
            // Nothing can be drawn without the offscreen port. The error code reported just before
            // makes the parent's check of "world" fail.
            if (!world)
                return;
            // The page is chosen before its objects are listed and drawn.
            context.SetCurrentPage(1);
            std::string objects;
            for (VFormObject* o : context.Objects())
                if (o)
                    objects += std::to_string(o->Kind()) + " ";
            testsupport::ChildReport("objects", objects);
            {
                // The inner block ends the port setter's life before the surface is read and the
                // port disposed of.
                PortSetter port(world);
                const TbRect all { 0, 0, 280, 280 };
                context.Draw(&all);
            }
            // Cairo may hold back drawing, so the surface is flushed before its pixels are read
            // directly.
            cairo_surface_flush(world->surface);
            // The second grouped rectangle, moved and widened by the group's resize.
            testsupport::ChildReport("movedEdge", int64_t(testsupport::PixelAt(world->surface, 150, 25) & 0xFFFFFF));
            // Column 130 was the second box's right bound before the resize. It now lies in the
            // gap between 110 and 150, so it should be white; the mask drops the alpha byte.
            testsupport::ChildReport("oldEdge", int64_t(testsupport::PixelAt(world->surface, 130, 25) & 0xFFFFFF));
            // The running list box, built from the record's description of its view.
            int32_t columns = -1;
            // The count stays -1 when no list box with a view is found, which differs from a view
            // with no columns.
            for (VFormObject* o : context.Objects())
                if (auto* grid = dynamic_cast<VFormGrid*>(o); grid && grid->GetView())
                    columns = grid->GetView()->GetColumnCount();
            testsupport::ChildReport("listColumns", columns);
            TbOffscreenDispose(world);
        },
        ProgramLayers());
    ASSERT_TRUE(read.Bool("open"));
    EXPECT_EQ(read.Int("editorLoad"), 0);
    EXPECT_EQ(read.Text("editorKinds"), "18 11 22 ") << "the group's children are not on the page";
    // The group's width went from 120 to 240, so offsets from its left edge double: the second
    // box, at offsets 70 and 120, moves to 10 + 140 = 150 and 10 + 240 = 250.
    EXPECT_EQ(read.Text("editorPlaces"),
        "10 10 40 250; child 10 10 40 110; child 10 150 40 250; 60 10 140 200; 160 10 260 250; ");
    EXPECT_EQ(read.Text("subformForms"), "Lines/Line 30 -1");
    EXPECT_EQ(read.Text("listName"), "<>lbP#ck") << "the whole name and its scope";
    EXPECT_EQ(read.Int("columns"), 2);

    ASSERT_TRUE(read.Bool("loaded")) << "error " << read.Int("error");
    EXPECT_EQ(read.Text("records"),
        "18 10 10 40 250; 2 10 10 40 110; 2 10 150 40 250; 11 60 10 140 200; 22 160 10 260 250; ")
        << "each record where the editor placed its object, the group's children after it";
    // The 30 is the value given to fActionA in the first run, here read from the record's option
    // byte.
    EXPECT_EQ(read.Text("subformRecord"), "Lines/Line -1 24320 30 2");
    // The literal is split because a hex escape takes every hex digit after it, and the "c" of
    // "ck" would otherwise become part of the character code.
    EXPECT_EQ(read.Text("listRecord"), "lbP\xEF" "ck 2");
    ASSERT_EQ(read.Int("world"), 0);
    EXPECT_EQ(read.Text("objects"), "18 2 2 11 22 ");
    EXPECT_EQ(read.Int("movedEdge"), 0x000000) << "the grouped rectangle's frame where the resize put it";
    EXPECT_EQ(read.Int("oldEdge"), 0xFFFFFF);
    EXPECT_EQ(read.Int("listColumns"), 2) << "the running list box has the editor's columns";
}

} // namespace
