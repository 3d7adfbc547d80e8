// A form shown as a web page, over forms held in memory: the pictures under picture
// buttons become image inputs whose posted click chooses the button under the point,
// and the names a page posts end, accept or cancel the form.
#include "tests/forms/runtime/FormFixture.h"

#include "forms/entry/DialogArrays.h"
#include "forms/entry/saisierec.h"
#include "forms/runtime/VFormObject_Control.h"
#include "forms/runtime/InterfaceObjects.h"
#include "net/services/WebHandlerServices.h"
#include "net/web/WebContextForms.h"
#include "net/web/WebFormPages.h"
#include "language/runtime/LanguageValue.h"
#include "net/web/WebContexts.h"
#include "net/web/WebDialogs.h"
#include "framework/core/VMemoryMgr.h"
#include "net/web/VWebContext.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "forms/services/EntryServices.h"
#include "net/web/WebResponses.h"
#include "net/web/WebTextConversions.h"

#include "toolbox/Ports.h"

#include "toolbox/Fonts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace formtest;
using namespace formrec;

// Fixture shared by the form tests below. It adds to FormFixture a picture handle that the tests
// own, a copy of the control services, and the context that holds the loaded form. A test either
// calls Load and Unload or fills context_ itself with a form registered through AddForm.
class WebFormPagesTest : public FormFixture {
protected:
    // The base fixture is set up first. The services are copied before the control class is
    // registered, so TearDown puts back the table as it stood before this set-up.
    void SetUp() override
    {
        FormFixture::SetUp();
        saved_ = TheControlServices();
        RegisterControlObjectClass();
        picture_ = TbHandleNewZeroed(64);
    }
    // Undoes SetUp in reverse. The context goes first, while the services, the picture and the
    // base fixture are still there; left to the member's destructor, it would be destroyed only
    // after the base TearDown had run.
    void TearDown() override
    {
        context_.reset();
        TheControlServices() = saved_;
        TbHandleDispose(picture_);
        FormFixture::TearDown();
    }

    // Describes an active object whose name and variable are the same text, so a posted
    // "7QVar.bPush" and the object bPush can be matched by eye. The rectangle is given as top,
    // left, bottom, right: { 130, 10, 150, 80 } is 70 wide and 20 high.
    static ObjectDesc Active(int16_t subtype, const std::string& variable, TbRect rect)
    {
        ObjectDesc s;
        s.kind = kKindActive;
        s.name = variable;
        s.subtype = subtype;
        s.variable = variable;
        s.rect = rect;
        return s;
    }

    // Page 1: a picture (object 1), a picture button over it that turns to the next
    // page, another that cancels, and a push button or none; page 2: a text.
    void Load(bool withPushButton, bool withPictureButtons = true)
    {
        // The order of this list matters: it gives the objects their numbers on the page. The
        // picture is 1, bPic 2, bOther 3 and bPush 4, and the builder below finds the records
        // again by walking the same order.
        std::vector<ObjectDesc> first;
        ObjectDesc picture;
        picture.kind = kKindPicture;
        picture.name = "pict";
        // 200 wide and 100 high, the Width and Height the tests look for. A posted click is
        // relative to this top left corner (20, 20).
        picture.rect = { 20, 20, 120, 220 };
        first.push_back(picture);
        if (withPictureButtons) {
            // Measured from the picture's corner, bPic covers x 20 to 80 and y 20 to 40. bOther
            // covers x 100 to 180 and y 50 to 70, so the two do not overlap and part of the
            // picture lies under neither.
            first.push_back(Active(kCtlInvisibleButton, "bPic", { 40, 40, 60, 100 }));
            first.push_back(Active(kCtlHighlightButton, "bOther", { 70, 120, 90, 200 }));
        }
        if (withPushButton)
            first.push_back(Active(kCtlButton, "bPush", { 130, 10, 150, 80 }));
        ObjectDesc text;
        text.kind = kKindStaticText;
        text.name = "t";
        // A local copy lets the builder capture the handle by value. Its other captures are copies
        // as well, so the builder depends neither on the locals of Load nor on the fixture object.
        Handle pict = picture_;
        AddForm(7, [first, text, pict, withPictureButtons] {
            // The first list is the background page 0, empty here; page 1 holds the objects
            // gathered above and page 2 the lone text that a page turn leads to.
            Handle form = MakeForm({ {}, first, { text } }, 0);
            Handle object = PageFirst(form, 1);
            // The record keeps the picture as a 32-bit handle value, not as bytes. The fixture
            // still owns the handle, which is why Unload has to clear this field again.
            SetLong(object, kPictureHandleOffset, TbHandleTo32(pict));
            if (withPictureButtons) {
                // Next(object) is bPic and the one after it bOther only when the picture buttons
                // were added. Without that condition the bytes would go into the push button or
                // past the end of the list. Action 8 is the page turn; the other button carries
                // the cancel action.
                SetByte(Next(object), kActiveActionOffset, 8);
                SetByte(Next(Next(object)), kActiveActionOffset, kEntryCancelled);
            }
            return form;
        });
        context_.reset(new saisierec(Handle(nullptr), true, fTable));
        // A fatal assertion leaves only this helper, not the test that called it. That is why
        // callers wrap Load in ASSERT_NO_FATAL_FAILURE when they cannot go on without a form.
        ASSERT_TRUE(context_->LoadForm(RefTo(7), false));
        context_->SetCurrentPage(1);
    }

    // The picture's record gives its handle back before the form frees it: the form
    // does not own it.
    void Unload()
    {
        // Both checks allow a call after a failed load, when there may be a context without a
        // form. The field is cleared on the first object of page 1, so the picture has to stay
        // first in the list that Load builds.
        if (context_ && context_->Form())
            SetLong(PageFirst(context_->Form(), 1), kPictureHandleOffset, 0);
        context_.reset();
    }

    // The control services as they were before the test, put back in TearDown.
    ControlServices saved_;
    // 64 zeroed bytes, owned by the fixture and disposed in TearDown. Forms made by Load only
    // refer to it.
    Handle picture_ = nullptr;
    // The context under test, owning its loaded form. Tests that loop over cases replace it for
    // each case, so that no page, colour or entry state carries over.
    std::unique_ptr<saisierec> context_;
};

// The page names the image input by the object's number, and the picture is fetched again by that
// same number. In the URL, %23 is the escape of '#', so the source ends in ##77.1, where 77 is the
// context number handed to WriteWebFormPage.
TEST_F(WebFormPagesTest, APictureUnderAPictureButtonIsAnImageInputNamedByItsObjectNumber)
{
    // With the push button the page has four objects. The picture's neighbour is bPic: tops 20 and
    // 40, bottoms 120 and 60, both too far apart to align, hence "middle" in the expected tag.
    ASSERT_NO_FATAL_FAILURE(Load(true));
    const std::string page = WriteWebFormPage(*context_, 77, "", "");
    // Aligned with the button after it: neither their tops nor their bottoms meet.
    EXPECT_NE(page.find("<INPUT Type=\"image\" Src=\"/7Qimg/7Qlayout/1/%23%2377.1\" Name=\"1\" Border=\"0\" "
                        "Width=\"200\" Height=\"100\" Align=\"middle\">"),
              std::string::npos)
        << page;
    // The form has a button of its own: no button is added.
    EXPECT_EQ(page.find("zzzdone"), std::string::npos) << page;

    // The page's picture URL asks for a copy of the picture by that number.
    std::memcpy(*picture_, "PICTDATA", 8);
    Handle copy = WebFormPicture(*context_, 1);
    // A null here would be dereferenced by the comparisons that follow, so the test stops instead.
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, picture_);
    // The strings are built with explicit lengths, so the 56 zero bytes after "PICTDATA" are
    // compared too, and a copy of another size fails.
    EXPECT_EQ(std::string(*copy, size_t(TbHandleGetSize(copy))), std::string(*picture_, 64));
    TbHandleDispose(copy);
    // 2 is a picture button and not a picture, 5 is one past the four objects of the page, and 0
    // and -1 lie below the first number. Each has to give null rather than some neighbouring
    // object.
    for (int32_t other : { 0, 2, 5, -1 })
        EXPECT_EQ(WebFormPicture(*context_, other), nullptr) << other;
    // The form has to go before the second Load: that call replaces context_, and the old form
    // would still refer to the fixture's picture when it is destroyed.
    Unload();

    // Without a button over it the picture is only shown, and the page gets the button
    // that sends it.
    ASSERT_NO_FATAL_FAILURE(Load(false, false));
    // The picture is now the only object of page 1. With no neighbour to align to, the expected
    // IMG has no Align attribute.
    const std::string plain = WriteWebFormPage(*context_, 77, "", "");
    EXPECT_NE(plain.find("<IMG Src=\"/7Qimg/7Qlayout/1/%23%2377.1\" Width=\"200\" Height=\"100\">"), std::string::npos)
        << plain;
    // The name zzzdone is the one the post handler takes as accepting the form, as the next test
    // shows. The button is added because this page has none of its own.
    EXPECT_NE(plain.find("<INPUT Type=\"submit\" Name=\"7QVar.zzzdone\" Value=\"Send\">"), std::string::npos) << plain;
    Unload();
}

// Each case posts one body to a freshly loaded form and checks both results: the page the context
// shows afterwards and the action left in the answer. An action of 0 means the entry goes on.
TEST_F(WebFormPagesTest, APostedClickOnThePictureRunsTheActionOfTheButtonUnderThePoint)
{
    // Adding the picture's corner (20, 20) to the posted point gives the form point. (30, 25)
    // becomes h 50, v 45, inside bPic; (130, 60) becomes h 150, v 80, inside bOther; (5, 5)
    // becomes (25, 25), on the picture but under no button. "2.x" names object 2, which is bPic
    // itself and not a picture.
    struct Case {
        const char* posted;
        int32_t page;   // the page shown after
        uint8_t action; // how the entry ends
    } const cases[] = {
        // (x 30, y 25) from the picture's corner (20, 20) lies in bPic: the next page.
        { "1.x=30&1.y=25", 2, 0 },
        { "1.X=30&1.Y=25", 2, 0 },
        // In bOther: cancelled.
        { "1.x=130&1.y=60", 1, kEntryCancelled },
        // Under no button, or a number that is no picture: nothing.
        { "1.x=5&1.y=5", 1, 0 },
        { "2.x=30&2.y=25", 1, 0 },
        // The clicked button acts after the names: its cancel comes last.
        { "1.x=130&1.y=60&7QVar.zzzdone=Send", 1, kEntryCancelled },
        { "7QVar.zzzdone=Send", 1, kEntryAccepted },
        { "7Qradio.r=zzzdone", 1, kEntryAccepted },
        { "7QVar.cancel=C&7QVar.accept=A", 1, kEntryAccepted },
        { "7QVar.cancel=C", 1, kEntryCancelled },
    };
    for (const Case& c : cases) {
        // Loaded anew for each case because a click may already have turned the page. There is no
        // push button, so the outcome comes from the picture buttons or from the posted names
        // alone.
        ASSERT_NO_FATAL_FAILURE(Load(false));
        WebFormAnswer answer;
        PostWebFormValues(*context_, c.posted, "", answer);
        EXPECT_EQ(context_->CurrentPage(), c.page) << c.posted;
        EXPECT_EQ(int(answer.action), int(c.action)) << c.posted;
        Unload();
    }
}

