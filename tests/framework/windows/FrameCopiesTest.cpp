// Frames copied, commands found by id, the edit texts, pop-up text menus, origins
// between frames and the input-method caret.
#include "framework/core/VMemoryMgr.h"
#include "framework/windows/VCommand.h"
#include "framework/windows/VFrame.h"
#include "framework/windows/VWindow.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Menus.h"
#include "toolbox/Resources.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace {

// Both forms give a pair, so one EXPECT_EQ compares x and y together and a failure prints both.
std::pair<int32_t, int32_t> XY(int32_t x, int32_t y) { return { x, y }; }
std::pair<int32_t, int32_t> XY(const VPoint& p) { return { p.x, p.y }; }

// Characters are counted from 1, so the loop includes GetLength(). Nothing goes through a code
// page, so the expected texts are u"" literals.
std::u16string Text(const VString& s)
{
    std::u16string out;
    for (int32_t i = 1; i <= s.GetLength(); ++i)
        out.push_back(s.GetUniCharAt(i));
    return out;
}

VStr<255> Str(const char* text)
{
    VStr<255> s;
    s.FromAnsiCString(text);
    return s;
}

// The framework's memory manager for a test that draws (the painter's stacks).
class MemoryScope {
public:
    // made_ is set in the initializer list, before the body creates the manager; read any later,
    // it would always be false. Only the scope that found no manager destroys it again.
    MemoryScope() : made_(gMemoryMgr == nullptr) { CreateMemoryMgr(); }
    ~MemoryScope()
    {
        if (made_)
            DestroyMemoryMgr();
    }

private:
    bool made_;
};

// A handler that keeps commands by id and records what it is told.
class Commands : public VCommandHandler {
public:
    // Looks up with find, because operator[] would add an empty entry for each unknown id that is
    // asked for.
    VCommand* FindCommand(int32_t id) override
    {
        auto it = commands.find(id);
        return it == commands.end() ? nullptr : it->second.get();
    }
    // Answers true, so a notification passed on by the window counts as handled and the test can
    // expect true from Notify.
    bool HandleNotify(VFrame*, int32_t code, intptr_t) override
    {
        heard.push_back(code);
        return true;
    }
    void Attach(VWindow* w) override { attached.push_back(w); }
    void Detach(VWindow* w) override { detached.push_back(w); }
    // The commands belong to this map, so the plain pointers handed out by FindCommand last only
    // as long as the handler.
    std::map<int32_t, std::unique_ptr<VCommand>> commands;
    std::vector<int32_t> heard;
    std::vector<VWindow*> attached, detached;
};

} // namespace

TEST(FrameCopies, CloneCopiesTheStateAndTheWholeSubtree)
{
    VView source(nullptr, VRect(0, 0, 300, 200));
    auto* panel = new VView(&source, VRect(10, 20, 100, 50));
    panel->SetTag(7);
    panel->SetLook(3);
    panel->SetCursorId(12);
    panel->SetEnabled(false);
    panel->SetTextFromCString("Panel");
    // A hidden child of the panel: its position and hidden state show that the copying goes below
    // the first level.
    auto* leaf = new VFrame(panel, VRect(5, 6, 7, 8));
    leaf->SetShown(false);

    VView target(nullptr, VRect(0, 0, 300, 200));
    // The copy is put into the target at once, and the target owns it from then on, so the test
    // does not delete it.
    VFrame* copy = panel->Clone(&target, 0);
    ASSERT_EQ(1, target.CountChildren());
    EXPECT_EQ(copy, target.Children().front());
    EXPECT_EQ(&target, copy->GetParent());
    EXPECT_TRUE(copy->IsView());
    EXPECT_EQ((std::vector<int32_t> { 10, 20, 100, 50 }),
        (std::vector<int32_t> { copy->GetX(), copy->GetY(), copy->GetWidth(), copy->GetHeight() }));
    EXPECT_EQ(7, copy->GetTag());
    EXPECT_EQ(3, copy->GetLook());
    EXPECT_EQ(12, copy->GetCursorId());
    EXPECT_FALSE(copy->IsEnabled());
    ASSERT_NE(nullptr, copy->GetText());
    EXPECT_EQ(u"Panel", Text(*copy->GetText()));
    EXPECT_NE(panel->GetText(), copy->GetText()); // its own text
    // The cast relies on IsView() having been true above.
    auto* copiedView = static_cast<VView*>(copy);
    ASSERT_EQ(1, copiedView->CountChildren());
    VFrame* copiedLeaf = copiedView->Children().front();
    EXPECT_NE(leaf, copiedLeaf);
    // The copied leaf has to hang on the copied panel. If it still pointed to the source panel,
    // the two trees would be tied together.
    EXPECT_EQ(copy, copiedLeaf->GetParent());
    EXPECT_EQ(5, copiedLeaf->GetX());
    EXPECT_FALSE(copiedLeaf->IsShown());
    EXPECT_EQ(1, panel->CountChildren()); // the source keeps its own
}

