// The window-opening command and the form-object commands: the kinds window types
// give, the opening step in launched processes (stored sizes used once, the default
// title, the close method, the stack's modal flags), a method typing the command, and
// the form-object commands on a loaded form.
#include "net/xml/WindowCommands.h"

#include "app/ProcessLaunch.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/ObjectCommands.h"
#include "forms/runtime/VFormWindow.h"
#include "forms/services/FormRuntimeServices.h"
#include "support/resources/FormResources.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/LanguageProcess.h"
#include "forms/windows/WindowKinds.h"
#include "forms/runtime/InterfaceObjects.h"
#include "framework/graphics/VLookHandler.h"

#include "tests/toolbox/PortTestSupport.h"

#include "tests/forms/runtime/ControlFixture.h"
#include "tests/forms/windows/ProgramWindowsFixture.h"
#include "tests/language/commands/CommandHarness.h"
#include "tests/net/xml/XmlMethodFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Runs the window and form-object commands through their registered bodies and checks what they
// leave behind: bounds, title, kind, close box, stacking and the per-process record. Three
// fixtures do the work. One launches two processes and calls the body inside a chosen one, one
// runs the command as typed method text, and one loads a two-page form as the current entry form.
// Each registers the commands in SetUp and takes them away in TearDown. Service routines are
// shared state, so a test that swaps one saves it first. Titles are Pascal strings: byte 0 is the
// length and the characters start at byte 1.
std::string Title(const TbWindow* w) { return w ? std::string(reinterpret_cast<const char*>(w->title + 1), w->title[0]) : "<none>"; }

// The sign and the number are judged apart. The sign survives in negative, the type is the
// magnitude after mapping, and the kind depends on both: 2 is a document window while -2 is a
// palette.
TEST(WindowCommandTypes, EachTypeGivesItsDefinitionAndKind)
{
    // Only requested goes in; the other three fields are the expected answer.
    struct Case {
        int32_t requested, type, kind;
        bool negative;
    };
    // Some numbers are mapped to others: 1984, 1988 and 1992 come out 1264 lower (1988 gives 724),
    // while 1993 and 1999 stay as they are. 33 becomes 1 and 34 becomes 8. The pair -735 and -736
    // marks an edge, palette on one side and document on the other. The last row is the smallest
    // int32, whose magnitude does not fit, so the type is held at 2147483647.
    const Case cases[] = {
        { -2, 2, kWindowKindPalette, true },   { 2, 2, kWindowKindDocument, false },
        { 3, 3, kWindowKindDocument, false },  { -3, 3, kWindowKindPalette, true },
        { 1988, 724, kWindowKindDocument, false }, { -1988, 724, kWindowKindPalette, true },
        { 1984, 720, kWindowKindDocument, false }, { 1992, 728, kWindowKindDocument, false },
        { 1993, 1993, kWindowKindDocument, false }, { -1999, 1999, kWindowKindPalette, true },
        { -735, 735, kWindowKindPalette, true }, { -736, 736, kWindowKindDocument, true },
        { 1, 1, kWindowKindModal, false },     { 5, 5, kWindowKindModal, false },
        { -1, 1, kWindowKindModal, true },     { 32, 32, kWindowKindPlain, false },
        { 33, 1, kWindowKindModal, false },    { 34, 8, kWindowKindModal, false },
        { 0, 0, kWindowKindDocument, false },  { 8, 8, kWindowKindDocument, false },
        { -2147483647 - 1, 2147483647, kWindowKindDocument, true },
    };
    // The requested number is the failure message, so a broken row names itself while the rows
    // after it still run.
    for (const Case& c : cases) {
        const ProcessWindowType t = ProcessWindowTypeOf(c.requested);
        EXPECT_EQ(t.type, c.type) << c.requested;
        EXPECT_EQ(t.kind, c.kind) << c.requested;
        EXPECT_EQ(t.negative, c.negative) << c.requested;
    }
}

