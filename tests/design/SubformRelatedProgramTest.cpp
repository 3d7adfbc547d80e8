// Subforms and related fields the way a user meets them: a structure of two related
// tables whose input form, written as form text, holds a subform of the record's
// subrecords and a field related to the other table. In the user environment a line
// is clicked and Records > Modify Record opens it; a code no record of the related
// table holds is typed and Tab leaves the field, "CreateLinkedRecord" is accepted, the
// related table's input form is entered with the code already in place, and both
// forms are accepted with Return; the subform shows a line per subrecord. The next run finds both records. A code the related
// table holds links the record without a question; a user outside the related table's
// load group sees no question and no record of it, and the entry is emptied.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/design/ListRoadHelpers.h"
#include "tests/design/MenuClicks.h"
#include "tests/design/SettledSteps.h"
#include "tests/support/InjectedInput.h"
#include "tests/support/ScreenSupport.h"

#include "app/ApplicationWindowLoop.h"
#include "app/ProgramMain.h"
#include "design/formeditor/FormText.h"
#include "engine/database/CurrentSelections.h"
#include "engine/database/StructureCreation.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordSave.h"
#include "engine/records/Relations.h"
#include "engine/services/EngineServices.h"
#include "forms/entry/EntryForm.h"
#include "forms/entry/EntryDispatcher.h"
#include "forms/entry/ListEntry.h"
#include "forms/entry/EntryProcess.h"
#include "forms/entry/RelatedRecords.h"
#include "forms/entry/saisierec.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/SubformContext.h"
#include "forms/runtime/VFormObject_Control.h"
#include "forms/runtime/VFormObject_Subform.h"
#include "forms/runtime/VFormScroller.h"
#include "framework/text/IndexedStrings.h"
#include "language/runtime/TableContexts.h"
#include "storage/PseudoResources.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"

#include <SDL.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

// T: Name, Code (related to [R]Code), Lines { Item }. R: Code (indexed), Label.
const char kForms[] = R"(
form 3 "Input" {
    size 400 230
    page 1 {
        field "fName" 10 10 30 200 1 1
        field "fCode" 40 10 60 200 1 2
        subform "sLines" 70 10 150 300 3 "Lines" vbar tab select 1
        variable "bOK" 190 10 210 100 default "bOK" title "OK" action accept
    }
}
form 4 "Output" {
    size 320 340
    page 1 {
        text "hName" 2 30 16 200 "Name"
        field "lName" 22 30 38 200 1 1
    }
}
form 5 "Lines" {
    size 300 80
    page 1 {
        text "hItems" 0 10 14 200 "Items"
        text "tItem" 14 10 30 200 "Line"
    }
}
form 6 "RInput" {
    size 320 130
    page 1 {
        field "fRCode" 10 10 30 200 2 1
        field "fLabel" 40 10 60 200 2 2
        variable "bOK" 90 10 110 100 default "bOK" title "OK" action accept
    }
}
form 7 "ROutput" {
    size 320 340
    page 1 {
        field "lRCode" 22 30 38 200 2 1
        subform "sInner" 40 10 80 200 -1 "Output"
    }
}
form 9 "CodesInput" {
    size 320 230
    page 1 {
        field "fName" 10 10 30 200 1 1
        field "fCode" 40 10 60 200 1 2
        subform "sCodes" 70 10 150 300 -2 "ROutput" detail "RDetail" enter select 1
        variable "bOK" 190 10 210 100 default "bOK" title "OK" action accept
    }
}
form 10 "RDetail" {
    size 320 130
    page 1 {
        field "fDLabel" 10 10 30 200 2 2
        field "fDCode" 40 10 60 200 2 1
        variable "bOK" 90 10 110 100 default "bOK" title "OK" action accept
    }
}
form 12 "LinesInput" {
    size 400 230
    page 1 {
        field "fName" 10 10 30 200 1 1
        field "fCode" 40 10 60 200 1 2
        subform "sLines" 70 10 150 300 3 "Lines" detail "LineDetail" enter select 1
        variable "bOK" 190 10 210 100 default "bOK" title "OK" action accept
    }
}
form 11 "LineDetail" {
    size 320 130
    page 1 {
        field "fItem" 10 10 30 200 0 1
        variable "bOK" 90 10 110 100 default "bOK" title "OK" action accept
    }
}
form 8 "RRows" {
    size 320 340
    page 1 {
        field "lRow" 22 10 38 200 2 1
        subform "sRow" 22 210 38 300 -1 "Output"
    }
}
)";

constexpr int16_t kHeader = 20;

void Key(SDL_Keycode key, const char* text = nullptr)
{
    testsupport::InjectKey(SDL_KEYDOWN, key, text);
    testsupport::InjectKey(SDL_KEYUP, key);
}

void ControlKey(SDL_Keycode key)
{
    testsupport::InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
    Key(key);
    testsupport::InjectKey(SDL_KEYUP, SDLK_LCTRL);
}

void Type(const std::string& text)
{
    for (char c : text) {
        const char s[2] = { c, 0 };
        Key(SDL_Keycode(c), s);
    }
}

void PutAlpha(Handle image, int16_t field, const std::string& s)
{
    uint8_t text[32] = { uint8_t(s.size()) };
    std::memcpy(text + 1, s.data(), s.size());
    ASSERT_TRUE(SetRecordFieldBytes(image, field, text, int32_t(s.size() + 1)));
}

std::string GetAlpha(int16_t table, int32_t record, int16_t field)
{
    if (!GotoRecord(record, table))
        return "(none)";
    std::vector<uint8_t> bytes;
    std::string out = "(unreadable)";
    if (GetRecordFieldBytes(TableState(table).image, field, bytes) && !bytes.empty())
        out.assign(reinterpret_cast<const char*>(bytes.data() + 1), std::min<size_t>(bytes[0], bytes.size() - 1));
    UnloadRecord(table);
    return out;
}

