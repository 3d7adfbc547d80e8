#include "framework/windows/VDial7Q.h"

#include "framework/core/VEngine.h"
#include "framework/services/DialogFormServices.h"
#include "framework/services/GatewayAddressServices.h"
#include "framework/windows/VPlugIn.h"
#include "toolbox/Events.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The engine's side of a modeless dialog: one context, its owner value, and the
// answer 385 gives for the next event.
struct FakeDialogs {
    uint32_t context = 77;
    // Stored by 258 and handed back by 259; this is how a bare context leads back to its dialog.
    // The tests never look at the value.
    uint32_t owner = 0;
    // Set by 202 and not cleared by any call, so a test that opens another dialog has to reset
    // gFake first.
    bool disposed = false;
    bool forThis = true;
    bool ended = false;
    bool cancelled = false;
    std::string object;
    int events = 0;
    int16_t currentFile = 3;     // the resource file 384 makes current, and answers the last
    std::vector<int16_t> used;   // what each 384 was asked for
    uint32_t window = 0;         // the id 262 answers once 201 opened the form
    std::vector<int32_t> kinds;  // the window kinds 357 was asked for
    std::string seen;            // the events 385 was handed, by what
};
FakeDialogs gFake;

// Selectors arrive negated, so the cases show them as positive numbers. One without a case answers
// 0 and leaves the block as it came.
int32_t DialogServer(int16_t selector, PluginParamBlock* b)
{
    switch (-selector) {
    case 200:
        b->Set<uint32_t>(kPbArg1, gFake.context);
        break;
    case 258:
        gFake.owner = b->Get<uint32_t>(kPbArg2);
        break;
    case 259:
        // A disposed context, or one other than 77, gets error -50 and no owner, so a late
        // callback finds no dialog.
        if (gFake.disposed || b->Get<uint32_t>(kPbArg1) != gFake.context)
            b->SetInt16(kPbError, -50);
        else
            b->Set<uint32_t>(kPbArg2, gFake.owner);
        break;
    case 202:
        gFake.disposed = true;
        break;
    case 347: // the structure's two resource files
        b->SetInt16(kPbTable, 7);
        b->SetInt16(kPbField, 8);
        break;
    case 384: {
        // The answer goes into the field the question came in, so the question is read first.
        // Asked for 7 while 3 is current, it answers 3 and makes 7 current; asked for 3 next, it
        // answers 7 and 3 is back.
        const int16_t asked = b->GetInt16(kPbTable);
        gFake.used.push_back(asked);
        b->SetInt16(kPbTable, gFake.currentFile);
        gFake.currentFile = asked;
        break;
    }
    case 201:
        b->Set<uint32_t>(kPbArg1, gFake.context);
        break;
    case 262:
        b->Set<uint32_t>(kPbArg2, gFake.window);
        break;
    case 357:
        gFake.kinds.push_back(b->GetInt32(kPbArg1));
        break;
    case 385:
        // The event comes as an id, not a pointer, and can be noted only when a Lookup is
        // installed and knows that id.
        if (gGatewayAddressServices.Lookup != nullptr)
            if (auto* event = static_cast<const TbEventRecord*>(gGatewayAddressServices.Lookup(b->Get<uint32_t>(kPbArg3))))
                gFake.seen += std::to_string(event->what) + ";";
        ++gFake.events;
        b->SetInt32(kPbLong, gFake.forThis ? 1 : 0);
        // Tells whether the event ended on an object; an empty name in gFake means it did not.
        b->SetInt16(kPbWord, gFake.object.empty() ? 0 : 1);
        // The size includes the terminating zero, so an empty name still overwrites the field with
        // an empty string.
        std::memcpy(b->bytes + kPbText2, gFake.object.c_str(), gFake.object.size() + 1);
        b->SetByte(kPbFlag1, gFake.ended ? 1 : 0);
        b->SetByte(kPbFlag2, gFake.cancelled ? 1 : 0);
        break;
    default:
        break;
    }
    return 0;
}

