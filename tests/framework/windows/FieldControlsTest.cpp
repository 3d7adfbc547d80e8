// Edit boxes, text boxes, key listeners, menu choosers, progress indicators, icon
// controls and drag areas in a real window: what an edit box sends and keeps when its
// parent refuses, the columns of a text box and the samples of the choosers on the
// port's pixels, the progress steps against their totals, and the descriptions and
// shipped resources they are built from.
#include "framework/core/VArrayValue.h"
#include "framework/core/VFramework.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VText.h"
#include "framework/files/VMacResFile.h"
#include "framework/files/VMemResFile.h"
#include "framework/graphics/VIcon.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/graphics/VPainter.h"
#include "framework/views/VFrameTextEdit.h"
#include "framework/views/VInputFilter.h"
#include "framework/windows/VCommand.h"
#include "framework/windows/VCommandMgr.h"
#include "framework/windows/VEditBox.h"
#include "framework/windows/VMenu.h"
#include "framework/windows/VMenuChooser.h"
#include "framework/windows/VProgress.h"
#include "framework/windows/VScrap.h"
#include "framework/windows/VWindow.h"
#include "host/InputState.h"
#include "tests/framework/core/ResourceFileBuilder.h"
#include "tests/support/ScreenSupport.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Resources.h"
#include "toolbox/Scrap.h"
#include "toolbox/System.h"
#include "toolbox/Windows.h"
#include "tests/framework/views/ViewWorld.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Returned by value, so a test can pass the result straight into a call as a temporary.
VStr<255> Str(const char* text)
{
    VStr<255> s;
    s.FromAnsiCString(text);
    return s;
}

// The inverse of Str, so that a framework string can be compared with a plain literal. The
// returned string is a copy and outlives the local buffer.
std::string Text(const VString& s)
{
    char buffer[512];
    s.ToCString(buffer, sizeof buffer, kCharSetAnsi);
    return buffer;
}

// A window with its own commands that records the command notifications and the
// drag requests reaching it, and accepts them unless told to refuse.
class FieldWindow : public VWindow {
public:
    FieldWindow() : VWindow(static_cast<VObject*>(nullptr), 5, false, false, false) { }
    // The closing has to happen here, while commands and sent still exist. Once ~VWindow runs,
    // both members are destroyed and the overrides below no longer apply, so a frame that commits
    // as it goes would not find its command.
    ~FieldWindow() override { Close(); }
    VCommand* FindCommand(int32_t id) override { return commands.GetCommand(id); }
    // Positive codes are taken as command ids, and their answer is the opposite of refuse. That
    // answer lets a test play a parent that accepts or rejects an edit. Zero and negative codes,
    // other than the grip's drag request, go to VWindow and leave no record.
    bool Notify(VFrame* sender, int32_t code, intptr_t data) override
    {
        if (code > 0 || code == kNotifyDragFromGrip) {
            // The value is narrowed to 32 bits. For a drag request its data is dropped and 0 is
            // recorded, so only the code is worth checking.
            sent.push_back({ code, int32_t(code > 0 ? data : 0) });
            return !refuse;
        }
        return VWindow::Notify(sender, code, data);
    }
    VCommandMgr commands;
    // Code and data in the order of arrival. Refused notifications are in it too, and nothing
    // empties it during a test, so a check looks at the size or at the last entry.
    std::vector<std::pair<int32_t, int32_t>> sent;
    bool refuse = false;
};