// The opening step in launched processes, through the command's body.
class WindowCommands : public progwin::ProgramWindowsFixture {
protected:
    // The commands are registered before the two processes are launched, and the base fixture
    // comes first because Launch belongs to it.
    void SetUp() override
    {
        ProgramWindowsFixture::SetUp();
        RegisterWindowCommands();
        first_ = Launch();
        other_ = Launch();
    }
    // Undoes SetUp in reverse: the commands go before the base fixture takes down what it made.
    void TearDown() override
    {
        UnregisterWindowCommands();
        ProgramWindowsFixture::TearDown();
    }
    // OpenProcessWindow in process n with these parameters; the window it answers.
    TbWindow* Open(int16_t n, const std::function<void(cmdtest::CallBuilder&)>& params, bool longResult = true)
    {
        // -1 survives if the body never ran, and -2 below marks a result that is neither long nor
        // real. Both fail the check for a reference of at least 0, while 0 itself is a valid
        // answer meaning no window.
        int32_t reference = -1;
        // The call is built and run inside process n, so the command works on that process's
        // current window and record and not on those of the other one.
        In(n, [&] {
            cmdtest::CallBuilder b(kCmdOpenProcessWindow);
            params(b);
            // Without a long put here the result slot stays as CallBuilder makes it, and the
            // answer may then come back as a real. The lines below read either.
            if (longResult)
                b.Result(MakeLong(0));
            RegisteredCommandBody(kCmdOpenProcessWindow)(b.Call());
            const LanguageValueRecord& r = b.ResultValue();
            reference = r.type == kLvLong ? r.Get<int32_t>(kLvPayload) : r.type == kLvReal ? int32_t(r.Real()) : -2;
        });
        // An EXPECT and not an ASSERT, because gtest's ASSERT macros return void and this function
        // returns a window.
        EXPECT_GE(reference, 0) << "a window reference, long or real";
        return WindowOfReference(reference);
    }
    // Five parameters, the last one type 8, and no title at all, which is a different case from an
    // empty title. The numbers are captured by copy since the returned function is called after
    // this one has ended.
    static std::function<void(cmdtest::CallBuilder&)> Rect(int32_t l, int32_t t, int32_t r, int32_t b)
    {
        return [=](cmdtest::CallBuilder& c) { c.Long(l).Long(t).Long(r).Long(b).Long(8); };
    }
    // Process numbers from Launch, passed to Open and In to choose who runs the command.
    int16_t first_ = 0, other_ = 0;
};

// Without parameters the command looks up instead of opening. It is asked once before the process
// has a window and once after another process has put its own window in front.
TEST_F(WindowCommands, WithoutParametersTheCurrentWindowComesToTheFrontOrNone)
{
    EXPECT_EQ(Open(first_, [](cmdtest::CallBuilder&) {}), nullptr) << "no window yet: none";
    TbWindow* notes = Open(first_, [](cmdtest::CallBuilder& c) { c.Long(100).Long(200).Long(300).Long(300).Long(8).Text("Notes"); });
    ASSERT_NE(notes, nullptr);
    // Opened second so that it covers the first window. Otherwise the last check would hold even
    // if the command raised nothing.
    TbWindow* elsewhere = Open(other_, Rect(120, 220, 320, 320));
    ASSERT_NE(elsewhere, nullptr);
    EXPECT_EQ(TbWindowGetFirst(), elsewhere);
    EXPECT_EQ(Open(first_, [](cmdtest::CallBuilder&) {}), notes) << "the process's own current window";
    EXPECT_EQ(TbWindowGetFirst(), notes) << "brought to the front";
}

