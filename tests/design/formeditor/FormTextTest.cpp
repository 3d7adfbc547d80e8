// Form text compiled into 'FO7Q' forms: the settings and objects read back through the
// form reader, errors named with their line, and the build tool 7q-formc adding forms
// to a copy of the program's resource file, which the toolbox layer reads back.
#include "design/formeditor/FormText.h"

#include "design/formobjects/FieldObject.h"
#include "design/formobjects/ListBoxObject.h"
#include "forms/listbox/VGridView.h"
#include "framework/files/VHandleStream.h"
#include "design/formobjects/TextObject.h"
#include "design/formobjects/VarObject.h"

#include "app/ToolboxStart.h"
#include "design/formobjects/EditableObject.h"
#include "forms/entry/DragFrames.h"
#include "forms/entry/ValueChecks.h"
#include "framework/windows/VDragDrop.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/ProgramForms.h"
#include "forms/runtime/Splitters.h"
#include "framework/core/VMemoryMgr.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Turns a length-prefixed string into a std::string: p[0] is the length and the characters start
// at p + 1, so the bytes 2, 'O', 'K' give "OK". No terminator is needed, a length of 0 gives an
// empty string, and p must not be null. The bytes are taken over without conversion.
std::string Text(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// The form read back from its bytes.
struct ReadBack {
    // The resource bytes go into a handle because ReadFormPages takes one. The handle is disposed
    // right after the call, so pages and properties must stand without it. The outcome is kept in
    // result, which a test checks before it looks at the pages.
    explicit ReadBack(const std::vector<uint8_t>& bytes)
    {
        Handle h = TbHandleNew(int32_t(bytes.size()));
        std::memcpy(*h, bytes.data(), bytes.size());
        result = ReadFormPages(h, nullptr, &pages, &properties);
        TbHandleDispose(h);
    }
    // Frees the page table at the end of the scope, so pointers taken out of pages, such as a
    // page's first object, are for use while the ReadBack still lives.
    ~ReadBack() { FreePageTable(&pages); }
    int32_t result = 0;
    FormPageTable pages;
    FormProperties properties;
};

class FormTextTest : public ::testing::Test {
protected:
    // Runs before each test body and so ahead of the first TbHandleNew; the tests themselves never
    // create the memory manager.
    void SetUp() override { CreateMemoryMgr(); }
};

TEST_F(FormTextTest, AFormsSettingsAndObjectsCompileIntoTheFormResource)
{
    // Page 1 is left out between pages 0 and 2 to show what a gap becomes. Rectangles are given as
    // top, left, bottom, right, so "frame" has its right edge at 200, while size takes the width
    // first. The four limits are minimum and maximum width, then minimum and maximum height.
    const std::string source = R"(
# two forms
form 20001 "Layers" {
    title "Layers"
    size 240 180
    limits 100 800 80 600
    fixed yes no
    apply no
    look 6
    events 0x11 0x22
    page 0 { rect "back" 0 0 10 10 }
    page 2 {
        rect "frame" 10 10 60 200 filled pen 2 3 layer 1
        rect "line" 70 10 71 200 frameless
    }
}
form 20002 "Empty" { }
)";
    std::vector<CompiledForm> forms;
    std::string error;
    ASSERT_TRUE(CompileFormText(source, "test.forms.txt", &forms, &error)) << error;
    ASSERT_EQ(forms.size(), 2u);
    EXPECT_EQ(forms[0].id, 20001);
    EXPECT_EQ(forms[0].name, "Layers");
    ASSERT_GE(forms[0].bytes.size(), 4u);
    // The resource opens with the letters of FORM back to front, which is how a four-character
    // code lies in memory when its lowest byte is stored first.
    EXPECT_EQ(std::string(forms[0].bytes.begin(), forms[0].bytes.begin() + 4), "MROF");

    ReadBack a(forms[0].bytes);
    ASSERT_EQ(a.result, 0);
    EXPECT_EQ(Text(a.properties.windowTitle), "Layers");
    EXPECT_EQ(a.properties.width, 240);
    EXPECT_EQ(a.properties.height, 180);
    EXPECT_EQ(a.properties.maxWidth, 800);
    EXPECT_EQ(a.properties.minHeight, 80);
    EXPECT_TRUE(a.properties.fixedWidth);
    EXPECT_FALSE(a.properties.fixedHeight);
    EXPECT_FALSE(a.properties.applyFormSize);
    EXPECT_EQ(a.properties.look, 6);
    EXPECT_EQ(a.properties.formFlags[0], 0x11u);
    EXPECT_EQ(a.properties.formFlags[1], 0x22u);
    // lastPage is the highest page number, not a count. Page 1 was not in the source but still has
    // its place in the table, with no first object, and page 0 has its own entry in front of it.
    ASSERT_EQ(a.pages.lastPage, 2);
    EXPECT_EQ(a.pages.pages[1].first, nullptr);
    auto* frame = dynamic_cast<RectObject*>(a.pages.pages[2].first);
    ASSERT_NE(frame, nullptr);
    uint8_t name[32];
    frame->GetName(name);
    EXPECT_EQ(Text(name), "frame");
    EXPECT_EQ(frame->fBounds.right, 200);
    EXPECT_EQ(frame->fDrawing.filled, 1);
    // "pen 2 3" gives the width first and the height second, so the height is 3.
    EXPECT_EQ(frame->fDrawing.penHeight, 3);
    EXPECT_EQ(frame->fLayer, 1);
    // Objects are chained in the order of the source, so "line" follows "frame". The cast gives
    // null for an object of another type, which the next check catches.
    auto* line = dynamic_cast<RectObject*>(frame->GetNext());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->fDrawing.framed, 0);
    EXPECT_NE(a.pages.pages[0].first, nullptr);

    ReadBack b(forms[1].bytes);
    ASSERT_EQ(b.result, 0);
    EXPECT_EQ(b.pages.lastPage, 1) << "a form without pages has page 1";
}

