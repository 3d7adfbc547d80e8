// Imports and exports run by format without the editor, as the language's commands run
// them: the columns of the table's current input and output forms, OK and DOCUMENT,
// the alert of an empty selection and the document that cannot be made.
#include "tests/data/io/XmlFormatFixture.h"

#include "app/DialogArrays.h"
#include "data/io/DirectImportExport.h"
#include "host/DialogProvider.h"
#include "net/services/ImportExportServices.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/services/EngineServices.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/FormRef.h"
#include "forms/services/FormRuntimeServices.h"
#include "language/runtime/LanguageProcess.h"
#include "language/services/InterpreterServices.h"
#include "framework/services/StorageServices.h"
#include "language/runtime/VariableRefs.h"
#include "language/runtime/Variables.h"
#include "language/services/InterpreterServices.h"
#include "support/resources/FormResources.h"
#include "support/services/FormEditorServices.h"

#include <filesystem>

namespace {

using namespace iotest;
namespace fs = std::filesystem;

// Runs exports and imports against a form that exists in memory alone, then checks the file, the
// records, OK and DOCUMENT. UseForm puts the wanted objects in gObjects and points the table's
// input and output forms at a one-entry list. When the form is read, the hooks placed by SetUp
// answer for its resource and build a fresh record from gObjects, so the globals must be filled
// before the run under test. The later tests drive the same work through the import and export
// editor with scripted dialog rounds. Service tables and globals outlive a test, so whatever a
// test replaces has to be put back, by TearDown or by the test itself.
constexpr int16_t kFormId = 5;

// A form whose first page holds these objects: a field number, or a variable name
// (an enterable variable area).
struct Object {
    // Zero means the object is a variable; any other number makes it a field, and the variable
    // name is then ignored.
    int16_t field = 0;
    std::string variable;
};
// Read anew each time a form record is built, so a change here shows at the next read of the form,
// not in records already made.
std::vector<Object> gObjects;
// The events the form runs methods for.
uint64_t gFormEvents = 0;
// The forms read so far.
int gFormsRead = 0;

// Builds one object of the form in a zeroed block, so every property not set here reads as zero.
// The caller takes the handle and links it into a page.
Handle MakeObjectRecord(const Object& o)
{
    using namespace formrec;
    Handle h = TbHandleNewZeroed(400);
    SetByte(h, kKindOffset, o.field ? kKindField : kKindActive);
    if (o.field) {
        SetWord(h, kFieldNumberOffset, o.field); // table 0: the form's own
    } else {
        // A Pascal string: "vNote" becomes the length byte 5 and then its five letters. The name
        // must fit the 31 bytes after the length, as the copy does not check it.
        uint8_t name[32] = { uint8_t(o.variable.size()) };
        std::memcpy(name + 1, o.variable.data(), o.variable.size());
        SetName(h, kActiveVariableOffset, name);
    }
    return h;
}

// Builds a form of one page from gObjects and returns a new handle at each call. Both form readers
// of these tests end here, which is why the count of reads is kept here too.
Handle MakeFormRecord()
{
    using namespace formrec;
    // The block is made large enough for the writes to the page table even where kFormRecordSize
    // alone would end before them.
    Handle form = TbHandleNewZeroed(std::max<int32_t>(kFormRecordSize, kFormPageTableOffset + 8 * 2 + 2));
    SetByte(form, kKindOffset, kKindForm);
    SetWord(form, kFormPageCountOffset, 1);
    // The events are copied at this moment, so a test has to set gFormEvents before the form is
    // read.
    SetEvents(form, kFormEventsOffset, gFormEvents);
    ++gFormsRead;
    Handle previous = nullptr;
    // The first object becomes the head of page 1 and each later one is hung on the one before it,
    // so the chain keeps the order of gObjects. With no objects the page keeps its zeroed head.
    for (const Object& o : gObjects) {
        Handle h = MakeObjectRecord(o);
        if (previous)
            SetNext(previous, h);
        else
            SetPageFirst(form, 1, h);
        previous = h;
    }
    return form;
}

// Lends every test a table whose form can be replaced. It holds copies of the storage and form
// editor services as they were before its hooks went in, and owns the resource and the form list.
class DirectImportExportTest : public XmlFormatFixture {
protected:
    void SetUp() override
    {
        // The base goes first, so that the copies taken next include whatever it has set up.
        XmlFormatFixture::SetUp();
        storage = gStorageServices;
        editor = TheFormEditorServices();
        // The bytes are not parsed by the reader set below, which ignores the handle it is given
        // and builds the form from gObjects.
        resource = TbHandleNew(8);
        std::memcpy(*resource, "FORM\0\0\0\0", 8);
        // Static, so the hook can name it without a capture. It is assigned apart from its
        // declaration because an initializer would run for the first test alone, while each test
        // has a new resource.
        static Handle sResource;
        sResource = resource;
        auto previous = gStorageServices.PseudoGetResource;
        // Answers for the one form resource and hands every other type or number on to the
        // function that was there before, so other resources are still found.
        gStorageServices.PseudoGetResource = [previous](ResType type, int16_t id) -> Handle {
            if (type == MakeOSType('F', 'O', '7', 'Q') && id == kFormId)
                return sResource;
            return previous(type, id);
        };
        // Each read yields a new form record, and the zero returned is the Mac's code for no
        // error.
        TheFormEditorServices().ReadFormFromIFF = [](Handle, Handle* form) -> OSErr {
            *form = MakeFormRecord();
            return 0;
        };
        // A known text in DOCUMENT lets a test tell a run that left the variable alone from one
        // that set it.
        SetDocumentVariable(PString("before"));
    }
    void TearDown() override
    {
        // Both references were set up on the list, so they are cleared before it is disposed of.
        TableInputForm(table).Clear();
        TableOutputForm(table).Clear();
        // Null in the tests that work without a form, as UseForm is what makes the list.
        if (list)
            TbHandleDispose(list);
        gStorageServices = storage;
        TheFormEditorServices() = editor;
        // Disposed of after the services are back, when the hook that returned this handle is no
        // longer installed.
        TbHandleDispose(resource);
        // These globals would otherwise carry one test's form into the next. gFormsRead is not
        // reset here; the test that counts sets it to zero itself.
        gObjects.clear();
        gFormEvents = 0;
        XmlFormatFixture::TearDown();
    }

