// Field objects over a structure's tables: their data kind and entry from the field,
// the properties the data kind shows, hides or disables, the table and field chosen
// by property with the display format following the field's type, a boolean field's
// titles, and the drawing of a boolean field as a check box and of a scroll bar.
#include "app/ToolboxStart.h"
#include "design/formeditor/FormResource.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/VarObject.h"
#include "engine/records/CurrentRecord.h"
#include "forms/runtime/FormRecords.h"
#include "engine/records/RecordImage.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "toolbox/Resources.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// A ground that differs from the black, white and grey the objects draw with, so a pixel still in
// this colour shows that nothing was painted there.
const uint32_t kGround = gdi::RGB(0x30, 0x60, 0x90);
const uint32_t kWhite = gdi::RGB(255, 255, 255);
const uint32_t kBlack = gdi::RGB(0, 0, 0);

// A table's fields by name and type, all enterable but the ones marked.
Handle Fields(int16_t table, const std::vector<std::pair<std::string, uint8_t>>& fields, uint16_t flags = kFieldFlagEnterable)
{
    std::vector<FieldDesc> descs;
    for (const auto& f : fields) {
        FieldDesc d { f.second };
        d.flags = flags;
        descs.push_back(d);
    }
    Handle array = NewFieldArray(table, descs);
    for (size_t i = 0; i < fields.size(); ++i) {
        uint8_t* d = FieldDescriptorAt(array, int16_t(i + 1));
        d[0] = uint8_t(fields[i].first.size());
        std::memcpy(d + 1, fields[i].first.data(), fields[i].first.size());
    }
    return array;
}

// Number and Words each fill one member of a property value: the tests pass numbers for tables and
// title counts, and text for field names.
LayoutPropertyValue Number(int32_t n)
{
    LayoutPropertyValue v;
    v.number = n;
    return v;
}

LayoutPropertyValue Words(const std::string& s)
{
    LayoutPropertyValue v;
    v.text.assign(s.begin(), s.end());
    return v;
}

// Replaces the global table list with three small tables for each test. The tests name fields by
// number, so the order in table 1 matters: 1 Name, 2 Price, 3 Notes, 4 Photo, 5 Born, 6 Paid, 7
// Lines, 8 Count, 9 At. A field inserted in the middle would shift the cases below.
class FieldObjectPropertiesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateMemoryMgr();
        fProgram = TbResFileOpenByName((testsupport::ShareDir() / "Res7Q.RSR").string(), kTbResPermRead);
        ASSERT_NE(fProgram, kTbResNoFile);
        // The byte order is taken from the program's resource file, so that file has to be open
        // first.
        UseProgramByteOrder(fProgram);
        fFramework = TbResFileOpenByName((testsupport::ShareDir() / "Framework.RSR").string(), kTbResPermRead);
        ASSERT_NE(fFramework, kTbResNoFile);
        RegisterLayoutObjectKinds();
        // The list is global to the process. Its entries are kept aside and put back in TearDown;
        // clearing drops the entries here without disposing of their field arrays.
        fTables = TableEntries();
        TableEntries().clear();
        // Table 1: every kind a field object meets; table 2: nothing that can be placed;
        // table 3: display-only fields.
        TableEntries().push_back({ Fields(1, { { "Name", 0 }, { "Price", 1 }, { "Notes", 2 }, { "Photo", 3 },
                                               { "Born", 4 }, { "Paid", 6 }, { "Lines", 7 }, { "Count", 8 },
                                               { "At", 11 } }) });
        // Type 7 is a subtable, which cannot be placed as a field object, so choosing this table
        // has to be refused.
        TableEntries().push_back({ Fields(2, { { "Lines", 7 } }) });
        // Flags of 0 leave out kFieldFlagEnterable, which makes the field display-only.
        TableEntries().push_back({ Fields(3, { { "Code", 0 } }, 0) });
    }
    // The arrays built in SetUp go before the saved list returns; in the other order the saved
    // tables' arrays would be disposed of instead.
    void TearDown() override
    {
        for (TableEntry& t : TableEntries())
            DisposeFieldArray(t.fieldArray);
        TableEntries() = fTables;
        // TearDown also runs after an ASSERT has ended SetUp early, so either file may not have
        // been opened.
        if (fFramework != kTbResNoFile)
            TbResFileClose(fFramework);
        if (fProgram != kTbResNoFile)
            TbResFileClose(fProgram);
    }
    // Sets the numbers directly, without the checks SetProperty makes, so a test can also build an
    // object on a missing field or a subtable. Table 0 stands for the form's table. The bounds are
    // 160 wide and 20 high, from 20, 20; the drawing test counts on them.
    static std::unique_ptr<FieldObject> Field(LayoutEditor& e, int16_t table, int16_t field)
    {
        auto f = std::make_unique<FieldObject>(&e);
        f->fTableNumber = table;
        f->fFieldNumber = field;
        f->fBounds = TbRect { 20, 20, 40, 180 };
        return f;
    }
    int16_t fProgram = kTbResNoFile, fFramework = kTbResNoFile;
    std::vector<TableEntry> fTables;
};