TEST_F(FormTextTest, TextsFieldsAndVariablesCompileWithTheirSettings)
{
    // The word after a variable's rectangle is its kind, as a word or a number, and the text after
    // that is the variable's name. In "ok" the word default therefore stands for a kind and "bOK"
    // is the name; placed after the name, the same word would set a default value.
    const std::string source = R"(
form 20003 "Entry" {
    page 1 {
        text "label" 10 10 26 200 "Name of the customer:" font 2 size 12 style 1 just right layer 3
        field "name" 30 10 50 200 1 2 format "###" frame 1 transparent
        variable "ok" 60 10 80 90 default "bOK" title "OK" look 6
        variable "box" 90 10 110 90 4 "vBox" title "Again"
    }
}
)";
    std::vector<CompiledForm> forms;
    std::string error;
    ASSERT_TRUE(CompileFormText(source, "t", &forms, &error)) << error;
    ASSERT_EQ(forms.size(), 1u);
    ReadBack a(forms[0].bytes);
    ASSERT_EQ(a.result, 0);
    auto* text = dynamic_cast<TextObject*>(a.pages.pages[1].first);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Text(), "Name of the customer:");
    EXPECT_EQ(text->fSize, 12);
    EXPECT_EQ(text->fStyle, 1);
    // Justification is stored as a number: the word right becomes 9.
    EXPECT_EQ(text->fJustification, 9);
    EXPECT_EQ(text->fLayer, 3);
    auto* field = dynamic_cast<FieldObject*>(text->GetNext());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->fTableNumber, 1);
    EXPECT_EQ(field->fFieldNumber, 2);
    EXPECT_EQ(field->DisplayFormat(), "###");
    EXPECT_EQ(field->fAppearance, 1);
    EXPECT_EQ(field->fTransparent, 1);
    auto* ok = dynamic_cast<VarObject*>(field->GetNext());
    ASSERT_NE(ok, nullptr);
    // The kind word default is stored as sub kind 28.
    EXPECT_EQ(ok->fSubKind, 28);
    // A button's title has no field of its own here: it is kept in the display format, where an
    // entry field has its "###".
    EXPECT_EQ(ok->DisplayFormat(), "OK");
    EXPECT_EQ(ok->fLookNumber, 6);
    uint8_t name[32];
    ok->GetVariableName(name);
    EXPECT_EQ(Text(name), "bOK");
    auto* box = dynamic_cast<VarObject*>(ok->GetNext());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->fSubKind, 4);
    // The sub kind written as the number 4 leads to class kind 20, the same pair that the checkbox
    // keyword produces.
    EXPECT_EQ(box->GetClassKind(), 20);

    struct Case {
        const char* source;
        const char* error;
    } const cases[] = {
        { "form 1 \"a\" {\n  page 1 { text \"t\" 1 1 9 9 \"x\" just middle }\n}", "f:2: left, right or center expected, found middle" },
        { "form 1 \"a\" {\n  page 1 { field \"f\" 1 1 9 9 1 0 }\n}", "f:2: out of range (1 to 32767): 0" },
        { "form 1 \"a\" {\n  page 1 { variable \"v\" 1 1 9 9 31 \"v\" }\n}", "f:2: out of range (0 to 30): 31" },
    };
    for (const Case& c : cases) {
        std::vector<CompiledForm> none;
        std::string e;
        EXPECT_FALSE(CompileFormText(c.source, "f", &none, &e)) << c.source;
        EXPECT_EQ(e, c.error);
    }
}

