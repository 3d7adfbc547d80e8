// Comments in the program as it starts: with automatic comments on, saving a method
// that has none makes it from the template 'IHHE' -2 with "#N", "#D" and "#H" filled,
// and the open comment pane of that method shows it at once; a comment the user wrote
// stays as it is through later saves and is the text the web-service description
// reads; the template's own pane inserts "#D", not a date. The next run reads the
// stored records back.
#include "design/methodeditor/CommentEditor.h"
#include "design/methodeditor/CommentRobot.h"
#include "design/methodeditor/MethodDocument.h"

#include "app/DatabasePropertiesDialog.h"
#include "app/ProgramMain.h"
#include "host/DialogProvider.h"
#include "framework/core/VString.h"
#include "framework/core/VText.h"
#include "framework/views/VTextEditor.h"
#include "net/transport/ProcInfo.h"
#include "support/process/CurrentUser.h"
#include "support/resources/ResourceData.h"
#include "tests/engine/database/DatabaseRunFixture.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace dbrun;

class MethodCommentRunTest : public DatabaseRunFixture {};

std::string AsciiOf(const VString& s)
{
    std::string out;
    for (int32_t i = 1; i <= s.GetLength(); ++i)
        out.push_back(char(s.GetUniCharAt(i)));
    return out;
}

TEST_F(MethodCommentRunTest, AMethodSavedWithoutACommentGetsTheTemplatesAndAWrittenOneStays)
{
    MakeStructure();
    testsupport::ChildOutcome first = RunInNewProcess(
        [] {
            CommentRecord templ;
            templ.text = "By #N on #D at #H; #N again";
            testsupport::ChildReport("template", WriteComment(kCommentTemplateType, kCommentTemplateId, templ));
            uint8_t user[256] = {};
            CurrentUserName(user);
            testsupport::ChildReport("user", std::string(reinterpret_cast<const char*>(user + 1), user[0]));

            // Saved once with automatic comments off: no comment.
            ME_Document doc;
            doc.SetName(u"Commented");
            doc.SetText(u"vA:=1");
            doc.SaveMethod();
            const int16_t id = doc.MethodId();
            testsupport::ChildReport("id", int64_t(id));
            CommentRecord none;
            testsupport::ChildReport("noneWhileOff", !ReadComment(kMethodCommentType, id, none));

            CommentEditor pane;
            pane.Load(kMethodCommentType, id, false);
            testsupport::ChildReport("paneBefore", pane.Text());

            WriteResourceLong(0x54524845, -1, 1); // "chk_MakeAutoComment"
            doc.SetText(u"vA:=2");
            doc.SaveMethod();
            testsupport::ChildReport("paneAfter", pane.Text());

            // The user's own comment, saved from the pane, outlives the next save.
            pane.TextEditor()->SetText("Mine", 4, true);
            pane.TextEditor()->SetSelection(1, 3);
            pane.SetChanged(true);
            testsupport::ChildReport("paneSaved", pane.SaveAttached(false));
            doc.SetText(u"vA:=3");
            doc.SaveMethod();
            CommentRecord kept;
            ReadComment(kMethodCommentType, id, kept);
            testsupport::ChildReport("kept", kept.text);
            testsupport::ChildReport("described", ReadMethodComment(id).value_or("(none)"));

            // The template's pane puts the placeholders.
            CommentEditor tmpl;
            tmpl.SetInsertValues(false);
            tmpl.Load(kCommentTemplateType, kCommentTemplateId, false);
            tmpl.TextEditor()->SetSelection(0, 0);
            tmpl.HandlePaneCommand(nullptr, kCommentInsertDateCommand, 0);
            testsupport::ChildReport("templatePane", tmpl.Text());
        },
        ProgramLayers());
    ASSERT_TRUE(first.Bool("ran"));
    ASSERT_TRUE(first.Bool("template"));
    EXPECT_TRUE(first.Bool("noneWhileOff"));
    EXPECT_EQ(first.Text("paneBefore"), "");
    const std::string made = first.Text("paneAfter");
    EXPECT_EQ(made.find('#'), std::string::npos) << made;
    const std::string user = first.Text("user");
    EXPECT_EQ(made.rfind("By " + user + " on ", 0), 0u) << made;
    EXPECT_NE(made.find("; " + user + " again"), std::string::npos) << "every placeholder: " << made;
    EXPECT_TRUE(first.Bool("paneSaved"));
    EXPECT_EQ(first.Text("kept"), "Mine") << "an existing comment is left as it is";
    EXPECT_EQ(first.Text("described"), "Mine") << "the web-service description reads the record's text";
    EXPECT_EQ(first.Text("templatePane").rfind("#D", 0), 0u) << first.Text("templatePane");

    const int16_t id = int16_t(first.Int("id"));
    testsupport::ChildOutcome next = RunInNewProcess(
        [id] {
            CommentRecord r;
            testsupport::ChildReport("read", ReadComment(kMethodCommentType, id, r));
            testsupport::ChildReport("text", r.text);
            testsupport::ChildReport("selection", std::to_string(r.selectionStart) + "-" + std::to_string(r.selectionEnd));
            Handle raw = nullptr;
            GetResourceCopy(kMethodCommentType, id, &raw, true);
            testsupport::ChildReport("tag", raw ? std::string(*raw, 4) : std::string());
            if (raw)
                TbHandleDispose(raw);
        },
        { { StartEngineCore, StopEngineCore } });
    EXPECT_TRUE(next.Bool("read"));
    EXPECT_EQ(next.Text("text"), "Mine");
    EXPECT_EQ(next.Text("selection"), "1-3") << "the pane stores its selection";
    EXPECT_EQ(next.Text("tag"), "OCEH") << "'HECO' little-endian";
}