// Ann with two subrecords, and the related record A1 "Alpha".
void SaveRecords()
{
    Handle lines = FieldArraySubtable(TableEntryOf(1)->fieldArray, 3);
    ASSERT_NE(lines, nullptr);
    ASSERT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
    PutAlpha(TableState(1).image, 1, "Ann");
    for (const char* item : { "i1", "i2" }) {
        Handle line = NewRecordImage(lines);
        ASSERT_NE(line, nullptr);
        PutAlpha(line, 1, item);
        ASSERT_TRUE(AppendSubrecord(TableState(1).image, 3, line));
    }
    TableState(1).modified = 1;
    ASSERT_EQ(0, SaveRecord(1, nullptr, false));
    UnloadRecord(1);
    ASSERT_TRUE(LoadRecordImage(kRecordNew, 2, false, false, nullptr));
    PutAlpha(TableState(2).image, 1, "A1");
    PutAlpha(TableState(2).image, 2, "Alpha");
    TableState(2).modified = 1;
    ASSERT_EQ(0, SaveRecord(2, nullptr, false));
    UnloadRecord(2);
}

// Whether the front input form's subform made its list.
std::string sFocusKinds;
void NoteFocusKind();
void ReportSubform()
{
    NoteFocusKind();
    saisierec* front = EntryContextOfWindow(TbWindowGetFront());
    bool made = false;
    for (VFormObject* o : front ? front->Objects() : std::vector<VFormObject*> {})
        if (auto* subform = dynamic_cast<VFormObject_Subform*>(o); subform && subform->SubformContext())
            made = subform->SubformContext()->SubTableContext() != nullptr;
    testsupport::ChildReport("subform", made);
}

// The subform's first three lines (window rows 84 + 16 k of the input form) holding
// ink ('i') or none ('-'): the text of each line drawn for a subrecord.
std::string SubformLineInks(cairo_surface_t* screen)
{
    std::string out;
    for (int line = 0; line < 3; ++line) {
        const TbPoint from = listroad::Global(int16_t(86 + 16 * line), 20);
        int ink = 0;
        for (int y = from.v; y < from.v + 12; ++y)
            for (int x = from.h; x < from.h + 40; ++x)
                ink += listroad::Dark(testsupport::PixelAt(screen, x, y)) ? 1 : 0;
        out += ink > 0 ? 'i' : '-';
    }
    return out;
}

// The user's road: the first line clicked, Records > Modify Record, Tab to the code,
// the code typed and Tab; then what `afterCode` needs; Return accepts the input form,
// Control-Q quits.
std::vector<void (*)()> sMiddle;
void RunRoad(const char* code)
{
    static std::string sCode;
    sCode = code;
    settled::sPhases = {
        [] {
            const TbPoint line = listroad::Global(int16_t(kHeader + 10), 15);
            testsupport::InjectClick(line.h, line.v);
        },
        [] { testsupport::ChildReport("menu", menuclicks::ChooseMenuItem(1800, 2)); },
        [] {
            ReportSubform();
            Key(SDLK_TAB);
            Type(sCode);
            Key(SDLK_TAB);
        },
    };
    for (auto* step : sMiddle)
        settled::sPhases.push_back(step);
    settled::sPhases.push_back([] { Key(SDLK_RETURN); });
    settled::sPhases.push_back([] { ControlKey(SDLK_q); });
    testsupport::PresentedScreens screens;
    settled::Begin(screens);
    RunMenuCommand(kDesignUserModeCommand);
    settled::End();
    testsupport::ChildReport("steps", int64_t(settled::sNext));
    // The screen the third step found: the input form as it opened.
    if (settled::sSettled.size() > 2 && settled::sSettled[2])
        testsupport::ChildReport("subformInks", SubformLineInks(settled::sSettled[2]));
    testsupport::ChildReport("stepsWanted", int64_t(settled::sPhases.size()));
}

// The form table T's list names as its input form.
int16_t sInputFormId = 3;

class SubformRelatedProgramTest : public DatabaseRunFixture {
protected:
    void EnterTheLabelAfterTheLockedCode(bool click);
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        MakeStructure({ { "Name", kFieldAlpha, 10, 0 }, { "Code", kFieldAlpha, 10, 0 }, { "Lines", kFieldSubtable, 0, 0 } });
        std::vector<CompiledForm> forms;
        std::string error;
        ASSERT_TRUE(CompileFormText(kForms, "RelatedForms", &forms, &error)) << error;
        ASSERT_EQ(forms.size(), 10u);
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        int16_t n = 0;
        const uint8_t item[] = { 4, 'I', 't', 'e', 'm' };
        ASSERT_EQ(0, CreateField(ref, 1, 3, item, kFieldAlpha, 10, 0, &n));
        const uint8_t r[] = { 1, 'R' };
        int16_t table = 0;
        ASSERT_EQ(0, CreateTable(ref, r, false, true, 300, 10, &table));
        ASSERT_EQ(table, 2);
        const uint8_t code[] = { 4, 'C', 'o', 'd', 'e' }, label[] = { 5, 'L', 'a', 'b', 'e', 'l' };
        ASSERT_EQ(0, CreateField(ref, 2, 0, code, kFieldAlpha, 10, kFieldFlagIndexed, &n));
        ASSERT_EQ(0, CreateField(ref, 2, 0, label, kFieldAlpha, 20, 0, &n));
        ASSERT_EQ(0, CreateRelation(ref, 1, 2, 2, 1));
        for (const CompiledForm& form : forms) {
            Handle h = TbHandleNew(int32_t(form.bytes.size()));
            std::memcpy(*h, form.bytes.data(), form.bytes.size());
            ASSERT_EQ(noErr, PseudoAddResource(h, "FO7Q"_os, form.id));
        }
        // Each table's form list, found through its field array.
        struct Entry {
            const char* name;
            int16_t id;
            bool list;
        };
        const std::vector<Entry> tForms = { { "Input", sInputFormId, false },
                                            { "Output", 4, true },
                                            { "Lines", 5, true },
                                            { "LineDetail", 11, false } };
        const std::vector<Entry> rForms = { { "RInput", 6, false }, { "ROutput", 7, true }, { "RRows", 8, true },
                                            { "RDetail", 10, false } };
        for (int16_t i = 1; i <= PseudoCount1Resources(kFieldArrayResType, true); ++i) {
            Handle fa = PseudoGet1IndResource(kFieldArrayResType, i);
            ASSERT_NE(fa, nullptr);
            int16_t owner = 0, listId = 0;
            std::memcpy(&owner, *fa + kFaTable, 2);
            std::memcpy(&listId, *fa + 4, 2);
            const std::vector<Entry>* entries = owner == 1 && i == 1 ? &tForms : owner == 2 ? &rForms : nullptr;
            if (!entries)
                continue;
            if (entries == &tForms) {
                // The code's relation is followed automatically (many to one).
                uint8_t* flags = reinterpret_cast<uint8_t*>(*fa) + kFieldArrayHeader + kFieldDescriptorSize + kFdFlags;
                uint16_t word = 0;
                std::memcpy(&word, flags, 2);
                word = uint16_t(word | kFieldFlagAutoOne);
                std::memcpy(flags, &word, 2);
                ASSERT_EQ(noErr, PseudoChangedResource(fa));
            }
            Handle list = PseudoGetResource(kTableFormsResType, listId, true);
            ASSERT_NE(list, nullptr);
            const int16_t count = int16_t(entries->size());
            TbHandleSetSize(list, kFormListHead + count * kFormListEntrySize);
            std::memset(*list, 0, size_t(TbHandleGetSize(list)));
            std::memcpy(*list, &count, 2);
            for (int16_t k = 0; k < count; ++k) {
                const Entry& e = (*entries)[size_t(k)];
                uint8_t* at = reinterpret_cast<uint8_t*>(*list) + kFormListHead + k * kFormListEntrySize;
                at[0] = uint8_t(std::strlen(e.name));
                std::memcpy(at + 1, e.name, at[0]);
                std::memcpy(at + kFormEntryIdOffset, &e.id, 2);
                if (e.list) {
                    const int16_t lines[4] = { 40, kHeader, 40, 40 };
                    const int16_t linesOfLines[4] = { 30, 14, 30, 30 };
                    std::memcpy(at + kFormEntryListBlockOffset, e.id == 5 ? linesOfLines : lines, sizeof lines);
                }
            }
            ASSERT_EQ(noErr, PseudoChangedResource(list));
        }
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
};

