// The field dialog on a real database in the program's run, its rounds answered by the
// script: refused names are told and leave the structure file's bytes; what is applied
// (names, lengths, attributes, a new field, an index) is in the structure the next
// process opens, and records stored before keep their values.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "design/explorer/FieldProperties.h"
#include "design/explorer/StructureWindow.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/database/StructureCreation.h"
#include "engine/database/StructureGrowth.h"
#include "storage/PseudoResources.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/BTree.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexAccess.h"
#include "engine/records/IndexRequests.h"
#include "engine/records/IndexSearch.h"
#include "engine/records/RecordImage.h"
#include "engine/records/StoredBytes.h"
#include "framework/text/IndexedStrings.h"
#include "host/DialogProvider.h"
#include "language/runtime/FieldConversion.h"
#include "toolbox/System.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

std::vector<char> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

std::string Item(int16_t list, int16_t item)
{
    Str255 text = { 0 };
    GetIndexedString(text, list, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

const uint8_t* Descriptor(int16_t field) { return FieldDescriptorAt(TableEntryOf(1)->fieldArray, field); }
std::string NameOf(int16_t field)
{
    const uint8_t* d = Descriptor(field);
    return d ? std::string(reinterpret_cast<const char*>(d + 1), d[0]) : std::string("?");
}
int64_t Word(int16_t field, int32_t at)
{
    const uint8_t* d = Descriptor(field);
    return d ? int64_t(storedbytes::Get<uint16_t>(d + at)) : -1;
}
int64_t Signed(int16_t field, int32_t at)
{
    const uint8_t* d = Descriptor(field);
    return d ? int64_t(storedbytes::Get<int16_t>(d + at)) : -9999;
}

// The messages of the alerts shown since the script was reset, joined by "|".
std::string AlertsShown()
{
    std::string shown;
    for (const DialogVariables& round : DialogScript().FormRounds())
        if (auto m = round.find("mess0"); m != round.end() && !round.count("fieldname"))
            shown += (shown.empty() ? "" : "|") + m->second;
    return shown;
}

// The field dialog's rounds: each a form answered with these values and button; a
// round that tells something is followed by its alert's OK.
void Round(const DialogVariables& values, const std::string& button)
{
    DialogScript().Push(DialogScriptStep::Form("Field Properties", values, button));
}
void AlertOk() { DialogScript().Push(DialogScriptStep::Form("attention", {}, "bOK")); }
void CloseBox() { DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form)); }

class FieldPropertiesTest : public DatabaseRunFixture {
protected:
    // Table "T": 1 long "F", 2 alpha "Name" (20), 3 long "Hidden" (invisible).
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        MakeStructure({ { "F", kFieldLongValue, 0, kFieldFlagEnterable | kFieldFlagModifiable },
                        { "Name", kFieldAlpha, 20, kFieldFlagEnterable | kFieldFlagModifiable },
                        { "Hidden", kFieldLongValue, 0, kFieldFlagInvisible } });
        resources = (home.path() / "Base.7QR").string();
    }
    std::string resources;
};

TEST(FieldDialogTypes, TheTypePopUpsItemsStoreTheirTypeCodes)
{
    const std::vector<std::pair<int32_t, uint8_t>> cases = { { 1, 0 }, { 2, 2 }, { 3, 1 }, { 4, 8 },  { 5, 9 },
                                                             { 6, 4 }, { 7, 11 }, { 8, 6 }, { 9, 3 }, { 10, 7 },
                                                             { 11, 30 }, { 0, 0 }, { 12, 0 }, { -3, 0 } };
    for (const auto& [item, type] : cases) {
        EXPECT_EQ(type, FieldTypeOfListItem(item)) << "item " << item;
        if (item >= 1 && item <= 11) {
            EXPECT_EQ(item, ListItemOfFieldType(type)) << "type " << int(type);
        }
    }
}