// The stored size and the default title are both used up by the first opening, so every step here
// depends on the one before it.
TEST_F(WindowCommands, AStoredSizeFillsAnEmptyRectangleOnceAndTheDefaultTitleNamesOneWindow)
{
    In(first_, [] {
        StoreNextWindowSize(300, 120);
        // A Pascal string written out: the length 7, then the seven letters.
        const uint8_t title[] = { 7, 'D', 'e', 'f', 'a', 'u', 'l', 't' };
        SetDefaultWindowTitle(title);
    });
    // Left equals right and top equals bottom, so the rectangle is empty and the stored 300 by 120
    // fills it: the right edge becomes 100 + 300 = 400 and the bottom 200 + 120 = 320.
    TbWindow* sized = Open(first_, Rect(100, 200, 100, 200));
    ASSERT_NE(sized, nullptr);
    EXPECT_EQ(sized->bounds.left, 100);
    EXPECT_EQ(sized->bounds.top, 200);
    EXPECT_EQ(sized->bounds.right - sized->bounds.left, 300);
    EXPECT_EQ(sized->bounds.bottom - sized->bounds.top, 120);
    EXPECT_EQ(Title(sized), "Default") << "no title given: the process's default one";
    taskuser* record = LiveTaskUser(first_);
    ASSERT_NE(record, nullptr);
    // 0xFFFF in both fields is the state after use, when no size is waiting any more.
    EXPECT_EQ(record->storedWindowWidth, 0xFFFF);
    EXPECT_EQ(record->storedWindowHeight, 0xFFFF);

    // The same empty rectangle again, now with an empty title given. Had the first opening not
    // used up the size, this window would be 300 wide as well.
    TbWindow* next = Open(first_, [](cmdtest::CallBuilder& c) { c.Long(100).Long(200).Long(100).Long(200).Long(8).Text(""); });
    // An empty rectangle with no stored size may give no window, and the test accepts that; the
    // checks apply only when one was made.
    if (next) {
        EXPECT_EQ(next->bounds.right, next->bounds.left) << "the stored size was for one window";
        EXPECT_EQ(Title(next), "") << "and so was the default title";
    }
    // A size stored in one process is not another's.
    In(other_, [] { StoreNextWindowSize(50, 50); });
    TbWindow* mine = Open(first_, Rect(10, 300, 210, 400));
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->bounds.right, 210);
}

// Three windows are opened in a fixed order: a modal one, a palette above it and a plain one last.
// Each opening must leave the state of the earlier windows alone.
TEST_F(WindowCommands, TheWindowKeepsItsCloseMethodKindAndTheOneBelowItsModalFlag)
{
    TbWindow* dialog = Open(first_, [](cmdtest::CallBuilder& c) { c.Long(100).Long(100).Long(300).Long(300).Long(1); });
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(GetProcessWindowKind(dialog), kWindowKindModal);
    // The type arrives as the real -2.0 and has to be read like the long -2, giving a palette. The
    // two texts after it are the title and the close method.
    TbWindow* palette = Open(first_, [](cmdtest::CallBuilder& c) {
        c.Long(400).Long(100).Long(500).Long(300).Real(-2.0).Text("Tools").Text("M_CloseTools");
    }, false);
    ASSERT_NE(palette, nullptr) << "a real type and a real result slot";
    EXPECT_EQ(GetProcessWindowKind(palette), kWindowKindPalette);
    EXPECT_EQ(Title(palette), "Tools");
    const ProcessWindowEntry* e = GetProcessWindowEntry(palette, false);
    ASSERT_NE(e, nullptr);
    // The method's name is kept in the window's entry as a Pascal string, so it is unpacked like a
    // title.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e->closeBoxMethod + 1), e->closeBoxMethod[0]), "M_CloseTools");
    EXPECT_TRUE(palette->goAwayBox);
    EXPECT_FALSE(dialog->goAwayBox) << "no close method, no close box";
    EXPECT_TRUE(IsWindowStackModal(dialog)) << "the modal window under the new one keeps its flag";
    // The process record points at the window opened last, not at the modal one beneath it.
    EXPECT_EQ(LiveTaskUser(first_)->processWindow, palette);

    // The floating request was for that window only.
    TbWindow* plain = Open(first_, Rect(10, 400, 110, 500));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(GetProcessWindowKind(plain), kWindowKindDocument);
    // Bit 0x02 of layer option 31 has to be down again once the palette exists, or it would carry
    // over to later openings.
    EXPECT_EQ(AppWindowLayerOption(31) & 0x02, 0) << "no later window is made floating";
}