// Each test gets a new world and a new window. The controls are made with new and the window as
// parent, and they are left for the window to delete. A test that deletes one itself has to take
// it out of the window first.
class FieldControlsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The world comes first because the window is made inside it; TearDown undoes the two in
        // the opposite order.
        world_.Make();
        window = new FieldWindow();
        window->SetPosition(20, 40, 0);
        window->SetSize(400, 300, 0);
        window->SetShown(true);
        // Tests dereference Command(id) unchecked, so an id used by a control has to be listed
        // here or created by the test itself.
        for (int32_t id : { 10, 11, 12, 13, 14, 15, 16, 9016 })
            window->commands.NewCommand(id, Str("Command"));
    }
    void TearDown() override
    {
        delete window;
        window = nullptr;
        // Lock keys set through the host input would otherwise still be on when the next test
        // starts.
        HostInputReset();
        world_.End();
    }
    VCommand* Command(int32_t id) { return window->commands.GetCommand(id); }
    // Hands the window a key-down record directly, without an event queue, so the effect is
    // complete on return. What receives the key depends on the focus, which a test requests first.
    void Key(char c, uint16_t modifiers = 0)
    {
        TbEventRecord r {};
        r.what = kEventKeyDown;
        // The step through uint8_t keeps a char above 127 from being sign-extended into the upper
        // bytes of the message.
        r.message = uint32_t(uint8_t(c));
        r.modifiers = modifiers;
        window->KeyDown(r);
    }
    void Type(const char* s)
    {
        while (*s)
            Key(*s++);
    }
    // Pixel only reads what is already on the surface, so a test calls this after each change and
    // before it looks at pixels. The painter is released again at once, as each GetPainter in this
    // fixture is paired with a ReleasePainter.
    void DrawWindow()
    {
        window->Invalidate(kInvalImmediate);
        window->DrawAll(*window->GetPainter());
        window->ReleasePainter();
    }
    // Takes coordinates local to the frame and adds the frame's origin in the window, since the
    // surface belongs to the window. The mask drops the top byte, which leaves 0xRRGGBB.
    uint32_t Pixel(VFrame* f, int x, int y)
    {
        int32_t ox, oy;
        f->GetWindowOrigin(&ox, &oy);
        cairo_surface_t* s = window->GetToolboxWindow()->port.surface;
        // Cairo may still hold back drawing; the pixels may be read directly only after a flush.
        cairo_surface_flush(s);
        return testsupport::PixelAt(s, ox + x, oy + y) & 0xFFFFFF;
    }
    // The plain RGB of a colour code of the window's look.
    uint32_t Rgb(int32_t code)
    {
        VPainter* p = window->GetPainter();
        const uint32_t c = p->MapColorCode(code);
        window->ReleasePainter();
        // A mapped colour has red in its low byte, while Pixel has it in the high one, so the
        // outer two bytes change places: 0x0000FF becomes 0xFF0000.
        return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
    }
    // How many pixels of the rectangle have the colour.
    int Count(VFrame* f, const VRect& r, uint32_t rgb)
    {
        // The far edges are not included, so a filled sample counts exactly width x height pixels
        // and an empty rectangle counts 0.
        int n = 0;
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
                n += Pixel(f, x, y) == rgb ? 1 : 0;
        return n;
    }
    // Valid only while the box has the focus, because without it GetEditor answers null. Each
    // UTF-16 unit is cut to one char, so this suits ASCII texts only.
    std::string EditorText(VEditBox* box)
    {
        std::u16string t = box->GetEditor()->GetWholeText();
        return std::string(t.begin(), t.end());
    }

    ViewWorld world_;
    FieldWindow* window = nullptr;
};

// The shipped framework resources, as the program opens them.
class ShippedFramework {
public:
    ShippedFramework()
    {
        const std::string path = (testsupport::ShareDir() / "Framework.RSR").string();
        ref = TbResFileOpenByName(path, kTbResPermRead);
        // A constructor cannot hold a fatal assertion, so the failure is only noted here. Tests
        // therefore assert Open() before they use file.
        EXPECT_NE(kTbResNoFile, ref) << path;
        if (ref != kTbResNoFile) {
            file = std::make_unique<VMacResFile>(ref);
            saved = gApplicationResFile;
            // Framework code that looks in the application's resource file now finds the shipped
            // one. The previous file is kept in saved and put back by the destructor.
            gApplicationResFile = file.get();
        }
    }
    ~ShippedFramework()
    {
        if (ref == kTbResNoFile)
            return;
        // The order matters: the global lets go of the wrapper before the wrapper is deleted, and
        // the wrapper is gone before the file reference under it is closed.
        gApplicationResFile = saved;
        file.reset();
        TbResFileClose(ref);
    }
    bool Open() const { return ref != kTbResNoFile; }
    int16_t ref = kTbResNoFile;
    std::unique_ptr<VMacResFile> file;
    VResourceFile* saved = nullptr;
};

} // namespace

TEST_F(FieldControlsTest, ReturnCommitsOnceAndARefusedTextIsPutBackWithTheFocusKept)
{
    Command(10)->SetString(nullptr, Str("old"), false);
    auto* box = new VEditBox(window, nullptr, nullptr, 0, 10);
    box->SetPositionAndSize(10, 10, 120, 22, 0);
    auto* other = new VEditBox(window, nullptr, nullptr, 0, 11);
    other->SetPositionAndSize(10, 50, 120, 22, 0);
    EXPECT_EQ(1, box->GetCursorId());
    EXPECT_EQ(nullptr, box->GetEditor());

    // The editor exists only while the box has the focus: null before this call, and null again
    // once the focus has moved on.
    ASSERT_TRUE(box->RequestFocus());
    ASSERT_NE(nullptr, box->GetEditor());
    EXPECT_EQ("old", EditorText(box));
    // The editor sits 2 pixels inside the box on either side, so a box 120 wide leaves it 120 - 4
    // = 116.
    EXPECT_EQ(2, box->GetEditor()->GetX());
    EXPECT_EQ(120 - 4, box->GetEditor()->GetWidth());
    Type("new"); // over the whole text, selected when the box took the focus
    EXPECT_EQ("new", EditorText(box));
    // Return commits: the command takes the text and the parent is told once, with the command's
    // id as the code.
    Key(13);
    ASSERT_EQ(1u, window->sent.size());
    EXPECT_EQ(10, window->sent[0].first);
    VStr<255> v;
    Command(10)->GetValueText(v);
    EXPECT_EQ("new", Text(v));
    Key(13); // nothing typed since
    EXPECT_EQ(1u, window->sent.size());

    // The parent refuses: leaving the box fails and the accepted text comes back.
    Type("xyz");
    // Moving the focus makes the box commit "xyz" first. The refusal has to undo three things: the
    // focus stays, the command keeps "new", and the editor shows "new" again in place of what was
    // typed.
    window->refuse = true;
    EXPECT_FALSE(other->RequestFocus());
    EXPECT_TRUE(box->IsFocused());
    EXPECT_FALSE(other->IsFocused());
    Command(10)->GetValueText(v);
    EXPECT_EQ("new", Text(v));
    EXPECT_EQ("new", EditorText(box));
    // Accepted: the focus moves on and the box's editor goes.
    window->refuse = false;
    // With everything selected, "ok" replaces the text put back above. Otherwise it could be added
    // to "new", and the command would not end up as "ok".
    box->GetEditor()->SelectAll();
    Type("ok");
    EXPECT_TRUE(other->RequestFocus());
    EXPECT_EQ(nullptr, box->GetEditor());
    Command(10)->GetValueText(v);
    EXPECT_EQ("ok", Text(v));
}

