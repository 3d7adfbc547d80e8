// The methods of one form event in their order, the after-work and the dialog's
// callback; the dispatcher's guards, its requests applied after the outermost event
// and the process state it puts back on every way out.
#include "tests/forms/entry/EntryFixture.h"

#include "forms/runtime/FormProcess.h"

#include <gtest/gtest.h>

namespace {

using namespace entrytest;

// The table's method as its field array names it; method 1, numbered like the table,
// is none of its methods.
constexpr int16_t kTableMethod = 20;
// Every number here is registered with a letter of its own, so a log string such as "POTETF"
// spells out which methods ran and in what order.
constexpr int16_t kFormMethod = 60, kEnclosingMethod = 61, kSubformMethod = 62, kProjectMethod = 70;

// The fixture registers the logging methods before a form exists, then offers two ways to get one:
// ShowMain puts up the main form, and LoadedContext builds a further context beside it for a test
// to pass in as enclosing form or subform.
class EntryEventsTest : public EntryFixture {
protected:
    // The base SetUp has to come first, because the calls after it add to the database and table
    // it prepares. SetTableMethod then makes method 20 the table's, so a T in a log stands for one
    // run of the table method.
    void SetUp() override
    {
        EntryFixture::SetUp();
        SetTableMethod(kTableMethod);
        AddLogMethod(kTableMethod, "T");
        // No expected log in these tests contains an X. If the table's number were taken for the
        // number of its method, method 1 would run and the X would make the comparison fail.
        AddLogMethod(1, "X");
        AddLogMethod(kFormMethod, "F");
        AddLogMethod(kEnclosingMethod, "E");
        AddLogMethod(kSubformMethod, "S");
        AddLogMethod(kProjectMethod, "P");
        AddLogMethod(41, "O");
        AddLogMethod(42, "Q");
    }

    // Form 1: a field "o" whose method logs O for 4, 10 and 18, a second field "q"
    // (Q for 14 and 15), a button "ok" and an included subform; the form enables
    // 4, 10, 18 and 29.
    saisierec& ShowMain(uint64_t formEvents = Events({ 4, 10, 18, 29 }))
    {
        // The event mask is captured by value, so the function handed to AddForm stays usable
        // after ShowMain has returned and its parameter is gone.
        AddForm(1, [formEvents] {
            return MakeForm({ {},
                              { { .kind = 1, .name = "o", .method = 41, .events = Events({ 4, 10, 18 }) },
                                { .kind = 1, .name = "q", .method = 42, .events = Events({ 14, 15 }) },
                                { .kind = 9, .name = "ok", .subtype = 28 },
                                { .kind = 11, .name = "sub" } },
                              { { .kind = 1, .name = "p2" } } },
                            formEvents);
        });
        // The form is shown with method 60, so an F in a log means the method of this main form.
        return Show(1, kFormMethod);
    }

