// The table dialog on a real database in the program's run, its rounds answered by the
// script: a name another visible table has is told and leaves the file's bytes and
// every other change of the round unapplied; an invisible table's name is free; the
// privileges, triggers, deletion byte, colour, the change counter and the print
// settings are in the structure the next process opens.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/DesignWindowRegistry.h"
#include "app/VSecurityManager.h"
#include "app/ProgramMain.h"
#include "design/explorer/DesignProcess.h"
#include "design/explorer/TableProperties.h"
#include "design/methodeditor/MethodEditorWindow.h"
#include "language/runtime/TokenisedCode.h"
#include "toolbox/Windows.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/database/StructureCreation.h"
#include "engine/records/RecordImage.h"
#include "engine/records/StoredBytes.h"
#include "host/DialogProvider.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

// Drives the table dialog in child processes and checks from the parent what reached the structure
// file. The fixture makes three tables before each test; a child then pushes answers into
// DialogScript, calls OpenTableProperties and sends its results back under text keys with
// ChildReport, which the parent compares afterwards. Answers must be pushed before the dialog
// opens, because the call takes them as it runs through its rounds. Where a change has to last,
// another child opens the same file and reads it with Stored, Counter or PrintSettingsSize, so a
// value held only in memory would not pass.
std::vector<char> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// Joins with a bar the mess0 text of the rounds that carry one and have no filename. The second
// condition leaves out rounds of the properties form itself, so an empty result means that no
// message was shown.
std::string Alerts()
{
    std::string shown;
    for (const DialogVariables& round : DialogScript().FormRounds())
        if (auto m = round.find("mess0"); m != round.end() && !round.count("filename"))
            shown += (shown.empty() ? "" : "|") + m->second;
    return shown;
}

// Reads through the structure file the program has open, so it belongs in a child whose program
// layers have opened the database.
TableProperties Stored(int16_t table)
{
    TableProperties p;
    ReadTableProperties(TheDatabaseContext().structureRef, table, &p);
    return p;
}

// The name is a Pascal string: byte 0 holds the length and the characters start at byte 1, so the
// length is passed on and no closing zero is relied on. The bytes 1, 'T' give "T".
std::string Name(const TableProperties& p) { return std::string(reinterpret_cast<const char*>(p.name + 1), p.name[0]); }

// The size of the structure's 'PR7Q' 1 (the print settings), -1 when missing.
int64_t PrintSettingsSize()
{
    // The current resource file is shared state, so it is remembered here and put back below;
    // otherwise code running after this helper would look up its resources in the structure file.
    const int16_t previous = PseudoCurResFile();
    PseudoUseResFile(TheDatabaseContext().structureRef);
    Handle h = PseudoGetResource("PR7Q"_os, 1, true);
    // The -1 keeps a missing resource apart from an empty one, whose size is 0.
    const int64_t size = h ? TbHandleGetSize(h) : -1;
    PseudoUseResFile(previous);
    return size;
}

// Gives -1 when the counter resource is missing or shorter than four bytes, so a counter not made
// yet cannot be taken for a count.
int64_t Counter()
{
    const int16_t previous = PseudoCurResFile();
    PseudoUseResFile(TheDatabaseContext().structureRef);
    Handle h = PseudoGetResource(kStructureCounterType, 0, true);
    int32_t v = -1;
    // The size is tested before the copy, as memcpy would read past the end of a shorter block; v
    // then keeps its -1.
    if (h && TbHandleGetSize(h) >= 4)
        std::memcpy(&v, *h, 4);
    PseudoUseResFile(previous);
    return v;
}