TEST_F(FieldControlsTest, EditBoxDescriptionsAndTheirFilters)
{
    testsupport::ResourceBytes xedt;
    // Five 32-bit fields give the command, x, y, width and height, followed by the text in a
    // 32-byte field and two 16-bit values. The last of these, -2, is the filter kind.
    xedt.U32(12).U32(7).U32(8).U32(90).U32(21).PascalField("start", 32).U16(0).U16(uint16_t(-2));
    testsupport::ResourceBytes cut;
    // The full record has 20 + 32 + 4 = 56 bytes. Cutting it at 40 ends it inside the text field,
    // after the command and the rectangle, so a reader that took what it could get would wrongly
    // answer command 12 and width 90.
    cut.bytes.assign(xedt.bytes.begin(), xedt.bytes.begin() + 40);
    Handle image = gMemoryMgr->NewHandle(0, 0);
    VMemResFile file(image, true);
    file.AddResource("XEDT"_os, 300, nullptr, xedt.bytes.data(), int32_t(xedt.bytes.size()));
    file.AddResource("XEDT"_os, 301, nullptr, cut.bytes.data(), int32_t(cut.bytes.size()));

    // The command argument is 0, so the 12 checked next can only come from the description. The
    // tag is the resource's id.
    auto* box = new VEditBox(window, nullptr, &file, 300, 0);
    EXPECT_EQ(12, box->GetCommandId());
    EXPECT_EQ(300, box->GetTag());
    EXPECT_EQ(7, box->GetX());
    EXPECT_EQ(90, box->GetWidth());
    EXPECT_NE(nullptr, dynamic_cast<VPositiveIntegerInputFilter*>(box->GetInputFilter()));
    VStr<255> v;
    Command(12)->GetValueText(v);
    EXPECT_EQ("start", Text(v));
    // Through the filter: digits are typed, a minus sign and letters are refused.
    ASSERT_TRUE(box->RequestFocus());
    Key(8); // the selected text goes
    // Typing is filtered character by character: the refused ones are dropped and the rest still
    // go in. A paste differs, since one bad character refuses all of it, as the paste test shows.
    Type("-4a2");
    EXPECT_EQ("42", EditorText(box));

    // A description cut short is missing: the default place and size, the given command.
    auto* plain = new VEditBox(window, nullptr, &file, 301, 13);
    EXPECT_EQ(13, plain->GetCommandId());
    EXPECT_EQ(60, plain->GetWidth());
    EXPECT_EQ(20, plain->GetHeight());
    EXPECT_EQ(nullptr, plain->GetInputFilter());
}

namespace {

// The program's clipboard scrap for one test, holding a text.
class ClipboardText {
public:
    ClipboardText()
    {
        TbScrapClear();
        // A scrap that is already installed is used as it is. Only when there is none does the
        // test make one, and own_ then records that it must be removed again.
        if (gClipScrap == nullptr) {
            own_ = std::make_unique<VClipScrap>();
            gClipScrap = own_.get();
        }
    }
    ~ClipboardText()
    {
        if (own_) {
            // The global is emptied before the object is deleted, so it never points to a deleted
            // scrap.
            gClipScrap = nullptr;
            own_.reset();
        }
        TbScrapClear();
    }
    // Replaces whatever the scrap held. A failed assertion in here ends only this method; the
    // calling test runs on.
    void Put(const std::u16string& text)
    {
        VText v;
        v.FromUniChars(text.data(), 0, int32_t(text.size()));
        gClipScrap->Clear();
        ASSERT_TRUE(gClipScrap->PutText(v));
    }

private:
    std::unique_ptr<VClipScrap> own_;
};

} // namespace