    // Returns a context on the same table as the shown form but with a method and an event mask of
    // its own. The caller owns it and must keep it alive while raw pointers to it are in use. The
    // load is checked with EXPECT_TRUE because the ASSERT macros need a function that returns
    // void.
    std::unique_ptr<VFormContext> LoadedContext(int16_t id, int16_t method, uint64_t events)
    {
        AddForm(id, [events] { return MakeForm({ {}, { { .kind = 2, .name = "r" } } }, events); });
        auto context = std::make_unique<VFormContext>(fTable, false);
        EXPECT_TRUE(context->LoadForm(RefTo(id, method), true));
        return context;
    }
};

TEST_F(EntryEventsTest, TheMethodsOfAnEventRunInTheirOrder)
{
    saisierec& context = ShowMain();
    VFormObject* o = Named(context, "o");
    auto enclosing = LoadedContext(2, kEnclosingMethod, Events({ 18 }));
    auto subform = LoadedContext(3, kSubformMethod, Events({ 10 }));
    // The handler below captures nothing, and a lambda without captures can still name a static
    // local. The static is a plain pointer; the unique_ptr keeps the ownership.
    static VFormContext* sSubform = nullptr;
    sSubform = subform.get();
    // The object passed in is ignored and the same context comes back for whichever one is asked
    // about. The main form has one included subform, so its method is expected to log a single S.
    TheEntryHandlers().SubformContextOf = [](VFormObject*) { return sSubform; };
    struct Case {
        const char* name;
        int32_t code;
        int16_t project;
        VFormObject* object;
        VFormContext* enclosing;
        std::string log;
    };
    // In "POTETF" the first T and the E belong to the enclosing form, the second T and the F to
    // the shown one; both are on the same table, so T appears twice. For code 4 the enclosing
    // mask, which holds just 18, removes its T and its E together, which leaves "OTF". Code 10 is
    // passed without an object, so no O appears although field "o" enables it. Code 44 is in no
    // mask, so nothing but a project method can run for it.
    const Case cases[] = {
        { "project, object, enclosing table and form, table, form", 18, kProjectMethod, o, enclosing.get(), "POTETF" },
        { "without a project method", 18, 0, o, enclosing.get(), "OTETF" },
        { "the enclosing form does not enable 4", 4, 0, o, enclosing.get(), "OTF" },
        { "outside call: the included subforms' form methods before the form's", 10, 0, nullptr, nullptr, "TSF" },
        { "the project method runs though nothing enables the event", 44, kProjectMethod, o, nullptr, "P" },
        { "enabled nowhere", 44, 0, o, enclosing.get(), "" },
    };
    for (const Case& c : cases) {
        // The log accumulates, so it is emptied before each case; otherwise a case would also see
        // the letters of the ones before it.
        ClearLog();
        context.ExecuteEvent(c.code, c.project, c.object, c.enclosing, true);
        EXPECT_EQ(Log(), c.log) << c.name;
    }
    // The depth must be level again after every call. A count left above zero would make the next
    // event look nested, and requests would then go on waiting for an outermost event.
    EXPECT_EQ(context.eventDepth_, 0);
}

TEST_F(EntryEventsTest, AnEventEnabledNowhereDoesNoAfterWorkButStillCallsTheDialog)
{
    static std::vector<std::pair<std::string, int32_t>> sCallbacks;
    static int sRefreshes = 0;
    // The statics outlive one run of the test, so they are reset here; a repeated run in the same
    // process would otherwise start with old callbacks and counts.
    sCallbacks.clear();
    sRefreshes = 0;
    // The variable's value is not used. Its address serves as a dialog pointer that is not null,
    // which the callback gets back as its first argument.
    int dialog = 0;
    // A dialog's methods see the dialog's variables: the button's method sets one.
    MethodCodeBuilder builder;
    TokenLineBuilder line;
    // Builds a line that assigns "x" to the process variable vDone. The button needs a method that
    // really runs, because the after-work depends on that.
    line.Named(kTokProcessVariable, "vDone").Kind(kTokAssign).Alpha("x");
    builder.AddLine(line);
    AddMethod(43, builder.Take(true));
    // The form's own mask is 0, the field enables 20 and the button enables 4. Codes 44 and 18,
    // sent below, are therefore enabled nowhere, while 4 reaches the button's method.
    AddForm(1, [] {
        return MakeForm({ {},
                          { { .kind = 1, .name = "field", .method = 41, .events = Events({ 20 }) },
                            { .kind = 9, .name = "done", .method = 43, .events = Events({ 4 }), .subtype = 1 } } },
                        0);
    });
    saisierec context(static_cast<void*>(&dialog), true);
    ASSERT_TRUE(context.LoadForm(RefTo(1, 0), true));
    // The name is a Pascal string: the length byte 5 and five letters, so six bytes and no
    // terminator. The octal escape ends after three digits; a hexadecimal one would swallow the
    // "f" that follows.
    std::memcpy(context.currentObjectName_, "\005field", 6);
    // Records the object's name and the event code, with a star added when the dispatcher says the
    // object is a control. Thus "done*" below shows both that the button was named and that it was
    // reported as a control.
    context.dialogCallback_ = [](void* d, EntryCallbackRecord* record, ConstStringPtr name, int32_t event, bool isControl) {
        EXPECT_NE(record, nullptr) << "a zeroed record stands in when the dialog gives none";
        sCallbacks.push_back({ std::string(reinterpret_cast<const char*>(name + 1), name[0]) + (isControl ? "*" : ""),
                               event });
        EXPECT_NE(d, nullptr);
    };
    // Counting the display refreshes is how the test sees whether the after-work was done.
    TheEntryHandlers().RefreshDisplay = [](saisierec&) { ++sRefreshes; };
    // The code waits in the process state until an event hands it over: the 7 must turn up in
    // dialogAction_ and leave 0 behind, so that a later event does not deliver it again.
    CurrentEntryProcess().pendingActionCode = 7;

    context.ExecuteEvent(44, 0, nullptr, nullptr, true);
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(sRefreshes, 0) << "no method ran: no after-work";
    ASSERT_EQ(sCallbacks.size(), 1u);
    EXPECT_EQ(sCallbacks[0].second, 44);
    EXPECT_EQ(context.dialogAction_, 7);
    EXPECT_EQ(CurrentEntryProcess().pendingActionCode, 0) << "the pending action is read and cleared";

    // Event 4 of the clicked button: the dialog may ask which object ended it.
    VFormObject* done = Named(context, "done");
    // Code 4 is in the button's mask, so method 43 runs and the refresh count goes from 0 to 1.
    // This is also the code after which the current object's name stays "done" instead of going
    // back to "field".
    context.ExecuteEvent(4, 0, done, nullptr, true);
    EXPECT_EQ(sRefreshes, 1) << "the button's method ran: the after-work follows";
    EXPECT_EQ(sCallbacks.back().first, "done*");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(context.currentObjectName_ + 1), context.currentObjectName_[0]),
              "done");
    // Any other code puts the former name back after the callback.
    std::memcpy(context.currentObjectName_, "\005field", 6);
    // The button does not enable 18, so no method runs, yet the callback is still told "done*".
    // The name is changed just for the length of the callback, which is why "field" is there again
    // afterwards.
    context.ExecuteEvent(18, 0, done, nullptr, true);
    EXPECT_EQ(sCallbacks.back().first, "done*");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(context.currentObjectName_ + 1), context.currentObjectName_[0]),
              "field");
}