// Each refused name is told with its message, a refused type with a beep; the dialog
// stays open (the next round is the same field's) and the structure file keeps its
// bytes.
// Blanks go from both ends and the name is cut to 31 bytes; with a double-byte script
// a pair is one character: a blank as its second byte stays, a pair is never split.
TEST(FieldDialogNames, TypedNamesAreTrimmedAndCutByCharacters)
{
    struct Case {
        std::string typed;
        bool doubleByte;
        std::string expected;
    };
    const std::string thirty(30, 'a');
    const std::vector<Case> cases = {
        { "  Name \t", false, "Name" },
        { "   ", false, "" },
        { "ab\x82 ", false, "ab\x82" },
        { "ab\x82 ", true, "ab\x82 " },
        { " \x82\x40 x ", true, "\x82\x40 x" },
        { thirty + "\x82\x40", false, thirty + "\x82" },
        { thirty + "\x82\x40", true, thirty },
        { thirty + "b\x82\x40", true, thirty + "b" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrimmedFieldName(c.typed, c.doubleByte), c.expected) << "\"" << c.typed << "\" " << c.doubleByte;
}

// With a double-byte script a new field's name may begin with a digit, and a pair
// ending in a blank byte is kept whole, as the next process reads it.
TEST_F(FieldPropertiesTest, WithADoubleByteScriptANewNameMayBeginWithADigit)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [&] {
            TheStructureCreationServices().multiByte = true;
            DialogScript().Reset();
            Round({ { "fieldname", " 1\x82 " } }, "apply");
            CloseBox();
            OpenFieldProperties(1, -1, kFieldAlpha);
            testsupport::ChildReport("alerts", AlertsShown());
        },
        ProgramLayers());
    EXPECT_EQ(run.Text("alerts"), "");
    testsupport::ChildOutcome next = RunInNewProcess([] { testsupport::ChildReport("name", NameOf(4)); }, ProgramLayers());
    EXPECT_EQ(next.Text("name"), "1\x82 ");
}

TEST_F(FieldPropertiesTest, RefusedNamesAreToldAndLeaveTheStructureFileAsItWas)
{
    struct Case {
        int16_t field; // -1 a new field
        std::string name;
        int16_t message; // of list 91
    };
    const std::vector<Case> cases = {
        { -1, "1abc", 120 }, { -1, "   ", 120 }, { -1, "name", 121 }, { -1, " F ", 121 },
        { 1, "", 120 },      { 1, "NAME", 121 }, { 2, "f", 121 },
    };
    testsupport::ChildOutcome run = RunInNewProcess(
        [&] {
            for (size_t i = 0; i < cases.size(); ++i) {
                const Case& c = cases[i];
                const std::string tag = std::to_string(i);
                const std::vector<char> before = FileBytes(resources);
                DialogScript().Reset();
                Round({ { "fieldname", c.name } }, "apply");
                AlertOk();
                CloseBox();
                testsupport::ChildReport("opened " + tag, OpenFieldProperties(1, c.field, kFieldAlpha));
                testsupport::ChildReport("alert " + tag, AlertsShown());
                testsupport::ChildReport("expected " + tag, Item(91, c.message));
                testsupport::ChildReport("rounds " + tag, int64_t(DialogScript().FormRounds().size()));
                testsupport::ChildReport("unchanged " + tag, FileBytes(resources) == before);
                testsupport::ChildReport("fields " + tag, int64_t(FieldArrayCount(TableEntryOf(1)->fieldArray)));
                testsupport::ChildReport("names " + tag, NameOf(1) + "," + NameOf(2));
            }
        },
        ProgramLayers());
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string tag = std::to_string(i);
        SCOPED_TRACE("case " + tag + " \"" + cases[i].name + "\"");
        EXPECT_TRUE(run.Bool("opened " + tag));
        EXPECT_FALSE(run.Text("expected " + tag).empty()) << "'STR#' 91 holds the message";
        EXPECT_EQ(run.Int("rounds " + tag), 3) << "the dialog, its alert, the dialog again";
        EXPECT_EQ(run.Text("alert " + tag), run.Text("expected " + tag));
        EXPECT_TRUE(run.Bool("unchanged " + tag));
        EXPECT_EQ(run.Int("fields " + tag), 3);
        EXPECT_EQ(run.Text("names " + tag), "F,Name");
    }
}

