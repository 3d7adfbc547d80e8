// What a method reads and changes of the structure's presentation: display titles of
// tables and fields and their order, the relation modes of a field, and a field's
// properties, typed as text and run by the program's interpreter on a database it
// opened. Each case answers through vR and the first error it raised.
#include "tests/language/commands/StructureFixture.h"

#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "engine/records/Relations.h"
#include "forms/lists/ChoiceLists.h"
#include "language/runtime/DisplayTitles.h"
#include "language/runtime/VariableRefs.h"
#include "language/runtime/Variables.h"
#include "language/services/MethodCodeServices.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace dbrun;
using namespace structtest;

// Line: F long, C long related to One's ID, H long invisible. One: ID long, Name
// alpha. Unseen, an invisible table with a subtable field Parts (Qty long, Item alpha).
enum : int16_t { kLine = 1, kOne = 2 };
// Position is identity here: CreateTable numbers tables from 1 in this order, and fields likewise,
// so kLine, kOne and every literal number in the cases depend on it. Unseen is table 3, which
// makes 4 the first table number out of range. A spec with a name alone, such as F, is a long
// without flags.
const std::vector<TableDesc> kTables = {
    { "Line", true,
      { { "F" }, { "C", kFieldLongValue, 0, kFieldFlagIndexed }, { "H", kFieldLongValue, 0, kFieldFlagInvisible } } },
    { "One", true,
      { { "ID", kFieldLongValue, 0, kFieldFlagIndexed | kFieldFlagUnique }, { "Name", kFieldAlpha, 24, 0 } } },
    { "Unseen", false, { { "U" }, { "Parts", kFieldSubtable, 0, 0, { { "Qty" }, { "Item", kFieldAlpha, 10 } } } } },
};
// Line's field 2 (C) is the many side and One's field 1 (ID) the one side. It is the sole
// relation, so Line's F and One's Name serve as the fields without one.
const std::vector<RelationDesc> kRelations = { { kLine, 2, kOne, 1 } };

// One method and its expected answer. The cases of one list share a session, so arrays, variables,
// titles and relation modes left by one case are the starting point of the next; reordering them
// changes results.
struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::string result;
    // The first error raised, or the process's stop code when none was reported; 0 means the
    // method ran clean. A case can expect both an error and a result, because lines after the
    // failing one may still assign vR.
    int16_t error;
};

// Reads vR and then clears it, so a case that fails before assigning vR answers "" and not its
// predecessor's text. A vR that is not text also answers "", which is why the cases wrap numbers
// in String.
std::string Result()
{
    LanguageValueRecord v;
    GetProcessVariable(PString("vR"), v);
    std::string out;
    if (v.type == kLvText || v.type == kLvAlpha || v.type == kLvFixedString) {
        // A length-prefixed string: s[0] holds the count and the characters start at s[1], so 255
        // characters is the most an answer can hold.
        uint8_t s[256] = {};
        GetValueText(v, s);
        out.assign(reinterpret_cast<const char*>(s + 1), s[0]);
    }
    LanguageValueRecord undefined = MakeUndefined();
    SetProcessVariable(PString("vR"), undefined);
    return out;
}

