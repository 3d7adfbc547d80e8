// The properties of variables and their controls as the property list gets and sets
// them, the object-type menu's change of sub-kind, the data kind a display format
// implies, and the height a style sheet's new line height gives on reading; what the
// properties set is written to the form resource, read back in both byte orders and
// reaches the record the form runtime gets.
#include "tests/design/formeditor/FormBytes.h"

#include "design/formeditor/FormEditorStart.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/ObjectTemplates.h"
#include "design/formobjects/PropertyTables.h"
#include "design/formobjects/VarObject.h"
#include "app/ToolboxStart.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/InterfaceObjects.h"
#include "forms/runtime/StyleSheets.h"
#include "support/resources/ElementLists.h"
#include "framework/core/VMemoryMgr.h"
#include "toolbox/Resources.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace formbytes;

// Takes the length from the first byte, so the text needs no terminator and zero bytes within it
// are kept: the bytes 2, 'a', 'b' give "ab" whatever follows them.
std::string Text(const uint8_t* pascal) { return std::string(reinterpret_cast<const char*>(pascal + 1), pascal[0]); }

// Each UTF-16 unit is cut to one char, so the result compares rightly for ASCII text, which is
// what the cases here use.
std::string Narrow(const std::u16string& u) { return std::string(u.begin(), u.end()); }

// A value as a number control hands it over. The toggle flag stands for the toggle key: with it,
// an event property acts on all 64 events instead of its own one.
LayoutPropertyValue Number(int32_t n, bool toggle = false)
{
    LayoutPropertyValue v;
    v.number = n;
    v.toggle = toggle;
    return v;
}

// Widens the string byte by byte, the reverse of Narrow, so it too is meant for ASCII.
LayoutPropertyValue Words(const std::string& s)
{
    LayoutPropertyValue v;
    v.text.assign(s.begin(), s.end());
    return v;
}

// Opens the program's resource file around each test and gives helpers that set and read one
// property of a variable. The helpers take the variable by reference, so they serve both variables
// on the stack and those linked into an editor's page.
class VariablePropertiesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateMemoryMgr();
        const std::string path = (testsupport::ShareDir() / "Res7Q.RSR").string();
        fProgram = TbResFileOpenByName(path, kTbResPermRead);
        // A fatal failure here skips the test body, yet TearDown still runs. That is why the file
        // number starts as kTbResNoFile and TearDown compares with it before closing.
        ASSERT_NE(fProgram, kTbResNoFile) << path;
        UseProgramByteOrder(fProgram);
        RegisterLayoutObjectKinds();
        ResetObjectNameCounters();
    }
    void TearDown() override
    {
        if (fProgram != kTbResNoFile)
            TbResFileClose(fProgram);
    }

    // Sets the property, answering the two flags as "L", "R", "LR" or "".
    static std::string Set(VarObject& v, int32_t id, const LayoutPropertyValue& value)
    {
        // Both flags start false, so the answer shows just what this one call raised: "L" for the
        // list to refresh, "R" for the object to redraw. Use it for values the property accepts; a
        // refused one marks the test as failed.
        bool refresh = false, redraw = false;
        EXPECT_TRUE(v.SetProperty(id, value, &refresh, &redraw)) << id;
        return std::string(refresh ? "L" : "") + (redraw ? "R" : "");
    }
    // EXPECT is used because gtest's ASSERT macros return without a value and do not compile in a
    // function that returns one. After a failed read the test goes on with the value's initial
    // number.
    static int32_t Get(VarObject& v, int32_t id)
    {
        LayoutPropertyValue value;
        EXPECT_TRUE(v.GetProperty(id, &value)) << id;
        return value.number;
    }
    static std::string GetText(VarObject& v, int32_t id)
    {
        LayoutPropertyValue value;
        EXPECT_TRUE(v.GetProperty(id, &value)) << id;
        return Narrow(value.text);
    }

    int16_t fProgram = kTbResNoFile;
};

TEST_F(VariablePropertiesTest, EnterableDefaultButtonAndEventProperties)
{
    // One editor serves all the blocks below, so its log and its default button carry over from
    // one block to the next.
    LayoutEditor e;
    {
        SCOPED_TRACE("270 on a plain variable");
        VarObject v(&e);
        v.SetDataType(0, true);
        // A Pascal string of length 2, "&9". The filter is a setting that keeps the attributes
        // record alive, so the enterable byte can still be read after 270 goes back to 1; a record
        // with all settings at their defaults would be dropped.
        v.SetEntryFilter(reinterpret_cast<const uint8_t*>("\002&9"));
        EXPECT_EQ(Get(v, 270), 1);
        EXPECT_EQ(Set(v, 270, Number(0)), "LR");
        EXPECT_EQ(v.fSubKind, 1) << "a variable that takes no entry";
        ASSERT_NE(AttributesOf(v.Attributes()), nullptr);
        EXPECT_EQ(AttributesOf(v.Attributes())->enterable, 0);
        EXPECT_EQ(Get(v, 270), 0);
        // Setting the property back must undo both effects: the sub-kind returns from 1 to 0 and
        // the record's byte to 1.
        Set(v, 270, Number(1));
        EXPECT_EQ(v.fSubKind, 0);
        EXPECT_EQ(AttributesOf(v.Attributes())->enterable, 1);
    }
    {
        SCOPED_TRACE("241 on a variable of the editor");
        VarObject v(&e);
        // The count is taken first and compared as a difference, since the log belongs to the
        // shared editor.
        const int32_t changes = e.Log().objectChanges;
        EXPECT_EQ(Set(v, 241, Words("vTotal")), "R");
        EXPECT_EQ(e.Log().objectChanges, changes + 1) << "the editor counts the change";
    }
    {
        SCOPED_TRACE("205 on a button");
        VarObject v(&e);
        v.SetDataType(2, true);
        EXPECT_EQ(Get(v, 205), 0);
        EXPECT_EQ(Set(v, 205, Number(1)), "R");
        // Being the default button is held in the sub-kind itself: 2 is the ordinary button and 28
        // the default one. Setting 205 to 1 and 0 moves between the two, and no separate flag is
        // checked.
        EXPECT_EQ(v.fSubKind, 28);
        EXPECT_EQ(e.DefaultButton(), &v) << "the editor is told of its default button";
        EXPECT_EQ(e.Log().defaultButtonNotes, 1);
        EXPECT_EQ(Set(v, 205, Number(1)), "R") << "a second set only redraws";
        EXPECT_EQ(e.Log().defaultButtonNotes, 1) << "and tells nothing";
        EXPECT_EQ(v.fDataKind, 9);
        Set(v, 205, Number(0));
        EXPECT_EQ(v.fSubKind, 2);
        // The editor was given a pointer to v, which ends with this block. Clearing it keeps the
        // later blocks from working with an editor that points to a dead variable.
        e.NoteDefaultButton(nullptr);
    }
    {
        SCOPED_TRACE("event 375");
        VarObject v(&e);
        v.SetScriptFlags(0);
        EXPECT_EQ(Set(v, 375, Number(1)), "");
        // The event's bit is the property number less 370: 375 gives bit 5, 371 bit 1 and 400 bit
        // 30.
        EXPECT_EQ(v.ScriptFlags(), uint64_t(1) << 5) << "without the toggle key bit 5 only";
        EXPECT_EQ(Get(v, 375), 1);
        EXPECT_EQ(Set(v, 375, Number(1, true)), "L");
        EXPECT_EQ(v.ScriptFlags(), ~uint64_t(0)) << "with it all 64 events";
        // All 64 bits are set at this point, and event 371 takes away bit 1, whose value is 2.
        Set(v, 371, Number(0));
        EXPECT_EQ(v.ScriptFlags(), ~uint64_t(2));
        // With the toggle key a 0 clears the whole set, not just bit 30.
        Set(v, 400, Number(0, true));
        EXPECT_EQ(v.ScriptFlags(), 0u);
    }
}