TEST_F(FormTextTest, AListBoxCompilesWithItsColumnsAndItsRunningRecordCarriesTheView)
{
    // Options starting with "column" go to the column given last, here "aAge"; the others go to
    // the list box. So method 12 and columnmethod 14 do not collide, and layer 2 still reaches the
    // list box although it follows the column options.
    const char* source = "form 5 \"Pick\" {\n"
                         "  page 1 {\n"
                         "    listbox \"lbPick\" 10 20 110 320 \"vPicked\" method 12 events 0x80000010 2 single\n"
                         "      column \"aName\" \"Name\" 150 column \"aAge\" \"Age\" 90 columnmethod 14\n"
                         "      columnevents 0x100000 1 columnlist 7 layer 2\n"
                         "  }\n"
                         "}\n";
    std::vector<CompiledForm> forms;
    std::string error;
    ASSERT_TRUE(CompileFormText(source, "f", &forms, &error)) << error;
    ASSERT_EQ(forms.size(), 1u);
    {
        // The inner block ends the life of the editor's objects before the same bytes are read a
        // second time for the running form.
        ReadBack back(forms[0].bytes);
        ASSERT_EQ(back.result, 0);
        auto* o = dynamic_cast<ListBoxObject*>(back.pages.pages[1].first);
        ASSERT_NE(o, nullptr) << "the editor's reader makes the list box again";
        uint8_t name[32];
        o->GetName(name);
        EXPECT_EQ(Text(name), "lbPick");
        EXPECT_EQ(o->GetListName(), u"vPicked");
        EXPECT_EQ(o->fMethodNumber, 12);
        EXPECT_EQ(o->fScriptFlags[0], 0x80000010u);
        EXPECT_EQ(o->fScriptFlags[1], 2u);
        EXPECT_EQ(o->fLayer, 2);
        EXPECT_EQ(o->Bounds().right, 320);
        ASSERT_EQ(o->View().GetColumnCount(), 2);
        // The word single is stored as selection mode 1.
        EXPECT_EQ(o->View().GetSelectionMode(), 1);
        EXPECT_EQ(o->View().GetColumnOwnWidth(1), 150);
        EXPECT_EQ(o->View().GetColumn(2)->GetName(), u"aAge");
        EXPECT_EQ(o->View().GetHeader(1)->GetTitle(), u"Name");
        // Column 1 was followed by no columnmethod, so its method number stays 0.
        EXPECT_EQ(o->View().GetColumn(1)->GetMethodNumber(), 0);
        EXPECT_EQ(o->View().GetColumn(2)->GetMethodNumber(), 14) << "the method of the column given last";
        // The two columnevents words form one row of bits: 0x100000 is bit 20 of the first word
        // and so event 20, and 1 is bit 0 of the second word and so event 32. Event 4 must be off,
        // because bit 4 is set in the list box's own 0x80000010 and must not spill over into the
        // column.
        EXPECT_TRUE(o->View().GetColumn(2)->IsEventEnabled(20));
        EXPECT_TRUE(o->View().GetColumn(2)->IsEventEnabled(32));
        EXPECT_FALSE(o->View().GetColumn(2)->IsEventEnabled(4));
        EXPECT_EQ(back.pages.pages[1].first->GetNext(), nullptr) << "the view's chunks belong to the list box";
    }
    // The record the running form is built from.
    Handle h = TbHandleNew(int32_t(forms[0].bytes.size()));
    std::memcpy(*h, forms[0].bytes.data(), forms[0].bytes.size());
    // Starts at a value other than 0, so that the later check for 0 proves the reader has set it.
    int32_t result = -1;
    // The source handle is disposed directly after this call, while the form is used long after,
    // so the running form must not depend on h.
    Handle form = ReadFormForRuntime(h, false, &result);
    TbHandleDispose(h);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(result, 0);
    Handle record = formrec::PageFirst(form, 1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(formrec::Kind(record), formrec::kKindListBox);
    // The record has a fixed size whatever the number of columns; the columns are in a separate
    // handle that the record refers to.
    EXPECT_EQ(TbHandleGetSize(record), formrec::kListBoxRecordSize);
    EXPECT_EQ(Text(reinterpret_cast<const uint8_t*>(*record) + formrec::kListBoxVariableOffset), "vPicked");
    EXPECT_EQ(formrec::Word(record, formrec::kListBoxMethodOffset), 12);
    // This handle holds the view as a stream. Reading it into a fresh VGridView shows that the
    // running form can rebuild the columns without the editor's ListBoxObject.
    Handle description = formrec::HandleInRecord(record, formrec::kListBoxDescriptionOffset, 0);
    ASSERT_NE(description, nullptr);
    VGridView view(nullptr, nullptr);
    {
        VHandleStream in(description);
        // The stream must be opened for reading before the view reads from it, and it is closed
        // before the handle under it is disposed further down.
        in.OpenReading();
        EXPECT_EQ(view.ReadFromStream(&in, 0), 0);
        in.CloseReading();
    }
    ASSERT_EQ(view.GetColumnCount(), 2);
    EXPECT_EQ(view.GetHeader(2)->GetTitle(), u"Age");
    EXPECT_EQ(view.GetColumn(2)->GetChoiceList(), 7) << "the column's choice list";
    // -1 stands for no choice list, and the source may also write it: columnlist accepts -1 to
    // 32767.
    EXPECT_EQ(view.GetColumn(1)->GetChoiceList(), -1);
    // The column's data source must be the kind bound to a variable, since the stored name is the
    // variable that fills the column.
    auto* binding = dynamic_cast<VGridVarData*>(view.GetColumn(1)->GetData());
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(Text(binding->GetStoredName()), "aName");
    // The description is disposed here by hand, so its place in the record is set to 0 before
    // FreeForm runs. Without that the record would still hold a disposed handle while the form is
    // being freed.
    TbHandleDispose(description);
    formrec::SetLong(record, formrec::kListBoxDescriptionOffset, 0);
    formrec::FreeForm(form, nullptr);
}

// The controls by their own keywords and the entry settings of a variable, compiled
// and read back from the form's bytes; the runtime record of the pop-up holds its items.
TEST_F(FormTextTest, ControlsAndEntrySettingsCompileIntoTheForm)
{
    // The six objects fall in two groups: two enterable variables that carry the entry settings,
    // then four controls under their own keywords, whose expected values stand in the kinds table
    // in the same order.
    const std::string source = R"(
form 20004 "Controls" {
    page 1 {
        variable "code" 10 10 30 200 enterable "vCode" filter "~A" default "AB" minimum "3" maximum "12:00:00" choices 7
        variable "shown" 40 10 60 200 enterable "vShown" readonly
        checkbox "agree" 70 10 88 200 "cAgree" title "I agree" events 0x10 0
        radio "r1" 90 10 108 200 "r1" title "One"
        popup "size" 110 10 130 120 "aSize" items "S" "M" "L"
        range "level" 140 10 160 200 "vLevel" limits 2 40
    }
}
)";
    std::vector<CompiledForm> forms;
    std::string error;
    ASSERT_TRUE(CompileFormText(source, "t", &forms, &error)) << error;
    ASSERT_EQ(forms.size(), 1u);
    ReadBack a(forms[0].bytes);
    ASSERT_EQ(a.result, 0);
    // An object that is not a VarObject enters the list as null instead of being left out, so the
    // positions keep matching the source and the loop after the size check can report it.
    std::vector<VarObject*> v;
    for (LayoutObject* o = a.pages.pages[1].first; o; o = o->GetNext())
        v.push_back(dynamic_cast<VarObject*>(o));
    ASSERT_EQ(v.size(), 6u);
    for (VarObject* o : v)
        ASSERT_NE(o, nullptr);
    // Room for the length byte and the 255 characters it can count.
    uint8_t text[256];
    ASSERT_TRUE(v[0]->GetEntryFilter(text));
    EXPECT_EQ(Text(text), "~A");
    ASSERT_TRUE(v[0]->GetDefaultValueText(text));
    EXPECT_EQ(Text(text), "AB");
    ASSERT_TRUE(v[0]->GetMinimumText(text));
    EXPECT_EQ(Text(text), "3");
    const EntryAttributes* e = AttributesOf(v[0]->Attributes());
    ASSERT_NE(e, nullptr);
    // A bound is recognised by how its text looks: "12:00:00" becomes a time, held as seconds, and
    // 12 * 3600 gives 43200.
    EXPECT_EQ(e->maximum.kind, EntryBound::kTime);
    EXPECT_EQ(e->maximum.Real(), 43200.0);
    EXPECT_EQ(v[0]->GetChoiceList(), 7);
    // The word enterable comes first and readonly then changes the sub kind to 1, so the later
    // option decides.
    EXPECT_EQ(v[1]->fSubKind, 1) << "readonly makes a variable that takes no entry";
    EXPECT_FALSE(v[1]->GetEnterableByte());
    struct Kind {
        int32_t subKind;
        int16_t classKind;
        const char* format;
    } const kinds[] = { { 4, 20, "I agree" }, { 3, 22, "One" }, { 5, 28, "" }, { 12, 33, "2;40;10;10;18;### ##0" } };
    // Entry i of kinds belongs to v[i + 2], because the two enterable variables come first: i = 0
    // is the check box and i = 3 the range.
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(v[i + 2]->fSubKind, kinds[i].subKind);
        EXPECT_EQ(v[i + 2]->GetClassKind(), kinds[i].classKind);
        // The display format holds whatever text the control needs: the title for the check box
        // and the radio button, and for the range a list that begins with its limits 2 and 40. The
        // pop-up leaves it empty, as its items are kept in DefaultStrings.
        EXPECT_EQ(v[i + 2]->DisplayFormat(), kinds[i].format);
    }
    EXPECT_EQ(v[2]->ScriptFlags(), 0x10u);
    ASSERT_NE(v[4]->DefaultStrings(), nullptr) << "the pop-up's items";

    Handle h = TbHandleNew(int32_t(forms[0].bytes.size()));
    std::memcpy(*h, forms[0].bytes.data(), forms[0].bytes.size());
    int32_t result = 1;
    Handle form = ReadFormForRuntime(h, false, &result);
    TbHandleDispose(h);
    ASSERT_NE(form, nullptr) << result;
    Handle popup = formrec::PageFirst(form, 1);
    // The pop-up is the fifth object of the page, four steps after the first. The loop stops at
    // null, so a chain that is too short fails the check below instead of being followed further.
    for (int i = 0; i < 4 && popup; ++i)
        popup = formrec::Next(popup);
    ASSERT_NE(popup, nullptr);
    std::vector<std::string> items;
    ASSERT_TRUE(FixedItemsOfRecord(popup, items));
    EXPECT_EQ(items, (std::vector<std::string> { "S", "M", "L" }));
    formrec::FreeForm(form, nullptr);

    struct Case {
        const char* source;
        const char* error;
    } const cases[] = {
        { "form 1 \"a\" {\n  page 1 { popup \"p\" 1 1 9 9 \"p\" items }\n}", "f:2: items needs at least one text" },
        { "form 1 \"a\" {\n  page 1 { range \"r\" 1 1 9 9 \"r\" limits 5 5 }\n}", "f:2: a range's minimum must be below its maximum" },
        { "form 1 \"a\" {\n  page 1 { variable \"v\" 1 1 9 9 0 \"v\" default \"0123456789012345678901234567890\" }\n}",
          "f:2: the text is longer than 30 characters" },
        { "form 1 \"a\" {\n  page 1 { variable \"v\" 1 1 9 9 0 \"v\" choices 0 }\n}", "f:2: out of range (1 to 32767): 0" },
    };
    // These sources sit just past a limit: limits 5 5 fails because the minimum must be strictly
    // lower, the default text has 31 characters where 30 are allowed, and choice lists are
    // numbered from 1.
    for (const Case& c : cases) {
        std::vector<CompiledForm> none;
        std::string err;
        EXPECT_FALSE(CompileFormText(c.source, "f", &none, &err)) << c.source;
        EXPECT_EQ(err, c.error);
    }
}

