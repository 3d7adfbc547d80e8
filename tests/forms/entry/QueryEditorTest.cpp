// The query editor's lines on a database the program opened, with the program's own
// string lists: the buttons that add, insert, delete and clear lines, the field,
// comparison and connector chosen, Return in the value entry, the accept buttons, the
// web variant's rows, and an edited query run through the query road.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "engine/database/CurrentSelections.h"
#include "forms/entry/QueryEditor.h"
#include "forms/lists/ChoiceLists.h"
#include "tests/forms/lists/ChoiceListTemplates.h"
#include "host/DialogProvider.h"
#include "language/runtime/LanguageProcess.h"
#include "language/services/QueryServices.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

// Each test calls MakeTables before RunWithLanguage: the structure file has to be complete,
// subtable included, before the engine is started on it. What a test needs from the open database
// happens inside the body it hands over.
class QueryEditorTest : public DatabaseRunFixture {
protected:
    // F long, A alpha, B boolean, D date, R real, Lines { Q long }.
    void MakeTables()
    {
        // Fields are numbered from 1 in the order listed, so F is 1, A 2, B 3, D 4 and R 5. The
        // tests pass these bare numbers, so a field put in the middle of the list would shift them
        // all.
        MakeStructure({ { "F", kFieldLongValue, 0, kFieldFlagIndexed },
                        { "A", kFieldAlpha, 20, 0 },
                        { "B", kFieldBooleanValue, 0, 0 },
                        { "D", kFieldDateValue, 0, 0 },
                        { "R", kFieldRealValue, 0, 0 } });
        // The subtable is written straight into the structure file, outside any run of the engine.
        // The memory manager and the resource manager must be up before the file is opened, and
        // the file is closed before its manager is disposed of.
        CreateMemoryMgr();
        InitPseudoResManager();
        int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        int16_t n = 0;
        // Names carry their length in the first byte and have no terminating zero: 5 and then the
        // five letters of Lines.
        const uint8_t lines[] = { 5, 'L', 'i', 'n', 'e', 's' }, q[] = { 1, 'Q' };
        // The third argument says where the field goes: 0 puts Lines on the table itself, and the
        // new number comes back in n. It is 6 because five fields are there already; the next call
        // passes that 6 to put Q inside the subtable.
        ASSERT_EQ(0, CreateField(ref, 1, 0, lines, kFieldSubtable, 0, 0, &n));
        ASSERT_EQ(6, n);
        ASSERT_EQ(0, CreateField(ref, 1, 6, q, kFieldLongValue, 0, 0, &n));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
    // The engine core starts before the language runtime. A failing ASSERT inside the body returns
    // only from that lambda, so the record is still unloaded and the cache flush still requested
    // before the stop functions run, and the test then goes on after this call.
    void RunWithLanguage(std::function<void()> body)
    {
        Run(
            [&] {
                body();
                UnloadRecord(1);
                RequestCacheFlush(false);
            },
            { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
        // The services are global, and one test installs its own RunQueryEditor in them. Resetting
        // them here keeps that editor from being called by the queries of a later test.
        gQueryServices = QueryServices {};
    }
};

// The context keeps a pointer to the caller's lines, so the caller must outlive it. The tests
// therefore declare the caller first and the context after it.
QueryEditorContext Opening(CallerQueryLines& caller)
{
    QueryEditorContext context;
    context.table = 1;
    context.caller = &caller;
    BeginQueryLines(context);
    return context;
}

// One line typed: field, comparison, value.
void Type(QueryEditorContext& c, QueryEditorView& v, int16_t field, uint8_t comparison, const std::string& value)
{
    // The field comes first because choosing it decides the value's type and rewrites rechval.
    // Text put into the view before this call would be converted or lost; put in afterwards, it is
    // stored as a value of the new field's type.
    OnFieldChosen(c, v, 1, field, QueryPathEntry {});
    OnComparisonChosen(c, v, comparison);
    v.rechval = value;
    StoreEditedValue(c, v, true);
}

TEST_F(QueryEditorTest, TheButtonsAddInsertDeleteAndClearLines)
{
    MakeTables();
    RunWithLanguage([&] {
        CallerQueryLines caller;
        QueryEditorContext c = Opening(caller);
        QueryEditorView v;
        RefreshQueryLineList(c, v);
        ShowQueryLine(c, v, 1);
        // The buttons are computed on request, not by the calls that change a line, so the test
        // calls this again before each look at okEnabled and ok2Enabled. The last argument set to
        // true turns off okEnabled alone, as the second call on the same line shows.
        UpdateQueryButtons(c, v, false);
        EXPECT_FALSE(v.okEnabled || v.ok2Enabled) << "an empty first line accepts nothing";

        Type(c, v, 1, kQueryGreaterOrEqual, "10");
        UpdateQueryButtons(c, v, false);
        EXPECT_TRUE(v.okEnabled && v.ok2Enabled);
        UpdateQueryButtons(c, v, true);
        EXPECT_TRUE(!v.okEnabled && v.ok2Enabled) << "only a search within the selection";
        // The four columns run in parallel: element i of each belongs to line i + 1. A field is
        // shown with its table in brackets, and the first line has an empty connector text because
        // nothing stands before it.
        EXPECT_EQ(v.sfields, (std::vector<std::string> { "[T]F" }));
        EXPECT_EQ(v.scomp, (std::vector<std::string> { "is greater than or equal to" })) << "'STR#' 37 as shipped";
        EXPECT_EQ(v.slogic, (std::vector<std::string> { "" }));
        EXPECT_EQ(v.sval, (std::vector<std::string> { "10" }));

        // Return on the last line adds one (connector and); on another line it moves on.
        ReturnInValueEntry(c, v);
        EXPECT_EQ(c.LineCount(), 2);
        EXPECT_EQ(v.selected, 2);
        EXPECT_EQ(v.slogic[1], "And") << "'STR#' 38 as shipped";
        // Typing goes to the line being shown, and AddQueryLine shows the line it adds. After
        // these three calls the lines are F >= 10, A = x and F < 20.
        Type(c, v, 2, kQueryEqual, "x");
        AddQueryLine(c, v);
        Type(c, v, 1, kQueryLess, "20");
        ShowQueryLine(c, v, 1);
        ReturnInValueEntry(c, v);
        EXPECT_EQ(v.selected, 2);
        EXPECT_EQ(c.LineCount(), 3);

        // Inserting before line 2 of three shows line 3.
        InsertQueryLine(c, v);
        EXPECT_EQ(c.LineCount(), 4);
        // The selection stays with the line that was shown, not with its place: A = x moves from
        // place 2 to place 3, and the new empty line takes place 2.
        EXPECT_EQ(v.selected, 3);
        EXPECT_EQ(v.sfields, (std::vector<std::string> { "[T]F", "", "[T]A", "[T]F" }));
        EXPECT_EQ(v.sval[2], "x");

        // The inserted empty line is removed again. Place 2 still exists afterwards and now holds
        // A = x, so the selected number does not change, unlike the deletion of the last line
        // below.
        ShowQueryLine(c, v, 2);
        DeleteQueryLine(c, v);
        EXPECT_EQ(v.sfields, (std::vector<std::string> { "[T]F", "[T]A", "[T]F" }));
        EXPECT_EQ(v.selected, 2);
        ShowQueryLine(c, v, 3);
        DeleteQueryLine(c, v);
        EXPECT_EQ(v.selected, 2) << "the last line went: the new last one is shown";

        ClearQueryLines(c, v);
        ASSERT_EQ(c.LineCount(), 1) << "exactly one empty line";
        // Clearing leaves the same state as opening the editor without lines: field 0, the
        // connector of a first line, and both accept buttons off.
        EXPECT_EQ(c.lines.lines[0].field, 0);
        EXPECT_EQ(c.lines.lines[0].connector, kQueryFirst);
        UpdateQueryButtons(c, v, false);
        EXPECT_FALSE(v.okEnabled || v.ok2Enabled);
        EndQueryLines(c);
        // The count comes back negative. Here it is -1 with the one empty line left; in
        // AnEditedQueryRunsThroughTheQueryRoad it is -2 for the two lines.
        EXPECT_EQ(caller.count, -1);
    });
}

// All choices here act on the same single line, so each step starts from the type and value the
// step before left behind. Reordering them changes what is converted.
TEST_F(QueryEditorTest, FieldsChosenRetypeTheValueAndSubtableFieldsTakeAPath)
{
    MakeTables();
    RunWithLanguage([&] {
        CallerQueryLines caller;
        QueryEditorContext c = Opening(caller);
        QueryEditorView v;
        RefreshQueryLineList(c, v);
        ShowQueryLine(c, v, 1);
        Type(c, v, 1, kQueryEqual, "12");
        // Only the field changes and no text is typed again, so the stored long itself has to be
        // converted. The real 12 is then shown as 12, without a fraction.
        OnFieldChosen(c, v, 1, 5, QueryPathEntry {});
        EXPECT_EQ(c.lines.lines[0].type, kLvReal) << "a long 12 on a real field";
        EXPECT_EQ(v.rechval, "12");
        Type(c, v, 4, kQueryEqual, "01/02/2000");
        ASSERT_EQ(c.lines.lines[0].type, kLvDate);
        OnFieldChosen(c, v, 1, 2, QueryPathEntry {});
        EXPECT_EQ(v.rechval, "") << "a date on an alpha field becomes empty";

        // The subtable field itself changes nothing; a field inside it is negated with a path.
        OnFieldChosen(c, v, 1, 6, QueryPathEntry {});
        // The number 6 with an empty path is turned down, so the line still holds the alpha field
        // 2 chosen just before.
        EXPECT_EQ(c.lines.lines[0].field, 2);
        // The path has one level and names field 1 inside the subtable, which is Q. The line then
        // stores -6, and the path is kept at the same index in paths as the line has in lines. The
        // list shows both names joined by an apostrophe.
        OnFieldChosen(c, v, 1, 6, QueryPathEntry { 1, { 1 } });
        EXPECT_EQ(c.lines.lines[0].field, -6);
        EXPECT_EQ(c.lines.paths[0].levels, 1);
        EXPECT_EQ(c.lines.paths[0].fields[0], 1);
        EXPECT_EQ(v.sfields[0], "[T]Lines'Q");
        OnFieldChosen(c, v, 1, 0, QueryPathEntry {});
        EXPECT_EQ(c.lines.lines[0].field, -6) << "no field: nothing";

        // A boolean field takes the radio buttons.
        OnFieldChosen(c, v, 1, 3, QueryPathEntry {});
        EXPECT_TRUE(c.booleanEntryShown);
        // For a boolean the value comes from the radio button variable instead of rechval. The
        // payload is raw bytes, of which a boolean uses two, so it is copied out rather than read
        // through a cast pointer.
        v.xboolrechval1 = 1;
        StoreEditedValue(c, v, true);
        EXPECT_EQ(c.lines.lines[0].type, kLvBoolean);
        int16_t b = 0;
        std::memcpy(&b, c.lines.lines[0].payload, 2);
        EXPECT_EQ(b, 1);
        OnConnectorChosen(c, v, 2);
        EXPECT_EQ(c.lines.lines[0].connector, kQueryOr);
    });
}

// The value entry a field gets: its choice list's items (cut at 35 characters) when it
// has a list that can be read, else the text entry; a boolean keeps its check box.
TEST_F(QueryEditorTest, AFieldWithAChoiceListOffersItsItemsAsTheValueEntry)
{
    MakeTables();
    LoadChoiceListTemplates();
    RunWithLanguage([&] {
        // The second item is 40 characters long on purpose: it has to come back as 35, while the
        // short one comes back whole.
        ChoiceList list;
        for (const std::string& t : { std::string("red"), std::string(40, 'x') }) {
            ChoiceItem item;
            item.text = t;
            list.items.push_back(item);
        }
        int16_t number = 0;
        ASSERT_GT(AddChoiceListRecord(list, PString("Colours"), &number), 0);
        // The list is attached by changing the field descriptors of the open structure in memory,
        // which is why it is done inside the run and not in MakeTables.
        Handle fa = TableEntryOf(1)->fieldArray;
        auto attach = [&](int16_t field, int16_t choice, bool flag) {
            uint8_t* d = FieldDescriptorAt(fa, field);
            storedbytes::Put<int16_t>(d + kFdChoiceList, choice);
            // The flags are read first and only the choice list bit is changed, so other bits,
            // such as the index flag of field 1, survive. The list's number is written whether or
            // not the flag is set, which lets a case have the one without the other.
            const uint16_t flags = storedbytes::Get<uint16_t>(d + kFdFlags);
            storedbytes::Put<uint16_t>(d + kFdFlags, flag ? uint16_t(flags | kFieldFlagChoiceList)
                                                          : uint16_t(flags & ~kFieldFlagChoiceList));
        };
        // The number of the added list is known only at run time, so the table of cases writes 0
        // for it and the loop puts in the real number.
        struct Case {
            const char* name;
            int16_t field;
            int16_t list; // 0: this test's list
            bool flag;
            bool choice, boolean;
        };
        const Case cases[] = {
            { "an alpha field with the list", 2, 0, true, true, false },
            { "a long field with the list", 1, 0, true, true, false },
            { "the list's number without the flag", 2, 0, false, false, false },
            { "a list the structure lacks", 2, 900, true, false, false },
            { "a boolean keeps its check box", 3, 0, true, false, true },
        };
        for (const Case& k : cases) {
            SCOPED_TRACE(k.name);
            attach(k.field, k.list == 0 ? number : k.list, k.flag);
            // Each case opens a new caller, context and view, so that the choices and the entry
            // kind of the case before cannot show through.
            CallerQueryLines caller;
            QueryEditorContext c = Opening(caller);
            QueryEditorView v;
            RefreshQueryLineList(c, v);
            ShowQueryLine(c, v, 1);
            OnFieldChosen(c, v, 1, k.field, QueryPathEntry {});
            EXPECT_EQ(c.choiceEntryShown, k.choice);
            EXPECT_EQ(c.booleanEntryShown, k.boolean);
            if (k.choice)
                EXPECT_EQ(v.enumrechval, (std::vector<std::string> { "red", std::string(35, 'x') }));
            else
                EXPECT_TRUE(v.enumrechval.empty());
            // Takes the list off the field again, with number -1 and the flag cleared, so that no
            // case leaves a list behind in the structure.
            attach(k.field, -1, false);
        }
    });
}

// The field list's rows: the table's fields, a subtable's own fields in its place with
// their path (the subtable itself is no row); an unknown table offers nothing.
TEST_F(QueryEditorTest, TheFieldListOffersTheFieldsAndTheSubtablesFields)
{
    MakeTables();
    // The rows are built while the database is open but compared after the run, so they are kept
    // in vectors declared outside the body.
    std::vector<std::string> own, every, unknown;
    RunWithLanguage([&] {
        own = QueryFieldChoices(1);
        every = QueryFieldChoices(1, 3);
        unknown = QueryFieldChoices(9);
    });
    const std::vector<std::string> rows { "[T]F", "[T]A", "[T]B", "[T]D", "[T]R", "[T]Lines'Q" };
    EXPECT_EQ(own, rows);
    EXPECT_EQ(every, rows) << "the structure's one table";
    EXPECT_TRUE(unknown.empty());
}

TEST_F(QueryEditorTest, WebRowsWithoutAFieldOrAComparisonAreDropped)
{
    MakeTables();
    RunWithLanguage([&] {
        // Element 0 is the number 0, the choice of no field, which puts field 1 at popup element
        // 2. The subtable 6 is left out, so a web row cannot name it.
        const std::vector<int16_t> fields = WebQueryFields(1);
        EXPECT_EQ(fields, (std::vector<int16_t> { 0, 1, 2, 3, 4, 5 })) << "no subtable";
        // Element 2 of the comparison popup is comparison 1; of the connector popup, connector 1.
        const std::vector<WebQueryRow> rows = {
            { 2, 5, 1, "10" },  // F >= 10
            { 1, 2, 2, "x" },   // no field
            { 3, 1, 3, "y" },   // no comparison
            { 3, 2, 3, "abc" }, // or A = abc
            { 1, 1, 1, "" },
            { 2, 6, 2, "99" },  // and F < 99
        };
        // A row gives the popup elements, counted from 1, for field, comparison and connector,
        // then the text. In { 3, 2, 3, "abc" } element 3 of the fields is field 2, A; comparison
        // element 2 is 1, equal; connector element 3 is 2, or. An element 1 in field or comparison
        // means nothing was chosen.
        QueryLineSet set = LinesFromWebRows(1, fields, rows);
        // Of the six rows the first, fourth and sixth remain, and they close up to indexes 0, 1
        // and 2. Each keeps its own connector.
        ASSERT_EQ(set.lines.size(), 3u);
        EXPECT_EQ(set.lines[0].field, 1);
        EXPECT_EQ(set.lines[0].comparison, kQueryGreaterOrEqual);
        EXPECT_EQ(set.lines[1].field, 2);
        EXPECT_EQ(set.lines[1].connector, kQueryOr);
        EXPECT_EQ(QueryValueToText(set.lines[1]), "abc");
        EXPECT_EQ(set.lines[2].comparison, kQueryLess);
        EXPECT_EQ(set.lines[2].connector, kQueryAnd);
    });
}

// The editor as the query road runs it: the lines of the last query shown, one line
// typed after them, accepted within the selection.
bool EditingEditor(QueryEditorContext& c)
{
    // This runs in the middle of RunQuery and returns a bool, so it cannot use ASSERT. A list that
    // is not the single line of the last query is told by returning false.
    QueryEditorView v;
    RefreshQueryLineList(c, v);
    ShowQueryLine(c, v, 1);
    if (v.sfields != std::vector<std::string> { "[T]F" })
        return false;
    AddQueryLine(c, v);
    OnConnectorChosen(c, v, kQueryAnd);
    Type(c, v, 1, kQueryLessOrEqual, "30");
    UpdateQueryButtons(c, v, false);
    // The return value says only whether the query is accepted. The choice to search within the
    // selection goes through this shared state of the query road, so it has to be set before
    // returning.
    ProcessQueryRoad().searchInSelection = true; // bOK2
    return v.ok2Enabled;
}

TEST_F(QueryEditorTest, AnEditedQueryRunsThroughTheQueryRoad)
{
    MakeTables();
    RunWithLanguage([&] {
        // Four records get F = 10, 20, 30 and 40. Records are numbered from 0, so 10 is record 0
        // and F > 10 selects 1, 2 and 3.
        for (int32_t f : { 10, 20, 30, 40 }) {
            ASSERT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
            ASSERT_TRUE(SetRecordFieldBytes(TableState(1).image, 1, &f, 4));
            // The value is written directly into the record's image, and the record is marked as
            // modified by hand before it is saved.
            TableState(1).modified = 1;
            ASSERT_EQ(0, SaveRecord(1, nullptr, false));
            UnloadRecord(1);
        }
        // This is a reference to the table's own query lines, not a copy, so the later checks see
        // what RunQuery does to them. Lines and paths are resized together because they are
        // matched by index.
        CallerQueryLines& caller = TableQueryLines(1);
        caller.set.lines.resize(1);
        caller.set.paths.resize(1);
        caller.set.lines[0].field = 1;
        caller.set.lines[0].comparison = kQueryGreater;
        SetQueryLineValue(caller.set.lines[0], MakeLong(10));
        caller.count = 1;
        ASSERT_EQ(QueryRoadResult::Ran, RunQuery(1, false, caller, false, 0));
        EXPECT_EQ(SelectionRecords(1), (std::vector<int32_t> { 1, 2, 3 }));
        // The first run had no editor installed and took the line as given. With this one, F <= 30
        // is added and searched within records 1, 2 and 3; 40 drops out and records 1 and 2
        // remain.
        gQueryServices.RunQueryEditor = EditingEditor;
        ASSERT_EQ(QueryRoadResult::Ran, RunQuery(1, false, caller, false, 0));
        EXPECT_EQ(SelectionRecords(1), (std::vector<int32_t> { 1, 2 }));
        EXPECT_EQ(caller.count, -2);
    });
}

// bsave and bload as the user goes: the put-file dialog names the file, the next run
// of the program loads it through the get-file dialog and shows its lines; a
// cancelled dialog does nothing, a damaged file is told and loads as an empty query.
TEST_F(QueryEditorTest, SavedLinesLoadBackInTheNextRun)
{
    MakeTables();
    const std::string path = (home.path() / "big.qry").string();
    const std::string damaged = (home.path() / "damaged.qry").string();
    std::string lastName;
    std::string prompt;
    RunWithLanguage([&] {
        CallerQueryLines caller;
        QueryEditorContext c = Opening(caller);
        QueryEditorView v;
        RefreshQueryLineList(c, v);
        ShowQueryLine(c, v, 1);
        Type(c, v, 1, kQueryGreater, "10");
        AddQueryLine(c, v);
        OnConnectorChosen(c, v, kQueryOr);
        Type(c, v, 5, kQueryLess, "0.1");
        // Steps pushed here answer the dialogs in order, so no window needs a user. The cancelled
        // save comes first, while the file does not exist yet, so that its absence shows nothing
        // was written.
        DialogScript().Reset();
        DialogScript().Push(DialogScriptStep::Cancel(DialogKind::SaveFile));
        EXPECT_FALSE(SaveQueryLinesAs(c, v, lastName));
        EXPECT_FALSE(std::filesystem::exists(path));
        DialogScript().Push(DialogScriptStep::Save(path));
        EXPECT_TRUE(SaveQueryLinesAs(c, v, lastName));
        prompt = DialogScript().LastFileRequest().title;
        DialogScript().Reset();
    });
    EXPECT_EQ(lastName, "big.qry") << "proposed at the next save";
    EXPECT_EQ(prompt, "Save the formula as:") << "item 1 of 'STR#' 31 as shipped";
    {
        // The string is built with an explicit length because its first byte is zero and would
        // otherwise end it. The enclosing block closes the stream, so the bytes are on disk before
        // the new process reads them.
        std::ofstream out(damaged, std::ios::binary);
        out << std::string("\x00\x05", 2) << "short";
    }
    // The child's results come back as named reports, which are read from the outcome afterwards.
    // The checks therefore stand after the call and not inside the body.
    testsupport::ChildOutcome out = RunInNewProcess(
        [&] {
            CallerQueryLines caller;
            QueryEditorContext c;
            c.table = 1;
            c.caller = &caller;
            BeginQueryLines(c);
            QueryEditorView v;
            DialogScript().Reset();
            DialogScript().Push(DialogScriptStep::Open({ path }));
            testsupport::ChildReport("loaded", LoadQueryLinesFrom(c, v));
            // Each line is written as connector, field, comparison and value, ended by a
            // semicolon. The first line's connector is empty, so the expected text starts with a
            // space.
            std::string shown;
            for (size_t i = 0; i < v.sfields.size(); ++i)
                shown += v.slogic[i] + " " + v.sfields[i] + " " + v.scomp[i] + " " + v.sval[i] + ";";
            testsupport::ChildReport("shown", shown);
            testsupport::ChildReport("selected", v.selected);
            // The damaged file is loaded into the context that still holds the two good lines. A
            // count of 0 afterwards shows that they were dropped, not kept.
            DialogScript().Push(DialogScriptStep::Open({ damaged }));
            testsupport::ChildReport("damaged", LoadQueryLinesFrom(c, v));
            testsupport::ChildReport("after", c.LineCount());
            // The file's name may stand in the alert's text or in one of its form variables, so
            // both are joined before the message and the name are looked for.
            std::string told = DialogScript().LastAlertRequest().text;
            for (const auto& [name, value] : DialogScript().LastFormVariables())
                told += " " + value;
            testsupport::ChildReport("told", told);
            DialogScript().Reset();
        },
        { { StartEngineCore, nullptr }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
    EXPECT_TRUE(out.Bool("loaded"));
    EXPECT_EQ(out.Text("shown"), " [T]F is greater than 10;Or [T]R is less than 0.1;");
    EXPECT_EQ(out.Int("selected"), 1);
    EXPECT_FALSE(out.Bool("damaged"));
    EXPECT_EQ(out.Int("after"), 0) << "a damaged file loads as an empty query";
    EXPECT_NE(out.Text("told").find("The file could not be read."), std::string::npos) << out.Text("told");
    EXPECT_NE(out.Text("told").find("damaged.qry"), std::string::npos) << "the file named";
}

// Query by form: the first characters of a typed text choose the comparison; an empty
// text gives no line; a boolean gives "=" its value; every line is joined by and.
TEST_F(QueryEditorTest, QueryByFormTextsChooseTheirComparisonByTheirPrefix)
{
    MakeTables();
    struct Case {
        int16_t field;
        int16_t boolean;
        const char* typed;
        bool line;
        uint8_t comparison;
        int32_t value; // the long (field 1) or the boolean (field 3)
        uint8_t connector;
    };
    // The two-character signs have to be tried before the one-character ones: ">=100" must give >=
    // with 100, not > with "=100". A text without a sign means equal. In the boolean field 1 is
    // true, 2 is false and 0 is no choice.
    const Case cases[] = {
        { 1, 0, ">=100", true, kQueryGreaterOrEqual, 100, kQueryAnd },
        { 1, 0, "100", true, kQueryEqual, 100, kQueryAnd },
        { 1, 0, "#100", true, kQueryNotEqual, 100, kQueryAnd },
        { 1, 0, "<=5", true, kQueryLessOrEqual, 5, kQueryAnd },
        { 1, 0, "<5", true, kQueryLess, 5, kQueryAnd },
        { 1, 0, "=5", true, kQueryEqual, 5, kQueryAnd },
        { 1, 0, ">5", true, kQueryGreater, 5, kQueryAnd },
        { 1, 0, "", false, 0, 0, 0 },
        { 3, 1, "", true, kQueryEqual, 1, kQueryFirst },
        { 3, 2, "", true, kQueryEqual, 0, kQueryFirst },
        { 3, 0, "", false, 0, 0, 0 },
    };
    RunWithLanguage([&] {
        for (const Case& c : cases) {
            const QueryLineSet set = LinesFromQueryByForm(1, { QueryFormEntry { c.field, c.boolean, c.typed } });
            ASSERT_EQ(set.lines.size(), c.line ? 1u : 0u) << c.typed;
            // Each line needs a path at the same index, even where the field is not in a subtable,
            // so the two vectors must stay equally long.
            ASSERT_EQ(set.paths.size(), set.lines.size());
            if (!c.line)
                continue;
            const QueryLine& l = set.lines[0];
            EXPECT_EQ(l.field, c.field) << c.typed;
            EXPECT_EQ(l.table, 0);
            EXPECT_EQ(l.comparison, c.comparison) << c.typed;
            EXPECT_EQ(l.connector, c.connector) << c.typed;
            int32_t v = 0;
            // The payload's width follows the type: two bytes for a boolean, four for a long. Both
            // are brought to one 32-bit number so that a single expected value serves every case.
            if (c.field == 3) {
                int16_t b = -1;
                std::memcpy(&b, l.payload, 2);
                v = b;
            } else {
                std::memcpy(&v, l.payload, 4);
            }
            EXPECT_EQ(v, c.value) << c.typed;
        }
        // Two fields are joined by and; a field left empty gives nothing.
        const QueryLineSet two = LinesFromQueryByForm(
            1, { QueryFormEntry { 1, 0, ">=10" }, QueryFormEntry { 2, 0, "" }, QueryFormEntry { 2, 0, "ab" } });
        // The empty entry in the middle takes no place, so A = ab is at index 1, directly after F
        // >= 10.
        ASSERT_EQ(two.lines.size(), 2u);
        EXPECT_EQ(two.lines[1].field, 2);
        EXPECT_EQ(two.lines[1].connector, kQueryAnd);
        EXPECT_EQ(QueryValueToText(two.lines[1]), "ab");
    });
}

} // namespace