// A form window's place is kept under its form when it closes; other windows keep none.
TEST_F(WindowCommands, AFormWindowKeepsItsPlaceWhenItCloses)
{
    // Static, because the Keep routine below captures nothing and can still reach it. Being static
    // it also outlives the test body, so it is emptied first.
    static std::vector<std::pair<int16_t, TbRect>> kept;
    kept.clear();
    const FormWindowPlaces saved = TheFormWindowPlaces();
    TheFormWindowPlaces().Keep = [](int16_t formId, const TbRect& rect) { kept.emplace_back(formId, rect); };
    TbWindow* form = Open(first_, Rect(30, 140, 230, 260));
    TbWindow* plain = Open(first_, Rect(300, 140, 400, 260));
    ASSERT_NE(form, nullptr);
    ASSERT_NE(plain, nullptr);
    ProcessWindowEntry* e = GetProcessWindowEntry(form, false);
    ASSERT_NE(e, nullptr);
    // Marks just this window as belonging to form 9. The entry is filled in by hand here; the
    // form-window command writes the same field itself, as the last test checks.
    e->placeFormId = 9;
    // Copied now, because the window is gone by the time the kept rectangle is compared.
    const TbRect bounds = form->bounds;
    // The unmarked window is disposed of first, so if it were kept too it would show up as a
    // second record and as kept[0].
    In(first_, [&] {
        TbWindowDispose(plain);
        TbWindowDispose(form);
    });
    TheFormWindowPlaces() = saved;
    ASSERT_EQ(kept.size(), 1u) << "only the form window";
    EXPECT_EQ(kept[0].first, 9);
    EXPECT_EQ(kept[0].second.left, bounds.left);
    EXPECT_EQ(kept[0].second.top, bounds.top);
    EXPECT_EQ(kept[0].second.right, bounds.right);
    EXPECT_EQ(kept[0].second.bottom, bounds.bottom);
}

// A look whose region background is not white paints it into the new window.
TEST_F(WindowCommands, TheLookPaintsItsBackgroundIntoTheNewWindow)
{
    // Remembers whether the handlers were there already, so that the end of the test releases them
    // only if it was the one to make them.
    const bool made = LookHandlersAreMade();
    InitLookHandlers();
    ASSERT_TRUE(LookDrawsWindowBackgrounds()) << "every look of the program has a grey region background";
    const int32_t ref = GetCurrentLookHandler()->GetColor(17);
    // The colour has red in its low byte while the port's pixel has red above green and blue, so
    // the outer bytes change places. For example 0x00C8D0D4 becomes 0xD4D0C8.
    const uint32_t grey = uint32_t((ref & 0xFF) << 16 | (ref & 0xFF00) | ((ref >> 16) & 0xFF));
    TbWindow* w = Open(first_, Rect(60, 80, 260, 200));
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->port.surface, nullptr);
    const TbRect& r = w->port.portRect;
    // TbPoint takes the vertical coordinate first. The points are one pixel inside the top left
    // corner, the middle, and the last pixel before the right and bottom edges, which lie outside
    // the rectangle.
    for (const TbPoint p : { TbPoint { int16_t(r.top + 1), int16_t(r.left + 1) },
                             TbPoint { int16_t((r.top + r.bottom) / 2), int16_t((r.left + r.right) / 2) },
                             TbPoint { int16_t(r.bottom - 1), int16_t(r.right - 1) } })
        EXPECT_EQ(porttest::PortPixel(w->port, p.h, p.v), grey) << p.h << "," << p.v;
    if (!made)
        ReleaseLookHandlers();
}

// A method types the command; the window it answers is a long integer.
class WindowCommandMethods : public xmlmethod::XmlMethodFixture {
protected:
    void SetUp() override
    {
        XmlMethodFixture::SetUp();
        RegisterWindowCommands();
    }
    void TearDown() override
    {
        // Windows opened by a method have no owner in the test, so they are disposed of here,
        // front one first, until none is left. This relies on each disposal taking the window off
        // the list.
        while (TbWindow* w = TbWindowGetFirst())
            TbWindowDispose(w);
        UnregisterWindowCommands();
        XmlMethodFixture::TearDown();
    }
};

TEST_F(WindowCommandMethods, AMethodOpensAWindowAndGetsItsReference)
{
    // vW holds a number before the command assigns to it. The right edge 240.6 has to end up as
    // 241, which truncation would miss by one.
    ASSERT_EQ(0, RunText({ "vW:=0", "vW:=OpenProcessWindow(40;60;240.6;260;-2;\"Notes\";\"M_Close\")" }));
    TbWindow* w = WindowOfReference(int32_t(NumberVar("vW")));
    ASSERT_NE(w, nullptr) << "the answer names the window";
    EXPECT_EQ(Title(w), "Notes");
    EXPECT_EQ(w->bounds.left, 40);
    EXPECT_EQ(w->bounds.top, 60);
    EXPECT_EQ(w->bounds.right, 241) << "a real right edge is rounded";
    EXPECT_EQ(w->bounds.bottom, 260);
    EXPECT_TRUE(w->goAwayBox);
    EXPECT_EQ(CurrentLanguageProcess().currentWindowId, w->id) << "MESSAGE writes into the window now";
}

