// What the compiler asks of the method editor in the running program: before a
// compilation every open editor saves (the next run, a new process, loads what was
// typed); a warning or an error of the compiler's list opens its method at its line,
// said in the editor's message.
#include "design/methodeditor/MethodEditorWindow.h"

#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "framework/text/IndexedStrings.h"
#include "language/code/MethodParser.h"
#include "language/compiler/CompilerHost.h"
#include "language/services/CompilerServices.h"
#include "plugins/gateway/PluginApi.h"
#include "toolbox/Windows.h"
#include "plugins/gateway/SevenQPluginApi.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace dbrun;

// Makes editor text comparable as ASCII: markers are dropped, each carriage return becomes '|' and
// a character of 128 or above becomes '?'. "vA:=1\rvB:=2" thus reads "vA:=1|vB:=2".
std::string Plain(const std::u16string& text)
{
    std::string out;
    for (char16_t c : WithoutMarkers(text))
        out += c == 13 ? '|' : char(c < 128 ? c : '?');
    return out;
}

using MethodEditorCompilerTest = DatabaseRunFixture;

// Two processes share one structure: the first types, saves and opens at a line, the second only
// reads. Checks stand after each run because the child's results come back as named reports.
TEST_F(MethodEditorCompilerTest, TheOpenEditorsSaveAndAMessageOpensItsMethodAtItsLine)
{
    MakeStructure();
    testsupport::ChildOutcome first = RunInNewProcess(
        [] {
            MethodEditor* editor = EditMethodNamed(u"Tally", true);
            // Inside the lambda a failed ASSERT leaves only the lambda, so the reports after it
            // are not made.
            ASSERT_NE(editor, nullptr);
            int32_t caret = 0;
            editor->Document().InsertText(0, u"vA:=1\rvB:=2\rvC:=3", &caret);
            // The counter is read after the typing, so the difference reported below covers the
            // save request alone.
            const uint32_t before = EditorSaveCounter();
            gCompilerServices.SaveOpenEditors();
            testsupport::ChildReport("counted", int64_t(EditorSaveCounter() - before));
            testsupport::ChildReport("dirty", editor->Document().IsDirty());
            // With no editor left open, the front editor found below can only come from
            // OpenMethodAtLine.
            CloseAllMethodEditors();

            testsupport::ChildReport("opened", gCompilerServices.OpenMethodAtLine(0, "Tally", 2, true));
            MethodEditor* shown = FrontMethodEditor();
            testsupport::ChildReport("front", shown != nullptr);
            if (shown) {
                ME_Document& doc = shown->Document();
                // LineOfOffset counts from 0, the compiler's lines from 1: a selection starting in
                // "vB:=2" gives 1 + 1 = 2.
                testsupport::ChildReport("line", int64_t(doc.LineOfOffset(doc.Selection().start) + 1));
                testsupport::ChildReport("message", Plain(doc.ErrorText()));
            }
            // A Pascal string: byte 0 holds the length and the characters start at byte 1, which
            // is why the report takes text + 1 with text[0] as its size.
            Str255 text = { 0 };
            GetIndexedString(text, kCompilerMessages, 61);
            testsupport::ChildReport("warning", std::string(reinterpret_cast<const char*>(text + 1), text[0]));
            CloseAllMethodEditors();
            // No method has this name, so the call must answer false instead of opening an editor.
            testsupport::ChildReport("missing", gCompilerServices.OpenMethodAtLine(0, "Nowhere", 1, false));
        },
        ProgramLayers());
    EXPECT_EQ(first.Int("counted"), 1) << "the compiler waits for this counter";
    EXPECT_FALSE(first.Bool("dirty")) << "the editor saved";
    EXPECT_TRUE(first.Bool("opened"));
    EXPECT_TRUE(first.Bool("front"));
    EXPECT_EQ(first.Int("line"), 2);
    std::string warning = first.Text("warning");
    // This must stop the test: replacing at npos would throw out of the next statement.
    ASSERT_NE(warning.find("^0"), std::string::npos) << warning;
    warning.replace(warning.find("^0"), 2, "2");
    EXPECT_EQ(first.Text("message"), warning);
    EXPECT_FALSE(first.Bool("missing")) << "no such method: nothing opens";

    // A new process has none of the first one's documents in memory, so the text it shows must
    // come from the structure. "none" tells a method that did not open from one with wrong text.
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            MethodEditor* editor = EditMethodNamed(u"Tally", false);
            testsupport::ChildReport("text", editor ? Plain(editor->Document().Text()) : std::string("none"));
            CloseAllMethodEditors();
        },
        ProgramLayers());
    EXPECT_EQ(next.Text("text"), "vA:=1|vB:=2|vC:=3");
}

// Only the address matters here: it is registered, then compared with the one the editor kept.
int32_t gEditorCallback(int32_t, void*) { return 0; }

