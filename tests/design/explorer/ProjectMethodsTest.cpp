// Project methods made, renamed and given properties on a structure the program opened,
// with the dialogs answered by script: the proposed name, the name checks that keep the
// dialog open, a cancel that takes the record back; creation by program; the name
// checks of a rename; one property over matching methods; the method items' trash and
// restore with their names and attribute marks, their icons and their context menu.
// What was written is read back in a new process.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "design/explorer/GroupMgr.h"
#include "design/explorer/MethodItems.h"
#include "design/explorer/ProjectMethods.h"
#include "design/methodeditor/MethodEditorWindow.h"
#include "forms/lists/FlowchartEditor.h"
#include "host/DialogProvider.h"
#include "language/code/CodeDescriptors.h"
#include "language/runtime/TokenisedCode.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/PluginLanguage.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "storage/PseudoResources.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

// Reads a length-prefixed string: byte 0 holds the length and the characters start at byte 1, with
// no terminator needed. A zero length gives an empty string.
std::string P(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// Builds the opposite form, the length byte followed by the characters. The buffer is always
// padded to 256 bytes, so a callee may write a different name back into it, as the rename test
// relies on. The length is cast to one byte, so the text must not exceed 255 characters.
std::vector<uint8_t> Pascal(const std::string& s)
{
    std::vector<uint8_t> out(1, uint8_t(s.size()));
    out.insert(out.end(), s.begin(), s.end());
    out.resize(256, 0);
    return out;
}

// The three fields of a raw method record that these tests compare, copied out so that they
// outlive the byte buffer they were read from.
struct Record {
    std::string name;
    int16_t number = 0;
    uint16_t attributes = 0;
};

// Reads the whole method table afresh on each call, in index order. Position i in the result is
// therefore record index i, which the tests use to get from an index to a method number.
std::vector<Record> Records()
{
    std::vector<Record> out;
    for (int32_t i = 0; i < ProjectMethodCount(); ++i) {
        uint8_t r[kMethodRecordBytes];
        ReadMethodRecord(i, r);
        Record rec;
        rec.name = P(r);
        // The fields are copied bytewise because the record is a plain byte array, with no promise
        // of alignment for a 16-bit read.
        std::memcpy(&rec.number, r + kMethodNumberAt, 2);
        std::memcpy(&rec.attributes, r + kMethodAttributesAt, 2);
        out.push_back(rec);
    }
    return out;
}

// "name:attributes" of every record.
std::string Table()
{
    std::string out;
    for (const Record& r : Records())
        out += r.name + ":" + std::to_string(r.attributes) + ";";
    return out;
}

// A method with empty code, then its attributes set.
int16_t Make(const std::string& name, uint16_t attributes)
{
    int16_t number = 0;
    const auto p = Pascal(name);
    // The creation call gives back two different identifiers: the record's index as its result and
    // the method number through the pointer. The index is needed only to reach the record in the
    // next step.
    const int32_t index = MakeProjectMethod(p.data(), "", &number);
    // The attributes are overwritten whole, not merged, so a table expectation starts from exactly
    // the value the test passed in.
    ChangeMethodRecord(index, [&](uint8_t* r) { std::memcpy(r + kMethodAttributesAt, &attributes, 2); });
    // Callers get the number, not the index, because method items and editors are addressed by
    // number and an index shifts when an earlier record is removed.
    return number;
}

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class ProjectMethodsTest : public DatabaseRunFixture {};

TEST_F(ProjectMethodsTest, ANewMethodIsProposedNamedCheckedAndACancelTakesItsRecordBack)
{
    // The structure is made before any child process starts, so successive children work on the
    // same one and a later child can read what an earlier one wrote.
    MakeStructure();
    // The lambda runs in another process, so its local values never reach the test directly. Each
    // result is sent back as a named report, and the expectations further down look it up by that
    // name.
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            // Twelve records are there first, so the proposed name can be checked against the
            // table's size: with 12 records it is "Method13", and with 13 it is "Method14".
            for (int i = 1; i <= 12; ++i)
                Make("M" + std::to_string(i), 0);
            // The script must hold an answer for each dialog before the call that opens it,
            // because the call returns only when its dialogs are done. Answers are used in the
            // order they were pushed.
            ScriptedDialogProvider& script = DialogScript();
            script.Reset();
            SetGroupMgr(std::make_unique<GroupMgr>());
            // An empty name, then a taken one (its alert), then a free one.
            script.Push(DialogScriptStep::Form("ProcType", { { "NameProc", "   " } }, "bOK"));
            // "m3" collides with the existing "M3", so this step also shows that the name check
            // ignores case.
            script.Push(DialogScriptStep::Form("ProcType", { { "NameProc", "m3" } }, "bOK"));
            script.Push(DialogScriptStep::Form("attention", {}, "bOK"));
            // The spaces around the name are there on purpose: the record is expected to hold
            // "Fresh" without them.
            script.Push(DialogScriptStep::Form("ProcType", { { "NameProc", " Fresh " } }, "bOK"));
            const int32_t index = NewProjectMethod();
            testsupport::ChildReport("index", int64_t(index));
            // A round records the variables as the dialog showed them, before the scripted answer
            // is applied. Round 0 therefore still holds the proposal although its answer was three
            // spaces.
            testsupport::ChildReport("proposed", script.FormRounds().empty() ? "" : script.FormRounds()[0].at("NameProc"));
            // Four rounds are expected: the blank name, the taken name, its alert, and the free
            // name. The blank name opens no alert, which puts the alert at position 2, counted
            // from 0.
            testsupport::ChildReport("rounds", int64_t(script.FormRounds().size()));
            testsupport::ChildReport("alert", script.FormRounds().size() > 1 ? script.FormRounds()[2].at("mess0") : "");
            // Zero pending steps means that every scripted answer was used; a leftover would show
            // that an expected dialog never opened.
            testsupport::ChildReport("pending", int64_t(script.Pending()));
            const std::vector<Record> records = Records();
            testsupport::ChildReport("count", int64_t(records.size()));
            testsupport::ChildReport("last", records.back().name + ":" + std::to_string(records.back().attributes));
            // The code is stored under the method's own number, so a nonzero number with a
            // resource of some size shows that the record and its code belong together.
            testsupport::ChildReport("stored code", records.back().number != 0 &&
                                                 PseudoGetResourceSize("CC7Q"_os, records.back().number) > 0);
            testsupport::ChildReport("editor", FindMethodEditor(records.back().number) != nullptr);
            uint8_t listed[256] = { 0 };
            // The group manager was installed after the twelve methods were made and was never
            // built from the table, so the new method's item is the only one expected here.
            const Object7QList& items = *TheGroupMgr()->ListOf(kItemMethod);
            if (items.size() == 1)
                items[0]->GetName(listed, false);
            testsupport::ChildReport("item", P(listed) + " " + std::to_string(items.size()));
            CloseAllMethodEditors();
            // A cancel: the record proposed goes again.
            script.Push(DialogScriptStep::Cancel(DialogKind::Form));
            // A cancel gives -1 instead of an index. The count reported next stays at 13, which
            // shows that the record made for the proposal was removed again.
            testsupport::ChildReport("cancelled", int64_t(NewProjectMethod()));
            testsupport::ChildReport("after cancel", int64_t(ProjectMethodCount()));
            // The proposal is "Method14" because "Fresh" brought the table to 13 records.
            testsupport::ChildReport("proposed again", script.LastFormVariables().at("NameProc"));
            // A flowchart chosen: the code made is a flowchart's.
            script.Push(DialogScriptStep::Form("ProcType", { { "NameProc", "Chart" }, { "rListing", "0" },
                                                             { "rFlowchart", "1" } }, "bOK"));
            // Both buttons are answered in the step above, since choosing one has to switch the
            // other off. The result is an index and is turned into a number before the flowchart
            // check.
            const int32_t chart = NewProjectMethod();
            testsupport::ChildReport("flowchart", chart >= 0 && IsFlowchartMethod(Records()[size_t(chart)].number));
            SetGroupMgr(nullptr);
        },
        ProgramLayers());
    // Indexes count from 0, so 12 is the thirteenth record, right after M1 to M12.
    EXPECT_EQ(made.Int("index"), 12);
    EXPECT_EQ(made.Text("proposed"), "Method13");
    EXPECT_EQ(made.Int("rounds"), 4);
    EXPECT_EQ(made.Text("alert"), "A method of that name exists already.");
    EXPECT_EQ(made.Int("pending"), 0);
    EXPECT_EQ(made.Int("count"), 13);
    // The 8 is the attribute value a method gets when it is created through the dialog; the twelve
    // made by the helper have 0.
    EXPECT_EQ(made.Text("last"), "Fresh:8");
    EXPECT_TRUE(made.Bool("stored code"));
    EXPECT_TRUE(made.Bool("editor"));
    EXPECT_EQ(made.Text("item"), "Fresh 1");
    EXPECT_EQ(made.Int("cancelled"), -1);
    EXPECT_EQ(made.Int("after cancel"), 13);
    EXPECT_EQ(made.Text("proposed again"), "Method14");
    EXPECT_TRUE(made.Bool("flowchart"));

    // The next run reads the same table back, one record of the new method.
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            // Records named "Fresh" are counted, not just looked up, so a duplicate written by the
            // refused rounds would show as 2.
            int32_t fresh = 0;
            for (const Record& r : Records())
                fresh += r.name == "Fresh" ? 1 : 0;
            testsupport::ChildReport("fresh", int64_t(fresh));
            testsupport::ChildReport("count", int64_t(ProjectMethodCount()));
        },
        ProgramLayers());
    EXPECT_EQ(next.Int("fresh"), 1);
    // Twelve made by the helper, plus "Fresh" and "Chart", give 14. The cancelled method left
    // nothing behind in the stored table.
    EXPECT_EQ(next.Int("count"), 14);
}