class StructureInfoCommandsTest : public StructureFixture {
protected:
    // Builds the structure file first, since Run opens it, then plays all cases inside one run of
    // the program. The optional prepare changes the opened structure in memory for settings that
    // MakeTables cannot express.
    void RunCases(const std::vector<Case>& cases, const std::function<void()>& prepare = nullptr)
    {
        MakeTables(kTables, kRelations);
        Run(
            [&] {
                // Called once, before the first case, when the table entries exist; every case
                // then sees its changes.
                if (prepare)
                    prepare();
                for (const Case& c : cases) {
                    SCOPED_TRACE(c.what);
                    // Result must follow RunTyped, as it reads what the method just left in vR and
                    // resets it.
                    EXPECT_EQ(RunTyped(c.lines), c.error);
                    EXPECT_EQ(Result(), c.result);
                }
                ForgetDisplayTitles();
            },
            { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
    }
};

// Fills aT with titles and aN with the matching table numbers, the two arrays the joining loop
// walks.
const std::string kTableTitles = "GET TABLE TITLES(aT;aN)";
// The loop appends to vR, which Result leaves undefined after each case, so it has to start as an
// empty text.
const std::string kJoined = "vR:=\"\"";
// vR: each title and number of aT and aN, then OK.
const std::vector<std::string> kJoin = {
    "vI:=1", "While (vI<=Size of array(aT))", "vR:=vR+aT{vI}+String(aN{vI})+\",\"", "vI:=vI+1", "End while",
    "vR:=vR+String(OK)" };

// Takes its first list by value and returns the extended copy, so shared lists such as two stay
// unchanged. Calls nest to chain three parts: setup, command, then the joining loop.
std::vector<std::string> Then(std::vector<std::string> lines, const std::vector<std::string>& more)
{
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

TEST_F(StructureInfoCommandsTest, TitlesAreSetCheckedAndReadInTheirOrder)
{
    // Later cases reuse these arrays and overwrite single elements. The case with the invalid
    // title, for example, changes aS{2} alone and relies on aM still holding 2 and 1.
    const std::vector<std::string> two = { "ARRAY TEXT(aS;2)", "ARRAY LONG(aM;2)", "aS{1}:=\"Ones\"", "aM{1}:=2",
                                           "aS{2}:=\"Lines\"", "aM{2}:=1" };
    // Each entry reads as title, number, comma, with OK at the end: "Ones2,Lines1,1" is One as
    // Ones, Line as Lines, OK 1. In the cut title, 26 letters and 01234 make 31 characters and the
    // last 2 is the table number; Line follows under its own name because it was given no title.
    RunCases({
        { "the structure's names and order", Then({ kTableTitles, kJoined }, kJoin), "Line1,One2,1", 0 },
        { "titles in their order", Then(Then(two, { "SET TABLE TITLES(aS;aM)", kTableTitles, kJoined }), kJoin),
          "Ones2,Lines1,1", 0 },
        { "one invalid title changes no title",
          Then({ "aS{2}:=\"Bad+name\"", "SET TABLE TITLES(aS;aM)", kTableTitles, kJoined }, kJoin), "Ones2,Lines1,1",
          36 },
        { "a number out of range changes no title",
          Then({ "aS{2}:=\"Other\"", "aM{2}:=4", "SET TABLE TITLES(aS;aM)", kTableTitles, kJoined }, kJoin),
          "Ones2,Lines1,1", 53 },
        { "a numeric array of titles", { "ARRAY LONG(aX;1)", "SET TABLE TITLES(aX;aM)" }, "", 52 },
        { "a text array of numbers", { "ARRAY TEXT(aX2;1)", "SET TABLE TITLES(aS;aX2)" }, "", 53 },
        { "a title is cut to 31 characters",
          Then({ "ARRAY TEXT(aS;1)", "ARRAY LONG(aM;1)", "aS{1}:=\"Abcdefghijklmnopqrstuvwxyz0123456789\"", "aM{1}:=2",
                 "SET TABLE TITLES(aS;aM)", kTableTitles, kJoined },
               kJoin),
          "Abcdefghijklmnopqrstuvwxyz012342,Line1,1", 0 },
        { "no titles give the structure back",
          Then({ "ARRAY TEXT(aS;0)", "ARRAY LONG(aM;0)", "SET TABLE TITLES(aS;aM)", kTableTitles, kJoined }, kJoin),
          "Line1,One2,1", 0 },
        { "an invisible table is left out, with a title too",
          Then({ "ARRAY TEXT(aS;1)", "ARRAY LONG(aM;1)", "aS{1}:=\"Seen\"", "aM{1}:=3", "SET TABLE TITLES(aS;aM)",
                 kTableTitles, kJoined },
               kJoin),
          "Line1,One2,1", 0 },
        { "field titles leave the invisible field out",
          Then({ "ARRAY TEXT(aS;2)", "ARRAY LONG(aM;2)", "aS{1}:=\"Hidden\"", "aM{1}:=3", "aS{2}:=\"Code\"", "aM{2}:=2",
                 "SET FIELD TITLES([Line];aS;aM)", "GET FIELD TITLES([Line];aT;aN)", kJoined },
               kJoin),
          "Code2,F1,1", 0 },
        { "field titles of a field", { "SET FIELD TITLES([Line]F;aS;aM)" }, "", 6 },
        { "field titles of a table out of range", { "GET FIELD TITLES(4;aT;aN)" }, "", 53 },
    });
}

// Checks that titles set by a method reach the services used for method text, and that tables and
// fields without a custom title are reported as having none. Answers are gathered inside the run
// and compared after it.
TEST_F(StructureInfoCommandsTest, TheMethodCodeServicesNameTablesAndFieldsByTheirTitles)
{
    MakeTables(kTables, kRelations);
    std::string table, field;
    bool none = true, freeAfterError = false;
    Run(
        [&] {
            // The same two arrays serve both commands: first table 1 becomes Orders, then,
            // refilled, field 2 of table 1 becomes Customer.
            ASSERT_EQ(0, RunTyped({ "ARRAY TEXT(aS;1)", "ARRAY LONG(aM;1)", "aS{1}:=\"Orders\"", "aM{1}:=1",
                                    "SET TABLE TITLES(aS;aM)", "aS{1}:=\"Customer\"", "aM{1}:=2",
                                    "SET FIELD TITLES(1;aS;aM)" }));
            uint8_t s[256] = {};
            if (gMethodCodeServices.CustomTableTitle(1, s))
                table.assign(reinterpret_cast<const char*>(s + 1), s[0]);
            if (gMethodCodeServices.CustomFieldTitle(1, 2, s))
                field.assign(reinterpret_cast<const char*>(s + 1), s[0]);
            // Table 2 and field 1 of table 1 were given no title, so both calls must answer false.
            none = !gMethodCodeServices.CustomTableTitle(2, s) && !gMethodCodeServices.CustomFieldTitle(1, 1, s);
            // A refused change lets the registry go like an accepted one.
            RunTyped({ "aM{1}:=9", "SET TABLE TITLES(aS;aM)" });
            // The arrays survive from the first method, so setting aM{1} to 9, beyond the three
            // tables, is enough to get the change refused. An owner of 0 means no process holds
            // the titles any more.
            freeAfterError = TitlesOwner() == 0;
            ForgetDisplayTitles();
        },
        { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
    EXPECT_EQ(table, "Orders");
    EXPECT_EQ(field, "Customer");
    EXPECT_TRUE(none);
    EXPECT_TRUE(freeAfterError);
}

TEST_F(StructureInfoCommandsTest, RelationModesAreSetAndRead)
{
    const std::string get = "GET FIELD RELATION([Line]C;vO;vM)";
    // Three digits: vO, vM, then OK, so "311" is mode 3 one way, 1 the other, and OK 1.
    const std::string got = "vR:=String(vO)+String(vM)+String(OK)";
    // Modes accumulate over the list. After 3 and 0 are set, the 0 leaves its direction alone: the
    // plain read gives 3 and 1, the starred one 3 and 2. The case with 0 and 0 reads the relation
    // first, so OK is 1 beforehand and the final 0 must come from the setting.
    RunCases({
        { "the structure's settings", { get, got }, "111", 0 },
        { "the automatic state with the star", { "GET FIELD RELATION([Line]C;vO;vM;*)", got }, "221", 0 },
        { "one direction set", { "SET FIELD RELATION([Line]C;3;0)", get, got }, "311", 0 },
        { "now followed", { "GET FIELD RELATION([Line]C;vO;vM;*)", got }, "321", 0 },
        { "modes 0 and 0 change nothing and leave OK 0",
          { "GET FIELD RELATION([Line]C;vO;vM)", "SET FIELD RELATION([Line]C;0;0)", "vR:=String(OK)" }, "0", 0 },
        { "every relation of a table", { "SET FIELD RELATION([Line];3;3)", get, got }, "331", 0 },
        { "a mode out of range", { "SET FIELD RELATION([Line]C;4;1)", "vR:=String(OK)" }, "0", 48 },
        { "a field without relation", { "SET FIELD RELATION([Line]F;2;2)" }, "", 16 },
        { "reading a field without relation", { "GET FIELD RELATION([One]Name;vO;vM)" }, "", 16 },
    });
}

TEST_F(StructureInfoCommandsTest, FieldPropertiesComeFromTheDescriptor)
{
    // Type, slash, length, then indexed, unique and invisible as 0 or 1. "0/24000" is type 0,
    // length 24 and no flag; "9/0110" is type 9, length 0, indexed and unique.
    const std::string got = "vR:=String(vT)+\"/\"+String(vL)+String(Num(vI))+String(Num(vU))+String(Num(vH))";
    RunCases({
        { "an alpha field by its reference", { "GET FIELD PROPERTIES([One]Name;vT;vL;vI;vU;vH)", got }, "0/24000", 0 },
        { "an indexed unique field by numbers", { "GET FIELD PROPERTIES(2;1;vT;vL;vI;vU;vH)", got }, "9/0110", 0 },
        { "an invisible field by a pointer",
          { "vP:=Field(1;3)", "GET FIELD PROPERTIES(vP;vT;vL;vI;vU;vH)", got }, "9/0001", 0 },
        { "only the type", { "GET FIELD PROPERTIES([Line]C;vT)", "vR:=String(vT)" }, "9", 0 },
        { "a field out of range", { "GET FIELD PROPERTIES(1;4;vT)" }, "", 53 },
    });
}

// A table's invisible flag and the events its trigger runs on (here: deleting and
// loading for Line).
TEST_F(StructureInfoCommandsTest, TablePropertiesComeFromTheStructure)
{
    const std::string got = "vR:=String(Num(vV))+String(Num(vS))+String(Num(vD))+String(Num(vN))+String(Num(vL))";
    // The pointer case passes vV alone. vD is set to True beforehand and must stay so, while vS,
    // vN and vL keep the zeros of the case before, giving "00100".
    RunCases(
        {
            { "a table by its reference", { "GET TABLE PROPERTIES([Line];vV;vS;vD;vN;vL)", got }, "00101", 0 },
            { "an invisible table by its number", { "GET TABLE PROPERTIES(3;vV;vS;vD;vN;vL)", got }, "10000", 0 },
            { "by a pointer, only the invisible flag",
              { "vP:=Table(2)", "vD:=True", "GET TABLE PROPERTIES(vP;vV)", got }, "00100", 0 },
            { "a table out of range", { "GET TABLE PROPERTIES(4;vV)" }, "", 53 },
        },
        [] {
            // These two bytes switch on the events that come back in vD and vL, hence "00101" for
            // Line. Unseen's bytes are untouched, so its answer shows the invisible flag alone.
            storedbytes::Bytes(TableEntryOf(kLine)->fieldArray)[24 + 1] = 1;
            storedbytes::Bytes(TableEntryOf(kLine)->fieldArray)[24 + 3] = 1;
        });
}

// A field's choice list by its name in the structure's directory, and its entry flags:
// Line's F has the list "Colours" and is mandatory and display only; C's flag names
// a list the directory lacks; H is not modifiable and has a number but no flag.
TEST_F(StructureInfoCommandsTest, FieldEntryPropertiesNameTheAttachedChoiceList)
{
    // The last two digits run opposite to the stored flags: vD is 1 when the enterable flag is
    // off, vU is 1 when the modifiable flag is off. F, mandatory and modifiable but not enterable,
    // gives "110".
    const std::string got = "vR:=vN+\"/\"+String(Num(vM))+String(Num(vD))+String(Num(vU))";
    RunCases(
        {
            { "a field with a list", { "GET FIELD ENTRY PROPERTIES([Line]F;vN;vM;vD;vU)", got }, "Colours/110", 0 },
            { "a list the directory lacks", { "GET FIELD ENTRY PROPERTIES(1;2;vN;vM;vD;vU)", got }, "/000", 0 },
            { "a number without the flag, by a pointer",
              { "vP:=Field(1;3)", "GET FIELD ENTRY PROPERTIES(vP;vN;vM;vD;vU)", got }, "/001", 0 },
            { "only the name", { "vN:=\"x\"", "GET FIELD ENTRY PROPERTIES([One]Name;vN)", "vR:=\"<\"+vN+\">\"" },
              "<>", 0 },
            { "a table", { "GET FIELD ENTRY PROPERTIES([One];vN)" }, "", 2 },
        },
        [] {
            ChoiceList list;
            int16_t number = 0;
            // The list's number is assigned here, and the descriptors below refer to the list by
            // it, so the record has to exist first.
            ASSERT_GT(AddChoiceListRecord(list, PString("Colours"), &number), 0);
            Handle fa = TableEntryOf(kLine)->fieldArray;
            // Bits in neither mask keep their value, so C stays indexed. The off mask is applied
            // last and wins over the on mask.
            auto set = [&](int16_t field, int16_t choice, uint16_t on, uint16_t off) {
                uint8_t* d = FieldDescriptorAt(fa, field);
                storedbytes::Put<int16_t>(d + kFdChoiceList, choice);
                storedbytes::Put<uint16_t>(d + kFdFlags, uint16_t((storedbytes::Get<uint16_t>(d + kFdFlags) | on) & ~off));
            };
            const uint16_t entry = kFieldFlagModifiable | kFieldFlagEnterable;
            set(1, number, kFieldFlagChoiceList | kFieldFlagMandatoryEntry | kFieldFlagModifiable, kFieldFlagEnterable);
            set(2, int16_t(number + 40), kFieldFlagChoiceList | entry, 0);
            set(3, number, kFieldFlagEnterable, kFieldFlagModifiable);
            // One's Name gets both entry flags but no choice list flag, so its list name must come
            // back empty, replacing the "x" put in vN.
            uint8_t* name = FieldDescriptorAt(TableEntryOf(kOne)->fieldArray, 2);
            storedbytes::Put<uint16_t>(name + kFdFlags, uint16_t(storedbytes::Get<uint16_t>(name + kFdFlags) | entry));
        });
}

TEST_F(StructureInfoCommandsTest, SubfieldsAreNamedByNumbersAndByPointers)
{
    // Table 3 is invisible yet still answers by number. Two numbers name the field itself, Parts,
    // and a third picks a subfield; Parts has two, so 3 is the first out of range.
    RunCases({
        { "by numbers", { "vR:=Field name(3;2;1)+\",\"+Field name(3;2;2)+\",\"+Field name(3;2)" }, "Qty,Item,Parts", 0 },
        { "by a pointer", { "vP:=Field(3;2;2)", "vR:=Field name(vP)" }, "Item", 0 },
        { "a subfield out of range", { "vR:=Field name(3;2;3)" }, "", 53 },
    });
}

} // namespace