    // The table's current input and output form shows these objects.
    void UseForm(const std::vector<Object>& objects)
    {
        // Call this once per test: the list handle is held in a single member, and TearDown
        // disposes of the one it finds there.
        gObjects = objects;
        list = TbHandleNewZeroed(kFormListHead + kFormListEntrySize);
        // The list starts with its count in two bytes, and the entries follow after kFormListHead.
        const int16_t count = 1;
        std::memcpy(*list, &count, 2);
        uint8_t* entry = reinterpret_cast<uint8_t*>(*list) + kFormListHead;
        // The name is a Pascal string, so the length 4 comes before the letters of "Form".
        entry[0] = 4;
        std::memcpy(entry + 1, "Form", 4);
        std::memcpy(entry + kFormEntryIdOffset, &kFormId, 2);
        // Input and output share the list and the form, so one call serves imports and exports
        // alike.
        for (FormRef* ref : { &TableInputForm(table), &TableOutputForm(table) }) {
            ref->Init(list);
            // Form indexes count from 1, so this is the list's sole entry.
            ref->SetByIndex(1, nullptr);
        }
    }

    // Reads DOCUMENT back as bytes. A text value is taken by its handle and count, which a long
    // path may need; anything else goes through a Pascal string of at most 255 characters.
    static std::string Document()
    {
        LanguageValueRecord v;
        GetVariable(kScopeProcess, PString("DOCUMENT"), v, 0);
        if (v.type == kLvText && v.TextHandle())
            return std::string(*v.TextHandle(), size_t(v.TextCount()));
        uint8_t s[256] = {};
        GetValueText(v, s);
        return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
    }
    // Any code other than zero counts as OK.
    static bool OK() { return CurrentLanguageProcess().okCode != 0; }