TEST_F(EntryEventsTest, TheDispatcherIgnoresEventsBeforeTheFormIsLoaded)
{
    static std::vector<std::string> sHandled;
    sHandled.clear();
    TheEntryHandlers().Update = [](saisierec&, TbEventRecord&) { sHandled.push_back("update"); };
    TheEntryHandlers().Load = [](saisierec&, TbEventRecord&) { sHandled.push_back("load"); };
    TheEntryHandlers().ApplicationEvent = [](saisierec&, TbEventRecord&) { sHandled.push_back("application"); };
    // The context is made without LoadForm, so it is in the state before loading. Of the four
    // events below, the application event and the load event may reach their handlers; the update
    // must leave no entry in the list.
    saisierec context(nullptr, true, fTable);
    Dispatch(context, KindEvent(kEventUpdate));
    Dispatch(context, KindEvent(kEntryRefresh));
    Dispatch(context, KindEvent(kEntryApplicationEvent, "QUIT"_os));
    Dispatch(context, KindEvent(kEntryLoad));
    EXPECT_EQ(sHandled, (std::vector<std::string> { "application", "load" }));
    // Without any table open, a context of a table's form handles nothing at all.
    TableEntries().clear();
    // The same load event was handled a moment ago, so the unchanged count of 2 can come just from
    // the emptied table list.
    Dispatch(context, KindEvent(kEntryLoad));
    EXPECT_EQ(sHandled.size(), 2u);
}