// A name typed over a field's line: trimmed and cut to 31 characters; an empty or
// taken name is told and changes nothing; the same name writes nothing. The next
// process reads the new names.
TEST_F(FieldPropertiesTest, AFieldRenamedInPlaceIsCheckedAndStored)
{
    struct Case {
        int16_t field;
        std::string typed;
        bool renamed;
        int16_t message; // of list 91, 0 for none
        std::string names; // of fields 1 and 2 after
    };
    const std::string forty(40, 'q');
    const std::vector<Case> cases = {
        { 2, "  Total  ", true, 0, "F,Total" },
        { 2, "   ", false, 120, "F,Total" },
        { 2, " f", false, 121, "F,Total" },
        { 2, "Total", false, 0, "F,Total" },
        { 1, forty, true, 0, std::string(31, 'q') + ",Total" },
    };
    testsupport::ChildOutcome run = RunInNewProcess(
        [&] {
            for (size_t i = 0; i < cases.size(); ++i) {
                const Case& c = cases[i];
                const std::string tag = std::to_string(i);
                DialogScript().Reset();
                if (c.message)
                    AlertOk();
                testsupport::ChildReport("renamed " + tag, RenameField(1, c.field, c.typed));
                testsupport::ChildReport("alert " + tag, AlertsShown());
                testsupport::ChildReport("expected " + tag, c.message ? Item(91, c.message) : std::string());
                testsupport::ChildReport("names " + tag, NameOf(1) + "," + NameOf(2));
            }
        },
        ProgramLayers());
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string tag = std::to_string(i);
        SCOPED_TRACE("case " + tag + " \"" + cases[i].typed + "\"");
        EXPECT_EQ(run.Bool("renamed " + tag), cases[i].renamed);
        EXPECT_EQ(run.Text("alert " + tag), run.Text("expected " + tag));
        EXPECT_EQ(run.Text("names " + tag), cases[i].names);
    }
    testsupport::ChildOutcome next =
        RunInNewProcess([] { testsupport::ChildReport("names", NameOf(1) + "," + NameOf(2)); }, ProgramLayers());
    EXPECT_EQ(next.Text("names"), std::string(31, 'q') + ",Total");
}