// The form-object commands on a loaded form, the current entry form.
class FormObjectCommands : public formtest::ControlFixture {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        RegisterWindowCommands();
        savedForm_ = TheFormRuntimeServices().CurrentEntryForm;
        // The lambda holds this fixture's address, so TearDown must put the saved function back
        // before the fixture goes.
        TheFormRuntimeServices().CurrentEntryForm = [this] { return context_.get(); };
        SetText("vText", "hello");
        SetVar("vOther", 0);
        // "ok" on pages 1 and 2, "cancel" on page 1.
        const std::vector<formtest::ObjectDesc> first = { Active(1, "ok", "vText", { 10, 10, 30, 110 }),
                                                Active(1, "cancel", "vOther2", { 70, 50, 90, 150 }) };
        // The same object name as on page 1 but with another variable. TitleOf searches by
        // variable, so it can tell the two apart.
        const std::vector<formtest::ObjectDesc> second = { Active(1, "ok", "vOther", { 40, 50, 60, 150 }) };
        // The lists are pages in order, with an empty one at index 0, so first is page 1 and
        // second is page 2. They are captured by copy because the form is built later from this
        // function.
        AddForm(7, [first, second] { return formtest::MakeForm({ {}, first, second }, ~uint64_t(0)); });
        context_ = std::make_unique<VFormContext>(fTable, false);
        ASSERT_TRUE(context_->LoadForm(RefTo(7), false));
        context_->SetCurrentPage(1);
        // gPairs is static and keeps its records from one test to the next.
        gPairs.clear();
        TheFormObjectPairsRoutine() = [](VFormContext*, const LanguageValueRecord* pointer, ConstStringPtr name,
                                         const std::vector<int32_t>& numbers, const std::vector<int32_t>& flags) {
            gPairs.push_back({ pointer != nullptr, std::string(reinterpret_cast<const char*>(name + 1), name[0]), numbers, flags });
        };
    }
    void TearDown() override
    {
        // Puts the real routine back, which also covers the test that sets it to null.
        TheFormObjectPairsRoutine() = ApplyFormObjectPairs;
        TheFormRuntimeServices().CurrentEntryForm = savedForm_;
        UnregisterWindowCommands();
        ControlFixture::TearDown();
    }
    std::string TitleOf(const char* variable)
    {
        std::string title = "<none>";
        for (VFormObjectIterator it(context_.get()); it.Current(); it.Next()) {
            Handle h = it.Current();
            uint8_t var[256] = {};
            formrec::Name(h, formrec::kActiveVariableOffset, var);
            if (std::string(reinterpret_cast<const char*>(var + 1), var[0]) == variable) {
                // This points into the object's own block, so the text is copied out at once.
                const uint8_t* t = reinterpret_cast<const uint8_t*>(*h) + formrec::kActiveControl.text;
                title = std::string(reinterpret_cast<const char*>(t + 1), t[0]);
            }
        }
        return title;
    }
    void Run(int16_t number, const std::function<void(cmdtest::CallBuilder&)>& params)
    {
        cmdtest::CallBuilder b(number);
        params(b);
        RegisteredCommandBody(number)(b.Call());
    }
    // One recorded call. numbers and flags run in parallel, one flag for each number.
    struct Pairs {
        bool byPointer;
        std::string name;
        std::vector<int32_t> numbers, flags;
    };
    static inline std::vector<Pairs> gPairs;
    std::function<VFormContext*()> savedForm_;
};