TEST_F(EntryEventsTest, AnIdleEventGivesEveryObjectOfTheFormItsIdleWork)
{
    saisierec& context = ShowMain();
    auto* o = dynamic_cast<EntryField*>(Named(context, "o"));
    auto* q = dynamic_cast<EntryField*>(Named(context, "q"));
    // dynamic_cast gives null when the object has another class or was not found, so the test
    // stops here before either pointer is used.
    ASSERT_TRUE(o && q);
    Dispatch(context, KindEvent(kEntryIdle));
    EXPECT_EQ(o->idles, 1);
    EXPECT_EQ(q->idles, 1);
    // Activation does the idle work as well.
    Dispatch(context, KindEvent(kEventActivate));
    EXPECT_EQ(o->idles, 2);
}

TEST_F(EntryEventsTest, AGoToPageRequestIsAppliedOnlyToAnotherExistingPage)
{
    static std::vector<int16_t> sPages;
    sPages.clear();
    // The replacement handler sets the current page itself, because later requests are judged
    // against CurrentPage; without that, a second request for page 2 would still look like a
    // change.
    TheEntryHandlers().GoToPage = [](saisierec& c, int16_t page) {
        sPages.push_back(page);
        c.SetCurrentPage(page);
    };
    saisierec& context = ShowMain();
    context.SetCurrentPage(1);
    // The form is built from three object lists, so its highest page is 2. Page 1 is the current
    // one, 3 and 40 do not exist, and 0 is refused as well. A refused request is used up too:
    // pendingPage_ goes back to -1, the value for no request.
    for (int16_t page : { 0, 1, 3, 40 }) {
        context.pendingPage_ = page;
        Dispatch(context, KindEvent(kEntryGoToPage));
        EXPECT_EQ(context.pendingPage_, -1) << page;
    }
    EXPECT_TRUE(sPages.empty());
    context.pendingPage_ = 2;
    Dispatch(context, KindEvent(kEntryGoToPage));
    EXPECT_EQ(sPages, (std::vector<int16_t> { 2 }));
    EXPECT_EQ(context.CurrentPage(), 2);
    // The page word a language command set is a page request of the same kind.
    context.dispatcherWords_.pageWord = 1;
    // The page is 2 by now, so the word's 1 is a real change. It is applied after an ordinary
    // refresh event, and the word returns to 0 so that the next event does not repeat the jump.
    Dispatch(context, KindEvent(kEntryRefresh));
    EXPECT_EQ(sPages, (std::vector<int16_t> { 2, 1 }));
    EXPECT_EQ(context.dispatcherWords_.pageWord, 0);
}