std::string sAsked;

struct AskedDialogs : ReportingDialogs {
    FormDialogAnswer RunForm(const std::string& name, DialogVariables& v) override
    {
        sAsked += name + ";";
        return ReportingDialogs::RunForm(name, v);
    }
};

TEST_F(SubformRelatedProgramTest, ACodeNoRelatedRecordHoldsCreatesTheLinkedRecordThroughItsInputForm)
{
    RunInNewProcess([] { SaveRecords(); }, ProgramLayers());
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static AskedDialogs spy;
            DialogProviderInstall(&spy);
            DialogScript().Push(DialogScriptStep::Form("CreateLinkedRecord", {}, "bOK"));
            sMiddle = {
                // The related table's input form with the code in place: Return
                // accepts it.
                [] {
                    saisierec* nested = EntryContextOfWindow(TbWindowGetFront());
                    testsupport::ChildReport("nestedTable", int64_t(nested ? nested->entryTable_ : 0));
                    Key(SDLK_RETURN);
                },
                [] {
                    saisierec* front = EntryContextOfWindow(TbWindowGetFront());
                    testsupport::ChildReport("backTable", int64_t(front ? front->entryTable_ : 0));
                },
            };
            RunRoad("X9");
            testsupport::ChildReport("dialogs", sAsked);
        },
        ProgramLayers());
    EXPECT_TRUE(run.Bool("menu"));
    EXPECT_EQ(run.Int("steps"), run.Int("stepsWanted")) << "every step was given";
    EXPECT_TRUE(run.Bool("subform")) << "the input form's subform made its list";
    // Each line's static text, on the two subrecords' lines and the empty slot below.
    EXPECT_EQ(run.Text("subformInks"), "iii") << "the subform draws its lines inside the input form";
    EXPECT_EQ(run.Text("dialogs"), "CreateLinkedRecord;") << "asked once, nothing else";
    EXPECT_EQ(run.Int("nestedTable"), 2) << "the related table's input form was entered";
    EXPECT_EQ(run.Int("backTable"), 1) << "the input form came back once the linked record was accepted";

    testsupport::ChildOutcome next = RunInNewProcess([] {
        SelectAllRecords(2);
        std::string related;
        for (int32_t i = 0; i < SelectionOf(2)->count; ++i) {
            const int32_t record = SelectedRecordNumber(i, 2);
            related += GetAlpha(2, record, 1) + "=" + GetAlpha(2, record, 2) + " ";
        }
        testsupport::ChildReport("related", related);
        testsupport::ChildReport("tcode", GetAlpha(1, 0, 2));
    });
    EXPECT_EQ(next.Text("related"), "A1=Alpha X9= ") << "the linked record holds the typed code";
    EXPECT_EQ(next.Text("tcode"), "X9");
}

// The field of the front input form holding the entry focus, 0 for none.
int64_t FocusedField()
{
    saisierec* front = EntryContextOfWindow(TbWindowGetFront());
    auto* control = front ? dynamic_cast<VFormObject_Control*>(front->CurrentEntryObject()) : nullptr;
    int16_t t = 0, f = 0;
    return control && control->GetFieldSource(&t, &f, nullptr) ? int64_t(f) : 0;
}

// The related table's input form opens on its locked code: the label after it takes
// the focus and what is typed, straight away or after a click into it, is saved.
void SubformRelatedProgramTest::EnterTheLabelAfterTheLockedCode(bool click)
{
    {
        RunInNewProcess([] { SaveRecords(); }, ProgramLayers());
        static bool sClick;
        sClick = click;
        testsupport::ChildOutcome run = RunInNewProcess(
            [] {
                static AskedDialogs spy;
                DialogProviderInstall(&spy);
                DialogScript().Push(DialogScriptStep::Form("CreateLinkedRecord", {}, "bOK"));
                sMiddle = {
                    // The click, the typing and Return go in one step: the focus
                    // is read before anything is given.
                    [] {
                        testsupport::ChildReport("openFocus", FocusedField());
                        if (sClick) {
                            TbPoint p { 50, 100 };
                            PortSetter port(&TbWindowGetFront()->port);
                            TbPortLocalToGlobal(&p);
                            testsupport::InjectClick(p.h, p.v);
                        }
                        Type("Lbl");
                        Key(SDLK_RETURN);
                    },
                    [] {
                        saisierec* front = EntryContextOfWindow(TbWindowGetFront());
                        testsupport::ChildReport("backTable", int64_t(front ? front->entryTable_ : 0));
                    },
                };
                RunRoad("X9");
            },
            ProgramLayers());
        EXPECT_EQ(run.Int("steps"), run.Int("stepsWanted")) << "every step was given";
        EXPECT_EQ(run.Int("openFocus"), 2) << "the label, not the locked code, has the focus";
        EXPECT_EQ(run.Int("backTable"), 1);
        testsupport::ChildOutcome next = RunInNewProcess([] {
            SelectAllRecords(2);
            std::string related;
            for (int32_t i = 0; i < SelectionOf(2)->count; ++i) {
                const int32_t record = SelectedRecordNumber(i, 2);
                related += GetAlpha(2, record, 1) + "=" + GetAlpha(2, record, 2) + " ";
            }
            testsupport::ChildReport("related", related);
        });
        EXPECT_EQ(next.Text("related"), "A1=Alpha X9=Lbl ") << "the label typed into the linked record";
    }
}