// A fatal assertion in SetUp makes gtest skip the test body, so no test runs on a half-made
// structure.
class TablePropertiesTest : public DatabaseRunFixture {
protected:
    // Table "T" (1), "U" (2) and the invisible "V" (3).
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        MakeStructure();
        // The memory manager comes before the resource manager, whose resources are handed out as
        // handles.
        CreateMemoryMgr();
        InitPseudoResManager();
        resources = (home.path() / "Base.7QR").string();
        const int16_t ref = PseudoOpenResFileByPath(resources.c_str());
        ASSERT_GT(ref, 0);
        const uint8_t u[] = { 1, 'U' }, v[] = { 1, 'V' };
        int16_t table = 0;
        // Tables are numbered in the order they are made: T is already there as 1, so U becomes 2
        // and V 3, the number passed to SetTableInvisible below. The names are Pascal strings, a
        // length byte and one letter.
        ASSERT_EQ(0, CreateTable(ref, u, false, true, 250, 10, &table));
        ASSERT_EQ(0, CreateTable(ref, v, false, true, 450, 10, &table));
        ASSERT_EQ(0, SetTableInvisible(ref, 3, true));
        // Closed before the manager is disposed of, so that the new tables are in the file when a
        // child opens it.
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
    std::string resources;
};

TEST_F(TablePropertiesTest, ATakenNameIsToldAndNothingOfTheRoundIsApplied)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [&] {
            // Taken before the dialog opens, so the later comparisons notice a change anywhere in
            // the file and not just in the fields Stored reads.
            const std::vector<char> before = FileBytes(resources);
            DialogScript().Reset();
            // "u" is U's under the comparison; the round's other change waits with it.
            DialogScript().Push(DialogScriptStep::Form("File Properties", { { "filename", " u " }, { "securedel", "0" } }, "Apply"));
            // A refused name costs two more rounds: the message is answered with its own button,
            // then the properties form comes back and is cancelled, which ends
            // OpenTableProperties.
            DialogScript().Push(DialogScriptStep::Form("attention", {}, "bOK"));
            DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
            testsupport::ChildReport("opened", OpenTableProperties(1));
            testsupport::ChildReport("alert", Alerts());
            testsupport::ChildReport("unchanged", FileBytes(resources) == before);
            testsupport::ChildReport("name", Name(Stored(1)));
            testsupport::ChildReport("deletion", int64_t(Stored(1).deletion));
            // The message counts as a round: 0 is the first form, 1 the message and 2 the form
            // shown again. The size test keeps index 2 inside the vector if the dialog took
            // another course.
            if (DialogScript().FormRounds().size() == 3)
                testsupport::ChildReport("kept", DialogScript().FormRounds()[2].at("filename"));
            // A subtable (no table) shows nothing and cannot be applied.
            DialogScript().Reset();
            // If the name W were accepted for table 0, the file comparison below would show it.
            DialogScript().Push(DialogScriptStep::Form("File Properties", { { "filename", "W" } }, "oClose"));
            DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
            OpenTableProperties(0);
            // With no round shown an empty text is reported, which fails against the expected "1"
            // instead of indexing an empty vector.
            testsupport::ChildReport("none", DialogScript().FormRounds().empty() ? std::string()
                                                                                  : DialogScript().FormRounds()[0].at("disabletout"));
            testsupport::ChildReport("still", FileBytes(resources) == before);
        },
        ProgramLayers());
    EXPECT_TRUE(run.Bool("opened"));
    EXPECT_EQ(run.Text("alert"), "Another table already has this name.");
    EXPECT_TRUE(run.Bool("unchanged"));
    EXPECT_EQ(run.Text("name"), "T");
    // The form's box and the stored byte run opposite ways: securedel "0" is stored as 1, as the
    // next test shows, so a 0 here means the table kept its first value.
    EXPECT_EQ(run.Int("deletion"), 0) << "the round's secured deletion was not applied either";
    // " u " was typed and "u" comes back, so the surrounding spaces are dropped before the form is
    // shown again.
    EXPECT_EQ(run.Text("kept"), "u") << "the dialog stays with the name typed";
    EXPECT_EQ(run.Text("none"), "1");
    EXPECT_TRUE(run.Bool("still"));
}