TEST_F(FormTextTest, ErrorsNameTheirLine)
{
    struct Case {
        const char* source;
        const char* error;
    } const cases[] = {
        { "form 1 \"a\" {\n  title \"x\"\n  colour 3\n}", "f:3: unknown form setting: colour" },
        { "form 1 \"a\" {\n  page 1 {\n    oval \"o\" 1 2 3 4\n  }\n}", "f:3: unknown object kind: oval" },
        { "form 1 \"a\" {\n  page 1 { rect \"r\" 1 2 }\n}", "f:2: not a number: }" },
        { "form 1 \"a\" {\n  page 1 { rect \"r\" 10 10 5 20 }\n}", "f:2: the rectangle's bottom and right lie above or left of its top and left" },
        { "form 1 \"a\" {\n  title \"" "0123456789012345678901234567890123" "\"\n}", "f:2: the text is longer than 31 characters" },
        { "form 1 \"a\" {\n  size 40000 1\n}", "f:2: out of range (-32768 to 32767): 40000" },
        { "form 1 \"a\" {\n  page 1 { }\n  page 1 { rect \"r\" 1 1 2 2 }\n  page 1 { rect \"s\" 1 1 2 2 }\n}", "f:4: page 1 is given twice" },
        { "form 1 \"a\" { }\nform 1 \"b\" { }", "f:2: form 1 is defined twice" },
        { "form 1 \"a\" {\n  page 1 {", "f:2: the page has no closing }" },
        { "forms 1", "f:1: expected form, found forms" },
        { "form 1 \"a\" {\n  fixed yes maybe\n}", "f:2: yes or no expected, found maybe" },
        { "form 1 \"a\" {\n  page 1 {\n listbox \"l\" 1 1 50 50 \"lb\" method 3\n }\n}",
          "f:4: the list box l has no column" },
        { "form 1 \"a\" {\n  page 1 { listbox \"l\" 1 1 50 50 \"lb\" column \"a\" \"A\" 5 }\n}",
          "f:2: out of range (10 to 32000): 5" },
        { "form 1 \"a\" {\n  page 1 { listbox \"l\" 1 1 50 50 \"lb\" columnmethod 3 column \"a\" \"A\" 50 }\n}",
          "f:2: columnmethod before any column" },
        { "form 1 \"a\" {\n  page 1 { listbox \"l\" 1 1 50 50 \"lb\" columncheckbox column \"a\" \"A\" 50 }\n}",
          "f:2: columncheckbox before any column" },
        { "form 1 \"a\" {\n  page 1 { listbox \"l\" 1 1 50 50 \"lb\" column \"a\" \"A\" 50 columnlist -2 }\n}",
          "f:2: out of range (-1 to 32767): -2" },
    };
    for (const Case& c : cases) {
        std::vector<CompiledForm> forms;
        std::string error;
        EXPECT_FALSE(CompileFormText(c.source, "f", &forms, &error)) << c.source;
        EXPECT_EQ(error, c.error) << c.source;
        // Nothing is handed over on failure, not even forms that came before the error, as with
        // the complete first form 1 in front of its duplicate.
        EXPECT_TRUE(forms.empty());
    }
}