TEST_F(FieldControlsTest, APasteGoesThroughTheBoxsFilterByTheMenuAndByTheShortcuts)
{
    ClipboardText clipboard;
    // kMenu sends the box the paste notification itself, while the two shortcuts arrive as keys.
    // They must reach the same paste and must not leave their own letter in the text.
    enum Via { kMenu, kControlV, kCommandV };
    struct Case {
        const char* name;
        // Used only when mask is null; the 0 in the masked rows has no effect.
        int16_t kind;         // a description's filter kind, 0 none
        const char16_t* mask; // a composite filter's text, or none
        const char16_t* pasted;
        Via via;
        const char* shown;
        // Rows that expect "7" show a refused paste leaving the old text alone. In "&9###-##" the
        // five # places take digits and the hyphen is filled in, so "12345" becomes "123-45".
        // "1234567" has two digits too many and is refused as a whole, which leaves the empty mask
        // "___-__". Line ends pasted into a single line are removed without a beep.
        bool beep;
    } cases[] = {
        { "a number into an integer box", -1, nullptr, u"-45", kMenu, "-45", false },
        { "a letter refuses the whole paste", -1, nullptr, u"4x5", kMenu, "7", true },
        { "Control-V pastes and types no v", -1, nullptr, u"12", kControlV, "12", false },
        { "Command-V into a positive box", -2, nullptr, u"12", kCommandV, "12", false },
        { "a sign where a positive box takes none", -2, nullptr, u"-3", kControlV, "7", true },
        { "digits into a mask", 0, u"&9###-##", u"12345", kMenu, "123-45", false },
        { "a text in the mask's own shape", 0, u"&9###-##", u"987-65", kControlV, "987-65", false },
        { "more than the mask holds", 0, u"&9###-##", u"1234567", kMenu, "___-__", true },
        { "a letter into a mask of digits", 0, u"&9###-##", u"12a45", kMenu, "___-__", true },
        { "Command-V into a mask of letters types no v", 0, u"&a###", u"abc", kCommandV, "abc", false },
        { "the lines of a text pasted into one line", 0, nullptr, u"one\rtwo\n", kMenu, "onetwo", false },
    };
    int32_t y = 0, id = 100;
    for (const Case& c : cases) {
        // A command of its own: the box before commits to its own when it loses the focus.
        window->commands.NewCommand(++id, Str("Command"));
        // Without a mask the box starts with "7", selected when the focus arrives: an accepted
        // paste replaces it and a refused one leaves it visible. A masked box starts empty, so
        // that all its places are free.
        Command(id)->SetString(nullptr, Str(c.mask != nullptr ? "" : "7"), false);
        auto* box = new VEditBox(window, nullptr, nullptr, 0, id);
        box->SetPositionAndSize(10, y, 120, 22, 0);
        // Boxes are 22 high and 24 apart, so none overlaps the one before. Eleven rows take 264 of
        // the window's 300 pixels.
        y += 24;
        if (c.mask != nullptr)
            box->SetInputFilter(new VCompositeInputFilter(std::u16string(c.mask)));
        else
            box->SetInputFilter(MakeDescriptionInputFilter(c.kind));
        ASSERT_TRUE(box->RequestFocus()) << c.name;
        clipboard.Put(c.pasted);
        // Read after the focus has moved, so that a beep from the previous box's commit is not
        // counted as this paste's.
        const uint32_t beeps = TbBeepCount();
        switch (c.via) {
        case kMenu: box->Notify(nullptr, 5, 0); break;
        // 22 is the character that Control makes of V: 86 - 64. Command leaves the plain letter,
        // so there only the modifier tells a paste from typing.
        case kControlV: Key(22, kModifierControl); break;
        case kCommandV: Key('v', kModifierCommand); break;
        }
        EXPECT_EQ(c.shown, EditorText(box)) << c.name;
        EXPECT_EQ(c.beep, TbBeepCount() != beeps) << c.name;
    }
}

TEST_F(FieldControlsTest, TextTypedPastTheBoxsWidthScrollsAndItsLastCharacterShows)
{
    auto* box = new VEditBox(window, nullptr, nullptr, 0, 11);
    box->SetPositionAndSize(10, 10, 80, 22, 0);
    ASSERT_TRUE(box->RequestFocus());
    // 38 characters, far more than fit into a box 80 wide, so the editor has to scroll to keep the
    // caret in view.
    Type("abcdefghijklmnopqrstuvwxyz0123456789WW");
    DrawWindow();
    VFrameTextEdit* editor = box->GetEditor();
    const int32_t length = int32_t(editor->GetWholeText().size());
    // The position after the last character. Scrolled correctly, it lies in the right half of the
    // editor but still inside it.
    const VPoint caret = editor->PointFromChar(length);
    EXPECT_GT(caret.x, editor->GetWidth() / 2);
    EXPECT_LT(caret.x, editor->GetWidth());
    // The last W is drawn in the few pixels before the caret.
    const int lineHeight = editor->GetNative()->engine.Lines()[0].height;
    int ink = 0;
    // The lower bound of 0 keeps the strip inside the editor if the caret stands less than 8
    // pixels from its left edge.
    for (int x = std::max(0, caret.x - 8); x < caret.x; ++x)
        for (int yy = 0; yy < lineHeight; ++yy)
            ink += Pixel(editor, x, caret.y + yy) != 0xFFFFFF ? 1 : 0;
    EXPECT_GT(ink, 6);
    // Home shows the start again.
    Key(1);
    // Character 0 is back at the engine's left margin, which means that no scrolling is left over.
    EXPECT_EQ(editor->GetNative()->engine.leftMargin, editor->PointFromChar(0).x);
}