// The page actions of buttons on the background page of a form of three pages.
TEST_F(WebFormPagesTest, ButtonsTurnThePagesTheirActionsName)
{
    // A button on the background page and the action byte written into its record. Actions 8 to 11
    // go to the next, previous, first and last page; kEntryNext leaves the page alone and is
    // reported in the answer.
    struct Button {
        const char* variable;
        uint8_t action;
    } const buttons[] = { { "bNext", 8 }, { "bPrevious", 9 }, { "bFirst", 10 }, { "bLast", 11 }, { "bPage", 15 },
                          { "bSave", kEntryNext } };
    // from is the page shown before the post and to the page expected after it. Turns stop at the
    // ends: next on page 3 of 3 stays on 3, and previous on page 1 stays on 1. In the last case
    // the name has '-' where the others have '.', so bNext is not clicked.
    struct Case {
        const char* posted;
        int32_t from, to;
        uint8_t action;
    } const cases[] = {
        { "7QVar.bNext=x", 1, 2, 0 },     { "7QVar.bNext=x", 3, 3, 0 },     { "7QVar.bPrevious=x", 2, 1, 0 },
        { "7QVar.bPrevious=x", 1, 1, 0 }, { "7QVar.bFirst=x", 3, 1, 0 },    { "7QVar.bLast=x", 1, 3, 0 },
        // Action 15: the page the button's value names (the click makes it 1).
        { "7QVar.bPage=x", 3, 1, 0 },
        { "7QVar.bSave=x", 2, 2, kEntryNext },
        // A button of another scope names no object here.
        { "7QVar-bNext=x", 1, 1, 0 },
    };
    std::vector<ObjectDesc> background;
    // Buttons 40 wide, set every 50 pixels, at left 0, 50, 100 and so on to 250, so that none
    // overlaps another.
    int16_t left = 0;
    for (const Button& b : buttons) {
        background.push_back(Active(kCtlButton, b.variable, { 0, left, 20, int16_t(left + 40) }));
        left = int16_t(left + 50);
    }
    // The array is captured by value, which copies its elements, so the builder has its own list
    // of actions.
    AddForm(8, [background, buttons] {
        ObjectDesc text;
        text.kind = kKindStaticText;
        // The buttons sit on page 0 and are still reached from pages 1, 2 and 3. Each of those
        // holds just a text, so a page turn is the only thing that can change.
        Handle form = MakeForm({ background, { text }, { text }, { text } }, 0);
        Handle object = PageFirst(form, 0);
        // Walks the background page in step with the array. This pairs the right action with each
        // button because the page was described in the same order.
        for (const Button& b : buttons) {
            SetByte(object, kActiveActionOffset, b.action);
            object = Next(object);
        }
        return form;
    });
    for (const Case& c : cases) {
        // A new context for each case, so the starting page is set by the case and not by the turn
        // before it.
        context_.reset(new saisierec(Handle(nullptr), true, fTable));
        ASSERT_TRUE(context_->LoadForm(RefTo(8), false));
        context_->SetCurrentPage(c.from);
        WebFormAnswer answer;
        PostWebFormValues(*context_, c.posted, "", answer);
        EXPECT_EQ(context_->CurrentPage(), c.to) << c.posted << " from " << c.from;
        // Page turns are carried out in the context and leave the action 0. Only bSave, which
        // turns no page, has its action handed on to the caller.
        EXPECT_EQ(int(answer.action), int(c.action)) << c.posted;
        context_.reset();
    }
}

// A pop-up list over a text array is a SELECT of its elements; the posted number
// chooses the element, and a post without it leaves none chosen.
TEST_F(WebFormPagesTest, AListOverAnArrayIsASelectionWhosePostedNumberChoosesTheElement)
{
    // The array behind the list. "<blue>" is there to show that an element's text is escaped on
    // the page.
    LanguageValueRecord colours;
    InitTextArray(colours);
    for (const char* c : { "red", "<blue>", "green" })
        ASSERT_TRUE(AppendTextToArray(colours, PString(c)));
    // Element 2 is made current, so its OPTION carries Selected. Elements count from 1, as do the
    // posted values.
    colours.Set<int16_t>(kLvArrayCurrent, 2);
    ASSERT_TRUE(SetVariable(kScopeProcess, colours, PString("aColours"), 0));
    AddForm(9, [] { return MakeForm({ {}, { Active(kCtlPopupList, "aColours", { 10, 10, 30, 100 }) } }, 0); });
    context_.reset(new saisierec(Handle(nullptr), true, fTable));
    ASSERT_TRUE(context_->LoadForm(RefTo(9), false));
    context_->SetCurrentPage(1);
    const std::string page = WriteWebFormPage(*context_, 5, "", "");
    // The whole SELECT is matched in one piece, which also fixes the order of the elements and the
    // single Selected. "<blue>" is expected as &#60;blue&#62;, so the browser shows the brackets
    // instead of reading a tag.
    EXPECT_NE(page.find("<SELECT Name=\"7QVar.aColours\">\r\n<OPTION Value=\"1\">red\r\n"
                        "<OPTION Selected Value=\"2\">&#60;blue&#62;\r\n<OPTION Value=\"3\">green\r\n</SELECT>"),
              std::string::npos)
        << page;
    // The cases share one context, and their order counts: after "=1" has chosen element 1, the
    // post without the list must bring the choice back to 0. 9 is beyond the three elements and
    // also leaves 0, not the nearest element.
    struct Case {
        const char* posted;
        int16_t chosen;
    } const cases[] = { { "7QVar.aColours=3", 3 }, { "7QVar.aColours=1", 1 }, { "x=1", 0 }, { "7QVar.aColours=9", 0 } };
    for (const Case& c : cases) {
        WebFormAnswer answer;
        PostWebFormValues(*context_, c.posted, "", answer);
        EXPECT_EQ(Var(kScopeProcess, "aColours").ArrayCurrent(), c.chosen) << c.posted;
    }
    context_.reset();
}

// A tab control over an array on page 2 of three: links to tabs 1 and 3, the plain
// label of tab 2; its link's text chooses the tab without resetting the page.
TEST_F(WebFormPagesTest, ATabControlLinksTheOtherTabsAndItsLinkTurnsThePage)
{
    // The second tab's text is empty; on the page its label is expected as the number 2.
    LanguageValueRecord tabs;
    InitTextArray(tabs);
    for (const char* t : { "One", "", "Three" })
        ASSERT_TRUE(AppendTextToArray(tabs, PString(t)));
    ASSERT_TRUE(SetVariable(kScopeProcess, tabs, PString("aTabs"), 0));
    // The check box starts at 1 so that the link below, which sends no value for it, would be seen
    // to clear it.
    LanguageValueRecord on = MakeLong(1);
    ASSERT_TRUE(SetVariable(kScopeProcess, on, PString("cb"), 0));
    AddForm(12, [] {
        ObjectDesc text;
        text.kind = kKindStaticText;
        Handle form = MakeForm({ { Active(kCtlTabControl, "aTabs", { 0, 0, 20, 200 }),
                                   Active(kCtlCheckBox, "cb", { 30, 0, 50, 100 }) },
                                 { text }, { text }, { text } },
                               0);
        // Action 15 turns to the page named by the object's value. For the tab control that is the
        // number of the tab: choosing tab 3 shows page 3.
        SetByte(PageFirst(form, 0), kActiveActionOffset, 15);
        return form;
    });
    context_.reset(new saisierec(Handle(nullptr), true, fTable));
    ASSERT_TRUE(context_->LoadForm(RefTo(12), false));
    // The test chooses no element of the array itself; that tab 2 is the plain one follows from
    // the page shown.
    context_->SetCurrentPage(2);
    const std::string page = WriteWebFormPage(*context_, 9, "", "");
    EXPECT_NE(page.find("<A HREF=\"/7QTAB/7QVar.aTabs=1/%23%239.0\">One</A>  2  "
                        "<A HREF=\"/7QTAB/7QVar.aTabs=3/%23%239.0\">Three</A>  <BR><HR><BR>"),
              std::string::npos)
        << page;
    WebFormAnswer answer;
    // The last argument says that this is not a whole page being posted. In a posted page an
    // object left out is taken as emptied, as the pop-up list's "x=1" case shows; a link carries
    // one value only, so the others must be left alone.
    PostWebFormValues(*context_, "7QVar.aTabs=3", "", answer, false);
    EXPECT_EQ(context_->CurrentPage(), 3);
    EXPECT_EQ(Var(kScopeProcess, "aTabs").ArrayCurrent(), 3);
    EXPECT_EQ(Var(kScopeProcess, "cb").Long(), 1) << "a link posts no page: its check box stays";
    context_.reset();
}

// A clicked button's method runs, then the form's, with the click event; a button
// not sent runs nothing.
TEST_F(WebFormPagesTest, AClickedButtonRunsItsMethodAndTheFormsMethod)
{
    // Each method adds its letter to the log, so the log shows both what ran and in which order.
    AddLogMethod(20, "b");
    AddLogMethod(21, "f");
    ObjectDesc button = Active(kCtlButton, "bGo", { 10, 10, 30, 80 });
    // The method runs only for events that are enabled. Event 4, the click, is therefore switched
    // on for the button here and for the form in the call to MakeForm.
    button.method = 20;
    button.events = Events({ 4 });
    AddForm(11, [button] { return MakeForm({ {}, { button } }, Events({ 4 })); });
    // Two posts: one sends the button and is expected to log "bf", the object's method before the
    // form's; the other sends an unrelated name and must log nothing.
    for (const auto& [posted, log] : { std::pair { "7QVar.bGo=Go", "bf" }, std::pair { "x=1", "" } }) {
        ClearLog();
        context_.reset(new saisierec(Handle(nullptr), true, fTable));
        // The second number given to RefTo is the form's method, the one that logs "f".
        ASSERT_TRUE(context_->LoadForm(RefTo(11, 21), true));
        context_->SetCurrentPage(1);
        WebFormAnswer answer;
        PostWebFormValues(*context_, posted, "", answer);
        EXPECT_EQ(Log(), log) << posted;
        // An empty expected log also means that no button was clicked, so the answer must name
        // none.
        EXPECT_EQ(answer.clicked, *log ? "bGo" : "") << posted;
        context_.reset();
    }
}