// A dialog that records what it is told. acceptEnds and cancelEnds let a test make it refuse its
// ending.
class Modeless : public VDial7Q {
public:
    Modeless() : VDial7Q(nullptr, "Modeless") { KeepFormOpen(false); }
    void OnObjectEvent(const std::string& object, int16_t) override { objects.push_back(object); }
    void OnAccept() override
    {
        // Accepting closes the dialog only if the handler calls End, and the 1 given there becomes
        // the result. Without that call the dialog stays open.
        ++accepts;
        if (acceptEnds)
            End(1);
    }
    bool OnCancel(const std::string&, int16_t) override
    {
        ++cancels;
        // Unlike accepting, a cancel is decided by the return value: false keeps the dialog open,
        // true closes it with result 0.
        return cancelEnds;
    }
    void OnClose() override { ++closes; }
    void OnModelessEnded() override { ended = true; }
    std::vector<std::string> objects;
    int accepts = 0, cancels = 0, closes = 0;
    bool ended = false;
    bool acceptEnds = true, cancelEnds = true;
};

class DialogWindowEventTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gFake = FakeDialogs{};
        // An engine that already exists is used as it is and left alive; TearDown destroys only
        // one made here.
        fMade = gEngine == nullptr;
        if (fMade)
            CreateEngine(DialogServer);
    }
    void TearDown() override
    {
        if (fMade)
            DestroyEngine();
    }
    bool fMade = false;
};

// Each event the engine ends on an object is one turn of the modal loop: an object
// acts and the dialog stays, an accepting object or "+" (the loop ended from code)
// accepts, a cancel asks OnCancel; a dialog that refuses its ending stays open.
TEST_F(DialogWindowEventTest, AnEventEndedOnAnObjectIsATurnOfTheDialog)
{
    struct Case {
        const char* what;
        std::string object;
        bool forThis, cancelled, ends;
        bool taken;
        const char* objects;
        int accepts, cancels;
        bool open;
    };
    // The flags ask for a refusal through ends, which sets both acceptEnds and cancelEnds. "bAdd"
    // and "bOK" come with the same answers from the engine apart from the name, so the name alone
    // decides between acting and accepting.
    const Case cases[] = {
        { "an object acts, the dialog stays", "bAdd", true, false, true, true, "bAdd;", 0, 0, true },
        { "an event that ends nothing", "", true, false, true, true, "", 0, 0, true },
        { "an event of another window", "bAdd", false, false, true, false, "", 0, 0, true },
        { "the loop ended from code accepts", "+end", true, false, true, true, "", 1, 0, false },
        { "an accepting object accepts", "bOK", true, false, true, true, "", 1, 0, false },
        { "an accepting object the dialog refuses", "bOK", true, false, false, true, "", 1, 0, true },
        { "a cancel", "bCancel", true, true, true, true, "", 0, 1, false },
        { "a cancel the dialog refuses", "bCancel", true, true, false, true, "", 0, 1, true },
    };
    for (const Case& c : cases) {
        // Reset before the dialog is made: a disposed flag left from the case before would make
        // 259 answer -50 for the new one.
        gFake = FakeDialogs {};
        Modeless dialog;
        ASSERT_TRUE(dialog.OpenModeless()) << c.what;
        dialog.acceptEnds = dialog.cancelEnds = c.ends;
        gFake.object = c.object;
        gFake.forThis = c.forThis;
        gFake.cancelled = c.cancelled;
        // Only a cancel comes with the ended flag set; the accepting rows get 0 there and accept
        // nevertheless.
        gFake.ended = c.cancelled;
        EXPECT_EQ(VDial7Q::DialogWindowEventProc(gFake.context, 0), c.taken) << c.what;
        std::string objects;
        for (const std::string& o : dialog.objects)
            objects += o + ";";
        EXPECT_EQ(objects, c.objects) << c.what;
        EXPECT_EQ(dialog.accepts, c.accepts) << c.what;
        EXPECT_EQ(dialog.cancels, c.cancels) << c.what;
        EXPECT_EQ(dialog.IsOpen(), c.open) << c.what;
        // The end is announced exactly when the dialog has closed, so a refused accept or cancel
        // must not announce it.
        EXPECT_EQ(dialog.ended, !c.open) << c.what << ": told once closed";
        if (!c.open) {
            EXPECT_EQ(dialog.closes, 1) << c.what;
            EXPECT_EQ(dialog.Result(), c.cancelled ? 0 : 1) << c.what;
        }
        // Rows that leave the dialog open need this before the object goes out of scope. It comes
        // after the checks so that it can't affect the counts.
        dialog.CloseModeless();
    }
}