    // Copies of the whole tables, so putting them back undoes every hook at once, including those
    // a single test adds later.
    StorageServices storage;
    FormEditorServices editor;
    Handle resource = nullptr;
    // Owned by the fixture and null until UseForm is called.
    Handle list = nullptr;
};

TEST_F(DirectImportExportTest, AnExportTakesTheOutputFormsObjectsInTheirOrder)
{
    // Price stands before Name, the reverse of the table's order, so an export in field order
    // would fail here. Ann's row reads 2.5, an empty column for vNote, then Ann.
    UseForm({ { fPrice, {} }, { 0, "vNote" }, { fName, {} } });
    Add({ Alpha("Ann"), Real(2.5) });
    Add({ Alpha("Bo"), Real(-1) });
    const std::string path = Path("out.txt");
    EXPECT_TRUE(RunExportByFormat(path, table, kIEFormatText));
    EXPECT_TRUE(OK());
    EXPECT_EQ(path, Document());
    // The variable is unknown here, so its column is empty.
    EXPECT_EQ((std::vector<std::string> { "2.5\t\tAnn", "-1\t\tBo" }), Lines(ReadFile(path)));
}

TEST_F(DirectImportExportTest, WithoutAFormEveryFieldIsExportedInOrder)
{
    // UseForm is not called, so the table has no current form and the fields themselves supply the
    // columns.
    Add({ Alpha("Ann"), Real(2.5), Integer(kIELong, 7) });
    const std::string path = Path("all.slk");
    EXPECT_TRUE(RunExportByFormat(path, table, kIEFormatSYLK));
    EXPECT_EQ(path, Document());
    const std::string bytes = ReadFile(path);
    // In SYLK a cell's value follows K, with text in quotes and numbers bare.
    EXPECT_NE(std::string::npos, bytes.find("\"Ann\""));
    EXPECT_NE(std::string::npos, bytes.find("K2.5"));
}

TEST_F(DirectImportExportTest, AnEmptySelectionAlertsAndMakesNoFile)
{
    const std::string path = Path("none.txt");
    EXPECT_FALSE(RunExportByFormat(path, table, kIEFormatText));
    EXPECT_FALSE(OK());
    EXPECT_FALSE(fs::exists(path));
    // Exactly one alert is expected, with the first text of string list 441.
    ASSERT_EQ(1u, IEReports().size());
    EXPECT_EQ(1, IEReports()[0].item);
    EXPECT_EQ(ListItem(441, 1), IEReports()[0].message);
    // The run stopped before it reached DOCUMENT, which still holds the text from SetUp.
    EXPECT_EQ("before", Document());
}

TEST_F(DirectImportExportTest, APathThatCannotBeMadeOrOpenedLeavesOkAndDocument)
{
    Add({ Alpha("Ann") });
    // The folders do not exist, so the same path fails both ways: no file can be made there, and
    // there is none to open.
    const std::string missing = Path("no/such/folder/out.txt");
    EXPECT_FALSE(RunExportByFormat(missing, table, kIEFormatDIF));
    EXPECT_FALSE(OK());
    EXPECT_EQ("before", Document());
    EXPECT_FALSE(RunImportByFormat(missing, table, kIEFormatText));
    EXPECT_FALSE(OK());
    EXPECT_EQ("before", Document());
    // The failed import has left the selection as it was, with the one record added above.
    EXPECT_EQ(1u, SelectionRecords(table).size());
}

TEST_F(DirectImportExportTest, AnImportFillsTheInputFormsFieldsInTheirOrder)
{
    UseForm({ { fCount, {} }, { fName, {} }, { fPrice, {} } });
    const std::string path = Path("in.txt");
    // Two columns for a form of three fields: 7 goes to Count and Ann to Name, and nothing is left
    // for Price, which must then be zero. A carriage return ends each record.
    WriteFile(path, "7\tAnn\r8\tBo\r");
    EXPECT_TRUE(RunImportByFormat(path, table, kIEFormatText));
    EXPECT_TRUE(OK());
    EXPECT_EQ(path, Document());
    std::vector<int32_t> made = SelectionRecords(table);
    ASSERT_EQ(2u, made.size());
    EXPECT_EQ(7, Field(made[0], fCount).integer);
    EXPECT_EQ("Ann", Field(made[0], fName).bytes);
    EXPECT_EQ(8, Field(made[1], fCount).integer);
    EXPECT_EQ("Bo", Field(made[1], fName).bytes);
    EXPECT_DOUBLE_EQ(0, Field(made[1], fPrice).real);
}

TEST_F(DirectImportExportTest, AFormModeImportSavesEachRecordThroughTheForm)
{
    UseForm({ { fName, {} } });
    // The form's validation runs before each save, with the form as the table's input
    // form: here it fills the count, as a form method would.
    static std::vector<std::string> seen;
    // Static like the log above, so that the hook can reach it without a capture.
    static int16_t sTable = 0;
    seen.clear();
    sTable = table;
    const EngineSaveServices saved = gEngineSave;
    // Notes the event, whether a form context came with it, and the index of the table's input
    // form at that moment.
    gEngineSave.RunFormEventMethods = [](void* context, int16_t event) {
        seen.push_back(std::to_string(event) + (context ? " form" : " none") + " input "
                       + std::to_string(TableInputForm(sTable).GetIndex()));
        // The log has already grown by this call, so the first record gets 1 * 10 = 10 and the
        // second 20.
        int32_t count = int32_t(seen.size()) * 10;
        // Written to the current record's image before the save, so the count must turn up in the
        // stored record although the file has no such column.
        SetRecordFieldBytes(TableState(sTable).image, fCount, &count, 4);
    };
    const std::string path = Path("in.txt");
    WriteFile(path, "Ann\rBo\r");
    EXPECT_TRUE(RunImportByFormat(path, table, kIEFormatText));
    // Put back before the checks, since a failed ASSERT leaves the test at once and would keep the
    // hook for the tests that follow.
    gEngineSave = saved;
    EXPECT_EQ((std::vector<std::string> { "3 form input 1", "3 form input 1" }), seen);
    std::vector<int32_t> made = SelectionRecords(table);
    ASSERT_EQ(2u, made.size());
    EXPECT_EQ("Ann", Field(made[0], fName).bytes);
    EXPECT_EQ(10, Field(made[0], fCount).integer);
    EXPECT_EQ(20, Field(made[1], fCount).integer);
    EXPECT_EQ(1, TableInputForm(table).GetIndex()) << "the input form the table had before";
}

TEST_F(DirectImportExportTest, AFormModeExportRunsTheFormsLoadEventOutsideTheDialogModes)
{
    // Sets bit 1 alone, the load event, so that the form has a method to run for each record.
    gFormEvents = uint64_t(1) << 1;
    UseForm({ { fName, {} } });
    Add({ Alpha("Ann") });
    Add({ Alpha("Bo") });
    // Started from an internal dialog, whose modes would send the form's calls to the
    // program's own methods instead of the structure's.
    static std::vector<std::string> seen;
    seen.clear();
    const FormRuntimeServices services = TheFormRuntimeServices();
    // Used as a probe: it is called on the way to the form's method, and writes down the three
    // dialog modes as digits, "000" when all are off.
    TheFormRuntimeServices().CloseProcessDebugWindow = []() -> int16_t {
        const LanguageProcessState& p = CurrentLanguageProcess();
        seen.push_back(std::to_string(p.internalDialogs) + std::to_string(p.dialogSetCurrent)
                       + std::to_string(p.dialogForceSwitch));
        return 0;
    };
    LanguageProcessState& process = CurrentLanguageProcess();
    // Two modes are switched on as an internal dialog would have them. The export must turn them
    // off for its methods and on again afterwards.
    process.internalDialogs = true;
    process.dialogSetCurrent = true;
    const std::string path = Path("form.txt");
    // The result is kept and checked later, so that the services and the modes are restored even
    // if the export fails.
    const bool ok = RunExportByFormat(path, table, kIEFormatText);
    TheFormRuntimeServices() = services;
    EXPECT_TRUE(process.internalDialogs) << "the dialog's modes come back";
    EXPECT_TRUE(process.dialogSetCurrent);
    process.internalDialogs = false;
    process.dialogSetCurrent = false;
    EXPECT_TRUE(ok);
    // Each record's load event (the first window is filled twice, to learn the kinds).
    ASSERT_GE(seen.size(), 2u);
    for (const std::string& modes : seen)
        EXPECT_EQ("000", modes);
    EXPECT_EQ((std::vector<std::string> { "Ann", "Bo" }), Lines(ReadFile(path)));
}

TEST_F(DirectImportExportTest, AFormModeImportOfTheDefaultTableLoadsItsInputFormAgainAtTheEnd)
{
    UseForm({ { fName, {} } });
    const std::string path = Path("in.txt");
    WriteFile(path, "Ann\rBo\r");
    const InterpreterServices saved = gInterpreterServices;
    struct Case {
        const char* what;
        bool isDefault;
        int extraReads;
    };
    std::vector<int> reads;
    for (const Case& c : { Case { "another table is the default", false, 0 }, Case { "the default table", true, 1 } }) {
        static int16_t sDefault = 0;
        // The next table number serves as any default other than the table imported into.
        sDefault = c.isDefault ? table : int16_t(table + 1);
        gInterpreterServices.DefaultTable = [] { return sDefault; };
        // Counted from zero for each case, so each entry of reads covers one import.
        gFormsRead = 0;
        EXPECT_TRUE(RunImportByFormat(path, table, kIEFormatText)) << c.what;
        reads.push_back(gFormsRead);
        EXPECT_EQ(1, TableInputForm(table).GetIndex()) << c.what;
    }
    gInterpreterServices = saved;
    ASSERT_EQ(2u, reads.size());
    // The two runs are compared with each other, so the test does not depend on how many reads an
    // import needs, just on the one more for the default table.
    EXPECT_EQ(reads[0] + 1, reads[1]);
    // Two and not four: each import leaves its own records as the selection.
    EXPECT_EQ(2u, SelectionRecords(table).size()) << "the last run's records";
}

TEST_F(DirectImportExportTest, ABareNameLiesInTheStructuresFolderAndDocumentIsItsFullPath)
{
    Add({ Alpha("Ann") });
    const std::string saved = TheDatabaseContext().structurePath;
    // The folder is what counts here; the structure file itself is not made. "bare.dif" must
    // therefore land beside it, in the test's folder.
    TheDatabaseContext().structurePath = Path("Base.7QB");
    EXPECT_TRUE(RunExportByFormat("bare.dif", table, kIEFormatDIF));
    TheDatabaseContext().structurePath = saved;
    EXPECT_TRUE(fs::exists(Path("bare.dif")));
    EXPECT_EQ(Path("bare.dif"), Document());
}

TEST_F(DirectImportExportTest, ABareNameIsTakenAsItStandsWithoutAStructureFolder)
{
    // A path that already names its folder comes back unchanged.
    EXPECT_EQ("/a/b.txt", DirectDocumentPath("/a/b.txt"));
    // Mac Roman crosses to the file system's UTF-8.
    EXPECT_EQ("/a/\xC3\xA4.txt", DirectDocumentPath("/a/\x8A.txt"));
}

TEST_F(DirectImportExportTest, TheEditorsFormModeTakesAFormsObjectsAndGivesTheFieldColumnsBack)
{
    UseForm({ { fPrice, {} }, { fName, {} } });
    static Handle sList;
    sList = list;
    const FormResourceServices resources = TheFormResourceServices();
    // Every table gets the fixture's list, so the editor's forms tab offers the one form.
    TheFormResourceServices().TableFormList = [](int16_t) { return sList; };
    InstallDirectImportExport();
    DialogScript().Reset();
    // Returns the setting it replaces, which is put back at the end.
    const bool echo = DialogSetEcho(false);
    Add({ Alpha("Ann"), Real(2.5), Integer(kIELong, 7) });
    // One dialog round: the values the user enters and the button or control then used.
    auto round = [](DialogVariables v, const std::string& button) {
        return DialogScriptStep::Form("", std::move(v), button);
    };
    // Count in field mode; the forms' tab; the fields' tab (Count again); the forms'
    // tab once more, and OK.
    DialogScript().Push(round({ { "l_Fields", "4" } }, "b_AddField"));
    DialogScript().Push(round({ { "t_Mode", "2" } }, "t_Mode"));
    DialogScript().Push(round({ { "t_Mode", "1" } }, "t_Mode"));
    DialogScript().Push(round({ { "t_Mode", "2" } }, "t_Mode"));
    DialogScript().Push(round({}, "b_OK"));
    const std::string path = Path("form.txt");
    EXPECT_TRUE(gImportExportServices.RunExportEditor(path, nullptr, true));
    EXPECT_TRUE(OK());
    // Each round holds the variables as the dialog showed them before its step was played. The
    // effect of a step is therefore seen in the round after it: Count, added in round 0, appears
    // in round 1.
    const std::vector<DialogVariables> rounds = DialogScript().FormRounds();
    ASSERT_EQ(5u, rounds.size());
    EXPECT_EQ((std::vector<std::string> { "Fields", "Forms" }), SplitDialogArray(rounds[0].at("t_Mode.items")));
    EXPECT_EQ("Count", rounds[1].at("v_Columns"));
    EXPECT_EQ("Price\rName", rounds[2].at("v_Columns")) << "the form's objects in their order";
    EXPECT_EQ("0", rounds[2].at("l_Fields.visible"));
    EXPECT_EQ((std::vector<std::string> { "Form" }), SplitDialogArray(rounds[2].at("l_Form.items")));
    EXPECT_EQ("Count", rounds[3].at("v_Columns")) << "the field mode's columns come back";
    EXPECT_EQ("Price\rName", rounds[4].at("v_Columns"));
    // OK was pressed on the forms' tab, so Price and Name are written and Count, chosen for the
    // field mode, is not.
    EXPECT_EQ((std::vector<std::string> { "2.5\tAnn" }), Lines(ReadFile(path)));
    DialogSetEcho(echo);
    DialogScript().Reset();
    UninstallDirectImportExport();
    TheFormResourceServices() = resources;
}

// The editor lists the forms the user may open and whose resource the structure has;
// a line chosen gives that form, not the table's form of the line's number.
TEST_F(DirectImportExportTest, TheEditorsFormListHoldsTheFormsTheUserMayOpenAndALineGivesItsForm)
{
    static Handle sOther;
    sOther = TbHandleNew(8);
    std::memcpy(*sOther, "FORM\0\0\0\0", 8);
    const auto previousGet = gStorageServices.PseudoGetResource;
    // Adds the second form's resource on top of the fixture's hook, which still answers for
    // kFormId. TearDown removes both by restoring the whole table.
    gStorageServices.PseudoGetResource = [previousGet](ResType type, int16_t id) -> Handle {
        return type == MakeOSType('F', 'O', '7', 'Q') && id == kFormId + 1 ? sOther : previousGet(type, id);
    };
    // The other form shows Name alone.
    TheFormEditorServices().ReadFormFromIFF = [](Handle resource, Handle* form) -> OSErr {
        // MakeFormRecord reads its objects from the global, so these are swapped for the length of
        // one build and then put back for the first form.
        const std::vector<Object> kept = gObjects;
        if (resource == sOther)
            gObjects = { { fName, {} } };
        *form = MakeFormRecord();
        gObjects = kept;
        return 0;
    };
    UseForm({ { fPrice, {} }, { fName, {} } });
    struct Entry {
        const char* name;
        int16_t id, group;
        uint8_t flags;
    };
    // In the table's order: listed, a group the user is not in, a resource the
    // structure lacks, flagged, listed (a group the user is in).
    const Entry entries[] = { { "Form", kFormId, 0, 0 }, { "Locked", kFormId, 7, 0 }, { "Gone", 40, 0, 0 },
                              { "Flagged", kFormId, 0, 1 }, { "Other", int16_t(kFormId + 1), 3, 0 } };
    const int16_t count = int16_t(std::size(entries));
    static Handle sList;
    sList = TbHandleNewZeroed(kFormListHead + kFormListEntrySize * count);
    std::memcpy(*sList, &count, 2);
    for (int i = 0; i < count; ++i) {
        uint8_t* e = reinterpret_cast<uint8_t*>(*sList) + kFormListHead + kFormListEntrySize * i;
        // Each entry is written as the editor reads it: a Pascal name, the form's id at its
        // offset, the group at byte 44 and the flags at byte 209.
        e[0] = uint8_t(std::strlen(entries[i].name));
        std::memcpy(e + 1, entries[i].name, e[0]);
        std::memcpy(e + kFormEntryIdOffset, &entries[i].id, 2);
        std::memcpy(e + 44, &entries[i].group, 2);
        e[209] = entries[i].flags;
    }
    const FormResourceServices resources = TheFormResourceServices();
    TheFormResourceServices().TableFormList = [](int16_t) { return sList; };
    const auto inGroup = gInterpreterServices.UserInGroup;
    // The user is in group 3 alone, which keeps Other and drops Locked with its group 7. Form has
    // group 0 and is listed although this answers false for it.
    gInterpreterServices.UserInGroup = [](int16_t group, ConstStringPtr) { return group == 3; };
    InstallDirectImportExport();
    DialogScript().Reset();
    const bool echo = DialogSetEcho(false);
    Add({ Alpha("Ann"), Real(2.5), Integer(kIELong, 7) });
    auto round = [](DialogVariables v, const std::string& button) {
        return DialogScriptStep::Form("", std::move(v), button);
    };
    DialogScript().Push(round({ { "t_Mode", "2" } }, "t_Mode"));
    DialogScript().Push(round({ { "l_Form", "2" } }, "l_Form"));
    DialogScript().Push(round({}, "b_OK"));
    const std::string path = Path("forms.txt");
    EXPECT_TRUE(gImportExportServices.RunExportEditor(path, nullptr, true));
    const std::vector<DialogVariables> rounds = DialogScript().FormRounds();
    ASSERT_EQ(3u, rounds.size());
    EXPECT_EQ((std::vector<std::string> { "Form", "Other" }), SplitDialogArray(rounds[1].at("l_Form.items")));
    EXPECT_EQ("Price\rName", rounds[1].at("v_Columns")) << "the first line's form";
    EXPECT_EQ("Name", rounds[2].at("v_Columns")) << "the second line is the table's fifth form";
    EXPECT_EQ((std::vector<std::string> { "Ann" }), Lines(ReadFile(path)));
    DialogSetEcho(echo);
    DialogScript().Reset();
    UninstallDirectImportExport();
    gInterpreterServices.UserInGroup = inGroup;
    TheFormResourceServices() = resources;
    // Disposed of after the form services are back, as the replaced TableFormList returned this
    // handle.
    TbHandleDispose(sList);
    TbHandleDispose(sOther);
}

TEST_F(DirectImportExportTest, AnImportsFormModeBindsTheFileToTheFormsFieldsAndFieldModeComesBack)
{
    UseForm({ { fPrice, {} }, { fName, {} } });
    static Handle sList;
    sList = list;
    const FormResourceServices resources = TheFormResourceServices();
    TheFormResourceServices().TableFormList = [](int16_t) { return sList; };
    InstallDirectImportExport();
    DialogScript().Reset();
    const bool echo = DialogSetEcho(false);
    const std::string path = Path("in.txt");
    // The columns are in the table's order, Name before Price, and so the reverse of the form's.
    WriteFile(path, "Ann\t2.5\r");
    auto round = [](DialogVariables v, const std::string& button) {
        return DialogScriptStep::Form("", std::move(v), button);
    };
    DialogScript().Push(round({ { "t_Mode", "2" } }, "t_Mode"));
    // Going back to the fields is what makes the import fit the file: under the form's binding,
    // Ann would be sent to Price.
    DialogScript().Push(round({ { "t_Mode", "1" } }, "t_Mode"));
    DialogScript().Push(round({}, "b_OK"));
    EXPECT_TRUE(gImportExportServices.RunImportEditor(path, nullptr, true));
    EXPECT_TRUE(OK());
    const std::vector<DialogVariables> rounds = DialogScript().FormRounds();
    ASSERT_EQ(3u, rounds.size());
    const std::string fields = rounds[0].at("v_Columns");
    // The binding is compared by position in the text: the field whose arrow stands earlier takes
    // the earlier column of the file.
    EXPECT_LT(fields.find("-> Name"), fields.find("-> Price")) << fields;
    const std::string form = rounds[1].at("v_Columns");
    EXPECT_LT(form.find("-> Price"), form.find("-> Name")) << "the form's order: " << form;
    // The whole text must match the first round's, so the visit to the forms' tab has left no
    // trace in the field mode.
    EXPECT_EQ(fields, rounds[2].at("v_Columns")) << "the field mode's binding back";
    const std::vector<int32_t> made = SelectionRecords(table);
    ASSERT_EQ(1u, made.size());
    EXPECT_EQ("Ann", Field(made[0], fName).bytes);
    EXPECT_DOUBLE_EQ(2.5, Field(made[0], fPrice).real);
    DialogSetEcho(echo);
    DialogScript().Reset();
    UninstallDirectImportExport();
    TheFormResourceServices() = resources;
}

} // namespace