// Each property set and read back, with the flags it reports.
TEST_F(VariablePropertiesTest, PropertiesSetAndReadBack)
{
    // A case checks one reading, the text if it is given and the number otherwise. For text cases
    // the number column is a filler that is not compared.
    struct Case {
        const char* what;
        int32_t subKind;
        int32_t id;
        LayoutPropertyValue value;
        const char* flags;
        int32_t number;     // read back
        const char* text;   // read back, null for a number
    };
    // Some values read back differently from what was set. Forty letters come back as thirty,
    // "abc" as a maximum leaves no bound and reads empty, and data kind 9 reads as 1. The flags
    // matter as much as the value: a new data kind refreshes the list without a redraw, while a
    // display format does both.
    const Case cases[] = {
        { "justification item 3 is code 11", 0, 237, Number(3), "R", 3, nullptr },
        { "justification item 1 is the default", 0, 420, Number(1), "R", 1, nullptr },
        { "bold", 0, 233, Number(1), "R", 1, nullptr },
        { "not entry flag E", 0, 260, Number(1), "", 1, nullptr },
        { "entry flag F", 0, 515, Number(1), "", 1, nullptr },
        { "the entry filter", 0, 273, Words("&\"0-9\""), "", 0, "&\"0-9\"" },
        { "a default value longer than 30 is cut", 0, 274, Words(std::string(40, 'd')), "", 0, "dddddddddddddddddddddddddddddd" },
        { "a minimum number", 0, 275, Words("2.5"), "", 0, "2.5" },
        { "a maximum that is no bound", 0, 276, Words("abc"), "", 0, "" },
        { "the display format", 0, 202, Words("###,##0.00"), "LR", 0, "###,##0.00" },
        { "the format \"!\"", 5, 177, Number(1), "LR", 1, nullptr },
        { "the data kind date", 0, 204, Number(4), "L", 4, nullptr },
        { "the data kind time", 0, 204, Number(5), "L", 5, nullptr },
        { "an unknown data kind", 0, 204, Number(9), "L", 1, nullptr },
        { "the option bytes and word", 2, 253, Number(int32_t(0x12345678)), "", int32_t(0x12345678), nullptr },
        { "the sub-subtype 15", 16, 244, Number(2), "", 2, nullptr },
        { "a check box's option", 4, 510, Number(1), "", 1, nullptr },
        { "the variable name with the prefix", 0, 241, Words("<>vShared"), "R", 0, "<>vShared" },
        { "a bevel button's title is item 1", 18, 242, Words("Go"), "R", 0, "Go" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh variable for each case keeps settings from leaking into the next. It has no
        // editor, so these properties must work with a null one.
        VarObject v(nullptr);
        v.SetDataType(c.subKind, true);
        v.InitDefaults();
        EXPECT_EQ(Set(v, c.id, c.value), c.flags);
        if (c.text)
            EXPECT_EQ(GetText(v, c.id), c.text);
        else
            EXPECT_EQ(Get(v, c.id), c.number);
    }
    // From here the fields behind the properties are checked, since reading back through
    // GetProperty alone would not show how a value is stored. The settings on v add up in the
    // order made.
    VarObject v(nullptr);
    Set(v, 237, Number(3));
    // The property speaks in menu items and the field in codes, so item 3 is stored as 11 and
    // turned back into 3 on reading.
    EXPECT_EQ(v.fJustification, 11);
    Set(v, 241, Words("<>vShared"));
    uint8_t name[32];
    std::memcpy(name, v.fVariableName, 32);
    EXPECT_EQ(Text(name), "vShared") << "stored without the prefix";
    // The "<>" lives in this flag, not in the name's bytes. Reading property 241 joins the two
    // again, so code that uses fVariableName directly has to look at the flag as well.
    EXPECT_EQ(v.fNamePrefix, 1);
    // One 32-bit number is split over three fields: the top byte 0x12 goes to fOptionH2, the next
    // byte 0x34 to fOptionH1 and the low word 0x5678 to fOptionH.
    Set(v, 253, Number(int32_t(0x12345678)));
    EXPECT_EQ(v.fOptionH2, 0x12);
    EXPECT_EQ(v.fOptionH1, 0x34);
    EXPECT_EQ(v.fOptionH, 0x5678);
    // Set beforehand so that the 0 checked below can come only from turning the scroll bar on.
    v.fTransparent = 1;
    Set(v, 238, Number(1));
    EXPECT_EQ(v.fTransparent, 0) << "a scroll bar turns transparent off";
    VarObject bevel(nullptr);
    bevel.SetDataType(18, true);
    bevel.InitDefaults();
    // A bevel button keeps its parameters in the display format as a list parted by semicolons.
    // Setting the title replaces the first item and must leave the ten after it in place.
    Set(bevel, 242, Words("Go"));
    EXPECT_EQ(bevel.DisplayFormat(), "Go;0;0;0;1;1;8;0;0;0;0") << "the title goes into the parameters";
    VarObject bars(nullptr);
    // The rectangle's order is top, left, bottom, right, so the right edge is 120 and the bottom
    // 50. Each bar adds its width on its own side, and the top stays at 10.
    bars.fBounds = TbRect { 10, 20, 50, 120 };
    Set(bars, 238, Number(1));
    Set(bars, 436, Number(1));
    TbRect outer;
    bars.GetOuterRect(&outer);
    EXPECT_EQ(outer.right, 120 + VScrollBarWidth()) << "the vertical bar lies right of the bounds";
    EXPECT_EQ(outer.bottom, 50 + VScrollBarWidth()) << "the horizontal one below them";
    EXPECT_EQ(outer.top, 10);
    VarObject time(nullptr);
    // Text with colons is taken as a time and held in seconds: 12 * 3600 + 30 * 60 = 45000.
    Set(time, 276, Words("12:30:00"));
    ASSERT_NE(AttributesOf(time.Attributes()), nullptr);
    EXPECT_EQ(AttributesOf(time.Attributes())->maximum.kind, EntryBound::kTime);
    EXPECT_EQ(AttributesOf(time.Attributes())->maximum.Real(), 45000.0);
    // Empty text removes the bound. It was the sole entry setting, so the record goes with it and
    // Attributes() answers null; callers have to expect that.
    Set(time, 276, Words(""));
    EXPECT_EQ(time.Attributes(), nullptr) << "a record back at its defaults is dropped";
}

// Which properties a variable shows.
TEST_F(VariablePropertiesTest, ApplicabilityOfVariableProperties)
{
    struct Case {
        int32_t subKind;
        const char* format;
        int32_t id;
        // The answer is compared as a number rather than a truth value, since -1 is possible
        // besides 0 and 1.
        int32_t expected;
    };
    const Case cases[] = {
        { 4, "", 510, 1 },   // check boxes have their option
        { 2, "", 510, 0 },
        { 29, "", 511, 1 },  // class kind 36 has option K
        { 2, "", 511, 0 },
        { 5, "!", 232, 0 },  // a pop-up of format "!" hides its text settings
        { 5, "", 232, 1 },
        { 0, "", 221, 0 },
        { 0, "", 517, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.subKind << " " << c.id);
        VarObject v(nullptr);
        v.SetDataType(c.subKind, true);
        // The format is part of the question: for sub-kind 5 the same property 232 is hidden with
        // "!" and shown with an empty format.
        v.SetDisplayFormat(c.format);
        EXPECT_EQ(v.IsPropertyApplicable(c.id), c.expected);
    }
    VarObject t(nullptr);
    t.fTransparent = 1;
    EXPECT_EQ(t.IsPropertyApplicable(222), -1) << "no back colour while transparent";
}

TEST_F(VariablePropertiesTest, TheObjectTypeMenuChangesTheSubKind)
{
    struct Case {
        int32_t code;
        int32_t subKind;
        uint8_t dataKind;  // from data kind 1 (real)
    };
    const Case cases[] = {
        { 14, 2, 9 }, { 15, 18, 9 }, { 20, 4, 9 }, { 22, 3, 9 }, { 25, 6, 1 }, { 26, 23, 0 }, { 27, 25, 1 },
        { 28, 26, 1 }, { 35, 10, 10 }, { 36, 29, 9 }, { 39, 31, 1 }, { 37, 0, 1 }, { 13, 0, 1 }, { 100, 11, 9 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The plain mapping answers -1 for code 100, though ChangeDisplayType below takes that
        // same code and gives sub-kind 11. The two functions therefore need separate expectations.
        EXPECT_EQ(SubKindOfMenuCode(c.code), c.code >= 100 ? -1 : c.subKind);
        VarObject v(nullptr);
        // Sub-kind 1 is the result of none of the cases, so each call has a real change to make
        // and must answer true.
        v.SetDataType(1, true);
        // Set after SetDataType so that each case starts from data kind 1 whatever SetDataType put
        // there. Cases that expect 1 thus show that the kind was kept.
        v.fDataKind = 1;
        v.SetDisplayFormat("x");
        v.SetScriptFlags(0);
        EXPECT_TRUE(v.ChangeDisplayType(c.code));
        EXPECT_EQ(v.fSubKind, c.subKind);
        EXPECT_EQ(v.fDataKind, c.dataKind);
        // The events were cleared above, so a match here means that the change of type gave the
        // variable the default events of its new sub-kind.
        EXPECT_EQ(v.ScriptFlags(), DefaultObjectEventSet(uint8_t(c.subKind), true));
        if (c.code == 100) {
            EXPECT_EQ(v.DisplayFormat(), "") << "a plug-in area without a name";
        }
    }
    VarObject same(nullptr);
    same.SetDataType(2, true);
    // The 5 is a marker. When the menu names the sub-kind the variable already has, the call
    // answers false and the events must not be reset to the defaults.
    same.SetScriptFlags(5);
    EXPECT_FALSE(same.ChangeDisplayType(14)) << "its own sub-kind changes nothing";
    EXPECT_EQ(same.ScriptFlags(), 5u);
    // The set depends on both arguments. Sub-kind 4 with false differs from sub-kind 0 with true
    // by 0x0A, that is by bits 1 and 3.
    EXPECT_EQ(DefaultObjectFlags64(0, true), 0x9801F0u);
    EXPECT_EQ(DefaultObjectFlags64(4, false), 0x9801FAu);
}

TEST_F(VariablePropertiesTest, TheDataKindOfADisplayFormat)
{
    struct Case {
        std::string format;
        bool verticalBar;
        uint8_t kind;
    };
    // A format of a single control character is a built-in code: 3 gives a date (4), octal 12,
    // which is 10, a time (11), and octal 21, which is 17, a picture (3). A number pattern gives a
    // real (1). An empty format gives alpha (0), or text (2) when there is a vertical scroll bar.
    const Case cases[] = {
        { "", false, 0 }, { "", true, 2 }, { std::string(1, '\003'), false, 4 }, { std::string(1, '\012'), false, 11 },
        { std::string(1, '\021'), false, 3 }, { "x", false, 0 }, { "###,##0.00", false, 1 }, { "abc", false, 0 },
        { "|no such format", false, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        VarObject v(nullptr);
        v.SetDisplayFormat(c.format);
        v.fVerticalBar = c.verticalBar ? 1 : 0;
        EXPECT_EQ(v.ClassifyFormat(), c.kind);
    }
}

TEST_F(VariablePropertiesTest, AStyleSheetsNewLineHeightRefitsTheControls)
{
    struct Case {
        int32_t subKind;
        int16_t height;
        // The line height the sheet had when the form was written, and the one it has now. The
        // call below takes them the other way round, the present height first.
        int16_t stored, now;
        int16_t expected;
    };
    // In the first case 24 is two lines of 12, so two lines of 14 make 28. Controls whose look
    // sizes them keep their distance from the text instead: the button goes from 14 to 14 + 14 -
    // 12 = 16, the check box from 12 to 12 + 14 - 16 = 10 and the pop-up from 16 to 16 + 16 - 12 =
    // 20. A button of 30 is high enough and stays. A present height of 0 means there is nothing to
    // fit to.
    const Case cases[] = {
        { 0, 24, 12, 14, 28 },  // two lines grow with the lines
        { 0, 36, 12, 14, 36 },  // three lines keep their height
        { 1, 12, 12, 10, 10 },
        { 2, 14, 12, 14, 16 },  // a button lower than its text
        { 2, 30, 12, 14, 30 },
        { 4, 12, 16, 14, 10 },  // a check box higher than its text
        { 5, 16, 12, 16, 20 },
        { 26, 16, 12, 16, 16 }, // a list its look does not size
        { 6, 24, 12, 14, 24 },
        { 0, 24, 12, 0, 24 },   // no height now
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.subKind << " " << c.height);
        VarObject v(nullptr);
        v.SetDataType(c.subKind, true);
        v.fBounds = TbRect { 10, 10, int16_t(10 + c.height), 100 };
        v.AdaptToStyleSheet(c.now, c.stored, 0);
        EXPECT_EQ(v.fBounds.bottom - v.fBounds.top, c.expected);
    }
    VarObject code(nullptr);
    // The heights are those of the first case, which grew to 28. The built-in picture code alone
    // is what holds this one at 24.
    code.SetBuiltInFormatCode(17);
    code.fBounds = TbRect { 0, 0, 24, 50 };
    code.AdaptToStyleSheet(14, 12, 0);
    EXPECT_EQ(code.fBounds.bottom, 24) << "a picture format keeps its height";
}

// A variable with a style sheet read from a form written when the sheet's lines were
// 12 high: the bounds follow what the sheet measures now.
TEST_F(VariablePropertiesTest, ReadingAVariableOfAStyleSheetRefitsIt)
{
    LayoutEditor w;
    w.fPages.lastPage = 1;
    w.fPages.pages.assign(2, { nullptr, nullptr });
    auto* v = new VarObject(&w);
    // The height is 24, two lines of the 12 that is put into the stored form below.
    v->fBounds = TbRect { 10, 10, 34, 100 };
    v->fStyleSheet = 1;
    // A page is a pair of first and last object, so a single object is both. Page 0 stays empty
    // and the variable sits on page 1.
    w.fPages.pages[1] = { v, v };
    Handle h = TbHandleNew(0);
    ASSERT_TRUE(w.Save(h));
    Bytes bytes = BytesOf(h);
    TbHandleDispose(h);
    // The 'FONT' chunk's stored line height becomes 12.
    std::vector<Chunk> chunks = ChunksOf(bytes);
    bool patched = false;
    for (Chunk& c : chunks) {
        int16_t sheet = 0;
        // The chunk body holds the sheet number at byte 8 and its line height at byte 10, two
        // bytes each, hence the 12 bytes needed. The comma expression copies the number only after
        // the size test has passed, and memcpy avoids reading through a misaligned pointer.
        if (c.id == "FONT" && c.body.size() >= 12 && (std::memcpy(&sheet, c.body.data() + 8, 2), sheet == 1)) {
            const int16_t twelve = 12;
            std::memcpy(c.body.data() + 10, &twelve, 2);
            patched = true;
        }
    }
    // Without this check a form in which no matching chunk was found would be loaded unchanged,
    // and the final comparison would say nothing about refitting.
    ASSERT_TRUE(patched);
    // The expected height is worked out from what the sheet measures on this machine, so no font
    // size is fixed in the test. It has to be above 0, as a height of 0 switches refitting off.
    const int16_t now = StyleSheetLineHeight(1);
    ASSERT_GT(now, 0);
    Handle in = HandleOf(FormOf(chunks));
    LayoutEditor e;
    ASSERT_EQ(e.LoadForm(in), 0);
    TbHandleDispose(in);
    // The cast gives null both for an empty page and for an object of another type, so the one
    // check after it covers both.
    auto* r = dynamic_cast<VarObject*>(e.fPages.pages[1].first);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->fBounds.bottom - r->fBounds.top, 2 * now) << "two lines of 12 become two lines of " << now;
}

// Settings made through the properties are stored, read back in either byte order and
// reach the record the form runtime builds the control from.
TEST_F(VariablePropertiesTest, SettingsMadeByPropertiesReachTheStoredFormAndTheRuntime)
{
    LayoutEditor w;
    w.fPages.lastPage = 1;
    w.fPages.pages.assign(2, { nullptr, nullptr });
    auto* entry = new VarObject(&w);
    entry->fBounds = TbRect { 10, 10, 30, 200 };
    bool l, r;
    entry->SetProperty(241, Words("vCode"), &l, &r);
    entry->SetProperty(273, Words("&\"A-Z\""), &l, &r);
    entry->SetProperty(275, Words("3"), &l, &r);
    // Stored as option F of the attributes record. That option alone does not keep a record, but
    // the filter and the minimum set before it do, so it reaches the form.
    entry->SetProperty(462, Number(1), &l, &r);
    // This property has the reverse sense of its field: a 1 here is read back as fEntryE 0.
    entry->SetProperty(260, Number(1), &l, &r);
    auto* box = new VarObject(&w);
    box->SetDataType(4, true);
    box->InitDefaults();
    box->fBounds = TbRect { 40, 10, 58, 200 };
    box->SetProperty(241, Words("vAgree"), &l, &r);
    box->SetProperty(510, Number(1), &l, &r);
    // The toggle flag turns on all 64 events, a value that shows at once if half of the 64-bit set
    // is lost or swapped wrongly on the way.
    box->SetProperty(375, Number(1, true), &l, &r);
    auto* ok = new VarObject(&w);
    ok->SetDataType(2, true);
    ok->InitDefaults();
    ok->fBounds = TbRect { 70, 10, 90, 100 };
    ok->SetProperty(205, Number(1), &l, &r);
    // The objects are linked in both directions and the page below names the two ends. A new
    // object has to be added to all of these; the checks after loading follow the same order:
    // entry, check box, button.
    entry->SetNext(box);
    box->SetPrevious(entry);
    box->SetNext(ok);
    ok->SetPrevious(box);
    w.fPages.pages[1] = { entry, ok };
    // Clears the editor's note of the default button. The button's own sub-kind stays 28, and that
    // is what the loaded form is checked for.
    w.NoteDefaultButton(nullptr);
    Handle h = TbHandleNew(0);
    ASSERT_TRUE(w.Save(h));
    const Bytes written = BytesOf(h);
    TbHandleDispose(h);

    for (bool other : { false, true }) {
        SCOPED_TRACE(other ? "the other byte order" : "this byte order");
        // Both passes start from the same saved bytes, so a difference between them can come only
        // from the byte order.
        const Bytes bytes = other ? Swapped(written) : written;
        Handle in = HandleOf(bytes);
        LayoutEditor e;
        ASSERT_EQ(e.LoadForm(in), 0);
        TbHandleDispose(in);
        auto* v = dynamic_cast<VarObject*>(e.fPages.pages[1].first);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(Text(v->fVariableName), "vCode");
        uint8_t text[256];
        ASSERT_TRUE(v->GetEntryFilter(text));
        EXPECT_EQ(Text(text), "&\"A-Z\"");
        ASSERT_TRUE(v->GetMinimumText(text));
        EXPECT_EQ(Text(text), "3");
        // The record exists here because the filter and the minimum came through, as the lines
        // above have shown.
        EXPECT_EQ(AttributesOf(v->Attributes())->optionF, 1);
        EXPECT_EQ(v->fEntryE, 0);
        auto* b = dynamic_cast<VarObject*>(v->GetNext());
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->fSubKind, 4);
        EXPECT_EQ(b->fCheckBoxOption, 1);
        EXPECT_EQ(b->ScriptFlags(), ~uint64_t(0));
        // The title was not set by a property; it is the one the check box had from InitDefaults.
        EXPECT_EQ(b->DisplayFormat(), "Check Box");
        auto* o = dynamic_cast<VarObject*>(b->GetNext());
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->fSubKind, 28);
        // The default button's sub-kind 28 still belongs to class kind 14, so it is known as a
        // button despite its different sub-kind.
        EXPECT_EQ(o->GetClassKind(), 14);

        // The runtime's reader gets its own copy of the bytes, so its result does not depend on
        // the objects the editor has loaded.
        Handle again = HandleOf(bytes);
        int32_t result = 1;
        Handle form = ReadFormForRuntime(again, false, &result);
        TbHandleDispose(again);
        ASSERT_NE(form, nullptr) << result;
        using namespace formrec;
        Handle first = PageFirst(form, 1);
        ASSERT_EQ(Kind(first), kKindActive);
        // The entry settings are not in the control's record itself but in a second handle it
        // holds. The filter in there is a Pascal string: the length byte at the offset, the
        // characters after it.
        Handle props = HandleInRecord(first, kActiveControl.entryProperties, kEntryPropertiesSize);
        ASSERT_NE(props, nullptr);
        EXPECT_EQ(std::string(*props + kEntryFilterOffset + 1, size_t(Byte(props, kEntryFilterOffset))), "&\"A-Z\"");
        Handle check = Next(first);
        ASSERT_EQ(Kind(check), kKindActive);
        EXPECT_EQ(Byte(check, kActiveSubtypeOffset), 4);
        EXPECT_EQ(Events(check, kActiveEventsOffset), ~uint64_t(0));
        Handle button = Next(check);
        EXPECT_EQ(Byte(button, kActiveSubtypeOffset), 28);
        // The form built for the runtime is the caller's to free, once in each pass.
        FreeForm(form, nullptr);
    }
}