TEST_F(FieldControlsTest, LongPastesIntoAnEditBoxDrawWithTheirEndInView)
{
    ClipboardText clipboard;
    for (int32_t length : { 4500, 40000 }) {
        auto* box = new VEditBox(window, nullptr, nullptr, 0, 12);
        box->SetPositionAndSize(10, 10, 200, 22, 0);
        ASSERT_TRUE(box->RequestFocus());
        std::u16string text;
        // Letters from a to z in turn, without blanks, so wherever the text is cut off there is
        // ink just before the caret.
        for (int32_t i = 0; i < length; ++i)
            text.push_back(char16_t(u'a' + i % 26));
        clipboard.Put(text);
        box->Notify(nullptr, 5, 0);
        VFrameTextEdit* editor = box->GetEditor();
        const int32_t kept = int32_t(editor->GetWholeText().size());
        // Compared with the editor's own limit rather than a fixed number: a text within the limit
        // is kept whole and a longer one is cut to it.
        EXPECT_EQ(std::min(length, editor->GetMaxLength()), kept);
        DrawWindow();
        const VPoint caret = editor->PointFromChar(kept);
        EXPECT_GT(caret.x, 0) << length;
        EXPECT_LT(caret.x, editor->GetWidth()) << length;
        int ink = 0;
        for (int x = std::max(0, caret.x - 30); x < caret.x; ++x)
            for (int yy = 0; yy < 12; ++yy)
                ink += Pixel(editor, x, caret.y + yy) != 0xFFFFFF ? 1 : 0;
        EXPECT_GT(ink, 10) << length;
        // Moving the focus to the window makes this box give up its editor before the next pass
        // puts another box in the same place. Both are bound to command 12, but a box selects its
        // text when it takes the focus, so the next paste starts afresh.
        ASSERT_TRUE(window->RequestFocus());
    }
}

TEST_F(FieldControlsTest, ATextBoxDrawsEachTabbedPieceAtItsColumn)
{
    Command(11)->SetString(nullptr, Str("a\tb"), false);
    auto* box = new VTextBox(window, nullptr, nullptr, 0, 11);
    box->SetPositionAndSize(10, 10, 200, 20, 0);
    box->SetColumnWidth(50);
    DrawWindow();
    // Taken in the gap between the two columns. This point has to stay free of text, because every
    // pixel that differs from it counts as ink.
    const uint32_t background = Pixel(box, 30, 10);
    // Scans column by column, so the answer is the leftmost x with ink in [from, to), or -1. Rows
    // 3 to 16 leave out the edges of the box, which is 20 high.
    auto firstInk = [&](int from, int to) {
        for (int x = from; x < to; ++x)
            for (int y = 3; y < 17; ++y)
                if (Pixel(box, x, y) != background)
                    return x;
        return -1;
    };
    const int a = firstInk(3, 40);
    const int b = firstInk(40, 120);
    EXPECT_GE(a, 5);
    EXPECT_LE(a, 7);
    // The second piece starts one column width after the first: 5 to 7 plus 50 gives 55 to 57.
    EXPECT_GE(b, 55);
    EXPECT_LE(b, 57);
    EXPECT_EQ(-1, firstInk(20, 50)); // nothing between the columns
}

TEST_F(FieldControlsTest, AKeyListenerRedrawsWithinOneIdlePassAfterTheLockToggles)
{
    // Counts the redraw requests and passes them on, so the listener behaves as usual while the
    // test sees whether an idle pass asked for one.
    struct Listener : VKeyListener {
        using VKeyListener::VKeyListener;
        void Invalidate(int16_t mode) override
        {
            ++invalidations;
            VKeyListener::Invalidate(mode);
        }
        int invalidations = 0;
    };
    testsupport::ResourceBytes xkli;
    xkli.U32(uint32_t(-900)).U32(5).U32(5).U32(40).U32(10).U16(0).PascalField("CAPS", 32);
    Handle image = gMemoryMgr->NewHandle(0, 0);
    VMemResFile file(image, true);
    file.AddResource("XKLI"_os, 400, nullptr, xkli.bytes.data(), int32_t(xkli.bytes.size()));
    VPainter* painter = window->GetPainter();
    auto* listener = new Listener(window, painter, &file, 400, 0);
    window->ReleasePainter();
    EXPECT_EQ(kKeyListenerCapsLock, listener->GetKeyId());
    EXPECT_GE(listener->GetWidth(), 40);

    // The first drawing needs a known lock state, because the idle passes below are judged against
    // it.
    HostInputSetLock(kHostKeyCapsLock, false);
    DrawWindow();
    EXPECT_FALSE(listener->GetLastState());
    // Set back to zero after each drawing, so that only requests made by the idle pass are
    // counted.
    listener->invalidations = 0;
    listener->IdleAll(0);
    EXPECT_EQ(0, listener->invalidations);
    HostInputSetLock(kHostKeyCapsLock, true);
    // One pass has to notice the change and ask for exactly one redraw. After the drawing, another
    // pass with the lock unchanged asks for none.
    listener->IdleAll(0);
    EXPECT_EQ(1, listener->invalidations);
    DrawWindow();
    EXPECT_TRUE(listener->GetLastState());
    listener->invalidations = 0;
    listener->IdleAll(0);
    EXPECT_EQ(0, listener->invalidations);
    HostInputSetLock(kHostKeyCapsLock, false);
}