// What the dialog stores is in the structure the next process opens: a new field made
// at the end of a table holding records (which keep their values, the new field empty),
// lengths bounded, attributes, a rename with a leading digit of an existing field, and
// an index built on a field of a table of few records without asking.
TEST_F(FieldPropertiesTest, AppliedChangesAndANewFieldReachTheNextProcess)
{
    testsupport::ChildOutcome first = RunInNewProcess(
        [&] {
            SaveStoredLong(-1, 7);
            SaveStoredLong(-1, 9);
            DialogScript().Reset();
            // A new field: its proposal, then a real field made; the dialog offers the
            // next new field, which the close box leaves unmade.
            Round({ { "fieldname", " Price " }, { "ListType", "3" }, { "lenalpha", "12" } }, "apply");
            CloseBox();
            testsupport::ChildReport("opened", OpenFieldProperties(1, -1, kFieldAlpha));
            const std::vector<DialogVariables>& rounds = DialogScript().FormRounds();
            if (rounds.size() == 2) {
                DialogVariables proposed = rounds[0], next = rounds[1];
                testsupport::ChildReport("proposed", proposed["fieldname"] + "/" + proposed["lenalpha"] + "/"
                                                         + proposed["ListType"] + "/" + proposed["fieldno"]);
                testsupport::ChildReport("next", next["fieldname"] + "/" + next["ListType"]);
            }
            testsupport::ChildReport("fields", int64_t(FieldArrayCount(TableEntryOf(1)->fieldArray)));
            // The alpha field: length 1 stored as 2, then 200 as 80 with attributes.
            DialogScript().Reset();
            Round({ { "lenalpha", "1" } }, "apply");
            Round({ { "lenalpha", "200" }, { "mandatory", "1" }, { "unique", "1" }, { "displayonly", "1" },
                    { "fieldname", "Title" } },
                  "apply");
            Round({ { "indexed", "1" } }, "oClose");
            OpenFieldProperties(1, 2, kFieldAlpha);
            testsupport::ChildReport("lengths", AlertsShown());
            testsupport::ChildReport("rounds", int64_t(DialogScript().FormRounds().size()));
            if (DialogScript().FormRounds().size() >= 2)
                testsupport::ChildReport("shown length", DialogScript().FormRounds()[1].at("lenalpha"));
            testsupport::ChildReport("queued", int64_t(Indexing().queue.size()));
            // An existing field may take a name that begins with a digit; it gets a
            // help message, and the new field one it then loses.
            DialogScript().Reset();
            Round({ { "fieldname", "1st" }, { "helpmess", "The first." } }, "oClose");
            OpenFieldProperties(1, 1, kFieldAlpha);
            DialogScript().Reset();
            Round({ { "helpmess", "Gone soon." } }, "apply");
            Round({ { "helpmess", "" } }, "oClose");
            OpenFieldProperties(1, 4, kFieldAlpha);
            testsupport::ChildReport("help shown", DialogScript().FormRounds().size() == 2
                                                       ? DialogScript().FormRounds()[1].at("helpmess")
                                                       : std::string());
        },
        ProgramLayers());
    ASSERT_TRUE(first.Bool("opened"));
    EXPECT_EQ(first.Text("proposed"), "Field4/20/1/4") << "string 4 of list 79 and the number, alpha of 20";
    EXPECT_EQ(first.Text("next"), "Field5/3") << "the next new field takes the last type";
    EXPECT_EQ(first.Int("fields"), 4);
    EXPECT_EQ(first.Text("lengths"), "") << "nothing refused";
    EXPECT_EQ(first.Int("rounds"), 3);
    EXPECT_EQ(first.Text("shown length"), "2");
    EXPECT_EQ(first.Text("help shown"), "Gone soon.") << "the stored help message shown again";

    testsupport::ChildOutcome next = RunInNewProcess(
        [&] {
            testsupport::ChildReport("fields", int64_t(FieldArrayCount(TableEntryOf(1)->fieldArray)));
            testsupport::ChildReport("names", NameOf(1) + "," + NameOf(2) + "," + NameOf(3) + "," + NameOf(4));
            const uint8_t* price = Descriptor(4);
            testsupport::ChildReport("type", int64_t(price ? price[kFdType] : 255));
            testsupport::ChildReport("length", Signed(4, kFdAlphaLength));
            testsupport::ChildReport("flags", Word(4, kFdFlags));
            testsupport::ChildReport("second", Word(4, kFdRelationOptions));
            testsupport::ChildReport("index", Signed(4, kFdIndex));
            testsupport::ChildReport("choice", Signed(4, kFdChoiceList));
            testsupport::ChildReport("title length", Signed(2, kFdAlphaLength));
            testsupport::ChildReport("title flags", Word(2, kFdFlags));
            testsupport::ChildReport("records", int64_t(CountTableRecords(1)));
            testsupport::ChildReport("help", FieldHelpMessage(1, 1) + "|" + FieldHelpMessage(1, 4));
            for (int32_t r = 0; r < 2; ++r) {
                testsupport::ChildReport("value " + std::to_string(r), int64_t(StoredLong(r, -1)));
                FieldValue value;
                value.real = -1;
                if (GotoRecord(r, 1))
                    ConvertFieldValue(1, TableState(1).image, 4, value);
                UnloadRecord(1);
                testsupport::ChildReport("new " + std::to_string(r), std::to_string(value.type) + ":" + std::to_string(value.real));
            }
            // A value put in the new field of a record stored before it.
            FieldValue newValue;
            newValue.type = kFieldRealValue;
            newValue.real = 2.5;
            if (GotoRecord(1, 1)) {
                testsupport::ChildReport("set", SetRecordFieldValue(1, TableState(1).image, 4, newValue));
                TableState(1).modified = 1;
                testsupport::ChildReport("saved", int64_t(SaveRecord(1, nullptr, false)));
            }
            UnloadRecord(1);
        },
        ProgramLayers());
    EXPECT_EQ(next.Int("fields"), 4);
    EXPECT_EQ(next.Text("names"), "1st,Title,Hidden,Price");
    EXPECT_EQ(next.Int("type"), kFieldRealValue);
    EXPECT_EQ(next.Int("length"), 30) << "a field other than alpha stores 30";
    EXPECT_EQ(next.Int("flags"), 0x0C60) << "enterable, modifiable and both automatic relation bits";
    EXPECT_EQ(next.Int("second"), 0x4000);
    EXPECT_EQ(next.Int("index"), -1);
    EXPECT_EQ(next.Int("choice"), -1);
    EXPECT_EQ(next.Int("title length"), 80);
    const int64_t title = next.Int("title flags");
    EXPECT_TRUE(title & kFieldFlagIndexed);
    EXPECT_TRUE(title & kFieldFlagUnique);
    EXPECT_TRUE(title & kFieldFlagMandatoryEntry);
    EXPECT_FALSE(title & kFieldFlagEnterable) << "display only";
    EXPECT_TRUE(title & kFieldFlagModifiable);
    EXPECT_EQ(next.Int("records"), 2);
    EXPECT_EQ(next.Text("help"), "The first.|");
    EXPECT_EQ(next.Int("value 0"), 7);
    EXPECT_EQ(next.Int("value 1"), 9);
    const std::string empty = std::to_string(int(kFieldRealValue)) + ":" + std::to_string(0.0);
    EXPECT_EQ(next.Text("new 0"), empty) << "the new field reads empty";
    EXPECT_EQ(next.Text("new 1"), empty);
    EXPECT_TRUE(next.Bool("set")) << "an old record takes a value in the new field";
    EXPECT_EQ(next.Int("saved"), 0);
    testsupport::ChildOutcome third = RunInNewProcess(
        [] {
            FieldValue value;
            if (GotoRecord(1, 1))
                ConvertFieldValue(1, TableState(1).image, 4, value);
            UnloadRecord(1);
            testsupport::ChildReport("price", std::to_string(value.real));
            testsupport::ChildReport("kept", int64_t(StoredLong(1, -1)));
        },
        ProgramLayers());
    EXPECT_EQ(third.Text("price"), std::to_string(2.5));
    EXPECT_EQ(third.Int("kept"), 9);
}