TEST_F(DialogWindowEventTest, ACallBackForADisposedDialogDoesNothing)
{
    // Only the number is kept, as an engine calling late would have it, while the dialog is closed
    // and destroyed.
    const uint32_t context = gFake.context;
    {
        Modeless dialog;
        ASSERT_TRUE(dialog.OpenModeless());
        dialog.CloseModeless();
    }
    // The return value alone wouldn't show whether 385 was still asked, so the count of events is
    // compared as well.
    const int before = gFake.events;
    EXPECT_FALSE(VDial7Q::DialogWindowEventProc(context, 0));
    EXPECT_EQ(before, gFake.events) << "nothing reaches the engine for a context that is gone";
    EXPECT_FALSE(VDial7Q::DialogWindowEventProc(0, 0));
}

// A form event reaches the dialog whose engine record the engine names, not the
// dialog whose loop runs; once that dialog is gone, nothing.
TEST_F(DialogWindowEventTest, AFormEventReachesTheDialogOfTheEngineRecordItNames)
{
    // Static because a member function of a local class can't use the automatic variables of the
    // function around it. It outlives the test, so it is cleared for a repeated run.
    static std::string seen;
    seen.clear();
    struct Paged : Modeless {
        void OnEvent14(const std::string& object, int16_t) override { seen += object + ";"; }
    };
    const DialogFormServices saved = gDialogFormServices;
    // Only the address matters: it plays the engine's record. Being static, it can be used by the
    // lambda without a capture.
    static int record = 0;
    gDialogFormServices.ContextOfDialogRecord = [](void* r) -> uint32_t {
        return r == &record ? gFake.context : 0;
    };
    // A length byte of 4 followed by the four characters; the handler receives them as "Name".
    const uint8_t name[] = "\4Name";
    {
        Paged dialog;
        ASSERT_TRUE(dialog.OpenModeless());
        VDial7Q::EventRoutine(&record, nullptr, name, 14, false);
        EXPECT_EQ(seen, "Name;");
        // Another address, for which the lambda answers context 0, so no dialog is found and the
        // text stays as it was.
        int other = 0;
        VDial7Q::EventRoutine(&other, nullptr, name, 14, false);
        EXPECT_EQ(seen, "Name;") << "a record that is no live dialog's";
        dialog.CloseModeless();
    }
    // The record still gives context 77 here, so it is the missing dialog and not the lookup of
    // the record that stops the event.
    VDial7Q::EventRoutine(&record, nullptr, name, 14, false);
    EXPECT_EQ(seen, "Name;") << "the dialog is gone";
    gDialogFormServices = saved;
}

// An area's object handler runs with the structure's resource file current: the view
// the dialog makes for the area sees it, and the file that was current comes back.
class AreaDialog : public VDial7Q {
public:
    AreaDialog() : VDial7Q(nullptr, "Areas") {}
    VPlugIn* CreatePlugIn(const VString&) override
    {
        // Notes the file that is current at the moment the view is asked for. Returning null means
        // no view is made, which is enough here.
        fileWhileMade = gFake.currentFile;
        return nullptr;
    }
    int16_t fileWhileMade = 0;
};

// Holds the routine SetObjectHandler registers, so that the test can call it in the engine's
// place.
void* gAreaRoutine = nullptr;
uint32_t RememberRoutine(void* routine)
{
    gAreaRoutine = routine;
    return 1;
}