// IsPropertyApplicable has three answers: 1 shows the property, 0 hides it and -1 shows it
// disabled. The distinction matters: a date format on an alpha field is disabled, while a number
// format on the same field is hidden.
TEST_F(FieldObjectPropertiesTest, TheFieldsTypeDecidesWhichPropertiesShow)
{
    LayoutEditor e;
    e.SetTable(1);
    struct Case {
        const char* what;
        int16_t table, field;
        int32_t id;
        int32_t expected;
    };
    const Case cases[] = {
        { "an alpha's format", 1, 1, 170, 1 },
        { "a real's format is disabled", 1, 2, 170, -1 },
        { "a real's number format", 1, 2, 171, 1 },
        { "an alpha has no number format", 1, 1, 171, 0 },
        { "a date's format", 1, 5, 172, 1 },
        { "an alpha's date format is disabled", 1, 1, 172, -1 },
        { "a time's format", 1, 9, 173, 1 },
        { "a picture's format", 1, 4, 176, 1 },
        { "a text's scroll bar", 1, 3, 238, 1 },
        { "an alpha's scroll bar is disabled", 1, 1, 436, -1 },
        { "a picture has no font", 1, 4, 232, 0 },
        { "a date has a font", 1, 5, 232, 1 },
        { "a text's text option", 1, 3, 272, 1 },
        { "a date has no text option", 1, 5, 272, 0 },
        { "an alpha's filter", 1, 1, 273, 1 },
        { "an alpha's minimum is disabled", 1, 1, 275, -1 },
        { "a date's minimum", 1, 5, 275, 1 },
        { "a boolean has no entry settings", 1, 6, 273, 0 },
        { "a display-only field's filter is disabled", 3, 1, 273, -1 },
        { "a display-only field's enterable is disabled", 3, 1, 270, -1 },
        { "a boolean's titles", 1, 6, 252, 1 },
        { "an alpha has no titles", 1, 1, 252, 0 },
        { "a boolean's first and second titles wait for two items", 1, 6, 174, -1 },
        { "flags F and G are hidden", 1, 1, 515, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto f = Field(e, c.table, c.field);
        EXPECT_EQ(f->IsPropertyApplicable(c.id), c.expected);
    }
    // The semicolon separates the titles. Two items enable property 174, which the table above
    // expects disabled for a boolean without them.
    auto twoTitles = Field(e, 1, 6);
    twoTitles->SetDisplayFormat("Yes;No");
    EXPECT_EQ(twoTitles->IsPropertyApplicable(174), 1);

    // The same rules hold for variables by their data kind.
    VarObject v(&e);
    v.SetDataType(0, true);
    // Kind 4 is the date kind, the type Born has, so the date format applies and the alpha format
    // is disabled, as for a field.
    v.fDataKind = 4;
    EXPECT_EQ(v.IsPropertyApplicable(172), 1);
    EXPECT_EQ(v.IsPropertyApplicable(170), -1);
}

TEST_F(FieldObjectPropertiesTest, DataKindEntryAndFormatTextComeFromTheField)
{
    LayoutEditor e;
    e.SetTable(1);
    auto born = Field(e, 0, 5);
    EXPECT_EQ(born->GetDataKind(), 4) << "table 0 is the form's table";
    EXPECT_TRUE(born->IsEnterable());
    EXPECT_FALSE(Field(e, 1, 7)->IsEnterable()) << "a subtable";
    EXPECT_FALSE(Field(e, 1, 40)->IsEnterable()) << "no such field";
    // A missing field reads as kind 0, which is also the kind of an alpha field, so the kind alone
    // does not tell that the field is absent.
    EXPECT_EQ(Field(e, 1, 40)->GetDataKind(), 0);
    EXPECT_FALSE(Field(e, 3, 1)->IsEnterable()) << "display only";

    // Length-prefixed strings: one count byte and up to 255 characters, so 256 bytes hold the
    // longest.
    uint8_t text[256] = { 0 }, expected[256] = { 0 };
    born->SetDateFormatNumber(2);
    ASSERT_TRUE(born->GetFormatText(text));
    // The expected text is read from the same shipped list, so the test does not depend on its
    // wording; the check that it is not empty keeps two blank strings from passing as equal.
    TbStringListGetItem(expected, 73, 2);
    ASSERT_GT(expected[0], 0) << "the shipped date formats";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), std::string(reinterpret_cast<char*>(expected + 1), expected[0]));
    born->SetDisplayFormat("dd mm");
    EXPECT_FALSE(born->GetFormatText(text)) << "a date's custom text is not one of the list";
    // An alpha field's format is given back as typed, unlike the date's custom text above.
    auto name = Field(e, 1, 1);
    name->SetDisplayFormat("~A");
    ASSERT_TRUE(name->GetFormatText(text));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "~A");

    auto notes = Field(e, 1, 3);
    notes->InitDefaults();
    EXPECT_EQ(notes->fTextOption, 1) << "a new text field";
    int16_t w = 0, h = 0;
    // The bounds are made smaller than the expected result, 30 wide and 2 high, so neither 100 nor
    // the line height can simply be the current size.
    notes->fBounds = TbRect { 0, 0, 2, 30 };
    notes->GetNaturalSize(&w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, notes->GetLineHeight());
}