TEST_F(FormObjectCommands, TheTextReachesEveryMatchingObjectOnEveryPage)
{
    const std::string before = TitleOf("vOther2");
    // The star makes the following text an object name. Page 1 is current, yet the object on page
    // 2 has to change as well.
    Run(kCmdApplyTextToFormObjects, [](cmdtest::CallBuilder& b) { b.Star().Text("ok").Text("Accept"); });
    EXPECT_EQ(TitleOf("vText"), "Accept");
    EXPECT_EQ(TitleOf("vOther"), "Accept") << "the object of that name on the other page";
    EXPECT_EQ(TitleOf("vOther2"), before) << "another name";
    Run(kCmdApplyTextToFormObjects, [](cmdtest::CallBuilder& b) { b.Star().Text("nothing").Text("Gone"); });
    EXPECT_EQ(TitleOf("vText"), "Accept") << "no match changes nothing";
}

TEST_F(FormObjectCommands, NumberPairsGoToTheFormRoutineWithTheirFlags)
{
    // An operator belongs to the number before it: 7 with less gives flag 2, 3.6 has none and is
    // rounded to 4 with flag 0, and 9 with greater gives flag 1.
    Run(kCmdPassNumberPairsToFormObject, [](cmdtest::CallBuilder& b) {
        b.Star().Text("ok").Long(7).Operator(kOperatorLess).Real(3.6).Long(9).Operator(kOperatorGreater);
    });
    ASSERT_EQ(gPairs.size(), 1u);
    EXPECT_FALSE(gPairs[0].byPointer);
    EXPECT_EQ(gPairs[0].name, "ok");
    EXPECT_EQ(gPairs[0].numbers, (std::vector<int32_t> { 7, 4, 9 }));
    EXPECT_EQ(gPairs[0].flags, (std::vector<int32_t> { 2, 0, 1 }));
    Run(kCmdPassNumberPairsToFormObject, [](cmdtest::CallBuilder& b) { b.Variable("vText").Long(1); });
    ASSERT_EQ(gPairs.size(), 2u);
    EXPECT_TRUE(gPairs[1].byPointer) << "a variable names the object by pointer";
    EXPECT_EQ(gPairs[1].name, "");
    Run(kCmdPassNumberPairsToFormObject, [](cmdtest::CallBuilder& b) { b.Star().Text("ok"); });
    EXPECT_EQ(gPairs.size(), 2u) << "no number: nothing is called";
    // Without the form's routine the method is told, never that it worked.
    TheFormObjectPairsRoutine() = nullptr;
    // OK is set and the pending error cleared first, so the values read after the call are the
    // command's own doing.
    SetOK(true);
    Registers().pendingLanguageError = 0;
    Run(kCmdPassNumberPairsToFormObject, [](cmdtest::CallBuilder& b) { b.Star().Text("ok").Long(3); });
    EXPECT_EQ(CurrentLanguageProcess().okCode, 0);
    EXPECT_NE(Registers().pendingLanguageError, 0);
    Registers().pendingLanguageError = 0;
}