// A form a method shows as a dialog outside a context has nobody to answer it: its page
// is the answer of the request, and the method stops there (the dialog cancelled); with
// no browser at all it simply ends.
TEST_F(WebFormPagesTest, ADialogWithoutAContextSendsItsPageAndStopsTheMethod)
{
    ObjectDesc button = Active(kCtlButton, "bGo", { 10, 10, 30, 80 });
    AddForm(12, [button] { return MakeForm({ {}, { button } }, 0); });
    context_.reset(new saisierec(Handle(nullptr), true, fTable));
    ASSERT_TRUE(context_->LoadForm(RefTo(12), true));
    context_->SetCurrentPage(1);
    // Puts the web version of the form loop into the entry services; the calls to RunWebFormLoop
    // below go through it.
    InstallWebDialogs();
    // Asked before any web process is attached: with no browser to send a page to, the loop
    // reports that the dialog ends.
    const EntryServices::WebFormRequest none = TheEntryServices().RunWebFormLoop(*context_);
    EXPECT_TRUE(none.ending);

    // Remembers whether the memory manager was already there, so that the end of the test removes
    // it only if this test made it.
    const bool madeMemory = gMemoryMgr == nullptr; // the connection's header arrays use it
    CreateMemoryMgr();
    InstallWebProcessSlot();
    WebProcess* web = AttachWebProcess(0, 0);
    ASSERT_NE(web, nullptr);
    // 0 means that the request serves no context, which is the situation under test: nobody would
    // come back with an answer to the dialog.
    web->servedContext = 0;
    // Cleared first, so the stop code found afterwards must have been set by the loop.
    CurrentLanguageProcess().stopCode = 0;
    const EntryServices::WebFormRequest request = TheEntryServices().RunWebFormLoop(*context_);
    // With a connection the outcome is different from the first call: the request is aborting, not
    // ending, because the page has been sent and the method must not go on.
    EXPECT_FALSE(request.ending);
    EXPECT_TRUE(request.aborting);
    EXPECT_EQ(context_->cancelled_, 1);
    EXPECT_EQ(CurrentLanguageProcess().stopCode, kStopTold);
    EXPECT_EQ(web->responseSent, 1);
    // The output is cut at its recorded length, which need not be the size of the handle, and a
    // missing handle counts as empty text. The search below then fails with a readable message
    // instead of reading through null.
    const std::string sent = web->output.handle ? std::string(*web->output.handle, size_t(web->output.length)) : "";
    EXPECT_NE(sent.find("Name=\"7QVar.bGo\""), std::string::npos) << sent;
    // No dialog waits in a context: a request of one is served as usual.
    EXPECT_FALSE(HandOverToWebDialog(1, true));
    // The language process outlives the test. A stop code left set would stop the methods of
    // whatever test runs next.
    CurrentLanguageProcess().stopCode = 0;
    // Taken down from the inside out: the form, the dialog hooks, the web process, and last the
    // memory manager, because the connection's arrays live in it.
    context_.reset();
    ReleaseWebDialogs();
    DetachWebProcess();
    if (madeMemory)
        DestroyMemoryMgr();
}

// Static texts at (top, left, bottom, right) on a page laid out in a grid of 5-pixel
// cells.
std::string GridOf(WebFormPagesTest& test, const std::vector<std::pair<std::string, TbRect>>& texts,
                   std::unique_ptr<saisierec>& context, Handle table)
{
    // GridOf builds the page, writes it and gives back just the table. The context is passed by
    // reference because the fixture's member is protected and this is a free function.
    std::vector<ObjectDesc> page;
    for (const auto& [t, rect] : texts) {
        ObjectDesc d;
        d.kind = kKindStaticText;
        d.name = t;
        d.rect = rect;
        page.push_back(d);
    }
    // Form 10 is registered again on each call, so one test can lay out several pages one after
    // another.
    test.AddForm(10, [page] {
        Handle form = MakeForm({ {}, page }, 0);
        for (Handle o = PageFirst(form, 1); o; o = Next(o)) {
            // A length-prefixed string: name[0] holds the length and the characters start at
            // name[1]. The buffer takes at most 31 characters, enough for the short names used
            // here.
            uint8_t name[32];
            Name(o, kNameOffset, name);
            // A static text writes the text behind its handle, not its name. Copying the name
            // there puts "A" or "B" on the page, where the tests can find it.
            Handle text = TbHandleNew(name[0]);
            std::memcpy(*text, name + 1, name[0]);
            SetLong(o, kTextHandleOffset, TbHandleTo32(text));
        }
        return form;
    });
    context.reset(new saisierec(Handle(nullptr), true, table));
    // A fatal assertion cannot be used in a function that returns a value. The marker text makes
    // the caller's comparison fail and shows why.
    if (!context->LoadForm(test.RefTo(10), false))
        return "not loaded";
    context->SetCurrentPage(1);
    std::string page_ = WriteWebFormPage(*context, 5, "", "");
    context.reset();
    const size_t from = page_.find("<TABLE"), to = page_.find("</TABLE>");
    // Gives the table without its closing tag. When there is no table the whole page comes back,
    // which the test of a flowing page relies on.
    return from == std::string::npos || to == std::string::npos ? page_ : page_.substr(from, to - from);
}

// Checks the grid cell by cell. A is 20 by 10 pixels, so 4 columns and 2 rows of 5 pixels. B
// starts at (20, 10), which is column 4 of row 2, and has the same span. The table runs one cell
// past the objects: 40 / 5 + 1 = 9 columns and 20 / 5 + 1 = 5 rows.
TEST_F(WebFormPagesTest, ObjectsTakeTheCellsOfTheirCornersAndSpanTheirSize)
{
    // In the first two rows A's 4 columns leave 5 empty ones. In the third, 4 empty columns, B's 4
    // and a single one again make 9. The row below each object leaves out the columns it still
    // covers, since ROWSPAN already fills them.
    EXPECT_EQ(GridOf(*this, { { "A", { 0, 0, 10, 20 } }, { "B", { 10, 20, 20, 40 } } }, context_, fTable),
              "<TABLE BORDER=\"0\" CELLPADDING=\"0\" CELLSPACING=\"0\" WIDTH=\"40\">\r\n"
              "<TR>\r\n<TD VALIGN=\"TOP\" COLSPAN=\"4\" ROWSPAN=\"2\">A\r\n</TD>\r\n"
              "<TD HEIGHT=\"5\" COLSPAN=\"5\"></TD>\r\n</TR>\r\n"
              "<TR>\r\n<TD HEIGHT=\"5\" COLSPAN=\"5\"></TD>\r\n</TR>\r\n"
              "<TR>\r\n<TD HEIGHT=\"5\" COLSPAN=\"4\"></TD>\r\n"
              "<TD VALIGN=\"TOP\" COLSPAN=\"4\" ROWSPAN=\"2\">B\r\n</TD>\r\n"
              "<TD HEIGHT=\"5\"></TD>\r\n</TR>\r\n"
              "<TR>\r\n<TD HEIGHT=\"5\" COLSPAN=\"4\"></TD>\r\n<TD HEIGHT=\"5\"></TD>\r\n</TR>\r\n"
              "<TR>\r\n<TD HEIGHT=\"5\" COLSPAN=\"9\"></TD>\r\n</TR>\r\n");
    // Two corners that round to one cell share its TD.
    const std::string shared =
        GridOf(*this, { { "A", { 1, 2, 10, 20 } }, { "B", { 2, 1, 10, 20 } } }, context_, fTable);
    // The corners (1, 2) and (2, 1) both fall into row 0, column 0. A second TD there would push
    // the rest of the row aside, so both texts are written in one cell, in the order of the form.
    EXPECT_NE(shared.find("<TD VALIGN=\"TOP\" COLSPAN=\"4\" ROWSPAN=\"2\">A\r\nB\r\n</TD>"), std::string::npos)
        << shared;
    // A span stops above the cell of an object below it: nothing is covered and lost.
    const std::string tall = GridOf(*this, { { "A", { 0, 0, 30, 10 } }, { "B", { 10, 0, 20, 10 } } }, context_, fTable);
    // By its height A would span 30 / 5 = 6 rows, but B begins in the same column at row 10 / 5 =
    // 2. A is therefore cut to ROWSPAN 2.
    EXPECT_NE(tall.find(">A\r\n</TD>"), std::string::npos) << tall;
    EXPECT_NE(tall.find(">B\r\n</TD>"), std::string::npos) << tall;
    EXPECT_NE(tall.find("ROWSPAN=\"2\">A"), std::string::npos) << tall;
    // A form too large for a grid flows: both objects are there, no table.
    const std::string far = GridOf(*this, { { "A", { 0, 0, 10, 20 } }, { "B", { 30000, 30000, 30010, 30020 } } },
                                   context_, fTable);
    // At 5 pixels a cell, an object at 30000 would need some 6000 rows and as many columns. The
    // page falls back to one object after the other, separated by line breaks.
    EXPECT_EQ(far.find("<TABLE"), std::string::npos) << far;
    EXPECT_NE(far.find("A\r\n<BR>"), std::string::npos) << far;
    EXPECT_NE(far.find("<BR>\r\nB\r\n"), std::string::npos) << far;
}