// "ProcType" offers the groups, sub-groups under theirs, with the one new methods went
// to last chosen; the method goes into the group picked, which the next run reads back.
TEST_F(ProjectMethodsTest, TheGroupPickedForANewMethodHoldsItAndIsOfferedAgain)
{
    MakeStructure();
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            SetGroupMgr(std::make_unique<GroupMgr>());
            GroupMgr* groups = TheGroupMgr();
            // The default groups must exist before the test adds its own, because the numbers used
            // in the script below count positions in the complete list.
            groups->Build(true);
            groups->CreateGroup(Pascal("Tools").data());
            Object7QGroup* letters = groups->CreateGroup(Pascal("Letters").data());
            // "Drafts" is created at the top level and then moved under "Letters", which gives the
            // list a sub-group to indent.
            groups->MoveToGroup(groups->CreateGroup(Pascal("Drafts").data()), letters, false, false);
            ScriptedDialogProvider& script = DialogScript();
            script.Reset();
            // Groups are chosen by position, counted from 1. In the expected list the order is out
            // of any group, All objects, Forms, Methods, Tables, Letters, Drafts, Tools, so "8" is
            // "Tools".
            script.Push(DialogScriptStep::Form("ProcType", { { "NameProc", "Grouped" }, { "tObjGroups", "8" } }, "bOK"));
            NewProjectMethod();
            CloseAllMethodEditors();
            testsupport::ChildReport("items", script.FormRounds()[0].at("tObjGroups.items"));
            testsupport::ChildReport("first chosen", script.FormRounds()[0].at("tObjGroups"));
            Object7Q* grouped = groups->FindItemByName(kItemMethod, Pascal("Grouped").data());
            // A method at the top level has no parent, so the parent is tested before its name is
            // read; an empty report means that the item or its group is missing.
            testsupport::ChildReport("parent", grouped && grouped->Parent() ? P(grouped->Parent()->GetStoredName()) : "");
            // The next one proposes that group; "(none)" puts it at the top level.
            script.Push(DialogScriptStep::Form("ProcType", { { "NameProc", "Loose" }, { "tObjGroups", "1" } }, "bOK"));
            NewProjectMethod();
            CloseAllMethodEditors();
            // The value in round 1 is what the dialog offered, not the "1" answered to it. It is
            // expected to be "8", the group picked for the method before.
            testsupport::ChildReport("then chosen", script.FormRounds()[1].at("tObjGroups"));
            Object7Q* loose = groups->FindItemByName(kItemMethod, Pascal("Loose").data());
            // Both halves matter: the item must exist, and only then does a null parent mean that
            // it lies at the top level.
            testsupport::ChildReport("loose", loose != nullptr && loose->Parent() == nullptr);
            SetGroupMgr(nullptr);
        },
        ProgramLayers());
    // "Tools" was created before "Letters" but is listed after it, so the list does not follow the
    // order of creation. Three spaces mark a sub-group.
    EXPECT_EQ(made.Text("items"), "Out of any group\rAll objects\r   Forms\r   Methods\r   Tables\rLetters\r   Drafts\rTools")
        << "the default groups, then the two made; a sub-group under its group";
    EXPECT_EQ(made.Text("first chosen"), "1");
    EXPECT_EQ(made.Text("parent"), "Tools");
    EXPECT_EQ(made.Text("then chosen"), "8");
    EXPECT_TRUE(made.Bool("loose"));

    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            SetGroupMgr(std::make_unique<GroupMgr>());
            // This process starts with an empty manager, so the parent found below can only come
            // from what the structure holds.
            TheGroupMgr()->Build();
            Object7Q* grouped = TheGroupMgr()->FindItemByName(kItemMethod, Pascal("Grouped").data());
            testsupport::ChildReport("parent", grouped && grouped->Parent() ? P(grouped->Parent()->GetStoredName()) : "");
            SetGroupMgr(nullptr);
        },
        ProgramLayers());
    EXPECT_EQ(next.Text("parent"), "Tools");
}