// The name field of 'VAR ': zeros after a short name whatever the field held, a long
// name whole, and a stored length byte that names more than the field holds cut to it.
TEST_F(VariablePropertiesTest, TheVariableNameFieldIsWrittenAndReadWithinItsBytes)
{
    struct Case {
        const char* what;
        std::string field;     // the 32-byte field as the object holds it, from its length byte
        int patchedLength;     // a length byte put into the file, -1 none
        std::string expected;  // the name read back
    };
    // The strings are built with explicit lengths because they hold zeros. The first is 8 bytes:
    // the length 2, "ab", four stale letters and a zero. In the second, octal 37 is 31, which
    // fills the 32-byte field completely.
    const Case cases[] = {
        { "a short name with stale bytes after it", std::string("\002abXYZW", 8), -1, "ab" },
        { "a name of 31 characters", std::string(1, '\037') + std::string(31, 'n'), -1, std::string(31, 'n') },
        { "a length byte beyond the stored bytes", std::string("\002ab", 3), 200, std::string("ab\0\0\0\0\0", 7) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayoutEditor w;
        w.fPages.lastPage = 1;
        w.fPages.pages.assign(2, { nullptr, nullptr });
        auto* v = new VarObject(&w);
        // The whole field is cleared first, so the only stale bytes in it are the ones the case
        // puts there.
        std::memset(v->fVariableName, 0, 32);
        std::memcpy(v->fVariableName, c.field.data(), c.field.size());
        w.fPages.pages[1] = { v, v };
        Handle h = TbHandleNew(0);
        ASSERT_TRUE(w.Save(h));
        std::vector<Chunk> chunks = ChunksOf(BytesOf(h));
        TbHandleDispose(h);
        for (Chunk& k : chunks) {
            if (k.id != "VAR ")
                continue;
            // Bytes 18 and 19 are read below, so the body needs at least 20. The position holds
            // only while the variable has no display format; a longer one would move the name.
            ASSERT_GT(k.body.size(), 19u);
            const size_t at = 18;  // the head, an empty format and its pad byte
            const uint8_t length = k.body[at];
            // The count byte covers the name's length byte and its characters, but is at least 8:
            // "ab" gives max(8, 3) = 8 and a name of 31 gives 32. The casts give std::max two
            // arguments of one type.
            EXPECT_EQ(length, std::max<uint8_t>(8, uint8_t(uint8_t(c.field[0]) + 1)));
            // Runs from the first byte after the name to the end of the counted bytes. For "ab"
            // that is bytes 22 to 26 of the body, five zeros where the stale letters would
            // otherwise show; for 31 characters start and end are both 51 and nothing is left to
            // check.
            for (size_t i = at + 2 + uint8_t(c.field[0]); i < at + 1 + length; ++i)
                EXPECT_EQ(k.body[i], 0) << "byte " << i - at - 1 << " of the name field";
            // Only the name's own length becomes 200, while the count byte before it still says 8.
            // The reader must go by the count and keep 7 characters: "ab" and the five zeros.
            if (c.patchedLength >= 0)
                k.body[at + 1] = uint8_t(c.patchedLength);
        }
        Handle in = HandleOf(FormOf(chunks));
        LayoutEditor e;
        ASSERT_EQ(e.LoadForm(in), 0);
        TbHandleDispose(in);
        auto* r = dynamic_cast<VarObject*>(e.fPages.pages[1].first);
        ASSERT_NE(r, nullptr);
        // Compared by the length byte and not as a C string, so the zeros after "ab" in the last
        // case count too.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r->fVariableName + 1), r->fVariableName[0]), c.expected);
    }
}

// The entry settings that do not count keep no record: option A or F alone is dropped
// at the next SetAttributes, and a record back at its defaults writes no 'SATT'.
TEST_F(VariablePropertiesTest, ARecordOfOnlyUncountedOptionsIsDropped)
{
    // 272 is option A and 462 option F.
    for (int32_t id : { 272, 462 }) {
        SCOPED_TRACE(id);
        VarObject v(nullptr);
        v.EditAttributes();
        bool l, r;
        ASSERT_TRUE(v.SetProperty(id, Number(1), &l, &r));
        EXPECT_EQ(v.Attributes(), nullptr) << "only an uncounted option";
        // The filter does count, so a record now stays. The option has to be set again because it
        // was lost with the record dropped above.
        v.SetProperty(273, Words("&9"), &l, &r);
        v.SetProperty(id, Number(1), &l, &r);
        ASSERT_NE(v.Attributes(), nullptr);
        // The option is still set at this point, so what is checked is that dropping looks at the
        // counted settings and not at whether every byte is at its default.
        v.SetProperty(273, Words(""), &l, &r);
        EXPECT_EQ(v.Attributes(), nullptr) << "the filter gone, the option alone does not keep it";
    }
}

// What the runtime gets of a control beyond the common slots: its options word, its
// sub-subtype, the entry flags, grouping, option K and the scroll-bar byte.
TEST_F(VariablePropertiesTest, TheRuntimeRecordCarriesTheControlsSettings)
{
    struct Case {
        const char* what;
        int32_t subKind;
        std::function<void(VarObject&)> set;
        // The columns are, in order, subSubtype, entryE, entryF, entryG, grouping, transient,
        // optionK and scrollBar; a new member in the middle would shift the meaning of all the
        // rows.
        formrec::ActiveSettings expected;
        uint32_t options;
    };
    // Several values are not plain copies. In these cases fEntryE comes through as 0 only for the
    // plain variable, while the button gets 1 in spite of its 0. Grouping follows fCheckBoxOption
    // for the check box and is 1 for the combo box without any setting. The options word puts
    // fOptionH2 in the top byte, fOptionH1 in the next and fOptionH in the low word: 1, 2 and 7
    // make 0x01020007.
    const Case cases[] = {
        { "a plain variable without entry flag E", 0, [](VarObject& v) { v.fEntryE = 0; v.fEntryF = 1; }, { 0, 0, 1, 0, 0, 0, 0, 0 }, 0 },
        { "a button has entry flag E", 2, [](VarObject& v) { v.fEntryE = 0; v.fSubSubtype = 3; }, { 3, 1, 0, 0, 0, 0, 0, 0 }, 0 },
        { "a check box groups by its option", 4, [](VarObject& v) { v.fCheckBoxOption = 1; v.fEntryG = 1; }, { 0, 1, 0, 1, 1, 0, 0, 0 }, 0 },
        { "a combo box", 25, [](VarObject&) {}, { 0, 1, 0, 0, 1, 0, 0, 0 }, 0 },
        { "an array area has its scroll bar", 6, [](VarObject&) {}, { 0, 1, 0, 0, 0, 0, 0, 1 }, 0 },
        { "option K of class kind 36", 29, [](VarObject& v) { v.fOptionK = 1; v.fTransientA = 4; }, { 0, 1, 0, 0, 0, 4, 1, 0 }, 0 },
        { "option K of another kind stays back", 2, [](VarObject& v) { v.fOptionK = 1; }, { 0, 1, 0, 0, 0, 0, 0, 0 }, 0 },
        { "the options word", 5, [](VarObject& v) { v.fOptionH1 = 2; v.fOptionH2 = 1; v.fOptionH = 7; }, { 0, 1, 0, 0, 0, 0, 0, 0 }, 0x01020007u },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VarObject v(nullptr);
        v.SetDataType(c.subKind, true);
        // Runs after SetDataType, so the case's own values stand over anything the sub-kind
        // brought with it.
        c.set(v);
        Handle h = v.MakeRuntimeRecord();
        ASSERT_NE(h, nullptr);
        const formrec::ActiveSettings a = formrec::ReadActiveSettings(h);
        EXPECT_EQ(a.subSubtype, c.expected.subSubtype);
        EXPECT_EQ(a.entryE, c.expected.entryE);
        EXPECT_EQ(a.entryF, c.expected.entryF);
        EXPECT_EQ(a.entryG, c.expected.entryG);
        EXPECT_EQ(a.grouping, c.expected.grouping);
        EXPECT_EQ(a.transient, c.expected.transient);
        EXPECT_EQ(a.optionK, c.expected.optionK);
        EXPECT_EQ(a.scrollBar, c.expected.scrollBar);
        EXPECT_EQ(formrec::Long(h, formrec::kActiveOptionsOffset), c.options);
        // The record belongs to the caller, and it is disposed of after the last value has been
        // read from it.
        formrec::DisposeObjectRecord(h);
    }
}

// A variable's template gives a new one of its sub-kind its text, events, format and
// flags, never the template's method nor its entry settings.
TEST_F(VariablePropertiesTest, ATemplateGivesItsLookButNotItsMethodOrEntrySettings)
{
    // The templates are held outside the variables and outlast the test, so they are cleared
    // before and after. One left over for sub-kind 4 would break the last expectation.
    ClearObjectTemplates();
    VarObject model(nullptr);
    model.SetDataType(2, true);
    model.fFont = 3;
    model.fSize = 14;
    model.fJustification = 8;
    model.fEntryC = 1;
    model.fTipId = 4;
    model.fDialect = 9;
    model.SetScriptFlags(0x1234);
    model.SetDisplayFormat("Go");
    model.fMethodNumber = 12;
    // Gives the model a real attributes record, like the method number above, so that their
    // absence from the new variable shows they were held back and not merely empty.
    model.SetEntryFilter(reinterpret_cast<const uint8_t*>("\002&9"));
    model.fSubSubtype = 2;
    model.fOptionH = 6;
    model.fHideScrollBar = 1;
    // The template is filed under the model's sub-kind, here 2. A new variable therefore needs its
    // sub-kind before ApplyTemplate is called, and one of sub-kind 4 finds nothing.
    StoreAsTemplate(model);
    VarObject drawn(nullptr);
    drawn.SetDataType(2, true);
    ASSERT_TRUE(ApplyTemplate(drawn));
    EXPECT_EQ(drawn.fFont, 3);
    EXPECT_EQ(drawn.fSize, 14);
    EXPECT_EQ(drawn.fJustification, 8);
    EXPECT_EQ(drawn.fEntryC, 1);
    EXPECT_EQ(drawn.fTipId, 4);
    EXPECT_EQ(drawn.fDialect, 9);
    EXPECT_EQ(drawn.ScriptFlags(), 0x1234u);
    EXPECT_EQ(drawn.DisplayFormat(), "Go");
    EXPECT_EQ(drawn.fSubSubtype, 2) << "a variable's own settings come too";
    EXPECT_EQ(drawn.fOptionH, 6);
    EXPECT_EQ(drawn.fHideScrollBar, 1);
    EXPECT_EQ(drawn.fMethodNumber, 0) << "the template's method stays its own";
    EXPECT_EQ(drawn.Attributes(), nullptr) << "and so do its entry settings";
    VarObject other(nullptr);
    other.SetDataType(4, true);
    EXPECT_FALSE(ApplyTemplate(other)) << "a check box has no template yet";
    ClearObjectTemplates();
}

// The field a new field object shows, over a structure of three tables.
TEST_F(VariablePropertiesTest, TheDefaultFieldOfANewFieldObject)
{
    // Table 1: picture, alpha; table 2: subtable, real, date; table 3: text, integer.
    const std::vector<std::vector<uint8_t>> types { { 3, 0 }, { 7, 1, 4 }, { 2, 8 } };
    // Tables and fields are numbered from 1, the vectors from 0. A field number past the table's
    // last gives 0xFF: table 1 has two fields, so field 3 answers 0xFF. The table number is not
    // checked, so callers must stay within the table count they are given.
    const FieldTypeSource typeOf = [&](int16_t t, int16_t f) -> uint8_t {
        return size_t(f) <= types[size_t(t - 1)].size() ? types[size_t(t - 1)][size_t(f - 1)] : uint8_t(0xFF);
    };
    struct Case {
        int16_t kind, from;
        int16_t table, field;
    };
    // Kind 5 from table 2 passes over the subtable in field 1 and takes the real in field 2. Kind
    // 0 from table 3 finds no alpha there, starts again at table 1 and takes its field 2. Kind 11
    // is matched nowhere, so the first field seen from table 3 on is used, the text.
    const Case cases[] = {
        { 4, 1, 2, 3 },  // the first date
        { 5, 1, 1, 2 },  // any field but the picture
        { 5, 2, 2, 2 },  // from the editor's table on
        { 0, 3, 1, 2 },  // an alpha only before: the second pass finds it
        { 2, 1, 3, 1 },  // a text
        { 9, 1, 2, 2 },  // a long integer's kin: the real
        { 11, 3, 3, 1 }, // no time: the first field seen
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " from " << c.from);
        const DefaultFieldChoice d = ChooseDefaultField(c.kind, c.from, 3, typeOf);
        EXPECT_EQ(d.table, c.table);
        EXPECT_EQ(d.field, c.field);
    }
    const DefaultFieldChoice none = ChooseDefaultField(0, 1, 0, typeOf);
    EXPECT_EQ(none.table, 1);
    EXPECT_EQ(none.field, 1) << "no structure: table and field 1";
}