TEST_F(SubformRelatedProgramTest, TheLinkedRecordsFormFocusesTheFieldAfterTheLockedCode)
{
    EnterTheLabelAfterTheLockedCode(false);
}

TEST_F(SubformRelatedProgramTest, AClickIntoTheLinkedRecordsFormEntersTheClickedField)
{
    EnterTheLabelAfterTheLockedCode(true);
}

TEST_F(SubformRelatedProgramTest, ACodeTheRelatedTableHoldsLinksWithoutAQuestion)
{
    RunInNewProcess([] { SaveRecords(); }, ProgramLayers());
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static AskedDialogs spy;
            DialogProviderInstall(&spy);
            sMiddle = {};
            RunRoad("A1");
            testsupport::ChildReport("dialogs", sAsked);
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("steps"), run.Int("stepsWanted")) << "every step was given";
    EXPECT_EQ(run.Text("dialogs"), "") << "no question, no chooser";
    testsupport::ChildOutcome next = RunInNewProcess([] {
        SelectAllRecords(2);
        testsupport::ChildReport("count", int64_t(SelectionOf(2)->count));
        testsupport::ChildReport("tcode", GetAlpha(1, 0, 2));
    });
    EXPECT_EQ(next.Int("count"), 1) << "no record was added";
    EXPECT_EQ(next.Text("tcode"), "A1");
}

// Tab from the code goes into the subform (its "tab" option) and the next Tab leaves
// it for the OK button (the focus used to be lost on the way in, and Tab then did
// nothing); Return still accepts the form.
void NoteFocusKind()
{
    saisierec* front = EntryContextOfWindow(TbWindowGetFront());
    Handle current = front ? front->CurrentObjectRecord() : nullptr;
    sFocusKinds += (current ? std::to_string(formrec::Kind(current)) : std::string("none")) + " ";
}

TEST_F(SubformRelatedProgramTest, TabGoesIntoTheSubformAndOutOfIt)
{
    RunInNewProcess([] { SaveRecords(); }, ProgramLayers());
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static AskedDialogs spy;
            DialogProviderInstall(&spy);
            sFocusKinds.clear();
            sMiddle = { [] {
                           NoteFocusKind();
                           Key(SDLK_TAB);
                       },
                        [] { NoteFocusKind(); } };
            RunRoad("A1");
            testsupport::ChildReport("kinds", sFocusKinds);
            testsupport::ChildReport("dialogs", sAsked);
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("steps"), run.Int("stepsWanted")) << "every step was given";
    EXPECT_EQ(run.Text("kinds"), "1 11 9 ") << "the name field as the form opened (kind 1), after the code the subform "
                                               "(kind 11), then the button (kind 9)";
    testsupport::ChildOutcome next = RunInNewProcess([] { testsupport::ChildReport("tcode", GetAlpha(1, 0, 2)); });
    EXPECT_EQ(next.Text("tcode"), "A1") << "Return accepted the form after the Tabs";
}

// T's input form with a subform of the related table's records instead of the
// subrecords.
class SubformRelatedLinesTest : public SubformRelatedProgramTest {
protected:
    void SetUp() override
    {
        sInputFormId = 9;
        SubformRelatedProgramTest::SetUp();
    }
    void TearDown() override
    {
        sInputFormId = 3;
        SubformRelatedProgramTest::TearDown();
    }
};

// The front entry's table and form name.
std::string FrontEntry()
{
    saisierec* front = EntryContextOfWindow(TbWindowGetFront());
    return front ? std::to_string(front->entryTable_) + ":" +
            std::string(reinterpret_cast<const char*>(front->FormName() + 1), front->FormName()[0])
                 : std::string("none");
}

uint32_t sStill = 0;

// A double click on a line of the related table's subform (two presses at one tick of
// a clock held still) opens that record in the subform's detail form over the record's;
// its first field shows the stored label (it opened empty, and what was typed replaced
// the label), a letter typed at its end and Return save it, and the record's form is in
// front again. The next run finds the label with the letter and the code as it was.
TEST_F(SubformRelatedLinesTest, ADoubleClickOnALineOpensItsRecord)
{
    RunInNewProcess([] { SaveRecords(); }, ProgramLayers());
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static AskedDialogs spy;
            DialogProviderInstall(&spy);
            sAsked.clear();
            SelectAllRecords(2);
            sMiddle = { [] {
                           testsupport::ChildReport("before", FrontEntry());
                           sStill = TbTicksGet();
                           TbTicksSetSource([] { return sStill; });
                           const TbPoint first = listroad::Global(int16_t(70 + kHeader + 10), 100);
                           testsupport::InjectClick(first.h, first.v);
                           testsupport::InjectClick(first.h, first.v);
                       },
                        [] {
                            TbTicksSetSource(nullptr);
                            testsupport::ChildReport("opened", FrontEntry());
                            Key(SDLK_END);
                            Type("Z");
                        },
                        [] { Key(SDLK_RETURN); },
                        [] { testsupport::ChildReport("back", FrontEntry()); } };
            RunRoad("A1");
            testsupport::ChildReport("dialogs", sAsked);
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("steps"), run.Int("stepsWanted")) << "every step was given";
    EXPECT_EQ(run.Text("before"), "1:Input");
    EXPECT_EQ(run.Text("opened"), "2:RDetail") << "the related record in the subform's detail form";
    EXPECT_EQ(run.Text("back"), "1:Input");
    EXPECT_EQ(run.Text("dialogs"), "");
    testsupport::ChildOutcome next = RunInNewProcess([] {
        testsupport::ChildReport("tcode", GetAlpha(1, 0, 2));
        testsupport::ChildReport("label", GetAlpha(2, 0, 2));
        testsupport::ChildReport("rcode", GetAlpha(2, 0, 1));
    });
    EXPECT_EQ(next.Text("tcode"), "A1") << "Return accepted the record's form after";
    EXPECT_EQ(next.Text("label"), "AlphaZ") << "the related record's label saved from its own form";
    EXPECT_EQ(next.Text("rcode"), "A1") << "its code kept";
}