TEST(FrameCommands, ViewHelpersReachTheWindowsHandler)
{
    Commands handler;
    // Declared outside the block, so that it outlives the window and can still be asked about the
    // second detaching at the end.
    handler.commands[5] = std::make_unique<VCommand>(5, Str("Bold"));
    {
        VWindow window(&handler, 5, false, false, false);
        EXPECT_EQ((std::vector<VWindow*> { &window }), handler.attached);
        auto* view = new VView(&window, VRect(0, 0, 50, 50));
        auto* inner = new VView(view, VRect(0, 0, 10, 10));
        VCommand* bold = handler.commands[5].get();

        EXPECT_EQ(bold, inner->FindCommand(5));
        EXPECT_EQ(nullptr, inner->FindCommand(6));
        EXPECT_TRUE(inner->IsCommandEnabled(5));
        inner->SetCommandEnabled(5, false, true);
        EXPECT_FALSE(bold->IsEnabled());
        // The command is already disabled by now, so the second identical call must leave this
        // count as it is.
        const uint32_t changes = bold->GetChangeCount();
        inner->SetCommandEnabled(5, false, true); // same state: nobody told
        EXPECT_EQ(changes, bold->GetChangeCount());

        // A command that was never given a value answers 0 as a number, null as a value object and
        // an empty text.
        EXPECT_EQ(0, inner->GetCommandLong(5));
        EXPECT_EQ(nullptr, inner->GetCommandValue(5));
        VStr<255> text;
        inner->GetCommandText(5, text);
        EXPECT_EQ(u"", Text(text)); // no value: empty
        inner->SetCommandLong(5, 42, true);
        EXPECT_EQ(42, inner->GetCommandLong(5));
        // The setters answer 0 when the value was equal and 1 when it changed; "abc" to "ABC"
        // below counts as a change.
        EXPECT_EQ(0, bold->SetLong(nullptr, 42, true)); // equal: no change
        inner->GetCommandText(5, text);
        EXPECT_EQ(u"42", Text(text));
        inner->SetCommandString(5, Str("abc"), true);
        inner->GetCommandText(5, text);
        EXPECT_EQ(u"abc", Text(text));
        EXPECT_EQ(1, bold->SetString(nullptr, Str("ABC"), true)); // case is a change
        inner->SetCommandText(5, Str("Heavy"), true);
        // Mind the names: GetCommandString reads back what SetCommandText set, while
        // GetCommandText above gave the value from SetCommandLong and SetCommandString.
        inner->GetCommandString(5, text);
        EXPECT_EQ(u"Heavy", Text(text));

        // Unknown ids do nothing and answer nothing.
        inner->SetCommandLong(99, 1, true);
        EXPECT_EQ(0, inner->GetCommandLong(99));
        EXPECT_FALSE(inner->IsCommandEnabled(99));
        // text still holds "Heavy" from before, so the empty result shows that an unknown id
        // clears it and does not just leave it alone.
        inner->GetCommandString(99, text);
        EXPECT_EQ(u"", Text(text));

        // Notifications the window does not answer go to the handler.
        EXPECT_TRUE(inner->Notify(inner, 1234, 0));
        EXPECT_EQ((std::vector<int32_t> { 1234 }), handler.heard);

        Commands other;
        // Changing handlers detaches the window from the old one, and lookups go to the new one at
        // once, where id 5 does not exist.
        window.SetCommandHandler(&other);
        EXPECT_EQ((std::vector<VWindow*> { &window }), handler.detached);
        EXPECT_EQ(nullptr, inner->FindCommand(5));
        // Needed before the block ends: other was declared after the window and is destroyed
        // first, so the window would be left with a handler that is gone. It also makes the
        // window's end the second detaching from handler.
        window.SetCommandHandler(&handler);
    }
    EXPECT_EQ(2u, handler.detached.size()); // the window went
}