// The automatic action (property 243) is chosen by its place in the shipped table of
// actions: the button takes the code there, reads back the place, keeps it through the
// stored form and hands it to the runtime's action byte. A place outside the table
// changes nothing; a code the table lacks reads as no choice.
TEST_F(VariablePropertiesTest, TheAutomaticActionIsChosenByItsPlaceInTheShippedTable)
{
    // The two lists run in parallel: place n of the menu is entry n - 1 in both.
    const std::vector<std::string>& names = SubSubtypeNames();
    const std::vector<int32_t>& codes = SubSubtypeCodes();
    ASSERT_FALSE(codes.empty()) << "'XACT' 2000 is shipped";
    ASSERT_EQ(names.size(), codes.size());
    // Every action a control performs is offered once, under a name.
    for (int32_t code = 0; code <= 33; ++code) {
        // Codes 26 and 32 must be absent from the table; 26 serves further down as the code that
        // reads as no choice.
        const bool offered = code != 26 && code != 32;
        EXPECT_EQ(std::count(codes.begin(), codes.end(), code), offered ? 1 : 0) << code;
    }
    for (const std::string& name : names)
        EXPECT_FALSE(name.empty());
    // Turns a code into its place, counted from 1. A code that is missing gives the table's size
    // plus 1, which is itself no valid place, so it is to be used only for codes checked above.
    // Looking places up this way leaves the order of the shipped table free to change.
    auto placeOf = [&](int32_t code) { return int32_t(std::find(codes.begin(), codes.end(), code) - codes.begin()) + 1; };
    EXPECT_EQ(names[size_t(placeOf(1) - 1)], "Cancel");
    EXPECT_EQ(names[size_t(placeOf(15) - 1)], "Go to Page");

    LayoutEditor w;
    w.fPages.lastPage = 1;
    w.fPages.pages.assign(2, { nullptr, nullptr });
    auto* button = new VarObject(&w);
    button->SetDataType(2, true);
    button->InitDefaults();
    button->fBounds = TbRect { 10, 10, 30, 100 };
    w.fPages.pages[1] = { button, button };
    // The cases run in turn on the same button. The refused places 0 and size + 1 therefore expect
    // 15, the code left by the case before them.
    const struct {
        const char* what;
        int32_t place;
        bool taken;
        int32_t subSubtype; // after it
    } cases[] = {
        { "cancel", placeOf(1), true, 1 },
        { "go to page", placeOf(15), true, 15 },
        { "no place", 0, false, 15 },
        { "past the table", int32_t(codes.size()) + 1, false, 15 },
        { "the last one", int32_t(codes.size()), true, codes.back() },
        { "cancel again", placeOf(1), true, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool refresh = false, redraw = false;
        // Called directly and not through Set, which would count the refused places as failures.
        EXPECT_EQ(button->SetProperty(243, Number(c.place), &refresh, &redraw), c.taken);
        EXPECT_EQ(button->fSubSubtype, c.subSubtype);
        // What is stored is the code from the table, not the place, so reading has to search for
        // it again.
        EXPECT_EQ(Get(*button, 243), placeOf(c.subSubtype));
        // Property 244 sees the same field as a choice of two: code 15 reads as 2 and any other
        // code here as 1.
        EXPECT_EQ(Get(*button, 244), c.subSubtype == 15 ? 2 : 1) << "the tab control's choice reads the same value";
    }
    // Written straight into the field, since no place in the table leads to 26. The answer 0
    // cannot be mistaken for a choice, as places start at 1.
    button->fSubSubtype = 26;
    EXPECT_EQ(Get(*button, 243), 0) << "a code the table lacks";
    // Puts "Cancel" back, so the form saved next holds code 1 and not the unknown 26.
    Set(*button, 243, Number(placeOf(1)));

    Handle h = TbHandleNew(0);
    ASSERT_TRUE(w.Save(h));
    const Bytes written = BytesOf(h);
    TbHandleDispose(h);
    Handle in = HandleOf(written);
    LayoutEditor e;
    ASSERT_EQ(e.LoadForm(in), 0);
    TbHandleDispose(in);
    auto* read = dynamic_cast<VarObject*>(e.fPages.pages[1].first);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(Get(*read, 243), placeOf(1));
    Handle again = HandleOf(written);
    int32_t result = 1;
    Handle form = ReadFormForRuntime(again, false, &result);
    TbHandleDispose(again);
    ASSERT_NE(form, nullptr) << result;
    // The runtime gets the code 1 itself, not the place in the table, so it needs no table to act
    // on the button.
    EXPECT_EQ(formrec::Byte(formrec::PageFirst(form, 1), formrec::kActiveActionOffset), 1) << "the button cancels";
    formrec::FreeForm(form, nullptr);
    // Comes last because names and codes are references to these tables and are used up to here
    // through placeOf.
    ReleasePropertyTables();
}

} // namespace
