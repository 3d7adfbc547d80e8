// Form > Form Properties over scripted answers: the events the form has come marked and
// stay when the list is accepted unchanged (bits the list leaves out included), the look
// pop-up's rows, the size taken as margins or fixed, and the identity of a form its
// users may edit kept while the box stays on.
#include "tests/design/formeditor/EditingPage.h"

#include "design/formeditor/EditorCommands.h"
#include "design/formeditor/FormPropertiesDialog.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/ProgramForms.h"
#include "framework/text/IndexedStrings.h"
#include "framework/windows/VCommand.h"
#include "host/DialogArrays.h"
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"

namespace {

using namespace editingpage;

class FormPropertiesDialogTest : public EditingTest {};

constexpr int32_t kFormProperties = 289 << 16 | 6;

bool Bit(const FormProperties& p, int bit) { return (p.formFlags[bit / 32] >> (bit % 32)) & 1; }

TEST_F(FormPropertiesDialogTest, AcceptedUnchangedTheEventsStayAndAnUnmarkedRowClearsOnlyItsBit)
{
    Page page;
    LayoutEditor& e = *page.editor;
    FormProperties& p = e.fProperties;
    p.formFlags[0] = p.formFlags[1] = 0;
    // Bits 1, 24 and 41 are rows 1, 2 and 35; bits 0, 2 and 9 are no row of the list.
    for (const int bit : { 0, 1, 2, 9, 24, 41 })
        p.formFlags[bit / 32] |= 1u << (bit % 32);
    const FormProperties before = p;
    DialogScript().Push(DialogScriptStep::Form(kFormPropertiesForm, {}));
    ASSERT_TRUE(e.DoCommand(kFormProperties));
    const std::vector<std::string> marks = SplitDialogArray(DialogScript().LastFormVariables().at("tList200"));
    ASSERT_EQ(marks.size(), 36u);
    EXPECT_EQ(marks[0], "1");
    EXPECT_EQ(marks[1], "1");
    EXPECT_EQ(marks[2], "0");
    EXPECT_EQ(marks[34], "1");
    EXPECT_EQ(p.formFlags[0], before.formFlags[0]);
    EXPECT_EQ(p.formFlags[1], before.formFlags[1]);
    EXPECT_TRUE(e.modified);
    // Row 2 (bit 24) unmarked and row 3 (bit 3) marked: only those two bits change.
    std::vector<std::string> changed = marks;
    changed[1] = "0";
    changed[2] = "1";
    DialogScript().Push(DialogScriptStep::Form(kFormPropertiesForm, { { "tList200", JoinDialogArray(changed) } }));
    ASSERT_TRUE(e.DoCommand(kFormProperties));
    EXPECT_FALSE(Bit(p, 24));
    EXPECT_TRUE(Bit(p, 3));
    for (const int bit : { 0, 1, 2, 9, 41 })
        EXPECT_TRUE(Bit(p, bit)) << bit;
    // A round ended by the size switch dims the six size objects; OK then ends it.
    DialogScript().Push(DialogScriptStep::Form(kFormPropertiesForm, { { "vResize301", "0" } }, "vResize301"));
    DialogScript().Push(DialogScriptStep::Form(kFormPropertiesForm, {}));
    ASSERT_TRUE(e.DoCommand(kFormProperties));
    EXPECT_EQ(DialogScript().LastFormVariables().at("vMinX302.enabled"), "0");
    EXPECT_FALSE(p.applyFormSize);
    // Cancelled: nothing changes.
    const FormProperties kept = p;
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
    ASSERT_TRUE(e.DoCommand(kFormProperties));
    EXPECT_TRUE(p == kept);
}

TEST_F(FormPropertiesDialogTest, LookSizeAndTheUsersIdentityReadBackAsTheyWereChosen)
{
    Page page;
    LayoutEditor& e = *page.editor;
    FormProperties& p = e.fProperties;
    // The structure's look is row 2; reopened, row 2 is chosen again.
    DialogScript().Push(DialogScriptStep::Form(kFormPropertiesForm, { { "tLook104", "2" } }));
    ASSERT_TRUE(e.DoCommand(kFormProperties));
    EXPECT_EQ(e.fLook, -1);
    EXPECT_EQ(p.look, -1);
    EXPECT_EQ(FormPropertiesVariables(e).at("tLook104"), "2");
    DialogScript().Push(DialogScriptStep::Form(kFormPropertiesForm, { { "tLook104", "5" } }));
    ASSERT_TRUE(e.DoCommand(kFormProperties));
    EXPECT_EQ(e.fLook, 2);
    // A width of -30 shows as 30; row 1 keeps it a margin, row 2 makes it a fixed size.
    p.width = -30;
    p.height = -12;
    struct Case {
        const char* row;
        int16_t width, height;
    } const cases[] = { { "1", -30, -12 }, { "2", 30, 12 }, { "3", 30, 12 } };
    for (const Case& c : cases) {
        EXPECT_EQ(FormPropertiesVariables(e).at("vWidth309"), "30");
        DialogScript().Push(DialogScriptStep::Form(kFormPropertiesForm, { { "tObjList308", c.row } }));
        ASSERT_TRUE(e.DoCommand(kFormProperties));
        EXPECT_EQ(p.width, c.width) << "row " << c.row;
        EXPECT_EQ(p.height, c.height) << "row " << c.row;
    }
    // An object of page 1 chosen: its name becomes the size object.
    page.Add("Frame", { 0, 0, 50, 50 });
    DialogScript().Push(DialogScriptStep::Form(kFormPropertiesForm, { { "tObjList308", "4" } }));
    ASSERT_TRUE(e.DoCommand(kFormProperties));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.sizeObjectName + 1), p.sizeObjectName[0]), "Frame");
    EXPECT_EQ(FormPropertiesVariables(e).at("tObjList308"), "4");
    // The identity: drawn once, kept while the box stays on, gone when it is off.
    DialogScript().Push(DialogScriptStep::Form(kFormPropertiesForm, { { "bEditByUser196", "1" } }));
    ASSERT_TRUE(e.DoCommand(kFormProperties));
    const uint32_t id = p.userEditableId;
    EXPECT_NE(id, 0u);
    EXPECT_EQ(id & ~0x3FFFFFFFu, 0u);
    DialogScript().Push(DialogScriptStep::Form(kFormPropertiesForm, { { "bEditByUser196", "1" } }));
    ASSERT_TRUE(e.DoCommand(kFormProperties));
    EXPECT_EQ(p.userEditableId, id);
    DialogScript().Push(DialogScriptStep::Form(kFormPropertiesForm, { { "bEditByUser196", "0" } }));
    ASSERT_TRUE(e.DoCommand(kFormProperties));
    EXPECT_EQ(p.userEditableId, 0u);
    // A form that may not change shows the dialog and keeps everything.
    e.editable = false;
    const FormProperties kept = p;
    DialogScript().Push(DialogScriptStep::Form(kFormPropertiesForm, { { "tLook104", "1" }, { "vWidth309", "99" } }));
    ASSERT_TRUE(e.DoCommand(kFormProperties));
    EXPECT_EQ(DialogScript().LastFormVariables().at("vName101.enabled"), "0");
    EXPECT_TRUE(p == kept);
}