// "grow" and "move" give an object its resizing; placed in a window of another size it
// stretches or shifts by the difference to the form's size.
TEST_F(FormTextTest, ResizingOptionsPlaceAnObjectInAWindowOfAnotherSize)
{
    // The object starts at top 10, left 20, bottom 30, right 120. Growing shifts the far edge
    // alone, so "grow h" moves right from 120 to 220; moving shifts both edges, so "move v" turns
    // 10 and 30 into 60 and 80. The two axes are independent, which the mixed cases show.
    struct Case {
        const char* options;
        uint8_t resizing;
        TbRect placed; // in a window 100 wider and 50 higher than the form
    } const cases[] = {
        { "", 0, { 10, 20, 30, 120 } },
        { "grow h", kResizeGrowH, { 10, 20, 30, 220 } },
        { "grow v", kResizeGrowV, { 10, 20, 80, 120 } },
        { "grow hv", kResizeGrowH | kResizeGrowV, { 10, 20, 80, 220 } },
        { "move v", kResizeMoveV, { 60, 20, 80, 120 } },
        { "move h grow v", kResizeMoveH | kResizeGrowV, { 10, 120, 80, 220 } },
        { "move v grow h", kResizeMoveV | kResizeGrowH, { 60, 20, 80, 220 } },
    };
    for (const Case& c : cases) {
        // The form's size is set to 300 by 200 because the placing works with the difference
        // between the window and this size.
        const std::string source = std::string("form 5 \"d\" {\n size 300 200\n page 1 { variable \"v\" 10 20 30 120 area \"vArea\" ") +
                                   c.options + " }\n}\n";
        std::vector<CompiledForm> forms;
        std::string error;
        ASSERT_TRUE(CompileFormText(source, "d", &forms, &error)) << c.options << ": " << error;
        Handle h = TbHandleNew(int32_t(forms[0].bytes.size()));
        std::memcpy(*h, forms[0].bytes.data(), forms[0].bytes.size());
        int32_t result = 1;
        Handle running = ReadFormForRuntime(h, false, &result);
        TbHandleDispose(h);
        ASSERT_NE(running, nullptr) << c.options;
        Handle object = formrec::PageFirst(running, 1);
        ASSERT_NE(object, nullptr);
        // The resizing bits have a byte of their own in the record, one past kBorderOffset.
        EXPECT_EQ(formrec::Byte(object, formrec::kBorderOffset + 1), c.resizing) << c.options;
        // PlacedRect takes the program's form and object types, so these are filled by hand: the
        // form with the size from the source, the object with the rectangle and bits taken from
        // the compiled record.
        ProgramForm form;
        form.width = 300;
        form.height = 200;
        ProgramFormObject o;
        o.rect = formrec::Rect(object);
        o.resizing = formrec::Byte(object, formrec::kBorderOffset + 1);
        // A window of 400 by 250 is 100 wider and 50 higher than the form; these are the amounts
        // found in the placed column.
        const TbRect r = PlacedRect(form, o, 400, 250);
        EXPECT_TRUE(r.top == c.placed.top && r.left == c.placed.left && r.bottom == c.placed.bottom && r.right == c.placed.right)
            << c.options << ": " << r.top << " " << r.left << " " << r.bottom << " " << r.right;
        // At the form's own size every object stands where the form has it.
        const TbRect same = PlacedRect(form, o, 300, 200);
        EXPECT_TRUE(same.top == 10 && same.left == 20 && same.bottom == 30 && same.right == 120) << c.options;
        formrec::FreeForm(running, nullptr);
    }
    std::vector<CompiledForm> forms;
    std::string error;
    EXPECT_FALSE(CompileFormText("form 1 \"a\" {\n  page 1 { rect \"r\" 1 1 2 2 grow x }\n}", "f", &forms, &error));
    EXPECT_EQ(error, "f:2: h, v or hv expected after grow, found x");
}