// The head and BODY tag of a page: the BASE of the relative mode, the script that opens
// the new window, the timer that reloads the page.
TEST(WebPageHeadTest, TheHeadAndBodyFollowTheRequestAndTheForm)
{
    // The settings of one request and the two pieces of text they should give. plain stands for
    // plainLinks, and ticks for the form's timer, 0 when it has none.
    struct Case {
        const char* what;
        std::string host;
        bool secure, relative, plain;
        int32_t newWindow, ticks;
        std::string head, body;
    };
    // 120 ticks at 60 a second are 2 seconds, hence 2000 in the script. The reload address carries
    // context 5, the number set in the loop below.
    const std::string refresh = "<script language=\"JavaScript\">\r\nwindow.onerror = null;\r\nfunction fdrefresh()\r\n"
                                "{\r\n\tlocation.href=\"/7QREFRESH/%23%235.0\";\r\n"
                                "\twtimer=window.setTimeout('fdrefresh()',2000);\r\n}\r\n</script>\r\n";
    // The script that opens the second window, for process 77. It belongs to the head, and loadtwo
    // is called from the onload of BODY.
    const std::string window = "<script language=\"JavaScript\">function loadtwo() {\r\nsx = \"/7QProcess/%23%2377\"\r\n"
                               "newwind = window.open(sx)\r\nnewwind.location.href = sx\r\n}\r\n</script>\r\n";
    // BASE is written only in the relative mode, without plain links and with a usable host. A
    // host holding a quote would end the HREF early and let its rest be read as markup, so it is
    // treated like no host at all. With both a window and a timer, onload opens the window first
    // and then starts the timer.
    const Case cases[] = {
        { "plain", "h:8", false, false, false, 0, 0, "<HEAD>\r\n", "<BODY>\r\n" },
        { "relative", "h:8", false, true, false, 0, 0, "<HEAD>\r\n<BASE HREF=\"http://h:8/%23%235.0/\">\r\n",
          "<BODY>\r\n" },
        { "secure", "h", true, true, false, 0, 0, "<HEAD>\r\n<BASE HREF=\"https://h/%23%235.0/\">\r\n", "<BODY>\r\n" },
        { "plain links", "h", false, true, true, 0, 0, "<HEAD>\r\n", "<BODY>\r\n" },
        { "no host", "", false, true, false, 0, 0, "<HEAD>\r\n", "<BODY>\r\n" },
        { "a host that would close the attribute", "h\"><x", false, true, false, 0, 0, "<HEAD>\r\n", "<BODY>\r\n" },
        { "timer", "h", false, false, false, 0, 120, "<HEAD>\r\n",
          "<BODY onload=\"wtimer=window.setTimeout('fdrefresh()',2000)\">\r\n" + refresh },
        { "new window", "h", false, false, false, 77, 0, "<HEAD>\r\n" + window, "<BODY onload=\"loadtwo();\">\r\n" },
        { "new window and timer", "h", false, false, false, 77, 120, "<HEAD>\r\n" + window,
          "<BODY onload=\"loadtwo(); wtimer=window.setTimeout('fdrefresh()',2000)\">\r\n" + refresh },
    };
    for (const Case& c : cases) {
        WebPageHead head;
        head.host = c.host;
        head.secure = c.secure;
        head.relative = c.relative;
        head.plainLinks = c.plain;
        head.contextNumber = 5;
        head.newWindowProcess = c.newWindow;
        head.refreshTicks = c.ticks;
        EXPECT_EQ(WriteWebHeadSection(head), c.head) << c.what;
        EXPECT_EQ(WriteWebBodyTag(head), c.body) << c.what;
    }
    // In the relative mode the reload address has neither the leading slash nor the context,
    // because the BASE element supplies both.
    WebPageHead relative;
    relative.host = "h";
    relative.relative = true;
    relative.refreshTicks = 60;
    EXPECT_NE(WriteWebBodyTag(relative).find("location.href=\"7QREFRESH\";"), std::string::npos);
    // The match stops before the closing bracket, because the timer set above adds an onload
    // attribute after the colours.
    EXPECT_NE(WriteWebBodyTag(relative, "bg.gif", "#FF0000").find("<BODY BACKGROUND =\"bg.gif\" BGCOLOR=\"#FF0000\""),
              std::string::npos);
}

// In the relative mode the page's own URLs leave the context to the BASE element.
TEST_F(WebFormPagesTest, ARelativePageLeavesTheContextToItsBase)
{
    Load(true);
    WebPageHead head;
    // The context number should appear once in BASE and in none of the page's own URLs.
    head.contextNumber = 9;
    head.host = "127.0.0.1:80";
    head.relative = true;
    const std::string page = WriteWebFormPage(*context_, head, "", "");
    EXPECT_NE(page.find("<BASE HREF=\"http://127.0.0.1:80/%23%239.0/\">"), std::string::npos) << page;
    // The form's action also carries the number of the context's table, so the expected text is
    // put together from the context instead of being written out.
    EXPECT_NE(page.find("Action=\"7Qdataentry/" + std::to_string(context_->TableNumber()) + "/"), std::string::npos)
        << page;
    EXPECT_NE(page.find("Src=\"7Qimg/7Qlayout/1\""), std::string::npos) << page;
    // The quote is part of the search. BASE ends in "%23%239.0/" with a slash, so only an address
    // that itself ends with the context would be found.
    EXPECT_EQ(page.find("%23%239.0\""), std::string::npos) << page;
    // relative is still true here. Without a host no BASE can be written, so the URLs have to go
    // back to the absolute form with the context in each, or they would lead nowhere.
    head.host.clear();
    const std::string absolute = WriteWebFormPage(*context_, head, "", "");
    EXPECT_EQ(absolute.find("<BASE"), std::string::npos);
    EXPECT_NE(absolute.find("Src=\"/7Qimg/7Qlayout/1/%23%239.1\""), std::string::npos) << absolute;
    EXPECT_NE(absolute.find("/%23%239.0\">"), std::string::npos) << absolute;
    Unload();
}

// Shapes are blocks whose borders draw them, on the positioned page only.
TEST_F(WebFormPagesTest, ShapesAreBorderedBlocksOfThePositionedPage)
{
    // The box is 100 by 40. The rule is 100 by 1, too flat for a full frame, and is drawn by one
    // border alone. The text is object 3, an ordinary neighbour.
    ObjectDesc box, rule, text;
    box.kind = kKindRect;
    box.name = "box";
    box.rect = { 10, 10, 50, 110 };
    rule.kind = kKindRect;
    rule.name = "rule";
    rule.rect = { 60, 10, 61, 110 };
    text.kind = kKindStaticText;
    text.name = "t";
    text.rect = { 70, 10, 80, 50 };
    AddForm(11, [box, rule, text] {
        Handle form = MakeForm({ {}, { box, rule, text } }, 0);
        Handle b = PageFirst(form, 1);
        SetByte(b, kShapeFilledOffset, 1);
        // CSS gets a single border width for the box: the pen, 3 wide and 1 high, is expected as 2
        // pixels.
        SetWord(b, kShapePenWidthOffset, 3);
        SetWord(b, kShapePenHeightOffset, 1);
        // Classic magenta frame over a red fill.
        SetLong(b, kShapeColorsOffset, (6u << 16) | 2u);
        // For the flat shape the pen height of 2 becomes the width of the top border, and the
        // other three borders are 0. The filled byte is not set, so no background is expected.
        Handle r = Next(b);
        SetWord(r, kShapePenWidthOffset, 1);
        SetWord(r, kShapePenHeightOffset, 2);
        // Both colour numbers are 0, the frame in the high word and the fill in the low one. The
        // frame comes out as black.
        SetLong(r, kShapeColorsOffset, (0u << 16) | 0u);
        return form;
    });
    context_.reset(new saisierec(Handle(nullptr), true, fTable));
    // The blocks are written only for a form that takes entry, so this has to be on before the
    // page is written. The end of the test turns it off to show the difference.
    context_->entryEnabled_ = 1;
    ASSERT_TRUE(context_->LoadForm(RefTo(11), false));
    context_->SetCurrentPage(1);
    WebPageHead head;
    head.contextNumber = 3;
    head.positionedBrowser = true;
    const std::string page = WriteWebFormPage(*context_, head, "", "");
    // The class x1 is the number of the object on the page. The block takes its place and size
    // from the rectangle: top 10, left 10, 50 - 10 = 40 high and 110 - 10 = 100 wide.
    EXPECT_NE(page.find("DIV.x1 { position: absolute; top: 10px; left: 10px; height: 40px; width: 100px; "
                        "border: solid #F20884; border-width: 2px; background: #DD0806; overflow: visible; }"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("DIV.x2 { position: absolute; top: 60px; left: 10px; height: 1px; width: 100px; "
                        "border: solid black; border-top-width: 2px; border-left-width: 0px; "
                        "border-bottom-width: 0px; border-right-width: 0px; overflow: visible; }"),
              std::string::npos)
        << page;
    // The block has no text of its own. The empty B element marks a drawn shape, and the checks
    // below search for it to prove that no shape was written.
    EXPECT_NE(page.find("<DIV CLASS=x1>\r\n<B></B></DIV>"), std::string::npos) << page;
    // The page of tables draws no shapes.
    head.positionedBrowser = false;
    const std::string table = WriteWebFormPage(*context_, head, "", "");
    EXPECT_EQ(table.find("<B></B>"), std::string::npos) << table;
    // Nor does the positioned page of a form shown only.
    context_->entryEnabled_ = 0;
    head.positionedBrowser = true;
    EXPECT_EQ(WriteWebFormPage(*context_, head, "", "").find("<B></B>"), std::string::npos);
}

// A library picture is the library's image, the same for every context; a picture
// button over it makes it the button's image input.
TEST_F(WebFormPagesTest, ALibraryPictureIsTheLibrarysImageAndTheButtonOverIt)
{
    // The same form is written twice, with the button as the only difference, so the change from
    // IMG to INPUT can come from nothing else.
    for (const bool withButton : { false, true }) {
        ObjectDesc library, text;
        library.kind = kKindLibraryPicture;
        library.name = "logo";
        library.rect = { 20, 20, 60, 100 };
        text.kind = kKindStaticText;
        text.name = "t";
        text.rect = { 70, 10, 80, 50 };
        // The picture stays first with or without the button. Its number is therefore 1 both
        // times, and the builder can reach it as the first object of the page.
        std::vector<ObjectDesc> page { library, text };
        if (withButton)
            page.push_back(Active(kCtlInvisibleButton, "bLogo", { 30, 30, 50, 90 }));
        AddForm(12, [page] {
            Handle form = MakeForm({ {}, page }, 0);
            // The library number 7 is what appears in the URL. No context number goes with it,
            // since the image does not depend on the context that asks.
            SetWord(PageFirst(form, 1), kLibraryPictureIdOffset, 7);
            return form;
        });
        context_.reset(new saisierec(Handle(nullptr), true, fTable));
        ASSERT_TRUE(context_->LoadForm(RefTo(12), false));
        context_->SetCurrentPage(1);
        const std::string html = WriteWebFormPage(*context_, 4, "", "");
        // The size is 100 - 20 = 80 by 60 - 20 = 40. The text that follows has its top 50 and its
        // bottom 20 pixels away, so both forms of the tag align in the middle.
        const std::string expected = withButton ? "<INPUT Type=\"image\" Src=\"/7Qimg/7Qstatic/7.1\" Name=\"1\" "
                                                  "Border=\"0\" Width=\"80\" Height=\"40\" Align=\"middle\">"
                                                : "<IMG Src=\"/7Qimg/7Qstatic/7.1\" Width=\"80\" Height=\"40\" "
                                                  "Align=\"middle\">";
        EXPECT_NE(html.find(expected), std::string::npos) << html;
        context_.reset();
    }
}

// The library's picture as the web server asks for it: a copy, the library's own
// released again.
TEST(WebLibraryPictureTest, TheServerGetsACopyOfTheLibrarysPicture)
{
    // The cache services are shared by the whole program; the copy is put back at the end of the
    // test.
    const PictureCacheServices saved = ThePictureCacheServices();
    // Static, so that the lambdas can count without capturing anything. They are set to 0 on the
    // next line because statics would keep their counts if the test ran twice in one process.
    static int loads = 0, frees = 0;
    loads = frees = 0;
    // Stands in for the library: picture 7 exists and holds three bytes; any other number gives
    // null.
    ThePictureCacheServices().Load = [](int16_t id, ConstStringPtr) -> Handle {
        ++loads;
        if (id != 7)
            return nullptr;
        Handle h = TbHandleNew(3);
        std::memcpy(*h, "PIC", 3);
        return h;
    };
    ThePictureCacheServices().Free = [](Handle h) {
        ++frees;
        TbHandleDispose(h);
    };
    // The count is compared with what it was before, so pictures left in the cache by other tests
    // do not matter.
    const int32_t before = CachedPictCount();
    // Puts in the handler called below; ReleaseWebContextForms takes it out again.
    InstallWebContextForms();
    Handle copy = gWebHandlerServices.LibraryPicture(7);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::string(*copy, size_t(TbHandleGetSize(copy))), "PIC");
    TbHandleDispose(copy);
    EXPECT_EQ(CachedPictCount(), before) << "the library's own is released";
    // One free for the library's own handle. The copy is disposed directly by the test and does
    // not go through the service.
    EXPECT_EQ(frees, 1);
    EXPECT_EQ(gWebHandlerServices.LibraryPicture(8), nullptr);
    // The library counts its pictures in 16 bits. Cut to that size, 70000 would become 4464 and
    // ask for an unrelated picture.
    EXPECT_EQ(gWebHandlerServices.LibraryPicture(70000), nullptr) << "no picture number";
    ReleaseWebContextForms();
    // The slot can still be called after the release; it then answers null, even for the picture
    // that was found before.
    EXPECT_EQ(gWebHandlerServices.LibraryPicture(7), nullptr) << "released with the forms";
    ThePictureCacheServices() = saved;
}

