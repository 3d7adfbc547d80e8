// A method's properties dialog ("Proc_Info") in the program as it starts over a
// structure of two project methods: a rename to the other method's name and an empty
// name are refused with their messages and the dialog stays open; a web service whose
// name starts with a digit is refused (name and publication kept) while the hidden flag
// still goes in; the WSDL box dimmed at the opening cannot be set; what was accepted is
// in the method table the next run reads (flag bits at offset 34 of its 44-byte record).
#include "design/methodeditor/MethodDocument.h"
#include "design/methodeditor/MethodProperties.h"

#include "app/ProgramMain.h"
#include "host/DialogProvider.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "support/resources/ResourceData.h"
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/ProjectMethodRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace dbrun;

class MethodPropertiesRunTest : public DatabaseRunFixture {};

// The messages the alerts showed, in order.
std::string AlertsShown()
{
    std::string out;
    for (const DialogVariables& round : DialogScript().FormRounds())
        if (auto it = round.find("mess0"); it != round.end())
            out += it->second + "|";
    return out;
}

TEST_F(MethodPropertiesRunTest, RefusedNamesKeepTheDialogOpenAndTheAcceptedPropertiesAreStored)
{
    MakeStructure();
    testsupport::ChildOutcome stored = RunInNewProcess(
        [] {
            Handle table = TbHandleNew(88);
            std::memset(*table, 0, 88);
            bool saved = true;
            int16_t ids[2] = {};
            const char* names[] = { "Alpha", "Beta" };
            for (int i = 0; i < 2; ++i) {
                ME_Document doc;
                doc.SetName(std::u16string(names[i], names[i] + std::strlen(names[i])));
                doc.SetText(u"vA:=1");
                saved = saved && doc.SaveMethod();
                ids[i] = doc.MethodId();
                Handle record = OneProjectMethodRecord(names[i], ids[i]);
                std::memcpy(*table + 44 * i, *record, 44);
                TbHandleDispose(record);
            }
            testsupport::ChildReport("saved", saved && WriteResourceHandle(0x54503751, 0, table, true) == noErr);
            testsupport::ChildReport("alpha", int64_t(ids[0]));
            TbHandleDispose(table);
        },
        { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
    ASSERT_TRUE(stored.Bool("saved"));
    const int16_t alpha = int16_t(stored.Int("alpha"));

    testsupport::ChildOutcome edited = RunInNewProcess(
        [alpha] {
            DialogSetEcho(false);
            ScriptedDialogProvider& script = DialogScript();
            script.Reset();
            // The other method's name, then none: each refused, the dialog still there.
            script.Push(DialogScriptStep::Form("Proc_Info", { { "vName101", "beta" } }, "bOK"));
            script.Push(DialogScriptStep::Form("attention", {}));
            script.Push(DialogScriptStep::Form("Proc_Info", { { "vName101", "" } }, "bOK"));
            script.Push(DialogScriptStep::Form("attention", {}));
            script.Push(DialogScriptStep::Form(
                "Proc_Info", { { "vName101", "2Fast" }, { "cbInvisible104", "1" }, { "cbWebService105", "1" } }, "bOK"));
            script.Push(DialogScriptStep::Form("attention", {}));
            std::u16string name = u"Alpha";
            testsupport::ChildReport("first", RunMethodPropertiesDialog(alpha, &name, nullptr));
            testsupport::ChildReport("nameAfterFirst", std::string(name.begin(), name.end()));
            testsupport::ChildReport("alerts", AlertsShown());
            const DialogVariables& opened = script.FormRounds().front();
            testsupport::ChildReport("wsdlEnabled", opened.count("cbWDSDL106.enabled") ? opened.at("cbWDSDL106.enabled")
                                                                                       : std::string("absent"));
            MethodPrefs p;
            testsupport::ChildReport("found", ReadMethodPrefs(alpha, p));
            testsupport::ChildReport("flagsFirst", int64_t(p.flags));

            // A valid name published; the WSDL box was dimmed at the opening.
            script.Reset();
            script.Push(DialogScriptStep::Form(
                "Proc_Info", { { "vName101", "Gamma" }, { "cbWebService105", "1" }, { "cbWDSDL106", "1" } }, "bOK"));
            testsupport::ChildReport("second", RunMethodPropertiesDialog(alpha, &name, nullptr));
            testsupport::ChildReport("nameAfterSecond", std::string(name.begin(), name.end()));
            testsupport::ChildReport("unanswered", int64_t(script.Pending()));
            DialogSetEcho(true);
        },
        ProgramLayers());
    ASSERT_TRUE(edited.Bool("ran"));
    EXPECT_TRUE(edited.Bool("first"));
    EXPECT_EQ(edited.Text("nameAfterFirst"), "Alpha") << "no valid new name: the old one stays";
    EXPECT_EQ(edited.Text("alerts"),
              "Another method already has this name.|A method needs a name.|"
              "A web service needs a valid XML name: a letter first, then letters, digits, \"-\", \".\" or \"_\".|");
    EXPECT_EQ(edited.Text("wsdlEnabled"), "0") << "the WSDL box is dimmed while the method is no web service";
    EXPECT_TRUE(edited.Bool("found"));
    EXPECT_EQ(edited.Int("flagsFirst"), int64_t(kMethodInvisible)) << "hidden stored, publication refused";
    EXPECT_TRUE(edited.Bool("second"));
    EXPECT_EQ(edited.Text("nameAfterSecond"), "Gamma");
    EXPECT_EQ(edited.Int("unanswered"), 0);

    // The next run reads the table as stored.
    testsupport::ChildOutcome next = RunInNewProcess(
        [alpha] {
            Handle table = nullptr;
            testsupport::ChildReport("read", GetResourceCopy(0x54503751, 0, &table, true) == noErr && table);
            if (!table)
                return;
            for (int32_t i = 0; i < TbHandleGetSize(table) / 44; ++i) {
                const uint8_t* r = reinterpret_cast<const uint8_t*>(*table) + 44 * i;
                int16_t id = 0;
                uint16_t flags = 0;
                std::memcpy(&id, r + 32, 2);
                std::memcpy(&flags, r + 34, 2);
                if (id == alpha) {
                    testsupport::ChildReport("name", std::string(reinterpret_cast<const char*>(r + 1), r[0]));
                    testsupport::ChildReport("flags", int64_t(flags));
                }
            }
            TbHandleDispose(table);
        },
        { { StartEngineCore, StopEngineCore } });
    EXPECT_TRUE(next.Bool("read"));
    EXPECT_EQ(next.Text("name"), "Gamma");
    EXPECT_EQ(next.Int("flags"), int64_t(kMethodInvisible | kMethodWebService))
        << "hidden kept, web service set, the dimmed WSDL box not";
}

} // namespace