// The steps share one object and each starts from the state the last one left: date, integer,
// time, boolean. Property 251 chooses the field by name, 240 the table and 252 the number of
// titles.
TEST_F(FieldObjectPropertiesTest, ChoosingTheTableAndTheFieldByProperty)
{
    LayoutEditor e;
    e.SetTable(1);
    auto f = Field(e, 0, 5);
    f->SetDateFormatNumber(3);
    bool refresh = false, redraw = false;
    {
        SCOPED_TRACE("from a date to an integer: the format is emptied");
        ASSERT_TRUE(f->SetProperty(251, Words("Count"), &refresh, &redraw));
        EXPECT_EQ(f->fFieldNumber, 8);
        EXPECT_EQ(f->DisplayFormat(), "");
    }
    {
        SCOPED_TRACE("from an integer to a time: the code 0");
        ASSERT_TRUE(f->SetProperty(251, Words("At"), &refresh, &redraw));
        // The format is one character with the value 0. It is built with a count because the
        // literal "\0" would convert to an empty string.
        EXPECT_EQ(f->DisplayFormat(), std::string(1, '\0'));
    }
    {
        SCOPED_TRACE("to a boolean: its name is the check box's title");
        ASSERT_TRUE(f->SetProperty(251, Words("Paid"), &refresh, &redraw));
        EXPECT_EQ(f->DisplayFormat(), "Paid");
        LayoutPropertyValue v;
        ASSERT_TRUE(f->GetProperty(252, &v));
        EXPECT_EQ(v.number, 1);
        // Asking for two titles replaces the name with a default pair; going back to one title
        // restores the field's name.
        ASSERT_TRUE(f->SetProperty(252, Number(2), &refresh, &redraw));
        EXPECT_EQ(f->DisplayFormat(), "True;False");
        ASSERT_TRUE(f->GetProperty(252, &v));
        EXPECT_EQ(v.number, 2);
        ASSERT_TRUE(f->SetProperty(252, Number(1), &refresh, &redraw));
        EXPECT_EQ(f->DisplayFormat(), "Paid");
    }
    EXPECT_FALSE(f->SetProperty(251, Words("Nothing"), &refresh, &redraw)) << "no field of that name";
    // A refused name leaves the earlier choice in place: 6 is still Paid.
    EXPECT_EQ(f->fFieldNumber, 6);

    LayoutPropertyValue v;
    ASSERT_TRUE(f->GetProperty(240, &v));
    EXPECT_EQ(v.number, 1) << "table 0 reads as the form's table";
    // The refusal is counted as a beep, so the count is taken beforehand and compared as a
    // difference.
    const int32_t beeps = e.beeps;
    EXPECT_FALSE(f->SetProperty(240, Number(2), &refresh, &redraw)) << "table 2 has nothing to place";
    EXPECT_EQ(e.beeps, beeps + 1);
    EXPECT_EQ(f->fTableNumber, 0);
    // Table 3 has a single field, so 7 is past its end and falls back to 1.
    f->fFieldNumber = 7;
    ASSERT_TRUE(f->SetProperty(240, Number(3), &refresh, &redraw));
    EXPECT_EQ(f->fTableNumber, 3);
    EXPECT_EQ(f->fFieldNumber, 1) << "out of range: the first field";
    ASSERT_TRUE(f->SetProperty(240, Number(1), &refresh, &redraw));
    EXPECT_EQ(f->fTableNumber, 0) << "the form's table is stored as 0";
    EXPECT_EQ(f->fFieldNumber, 1);
    // Here 7 is within range but is the subtable Lines. The table does not change, 0 being table 1
    // already, and the field is still checked and replaced.
    f->fFieldNumber = 7;
    ASSERT_TRUE(f->SetProperty(240, Number(1), &refresh, &redraw));
    EXPECT_EQ(f->fFieldNumber, 1) << "a subtable gives way to the first field that can be placed";

    // Without a form table the positions are shifted by one: table 2 reads as 3, and setting
    // position 2 stores table 1.
    LayoutEditor noTable;
    auto loose = Field(noTable, 2, 1);
    ASSERT_TRUE(loose->GetProperty(240, &v));
    EXPECT_EQ(v.number, 3) << "without a form table the position is the table + 1";
    ASSERT_TRUE(loose->SetProperty(240, Number(2), &refresh, &redraw));
    EXPECT_EQ(loose->fTableNumber, 1);
}