TEST_F(ProjectMethodsTest, CreationByProgramRenamesAndPropertiesCheckTheirInput)
{
    MakeStructure();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            ScriptedDialogProvider& script = DialogScript();
            script.Reset();
            std::string created;
            // The result is 0 for a method created and 1 for a refusal. A null name and a null
            // text are each refused with no dialog, so no answer is scripted for them.
            created += std::to_string(CreateProjectMethod(nullptr, "x", false)) + ";";
            created += std::to_string(CreateProjectMethod("Calc", nullptr, false)) + ";";
            created += std::to_string(CreateProjectMethod("Calc", "C_LONGINT($x)\n$x:=1", false)) + ";";
            // "calc" differs from the existing "Calc" only in case and is refused with an alert,
            // which needs this answer.
            script.Push(DialogScriptStep::Form("attention", {}, "bOK"));
            created += std::to_string(CreateProjectMethod("calc", "", false)) + ";";
            // Forty letters are accepted, but the name is cut: the table is expected to hold
            // thirty.
            created += std::to_string(CreateProjectMethod(std::string(40, 'L').c_str(), "", false)) + ";";
            testsupport::ChildReport("created", created);
            testsupport::ChildReport("table", Table());
            MethodCode code;
            // The loaded code belongs to the caller, who disposes of it after counting. The text
            // had one line break, so two lines are expected.
            LoadMethodCode(Records()[0].number, &code);
            testsupport::ChildReport("lines", int64_t(MethodLineCount(code)));
            DisposeMethodCode(&code);
            // A plug-in's method text: its record by the same writer, once; stored again,
            // the record stays one.
            for (int round = 0; round < 2; ++round) {
                const char text[] = "$0:=1";
                // The handle takes the five characters of "$0:=1" without the terminating zero, so
                // the size of the block is the length of the text.
                Handle h = TbHandleNew(int32_t(sizeof text - 1));
                std::memcpy(*h, text, sizeof text - 1);
                PluginParamBlock block;
                block.SetPString(kPbText, Pascal("Plugged").data(), 31);
                block.SetHandle(kPbHandle, h);
                // The first round creates the method and the second finds it by name and replaces
                // its text. Both report error 0, and the table lists "Plugged" once, with
                // attributes 0 where the methods created above have 8.
                GatewayDispatch(kApiSetMethodText, block);
                TbHandleDispose(h);
                testsupport::ChildReport("plugged " + std::to_string(round), int64_t(block.GetError()));
            }
            testsupport::ChildReport("plugged table", Table());
            {
                // The extra method is removed again so that the tables expected from here on list
                // only the methods of the rename and property steps.
                const int32_t plugged = FindMethodIndexByName(Pascal("Plugged").data());
                RemoveMethodRecord(plugged);
            }

            // Renames: a taken name, an empty one, a web-service name that is no XML
            // name; each puts the old name back.
            const int16_t service = Make("Service", kNewMethodAttributes | kMethodWebService);
            // "Calc" was the first method created, so it is record 0. Its number is kept because
            // it stays valid while the name changes.
            const int16_t calc = Records()[0].number;
            std::string renames;
            // The refused names come before the accepted ones, so each refusal can be seen to put
            // back the original "Calc" or "Service". Thirty letters are a taken name here, because
            // the long name above was cut to exactly that.
            for (const auto& [number, wanted] : std::vector<std::pair<int16_t, std::string>> {
                     { calc, std::string(30, 'L') }, { calc, "" }, { service, "1bad name" }, { service, "Good_Name" },
                     { calc, "Compute" } }) {
                // Only a refusal opens an alert. An answer pushed for a rename that succeeds would
                // stay in the queue.
                if (wanted != "Good_Name" && wanted != "Compute")
                    script.Push(DialogScriptStep::Form("attention", {}, "bOK"));
                auto name = Pascal(wanted);
                // The name buffer goes both ways: after a refusal it holds the old name again,
                // which is why the report reads it after the call and not the wanted text.
                const bool done = RenameMethod(number, name.data());
                renames += std::string(done ? "yes " : "no ") + P(name.data()) + " [" +
                           (done ? std::string() : script.LastFormVariables().at("mess0")) + "];";
            }
            testsupport::ChildReport("renames", renames);

            // One property over the matching methods.
            Make("Plain", kNewMethodAttributes);
            // "@" matches every name, yet only "Good_Name", made with the web-service attribute,
            // goes to 14. "Compute", the long name and "Plain" stay at 8.
            SetMethodAttribute(4, true, Pascal("@").data());
            testsupport::ChildReport("published", Table());
            // The pattern reaches "Compute" alone. Switching property 2 on clears a bit: 8 becomes
            // 0, so the stored bit has the opposite sense to the property.
            SetMethodAttribute(2, true, Pascal("Comp@").data());
            testsupport::ChildReport("property 2", Table());
            // A null pattern means all methods. Property 1 is bit 1, so 0, 8 and 14 become 1, 9
            // and 15.
            SetMethodAttribute(1, true, nullptr);
            testsupport::ChildReport("property 1", Table());
            // Switching property 3 off takes bit 2 from "Good_Name", 15 to 13, and leaves its
            // other bits as they are.
            SetMethodAttribute(3, false, Pascal("Good@").data());
            testsupport::ChildReport("offered", Table());

            // The several-methods dialog: a property applied to the matching methods,
            // the dialog kept open until "bOK1".
            script.Reset();
            // "P@" matches only "Plain", whose attributes go from 9 to 11. The apply button does
            // not end the dialog, so the second step is needed to close it.
            script.Push(DialogScriptStep::Form("Proc_Info_All",
                                               { { "vProperty", "Offered as a web service" }, { "rbTrue", "1" },
                                                 { "rbFalse", "0" }, { "vMethNameMatch", "P@" } },
                                               "bApplyAll"));
            script.Push(DialogScriptStep::Form("Proc_Info_All", {}, "bOK1"));
            RunMethodPropertiesForAll();
            testsupport::ChildReport("dialog", Table());
            const DialogVariables& shown = script.FormRounds().at(0);
            // Read from the first round, so this is how the dialog opens: the four properties in
            // the order of their numbers 1 to 4, the pattern "@", and false chosen over true,
            // reported as "10".
            testsupport::ChildReport("dialog shown", shown.at("vProperty") + "|" + shown.at("vMethNameMatch") + "|" +
                                                          shown.at("rbFalse") + shown.at("rbTrue"));
            testsupport::ChildReport("dialog rounds", int64_t(script.FormRounds().size()));

            // The code editor: missing code is told and opens nothing; a method's editor
            // opens once, a second request bringing it forward.
            script.Reset();
            script.Push(DialogScriptStep::Form("attention", {}, "bOK"));
            auto title = Pascal("Method: Compute");
            auto name = Pascal("Compute");
            // No code is stored under this number, so the call is expected to return false after
            // an alert. The report keeps six characters of the message, enough to tell an error.
            const bool missing = OpenCodeEditor(0, kNoCodeOwner, 32000, title.data(), nullptr, nullptr, nullptr);
            testsupport::ChildReport("missing code", std::string(missing ? "opened " : "refused ") +
                                                         (script.FormRounds().empty() ? "" : script.LastFormVariables().at("mess0").substr(0, 6)));
            const int16_t compute = Records()[0].number;
            // Starts as true so that the expected 0 proves the call wrote to it; a variable left
            // untouched would still read 1.
            bool changed = true;
            const bool first = OpenCodeEditor(0, kNoCodeOwner, compute, title.data(), name.data(), &changed,
                                              new AProcDesc(name.data()));
            // The second request also returns true, but the number of editors stays 1. It passes
            // null for the changed flag, which the call accepts.
            const bool second = OpenCodeEditor(0, kNoCodeOwner, compute, title.data(), name.data(), nullptr,
                                               new AProcDesc(name.data()));
            testsupport::ChildReport("editor", std::to_string(first) + std::to_string(second) + std::to_string(changed) +
                                                   " " + std::to_string(CountMethodEditors()) + " " +
                                                   std::to_string(FindMethodEditor(compute) != nullptr));
            CloseAllMethodEditors();

            // The structure's flag word: bit 10 proposes the flowchart editor, and with
            // bit 11 fixes the listing editor of new code that is no project method.
            auto setFlags = [](uint16_t flags) {
                Handle prefs = nullptr;
                GetResourceCopy("PR7Q"_os, 0, &prefs, true);
                std::memcpy(*prefs + 2, &flags, 2);
                WriteResourceHandle("PR7Q"_os, 0, prefs, true);
                TbHandleDispose(prefs);
            };
            // The original word is kept because each setting below is derived from it and the last
            // step puts it back.
            uint16_t flags = 0;
            {
                Handle prefs = nullptr;
                GetResourceCopy("PR7Q"_os, 0, &prefs, true);
                std::memcpy(&flags, *prefs + 2, 2);
                TbHandleDispose(prefs);
            }
            setFlags(uint16_t(flags | 0x0400));
            script.Reset();
            // The dialog is cancelled because only its proposal matters here: the flowchart button
            // is expected to be on, and no method is left behind.
            script.Push(DialogScriptStep::Cancel(DialogKind::Form));
            NewProjectMethod();
            testsupport::ChildReport("preferred", script.LastFormName() + " " + script.LastFormVariables().at("rFlowchart"));
            // 0x0400 is bit 10 and 0x0800 is bit 11. With bit 10 off and bit 11 on, the listing
            // editor is fixed.
            setFlags(uint16_t((flags & ~0x0400) | 0x0800));
            script.Reset();
            bool made = false;
            // Code number 0 asks for new code. The expected "11 0 1" reads: opened, code made, no
            // dialog run, one editor open.
            const bool fixed = OpenCodeEditor(0, kNoCodeOwner, 0, title.data(), nullptr, &made, nullptr);
            testsupport::ChildReport("fixed", std::to_string(fixed) + std::to_string(made) + " " +
                                                  std::to_string(script.DialogsRun()) + " " +
                                                  std::to_string(CountMethodEditors()));
            CloseAllMethodEditors();
            // With both bits clear nothing is proposed or fixed, so the same call now has to ask,
            // through "ProcType2".
            setFlags(uint16_t(flags & ~0x0C00));
            script.Push(DialogScriptStep::Form("ProcType2", { { "rListing", "0" }, { "rFlowchart", "1" } }, "bOK"));
            const bool asked = OpenCodeEditor(0, kNoCodeOwner, 0, title.data(), nullptr, &made, nullptr);
            testsupport::ChildReport("asked", std::to_string(asked) + std::to_string(made) + " " + script.LastFormName());
            setFlags(flags);
        },
        ProgramLayers());
    EXPECT_EQ(out.Text("preferred"), "ProcType 1");
    EXPECT_EQ(out.Text("fixed"), "11 0 1");
    EXPECT_EQ(out.Text("asked"), "11 ProcType2");
    EXPECT_EQ(out.Text("created"), "1;1;0;1;0;");
    EXPECT_EQ(out.Text("table"), "Calc:8;" + std::string(30, 'L') + ":8;");
    EXPECT_EQ(out.Int("lines"), 2);
    EXPECT_EQ(out.Int("plugged 0"), 0);
    EXPECT_EQ(out.Int("plugged 1"), 0);
    EXPECT_EQ(out.Text("plugged table"), "Calc:8;" + std::string(30, 'L') + ":8;Plugged:0;");
    EXPECT_EQ(out.Text("renames"), "no Calc [A method of that name exists already.];"
                                   "no Calc [A method needs a name.];"
                                   "no Service [A web service needs a valid XML name: a letter first, then letters, digits, \"-\", \".\" or \"_\".];"
                                   "yes Good_Name [];yes Compute [];");
    EXPECT_EQ(out.Text("published"), "Compute:8;" + std::string(30, 'L') + ":8;Good_Name:14;Plain:8;");
    EXPECT_EQ(out.Text("property 2"), "Compute:0;" + std::string(30, 'L') + ":8;Good_Name:14;Plain:8;");
    EXPECT_EQ(out.Text("property 1"), "Compute:1;" + std::string(30, 'L') + ":9;Good_Name:15;Plain:9;");
    EXPECT_EQ(out.Text("offered"), "Compute:1;" + std::string(30, 'L') + ":9;Good_Name:13;Plain:9;");
    EXPECT_EQ(out.Text("dialog"), "Compute:1;" + std::string(30, 'L') + ":9;Good_Name:13;Plain:11;");
    EXPECT_EQ(out.Text("dialog shown"), "Invisible\rOffered to web action URLs\rOffered as a web service\r"
                                        "Published in the web-service description|@|10");
    EXPECT_EQ(out.Int("dialog rounds"), 2);
    EXPECT_EQ(out.Text("missing code"), "refused Error ");
    EXPECT_EQ(out.Text("editor"), "110 1 1");
}