TEST_F(EntryEventsTest, RequestsMadeWhileMethodsRunWaitForTheOutermostEvent)
{
    static std::vector<int16_t> sPages;
    static saisierec* sContext = nullptr;
    static bool sAppliedInside = false;
    sPages.clear();
    TheEntryHandlers().GoToPage = [](saisierec& c, int16_t page) {
        sPages.push_back(page);
        c.SetCurrentPage(page);
    };
    saisierec& context = ShowMain(Events({ 4, 10, 18, 29 }));
    sContext = &context;
    context.SetCurrentPage(1);
    // The field's method runs for the outside call; while it runs, the page and a
    // resize are asked for and a refresh is dispatched to the same context.
    TheEntryHandlers().RefreshDisplay = [](saisierec& c) {
        // The handler acts while a method counts as running, with no page pending and none applied
        // yet. The dispatch it makes may call this same handler again; the pending page then turns
        // that call away and prevents endless recursion.
        if (c.eventDepth_ == 0 || c.pendingPage_ != -1 || !sPages.empty())
            return;
        c.pendingPage_ = 2;
        c.deferredResizeEvent_ = 1;
        // The dispatcher takes the record by reference, so it needs a named variable here.
        TbEventRecord refresh = KindEvent(kEntryRefresh);
        DispatchEntryEvent(c, refresh);
        sAppliedInside = !sPages.empty();
    };
    // Raise the depth as a running method does.
    context.dialogCallback_ = nullptr;
    // No real method runs here; the raised depth stands in for one. At depth 0 the handler would
    // return at once and ask for nothing.
    ++context.eventDepth_;
    context.RefreshObjects();
    TheEntryHandlers().RefreshDisplay(context);
    // With the depth back at 0 the next dispatch counts as the outermost one, which is the one
    // that may apply the waiting page.
    --context.eventDepth_;
    EXPECT_FALSE(sAppliedInside) << "the nested event leaves the request for the outermost one";
    EXPECT_TRUE(sPages.empty());
    ClearLog();
    Dispatch(context, KindEvent(kEntryRefresh));
    EXPECT_EQ(sPages, (std::vector<int16_t> { 2 }));
    // The form enables 29, so a resize still waiting would have logged the table's and the form's
    // letters here.
    EXPECT_EQ(Log(), "") << "the resize asked for inside the nested dispatch was dropped with it";

    // A resize while the methods of the outermost event run gives form event 29 once.
    context.SetCurrentPage(1);
    static int sResizes = 0;
    sResizes = 0;
    TheEntryHandlers().RefreshDisplay = [](saisierec& c) {
        // Asks for a resize on the first call alone. The methods of event 29 bring about a refresh
        // too, and asking again there would queue another resize.
        if (sResizes++ == 0)
            c.deferredResizeEvent_ = 1;
    };
    ClearLog();
    Dispatch(context, KindEvent(kEntryOutsideCall));
    EXPECT_EQ(Log(), "TF" "TF") << "the outside call's table and form methods, then those of event 29, once";
    EXPECT_EQ(context.deferredResizeEvent_, 0);
    (void)sContext;
}

TEST_F(EntryEventsTest, APageRequestWaitsForTheCurrentObjectToLetGo)
{
    static std::vector<int16_t> sPages;
    sPages.clear();
    TheEntryHandlers().GoToPage = [](saisierec& c, int16_t page) {
        sPages.push_back(page);
        c.SetCurrentPage(page);
    };
    saisierec& context = ShowMain();
    context.SetCurrentPage(1);
    auto* o = static_cast<EntryField*>(Named(context, "o"));
    ASSERT_TRUE(SetEntryFocus(context, o, kFocusRequest));
    // Marks the field so that it refuses to give up the focus. The page request is made while "o"
    // is the current object, so it has to get past this refusal first.
    o->invalid = true;
    context.pendingPage_ = 2;
    Dispatch(context, KindEvent(kEntryRefresh));
    EXPECT_TRUE(sPages.empty()) << "the current object keeps the focus: no page change";
    EXPECT_EQ(context.pendingPage_, -1) << "and the request is dropped";
    EXPECT_EQ(Focus(context), "o");
    o->invalid = false;
    // The request has to be made afresh, since the refused one was dropped and would not come back
    // once the field is valid.
    context.pendingPage_ = 2;
    Dispatch(context, KindEvent(kEntryRefresh));
    EXPECT_EQ(sPages, (std::vector<int16_t> { 2 }));
}