// A picture tiled from the form's corner is the page's background, not an object.
TEST_F(WebFormPagesTest, APictureTiledFromTheCornerIsThePagesBackground)
{
    // Where the picture lies, how it is placed in its frame, and whether the page should take it
    // as background.
    struct Case {
        TbRect rect;
        int16_t placement;
        bool background;
    };
    // Both conditions are needed: the first case has placement 2, the tiling, at corner (0, 0);
    // the second has the same corner with another placement; the third is tiled but starts 5
    // pixels down.
    for (const Case& c : { Case { { 0, 0, 40, 80 }, 2, true }, Case { { 0, 0, 40, 80 }, 1, false },
                           Case { { 5, 0, 40, 80 }, 2, false } }) {
        ObjectDesc library, text;
        library.kind = kKindLibraryPicture;
        library.name = "bg";
        library.rect = c.rect;
        text.kind = kKindStaticText;
        text.name = "t";
        text.rect = { 70, 10, 80, 50 };
        AddForm(13, [library, text, c] {
            Handle form = MakeForm({ {}, { library, text } }, 0);
            SetWord(PageFirst(form, 1), kLibraryPictureIdOffset, 9);
            SetWord(PageFirst(form, 1), kPicturePlacementOffset, c.placement);
            return form;
        });
        context_.reset(new saisierec(Handle(nullptr), true, fTable));
        ASSERT_TRUE(context_->LoadForm(RefTo(13), false));
        context_->SetCurrentPage(1);
        const std::string html = WriteWebFormPage(*context_, 4, "", "");
        // This check and the next are opposites. The picture has to appear once, as background or
        // as image, and neither be lost nor be written in both places.
        EXPECT_EQ(html.find("<BODY BACKGROUND =\"/7Qimg/7Qstatic/9.1\">") != std::string::npos, c.background) << html;
        EXPECT_EQ(html.find("<IMG Src=\"/7Qimg/7Qstatic/9.1\"") != std::string::npos, !c.background) << html;
        context_.reset();
    }
}

// Areas on the page: a chart area is the chart's picture, a plug-in area writes what
// it answers to event 128 (its HTML, given back with 130; a picture; a picture whose
// clicks it takes), a picture variable is its picture; the page's image URLs ask the
// context for each of them again.
TEST_F(WebFormPagesTest, AreasAndPictureVariablesAreWhatTheyAnswer)
{
    ASSERT_TRUE(SetVariable(kScopeProcess, MakeLong(5), PString("aChart"), 0));
    ASSERT_TRUE(SetVariable(kScopeProcess, MakeLong(0), PString("aMap"), 0));
    LanguageValueRecord pict;
    pict.type = kLvPicture;
    Handle bytes = HandleOfBytes("PICTDATA");
    // The size is kept in the value beside the handle, so both have to be set; "PICTDATA" has 8
    // bytes.
    pict.Set<int32_t>(kLvDataSize, 8);
    pict.SetHandle(kLvDataHandle, bytes);
    ASSERT_TRUE(SetVariable(kScopeProcess, pict, PString("vPict"), 0));
    AddForm(12, [] {
        return MakeForm({ {},
                          { Active(kCtlPluginArea, "aChart", { 10, 10, 60, 100 }),
                            Active(kCtlExternalArea, "aMap", { 70, 10, 120, 100 }),
                            Active(kCtlEnterable, "vPict", { 130, 10, 160, 100 }) } },
                        0);
    });
    context_.reset(new saisierec(Handle(nullptr), true, fTable));
    ASSERT_TRUE(context_->LoadForm(RefTo(12), false));
    context_->SetCurrentPage(1);

    // This slot and the area event slot below are global. Both are saved here and put back at the
    // end, or later tests would call into this one.
    const auto savedChart = gWebHandlerServices.ChartPicture;
    gWebHandlerServices.ChartPicture = [](int32_t chart) -> Handle {
        return chart == 5 ? HandleOfBytes("CHART") : nullptr;
    };
    EventEnablingServices& areas = TheEventEnablingServices();
    const auto savedEvent = areas.SendPluginAreaEvent;
    static const char kHtml[] = "<B>the area</B>";
    // What the area replies to event 128, changed by the loop: 0 nothing, 1 its HTML, 2 a picture,
    // 3 a picture that takes clicks.
    int32_t answer = 0;
    std::vector<int16_t> events;
    const char* givenBack = nullptr;
    // Belongs to the area, a part played by this test. The page may copy it but must give it back,
    // and the test disposes of it at the end.
    Handle areaPicture = HandleOfBytes("GIFDATA");
    Handle pictureBack = nullptr;
    // Captures the locals by reference, so it must not stay installed after the test returns. It
    // records each event and plays the area: text for 128, a picture for 129, and for 130 it notes
    // what it is handed back.
    areas.SendPluginAreaEvent = [&](Handle, PluginAreaEventRecord& e) -> int32_t {
        events.push_back(e.what);
        if (e.what == 128 && answer == 1) {
            e.text = kHtml;
            e.textLength = int32_t(std::strlen(kHtml));
        }
        if (e.what == 129) {
            e.picture = areaPicture;
            e.pictureKind = 1;
            return 1;
        }
        if (e.what == 130) {
            givenBack = e.text;
            pictureBack = e.picture;
        }
        return e.what == 128 ? answer : 0;
    };
    // In area, '#' stands for the tick count, which is not known in advance. events is the exact
    // sequence expected: only the reply 1 hands out text, so only that case ends with a 130.
    struct Case {
        int32_t answer;
        std::string area;
        std::vector<int16_t> events;
    } cases[] = {
        { 1, "<B>the area</B>", { 128, 130 } },
        { 2, "<IMG Src=\"/7Qimg/7QVar.aMap/#/%23%2377.0\" Align=\"middle\">\r\n", { 128 } },
        { 3,
          "<A HREF=\"/7Qmap/7QVar.aMap/#/%23%2377.0/\"><IMG ISMAP Src=\"/7Qimg/7QVar.aMap/#/%23%2377.0\" "
          "Align=\"middle\"></A>\r\n",
          { 128 } },
        { 0, "", { 128 } },
    };
    for (const Case& c : cases) {
        answer = c.answer;
        events.clear();
        givenBack = nullptr;
        // Fixes the counter from which the image numbers come, so that the URLs can be written
        // out: 4010 for the chart and 4020 for the picture variable.
        SetUniqueIDCounter(400);
        const std::string page = WriteWebFormPage(*context_, 77, "", "");
        // The chart's picture numbered by the chart's answer; the variable's by the next.
        EXPECT_NE(page.find("<IMG Src=\"/7Qimg/7QVar.aChart/%23%2377.0/4010\" Align=\"middle\">"), std::string::npos)
            << page;
        EXPECT_NE(page.find("<IMG Src=\"/7Qimg/7QVar.vPict/%23%2377.0/4020\" Align=\"middle\">"), std::string::npos)
            << page;
        EXPECT_EQ(events, c.events) << c.answer;
        std::string area = c.area;
        // Finds the tick count on the page itself. The text before '#' locates the address, and
        // the digits run from there to the next slash.
        if (const size_t hash = area.find('#'); hash != std::string::npos) {
            // The tick count the area was asked at names its picture.
            const size_t at = page.find(area.substr(0, hash));
            ASSERT_NE(at, std::string::npos) << page;
            const size_t digits = page.find('/', at + hash) - (at + hash);
            const std::string ticks = page.substr(at + hash, digits);
            // Replaces each '#' by the digits that were found. The clickable case has two, in the
            // link and in the image, so it passes only when both carry the same count. The loop
            // ends because the digits contain no '#'.
            for (size_t h; (h = area.find('#')) != std::string::npos;)
                area.replace(h, 1, ticks);
        }
        if (!area.empty())
            EXPECT_NE(page.find(area), std::string::npos) << c.answer << "\n" << page;
        else
            EXPECT_EQ(page.find("7QVar.aMap"), std::string::npos) << page;
        if (c.answer == 1) {
            // Both sides are character pointers, so their addresses are compared: the area gets
            // back the very buffer it gave, not an equal text.
            EXPECT_EQ(givenBack, kHtml) << "the text goes back to the area";
        }
    }

    // The images' URLs, asked of the context.
    events.clear();
    // A browser fetches the image in a later request, so the area is asked again, this time with
    // event 129. The picture is copied and then returned to it with 130.
    WebAreaPicture got = WebFormAreaPicture(*context_, "7QVar.aMap");
    ASSERT_NE(got.picture, nullptr);
    EXPECT_NE(got.picture, areaPicture) << "a copy: the area frees its own";
    EXPECT_EQ(HandleBytes(got.picture), "GIFDATA");
    // The area reported its picture as kind 1; the caller gets a four-byte type code in its place.
    EXPECT_EQ(got.kind, 0x47494620u);
    EXPECT_EQ(events, (std::vector<int16_t> { 129, 130 }));
    EXPECT_EQ(pictureBack, areaPicture);
    TbHandleDispose(got.picture);
    // A chart area gives no picture here, only its reference 5, from which the caller can have the
    // chart drawn.
    got = WebFormAreaPicture(*context_, "7QVar.aChart");
    EXPECT_EQ(got.picture, nullptr);
    EXPECT_EQ(got.chartReference, 5);
    got = WebFormAreaPicture(*context_, "7QVar.vPict");
    ASSERT_NE(got.picture, nullptr);
    EXPECT_EQ(HandleBytes(got.picture), "PICTDATA");
    EXPECT_EQ(got.kind, 0x50494354u);
    TbHandleDispose(got.picture);
    // An unknown variable, a name with '-' in place of '.', and a name without its prefix find
    // nothing. The chart reference is checked as well, because null alone would also fit a chart
    // area.
    for (const char* other : { "7QVar.nothing", "7QVar-aMap", "aMap", "" }) {
        got = WebFormAreaPicture(*context_, other);
        EXPECT_EQ(got.picture, nullptr) << other;
        EXPECT_EQ(got.chartReference, 0) << other;
    }

    // A click on the area's picture is told to the area, at its point.
    int16_t clickH = 0, clickV = 0;
    areas.SendPluginAreaEvent = [&](Handle, PluginAreaEventRecord& e) -> int32_t {
        events.push_back(e.what);
        clickH = e.whereH;
        clickV = e.whereV;
        return 0;
    };
    events.clear();
    // 12 is horizontal and 34 vertical; two different values show that they are not exchanged on
    // the way.
    EXPECT_TRUE(WebFormAreaClick(*context_, "7QVar.aMap", 12, 34));
    EXPECT_EQ(events, (std::vector<int16_t> { 131 }));
    EXPECT_EQ(clickH, 12);
    EXPECT_EQ(clickV, 34);
    events.clear();
    EXPECT_FALSE(WebFormAreaClick(*context_, "7QVar.aChart", 1, 1)) << "a chart area takes no clicks";
    EXPECT_FALSE(WebFormAreaClick(*context_, "7QVar.nothing", 1, 1));
    // A refused click must not reach the area at all, so it is not enough that the call returns
    // false.
    EXPECT_TRUE(events.empty());

    // The hooks are put back before the locals they refer to go out of scope, and the form is
    // released last.
    TbHandleDispose(areaPicture);
    areas.SendPluginAreaEvent = savedEvent;
    gWebHandlerServices.ChartPicture = savedChart;
    context_.reset();
}