// A field in a relation keeps its type: the pop-up is disabled and a type sent anyway
// is not stored. Unchecking "indexed" and refusing the question keeps the index.
TEST_F(FieldPropertiesTest, LockedTypesAndAKeptIndexLeaveTheFieldAsItWas)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [&] {
            // Field 1 made the target of a relation, field 2 indexed.
            DialogScript().Reset();
            ChangeStructureField(1, 1, [](uint8_t* d) {
                storedbytes::Put<uint16_t>(d + kFdFlags, uint16_t(storedbytes::Get<uint16_t>(d + kFdFlags) | 0x0010));
            });
            Round({ { "ListType", "4" } }, "oClose");
            const uint32_t beeps = TbBeepCount();
            OpenFieldProperties(1, 1, kFieldAlpha);
            testsupport::ChildReport("beeped", int64_t(TbBeepCount() - beeps));
            if (!DialogScript().FormRounds().empty()) {
                DialogVariables shown = DialogScript().FormRounds()[0];
                testsupport::ChildReport("pop-up", shown["pType.enabled"]);
                testsupport::ChildReport("locked", shown["pastouchetyp"]);
            }
            testsupport::ChildReport("type", int64_t(Descriptor(1)[kFdType]));
            DialogScript().Reset();
            Round({ { "indexed", "1" } }, "oClose");
            OpenFieldProperties(1, 2, kFieldAlpha);
            const std::vector<char> before = FileBytes(resources);
            DialogScript().Reset();
            Round({ { "indexed", "0" } }, "apply");
            DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
            CloseBox();
            OpenFieldProperties(1, 2, kFieldAlpha);
            const std::vector<DialogVariables>& rounds = DialogScript().FormRounds();
            testsupport::ChildReport("asked", rounds.size() >= 2 ? rounds[1].at("mess0") : std::string());
            testsupport::ChildReport("box", rounds.size() >= 3 ? rounds[2].at("indexed") : std::string());
            testsupport::ChildReport("indexed", int64_t(Word(2, kFdFlags) & kFieldFlagIndexed));
            testsupport::ChildReport("unchanged", FileBytes(resources) == before);
        },
        ProgramLayers());
    EXPECT_EQ(run.Text("pop-up"), "0");
    EXPECT_EQ(run.Text("locked"), "1");
    EXPECT_EQ(run.Int("type"), kFieldLongValue);
    EXPECT_EQ(run.Int("beeped"), 1) << "the type chosen anyway beeps and is put back";
    EXPECT_EQ(run.Text("asked"), "Deleting the index of this field may take a while. Delete it?");
    EXPECT_EQ(run.Text("box"), "1") << "the box checked again";
    EXPECT_NE(run.Int("indexed"), 0);
    EXPECT_TRUE(run.Bool("unchanged"));
}

// A subtable field renamed (and made invisible) keeps its link to its subtable: the
// next process opens the structure with the subtable's fields.
TEST_F(FieldPropertiesTest, ARenamedSubtableFieldKeepsItsSubtable)
{
    CreateMemoryMgr();
    InitPseudoResManager();
    const int16_t ref = PseudoOpenResFileByPath(resources.c_str());
    ASSERT_GT(ref, 0);
    const uint8_t lines[] = { 5, 'L', 'i', 'n', 'e', 's' }, qty[] = { 3, 'Q', 't', 'y' };
    int16_t field = 0, sub = 0;
    ASSERT_EQ(0, CreateField(ref, 1, 0, lines, kFieldSubtable, 0, 0, &field));
    ASSERT_EQ(0, CreateField(ref, 1, field, qty, kFieldLongValue, 0, 0, &sub));
    PseudoCloseResFile(ref, true);
    DisposePseudoResManager();
    testsupport::ChildOutcome run = RunInNewProcess(
        [&] {
            DialogScript().Reset();
            Round({ { "fieldname", "Rows" }, { "invisible", "1" }, { "ListType", "4" }, { "indexed", "1" } }, "oClose");
            OpenFieldProperties(1, 4, kFieldAlpha);
            if (!DialogScript().FormRounds().empty())
                testsupport::ChildReport("locked", DialogScript().FormRounds()[0].at("pastouchetyp"));
            testsupport::ChildReport("name", NameOf(4));
        },
        ProgramLayers());
    EXPECT_EQ(run.Text("locked"), "1");
    EXPECT_EQ(run.Text("name"), "Rows");
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            const uint8_t* d = Descriptor(4);
            testsupport::ChildReport("type", int64_t(d ? d[kFdType] : 255));
            testsupport::ChildReport("invisible", int64_t(d ? d[kFdNoRelatedSave] : 255));
            Handle sub = FieldArraySubtable(TableEntryOf(1)->fieldArray, 4);
            const uint8_t* q = FieldDescriptorAt(sub, 1);
            testsupport::ChildReport("sub", q ? std::string(reinterpret_cast<const char*>(q + 1), q[0]) : std::string());
        },
        ProgramLayers());
    EXPECT_TRUE(next.Bool("open"));
    EXPECT_EQ(next.Int("type"), kFieldSubtable);
    EXPECT_EQ(next.Int("invisible"), 1);
    EXPECT_EQ(next.Text("sub"), "Qty") << "the subtable's list still found";
}