TEST_F(DialogWindowEventTest, AnAreasObjectHandlerRunsWithTheStructuresResourceFileCurrent)
{
    const GatewayAddressServices saved = gGatewayAddressServices;
    // Must be in place before SetObjectHandler, which does the registering.
    gGatewayAddressServices.RegisterRoutine = RememberRoutine;
    {
        AreaDialog dialog;
        ASSERT_TRUE(dialog.SetObjectHandler("Chart"));
        ASSERT_NE(gAreaRoutine, nullptr);
        // The pointer was stored without its type, so this signature has to match the routine that
        // was registered: context, message, then a pointer-sized value.
        auto routine = reinterpret_cast<int32_t (*)(uint32_t, int32_t, intptr_t)>(gAreaRoutine);
        // Drops requests made while the dialog was set up, so the counts below cover the routine's
        // calls alone.
        gFake.used.clear();
        // The structure's file is 7, from the answer to 347. The routine asks for 7, the dialog
        // makes its view, and then it asks for 3 again: two requests.
        routine(dialog.Context(), VDial7Q::kAreaInitMessage, 1);
        EXPECT_EQ(dialog.fileWhileMade, 7);
        EXPECT_EQ(gFake.currentFile, 3) << "the file current before comes back";
        EXPECT_EQ(gFake.used.size(), 2u);
        routine(0, VDial7Q::kAreaCloseMessage, 1); // no dialog: only the bracket
        EXPECT_EQ(gFake.currentFile, 3);
        EXPECT_EQ(gFake.used.size(), 4u);
    }
    gGatewayAddressServices = saved;
}

// The form open in the engine, its window the engine's: the process's loop hands the
// window's events to its dialog, and only those.
std::vector<void*> gAddresses;
// An id is the position counted from 1, so the first address gets 1 and 0 never names one.
uint32_t RegisterAddress(void* address)
{
    gAddresses.push_back(address);
    return uint32_t(gAddresses.size());
}
// Ids out of range give null, and so does a retired one, because retiring empties its slot without
// moving the others.
void* LookupAddress(uint32_t id) { return id >= 1 && id <= gAddresses.size() ? gAddresses[id - 1] : nullptr; }

int gLoads = 0;
class FormModeless : public Modeless {
public:
    // Runs after the constructor of Modeless, so it overrides the false set there.
    FormModeless() { KeepFormOpen(true); }
    void OnObjectEvent(const std::string& object, int16_t page) override
    {
        // Joins the field's text to the object's name, which shows what the dialog knew at the
        // moment the handler ran.
        Modeless::OnObjectEvent(object + "=" + GetText("name"), page);
    }
};

