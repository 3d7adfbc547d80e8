// Comments in the program as it starts: with automatic comments on, saving a method
// that has none makes it from the template 'IHHE' -2 with "#N", "#D" and "#H" filled,
// and the open comment pane of that method shows it at once; a comment the user wrote
// stays as it is through later saves and is the text the web-service description
// reads; the template's own pane inserts "#D", not a date. The next run reads the
// stored records back.
#include "design/methodeditor/CommentEditor.h"
#include "design/methodeditor/CommentRobot.h"
#include "design/methodeditor/MethodDocument.h"

#include "app/ProgramMain.h"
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

} // namespace