TEST(FrameTexts, UndoAndRedoComeFromTheShippedEditTexts)
{
    const std::string path = (testsupport::ShareDir() / "Res7Q.RSR").string();
    // The frame is not told about this file; the texts are found because it is open, so it is
    // closed only after the last check.
    const int16_t file = TbResFileOpenByName(path, kTbResPermRead);
    ASSERT_NE(kTbResNoFile, file) << path;
    VFrame frame(nullptr, VRect(0, 0, 10, 10));
    VStr<255> text;
    frame.GetUndoText(text);
    EXPECT_EQ(u"Undo", Text(text));
    frame.GetRedoText(text);
    EXPECT_EQ(u"Redo", Text(text));
    EXPECT_FALSE(frame.CanUndo());
    EXPECT_FALSE(frame.CanPaste("TEXT"_os));
    EXPECT_EQ(0, frame.GetEditFlags());
    TbResFileClose(file);
}

TEST(FrameMenus, APopUpTextMenuAnswersTheChosenItemAtTheFramesPoint)
{
    MemoryScope memory; // first made, last gone: the painter the menu takes lives in it
    TbDesktopSetRect(TbRect { 0, 0, 768, 1024 });
    VWindow window(nullptr, 5, false, false, false);
    window.SetPosition(100, 60, 0);
    window.SetSize(200, 100, 0);
    auto* frame = new VFrame(&window, VRect(10, 20, 50, 30));
    // In classic menu item strings a semicolon separates items and a parenthesis disables one.
    // Here both have to stay ordinary characters of the second item.
    const std::vector<std::string> items { "One", "Two;(Three" }; // literal texts
    // Sets the answer in place of a user's choice; 0 stands for a menu closed without one.
    TbMenuPopUpScriptItem(2);
    EXPECT_EQ(2, frame->PopUpTextMenu(items, VPoint(5, 5), 1));
    TbMenuPopUpScriptItem(0);
    EXPECT_EQ(0, frame->PopUpTextMenu(items, VPoint(5, 5), 1)); // dismissed
    const uint32_t before = TbMenuPopUpCount();
    EXPECT_EQ(0, frame->PopUpTextMenu({}, VPoint(5, 5), 1)); // nothing to show
    // An unchanged count shows that the empty list opened no menu at all, which the answer 0 alone
    // could not tell from a dismissed one.
    EXPECT_EQ(before, TbMenuPopUpCount());
    // Removes the prepared answer, so that a later test's menu does not receive it.
    TbMenuPopUpScriptClear();
}

TEST(FrameOrigins, PointsBetweenFramesAndTheCaret)
{
    VWindow a(nullptr, 5, false, false, false);
    a.SetPosition(100, 50, 0);
    a.SetSize(200, 100, 0);
    VWindow b(nullptr, 5, false, false, false);
    b.SetPosition(400, 300, 0);
    b.SetSize(200, 100, 0);
    auto* fa = new VFrame(&a, VRect(10, 20, 5, 5));
    auto* fb = new VFrame(&b, VRect(1, 2, 5, 5));
    VPoint p;
    // The point is overwritten with this frame's origin as seen from the other. On the screen fa
    // starts at (100 + 10, 50 + 20) = (110, 70) and fb at (400 + 1, 300 + 2) = (401, 302). The
    // next call, with null for the screen, gives (110, 70) whatever p held before.
    fa->LocalToOtherFrame(p, fb);
    EXPECT_EQ(XY(110 - 401, 70 - 302), XY(p));
    fa->LocalToOtherFrame(p, nullptr);
    EXPECT_EQ(XY(110, 70), XY(p));
    VPoint moved(3, 4);
    // Unlike LocalToOtherFrame, this one moves the point it is given: (3, 4) is kept and the
    // distance between the two origins is added.
    fa->OffsetToOtherFrame(moved, fb);
    EXPECT_EQ(XY(3 + 110 - 401, 4 + 70 - 302), XY(moved));
    fb->SetPointToScreenOrigin(p);
    EXPECT_EQ(XY(401, 302), XY(p));
    fb->SetPointToTopWindowOrigin(p);
    EXPECT_EQ(XY(401, 302), XY(p));

    // Without an input method the caret is still kept for the frame.
    EXPECT_EQ(-1, fa->GetCaretX());
    // The last two arguments are the caret's x and y, read back below; until they are set,
    // GetCaretX answers -1.
    fa->SetInputMethodFont(Str("Arial"), 12, true, false, 7, 9);
    EXPECT_EQ(7, fa->GetCaretX());
    EXPECT_EQ(9, fa->GetCaretY());
}