TEST_F(FieldControlsTest, ChooserSamplesOfColourPatternAndLineWidth)
{
    ShippedFramework shipped;
    ASSERT_TRUE(shipped.Open());
    auto* colour = new VColorChooser(window, 14);
    colour->SetPositionAndSize(10, 10, 60, 24, 0);
    auto* pattern = new VPatternChooser(window, 15);
    pattern->SetPositionAndSize(10, 50, 60, 24, 0);
    // The values below depend on this count. Pattern values start at 2, so 36 patterns use 2 to
    // 37, and 38 is the first value past the list.
    ASSERT_EQ(36, pattern->CountPatterns());
    const VRect cs = colour->SampleRect(), ps = pattern->SampleRect();
    const uint32_t ink = Rgb(10), grey = Rgb(2);

    // A plain colour fills the sample; a choice index above 0xFFFFFF shows the choice.
    Command(14)->SetLong(nullptr, 0x0000FF, false);
    DrawWindow();
    // A colour value has red in its low byte, so 0x0000FF is read from the screen as 0xFF0000.
    EXPECT_EQ(cs.width * cs.height, Count(colour, cs, 0xFF0000));
    auto* choices = new VArrayString();
    for (const char* t : { "i", "i", "WWWW" })
        choices->AppendString(Str(t));
    Command(14)->SetChoices(choices, false);
    // The low part is the choice's number, counted from 1: 0x01000003 shows the third, "WWWW", and
    // 0x01000001 the first, "i". The wider text must leave clearly more ink, though less than half
    // the sample, or it would be a fill and not a text.
    Command(14)->SetLong(nullptr, 0x01000003, false);
    DrawWindow();
    const int wide = Count(colour, cs, ink);
    Command(14)->SetLong(nullptr, 0x01000001, false);
    DrawWindow();
    const int narrow = Count(colour, cs, ink);
    EXPECT_GT(narrow, 0);
    EXPECT_GT(wide, narrow + 10);
    EXPECT_LT(wide, cs.width * cs.height / 2);
    // Beyond the choices it is a colour again.
    Command(14)->SetLong(nullptr, 0x01000004, false);
    DrawWindow();
    // There are only three choices, so number 4 is read as a colour: the low 24 bits 0x000004 are
    // a red of 4, seen on the screen as 0x040000.
    EXPECT_EQ(cs.width * cs.height, Count(colour, cs, 0x040000));

    // Value 2 is the list's first pattern (solid); 3 the second (mixed).
    Command(15)->SetLong(nullptr, 2, false);
    DrawWindow();
    EXPECT_EQ(ps.width * ps.height, Count(pattern, ps, ink));
    Command(15)->SetLong(nullptr, 3, false);
    DrawWindow();
    EXPECT_LT(Count(pattern, ps, ink), ps.width * ps.height);
    // Value 1 is the text; 0, a negative value and one past the list the mixed fill.
    Command(15)->SetLong(nullptr, 1, false);
    DrawWindow();
    const int text = Count(pattern, ps, ink);
    EXPECT_GT(text, 0);
    EXPECT_LT(text, ps.width * ps.height / 2);
    for (int32_t v : { 0, -5, 38, 100000 }) {
        Command(15)->SetLong(nullptr, v, false);
        DrawWindow();
        const int g = Count(pattern, ps, grey), w = Count(pattern, ps, 0xFFFFFF);
        // The mixed fill is grey and white in similar shares. Asking for more than a third of each
        // rules out a plain fill of either colour.
        EXPECT_GT(g, ps.width * ps.height / 3) << v;
        EXPECT_GT(w, ps.width * ps.height / 3) << v;
    }
    // A null value is the mixed fill in every chooser.
    Command(14)->ClearValue(nullptr, false);
    DrawWindow();
    EXPECT_GT(Count(colour, cs, grey), cs.width * cs.height / 3);
}