TEST_F(ProjectMethodsTest, MethodItemsGoIntoTheTrashUnderAFreeNameAndComeBackWithTheirProperty)
{
    MakeStructure();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            ScriptedDialogProvider& script = DialogScript();
            script.Reset();
            SetGroupMgr(std::make_unique<GroupMgr>());
            GroupMgr& groups = *TheGroupMgr();
            // "(Calc)" is taken; "Calc" has property 1 set; "(Old)" was trashed in an
            // earlier session.
            const int16_t taken = Make("(Calc)", 0x18);
            // 0x9 is 8 plus property 1. The trashed methods carry 0x10 on top: 0x18 for "(Calc)"
            // without property 1, and 0x19 for "(Old)" with it.
            const int16_t calc = Make("Calc", 0x9);
            const int16_t old = Make("(Old)", 0x19);
            auto* calcItem = new Object7QMethod(1, calc);
            auto* oldItem = new Object7QMethod(2, old);
            // Only the item's flag is set here, so the item never saw the method before it was
            // trashed and has no earlier property 1 to put back.
            oldItem->SetFlags(kItemTrashed);
            groups.AddItem(new Object7QMethod(0, taken));
            groups.AddItem(calcItem);
            groups.AddItem(oldItem);
            testsupport::ChildReport("icon", int64_t(calcItem->GetIconId()));
            // Its editor open: the trash closes it.
            const bool opened = EditMethodNamed(u"Calc", false) != nullptr;
            // Trashing puts the name in parentheses. "(Calc)" is taken, so the name becomes
            // "(Calc_1)", and the attributes go from 9 to 25 as 0x10 is added.
            testsupport::ChildReport("trash", calcItem->SetTrashed(true, true));
            testsupport::ChildReport("editor closed", std::to_string(opened) + std::to_string(FindMethodEditor(calc) == nullptr));
            uint8_t name[256] = { 0 };
            calcItem->GetName(name, false);
            testsupport::ChildReport("trashed name", P(name));
            testsupport::ChildReport("after trash", Table());
            testsupport::ChildReport("display", [&] {
                uint8_t shown[256] = { 0 };
                calcItem->GetDisplayName(shown);
                return P(shown);
            }());
            // Back: the plain name keeps its "_1"; property 1 comes back.
            testsupport::ChildReport("restore", calcItem->SetTrashed(false, true));
            // The parentheses and the trash bit go, 25 back to 9. The name becomes "Calc_1" even
            // though "Calc" is free.
            testsupport::ChildReport("after restore", Table());
            // This one goes from 25 to 8, not 9: property 1 is switched off, because the item does
            // not know of a value from before the trash.
            testsupport::ChildReport("old restore", oldItem->SetTrashed(false, true));
            testsupport::ChildReport("old", Table());
            // A plain name taken: "no for all" stops the run and leaves it trashed.
            Make("Twin", 0x8);
            const int16_t twinTrashed = Make("(Twin)", 0x18);
            auto* twinItem = new Object7QMethod(0, twinTrashed);
            twinItem->SetFlags(kItemTrashed);
            // Record 3 is the plain "Twin", after "(Calc)", "Calc_1" and "Old". It gets an item
            // too, so that replacing it can be checked in the item list as well as in the table.
            groups.AddItem(new Object7QMethod(0, Records()[3].number));
            groups.AddItem(twinItem);
            groups.StartRun();
            // This answer does two things: it refuses the restore of this item, and it sets the
            // stop flag that ends a run over several items.
            script.Push(DialogScriptStep::Form("DaccordTous", {}, "bNoForAll"));
            const bool refused = twinItem->SetTrashed(false, true);
            testsupport::ChildReport("no for all", std::string(refused ? "restored" : "kept") + " " +
                                                       (groups.stopRun ? "stopped" : "going") + " " +
                                                       script.LastFormVariables().at("mess0"));
            testsupport::ChildReport("twins", Table());
            // Yes: the other one is deleted for good.
            groups.StartRun();
            // Accepting deletes the plain "Twin" and gives its name to the trashed one. The table
            // then holds one "Twin", and four of the five items added remain.
            script.Push(DialogScriptStep::Form("DaccordTous", {}, "bOK"));
            testsupport::ChildReport("replace", twinItem->SetTrashed(false, true));
            testsupport::ChildReport("replaced", Table());
            testsupport::ChildReport("items", int64_t(groups.ListOf(kItemMethod)->size()));
            // The context menu: items 3 and 4 named, the method's own commands after a line.
            TbMenu* menu = TbMenuNew(1, nullptr);
            // One string with semicolons appends five separate items. They stand in for the
            // general menu, of which the method item renames the third and fourth and leaves the
            // fifth alone.
            TbMenuAppend(menu, Pascal("Open;Show;Generic 3;Generic 4;Generic 5").data());
            calcItem->BuildContextMenu(menu);
            std::string items;
            // Menu items are numbered from 1, so the loop includes the count itself.
            for (int16_t i = 1; i <= TbMenuItemCount(menu); ++i) {
                uint8_t text[256] = { 0 };
                TbMenuItemGetText(menu, i, text);
                items += P(text) + "|";
            }
            TbMenuDispose(menu);
            testsupport::ChildReport("menu", items);
            SetGroupMgr(nullptr);
        },
        ProgramLayers());
    EXPECT_EQ(out.Int("icon"), 618);
    EXPECT_TRUE(out.Bool("trash"));
    EXPECT_EQ(out.Text("trashed name"), "(Calc_1)");
    EXPECT_EQ(out.Text("editor closed"), "11");
    EXPECT_EQ(out.Text("after trash"), "(Calc):24;(Calc_1):25;(Old):25;");
    EXPECT_EQ(out.Text("display"), "");
    EXPECT_TRUE(out.Bool("restore"));
    EXPECT_EQ(out.Text("after restore"), "(Calc):24;Calc_1:9;(Old):25;");
    EXPECT_TRUE(out.Bool("old restore"));
    EXPECT_EQ(out.Text("old"), "(Calc):24;Calc_1:9;Old:8;");
    EXPECT_EQ(out.Text("no for all"), "kept stopped A Method named \"Twin\" exists. Replace it with the one from the trash?");
    EXPECT_EQ(out.Text("twins"), "(Calc):24;Calc_1:9;Old:8;Twin:8;(Twin):24;");
    EXPECT_TRUE(out.Bool("replace"));
    EXPECT_EQ(out.Text("replaced"), "(Calc):24;Calc_1:9;Old:8;Twin:8;");
    EXPECT_EQ(out.Int("items"), 4);
    EXPECT_EQ(out.Text("menu"), "Open|Show|Edit Method|Move Method to Trash|Generic 5|-|Method Properties...|"
                                "Properties of Several Methods...|");
}