// Sizes on the page come from the fonts as the form draws them: a text three lines of
// its font high is a text area of three rows, one line high a text input; the columns
// fill the width at the web form font's average of "i" and "M"; a font whose "i" is
// as wide as its "M" is typewriter text.
TEST_F(WebFormPagesTest, InputsAreSizedByTheFontsTheyAreDrawnIn)
{
    int32_t line = 0, average = 0;
    // Measures a font as the form would draw it, by selecting it in a small port of its own. The
    // expected sizes thus follow the fonts of the machine and are not fixed numbers.
    auto measure = [](int16_t font, int16_t size, int32_t* lineHeight, int32_t* narrow, int32_t* wide) {
        TbPort port {};
        ASSERT_EQ(TbPortOpenSized(&port, 1, 1), noErr);
        {
            // The inner block ends the setter before the port is closed, so the closed port is not
            // left as the current one.
            PortSetter set(&port);
            TbTextSetFont(font);
            TbTextSetSize(size);
            TbFontInfo info {};
            TbFontGetMetrics(&info);
            *lineHeight = info.ascent + info.descent + info.leading;
            *narrow = TbTextMeasureBytes("i", 0, 1);
            *wide = TbTextMeasureBytes("M", 0, 1);
        }
        TbPortClose(&port);
    };
    int32_t narrow = 0, wide = 0;
    ASSERT_NO_FATAL_FAILURE(measure(1, 12, &line, &narrow, &wide));
    ASSERT_GT(line, 0);
    ASSERT_GT(wide, 0);
    // The average of the two widths, in whole pixels: an "i" of 3 and an "M" of 10 give 6.
    average = (narrow + wide) / 2;
    int32_t courierLine = 0, courierNarrow = 0, courierWide = 0;
    ASSERT_NO_FATAL_FAILURE(measure(kTbFontCourier, 12, &courierLine, &courierNarrow, &courierWide));

    for (const char* name : { "vTall", "vLow", "vFixed", "vPlain" }) {
        const std::string value = std::string(name) == "vTall" ? "some words" : std::string(name) == "vLow" ? "one line"
                                  : std::string(name) == "vFixed"                                       ? "fixed"
                                                                                                        : "plain";
        ASSERT_TRUE(SetVariable(kScopeProcess, MakeText(value.data(), int32_t(value.size())), PString(name), 0));
    }
    // One pixel more than a whole number of lines, so that dividing by the line height gives 3 and
    // 1. With a line of 16, 49 pixels are 3 rows and 17 are one.
    const int16_t tall = int16_t(3 * line + 1), low = int16_t(line + 1);
    AddForm(13, [tall, low] {
        Handle form = MakeForm({ {},
                                 { Active(kCtlEnterable, "vTall", { 10, 10, int16_t(10 + tall), 210 }),
                                   Active(kCtlEnterable, "vLow", { 100, 10, int16_t(100 + low), 210 }),
                                   Active(kCtlNonEnterable, "vFixed", { 150, 10, 170, 210 }),
                                   Active(kCtlNonEnterable, "vPlain", { 180, 10, 200, 210 }) } },
                               0);
        // Every object in the web form font, but the one in Courier.
        int16_t at = 0;
        // The counter picks out the third object, vFixed, for Courier. It depends on the order of
        // the four objects in the description above.
        for (Handle o = PageFirst(form, 1); o; o = Next(o))
            SetWord(o, FontOffset(kKindActive), at++ == 2 ? int16_t(kTbFontCourier) : int16_t(1));
        return form;
    });
    context_.reset(new saisierec(Handle(nullptr), true, fTable));
    ASSERT_TRUE(context_->LoadForm(RefTo(13), false));
    context_->SetCurrentPage(1);
    context_->entryEnabled_ = 1;
    const std::string page = WriteWebFormPage(*context_, 5, "", "");
    // The fields are 210 - 10 = 200 pixels wide. With an average of 6 that makes 33 columns.
    const std::string cols = std::to_string(200 / average);
    EXPECT_NE(page.find("<TEXTAREA Name=\"7QVar.vTall\" rows=3 cols=" + cols + ">\r\nsome words</TEXTAREA>"),
              std::string::npos)
        << "line " << line << ", average " << average << "\n" << page;
    // A one-line input is held to 30 characters, while the text area is not: at 33 columns the
    // area keeps 33 and the input gets 30.
    EXPECT_NE(page.find("<INPUT Type=\"text\" Name=\"7QVar.vLow\" Value=\"one line\" Size=\"" +
                        std::to_string(std::min(30, 200 / average)) + "\" Maxlength=\"32700\">"),
              std::string::npos)
        << page;
    // The machine may replace Courier by a proportional font. The test therefore expects the TT
    // element only when the measured "i" and "M" are equally wide, and always expects the text
    // itself.
    const bool monospaced = courierNarrow > 0 && courierNarrow == courierWide;
    EXPECT_EQ(page.find("<TT>fixed</TT>") != std::string::npos, monospaced) << page;
    EXPECT_NE(page.find("fixed"), std::string::npos) << page;
    EXPECT_EQ(page.find("<TT>plain"), std::string::npos) << "i " << narrow << ", M " << wide << "\n" << page;
    context_.reset();
}

// The page-layout mode of the connection: 0 leaves it to the browser, 1 flows, 2 is
// the grid, 3 the positioned blocks; a form shown only is never positioned, and an
// unknown mode is the grid.
TEST_F(WebFormPagesTest, TheLayoutModeChoosesFlowGridOrBlocks)
{
    // Two texts apart from each other in both directions, so that flow, grid and blocks give
    // clearly different pages.
    std::vector<ObjectDesc> texts;
    for (const auto& [t, rect] : { std::pair<std::string, TbRect> { "A", { 0, 0, 10, 20 } }, { "B", { 30, 20, 40, 40 } } }) {
        ObjectDesc d;
        d.kind = kKindStaticText;
        d.name = t;
        d.rect = rect;
        texts.push_back(d);
    }
    AddForm(14, [texts] {
        Handle form = MakeForm({ {}, texts }, 0);
        for (Handle o = PageFirst(form, 1); o; o = Next(o)) {
            uint8_t name[32];
            Name(o, kNameOffset, name);
            Handle text = TbHandleNew(name[0]);
            std::memcpy(*text, name + 1, name[0]);
            // Gives each static text its name as content, as GridOf does; the flow check looks for
            // the "A".
            SetLong(o, kTextHandleOffset, TbHandleTo32(text));
        }
        return form;
    });
    // The three results, told apart below by what the page contains: a TABLE, the block of object
    // 1, or neither.
    enum Layout { kFlow, kGrid, kBlocks };
    // Mode 0 gives blocks only when the browser can place them and the form takes entry. Mode 3
    // does not ask the browser but still needs entry, and without it falls back to the grid. 7 and
    // -1 show that unknown modes end in the grid on both sides of the range.
    struct Case {
        int16_t mode;
        bool browserPlaces, entry;
        Layout layout;
    } cases[] = {
        { 0, false, true, kGrid }, { 0, true, true, kBlocks }, { 0, true, false, kGrid },
        { 1, true, true, kFlow },  { 2, true, true, kGrid },   { 3, false, true, kBlocks },
        { 3, false, false, kGrid }, { 7, true, true, kGrid },  { -1, true, true, kGrid },
    };
    for (const Case& c : cases) {
        context_.reset(new saisierec(Handle(nullptr), true, fTable));
        ASSERT_TRUE(context_->LoadForm(RefTo(14), false));
        context_->SetCurrentPage(1);
        context_->entryEnabled_ = c.entry ? 1 : 0;
        WebPageHead head;
        head.contextNumber = 5;
        head.positionedBrowser = c.browserPlaces;
        head.layoutMode = c.mode;
        const std::string page = WriteWebFormPage(*context_, head, "", "");
        // Both marks are tested in each case, so a page that mixed a table with blocks would fail.
        const bool table = page.find("<TABLE") != std::string::npos, blocks = page.find("<DIV CLASS=x1>") != std::string::npos;
        EXPECT_EQ(table, c.layout == kGrid) << c.mode << " " << c.browserPlaces << " " << c.entry << "\n" << page;
        EXPECT_EQ(blocks, c.layout == kBlocks) << c.mode << " " << c.browserPlaces << " " << c.entry << "\n" << page;
        if (c.layout == kFlow) {
            EXPECT_NE(page.find("A\r\n<BR>\r\n"), std::string::npos) << page;
        }
        context_.reset();
    }
}