// A new field chosen as a subtable is made with an empty subtable of its own (its
// field list and form list in the structure); the records stored before keep their
// values, and a record saved with the new field is read back by the next process.
TEST_F(FieldPropertiesTest, ANewSubtableFieldGetsItsOwnEmptySubtable)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [&] {
            SaveStoredLong(-1, 7);
            SaveStoredLong(-1, 9);
            DialogScript().Reset();
            Round({ { "fieldname", "Lines" }, { "ListType", "10" }, { "invisible", "1" }, { "indexed", "1" } }, "apply");
            CloseBox();
            OpenFieldProperties(1, -1, kFieldAlpha);
            testsupport::ChildReport("alerts", AlertsShown());
            const uint8_t* d = Descriptor(4);
            testsupport::ChildReport("type", int64_t(d ? d[kFdType] : 255));
            Handle sub = FieldArraySubtable(TableEntryOf(1)->fieldArray, 4);
            testsupport::ChildReport("subtable fields", sub ? int64_t(FieldArrayCount(sub)) : int64_t(-1));
            // A record saved with the subtable field in the table.
            SaveStoredLong(0, 70);
        },
        ProgramLayers());
    EXPECT_EQ(run.Text("alerts"), "");
    EXPECT_EQ(run.Int("type"), kFieldSubtable);
    EXPECT_EQ(run.Int("subtable fields"), 0) << "the open table holds the new subtable's array";

    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            testsupport::ChildReport("fields", int64_t(FieldArrayCount(TableEntryOf(1)->fieldArray)));
            const uint8_t* d = Descriptor(4);
            testsupport::ChildReport("type", int64_t(d ? d[kFdType] : 255));
            testsupport::ChildReport("name", NameOf(4));
            testsupport::ChildReport("invisible", int64_t(d ? d[kFdNoRelatedSave] : 255));
            Handle sub = FieldArraySubtable(TableEntryOf(1)->fieldArray, 4);
            testsupport::ChildReport("subtable fields", sub ? int64_t(FieldArrayCount(sub)) : int64_t(-1));
            testsupport::ChildReport("values", std::to_string(StoredLong(0, -1)) + "," + std::to_string(StoredLong(1, -1)));
            testsupport::ChildReport("records", int64_t(CountTableRecords(1)));
        },
        ProgramLayers());
    EXPECT_TRUE(next.Bool("open"));
    EXPECT_EQ(next.Int("fields"), 4);
    EXPECT_EQ(next.Int("type"), kFieldSubtable);
    EXPECT_EQ(next.Text("name"), "Lines");
    EXPECT_EQ(next.Int("invisible"), 1);
    EXPECT_EQ(next.Int("subtable fields"), 0) << "the subtable's own list is in the structure";
    EXPECT_EQ(next.Text("values"), "70,9");
    EXPECT_EQ(next.Int("records"), 2);
}