TEST_F(TablePropertiesTest, AppliedPropertiesAndTheChangeCounterReachTheNextProcess)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [&] {
            testsupport::ChildReport("counter before", Counter());
            testsupport::ChildReport("print before", PrintSettingsSize());
            DialogScript().Reset();
            // The invisible V's name is free; secured deletion cleared; two triggers, a colour.
            DialogScript().Push(DialogScriptStep::Form("File Properties",
                                                       { { "filename", "V" }, { "securedel", "0" }, { "newtrig", "1" },
                                                         { "loadtrig", "1" }, { "defcol", "0" }, { "vPalette2", "3" } },
                                                       "Apply"));
            // Apply leaves the dialog open for this round. Changing the invisible flag here gives
            // a second, separate apply, which the counter's value of 2 depends on.
            DialogScript().Push(DialogScriptStep::Form("File Properties", { { "invisible", "1" } }, "oClose"));
            OpenTableProperties(1);
            testsupport::ChildReport("alert", Alerts());
            // Exactly two rounds mean no message came between them, so index 1 is the properties
            // form filled again after Apply.
            if (DialogScript().FormRounds().size() == 2)
                testsupport::ChildReport("refilled", DialogScript().FormRounds()[1].at("filename") + "/"
                                                         + DialogScript().FormRounds()[1].at("securedel"));
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("counter before"), -1) << "no 'XCXC' yet";
    EXPECT_EQ(run.Int("print before"), -1) << "no print settings yet";
    EXPECT_EQ(run.Text("alert"), "");
    EXPECT_EQ(run.Text("refilled"), "V/0");

    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            const TableProperties p = Stored(1);
            testsupport::ChildReport("name", Name(p));
            testsupport::ChildReport("deletion", int64_t(p.deletion));
            testsupport::ChildReport("invisible", int64_t(p.invisible));
            // The four flags are written as one text of digits, so "1001" also proves that the two
            // triggers left alone stayed off.
            testsupport::ChildReport("triggers", std::to_string(p.triggers[0]) + std::to_string(p.triggers[1])
                                                     + std::to_string(p.triggers[2]) + std::to_string(p.triggers[3]));
            testsupport::ChildReport("colour", int64_t(p.colour));
            testsupport::ChildReport("counter", Counter());
            testsupport::ChildReport("print", PrintSettingsSize());
            // This looks at the engine's own table entry instead of the structure's record.
            // fieldArray is a handle, dereferenced once to reach its bytes, and the flag is the
            // single byte at kFaTriggerOnLoad.
            testsupport::ChildReport("load trigger", int64_t(reinterpret_cast<uint8_t*>(*TableEntryOf(1)->fieldArray)[kFaTriggerOnLoad]));
        },
        ProgramLayers());
    EXPECT_EQ(next.Text("name"), "V");
    EXPECT_EQ(next.Int("deletion"), 1) << "secured deletion off";
    EXPECT_EQ(next.Int("invisible"), 1);
    EXPECT_EQ(next.Text("triggers"), "1001");
    // Palette choice 3 is stored with 255 added, which gives 258.
    EXPECT_EQ(next.Int("colour"), 3 + 255);
    EXPECT_EQ(next.Int("counter"), 2) << "made at the first apply, moved on at the second";
    EXPECT_EQ(next.Int("print"), 1) << "the applied change made the structure's print settings";
    EXPECT_EQ(next.Int("load trigger"), 1) << "the engine's table runs the trigger on loading";
}

// The table's trigger open in its editor is retitled with the new name when the
// table is renamed.
TEST_F(TablePropertiesTest, ARenamedTablesOpenTriggerTakesTheNewNameInItsTitle)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [&] {
            // One empty line is enough for a method that can be saved and opened. SaveMethodCode
            // puts the new method's number into trigger, and the code is disposed of after that,
            // its last use here.
            MethodCodeBuilder method;
            TokenLineBuilder line;
            method.AddLine(line);
            MethodCode code = method.Take(true);
            int16_t trigger = 0;
            const OSErr saved = SaveMethodCode(&trigger, code);
            DisposeMethodCode(&code);
            testsupport::ChildReport("saved", int64_t(saved));
            // Links the saved method to table 1 in the engine's entry in memory, so that
            // OpenTableTrigger has a method to open. It has to follow the save, which supplies the
            // number.
            storedbytes::Put<int16_t>(*TableEntryOf(1)->fieldArray + kFaTrigger, trigger);
            testsupport::ChildReport("opened", OpenTableTrigger(1));
            // Looks the editor up anew on each call and gives an empty text when there is no
            // editor or no window. The number is captured by value, so the lambda must be made
            // after the save has set it.
            auto title = [trigger] {
                MethodEditor* editor = FindMethodEditor(trigger);
                Str255 text = { 0 };
                if (editor && editor->GetToolboxWindow())
                    TbWindowGetTitle(editor->GetToolboxWindow(), text);
                return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
            };
            testsupport::ChildReport("before", title());
            DialogScript().Reset();
            DialogScript().Push(DialogScriptStep::Form("File Properties", { { "filename", "Orders" } }, "oClose"));
            OpenTableProperties(1);
            testsupport::ChildReport("after", title());
            // Comes last because title() needs the editor's window to be open still.
            CloseAllMethodEditors();
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("saved"), 0);
    EXPECT_TRUE(run.Bool("opened"));
    EXPECT_EQ(run.Text("before"), "Trigger: T");
    EXPECT_EQ(run.Text("after"), "Trigger: Orders");
}