// A group box writes its title, one line high: in the grid the texts it frames keep
// their own cells, and its block is 20 pixels high.
TEST_F(WebFormPagesTest, AGroupBoxIsItsTitleOneLineHigh)
{
    AddForm(15, [] {
        ObjectDesc box;
        box.kind = kKindGroupBox;
        box.name = "Box";
        // 190 wide and 100 high, with the inner text inside the frame. By its full height the box
        // would cover 20 rows from row 2 on, and the text at row 30 / 5 = 6 would lose its cell.
        box.rect = { 10, 10, 110, 200 };
        ObjectDesc inner;
        inner.kind = kKindStaticText;
        inner.name = "Inside";
        inner.rect = { 30, 20, 40, 60 };
        Handle form = MakeForm({ {}, { box, inner } }, 0);
        for (Handle o = PageFirst(form, 1); o; o = Next(o)) {
            uint8_t name[32];
            Name(o, kNameOffset, name);
            Handle text = TbHandleNew(name[0]);
            std::memcpy(*text, name + 1, name[0]);
            SetLong(o, kTextHandleOffset, TbHandleTo32(text));
        }
        return form;
    });
    for (const int16_t mode : { 2, 3 }) {
        context_.reset(new saisierec(Handle(nullptr), true, fTable));
        ASSERT_TRUE(context_->LoadForm(RefTo(15), false));
        context_->SetCurrentPage(1);
        context_->entryEnabled_ = 1;
        WebPageHead head;
        head.contextNumber = 5;
        head.layoutMode = mode;
        const std::string page = WriteWebFormPage(*context_, head, "", "");
        if (mode == 2) {
            // 190 / 5 = 38 columns. There is no ROWSPAN, so the box takes a single row.
            EXPECT_NE(page.find("<TD VALIGN=\"TOP\" COLSPAN=\"38\">Box\r\n</TD>"), std::string::npos) << page;
            EXPECT_NE(page.find(">Inside\r\n</TD>"), std::string::npos) << page;
        } else {
            // The width stays at 200 - 10 = 190, but the height is 20 in place of the frame's 100.
            EXPECT_NE(page.find("DIV.x1 { position: absolute; top: 10px; left: 10px; height: 20px; width: 190px; "),
                      std::string::npos)
                << page;
            EXPECT_NE(page.find("<DIV CLASS=x1>\r\nBox\r\n</DIV>"), std::string::npos) << page;
        }
        context_.reset();
    }
}

// Which objects a page writes: without contexts only texts and shown values; shapes
// only as positioned blocks, lines only when thin.
TEST_F(WebFormPagesTest, ThePageWritesTheObjectsItsModeAllows)
{
    AddForm(16, [this] {
        ObjectDesc text, box, thin, thick, shape;
        text.kind = kKindStaticText;
        text.name = "Intro";
        text.rect = { 0, 0, 10, 60 };
        box.kind = kKindGroupBox;
        box.name = "Box";
        box.rect = { 20, 0, 100, 200 };
        thin.kind = kKindLine;
        // One pixel high, which counts as thin; the next line is 10 high and is not written in any
        // mode.
        thin.rect = { 110, 0, 111, 200 };
        thick.kind = kKindLine;
        thick.rect = { 120, 0, 130, 200 };
        shape.kind = kKindRect;
        shape.rect = { 140, 0, 150, 200 };
        Handle form = MakeForm({ {},
                                 { text, box, thin, thick, shape, Active(kCtlNonEnterable, "vShown", { 160, 0, 200, 200 }),
                                   Active(kCtlEnterable, "vIn", { 210, 0, 225, 200 }),
                                   Active(kCtlButton, "bGo", { 230, 0, 250, 80 }),
                                   Active(kCtlThermometer, "vGauge", { 260, 0, 270, 80 }) } },
                               0);
        // Stops at the first line, so only the static text and the group box get a text handle.
        for (Handle o = PageFirst(form, 1); o && Byte(o, kKindOffset) != kKindLine; o = Next(o)) {
            uint8_t name[32];
            Name(o, kNameOffset, name);
            Handle t = TbHandleNew(name[0]);
            std::memcpy(*t, name + 1, name[0]);
            SetLong(o, kTextHandleOffset, TbHandleTo32(t));
        }
        return form;
    });
    context_.reset(new saisierec(Handle(nullptr), true, fTable));
    ASSERT_TRUE(context_->LoadForm(RefTo(16), false));
    context_->SetCurrentPage(1);
    context_->entryEnabled_ = 1;
    const auto& objects = context_->Objects();
    // The table below is read with the same index as this list, so the two must have the same
    // length.
    ASSERT_EQ(objects.size(), 9u);
    // Per object (in the form's order): written with contexts as a grid, as blocks,
    // and as blocks without contexts.
    struct Case {
        // The name shown when a check fails, followed by the three expected answers. The last
        // column is asked for as blocks without contexts: there the shape stays, while everything
        // that takes input goes.
        const char* what;
        bool grid, blocks, without;
    } cases[] = {
        { "static text", true, true, true },  { "group box", true, true, false },
        { "thin line", true, true, false },   { "thick line", false, false, false },
        { "shape", false, true, true },      { "shown variable", true, true, true },
        { "enterable", true, true, false },   { "button", true, true, false },
        { "thermometer", false, false, false },
    };
    for (size_t i = 0; i < objects.size(); ++i) {
        EXPECT_EQ(IsObjectOnWebPage(objects[i], false, false), cases[i].grid) << cases[i].what;
        EXPECT_EQ(IsObjectOnWebPage(objects[i], false, true), cases[i].blocks) << cases[i].what;
        EXPECT_EQ(IsObjectOnWebPage(objects[i], true, true), cases[i].without) << cases[i].what;
    }
    // Hiding overrides the mode: the shown variable, allowed in all three columns, is left out. It
    // is shown again at once because the rest of the test looks for its block.
    objects[5]->SetHidden(true, true, 0);
    EXPECT_FALSE(IsObjectOnWebPage(objects[5], true, true));
    objects[5]->SetHidden(false, true, 0);

    ASSERT_TRUE(SetVariable(kScopeProcess, MakeText("many lines", 10), PString("vShown"), 0));
    WebPageHead head;
    head.contextNumber = 5;
    head.layoutMode = 3;
    head.withoutContext = true;
    std::string page = WriteWebFormPage(*context_, head, "", "");
    // Block numbers count from 1 where the list counts from 0: 1 is the text and 6 the shown
    // variable. The group box, the thin line, the input and the button, numbers 2, 3, 7 and 8,
    // must be gone.
    for (const char* n : { "1", "6" })
        EXPECT_NE(page.find("<DIV CLASS=x" + std::string(n) + ">"), std::string::npos) << n << "\n" << page;
    for (const char* n : { "2", "3", "7", "8" })
        EXPECT_EQ(page.find("<DIV CLASS=x" + std::string(n) + ">"), std::string::npos) << n << "\n" << page;
    EXPECT_NE(page.find("many lines"), std::string::npos) << page;

    // A shown value scrolls in its block when it has a scroll bar.
    head.withoutContext = false;
    // The scroll bars belong to the entry properties of a control, so the object is needed as its
    // real class.
    auto* shown = dynamic_cast<VFormObject_Control*>(objects[5]);
    ASSERT_NE(shown, nullptr);
    // Returns the style rule of one block, up to the end of its line, or an empty text when there
    // is none. It holds the page by reference, so it reads whichever page was written last.
    auto rule = [&page](const char* n) {
        const size_t at = page.find("DIV.x" + std::string(n) + " {");
        return at == std::string::npos ? std::string() : page.substr(at, page.find("\r\n", at) - at);
    };
    page = WriteWebFormPage(*context_, head, "", "");
    EXPECT_NE(rule("6").find("overflow: hidden; }"), std::string::npos) << page;
    // Either bar alone is enough to make the block scroll. Both are cleared first in each round,
    // so the second round does not pass because of the first.
    for (const int32_t bar : { kEntryVerticalBarOffset, kEntryHorizontalBarOffset }) {
        Handle entry = shown->EntryProperties(true);
        ASSERT_NE(entry, nullptr);
        SetByte(entry, kEntryVerticalBarOffset, 0);
        SetByte(entry, kEntryHorizontalBarOffset, 0);
        SetByte(entry, bar, 1);
        page = WriteWebFormPage(*context_, head, "", "");
        EXPECT_NE(rule("6").find("top: 160px; left: 0px; height: 40px; width: 200px; "), std::string::npos) << page;
        EXPECT_NE(rule("6").find("overflow: scroll; }"), std::string::npos) << page;
        // The input beside it keeps its own.
        EXPECT_NE(rule("7").find("overflow: visible; }"), std::string::npos) << page;
    }
}

// A message goes above the form's table, but below the positioned blocks, which would
// cover it, and there at most 255 characters of it.
TEST_F(WebFormPagesTest, TheMessageOfAPositionedPageFollowsItsObjects)
{
    // Two objects, so the test can show that the message comes after the last block and not merely
    // after the first.
    AddForm(17, [] {
        ObjectDesc a, b;
        a.kind = b.kind = kKindStaticText;
        a.name = "A";
        a.rect = { 0, 0, 10, 20 };
        b.name = "B";
        b.rect = { 30, 20, 40, 40 };
        Handle form = MakeForm({ {}, { a, b } }, 0);
        for (Handle o = PageFirst(form, 1); o; o = Next(o)) {
            uint8_t name[32];
            Name(o, kNameOffset, name);
            Handle t = TbHandleNew(name[0]);
            std::memcpy(*t, name + 1, name[0]);
            SetLong(o, kTextHandleOffset, TbHandleTo32(t));
        }
        return form;
    });
    // 255 characters up to the end of "<cut>".
    const std::string message = std::string(250, 'm') + "<cut>" + std::string(20, '~');
    for (const int16_t mode : { 2, 3 }) {
        context_.reset(new saisierec(Handle(nullptr), true, fTable));
        ASSERT_TRUE(context_->LoadForm(RefTo(17), false));
        context_->SetCurrentPage(1);
        context_->entryEnabled_ = 1;
        WebPageHead head;
        head.contextNumber = 5;
        head.layoutMode = mode;
        // The message and its links are passed apart. The links are not escaped: the tag is found
        // unchanged on the page.
        const std::string page = WriteWebFormPage(*context_, head, message, "<A HREF=\"x\">x</A>");
        const size_t form = page.find("<FORM"), end = page.find("</FORM>");
        ASSERT_NE(form, std::string::npos) << page;
        if (mode == 2) {
            // The table page keeps the whole message, 250 + 5 + 20 = 275 characters. If the text
            // were not found, the position would be the largest value there is, so the comparison
            // below would fail as it should.
            const size_t at = page.find("<P><B>" + std::string(250, 'm') + "&#60;cut&#62;" + std::string(20, '~') + "</B></P>");
            EXPECT_LT(at, form) << page;
            continue;
        }
        EXPECT_EQ(page.find("<P><B>"), std::string::npos) << page;
        // The cut is made on the message as given, before escaping: 250 letters and the 5
        // characters of "<cut>" make 255. Counted after escaping, it would fall in the middle of
        // &#62;.
        const size_t at = page.find("<DIV CLASS=xEND>\r\n<B>\r\n" + std::string(250, 'm') + "&#60;cut&#62;\r\n</B>\r\n");
        // Checked first, because a position that was not found would count as greater than that of
        // block x2 and let the next line pass.
        ASSERT_NE(at, std::string::npos) << page;
        EXPECT_GT(at, page.find("<DIV CLASS=x2>")) << page;
        EXPECT_LT(at, end) << page;
        // The 20 tildes are the part beyond 255. Nothing else in this form writes one, so a single
        // tilde shows that the cut failed.
        EXPECT_EQ(page.find('~'), std::string::npos) << page;
        // Its links come in the same block, below the message.
        EXPECT_LT(page.find("<A HREF=\"x\">"), end) << page;
        EXPECT_GT(page.find("<A HREF=\"x\">"), at) << page;
    }
}

