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

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace dbrun;

std::string Plain(const std::u16string& text)
{
    std::string out;
    for (char16_t c : WithoutMarkers(text))
        out += c == 13 ? '|' : char(c < 128 ? c : '?');
    return out;
}

using MethodEditorCompilerTest = DatabaseRunFixture;

TEST_F(MethodEditorCompilerTest, TheOpenEditorsSaveAndAMessageOpensItsMethodAtItsLine)
{
    MakeStructure();
    testsupport::ChildOutcome first = RunInNewProcess(
        [] {
            MethodEditor* editor = EditMethodNamed(u"Tally", true);
            ASSERT_NE(editor, nullptr);
            int32_t caret = 0;
            editor->Document().InsertText(0, u"vA:=1\rvB:=2\rvC:=3", &caret);
            const uint32_t before = EditorSaveCounter();
            gCompilerServices.SaveOpenEditors();
            testsupport::ChildReport("counted", int64_t(EditorSaveCounter() - before));
            testsupport::ChildReport("dirty", editor->Document().IsDirty());
            CloseAllMethodEditors();

            testsupport::ChildReport("opened", gCompilerServices.OpenMethodAtLine(0, "Tally", 2, true));
            MethodEditor* shown = FrontMethodEditor();
            testsupport::ChildReport("front", shown != nullptr);
            if (shown) {
                ME_Document& doc = shown->Document();
                testsupport::ChildReport("line", int64_t(doc.LineOfOffset(doc.Selection().start) + 1));
                testsupport::ChildReport("message", Plain(doc.ErrorText()));
            }
            Str255 text = { 0 };
            GetIndexedString(text, kCompilerMessages, 61);
            testsupport::ChildReport("warning", std::string(reinterpret_cast<const char*>(text + 1), text[0]));
            CloseAllMethodEditors();
            testsupport::ChildReport("missing", gCompilerServices.OpenMethodAtLine(0, "Nowhere", 1, false));
        },
        ProgramLayers());
    EXPECT_EQ(first.Int("counted"), 1) << "the compiler waits for this counter";
    EXPECT_FALSE(first.Bool("dirty")) << "the editor saved";
    EXPECT_TRUE(first.Bool("opened"));
    EXPECT_TRUE(first.Bool("front"));
    EXPECT_EQ(first.Int("line"), 2);
    std::string warning = first.Text("warning");
    ASSERT_NE(warning.find("^0"), std::string::npos) << warning;
    warning.replace(warning.find("^0"), 2, "2");
    EXPECT_EQ(first.Text("message"), warning);
    EXPECT_FALSE(first.Bool("missing")) << "no such method: nothing opens";

    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            MethodEditor* editor = EditMethodNamed(u"Tally", false);
            testsupport::ChildReport("text", editor ? Plain(editor->Document().Text()) : std::string("none"));
            CloseAllMethodEditors();
        },
        ProgramLayers());
    EXPECT_EQ(next.Text("text"), "vA:=1|vB:=2|vC:=3");
}

} // namespace