// A table's form opened in a window of its size: the form list names it, the form's
// objects size it.
TEST_F(FormObjectCommands, AFormWindowTakesTheSizeOfTheTablesForm)
{
    const std::vector<formtest::ObjectDesc> objects = { Active(1, "wide", "vWide", { 10, 10, 130, 210 }) };
    AddForm(9, [objects] { return formtest::MakeForm({ {}, objects }, ~uint64_t(0)); });
    // Static so that the list routine below, which captures nothing, can return it. It answers
    // table 1 only; another table gets a null list.
    static Handle list = nullptr;
    // Each entry pairs a form's name with its number, so "Entry" leads to form 9.
    list = List({ { "Other", 7, 0 }, { "Entry", 9, 0 } });
    const auto savedLists = TheFormResourceServices().TableFormList;
    TheFormResourceServices().TableFormList = [](int16_t table) { return table == 1 ? list : Handle(nullptr); };
    // OK starts as true, so a false one afterwards shows that the command refused.
    auto open = [&](const std::function<void(cmdtest::CallBuilder&)>& params, bool* ok) {
        cmdtest::CallBuilder b(kCmdOpenFormWindow);
        params(b);
        b.Result(MakeLong(-1));
        SetOK(true);
        RegisteredCommandBody(kCmdOpenFormWindow)(b.Call());
        *ok = CurrentLanguageProcess().okCode == 1;
        return WindowOfReference(b.ResultValue().Get<int32_t>(kLvPayload));
    };
    bool ok = false;
    TbWindow* const firstBefore = TbWindowGetFirst();
    TbWindow* w = open([](cmdtest::CallBuilder& b) { b.Long(1).Text("Entry").Long(8).Long(30).Long(140); }, &ok);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(ok);
    EXPECT_EQ(w->bounds.left, 30);
    EXPECT_EQ(w->bounds.top, 140);
    EXPECT_GE(w->bounds.right - w->bounds.left, 210) << "the form's objects fit";
    EXPECT_GE(w->bounds.bottom - w->bounds.top, 130);
    // An upper bound as well, since a window as large as the screen would pass the two checks
    // above.
    EXPECT_LT(w->bounds.right - w->bounds.left, 400) << "the form's size, not a screen's";
    TbWindowDispose(w);
    for (const char* missing : { "Nothing", "" }) {
        TbWindow* none = open([&](cmdtest::CallBuilder& b) { b.Long(1).Text(missing); }, &ok);
        EXPECT_EQ(none, nullptr) << missing;
        EXPECT_FALSE(ok) << "a form the table does not have: " << missing;
    }
    EXPECT_EQ(open([](cmdtest::CallBuilder& b) { b.Long(2).Text("Entry"); }, &ok), nullptr) << "another table's list";
    EXPECT_EQ(TbWindowGetFirst(), firstBefore) << "no window was made for them";

    // Without a place: where the user's window of that form last closed, when some of
    // it is in the client area; else centred. A place given wins.
    static TbRect keptPlace {};
    const FormWindowPlaces savedPlaces = TheFormWindowPlaces();
    // Fills in the rectangle whatever the form, but reports a kept place only for form 9.
    TheFormWindowPlaces().Kept = [](int16_t formId, TbRect* rect) {
        *rect = keptPlace;
        return formId == 9;
    };
    const TbRect area = GetMainWindowContentRect();
    // left and top are the expected corner, and -1 means centred. The kept rectangles give just a
    // corner and leave right and bottom at 0; the cases are built from the client area because its
    // size varies.
    struct Case {
        const char* name;
        TbRect kept;
        bool placeGiven;
        int16_t left, top;
    } cases[] = {
        { "the kept place", { int16_t(area.top + 20), int16_t(area.left + 70), 0, 0 }, false, int16_t(area.left + 70),
          int16_t(area.top + 20) },
        { "a place given", { int16_t(area.top + 20), int16_t(area.left + 70), 0, 0 }, true, 30, 140 },
        { "a kept place off the client area", { int16_t(area.bottom + 50), int16_t(area.right + 50), 0, 0 }, false, -1, -1 },
    };
    for (const Case& c : cases) {
        // Set before the command runs, since the Kept routine reads it during the call.
        keptPlace = c.kept;
        TbWindow* placed = open([&](cmdtest::CallBuilder& b) {
            b.Long(1).Text("Entry").Long(8);
            if (c.placeGiven)
                b.Long(30).Long(140);
        }, &ok);
        ASSERT_NE(placed, nullptr) << c.name;
        const int16_t width = int16_t(placed->bounds.right - placed->bounds.left);
        const int16_t height = int16_t(placed->bounds.bottom - placed->bounds.top);
        // Centring halves the free space: a window 300 wide in an area 1000 wide starts 350 in.
        // The max keeps a window larger than the area at the area's edge instead of to its left.
        const int16_t left = c.left >= 0 ? c.left : int16_t(area.left + std::max(0, (area.right - area.left - width) / 2));
        const int16_t top = c.top >= 0 ? c.top : int16_t(area.top + std::max(0, (area.bottom - area.top - height) / 2));
        EXPECT_EQ(placed->bounds.left, left) << c.name;
        EXPECT_EQ(placed->bounds.top, top) << c.name;
        const ProcessWindowEntry* e = GetProcessWindowEntry(placed, false);
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_EQ(e->placeFormId, 9) << c.name << ": its place is kept under the form's number";
        // Each case starts without the window of the one before it.
        TbWindowDispose(placed);
    }
    TheFormWindowPlaces() = savedPlaces;
    TheFormResourceServices().TableFormList = savedLists;
}

} // namespace