TEST_F(FormTextTest, TheBuildToolAddsFormsToAResourceFileAndRefusesABadSource)
{
    // The tool writes into the file it is given, so it works on a copy in a temporary directory
    // and the shared resource file stays untouched.
    testsupport::TempDir dir;
    const std::filesystem::path rsr = dir.path() / "Res7Q.RSR";
    std::filesystem::copy_file(testsupport::ShareDir() / "Res7Q.RSR", rsr);
    const std::filesystem::path source = dir.path() / "Test.forms.txt";
    // A rectangle, and the file's own arrow picture 996.
    std::ofstream(source) << "form 30001 \"Tool form\" {\n  title \"From the tool\"\n"
                             "  page 1 { rect \"r\" 1 2 30 40 picture \"p\" 40 2 56 18 996 centred }\n}\n";
    // The number of forms before the tool runs. The expected count is derived from it, so the test
    // keeps working when forms are added to the shipped file.
    int16_t shipped = 0;
    {
        const int16_t ref = TbResFileOpenByName(rsr.string(), kTbResPermRead);
        ASSERT_NE(ref, kTbResNoFile);
        shipped = TbResourceCountInCurrentFile(kFormType);
        // Closed before the tool, a separate process, changes the same file.
        TbResFileClose(ref);
    }
    // The tool is found relative to the share directory: two levels up and then into bin.
    const std::string tool = (testsupport::ShareDir() / ".." / ".." / "bin" / "7q-formc").string();
    ASSERT_EQ(testsupport::RunProgram({ tool, "-o", rsr.string(), source.string() }), 0);
    // Run again: the form is replaced, not added twice.
    ASSERT_EQ(testsupport::RunProgram({ tool, "-o", rsr.string(), source.string() }), 0);

    const int16_t ref = TbResFileOpenByName(rsr.string(), kTbResPermRead);
    ASSERT_NE(ref, kTbResNoFile);
    // Set before any resource's contents are read. The earlier opening got by without it, since it
    // merely counted resources.
    UseProgramByteOrder(ref);
    // One more than before although the tool ran twice: the second run replaced form 30001.
    EXPECT_EQ(TbResourceCountInCurrentFile(kFormType), shipped + 1);
    Handle h = TbResourceGetFromCurrentFile(kFormType, 30001);
    ASSERT_NE(h, nullptr);
    uint8_t name[256];
    int16_t id = 0;
    ResType type = 0;
    TbResourceGetInfo(h, &id, &type, name);
    EXPECT_EQ(Text(name), "Tool form");
    // h is not disposed as the handles from TbHandleNew are: it came from the open resource file,
    // which is closed further down.
    Handle form = ReadFormForRuntime(h);
    ASSERT_NE(form, nullptr) << "the stored form reads as the program reads it";
    formrec::EditorFields f;
    ASSERT_TRUE(formrec::GetEditorFields(form, &f));
    EXPECT_EQ(Text(f.windowTitle), "From the tool");
    Handle rect = formrec::PageFirst(form, 1);
    ASSERT_NE(rect, nullptr);
    // The picture carries the arrow as the program reads it: 16 by 16, the same bytes.
    Handle picture = formrec::Next(rect);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(formrec::Kind(picture), formrec::kKindPicture);
    // The word centred is stored as placement 1.
    EXPECT_EQ(formrec::Word(picture, formrec::kPicturePlacementOffset), 1);
    Handle held = formrec::HandleInRecord(picture, formrec::kPictureHandleOffset, 10);
    // The source gives nothing but the number 996, so the tool must have taken the picture from
    // the resource file it writes to and put its bytes into the form.
    Handle arrow = TbResourceGetFromCurrentFile(MakeOSType('P', 'I', 'C', 'T'), 996);
    ASSERT_NE(held, nullptr);
    ASSERT_NE(arrow, nullptr);
    // The sizes must agree before the bytes are compared, as memcmp reads the arrow's full length
    // from both handles.
    ASSERT_EQ(TbHandleGetSize(held), TbHandleGetSize(arrow));
    EXPECT_EQ(std::memcmp(*held, *arrow, size_t(TbHandleGetSize(arrow))), 0);
    // A picture starts with a 16-bit size followed by its frame as top, left, bottom, right.
    // Bottom minus top is therefore frame[3] - frame[1], the height, and frame[4] - frame[2] is
    // the width.
    int16_t frame[5];
    std::memcpy(frame, *held, 10);
    EXPECT_EQ(frame[3] - frame[1], 16);
    EXPECT_EQ(frame[4] - frame[2], 16);
    formrec::FreeForm(form, nullptr);
    // The program's own resources are still there.
    EXPECT_GT(TbResourceCountInCurrentFile(MakeOSType('S', 'T', 'R', '#')), 0);
    // Closed before the file's bytes are taken for comparison and the tool is run on it again.
    TbResFileClose(ref);

    // The whole file is compared, not just its forms. The first bad source has an unknown setting;
    // the second is well formed but asks for picture 31999. Both must end with exit status 1.
    const std::vector<uint8_t> before = testsupport::ReadFileBytes(rsr);
    for (const char* bad : { "form 30002 \"Bad\" {\n  bogus 1\n}\n",
                             "form 30002 \"Bad\" {\n  page 1 { picture \"p\" 1 1 9 9 31999 }\n}\n" }) {
        // The stream is a temporary, so it is closed and its text written out at the end of this
        // statement, before the tool opens the file. Opening it also drops the previous source.
        std::ofstream(source) << bad;
        EXPECT_EQ(testsupport::RunProgram({ tool, "-o", rsr.string(), source.string() }), 1) << bad;
        EXPECT_EQ(testsupport::ReadFileBytes(rsr), before) << "a failed compile leaves the file as it was: " << bad;
    }
}

} // namespace