// The template as the user writes it: typed into the Database Properties with the
// user's placeholder put by its button, it is what the next run finds, and a method
// saved with automatic comments on gets it filled in. Emptied, it is gone.
TEST_F(MethodCommentRunTest, TheTemplateWrittenInTheDatabasePropertiesMakesTheNextMethodsComment)
{
    MakeStructure();
    testsupport::ChildOutcome first = RunInNewProcess(
        [] {
            DialogScript().Push(DialogScriptStep::Form(
                kPropertiesForm, { { "vCommentTemplate", "Made by " }, { "chk_MakeAutoComment", "1" } }, "bTplUser"));
            DialogScript().Push(DialogScriptStep::Form(kPropertiesForm, {}, "bOK"));
            testsupport::ChildReport("accepted", OpenDatabaseProperties());
            testsupport::ChildReport("pending", int64_t(DialogScript().Pending()));
        },
        ProgramLayers());
    ASSERT_TRUE(first.Bool("ran"));
    EXPECT_TRUE(first.Bool("accepted"));
    EXPECT_EQ(first.Int("pending"), 0);

    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            CommentRecord templ;
            ReadComment(kCommentTemplateType, kCommentTemplateId, templ);
            testsupport::ChildReport("template", templ.text);
            uint8_t user[256] = {};
            CurrentUserName(user);
            testsupport::ChildReport("user", std::string(reinterpret_cast<const char*>(user + 1), user[0]));
            ME_Document doc;
            doc.SetName(u"Fresh");
            doc.SetText(u"vB:=1");
            doc.SaveMethod();
            CommentRecord made;
            ReadComment(kMethodCommentType, doc.MethodId(), made);
            testsupport::ChildReport("made", made.text);

            // Opened again it shows the stored template; emptied, the template goes.
            DialogScript().Push(DialogScriptStep::Form(kPropertiesForm, {}, "ftab"));
            DialogScript().Push(DialogScriptStep::Form(kPropertiesForm, { { "vCommentTemplate", "" } }, "bOK"));
            OpenDatabaseProperties();
            CommentRecord gone;
            testsupport::ChildReport("gone", !ReadComment(kCommentTemplateType, kCommentTemplateId, gone));
        },
        ProgramLayers());
    ASSERT_TRUE(next.Bool("ran"));
    EXPECT_EQ(next.Text("template"), "Made by #N");
    EXPECT_EQ(next.Text("made"), "Made by " + next.Text("user"));
    EXPECT_TRUE(next.Bool("gone"));
}