// A form is written and loaded into a second editor to see what writing does to entry flag E; the
// runtime record is then checked for titles given as a reference such as ":130,5".
TEST_F(FieldObjectPropertiesTest, WritingForcesEntryFlagEExceptOnTextsAndPicturesAndTheRuntimeGetsTitlesResolved)
{
    LayoutEditor e;
    e.SetTable(1);
    // Two page slots, 0 and 1. Each pair holds a page's first and last object, and the loop below
    // links the objects into page 1 by hand, so both ends and both neighbour links must be kept in
    // step.
    e.fPages.lastPage = 1;
    e.fPages.pages.assign(2, { nullptr, nullptr });
    // Date, text, picture: entry flag E cleared on each.
    const int16_t fields[3] = { 5, 3, 4 };
    LayoutObject* last = nullptr;
    for (int16_t n : fields) {
        auto* f = new FieldObject(&e);
        f->fFieldNumber = n;
        f->fEntryE = 0;
        // The top is 20 times the field number and the height 18, so fields 5, 3 and 4 lie at 100,
        // 60 and 80 without touching.
        f->fBounds = TbRect { int16_t(20 * n), 20, int16_t(20 * n + 18), 120 };
        f->SetPrevious(last);
        if (last)
            last->SetNext(f);
        else
            e.fPages.pages[1].first = f;
        e.fPages.pages[1].second = last = f;
    }
    Handle h = TbHandleNew(0);
    ASSERT_TRUE(e.Save(h));
    // Reading into a separate editor makes sure that the flags come from the written form and not
    // from the objects still in the first one.
    LayoutEditor back;
    back.SetTable(1);
    ASSERT_EQ(back.LoadForm(h), 0);
    TbHandleDispose(h);
    std::vector<int32_t> flags;
    for (LayoutObject* o = back.GetPageFirstObject(1); o; o = o->GetNext())
        if (auto* f = dynamic_cast<FieldObject*>(o))
            flags.insert(flags.end(), { f->fFieldNumber, f->fEntryE });
    // Pairs of field number and flag. The date went from 0 to 1, while the text and the picture
    // kept 0; the order 5, 3, 4 is the order of the list, not of the positions.
    EXPECT_EQ(flags, (std::vector<int32_t> { 5, 1, 3, 0, 4, 0 }));

    auto title = Field(e, 1, 6);
    title->SetDisplayFormat(":130,5");
    Handle record = title->MakeRuntimeRecord();
    ASSERT_NE(record, nullptr);
    // The pointer leads into the record's block, so the text must be compared before
    // DisposeObjectRecord releases it. The title is a length byte followed by its characters.
    const uint8_t* text = reinterpret_cast<const uint8_t*>(*record) + formrec::kFieldControl.text;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text + 1), text[0]), "Check Box");
    formrec::DisposeObjectRecord(record);
    auto missing = Field(e, 1, 40);
    missing->SetDisplayFormat(":130,5");
    record = missing->MakeRuntimeRecord();
    ASSERT_NE(record, nullptr);
    text = reinterpret_cast<const uint8_t*>(*record) + formrec::kFieldControl.text;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text + 1), text[0]), ":130,5") << "no field: left as it is";
    formrec::DisposeObjectRecord(record);
}