namespace {

// The flags of the program's flavour in a running object's drag settings.
struct DragFlags {
    // Tells a record without drag settings from one whose flags for this flavour are 0; in both
    // cases drag and drop are 0.
    bool any;
    uint8_t drag, drop;
};
// Without settings the flags are reported as 0 and the properties are not looked at, so a test can
// compare the three values in every case.
DragFlags FlagsOf(Handle record)
{
    VDragDropProperties p;
    if (!GetDragSettings(record, &p))
        return { false, 0, 0 };
    return { true, p.GetDragFlags(kObjectDragFlavor), p.GetDropFlags(kObjectDragFlavor) };
}

} // namespace

// Follows the same options along two ways into a running form, from the resource bytes and from
// the editor's objects, and expects the same flags from both.
TEST_F(FormTextTest, DragAndDropOptionsGiveFieldsAndVariablesTheirDragSettings)
{
    struct Case {
        // The object's line in the source, whether it has drag settings at all, the expected
        // flags, and whether a drag may start from it. An object that just accepts drops has
        // settings but is no source.
        const char* object;
        bool settings;
        uint8_t drag, drop;
        bool source;
    } const cases[] = {
        { "variable \"v\" 1 1 20 90 popup \"v\"", false, 0, 0, false },
        { "variable \"v\" 1 1 20 90 popup \"v\" drag", true, 1, 0, true },
        { "variable \"v\" 1 1 20 90 area \"v\" drop", true, 0, 1, false },
        { "variable \"v\" 1 1 20 90 enterable \"v\" drop frame 1 drag", true, 1, 1, true },
        { "field \"f\" 1 1 20 90 1 2 drag", true, 1, 0, true },
        { "field \"f\" 1 1 20 90 1 2 drop", true, 0, 1, false },
        { "text \"t\" 1 1 20 90 \"x\"", false, 0, 0, false },
    };
    for (const Case& c : cases) {
        const std::string source = std::string("form 5 \"d\" {\n page 1 { ") + c.object + " }\n}\n";
        std::vector<CompiledForm> forms;
        std::string error;
        ASSERT_TRUE(CompileFormText(source, "d", &forms, &error)) << c.object << ": " << error;
        ASSERT_EQ(forms.size(), 1u);
        // The running form read from the resource's bytes, and the one made from the
        // editor's objects read back.
        Handle h = TbHandleNew(int32_t(forms[0].bytes.size()));
        std::memcpy(*h, forms[0].bytes.data(), forms[0].bytes.size());
        int32_t result = 1;
        Handle running = ReadFormForRuntime(h, false, &result);
        TbHandleDispose(h);
        ASSERT_NE(running, nullptr) << c.object << ": " << result;
        ReadBack editor(forms[0].bytes);
        ASSERT_EQ(editor.result, 0) << c.object;
        // The cast gives null for an object that is not an EditableObject, and such an object
        // counts as having no settings.
        auto* editable = dynamic_cast<EditableObject*>(editor.pages.pages[1].first);
        EXPECT_EQ(editable ? !editable->fDragSettings.empty() : false, c.settings) << c.object;
        // Built from the page table inside editor, which is why the ReadBack must still be alive
        // here.
        Handle made = RuntimeFormFromPages(editor.pages, editor.properties, &result);
        ASSERT_NE(made, nullptr) << c.object;
        for (Handle form : { running, made }) {
            Handle object = formrec::PageFirst(form, 1);
            ASSERT_NE(object, nullptr) << c.object;
            const DragFlags f = FlagsOf(object);
            EXPECT_EQ(f.any, c.settings) << c.object;
            EXPECT_EQ(f.drag, c.drag) << c.object;
            EXPECT_EQ(f.drop, c.drop) << c.object;
            EXPECT_EQ(IsDragSource(object, false), c.source) << c.object;
            // The record owns its settings: freed with it.
            formrec::FreeForm(form, nullptr);
        }
    }
}