TEST_F(FieldControlsTest, LineWidthsAreCutToTheChooserAndTheShippedMenuNamesTheZeroItem)
{
    ShippedFramework shipped;
    ASSERT_TRUE(shipped.Open());
    testsupport::ResourceBytes xcch;
    // Command 16, a rectangle of 60 by 10 at (10, 10), two zero fields and the menu id 9016.
    xcch.U32(16).U32(10).U32(10).U32(60).U32(10).U16(0).U16(0).U16(9016);
    Handle image = gMemoryMgr->NewHandle(0, 0);
    VMemResFile descriptions(image, true);
    descriptions.AddResource("XCCH"_os, 500, nullptr, xcch.bytes.data(), int32_t(xcch.bytes.size()));
    // The menu comes from the shipped file, as the program's choosers read it.
    auto* chooser = new VLineWidthChooser(window, nullptr, &descriptions, 500, 0);
    EXPECT_EQ(16, chooser->GetCommandId());
    EXPECT_EQ(10, chooser->GetHeight());
    EXPECT_EQ(1, Command(16)->GetLong()); // a command without a value starts at 1
    EXPECT_EQ(nullptr, chooser->GetMenu()); // the descriptions' file holds no menu

    // Taken out of the window first, so that the window no longer holds it when it is deleted
    // here.
    window->RemoveChild(chooser);
    delete chooser;
    // Beside the shipped menu, copied as it is compiled.
    Handle menu = shipped.file->GetResource("XMNU"_os, 9016);
    ASSERT_NE(nullptr, menu) << "the line-width menu is not compiled into Framework.RSR";
    // The handle is dereferenced to reach the menu's bytes, and its size gives the length. With
    // the menu in the same file as the description, the second chooser finds it.
    descriptions.AddResource("XMNU"_os, 9016, nullptr, *menu, TbHandleGetSize(menu));
    auto* withMenu = new VLineWidthChooser(window, nullptr, &descriptions, 500, 0);
    ASSERT_NE(nullptr, withMenu->GetMenu());
    EXPECT_EQ(7, withMenu->GetMenu()->CountItems());
    EXPECT_EQ("None", Text(withMenu->GetZeroText()));
    withMenu->SetPositionAndSize(10, 10, 60, 10, 0);

    // The menu's choice sets the width and tells the parent.
    withMenu->Notify(nullptr, 9016, 8);
    EXPECT_EQ(8, Command(16)->GetLong());
    ASSERT_FALSE(window->sent.empty());
    // The parent hears the command's id, 16, and not the menu's id that brought the choice.
    EXPECT_EQ(16, window->sent.back().first);
    const uint32_t ink = Rgb(10);
    // Rows of the line inside the button's bevel (whose dark edge is colour 10 too).
    auto thickness = [&]() {
        // Looks down one column near the middle of the chooser, over rows 1 to 8 of its 10, so 8
        // means that the line fills the whole inside.
        int rows = 0;
        for (int y = 1; y < 9; ++y)
            rows += Pixel(withMenu, 30, y) == ink ? 1 : 0;
        return rows;
    };
    DrawWindow();
    EXPECT_EQ(8, thickness());
    withMenu->Notify(nullptr, 9016, 20); // cut to the chooser's height less 2
    DrawWindow();
    EXPECT_EQ(8, thickness());
    withMenu->Notify(nullptr, 9016, 2);
    DrawWindow();
    EXPECT_EQ(2, thickness());
    // Not from the menu: the usual way, nothing set.
    withMenu->Notify(nullptr, 9016, 100);
    // The width stays at 2 from the previous choice: a value that the menu does not offer must not
    // reach the command.
    EXPECT_EQ(2, Command(16)->GetLong());
}

TEST_F(FieldControlsTest, ProgressStepsAreRedrawnOncePerPixelWithTotalsSmallZeroAndLarge)
{
    // Notes the progress at each immediate redraw, which shows at which steps the indicator chose
    // to draw. Other kinds of invalidation pass through unrecorded.
    struct Progress : VProgressIndicator {
        using VProgressIndicator::VProgressIndicator;
        void Invalidate(int16_t mode) override
        {
            if (mode == kInvalImmediate)
                redrawnAt.push_back(GetCurrent());
            VProgressIndicator::Invalidate(mode);
        }
        std::vector<int32_t> redrawnAt;
    };
    testsupport::ResourceBytes strs;
    strs.U16(1).Pascal("Sorting");
    Handle image = gMemoryMgr->NewHandle(0, 0);
    VMemResFile file(image, true);
    file.AddResource("STR#"_os, 600, nullptr, strs.bytes.data(), int32_t(strs.bytes.size()));
    VPainter* painter = window->GetPainter();
    painter->UseSystemFont(1);
    // Measured in the same font on the same painter and rounded to the nearest pixel, so the
    // control's width can be checked without a fixed number that depends on the font.
    const int32_t captionWidth = int32_t(painter->GetTextWidth(Str("Sorting")) + 0.5);
    auto* p = new Progress(window, painter, &file, 600, 1, 316);
    window->ReleasePainter();
    EXPECT_EQ("Sorting", Text(*p->GetText()));
    EXPECT_EQ(captionWidth + 169, p->GetWidth());
    p->SetSize(p->GetWidth(), 20, 0);

    for (int i = 0; i < 316; ++i)
        p->Advance(1);
    // The bar is 158 pixels long and the total 316, so a pixel takes two steps: redraws come at 1,
    // 3, 5 and so on up to 315, which makes 158.
    ASSERT_EQ(158u, p->redrawnAt.size());
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(int32_t(2 * i + 1), p->redrawnAt[i]);
    // The length is the one worked out at the last redraw, at 315: 315 x 158 / 316 is 157 when
    // rounded down. Step 316 brings no redraw of its own.
    EXPECT_EQ(157, p->GetBarLength());
    p->Advance(5); // past the total: clamped, the bar full
    EXPECT_EQ(316, p->GetCurrent());
    EXPECT_EQ(158, p->GetBarLength());

    auto* none = new Progress(window, nullptr, &file, 600, 1, 0);
    // With a total of 0 there is no share to work out, so advancing neither moves the bar nor
    // redraws it. Complete fills the bar without needing a total.
    none->Advance(5);
    none->Advance(1000);
    EXPECT_EQ(0, none->GetBarLength());
    EXPECT_TRUE(none->redrawnAt.empty());
    none->Complete();
    EXPECT_EQ(158, none->GetBarLength());

    // 50,000,000 x 158 does not fit in 32 bits.
    auto* big = new Progress(window, nullptr, &file, 600, 1, 100000000);
    big->Advance(50000000);
    EXPECT_EQ(79, big->GetBarLength());
    // At 79 pixels the next mark is the one for pixel 80: 100,000,000 x 80 / 158 = 50,632,911,
    // rounded down. This product needs 64 bits as well.
    EXPECT_EQ(int32_t(int64_t(100000000) * 80 / 158), big->GetNextRedraw());
    big->Advance(50000000);
    EXPECT_EQ(158, big->GetBarLength());
    DrawWindow(); // draws the bar and caption without complaint
}