// T's input form whose subform of the subrecords may be entered and names the
// subtable's detail form.
class SubformSubrecordLinesTest : public SubformRelatedLinesTest {
protected:
    void SetUp() override
    {
        sInputFormId = 12;
        SubformRelatedProgramTest::SetUp();
    }
};

// The items of the first record's subrecords, in their order.
std::string SubrecordItems()
{
    if (!GotoRecord(0, 1))
        return "(none)";
    std::string out;
    for (Handle sub = FirstSubrecord(TableState(1).image, 3); sub; sub = NextSubrecord(sub)) {
        std::vector<uint8_t> bytes;
        if (GetRecordFieldBytes(sub, 1, bytes) && !bytes.empty())
            out.append(reinterpret_cast<const char*>(bytes.data() + 1), std::min<size_t>(bytes[0], bytes.size() - 1));
        out += ' ';
    }
    UnloadRecord(1);
    return out;
}

// A double click on the first subrecord's line opens it in the subtable's detail form
// over the record's (it opened nothing); a letter typed at the item's end is kept in
// the record's field when the subrecord is accepted with Return and dropped when it is
// cancelled with Escape, the subrecord keeping its rank either way. The record's form
// is accepted after, and a new process reads the subrecords back.
TEST_F(SubformSubrecordLinesTest, ADoubleClickOnASubrecordsLineOpensItOnACopy)
{
    struct Case {
        const char* name;
        SDL_Keycode ending;
        const char* items;
    };
    RunInNewProcess([] { SaveRecords(); }, ProgramLayers());
    // In this order on the one record: what the cancel would have kept shows after it.
    for (const Case& c : { Case { "cancelled", SDLK_ESCAPE, "i1 i2 " }, Case { "accepted", SDLK_RETURN, "i1Z i2 " } }) {
        SCOPED_TRACE(c.name);
        static SDL_Keycode sEnding;
        sEnding = c.ending;
        testsupport::ChildOutcome run = RunInNewProcess(
            [] {
                static AskedDialogs spy;
                DialogProviderInstall(&spy);
                sAsked.clear();
                sMiddle = { [] {
                               testsupport::ChildReport("before", FrontEntry());
                               sStill = TbTicksGet();
                               TbTicksSetSource([] { return sStill; });
                               const TbPoint first = listroad::Global(int16_t(70 + 14 + 8), 100);
                               testsupport::InjectClick(first.h, first.v);
                               testsupport::InjectClick(first.h, first.v);
                           },
                            [] {
                                TbTicksSetSource(nullptr);
                                testsupport::ChildReport("opened", FrontEntry());
                                Key(SDLK_END);
                                Type("Z");
                            },
                            [] { Key(sEnding); },
                            [] { testsupport::ChildReport("back", FrontEntry()); } };
                RunRoad("A1");
                testsupport::ChildReport("dialogs", sAsked);
            },
            ProgramLayers());
        EXPECT_EQ(run.Int("steps"), run.Int("stepsWanted")) << "every step was given";
        EXPECT_EQ(run.Text("before"), "1:Input");
        EXPECT_EQ(run.Text("opened"), "1:LineDetail") << "the subrecord in the subform's detail form";
        EXPECT_EQ(run.Text("back"), "1:Input");
        EXPECT_EQ(run.Text("dialogs"), "") << run.Text("alert");
        testsupport::ChildOutcome next = RunInNewProcess([] {
            testsupport::ChildReport("items", SubrecordItems());
            testsupport::ChildReport("tcode", GetAlpha(1, 0, 2));
        });
        EXPECT_EQ(next.Text("items"), c.items);
        EXPECT_EQ(next.Text("tcode"), "A1") << "the record's form was accepted after";
    }
}

TEST_F(SubformRelatedProgramTest, AUserOutsideTheLoadGroupSeesNoRelatedRecord)
{
    RunInNewProcess([] { SaveRecords(); }, ProgramLayers());
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static AskedDialogs spy;
            DialogProviderInstall(&spy);
            // The related table's records may be read by group 7 only, which the user
            // is not in.
            gEngineSave.TablePropertiesResource = [] {
                std::vector<uint8_t> bytes(78 + 2 * 14, 0);
                const int16_t count = 2, group = 7;
                std::memcpy(bytes.data(), &count, 2);
                std::memcpy(bytes.data() + 78 + 14 + 2, &group, 2);
                return bytes;
            };
            gEngineLater.UserInGroup = [](int16_t g) { return g == 0; };
            sMiddle = {};
            RunRoad("A1");
            testsupport::ChildReport("dialogs", sAsked);
            // Looked up directly: nothing is selected or chosen either.
            KeyValue key;
            key.type = kFieldAlpha;
            key.alpha[0] = 2;
            key.alpha[1] = 'A';
            key.alpha[2] = '1';
            testsupport::ChildReport("found", int64_t(FindRelatedRecord(1, 2, 0, key)));
            testsupport::ChildReport("selected", int64_t(SelectionOf(2) ? SelectionOf(2)->count : -1));
            uint8_t expected[256] = {};
            GetIndexedString(expected, kRelatedAccessMessages, kRelatedAccessItem);
            testsupport::ChildReport("message", std::string(reinterpret_cast<char*>(expected + 1), expected[0]));
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("steps"), run.Int("stepsWanted")) << "every step was given";
    ASSERT_FALSE(run.Text("message").empty()) << "the program's resources hold the message";
    EXPECT_EQ(run.Text("dialogs"), "attention;") << "the alert alone: neither the question nor the chooser";
    EXPECT_EQ(run.Text("asked"), "attention:" + run.Text("message"));
    EXPECT_EQ(run.Int("found"), -1);
    EXPECT_EQ(run.Int("selected"), 0);
    testsupport::ChildOutcome next = RunInNewProcess([] { testsupport::ChildReport("tcode", GetAlpha(1, 0, 2)); });
    EXPECT_EQ(next.Text("tcode"), "") << "the entry was emptied";
}