int16_t EntryWord(const LayoutEditor& e, int32_t offset)
{
    int16_t v = 0;
    std::memcpy(&v, e.entry + offset, 2);
    return v;
}

void SetEntryWord(LayoutEditor& e, int32_t offset, int16_t v) { std::memcpy(e.entry + offset, &v, 2); }

TEST_F(FormPropertiesDialogTest, TheEntrysMenuBarHelpValueAndGroupsStayUnlessChosenAnew)
{
    Page page;
    LayoutEditor& e = *page.editor;
    // A bar and groups the structure does not list, and help bytes without the word
    // that makes them count.
    SetEntryWord(e, kFormEntryMenuBarOffset, -7);
    SetEntryWord(e, kFormEntryAccessOffset, 5);
    SetEntryWord(e, kFormEntryOwnerOffset, -3);
    const int32_t stale = 99;
    std::memcpy(e.entry + kFormEntryHelpOffset, &stale, 4);
    DialogScript().Push(DialogScriptStep::Form(kFormPropertiesForm, {}));
    ASSERT_TRUE(e.DoCommand(kFormProperties));
    const DialogVariables shown = DialogScript().LastFormVariables();
    EXPECT_EQ(shown.at("vhelpix401"), "0") << "help bytes count only with the version word";
    EXPECT_EQ(shown.at("tMenuBars106"), "1");
    EXPECT_EQ(shown.at("bActiveMenu107.enabled"), "0") << "no bar chosen: the box is off";
    EXPECT_EQ(SplitDialogArray(shown.at("tMenuBars106.items")).at(1), "-");
    EXPECT_EQ(EntryWord(e, kFormEntryMenuBarOffset), -7) << "accepted unchanged";
    EXPECT_EQ(EntryWord(e, kFormEntryAccessOffset), 5);
    EXPECT_EQ(EntryWord(e, kFormEntryOwnerOffset), -3);
    EXPECT_EQ(EntryWord(e, kFormEntryVersionOffset), 0);

    // A help value typed: stored with the word.
    DialogScript().Push(DialogScriptStep::Form(kFormPropertiesForm, { { "vhelpix401", "4711" } }));
    ASSERT_TRUE(e.DoCommand(kFormProperties));
    EXPECT_EQ(FormHelpValue(e), 4711);
    EXPECT_EQ(EntryWord(e, kFormEntryVersionOffset), kFormEntryVersionMark);

    // The property list's ids: the active sign, no bar, the help value.
    struct Case {
        int32_t id, number;
        int16_t bar;
        int32_t help;
    };
    SetEntryWord(e, kFormEntryMenuBarOffset, 7);
    const Case cases[] = { { 109, 1, -7, 4711 }, { 109, 0, 7, 4711 }, { 107, 12, 7, 12 }, { 108, 1, 0, 12 } };
    for (const Case& c : cases) {
        EXPECT_TRUE(ApplyFormPropertyValue(e, c.id, c.number, ""));
        EXPECT_EQ(EntryWord(e, kFormEntryMenuBarOffset), c.bar) << c.id << " " << c.number;
        EXPECT_EQ(FormHelpValue(e), c.help) << c.id << " " << c.number;
    }

    // The inherited form: its name goes with another table, not with the same one.
    FormProperties& p = e.fProperties;
    EXPECT_TRUE(ApplyFormPropertyValue(e, 110, 3, ""));
    EXPECT_TRUE(ApplyFormPropertyValue(e, 111, 0, "Base"));
    EXPECT_EQ(p.inheritedTable, 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.inheritedFormName + 1), p.inheritedFormName[0]), "Base");
    EXPECT_TRUE(ApplyFormPropertyValue(e, 110, 3, ""));
    EXPECT_EQ(p.inheritedFormName[0], 4) << "the same table keeps the name";
    EXPECT_TRUE(ApplyFormPropertyValue(e, 110, 2, ""));
    EXPECT_EQ(p.inheritedTable, 1);
    EXPECT_EQ(p.inheritedFormName[0], 0);
    EXPECT_TRUE(ApplyFormPropertyValue(e, 111, 0, "Base"));
    EXPECT_TRUE(ApplyFormPropertyValue(e, 111, 1, "None"));
    EXPECT_EQ(p.inheritedFormName[0], 0) << "the first row is none";
}