TEST_F(EntryEventsTest, TheAcceptQueryAnswersWhetherTheEntryCanBeAccepted)
{
    static bool sEmpty = false;
    static int sChecks = 0;
    TheEntryHandlers().MandatoryFieldEmpty = [](saisierec&) {
        ++sChecks;
        return sEmpty;
    };
    saisierec& context = ShowMain();
    auto* o = static_cast<EntryField*>(Named(context, "o"));
    ASSERT_TRUE(SetEntryFocus(context, o, kFocusRequest));
    struct Case {
        const char* name;
        bool invalid, empty, cancelled;
        uint32_t answer;
        int checks;
    };
    // The checks column fixes the order. The current object is asked first, and its refusal ends
    // the query with 0 mandatory checks. When it agrees, one check is made, and an empty field
    // turns the answer to 1. A cancelled entry skips that check, so it answers 0 although a field
    // is empty.
    const Case cases[] = {
        { "all well", false, false, false, 0, 1 },
        { "the current object refuses", true, false, false, 1, 0 },
        { "a mandatory field is empty", false, true, false, 1, 1 },
        { "cancelled: no mandatory check", false, true, true, 0, 0 },
    };
    for (const Case& c : cases) {
        // An earlier query may have made the field let go. Without a current object its invalid
        // flag would have no effect, so the focus is given back first.
        if (!context.CurrentObjectRecord())
            SetEntryFocus(context, o, kFocusRequest);
        o->invalid = c.invalid;
        sEmpty = c.empty;
        sChecks = 0;
        context.cancelled_ = c.cancelled ? 1 : 0;
        // The answer comes back in the record's message. It starts as 77, which is neither answer,
        // so a query that left the record untouched would fail the comparison.
        TbEventRecord query = KindEvent(kEntryAcceptQuery, 77);
        DispatchEntryEvent(context, query);
        const uint32_t answer = query.message;
        EXPECT_EQ(answer, c.answer) << c.name;
        EXPECT_EQ(sChecks, c.checks) << c.name;
    }
}

TEST_F(EntryEventsTest, APendingMethodCallRunsByNameAfterTheEvent)
{
    // Builds a line that appends its tag to the variable vLog, so a method that ran leaves its
    // letter in the log.
    auto logLine = [](const char* tag) {
        TokenLineBuilder line;
        line.Named(kTokProcessVariable, "vLog").Kind(kTokAssign).Named(kTokProcessVariable, "vLog").Operator(0).Alpha(tag);
        return line.Take();
    };
    InterpreterFixture::AddMethod("Pending", { logLine("P") });
    InterpreterFixture::AddMethod("Locked", { logLine("L") }, 5);
    saisierec& context = ShowMain();
    struct Case {
        const char* name;
        int16_t code;
        const char* method;
        bool blocked, remote;
        std::string log;
        int16_t codeAfter, lastEvent;
    };
    // The last two columns tell the outcomes apart. A call that was tried, even for an unknown or
    // refused method, uses up code 9 and records it as the last event. The stop code 2000 is
    // recorded but stays pending. A blocked call changes neither value, so 9 and 0 remain. Remote
    // mode records the 9 but leaves it pending.
    const Case cases[] = {
        { "runs by name", 9, "Pending", false, false, "P", 0, 9 },
        { "an unknown name runs nothing", 9, "Nobody", false, false, "", 0, 9 },
        { "the method's group refuses the user", 9, "Locked", false, false, "", 0, 9 },
        { "a stop code only sets the last event", 2000, "Pending", false, false, "", 2000, 2000 },
        { "calls are not allowed now", 9, "Pending", true, false, "", 9, 0 },
        { "remote mode", 9, "Pending", false, true, "", 9, 9 },
    };
    for (const Case& c : cases) {
        EntryProcessGlobals& process = CurrentEntryProcess();
        process.pendingCallCode = c.code;
        // The length byte is written first and then serves as the number of characters to copy;
        // the name has no terminator.
        process.pendingCallName[0] = uint8_t(std::strlen(c.method));
        std::memcpy(process.pendingCallName + 1, c.method, process.pendingCallName[0]);
        process.methodCallBlocked = c.blocked;
        // Starting from 0 makes the blocked case readable: a 0 afterwards means that the
        // dispatcher did not touch the last event.
        process.lastEvent = 0;
        process.remoteMode = c.remote;
        ClearLog();
        Dispatch(context, KindEvent(kEntryRefresh));
        EXPECT_EQ(Log(), c.log) << c.name;
        EXPECT_EQ(CurrentEntryProcess().pendingCallCode, c.codeAfter) << c.name;
        EXPECT_EQ(CurrentEntryProcess().lastEvent, c.lastEvent) << c.name;
        // Remote mode also ends the entry after the event: the next case starts afresh.
        CurrentEntryProcess().remoteMode = 0;
        context.leaveRequested_ = 0;
        context.cancelled_ = 0;
    }
    // This state belongs to the process and not to the form. The last case leaves code 9 pending,
    // and the next event dispatched in the process could act on it.
    CurrentEntryProcess() = EntryProcessGlobals {};
}