// Selector 440 in the started program's layers: an editor's unsaved changes read through
// its window id, refused for a window that is no method editor; the design plug-in's
// callback registered once.
TEST_F(MethodEditorCompilerTest, APluginReadsAnEditorsChangesAndRegistersItsCallback)
{
    MakeStructure();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            // A callback left registered would make the first registration below answer as a
            // second one.
            ForgetMethodEditorPluginCallback();
            MethodEditor* editor = EditMethodNamed(u"Tally", true);
            ASSERT_NE(editor, nullptr);
            ASSERT_NE(editor->GetToolboxWindow(), nullptr);
            const uint32_t window = editor->GetToolboxWindow()->id;
            const auto dirty = [](uint32_t id, int32_t& error) {
                PluginParamBlock b;
                b.Set<uint32_t>(kPbArg1, kMethodEditorDirtyRequest);
                b.Set<uint32_t>(kPbHandle, id);
                // The answer comes back in the same field. Filled with 77 beforehand, it shows
                // that a 0 for a clean editor was really written by the service.
                b.SetInt32(kPbArg2, 77);
                error = GatewayDispatch(kApiMethodEditorService, b);
                return b.GetInt32(kPbArg2);
            };
            int32_t error = 0;
            testsupport::ChildReport("clean", int64_t(dirty(window, error)));
            testsupport::ChildReport("cleanError", int64_t(error));
            editor->Document().SetDirty(true);
            testsupport::ChildReport("dirty", int64_t(dirty(window, error)));
            (void)dirty(window + 1000, error);
            // An id far above the editor's stands for a window that is no method editor; the next
            // call tries 0, no window at all. Both expect the bad parameter error.
            testsupport::ChildReport("otherError", int64_t(error));
            (void)dirty(0, error);
            testsupport::ChildReport("noneError", int64_t(error));
            // The change was only a flag set by hand; cleared, it leaves nothing unsaved when the
            // editors are closed.
            editor->Document().SetDirty(false);

            const auto callback = [](uint32_t id, uint32_t flags, int32_t& answer) {
                PluginParamBlock b;
                b.Set<uint32_t>(kPbArg1, kMethodEditorCallbackRequest);
                b.Set<uint32_t>(kPbHandle, id);
                // kPbArg2 works both ways in this request: the flags go in, and the answer is read
                // from it after the dispatch.
                b.Set<uint32_t>(kPbArg2, flags);
                const int32_t e = GatewayDispatch(kApiMethodEditorService, b);
                answer = b.GetInt32(kPbArg2);
                return e;
            };
            // The parameter block carries the routine as a 32-bit number, so the pointer is first
            // exchanged for a registered one.
            const uint32_t routine = SevenQRegisterAddress(reinterpret_cast<void*>(&gEditorCallback), kSqAddressRoutine);
            int32_t answer = 0;
            testsupport::ChildReport("first", int64_t(callback(routine, 3, answer)));
            testsupport::ChildReport("firstAnswer", int64_t(answer));
            uint16_t flags = 0;
            testsupport::ChildReport("kept", MethodEditorPluginCallbackOf(&flags) == &gEditorCallback);
            testsupport::ChildReport("flags", int64_t(flags));
            // The first registration still stands, so even the same routine is refused.
            testsupport::ChildReport("second", int64_t(callback(routine, 0, answer)));
            testsupport::ChildReport("secondAnswer", int64_t(answer));
            // 12345 was not given out by SevenQRegisterAddress. The bad handle error is expected
            // although a callback is already registered, so the routine number has to be judged
            // before the rule of one callback.
            testsupport::ChildReport("unknownRoutine", int64_t(callback(12345, 0, answer)));
            PluginParamBlock other;
            // A request code that is neither of the two used above must be refused as a bad
            // parameter.
            other.Set<uint32_t>(kPbArg1, 0x61626364);
            testsupport::ChildReport("otherRequest", int64_t(GatewayDispatch(kApiMethodEditorService, other)));
            ForgetMethodEditorPluginCallback();
            CloseAllMethodEditors();
        },
        ProgramLayers());
    EXPECT_EQ(0, run.Int("clean"));
    EXPECT_EQ(0, run.Int("cleanError"));
    EXPECT_EQ(1, run.Int("dirty"));
    EXPECT_EQ(kApiErrBadParameter, run.Int("otherError"));
    EXPECT_EQ(kApiErrBadParameter, run.Int("noneError"));
    EXPECT_EQ(0, run.Int("first"));
    EXPECT_EQ(0, run.Int("firstAnswer"));
    EXPECT_TRUE(run.Bool("kept"));
    EXPECT_EQ(3, run.Int("flags"));
    EXPECT_EQ(-1, run.Int("second")) << "one callback is registered already";
    // The refusal shows twice: -1 as the dispatch result, and 0xFFFF in the answer, which read as
    // a 32-bit integer is 65535 and not -1.
    EXPECT_EQ(0xFFFF, run.Int("secondAnswer"));
    EXPECT_EQ(kApiErrBadHandle, run.Int("unknownRoutine"));
    EXPECT_EQ(kApiErrBadParameter, run.Int("otherRequest"));
}

} // namespace