// The method item's first own command opens the method's properties dialog: a name
// another method has keeps the dialog, a free one with the invisible box is stored,
// and the next run reads the record so.
TEST_F(ProjectMethodsTest, TheItemsPropertiesCommandOpensTheMethodsDialogAndStoresItsAnswer)
{
    MakeStructure();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            DialogSetEcho(false);
            ScriptedDialogProvider& script = DialogScript();
            script.Reset();
            Make("Other", 0);
            Object7QMethod item(0, Make("Calc", 0));
            // The first answer uses the name of the other method and must not be stored. The alert
            // follows, and the dialog then takes the second answer in the same call.
            script.Push(DialogScriptStep::Form("Proc_Info", { { "vName101", "Other" } }, "bOK"));
            script.Push(DialogScriptStep::Form("attention", {}, "bOK"));
            script.Push(DialogScriptStep::Form("Proc_Info", { { "vName101", "Sum" }, { "cbInvisible104", "1" } }, "bOK"));
            // Command 1 is the first entry the method item adds below the line in its context
            // menu, "Method Properties...".
            item.DoCommand(1);
            testsupport::ChildReport("forms", std::to_string(script.Pending()));
            testsupport::ChildReport("table", Table());
        },
        ProgramLayers());
    EXPECT_EQ(out.Text("forms"), "0") << "the refused name kept the dialog for a second round";
    // "Calc" became "Sum" in the same record, and the invisible box set bit 1, so 0 became 1.
    // "Other" keeps its name and its attributes.
    EXPECT_EQ(out.Text("table"), "Other:0;Sum:1;");
    testsupport::ChildOutcome next = RunInNewProcess([] { testsupport::ChildReport("table", Table()); }, ProgramLayers());
    EXPECT_EQ(next.Text("table"), "Other:0;Sum:1;");
}

} // namespace