TEST_F(FormPropertiesDialogTest, ThePropertyListsFormSettingsNameTheSizeObjectAndTheLook)
{
    Page page;
    LayoutEditor& e = *page.editor;
    FormProperties& p = e.fProperties;
    p.width = 100;
    p.height = 80;
    // An object's name: a fixed size becomes margins of 20.
    ASSERT_TRUE(ApplyFormPropertyValue(e, 150, 0, "Frame"));
    EXPECT_EQ(p.width, -20);
    EXPECT_EQ(p.height, -20);
    EXPECT_EQ(p.sizeObjectName[0], 5);
    ASSERT_TRUE(ApplyFormPropertyValue(e, 150, 1, ""));
    EXPECT_EQ(p.sizeObjectName[0], 0);
    EXPECT_EQ(p.width, -20) << "no object: the size stays";
    struct Case {
        int32_t id, number;
        int16_t width, height, look;
    } const cases[] = {
        { 153, 30, -30, -20, 0 }, { 154, -12, -30, -12, 0 }, { 102, 2, -30, -12, -1 },
        { 102, 1, -30, -12, 0 },  { 102, 5, -30, -12, 3 },   { 162, 2, -30, -12, 7 },
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ApplyFormPropertyValue(e, c.id, c.number, ""));
        EXPECT_EQ(p.width, c.width) << c.id << " " << c.number;
        EXPECT_EQ(p.height, c.height) << c.id << " " << c.number;
        EXPECT_EQ(e.fLook, c.look) << c.id << " " << c.number;
    }
    ASSERT_TRUE(ApplyFormPropertyValue(e, 113, 1, ""));
    EXPECT_NE(p.userEditableId, 0u);
    ASSERT_TRUE(ApplyFormPropertyValue(e, 113, 0, ""));
    EXPECT_EQ(p.userEditableId, 0u);
    EXPECT_FALSE(ApplyFormPropertyValue(e, 151, 5, "")) << "a size number is the list's own";
}