// Pixel checks on a canvas filled with kGround, with the object's bounds spanning 20 to 180 across
// and 20 to 40 down.
TEST_F(FieldObjectPropertiesTest, ABooleanDrawsAsACheckBoxAndAScrollBarAtTheRight)
{
    LayoutEditor e;
    e.SetTable(1);
    auto canvas = [] {
        auto p = std::make_unique<VOffscreenPainter>(200, 60, 32);
        p->SetFillRGBColor(kGround);
        p->PaintRect(0, 0, 200, 60);
        return p;
    };
    auto paid = Field(e, 1, 6);
    // Wide letters leave plenty of ink, so the count below does not depend on the exact font.
    paid->SetDisplayFormat("MMMM");
    auto p = canvas();
    paid->Draw(*p, 0, 0);
    // The box, 12 x 12, vertically centred at the left; no entry area behind it.
    EXPECT_EQ(p->GetPixel(20, 24), kBlack);
    // The opposite corner of the box. Centring 12 pixels in a height of 20 leaves 4 above, so rows
    // run from 20 + 4 = 24 to 35 and columns from 20 to 31.
    EXPECT_EQ(p->GetPixel(31, 35), kBlack);
    EXPECT_EQ(p->GetPixel(25, 30), kWhite);
    EXPECT_EQ(p->GetPixel(170, 21), kGround) << "no frame of an entry area";
    int ink = 0;
    for (int y = 20; y < 40; ++y)
        for (int x = 34; x < 180; ++x)
            ink += p->GetPixel(x, y) != kGround;
    EXPECT_GT(ink, 20) << "the title after the box";

    auto notes = Field(e, 1, 3);
    notes->fVerticalBar = 1;
    auto q = canvas();
    notes->Draw(*q, 0, 0);
    // The bar takes the last 15 columns, 165 to 179, before the right bound of 180; 172 is inside
    // it and 160 is still the white entry area.
    EXPECT_EQ(q->GetPixel(165, 30), kBlack) << "the bar's left edge";
    EXPECT_EQ(q->GetPixel(172, 30), gdi::RGB(0xDD, 0xDD, 0xDD));
    EXPECT_EQ(q->GetPixel(160, 30), kWhite);
    // Counts changed pixels outside the bounds. Right and bottom are exclusive, so column 180 and
    // row 40 already count as outside.
    int outside = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x)
            outside += (x < 20 || x >= 180 || y < 20 || y >= 40) && q->GetPixel(x, y) != kGround;
    EXPECT_EQ(outside, 0) << "nothing outside the bounds";
}

} // namespace