// The items of Ann's subrecords in their order, "," between them.
std::string Items()
{
    std::string out;
    Handle image = TableState(1).image;
    for (Handle sub = image ? FirstSubrecord(image, 3) : nullptr; sub; sub = NextSubrecord(sub)) {
        std::vector<uint8_t> bytes;
        GetRecordFieldBytes(sub, 1, bytes);
        out += (out.empty() ? "" : ",") +
               (bytes.empty() ? std::string() : std::string(reinterpret_cast<char*>(bytes.data() + 1), bytes[0]));
    }
    return out;
}

Handle SubformRecord(int16_t reference, const char* form)
{
    Handle h = TbHandleNewZeroed(formrec::kSubformRecordSize);
    formrec::SetByte(h, formrec::kKindOffset, formrec::kKindSubform);
    formrec::SetWord(h, formrec::kSubformFieldOffset, reference);
    uint8_t name[32] = { uint8_t(std::strlen(form)) };
    std::memcpy(name + 1, form, name[0]);
    formrec::SetName(h, formrec::kSubformNameOffset, name);
    return h;
}

// The subform context over the record's subtable field and over the related table:
// what refuses it, the lines it counts, and a subrecord edited on a copy that a cancel
// drops (the field as it was, byte for byte) and an accept puts in place at its rank;
// the accepted change is saved and read back by the next run.
TEST_F(SubformRelatedProgramTest, SubformContextsAndSubrecordsEditedOnACopy)
{
    RunInNewProcess([] { SaveRecords(); }, ProgramLayers());
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            ASSERT_TRUE(GotoRecord(0, 1));
            saisierec parent(Handle(nullptr), true, TableEntryOf(1)->fieldArray);
            parent.entryTable_ = 1;
            struct Case {
                const char* name;
                int16_t reference;
                const char* form;
                bool made;
            };
            const Case cases[] = {
                { "none", 0, "Lines", false },         { "notSubtable", 1, "Lines", false },
                { "subtable", 3, "Lines", true },      { "related", -2, "ROutput", true },
                { "relatedEmptyName", -2, "", true },  { "noSuchTable", -9, "", false },
            };
            std::string made;
            for (const Case& c : cases) {
                Handle record = SubformRecord(c.reference, c.form);
                sousrec* context = CreateSubformContext(&parent, record);
                made += std::string(c.name) + (context ? "+" : "-") + " ";
                delete context;
                TbHandleDispose(record);
            }
            testsupport::ChildReport("made", made);
            // A subform in the related table's list form names no table there.
            {
                Handle record = SubformRecord(-2, "ROutput");
                sousrec* context = CreateSubformContext(&parent, record);
                int64_t inner = -999;
                if (context)
                    formrec::ForEachObject(context->Form(), [&](Handle h, int32_t) {
                        if (formrec::Kind(h) == formrec::kKindSubform)
                            inner = formrec::Word(h, formrec::kSubformFieldOffset);
                        return true;
                    });
                testsupport::ChildReport("inner", inner);
                delete context;
                TbHandleDispose(record);
            }
            // A subform in the detail band of a list form (a row of the list) makes no list of
            // its own however it is drawn, given a record or shown: selectable, it draws
            // nothing, takes no press and no focus.
            {
                ASSERT_TRUE(GotoRecord(0, 2));
                saisierec_list rows(TableEntryOf(2)->fieldArray);
                rows.entryTable_ = 2;
                rows.recordNumber_ = kEntryNewRecord;
                rows.formNumber_ = 3;
                TbEventRecord load {};
                load.what = kEntryLoad;
                DispatchEntryEvent(rows, load);
                std::string row = rows.Form() ? "" : "noForm";
                for (VFormObject* o : rows.Objects())
                    if (auto* inRow = dynamic_cast<VFormObject_Subform*>(o)) {
                        inRow->PrepareForRecord(false);
                        inRow->Show(0);
                        TbEventRecord press {};
                        press.what = kEventMouseDown;
                        const TbRect bounds = inRow->GetBounds();
                        const TbPoint at { int16_t(bounds.top + 4), int16_t(bounds.left + 4) };
                        row += std::string(inRow->IsOnCurrentPage() ? "shown " : "") +
                            (inRow->SubformContext() ? "made " : "none ") + (inRow->IsSelectable() ? "selectable " : "") +
                            (inRow->MouseDownAt(press, at) ? "pressed " : "") + (inRow->IsEnterable(-1) ? "enterable" : "");
                    }
                testsupport::ChildReport("row", row);
            }
            // The related table already in entry, and a user outside its load group.
            Handle related = SubformRecord(-2, "ROutput");
            MarkTableInEntry(2, true);
            testsupport::ChildReport("inEntry", CreateSubformContext(&parent, related) != nullptr);
            MarkTableInEntry(2, false);
            const auto inGroup = gEngineLater.UserInGroup;
            const auto properties = gEngineSave.TablePropertiesResource;
            gEngineSave.TablePropertiesResource = [] {
                std::vector<uint8_t> bytes(78 + 2 * 14, 0);
                const int16_t count = 2, group = 7;
                std::memcpy(bytes.data(), &count, 2);
                std::memcpy(bytes.data() + 78 + 14 + 2, &group, 2);
                return bytes;
            };
            gEngineLater.UserInGroup = [](int16_t g) { return g == 0; };
            testsupport::ChildReport("outsideGroup", CreateSubformContext(&parent, related) != nullptr);
            gEngineLater.UserInGroup = inGroup;
            gEngineSave.TablePropertiesResource = properties;
            // A record added through the related table's subform is marked new.
            {
                sousrec* context = CreateSubformContext(&parent, related);
                const bool added = context && context->CanAddRecord();
                testsupport::ChildReport("addedMarked", added && TableState(2).currentRecord == kRecordNew &&
                                                            TableState(2).image && FieldChanged(TableState(2).image, 0));
                UnloadRecord(2);
                delete context;
            }
            TbHandleDispose(related);

            Handle record = SubformRecord(3, "Lines");
            sousrec* lines = CreateSubformContext(&parent, record);
            ASSERT_NE(lines, nullptr);
            testsupport::ChildReport("lines", int64_t(lines->LineCount()));
            Handle image = TableState(1).image;
            std::vector<uint8_t> before;
            for (Handle sub = FirstSubrecord(image, 3); sub; sub = NextSubrecord(sub)) {
                std::vector<uint8_t> bytes;
                GetRecordFieldBytes(sub, 1, bytes);
                before.insert(before.end(), bytes.begin(), bytes.end());
            }
            Handle second = NextSubrecord(FirstSubrecord(image, 3));
            // A subrecord still marked new is opened as one that exists: neither it nor
            // its copy keeps the mark.
            MarkFieldChanged(second, 0);
            ASSERT_TRUE(lines->CanOpenRecord(1, true));
            testsupport::ChildReport("openedUnmarked",
                                     !FieldChanged(second, 0) && !FieldChanged(lines->EditCopy(), 0));
            lines->DiscardSubrecordCopy();
            // Cancelled: the copy goes, the field holds what it held.
            ASSERT_TRUE(lines->CanOpenRecord(1, true));
            testsupport::ChildReport("editsCopy", lines->TableContext()->CurrentRecordBuffer() == lines->EditCopy() &&
                                                      lines->EditCopy() != second);
            PutAlpha(lines->EditCopy(), 1, "zz");
            lines->DiscardSubrecordCopy();
            std::vector<uint8_t> after;
            for (Handle sub = FirstSubrecord(image, 3); sub; sub = NextSubrecord(sub)) {
                std::vector<uint8_t> bytes;
                GetRecordFieldBytes(sub, 1, bytes);
                after.insert(after.end(), bytes.begin(), bytes.end());
            }
            testsupport::ChildReport("cancelSame", before == after);
            testsupport::ChildReport("cancelCurrent", lines->TableContext()->CurrentRecordBuffer() == second);
            // Accepted: the copy takes the subrecord's place, the change is counted.
            const uint32_t changes = lines->TableContext()->ChangeCount();
            ASSERT_TRUE(lines->CanOpenRecord(1, true));
            PutAlpha(lines->EditCopy(), 1, "i2x");
            lines->CommitSubrecordCopy();
            testsupport::ChildReport("accepted", Items());
            testsupport::ChildReport("counted", lines->TableContext()->ChangeCount() != changes);
            testsupport::ChildReport("acceptedLines", int64_t(lines->LineCount()));
            ASSERT_EQ(0, SaveRecord(1, nullptr, false));
            // The object over the same record: the bars it asks for again change
            // nothing; the parent's next record shows the lines from the top.
            {
                Handle objectRecord = SubformRecord(3, "Lines");
                formrec::SetWord(objectRecord, formrec::kSubformOptionsOffset, int16_t(subformopt::kVerticalBar));
                // One highlighted line, kept by the list.
                formrec::SetLong(objectRecord, formrec::kSubformSelectionModeOffset, 1);
                auto* object = new VFormObject_Subform(&parent, objectRecord, 1);
                object->EnsureContext();
                sousrec* shown = object->SubformContext();
                testsupport::ChildReport("objectBars", int64_t(object->ShownBars()));
                VFormScroller* before = shown ? shown->GetScroller() : nullptr;
                object->ShowScrollBar(0, true, 0);
                testsupport::ChildReport("sameBars", shown && shown->GetScroller() == before);
                object->ShowScrollBar(1, true, 0);
                testsupport::ChildReport("bothBars", int64_t(object->ShownBars()));
                testsupport::ChildReport("bothOptions", int64_t(object->Options()));
                if (shown) {
                    shown->HighlightOnly(1);
                    shown->currentLine_ = 1;
                }
                // Which line is highlighted, as the object answers for lines -1 to 2: none
                // while its page is not the one shown, then line 1 alone.
                std::string highlighted;
                for (const int32_t page : { 2, 1 }) {
                    parent.SetCurrentPage(page);
                    highlighted += object->IsVisibleNow() ? "shown " : "hidden ";
                    for (int32_t line = -1; line <= 2; ++line)
                        highlighted += object->IsLineHighlighted(line) ? '+' : '-';
                    highlighted += " ";
                }
                // Without a highlight of its own (selection mode 0), the line entered.
                if (shown) {
                    shown->highlightMode_ = 0;
                    shown->enteredLine_ = 0;
                    for (int32_t line = -1; line <= 2; ++line)
                        highlighted += object->IsLineHighlighted(line) ? '+' : '-';
                    shown->enteredLine_ = -1;
                    shown->highlightMode_ = 1;
                }
                testsupport::ChildReport("highlighted", highlighted);
                object->PrepareForRecord(false);
                testsupport::ChildReport("backToTop", shown && shown->currentLine_ == -1 && shown->FirstShown() == 0 &&
                                                          shown->HighlightCount() == 0);
                delete object;
                TbHandleDispose(objectRecord);
            }
            // A subrecord deleted while its copy was edited: the copy is dropped.
            ASSERT_TRUE(lines->CanOpenRecord(0, true));
            PutAlpha(lines->EditCopy(), 1, "gone");
            lines->TableContext()->DeleteRecordAt(0, false);
            lines->CommitSubrecordCopy();
            testsupport::ChildReport("replaced", Items());
            delete lines;
            TbHandleDispose(record);
            UnloadRecord(1);
        },
        ProgramLayers());
    EXPECT_EQ(run.Text("made"), "none- notSubtable- subtable+ related+ relatedEmptyName+ noSuchTable- ");
    EXPECT_EQ(run.Text("row"), "shown none selectable ") << "a subform in a list's rows";
    EXPECT_EQ(run.Int("inner"), 0) << "subforms do not nest";
    EXPECT_FALSE(run.Bool("inEntry")) << "a related table in entry higher up";
    EXPECT_FALSE(run.Bool("outsideGroup")) << "a user outside the related table's load group";
    EXPECT_EQ(run.Int("lines"), 2);
    EXPECT_TRUE(run.Bool("openedUnmarked")) << "an opened subrecord and its copy lose the new-record mark";
    EXPECT_TRUE(run.Bool("addedMarked")) << "a related table's record added from the subform is marked new";
    EXPECT_TRUE(run.Bool("editsCopy")) << "the entry edits a copy of the subrecord";
    EXPECT_TRUE(run.Bool("cancelSame"));
    EXPECT_TRUE(run.Bool("cancelCurrent")) << "the subrecord is current again";
    EXPECT_EQ(run.Text("accepted"), "i1,i2x") << "in place, at its rank";
    EXPECT_TRUE(run.Bool("counted"));
    EXPECT_EQ(run.Int("acceptedLines"), 2);
    EXPECT_EQ(run.Text("replaced"), "i2x") << "the copy of a deleted subrecord is not written back";
    EXPECT_EQ(run.Int("objectBars"), 2) << "the vertical bar of the record's options";
    EXPECT_TRUE(run.Bool("sameBars")) << "the bars the record already has: the scroller stays";
    EXPECT_EQ(run.Int("bothBars"), 3);
    EXPECT_EQ(run.Int("bothOptions"), subformopt::kVerticalBar | subformopt::kHorizontalBar);
    EXPECT_EQ(run.Text("highlighted"), "hidden ---- shown --+- -+--");
    EXPECT_TRUE(run.Bool("backToTop"));
    testsupport::ChildOutcome next = RunInNewProcess([] {
        GotoRecord(0, 1);
        testsupport::ChildReport("items", Items());
        UnloadRecord(1);
    });
    EXPECT_EQ(next.Text("items"), "i1,i2x");
}