TEST_F(FormPropertiesDialogTest, ThePropertyListsPropertiesRowOpensTheDialogAtTheEditorsNextIdle)
{
    Page page;
    LayoutEditor*& e = page.editor;
    auto idle = [&] {
        FormAreaEvent event;
        event.code = kAreaIdle;
        EditorAreaCallback(&e, event);
    };
    EXPECT_EQ(e->IsFormPropertyApplicable(kPendingFormProperties), 1) << "the row can be used";
    DialogScript().Push(DialogScriptStep::Form(kFormPropertiesForm, { { "tLook104", "2" } }));
    VCommand command(kPendingFormProperties);
    command.SetLong(nullptr, 1, false);
    EXPECT_FALSE(e->ApplyProperty(kPendingFormProperties, command, nullptr)) << "nothing changed yet";
    EXPECT_EQ(DialogScript().DialogsRun(), 0) << "no dialog inside the list's handling";
    idle();
    EXPECT_EQ(DialogScript().DialogsRun(), 1);
    EXPECT_EQ(e->fProperties.look, -1) << "the dialog's choice is the form's";
    idle();
    EXPECT_EQ(DialogScript().DialogsRun(), 1) << "run once";
}

} // namespace

namespace {

class FormPropertiesFormsRunTest : public dbrun::DatabaseRunFixture {};

TEST_F(FormPropertiesFormsRunTest, TheShippedDialogsHoldEveryObjectTheEditorFillsAndReads)
{
    newDatabase = true;
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            ProgramForm info, scale;
            testsupport::ChildReport("read", ReadProgramForm(kFormPropertiesForm, &info) && ReadProgramForm(kScaleForm, &scale));
            LayoutEditor e;
            std::string missing;
            for (const auto& [name, value] : FormPropertiesVariables(e))
                if (name.find('.') == std::string::npos && name != "tList200" && name != "vEvents200" && !info.Find(name))
                    missing += " " + name;
            for (const char* name : { "r1", "r2", "r3", "cb4", "vRatio" })
                if (!scale.Find(name))
                    missing += std::string(" ") + name;
            testsupport::ChildReport("missing", missing);
            uint8_t text[256] = { 0 };
            GetIndexedString(text, kFormPropertyTexts, 12 + 35);
            testsupport::ChildReport("lastEvent", std::string(reinterpret_cast<const char*>(text + 1), text[0]));
        },
        ProgramLayers());
    EXPECT_TRUE(out.Bool("read")) << "the shipped \"Layout_Info\" or \"Scale\" is missing";
    EXPECT_EQ(out.Text("missing"), "");
    EXPECT_EQ(out.Text("lastEvent"), "Event 42");
}

} // namespace

// The form's size rows: the size given (positive) or the margins round the objects,
// one of them usable at a time; the limits of a side that is fixed are dimmed; a list
// form (kind 2 on screen, 4 printed) has no height of its own.
TEST_F(FormPropertiesDialogTest, TheSizeRowsAreUsableOnlyForTheWayTheWindowIsSized)
{
    Page page;
    LayoutEditor* e = page.editor;
    const struct {
        const char* what;
        int16_t width, height;
        bool fixedWidth, fixedHeight;
        int16_t kind;
        int32_t id, state;
    } cases[] = {
        { "a width given", 300, 0, false, false, 1, 151, 1 },
        { "a width given has no margin", 300, 0, false, false, 1, 153, -1 },
        { "margins round the objects", 0, 0, false, false, 1, 151, -1 },
        { "a margin round the objects", -10, 0, false, false, 1, 153, 1 },
        { "a height given", 0, 200, false, false, 1, 152, 1 },
        { "a height given has no margin", 0, 200, false, false, 1, 154, -1 },
        { "a fixed width has no minimum", 300, 0, true, false, 1, 157, -1 },
        { "a fixed width has no maximum", 300, 0, true, false, 1, 158, -1 },
        { "a resizable width has its limits", 300, 0, false, true, 1, 158, 1 },
        { "a fixed height has no minimum", 0, 200, false, true, 1, 159, -1 },
        { "a resizable height has its maximum", 0, 200, true, false, 1, 160, 1 },
        { "a list form's height given is dimmed", 0, 200, false, false, 2, 152, -1 },
        { "a list form's height margin is dimmed", 0, 0, false, false, 2, 154, -1 },
        { "a printed list form's height is dimmed", 0, 200, false, false, 4, 152, -1 },
        { "a printed page form has its height", 0, 200, false, false, 3, 152, 1 },
        { "a printed page form has its height margin", 0, 0, false, false, 3, 154, 1 },
        { "a list form keeps its width", 300, 0, false, false, 2, 151, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        e->fProperties.width = c.width;
        e->fProperties.height = c.height;
        e->fProperties.fixedWidth = c.fixedWidth;
        e->fProperties.fixedHeight = c.fixedHeight;
        std::memcpy(e->entry + kFormEntryKindOffset, &c.kind, 2);
        EXPECT_EQ(e->IsFormPropertyApplicable(c.id), c.state);
    }
}