TEST_F(DialogWindowEventTest, TheLoopHandsTheEventsOfTheDialogsWindowToItsDialog)
{
    const GatewayAddressServices savedAddresses = gGatewayAddressServices;
    const DialogFormServices savedForms = gDialogFormServices;
    gAddresses.clear();
    gLoads = 0;
    // Register, Retire and Lookup are replaced together, since they must agree on the same table
    // of ids.
    gGatewayAddressServices.Register = RegisterAddress;
    gGatewayAddressServices.Retire = [](uint32_t id) {
        if (id >= 1 && id <= gAddresses.size())
            gAddresses[id - 1] = nullptr;
    };
    gGatewayAddressServices.Lookup = LookupAddress;
    gDialogFormServices.RunsOpen = [] { return true; };
    gDialogFormServices.Load = [](uint32_t, const std::string&, const DialogVariables&) {
        ++gLoads;
        return true;
    };
    gDialogFormServices.Show = [](uint32_t, const DialogVariables&) {};
    // What the user typed, read when an object ends the event.
    gDialogFormServices.Read = [](uint32_t, DialogVariables& v) { v["name"] = "typed"; };

    const uint8_t title[] = "\1W";
    // The windows lie apart: the second coordinate runs from 20 to 220 here and from 300 to 500 in
    // the other. A point therefore hits the same window whichever one is in front.
    TbWindow* own = TbWindowNew({ 60, 20, 200, 220 }, title, true, false, false, 0);
    TbWindow* other = TbWindowNew({ 60, 300, 200, 500 }, title, true, false, false, 0);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(other, nullptr);
    // The engine's answer for the form's window has to be ready before the dialog opens and asks
    // for it.
    gFake.window = own->id;
    {
        FormModeless dialog;
        ASSERT_TRUE(dialog.OpenModeless());
        ASSERT_TRUE(dialog.FormIsOpen());
        EXPECT_EQ(gFake.kinds, (std::vector<int32_t> { 1, 0 })) << "opened as a document window, the kind put back";

        const TbPoint inOwn { 100, 120 }, inOther { 100, 400 }, nowhere { 400, 700 };
        // Key, update and activation events are built at a point outside both windows, so their
        // position can't be what gets them taken.
        auto event = [](uint16_t what, TbPoint where, uint32_t message = 0, uint16_t modifiers = 0) {
            TbEventRecord e {};
            e.what = what;
            e.where = where;
            e.message = message;
            e.modifiers = modifiers;
            return e;
        };
        struct Case {
            const char* what;
            TbWindow* front;
            TbEventRecord event;
            bool taken;
        };
        // The order of rows matters: a release goes where the press before it went. The second row
        // is taken although it lies in the other window, and the fourth is not although it lies in
        // the dialog's own. Keys follow the front window, while updates and activations follow the
        // window id in the message.
        const Case cases[] = {
            { "a press in its window", own, event(kEventMouseDown, inOwn), true },
            { "the release after it, elsewhere", own, event(kEventMouseUp, inOther), true },
            { "a press in another window", own, event(kEventMouseDown, inOther), false },
            { "the release after that, in its window", own, event(kEventMouseUp, inOwn), false },
            { "a press on no window", own, event(kEventMouseDown, nowhere), false },
            { "a key while it is in front", own, event(kEventKeyDown, nowhere, 'a'), true },
            { "a key with the command key is the menus'", own, event(kEventKeyDown, nowhere, 'q', kModifierCommand), false },
            { "a key while another window is in front", other, event(kEventKeyDown, nowhere, 'a'), false },
            { "its window's update", other, event(kEventUpdate, nowhere, own->id), true },
            { "another window's update", own, event(kEventUpdate, nowhere, other->id), false },
            { "its window's activation", own, event(kEventActivate, nowhere, own->id), true },
        };
        for (const Case& c : cases) {
            TbWindowSelect(c.front);
            gFake.seen.clear();
            EXPECT_EQ(VDial7Q::ServeModelessEvent(c.event), c.taken) << c.what;
            // The engine must see an event once if it was taken and not at all otherwise, so the
            // return value and the engine's side are checked together.
            EXPECT_EQ(gFake.seen, c.taken ? std::to_string(c.event.what) + ";" : "") << c.what;
        }

        // A press the engine ends on an object: what was typed is read first, the
        // object acts, the form is loaded again; the dialog stays.
        const int loads = gLoads;
        gFake.object = "bAdd";
        EXPECT_TRUE(VDial7Q::ServeModelessEvent(event(kEventMouseDown, inOwn)));
        EXPECT_EQ(dialog.objects, (std::vector<std::string> { "bAdd=typed" }));
        EXPECT_EQ(gLoads, loads + 1) << "what the object changed reaches the form";
        EXPECT_TRUE(dialog.IsOpen());
        // Accepted: closed, and its window takes nothing more.
        gFake.object = "bOK";
        EXPECT_TRUE(VDial7Q::ServeModelessEvent(event(kEventMouseDown, inOwn)));
        EXPECT_FALSE(dialog.IsOpen());
        EXPECT_TRUE(dialog.ended);
        gFake.seen.clear();
        // The window itself still exists and the press lies inside it, so the refusal comes from
        // the closed dialog. The empty record shows that the engine wasn't asked either.
        EXPECT_FALSE(VDial7Q::ServeModelessEvent(event(kEventMouseDown, inOwn)));
        EXPECT_EQ(gFake.seen, "");
    }
    // The windows go after the dialog's scope has ended, so they outlive the dialog that was shown
    // in one of them.
    TbWindowDispose(own);
    TbWindowDispose(other);
    gGatewayAddressServices = savedAddresses;
    gDialogFormServices = savedForms;
}

} // namespace