TEST_F(EntryEventsTest, TheProcessStateComesBackOnEveryWayOut)
{
    saisierec& context = ShowMain();
    // This context receives no event. Its address is put in as the former current context, so that
    // the test can see the same pointer come back.
    saisierec other(nullptr, true, fTable);
    auto* marker = reinterpret_cast<VFormObject*>(Named(context, "q"));
    CurrentEntryProcess().currentEntryContext = &other;
    CurrentEntryProcess().inEntryEvent = 0;
    CurrentFormProcess().currentObject = marker;
    static bool sSeenInside = false;
    static saisierec* sSeenContext = nullptr;
    TheEntryServices().ExternalWindowCount = []() -> int16_t { return 1; };
    // Returning true tells the dispatcher that the event was taken, which is the early way out.
    // The handler notes the state during the event and also clears the current object, so finding
    // the marker again afterwards proves that it was restored.
    TheEntryServices().HandleExternalWindowEvent = [](TbEventRecord&) {
        sSeenInside = CurrentEntryProcess().inEntryEvent == 1;
        sSeenContext = CurrentEntryProcess().currentEntryContext;
        CurrentFormProcess().currentObject = nullptr;
        return true;
    };
    static int sKeys = 0;
    TheEntryHandlers().Update = [](saisierec&, TbEventRecord&) { ++sKeys; };
    Dispatch(context, KindEvent(kEventUpdate));
    EXPECT_EQ(sKeys, 0) << "the external window took the event";
    EXPECT_TRUE(sSeenInside);
    EXPECT_EQ(sSeenContext, &context);
    EXPECT_EQ(CurrentEntryProcess().inEntryEvent, 0) << "the in-entry-event byte is put back though the event was taken";
    EXPECT_EQ(CurrentEntryProcess().currentEntryContext, &other);
    EXPECT_EQ(CurrentFormProcess().currentObject, marker);

    // A stop request ends the entry after its event, unless the context was made in
    // that mode.
    TheEntryServices().ExternalWindowCount = []() -> int16_t { return 0; };
    // The stop flag is checked after an event, so it takes a dispatch to act on it; the refresh is
    // merely a harmless one to send.
    TheEntryStopRequests().stop[1] = 1;
    Dispatch(context, KindEvent(kEntryRefresh));
    EXPECT_EQ(context.leaveRequested_, 1);
    EXPECT_EQ(context.cancelled_, 1);
    TheEntryStopRequests() = EntryStopRequests {};
    // The mode must be set before the context is constructed, since what counts is the mode at
    // that moment. The first context was made with mode 0, so the same setting would end its
    // entry.
    CurrentEntryProcess().remoteMode = 1;
    saisierec remote(nullptr, true, fTable);
    ASSERT_TRUE(remote.LoadForm(RefTo(1, kFormMethod), true));
    Dispatch(remote, KindEvent(kEntryRefresh));
    EXPECT_EQ(remote.leaveRequested_, 0) << "made in remote mode: it goes on";
    CurrentEntryProcess().remoteMode = 0;
    // The pointer still refers to "other", a local that ends with this test, so it is cleared
    // before that object is gone.
    CurrentEntryProcess().currentEntryContext = nullptr;
}

} // namespace