TEST_F(FieldControlsTest, IconControlsShowThePictureOfTheValueAndDragAreasAskForADrag)
{
    ShippedFramework shipped;
    ASSERT_TRUE(shipped.Open());
    // The pictures are the shipped 'cicn' 9001 and 9002, copied beside the description.
    Handle image = gMemoryMgr->NewHandle(0, 0);
    VMemResFile file(image, true);
    for (int16_t id : { int16_t(9001), int16_t(9002) }) {
        Handle h = shipped.file->GetResource("cicn"_os, id);
        ASSERT_NE(nullptr, h) << id;
        file.AddResource("cicn"_os, id, nullptr, *h, TbHandleGetSize(h));
    }
    testsupport::ResourceBytes xico;
    // Command 13 at (4, 4) with width 0 and height 30, an empty text and a count of 2. The pairs
    // that follow give value 1 picture 9001 and value 2 picture 9002.
    xico.U32(13).U32(4).U32(4).U32(0).U32(30).U16(0).PascalField("", 32).U16(2);
    xico.U16(1).U16(9001).U16(2).U16(9002);
    file.AddResource("XICO"_os, 700, nullptr, xico.bytes.data(), int32_t(xico.bytes.size()));
    testsupport::ResourceBytes bad = xico;
    // The count comes after 20 bytes of numbers, 2 more and the 32-byte text field, so it is at
    // offset 54, high byte first.
    bad.bytes[54] = 0;
    bad.bytes[55] = 9; // nine pairs in a resource that holds two
    file.AddResource("XICO"_os, 701, nullptr, bad.bytes.data(), int32_t(bad.bytes.size()));

    Command(13)->SetLong(nullptr, 1, false);
    auto* icon = new VIconControl(window, nullptr, &file, 700, 0);
    EXPECT_EQ(2u, icon->CountPairs());
    EXPECT_EQ(9001, icon->GetPictureIdForValue());
    ASSERT_NE(nullptr, icon->GetPicture());
    EXPECT_EQ(9001, icon->GetPictureId());
    EXPECT_EQ(30, icon->GetHeight()); // raised to the minimum
    // The description's width is 0, so the control takes its width from the picture, with 4 pixels
    // added.
    EXPECT_EQ(icon->GetPicture()->width + 4, icon->GetWidth());
    // The other value shows the other picture at the next drawing; an unpaired one
    // keeps the picture shown last.
    Command(13)->SetLong(nullptr, 2, true);
    DrawWindow();
    EXPECT_EQ(9002, icon->GetPictureId());
    Command(13)->SetLong(nullptr, 7, true);
    // The picture looked up for the value and the picture on show are kept apart: 7 has no pair
    // and gives 0, while GetPictureId still answers 9002.
    EXPECT_EQ(0, icon->GetPictureIdForValue());
    DrawWindow();
    EXPECT_EQ(9002, icon->GetPictureId());

    auto* broken = new VIconControl(window, nullptr, &file, 701, 13);
    // A count larger than the data drops the whole list, the two good pairs included, and the
    // control falls back to a width of 60 without a picture.
    EXPECT_EQ(0u, broken->CountPairs());
    EXPECT_EQ(60, broken->GetWidth());
    EXPECT_EQ(nullptr, broken->GetPicture());

    auto* grip = new VDragArea(window);
    grip->SetPositionAndSize(200, 10, 8, 20, 0);
    EXPECT_EQ(9001, grip->GetCursorAt(VPoint(2, 2)));
    VClic click(2, 2, 0, false, false, false, false, false, 1, 0);
    EXPECT_TRUE(grip->MouseDown(click));
    // Checked first with a fatal assertion, because back() on an empty vector is undefined.
    ASSERT_FALSE(window->sent.empty());
    EXPECT_EQ(kNotifyDragFromGrip, window->sent.back().first);
}