// A stored field chosen as a subtable becomes one with a list of its own, under the
// name the dialog gives; the records stored before keep their other values, read the
// field as an empty subtable and take a subrecord in it, as the next process finds.
TEST_F(FieldPropertiesTest, AStoredFieldTurnedIntoASubtableKeepsTheRecordsOtherValues)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [&] {
            SaveStoredLong(-1, 7);
            SaveStoredLong(-1, 9);
            if (GotoRecord(0, 1)) {
                const uint8_t text[] = { 4, 'B', 'o', 'o', 'k' };
                SetRecordFieldBytes(TableState(1).image, 2, text, 5);
                TableState(1).modified = 1;
                SaveRecord(1, nullptr, false);
            }
            UnloadRecord(1);
            DialogScript().Reset();
            Round({ { "fieldname", "Lines" }, { "ListType", "10" } }, "apply");
            CloseBox();
            OpenFieldProperties(1, 2, kFieldAlpha);
            testsupport::ChildReport("alerts", AlertsShown());
            const uint8_t* d = Descriptor(2);
            testsupport::ChildReport("type", int64_t(d ? d[kFdType] : 255));
            testsupport::ChildReport("shown", DialogScript().FormRounds().size() == 2
                                                  ? DialogScript().FormRounds()[1].at("pastouchetyp")
                                                  : std::string());
        },
        ProgramLayers());
    EXPECT_EQ(run.Text("alerts"), "");
    EXPECT_EQ(run.Int("type"), kFieldSubtable);
    EXPECT_EQ(run.Text("shown"), "1") << "the dialog shows the subtable, its type locked";

    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            const uint8_t* d = Descriptor(2);
            testsupport::ChildReport("type", int64_t(d ? d[kFdType] : 255));
            testsupport::ChildReport("name", NameOf(2));
            Handle sub = FieldArraySubtable(TableEntryOf(1)->fieldArray, 2);
            testsupport::ChildReport("subtable fields", sub ? int64_t(FieldArrayCount(sub)) : int64_t(-1));
            testsupport::ChildReport("values", std::to_string(StoredLong(0, -1)) + "," + std::to_string(StoredLong(1, -1)));
            if (GotoRecord(0, 1)) {
                testsupport::ChildReport("empty", FirstSubrecord(TableState(1).image, 2) == nullptr);
                Handle line = sub ? NewRecordImage(sub) : nullptr;
                testsupport::ChildReport("appended", line && AppendSubrecord(TableState(1).image, 2, line));
                TableState(1).modified = 1;
                testsupport::ChildReport("saved", int64_t(SaveRecord(1, nullptr, false)));
            }
            UnloadRecord(1);
        },
        ProgramLayers());
    EXPECT_EQ(next.Int("type"), kFieldSubtable);
    EXPECT_EQ(next.Text("name"), "Lines");
    EXPECT_EQ(next.Int("subtable fields"), 0);
    EXPECT_EQ(next.Text("values"), "7,9");
    EXPECT_TRUE(next.Bool("empty")) << "the old text is no subrecord";
    EXPECT_TRUE(next.Bool("appended"));
    EXPECT_EQ(next.Int("saved"), 0);

    testsupport::ChildOutcome third = RunInNewProcess(
        [] {
            if (GotoRecord(0, 1))
                testsupport::ChildReport("subrecord", FirstSubrecord(TableState(1).image, 2) != nullptr);
            UnloadRecord(1);
            testsupport::ChildReport("values", std::to_string(StoredLong(0, -1)) + "," + std::to_string(StoredLong(1, -1)));
        },
        ProgramLayers());
    EXPECT_TRUE(third.Bool("subrecord"));
    EXPECT_EQ(third.Text("values"), "7,9");
}

// A table of 510 fields takes a 511th through the dialog, which then shows no field;
// opened again for a new field it shows none either, and the close box leaves the
// table's 511 fields, as the next process finds them.
TEST_F(FieldPropertiesTest, TheFiveHundredEleventhFieldIsTheLast)
{
    CreateMemoryMgr();
    InitPseudoResManager();
    const int16_t ref = PseudoOpenResFileByPath(resources.c_str());
    ASSERT_GT(ref, 0);
    {
        StructureEditBatch batch;
        for (int i = 4; i <= 510; ++i) {
            const std::string name = "L" + std::to_string(i);
            uint8_t pascal[32] = { uint8_t(name.size()) };
            std::memcpy(pascal + 1, name.data(), name.size());
            int16_t field = 0;
            ASSERT_EQ(0, CreateField(ref, 1, 0, pascal, kFieldLongValue, 0, 0, &field, kMaxRecordFields));
        }
    }
    PseudoUpdateResFile(ref);
    PseudoCloseResFile(ref, true);
    DisposePseudoResManager();
    testsupport::ChildOutcome run = RunInNewProcess(
        [&] {
            testsupport::ChildReport("before", int64_t(FieldArrayCount(TableEntryOf(1)->fieldArray)));
            DialogScript().Reset();
            Round({ { "fieldname", "Last" } }, "apply");
            CloseBox();
            OpenFieldProperties(1, -1, kFieldAlpha);
            const std::vector<DialogVariables>& rounds = DialogScript().FormRounds();
            testsupport::ChildReport("after", rounds.size() == 2 ? rounds[1].at("disabletout") : std::string());
            DialogScript().Reset();
            CloseBox();
            OpenFieldProperties(1, -1, kFieldAlpha);
            testsupport::ChildReport("again", DialogScript().FormRounds().empty() ? std::string()
                                                                                   : DialogScript().FormRounds()[0].at("disabletout"));
            // The engine refuses a 512th whatever asks.
            uint8_t d[66] = { 4, 'M', 'o', 'r', 'e' };
            d[kFdType] = kFieldLongValue;
            int16_t field = 0;
            testsupport::ChildReport("refused", int64_t(AddFieldToOpenTable(1, d, &field)));
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("before"), 510);
    EXPECT_EQ(run.Text("after"), "1") << "no field shown after the 511th";
    EXPECT_EQ(run.Text("again"), "1");
    EXPECT_EQ(run.Int("refused"), kErrBadField);
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            testsupport::ChildReport("fields", int64_t(FieldArrayCount(TableEntryOf(1)->fieldArray)));
            testsupport::ChildReport("last", NameOf(511));
        },
        ProgramLayers());
    EXPECT_EQ(next.Int("fields"), 511);
    EXPECT_EQ(next.Text("last"), "Last");
}