// An object's text colour is a FONT element around what it writes; black and the
// look's own colours write none.
TEST_F(WebFormPagesTest, AnObjectsTextColourIsAFontElement)
{
    AddForm(16, [] { return MakeForm({ {}, { Active(kCtlButton, "bGo", { 10, 10, 30, 100 }) } }, 0); });
    // fore is written as a colour in red, green, blue order. 0 is black; -1 and -2 are not colours
    // but leave the choice to the look.
    struct Case {
        int32_t fore;
        const char* before;
        const char* after;
    } cases[] = {
        { 0xFF0000, "<FONT color=\"#FF0000\">", "</FONT>" },
        { 0x00FF00, "<FONT color=\"#00FF00\">", "</FONT>" },
        { 0, "", "" },
        { -1, "", "" },
        { -2, "", "" },
    };
    for (const Case& c : cases) {
        context_.reset(new saisierec(Handle(nullptr), true, fTable));
        ASSERT_TRUE(context_->LoadForm(RefTo(16), false));
        context_->SetCurrentPage(1);
        // The colours are set on the loaded object and not in the form's record, so they are gone
        // with the context, and each case starts from a plain button.
        auto* button = dynamic_cast<VFormObject_Control*>(WebFormObject(*context_, 1));
        ASSERT_NE(button, nullptr);
        button->SetColors(uint32_t(c.fore), uint32_t(-2));
        const std::string page = WriteWebFormPage(*context_, 5, "", "");
        const std::string input = "<INPUT Type=\"submit\" Name=\"7QVar.bGo\" Value=\"\">\r\n";
        // The element must enclose the button's line directly. When no colour is expected this
        // only shows that the button is there, so the check below looks for a stray FONT.
        EXPECT_NE(page.find(std::string(c.before) + input + c.after), std::string::npos) << c.fore << "\n" << page;
        if (!*c.before) {
            EXPECT_EQ(page.find("<FONT"), std::string::npos) << c.fore << "\n" << page;
        }
        context_.reset();
    }
}

// An image aligns with the next object shown (the last with the one before): tops
// within 2 pixels "top", else bottoms within 2 "bottom", else "middle"; alone, none.
TEST_F(WebFormPagesTest, AnImageAlignsWithItsNeighbour)
{
    // The picture runs from 20 to 120. A top of 22 or 18 is 2 away and still meets; a bottom of
    // 119 is 1 away, with tops 40 apart; 60 to 80 misses both by 40. In the last case there is no
    // neighbour.
    struct Case {
        std::vector<TbRect> others; // after the picture, or before it when `last`
        bool last;
        const char* align;
    } cases[] = {
        { { { 22, 300, 40, 400 } }, false, " Align=\"top\"" },
        { { { 60, 300, 119, 400 } }, false, " Align=\"bottom\"" },
        { { { 60, 300, 80, 400 } }, false, " Align=\"middle\"" },
        { { { 18, 300, 30, 400 } }, true, " Align=\"top\"" },
        { {}, false, "" },
    };
    // Each case registers its form under a number of its own, from 20 on.
    int16_t id = 20;
    for (const Case& c : cases) {
        ObjectDesc picture;
        picture.kind = kKindLibraryPicture;
        picture.name = "logo";
        picture.rect = { 20, 20, 120, 220 };
        std::vector<ObjectDesc> page;
        for (const TbRect& r : c.others) {
            ObjectDesc o = Active(kCtlNonEnterable, "v" + std::to_string(page.size()), r);
            page.push_back(o);
        }
        page.insert(c.last ? page.end() : page.begin(), picture);
        const int16_t form = id++;
        AddForm(form, [page, c] {
            Handle f = MakeForm({ {}, page }, 0);
            Handle p = PageFirst(f, 1);
            // The picture is either the first object or the last. In the second case the list is
            // walked to its end, so that the library number does not go into the record of the
            // variable.
            if (c.last)
                while (Next(p))
                    p = Next(p);
            SetWord(p, kLibraryPictureIdOffset, 7);
            return f;
        });
        context_.reset(new saisierec(Handle(nullptr), true, fTable));
        ASSERT_TRUE(context_->LoadForm(RefTo(form), false));
        context_->SetCurrentPage(1);
        const std::string html = WriteWebFormPage(*context_, 4, "", "");
        // The closing bracket follows the alignment directly. For the picture alone this proves
        // that no Align attribute was written.
        EXPECT_NE(html.find("Width=\"200\" Height=\"100\"" + std::string(c.align) + ">"), std::string::npos)
            << c.align << "\n" << html;
        context_.reset();
    }
}

// Page links for a list of rows. first is the row at the top, counted from 0: with 10 rows a page,
// 0 is page 1, 10 is page 2 and 20 is page 3. 25 rows need three pages, the last of them half
// full.
TEST(WebPageLinksTest, TheFirstPagesAreLinkedAndTheCurrentOneIsPlain)
{
    const std::string m = "/%23%237.0";
    // One expected link. The space after it is part of the text, as it is after the plain number
    // of the current page.
    auto link = [&](int n) { return "<A Href=\"/7QDisplaySel/" + std::to_string(n) + m + "\">" + std::to_string(n) + "</A> "; };
    // With 100 rows and first 50 the current page is 6, beyond the two that are allowed, so both
    // numbers are links and none is plain. 0 rows a page means that there is no paging, and must
    // not lead to a division by zero.
    struct Case {
        int32_t count, rows, first, most;
        std::string links;
    } cases[] = {
        { 25, 10, 10, 20, link(1) + "2 " + link(3) },
        { 25, 10, 0, 20, "1 " + link(2) + link(3) },
        { 25, 10, 20, 20, link(1) + link(2) + "3 " },
        // At most the first `most` pages, even when the current one lies beyond them.
        { 100, 10, 0, 3, "1 " + link(2) + link(3) },
        { 100, 10, 50, 2, link(1) + link(2) },
        { 100, 10, 0, 0, "" },
        // One page holds them all, or every row is on one page.
        { 10, 10, 0, 20, "" },
        { 25, 0, 0, 20, "" },
        { 0, 10, 0, 20, "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(WebPageLinks(c.count, c.rows, c.first, c.most, m), c.links)
            << c.count << " rows of " << c.rows << " from " << c.first << ", " << c.most;
}

// A picture starts with five 16-bit words: the low half of its size, then top, left, bottom and
// right. The function under test turns them to host order in the handle itself and reports width
// and height.
TEST(WebPictureHeaderTest, AFilesPictureIsTurnedToTheHandlesOrderAndMeasured)
{
    // Builds such a header in either byte order, byte by byte, so the stored order does not depend
    // on the machine. The rest of the handle stays zero.
    auto picture = [](bool big, int16_t top, int16_t left, int16_t bottom, int16_t right, int32_t size) {
        Handle h = TbHandleNewZeroed(size);
        const int16_t words[5] = { int16_t(size & 0xFFFF), top, left, bottom, right };
        for (int i = 0; i < 5; ++i) {
            const uint16_t w = uint16_t(words[i]);
            uint8_t* p = reinterpret_cast<uint8_t*>(*h) + 2 * i;
            // With big set the high byte comes first: 16 is stored as 00 10, and otherwise as 10
            // 00. Read the wrong way round it would be 4096.
            p[big ? 0 : 1] = uint8_t(w >> 8);
            p[big ? 1 : 0] = uint8_t(w & 0xFF);
        }
        return h;
    };
    // For the offset frame the size is a difference and not the lower right corner: 19 - 7 = 12
    // wide and 9 - 5 = 4 high. An empty frame must come out as 0 by 0.
    struct Case {
        const char* what;
        bool big;
        TbRect frame;
        int32_t width, height;
    } cases[] = {
        { "host order stays", false, { 0, 0, 10, 20 }, 20, 10 },
        { "the file's order is turned", true, { 0, 0, 16, 16 }, 16, 16 },
        { "an offset frame", true, { 5, 7, 9, 19 }, 12, 4 },
        { "an empty frame in either order", false, { 0, 0, 0, 0 }, 0, 0 },
    };
    for (const Case& c : cases) {
        Handle h = picture(c.big, c.frame.top, c.frame.left, c.frame.bottom, c.frame.right, 40);
        // Set to -1 so that a result of 0 shows that the function wrote it.
        int32_t w = -1, ht = -1;
        PictureHeaderToHost(h, &w, &ht);
        EXPECT_EQ(w, c.width) << c.what;
        EXPECT_EQ(ht, c.height) << c.what;
        // Reads the frame back from the handle, past the size word, to show that the bytes
        // themselves were turned and not just the reported numbers. An empty frame reads the same
        // in both orders, so it is left out.
        if (c.width > 0) {
            int16_t frame[4];
            std::memcpy(frame, *h + 2, sizeof frame);
            EXPECT_EQ(frame[2] - frame[0], c.height) << c.what << ": the handle holds it in host order";
            EXPECT_EQ(frame[3] - frame[1], c.width) << c.what;
        }
        TbHandleDispose(h);
    }
    int32_t w = -1, ht = -1;
    // Null and a handle of 6 bytes, less than the 10 of the header, both give 0 and no reading
    // beyond the data.
    PictureHeaderToHost(nullptr, &w, &ht);
    EXPECT_EQ(w, 0);
    Handle small = TbHandleNewZeroed(6);
    PictureHeaderToHost(small, &w, &ht);
    EXPECT_EQ(ht, 0) << "too short for a header";
    TbHandleDispose(small);
}

} // namespace