// What the chooser showed: its variables as the form got them.
struct ChooserSpy : ReportingDialogs {
    FormDialogAnswer RunForm(const std::string& name, DialogVariables& v) override
    {
        if (name == "Select Record") {
            testsupport::ChildReport("nb", v["vNbRecords"]);
            testsupport::ChildReport("warning", v["vWarning"]);
            testsupport::ChildReport("rows", int64_t(std::count(v["aValue"].begin(), v["aValue"].end(), '\r') + 1));
            testsupport::ChildReport("title", v["vTitre"]);
        }
        sAsked += name + ";";
        return ReportingDialogs::RunForm(name, v);
    }
};

KeyValue AlphaKey(const std::string& text)
{
    KeyValue key;
    key.type = kFieldAlpha;
    key.alpha[0] = uint8_t(text.size());
    std::memcpy(key.alpha + 1, text.data(), text.size());
    return key;
}

// The lookup of related records by value: a field without index finds nothing; one
// match comes back without a question, as does the first of several when the chooser
// is not wanted; 1,500 matches list the first 1,000 in "Select Record" with their
// number and the warning, and the line chosen gives its record.
TEST_F(SubformRelatedProgramTest, FindRelatedRecordSelectsTheMatchesAndChoosesAmongThem)
{
    RunInNewProcess([] { SaveRecords(); }, ProgramLayers());
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            for (int i = 0; i < 1500; ++i) {
                ASSERT_TRUE(LoadRecordImage(kRecordNew, 2, false, false, nullptr));
                PutAlpha(TableState(2).image, 1, "M");
                PutAlpha(TableState(2).image, 2, "m" + std::to_string(i));
                TableState(2).modified = 1;
                ASSERT_EQ(0, SaveRecord(2, nullptr, false));
                UnloadRecord(2);
            }
            static ChooserSpy spy;
            DialogProviderInstall(&spy);
            sAsked.clear();
            testsupport::ChildReport("notIndexed", int64_t(FindRelatedRecord(2, 2, 0, AlphaKey("Alpha"))));
            testsupport::ChildReport("one", int64_t(FindRelatedRecord(1, 2, 0, AlphaKey("A1"))));
            testsupport::ChildReport("none", int64_t(FindRelatedRecord(1, 2, 0, AlphaKey("Q"))));
            const int32_t first = FindRelatedRecord(1, 2, -1, AlphaKey("M"));
            testsupport::ChildReport("firstIsSelected", first >= 0 && first == SelectedRecordNumber(0, 2));
            testsupport::ChildReport("quiet", sAsked);
            DialogScript().Push(DialogScriptStep::Form("Select Record", { { "tRecords", "3" } }, "bOK"));
            const int32_t chosen = FindRelatedRecord(1, 2, 0, AlphaKey("M"));
            testsupport::ChildReport("chosenIsThird", chosen >= 0 && chosen == SelectedRecordNumber(2, 2));
            testsupport::ChildReport("selection", int64_t(SelectionOf(2)->count));
            uint8_t warning[256] = {};
            GetIndexedString(warning, kChooserMessages, kChooserWarningItem);
            testsupport::ChildReport("expectedWarning", std::string(reinterpret_cast<char*>(warning + 1), warning[0]));
            // Cancelled: no record.
            testsupport::ChildReport("cancelled", int64_t(FindRelatedRecord(1, 2, 0, AlphaKey("M"))));
            testsupport::ChildReport("asked", sAsked);
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("notIndexed"), -1);
    EXPECT_EQ(run.Int("one"), 0) << "the one record holding A1";
    EXPECT_EQ(run.Int("none"), -1);
    EXPECT_TRUE(run.Bool("firstIsSelected"));
    EXPECT_EQ(run.Text("quiet"), "") << "no chooser for one match, nor when it is not wanted";
    EXPECT_TRUE(run.Bool("chosenIsThird"));
    EXPECT_EQ(run.Int("selection"), 1500);
    EXPECT_EQ(run.Text("nb"), "1500");
    EXPECT_EQ(run.Int("rows"), 1000);
    ASSERT_FALSE(run.Text("expectedWarning").empty());
    EXPECT_EQ(run.Text("warning"), run.Text("expectedWarning"));
    EXPECT_EQ(run.Text("title"), "R");
    EXPECT_EQ(run.Int("cancelled"), -1);
    EXPECT_EQ(run.Text("asked"), "Select Record;Select Record;");
}

} // namespace