// A table of more than 999 records asks "NewIndex" before "indexed" is stored: refused,
// the box is unchecked again and nothing is queued; accepted, the index is built with
// the option value of the ratio chosen, and the next process finds every record
// through it.
TEST_F(FieldPropertiesTest, ALargeTablesIndexIsAskedForBuiltAndUsedByTheNextProcess)
{
    constexpr int32_t kRecords = 1200;
    testsupport::ChildOutcome first = RunInNewProcess(
        [&] {
            for (int32_t k = 0; k < kRecords; ++k) {
                int32_t v = (k * 7) % kRecords;
                ASSERT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
                ASSERT_TRUE(SetRecordFieldBytes(TableState(1).image, 1, &v, 4));
                TableState(1).modified = 1;
                ASSERT_EQ(0, SaveRecord(1, nullptr, false));
                UnloadRecord(1);
            }
            DialogScript().Reset();
            Round({ { "indexed", "1" } }, "apply");
            DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
            Round({ { "indexed", "1" } }, "oClose");
            DialogScript().Push(DialogScriptStep::Form("NewIndex", { { "vRatio", "60" } }, "bOK"));
            OpenFieldProperties(1, 1, kFieldAlpha);
            std::string asked;
            const std::vector<DialogVariables>& rounds = DialogScript().FormRounds();
            for (const DialogVariables& round : rounds)
                if (round.count("vFieldName"))
                    asked += round.at("vFieldName") + "/" + round.at("vRatio") + ";";
            testsupport::ChildReport("asked", asked);
            testsupport::ChildReport("unchecked", rounds.size() == 4 ? rounds[2].at("indexed") : std::string());
            testsupport::ChildReport("queued", int64_t(Indexing().queue.size()));
            testsupport::ChildReport("fill", Indexing().queue.empty() ? int64_t(-1) : int64_t(Indexing().queue.front().fill));
            for (int i = 0; i < 40000 && !(Indexing().queue.empty() && Indexing().process == 0); ++i)
                YieldProcess();
            testsupport::ChildReport("drained", Indexing().queue.empty());
        },
        ProgramLayers());
    EXPECT_EQ(first.Text("asked"), "[T]F/50;[T]F/50;") << "asked twice, with the remembered ratio";
    EXPECT_EQ(first.Text("unchecked"), "0") << "refused: the box unchecked again";
    EXPECT_EQ(first.Int("queued"), 1);
    EXPECT_EQ(first.Int("fill"), (60 * 100 - 3200) / 32);
    EXPECT_TRUE(first.Bool("drained"));

    testsupport::ChildOutcome next = RunInNewProcess(
        [&] {
            Handle fa = TableEntryOf(1)->fieldArray;
            testsupport::ChildReport("indexed", int64_t(Word(1, kFdFlags) & kFieldFlagIndexed));
            const int16_t index = FieldIndexNumber(fa, 1);
            testsupport::ChildReport("index", int64_t(index));
            int32_t found = 0;
            for (int32_t v = 0; index >= 1 && v < kRecords; ++v) {
                if (!EnterIndexAccess(index))
                    break;
                KeyValue key = NumberKey(kFieldLongValue, v);
                const int32_t record = FindIndexKey(key);
                LeaveIndexAccess();
                found += record >= 0 && StoredLong(record, -1) == v ? 1 : 0;
            }
            testsupport::ChildReport("found", int64_t(found));
        },
        ProgramLayers());
    EXPECT_NE(next.Int("indexed"), 0);
    EXPECT_GE(next.Int("index"), 1);
    EXPECT_EQ(next.Int("found"), kRecords) << "every record found through the new index";
}

} // namespace