// The privilege pop-ups list everybody and the groups of both sets; a row chosen is
// stored as its group (the second set's negative), a group the list has no row for
// stays while its row is left, and the next process reads them all.
TEST_F(TablePropertiesTest, PrivilegesAreChosenAmongTheGroupsOfBothSets)
{
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            VSecurityProvider_7Q* users = TheSecurityManager() ? TheSecurityManager()->OwnProvider() : nullptr;
            // The chain stops at the first unexpected number, so Save runs only when the groups
            // have the numbers the rest of the test counts on: 1 and 2 in the first set, -1 in the
            // second.
            const bool groups = users && users->AddGroup(0, "Sales", {}) == 1 && users->AddGroup(0, "Stock", {}) == 2
                && users->AddGroup(1, "Remote", {}) == -1 && users->Save() == noErr;
            testsupport::ChildReport("groups", groups);
            // The stored properties are read first and two privileges changed in them, so writing
            // the whole record back keeps the other values.
            TableProperties p = Stored(1);
            // Load: the second set's group; save: a group that is no longer there.
            p.privileges[0] = -1;
            p.privileges[1] = 9;
            testsupport::ChildReport("set", int64_t(SetTableProperties(TheDatabaseContext().structureRef, 1, p)));
        },
        ProgramLayers());
    // Fatal, because the rows and numbers checked below mean nothing without these groups.
    ASSERT_TRUE(made.Bool("groups"));
    ASSERT_EQ(made.Int("set"), 0);

    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            DialogScript().Reset();
            // Add: Stock; delete: Remote; owner: Sales; load and save left as they opened.
            DialogScript().Push(DialogScriptStep::Form("File Properties",
                                                       { { "addpriv", "3" }, { "delpriv", "4" }, { "ownerpriv", "2" } },
                                                       "oClose"));
            OpenTableProperties(1);
            const std::vector<DialogVariables>& rounds = DialogScript().FormRounds();
            if (!rounds.empty()) {
                testsupport::ChildReport("items", rounds[0].at("ownerpriv.items"));
                testsupport::ChildReport("same items", rounds[0].at("loadpriv.items") == rounds[0].at("ownerpriv.items"));
                // The row shown is worked out from the stored group: -1 is found at row 4, while 9
                // matches no row and shows row 1.
                testsupport::ChildReport("load row", rounds[0].at("loadpriv"));
                testsupport::ChildReport("save row", rounds[0].at("savepriv"));
            }
        },
        ProgramLayers());
    EXPECT_EQ(run.Text("items"), "Everybody\rSales\rStock\rRemote");
    EXPECT_TRUE(run.Bool("same items"));
    EXPECT_EQ(run.Text("load row"), "4") << "the second set's first group follows the first set's";
    EXPECT_EQ(run.Text("save row"), "1") << "a group the list does not know opens on the first row";

    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            const TableProperties p = Stored(1);
            std::string stored;
            for (const int16_t privilege : p.privileges)
                stored += std::to_string(privilege) + " ";
            testsupport::ChildReport("privileges", stored);
        },
        ProgramLayers());
    // The save privilege showed row 1 and still holds 9, because a row nobody changed is not
    // written back. The closing space comes from the loop, which adds one after each number.
    EXPECT_EQ(next.Text("privileges"), "-1 9 2 -1 1 ") << "load, save, add, delete, owner";
}

} // namespace