// The pane's style commands: the font and size by the chosen item's text, the face and
// colour by its value, on the selection; a name no font has and a size that is no
// number change nothing; a read-only pane takes none. The stored record's styles give a
// pane of a new process the same font, size, face and colour.
TEST_F(MethodCommentRunTest, TheStyleCommandsStyleTheSelectionAndTheStoredStylesComeBack)
{
    MakeStructure();
    testsupport::ChildOutcome first = RunInNewProcess(
        [] {
            CommentRecord plain;
            plain.text = "Styled words";
            testsupport::ChildReport("written", WriteComment(kMethodCommentType, 7, plain));
            CommentEditor pane;
            pane.Load(kMethodCommentType, 7, false);
            VAsiTextEditor* editor = pane.TextEditor();
            editor->SetSelection(0, 6);
            auto pascal = [](const std::string& text) {
                std::string p(1, char(text.size()));
                return p + text;
            };
            const std::string mono = pascal("DejaVu Sans Mono"), nofont = pascal("No Such Font 7Q");
            const std::string size = pascal("18"), nosize = pascal("big");
            pane.HandlePaneCommand(nullptr, kCommentFontCommand, reinterpret_cast<intptr_t>(mono.data()));
            pane.HandlePaneCommand(nullptr, kCommentFontCommand, reinterpret_cast<intptr_t>(nofont.data()));
            pane.HandlePaneCommand(nullptr, kCommentSizeCommand, reinterpret_cast<intptr_t>(size.data()));
            pane.HandlePaneCommand(nullptr, kCommentSizeCommand, reinterpret_cast<intptr_t>(nosize.data()));
            pane.HandlePaneCommand(nullptr, kCommentFaceCommand, 1 | 2);
            pane.HandlePaneCommand(nullptr, kCommentColorCommand, 0x0000C0);
            testsupport::ChildReport("changed", pane.IsChanged());
            VText name;
            editor->GetFontName(name);
            int16_t points = 0, face = 0;
            editor->GetFontSize(&points);
            editor->GetFace(&face);
            gdi::COLORREF colour = 0;
            editor->GetColor(&colour);
            testsupport::ChildReport("font", AsciiOf(name));
            testsupport::ChildReport("size", int64_t(points));
            testsupport::ChildReport("face", int64_t(face));
            testsupport::ChildReport("colour", int64_t(colour));
            testsupport::ChildReport("saved", pane.SaveAttached(true));

            // Read-only: the commands change nothing.
            CommentEditor locked;
            locked.Load(kMethodCommentType, 7, false);
            locked.SetReadOnly(true);
            locked.TextEditor()->SetSelection(0, 6);
            locked.HandlePaneCommand(nullptr, kCommentSizeCommand, reinterpret_cast<intptr_t>(pascal("30").data()));
            int16_t lockedSize = 0;
            locked.TextEditor()->GetFontSize(&lockedSize);
            testsupport::ChildReport("lockedSize", int64_t(lockedSize));
            testsupport::ChildReport("lockedChanged", locked.IsChanged());
        },
        ProgramLayers());
    ASSERT_TRUE(first.Bool("written"));
    EXPECT_TRUE(first.Bool("changed"));
    EXPECT_EQ(first.Text("font"), "DejaVu Sans Mono");
    EXPECT_EQ(first.Int("size"), 18);
    EXPECT_EQ(first.Int("face"), 3) << "bold and italic";
    EXPECT_EQ(first.Int("colour"), 0x0000C0);
    EXPECT_TRUE(first.Bool("saved"));
    EXPECT_EQ(first.Int("lockedSize"), 18) << "the stored size, not the command's";
    EXPECT_FALSE(first.Bool("lockedChanged"));

    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            CommentEditor pane;
            pane.Load(kMethodCommentType, 7, false);
            VAsiTextEditor* editor = pane.TextEditor();
            editor->SetSelection(2, 3);
            VText name;
            editor->GetFontName(name);
            int16_t points = 0, face = 0;
            editor->GetFontSize(&points);
            editor->GetFace(&face);
            testsupport::ChildReport("text", pane.Text());
            testsupport::ChildReport("font", AsciiOf(name));
            testsupport::ChildReport("size", int64_t(points));
            testsupport::ChildReport("face", int64_t(face));
            editor->SetSelection(8, 9);
            editor->GetFontSize(&points);
            testsupport::ChildReport("laterSize", int64_t(points));
        },
        ProgramLayers());
    EXPECT_EQ(next.Text("text"), "Styled words");
    EXPECT_EQ(next.Text("font"), "DejaVu Sans Mono");
    EXPECT_EQ(next.Int("size"), 18);
    EXPECT_EQ(next.Int("face"), 3);
    EXPECT_NE(next.Int("laterSize"), 18) << "only the selection was styled";
}

} // namespace
