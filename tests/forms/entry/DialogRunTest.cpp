// Internal dialogs opened by form name from a program resource file, run in the
// program's main process on the headless screen: the save-changes form with its
// three buttons is read by a stand-in for the editor's reader, drawn and saved as a
// PNG; a click on "bDontSave" ends the loop with that name. Beside it the ends of an
// opening (an unknown name, a form without code, the page asked for before), the two
// update ends, the loop ended by a resize, the window's place and 'x001', and the
// forms layer's dialog provider.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/forms/entry/EntryFixture.h"
#include "tests/forms/fixtures/ScriptedMouse.h"
#include "tests/support/ScreenSupport.h"

#include "app/ProcessWindows.h"
#include "forms/entry/DialogApi.h"
#include "forms/entry/DialogObjects.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "forms/entry/DialogRun.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/PluginAreas.h"
#include "forms/entry/EntryResize.h"
#include "toolbox/Events.h"
#include "forms/lists/MenuCommands.h"
#include "forms/entry/EntryProcess.h"
#include "forms/services/EntryServices.h"
#include "forms/runtime/VFormObject.h"
#include "forms/runtime/VFormObject_Control.h"
#include "forms/entry/RecordEntryStart.h"
#include "host/DialogProvider.h"
#include "host/Display.h"
#include "language/runtime/LanguageProcess.h"
#include "toolbox/Resources.h"
#include "toolbox/Menus.h"
#include "toolbox/Windows.h"
#include "support/windows/WindowChores.h"

#include <cairo.h>
#include "forms/appearance/AppearanceStart.h"
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace dbrun;
using formtest::Events;
using formtest::MakeForm;
using formtest::ObjectDesc;

constexpr int16_t kSaveFormId = 20100, kPagedFormId = 20101;
// The order is top, left, bottom, right: kDontSave runs from 130 to 220 across and from 60 to 84
// down. Gaps of 20 separate the buttons, and one test looks for stray drawing there.
const TbRect kSave { 60, 20, 84, 110 }, kDontSave { 60, 130, 84, 220 }, kCancel { 60, 240, 84, 330 };

// Which form the stand-in reader makes.
enum class Built { SaveChanges, Paged, Area };
// Set before a form is opened. Both resources hold the same chunk, so this value and not the
// form's name decides which records the reader makes; a test may open "SaveChanges" and get the
// area form.
Built gBuild = Built::SaveChanges;

// The object's name is also its variable, so calls that look an object up by variable and calls
// that look it up by object name reach the same button.
ObjectDesc Button(const char* name, TbRect rect, int16_t subtype = 2)
{
    ObjectDesc d;
    d.kind = formrec::kKindActive;
    d.name = name;
    d.rect = rect;
    d.subtype = subtype;
    d.events = Events({ 4 });
    d.variable = name;
    return d;
}

// Writes the title into the object's record as a Pascal string: a length byte, then the characters
// without a terminator, so "Save" is stored as 4 and four letters. The record is not resized here,
// so the title has to fit the room it already has. A name the form lacks changes nothing.
void SetTitle(Handle form, const char* name, const char* title)
{
    Handle h = FindObjectByName(form, PString(name).s);
    if (!h)
        return;
    const uint8_t n = uint8_t(std::strlen(title));
    (*h)[formrec::kActiveControl.text] = char(n);
    std::memcpy(*h + formrec::kActiveControl.text + 1, title, n);
    formrec::SetWord(h, formrec::kActiveLookOffset, 6);
}

// The form handle is cleared first, so a resource that is not a chunk form gives an error and no
// form. Past that check the resource's content no longer matters.
OSErr ReadStandIn(Handle resource, Handle* form)
{
    *form = nullptr;
    if (!IsChunkForm(*resource, TbHandleGetSize(resource)))
        return 9001;
    if (gBuild == Built::Area) {
        // A plug-in area whose title names no routine of any plug-in.
        ObjectDesc area = Button("aArea", { 10, 10, 90, 200 }, kCtlExternalArea);
        *form = MakeForm({ {}, { area } }, Events({ 1 }));
        SetTitle(*form, "aArea", "No plug-in has this");
        return noErr;
    }
    if (gBuild == Built::Paged) {
        // The lists given to MakeForm are pages counted from 0, so the button is on page 1 and
        // this rectangle alone is on page 2, the page the test asks for before opening.
        ObjectDesc marker;
        marker.kind = formrec::kKindRect;
        marker.name = "second";
        marker.rect = { 10, 10, 40, 40 };
        *form = MakeForm({ {}, { Button("one", kSave) }, { marker } }, Events({ 1 }));
        return noErr;
    }
    *form = MakeForm({ {}, { Button("bSave", kSave, formrec::kSubtypeDefaultButton), Button("bDontSave", kDontSave),
                             Button("bCancel", kCancel) } },
                     Events({ 1, 4 }));
    SetTitle(*form, "bSave", "Save");
    SetTitle(*form, "bDontSave", "Don't Save");
    SetTitle(*form, "bCancel", "Cancel");
    // The editor's fields lie behind the records, so the handle is grown to reach their end before
    // they are written. The offset is taken for a form with one page, which is what this one has.
    TbHandleSetSize(*form, formrec::EditorFieldsOffset(1) + formrec::kEditorFieldsSize);
    formrec::EditorFields fields {};
    // The width leaves 20 beyond kCancel's right edge at 330. The first test reads the same 350
    // back from the opened window.
    fields.sizes[4] = 350;
    fields.sizes[5] = 100;
    fields.fixedWidth = fields.fixedHeight = 1;
    formrec::SetEditorFields(*form, fields);
    return noErr;
}

// A chunk form of the form resource's group type: the stand-in reader makes the
// records from it.
Handle ChunkForm()
{
    const uint8_t chunk[] = { 'F', 'O', 'R', 'M', 0, 0, 0, 4, 'L', 'A', 'Y', 'O' };
    Handle h = TbHandleNew(sizeof chunk);
    std::memcpy(*h, chunk, sizeof chunk);
    return h;
}

// The program resource file the dialogs come from: the two forms, named.
int16_t MakeDialogFile(const std::filesystem::path& path)
{
    TbResFileCreateByName(path.string());
    const int16_t ref = TbResFileOpenByName(path.string());
    // A reference of 0 or less means the file did not open. It goes back as it is, and Run reports
    // the file as made only for a value above 0.
    if (ref <= 0)
        return ref;
    // Resources are added to the current file, so the new file has to be made current before the
    // two additions.
    TbResFileSetCurrent(ref);
    TbResourceAdd(ChunkForm(), "FO7Q"_os, kSaveFormId, PString("SaveChanges").s);
    TbResourceAdd(ChunkForm(), "FO7Q"_os, kPagedFormId, PString("Paged").s);
    TbResFileUpdate(ref);
    return ref;
}

// Turns a Pascal string into a std::string: the first byte is the count and the text starts one
// byte later, so 4 followed by "Save" gives the four letters.
std::string Text(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// A snapshot of what an opening or a loop may switch in the process: the three dialog mode bytes
// and the table of process variables in use. Tests take one before and compare after.
struct ModeState {
    uint8_t modes[3];
    V7QVariables* table;
    bool operator==(const ModeState& o) const
    {
        // The table is compared by address, so two sets with equal contents still differ. That is
        // what shows the process got its own set back.
        return std::memcmp(modes, o.modes, 3) == 0 && table == o.table;
    }
};

ModeState Modes()
{
    LanguageProcessState& p = CurrentLanguageProcess();
    return ModeState { { uint8_t(p.internalDialogs), uint8_t(p.dialogSetCurrent), uint8_t(p.dialogForceSwitch) },
                       p.processTable };
}

// Counts calls of the refresh handler the update test installs. It is a global so that the handler
// needs no capture.
int gRefreshes = 0;
// Widens the dialog's window by 10 at each idle event, so the size really changes whenever the
// running loop goes idle. Other events pass without effect.
bool ResizeOnIdle(DialogRecord* dialog, TbEventRecord* event)
{
    if (event->what == kEntryIdle)
        if (TbWindow* w = dialog->context->GetToolboxWindow())
            TbWindowResize(w, int16_t(w->port.portRect.right + 10), w->port.portRect.bottom, true);
    return false;
}

class DialogRunTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        savedEditor = TheFormEditorServices();
        TheFormEditorServices().ReadFormFromIFF = ReadStandIn;
        // The test plays the user on the headless screen.
        RunFormDialogsOnHeadlessScreen(true);
    }
    void TearDown() override
    {
        RunFormDialogsOnHeadlessScreen(false);
        TheFormEditorServices() = savedEditor;
        DatabaseRunFixture::TearDown();
    }
    // Runs the work in a process of its own with the engine, language, form, appearance and entry
    // layers started. The work does not assert; it sends named reports, and the test checks them
    // from the returned outcome. Work that returns early leaves later reports unsent, which is why
    // tests assert "opened" before they look at the rest.
    testsupport::ChildOutcome Run(std::function<void()> work)
    {
        MakeStructure();
        return RunInNewProcess(
            [&] {
                const std::filesystem::path file = home.path() / "Dialogs.RSR";
                // The resource file is made inside the new process and left open there, so the
                // forms can be found by name when the work opens them.
                testsupport::ChildReport("file", MakeDialogFile(file) > 0);
                work();
            },
            { { StartEngineCore, StopEngineCore },
              { StartLanguageRuntime, ReleaseLanguageGlobals },
              { StartFormRuntime, StopFormRuntime },
              { appearance::StartAppearance, appearance::StopAppearance },
              { StartRecordEntry, StopRecordEntry } });
    }
    FormEditorServices savedEditor;
};

// Follows one dialog from opening to closing: the modes are compared after the opening and again
// after the loop, the drawn screen is read back from a PNG, and a click queued beforehand ends the
// loop.
TEST_F(DialogRunTest, TheSaveChangesDialogShowsItsButtonsAndAClickOnDontSaveEndsTheLoopWithItsName)
{
    testsupport::ChildOutcome run = Run([this] {
        gBuild = Built::SaveChanges;
        // Asked for before the snapshot, so that a table first made during the opening cannot make
        // the two addresses differ.
        ProcessVariables();
        const ModeState before = Modes();
        DialogHandle dialog = OpenDialog("SaveChanges", nullptr, 1, 0, false, nullptr, false);
        testsupport::ChildReport("opened", dialog != nullptr);
        if (!dialog)
            return;
        // The opening works with the dialog's own modes and variables. The process has to get its
        // own back as soon as OpenDialog returns, not only when the dialog closes.
        testsupport::ChildReport("restored", Modes() == before);
        TbWindow* w = dialog->context->GetToolboxWindow();
        testsupport::ChildReport("window", w != nullptr && w->visible);
        if (!w)
            return;
        testsupport::ChildReport("width", int64_t(w->port.portRect.right - w->port.portRect.left));
        testsupport::ChildReport("title", Text(w->title));
        // The whole port is invalidated so that the drawing covers every button. The window is
        // then composited onto the screen surface before the PNG is saved; without that step the
        // picture could lack what was just drawn.
        InvalidateWindowRect(w, w->port.portRect);
        dialog->context->DrawNow();
        TbWindowsMarkScreenChanged();
        TbWindowsComposite(HostDisplayScreenSurface());
        const std::filesystem::path png = home.path() / "save-changes.png";
        testsupport::ChildReport("png", testsupport::SaveScreenPng(png));
        if (cairo_surface_t* saved = testsupport::LoadPngArgb(png)) {
            // Counts the dark pixels in a rectangle of the window. The window's place on the
            // screen is added to each point because the PNG shows the whole screen, and the right
            // and bottom edges are left out.
            auto dark = [&](const TbRect& r) {
                int n = 0;
                for (int y = r.top; y < r.bottom; ++y)
                    for (int x = r.left; x < r.right; ++x) {
                        const uint32_t p = testsupport::PixelAt(saved, w->bounds.left + x, w->bounds.top + y);
                        // All three colour channels must be below 0x50. A pixel of 0xFF303030
                        // counts, while 0xFF0000FF does not, because its blue is 0xFF; coloured
                        // drawing is therefore not taken for title text.
                        n += ((p >> 16) & 0xFF) < 0x50 && ((p >> 8) & 0xFF) < 0x50 && (p & 0xFF) < 0x50 ? 1 : 0;
                    }
                return int64_t(n);
            };
            testsupport::ChildReport("save", dark(kSave));
            testsupport::ChildReport("dontSave", dark(kDontSave));
            testsupport::ChildReport("cancel", dark(kCancel));
            // Columns 112 to 125 lie between kSave's right edge at 110 and kDontSave's left edge
            // at 130. The few columns left out on both sides keep a button's own border from
            // counting.
            testsupport::ChildReport("between", dark(TbRect { 60, 112, 84, 126 }));
            cairo_surface_destroy(saved);
        }

        formtest::ScriptedMouse mouse({});
        // The middle of the button in screen coordinates. Within the window that is (130 + 220) /
        // 2 = 175 across and (60 + 84) / 2 = 72 down. The click is queued before the loop starts,
        // as nothing else would end the loop.
        mouse.Click(int16_t(w->bounds.left + (kDontSave.left + kDontSave.right) / 2),
                    int16_t(w->bounds.top + (kDontSave.top + kDontSave.bottom) / 2));
        uint8_t ending[32] = {};
        // Starts as true, and the ending starts empty, so the expected false and "bDontSave" can
        // only come from the loop.
        bool cancelled = true;
        // The design bar shown: the loop dims it but for its Edit menu, and gives it back.
        InstallMenuBar(2);
        // The callback is a plain function without captures, so what it records has to live in
        // statics. They are cleared before the loop for the same reason.
        static std::string during;
        static bool processCallback;
        during.clear();
        processCallback = false;
        // Static so that the lambda can compare the process's callback with itself without
        // capturing anything.
        static EntryDialogCallback seeMenus = nullptr;
        seeMenus = [](void*, EntryCallbackRecord*, ConstStringPtr, int32_t, bool) {
            processCallback = processCallback || CurrentEntryProcess().dialogCallback == seeMenus;
            // Only the first call records the menus, since the string is no longer empty
            // afterwards. A missing menu also gives '0', so the "111" read after the loop shows
            // both that the three menus exist and that they are enabled.
            if (during.empty())
                for (int16_t id : { int16_t(1400), int16_t(1500), int16_t(1600) })
                    during += TbMenuFindById(id) && TbMenuFindById(id)->enabled ? '1' : '0';
        };
        const bool left = RunDialogLoop(dialog, ending, &cancelled, seeMenus);
        std::string after;
        for (int16_t id : { int16_t(1400), int16_t(1500), int16_t(1600) })
            after += TbMenuFindById(id) && TbMenuFindById(id)->enabled ? '1' : '0';
        testsupport::ChildReport("menusDuring", during);
        testsupport::ChildReport("menusAfter", after);
        testsupport::ChildReport("callbackDuring", processCallback);
        // The callback belongs to the process only for the length of one loop. One left behind
        // would still be called after this dialog has gone.
        testsupport::ChildReport("callbackAfter", CurrentEntryProcess().dialogCallback == nullptr);
        testsupport::ChildReport("ending", Text(ending));
        testsupport::ChildReport("left", left);
        testsupport::ChildReport("cancelled", cancelled);
        testsupport::ChildReport("afterLoop", Modes() == before);
        CloseDialog(dialog, false);
        testsupport::ChildReport("closed", FirstOpenDialog() == nullptr);
    });
    EXPECT_TRUE(run.Bool("file"));
    ASSERT_TRUE(run.Bool("opened"));
    EXPECT_TRUE(run.Bool("restored")) << "the modes and the variable set come back after the opening";
    EXPECT_TRUE(run.Bool("window"));
    EXPECT_EQ(run.Int("width"), 350) << "the form's fixed width";
    EXPECT_EQ(run.Text("title"), "SaveChanges") << "the form name is the default title";
    EXPECT_TRUE(run.Bool("png"));
    EXPECT_GT(run.Int("save"), 0) << "each button shows its title";
    EXPECT_GT(run.Int("dontSave"), 0);
    EXPECT_GT(run.Int("cancel"), 0);
    EXPECT_EQ(run.Int("between"), 0) << "nothing between the buttons";
    EXPECT_EQ(run.Text("menusDuring"), "010") << "File and Tools dimmed, Edit left to the dialog";
    EXPECT_EQ(run.Text("menusAfter"), "111") << "given back after the loop";
    EXPECT_TRUE(run.Bool("callbackDuring")) << "the loop's callback is the process's while it runs";
    EXPECT_TRUE(run.Bool("callbackAfter"));
    EXPECT_EQ(run.Text("ending"), "bDontSave");
    EXPECT_FALSE(run.Bool("left")) << "a button that only reports itself does not ask to leave";
    EXPECT_FALSE(run.Bool("cancelled"));
    EXPECT_TRUE(run.Bool("afterLoop"));
    EXPECT_TRUE(run.Bool("closed"));
}

// The design environment's own windows take their activation while a dialog runs; a
// process that serves its forms to a browser runs the dialog on the browser's requests.
TEST_F(DialogRunTest, TheLoopHandsOnActivationInDesignAndRunsOnBrowserRequestsWhenServedOnTheWeb)
{
    testsupport::ChildOutcome run = Run([] {
        gBuild = Built::SaveChanges;
        ProcessVariables();
        DialogHandle dialog = OpenDialog("SaveChanges", nullptr, 1, 0, false, nullptr, false);
        testsupport::ChildReport("opened", dialog != nullptr);
        if (!dialog)
            return;
        TbWindow* w = dialog->context->GetToolboxWindow();
        // Static because the service below is a function without captures. Each event is written
        // as its kind and the action handed on, so "8:6;" is one activation event with action 6.
        static std::string handed;
        handed.clear();
        TheEntryServices().ProgramWindowEvent = [](const TbEventRecord& event, int16_t action) {
            handed += std::to_string(event.what) + ":" + std::to_string(action) + ";";
            return true;
        };
        // A window of the process's own behind the dialog becomes inactive (only the
        // front window becomes active).
        const uint8_t title[] = "\5Other";
        TbWindow* other = TbWindowNew(TbRect { 300, 300, 340, 400 }, title, true, false, false, 0, false);
        // The loop is to hand on events for windows of its own process, so the window has to be
        // entered for this process before its event arrives.
        if (other)
            RegisterProcessWindow(1, other, CurrentProcessNumber(), 0);
        TbEventRecord activate {};
        activate.what = kEventActivate;
        // The message names the window the event is for, and the rest of the record stays zero.
        activate.message = other ? other->id : 0;
        formtest::ScriptedMouse mouse({});
        // Posted ahead of the click, because the click ends the loop and an event behind it might
        // never be read.
        TbEventPostRecord(activate);
        if (w)
            mouse.Click(int16_t(w->bounds.left + (kDontSave.left + kDontSave.right) / 2),
                        int16_t(w->bounds.top + (kDontSave.top + kDontSave.bottom) / 2));
        uint8_t ending[32] = {};
        bool cancelled = true;
        RunDialogLoop(dialog, ending, &cancelled, nullptr);
        testsupport::ChildReport("design", IsDesignProcess());
        testsupport::ChildReport("handed", handed);
        testsupport::ChildReport("design ending", Text(ending));
        // A freshly made EntryServices carries the default for each service, so taking the member
        // from one puts the default back.
        TheEntryServices().ProgramWindowEvent = EntryServices {}.ProgramWindowEvent;
        if (other) {
            // Taken out of the process's windows before it is disposed of, so the list never names
            // a window that is gone.
            UnregisterWindow(other);
            TbWindowDispose(other);
        }

        // Served on the web: each browser request becomes the form's web event; the
        // process ending ends the loop cancelled.
        static std::vector<EntryServices::WebFormRequest> requests;
        static std::string seen;
        seen.clear();
        // Each request holds a code, a flag for the process ending and a flag for aborting. Code 3
        // reaches the form as 99 and code 14 as 100, code 7 is dropped, and the fourth request
        // ends the loop, so the record reads "99;100;".
        requests = { { 3, false, false }, { 14, false, false }, { 7, false, false }, { 0, true, false } };
        // Hands out the queued requests in order. Once the queue is empty it gives a default
        // request, so the vector is never read past its end.
        TheEntryServices().RunWebFormLoop = [](saisierec&) {
            EntryServices::WebFormRequest next = requests.empty() ? EntryServices::WebFormRequest {} : requests.front();
            if (!requests.empty())
                requests.erase(requests.begin());
            return next;
        };
        TheEntryServices().WebRequest = [](saisierec&, uint16_t kind) { seen += std::to_string(kind) + ";"; };
        // From here the loop takes its input from RunWebFormLoop instead of the event queue. The
        // flag is cleared again before the dialog is closed.
        CurrentEntryProcess().webServed = 1;
        const bool left = RunDialogLoop(dialog, ending, &cancelled, nullptr);
        testsupport::ChildReport("web seen", seen);
        testsupport::ChildReport("web left", left);
        testsupport::ChildReport("web cancelled", cancelled);
        // Aborting with a request pending ends the loop without a leave.
        requests = { { 0, false, true } };
        // The run before ended cancelled and the context keeps that flag. It is cleared so that
        // this run starts fresh and its answer comes from the abort alone.
        dialog->context->cancelled_ = 0;
        const bool leftAborting = RunDialogLoop(dialog, ending, &cancelled, nullptr);
        testsupport::ChildReport("aborting left", leftAborting);
        // An empty queue shows that the loop really took the aborting request and did not end
        // before asking for one.
        testsupport::ChildReport("aborting done", requests.empty());
        // Without a server to serve it the dialog never waits: it ends cancelled.
        TheEntryServices().RunWebFormLoop = EntryServices {}.RunWebFormLoop;
        // With the default service back in place there is no server. The loop has to return by
        // itself here; one that waited for a request would hang the test.
        testsupport::ChildReport("unserved left", RunDialogLoop(dialog, ending, &cancelled, nullptr));
        testsupport::ChildReport("unserved cancelled", cancelled);
        CurrentEntryProcess().webServed = 0;
        TheEntryServices().WebRequest = EntryServices {}.WebRequest;
        CloseDialog(dialog, false);
    });
    ASSERT_TRUE(run.Bool("opened"));
    ASSERT_TRUE(run.Bool("design"));
    EXPECT_EQ(run.Text("handed"), "8:6;") << "the other window becoming inactive";
    EXPECT_EQ(run.Text("design ending"), "bDontSave");
    EXPECT_EQ(run.Text("web seen"), "99;100;") << "codes 3 and 14 reach the form, 7 does not";
    EXPECT_TRUE(run.Bool("web left"));
    EXPECT_TRUE(run.Bool("web cancelled"));
    EXPECT_FALSE(run.Bool("aborting left"));
    EXPECT_TRUE(run.Bool("aborting done"));
    EXPECT_TRUE(run.Bool("unserved left"));
    EXPECT_TRUE(run.Bool("unserved cancelled"));
}

// Goes through openings one after another, closing each dialog before the next is opened. The
// order matters from the second "SaveChanges" on, since each opening there depends on the place
// the dialog before it stored.
TEST_F(DialogRunTest, OpeningEndsPagesUpdatesAResizeAndTheRememberedPlace)
{
    testsupport::ChildOutcome run = Run([this] {
        ProcessVariables();
        const ModeState before = Modes();
        testsupport::ChildReport("unknown", OpenDialog("NoSuchForm", nullptr, 1, 0, false, nullptr, false) == nullptr);
        testsupport::ChildReport("unknownModes", Modes() == before);

        // The page asked for before the opening is the page the form opens on; the
        // form has no code and still opens, its variables set before and after.
        gBuild = Built::Paged;
        // The context is made by the caller and passed to OpenDialog, which must return this same
        // handle and not one of its own. That is how a variable and a page can be set before there
        // is a form.
        DialogHandle paged = NewDialogContext(true);
        SetDialogLong(paged, "vBefore", 5);
        GotoDialogPage(paged, 2);
        testsupport::ChildReport("paged", OpenDialog("Paged", nullptr, 1, 0, false, paged, true) == paged);
        testsupport::ChildReport("page", int64_t(GetDialogPage(paged)));
        SetDialogLong(paged, "vAfter", 6);
        // Both values in one number: 5 * 10 + 6 = 56. Losing either variable changes the result.
        testsupport::ChildReport("vars", int64_t(GetDialogLong(paged, "vBefore") * 10 + GetDialogLong(paged, "vAfter")));
        gRefreshes = 0;
        const auto refresh = TheEntryHandlers().RefreshDisplay;
        TheEntryHandlers().RefreshDisplay = [](saisierec&) { ++gRefreshes; };
        BeginDialogUpdate(paged);
        BeginDialogUpdate(paged);
        // This ends the inner of two open updates, so it must not refresh. The count is taken
        // right after it to tell the two ends apart.
        EndDialogUpdateNested(paged);
        const int nestedInner = gRefreshes;
        EndDialogUpdateNested(paged);
        const int nestedOuter = gRefreshes - nestedInner;
        // Counting starts again for the plain ends, each of which refreshes even while another
        // update is still open: two begins and two ends give 2.
        gRefreshes = 0;
        BeginDialogUpdate(paged);
        BeginDialogUpdate(paged);
        EndDialogUpdate(paged);
        EndDialogUpdate(paged);
        // The inner count is the tens and the outer the units, so no refresh and then one gives 0
        // * 10 + 1 = 1. A refresh at the inner end would show as 10 or more.
        testsupport::ChildReport("nested", int64_t(nestedInner * 10 + nestedOuter));
        testsupport::ChildReport("plain", int64_t(gRefreshes));
        // The counting handler is taken out before the dialog closes, so the entry layer's own
        // handler is back for the openings that follow.
        TheEntryHandlers().RefreshDisplay = refresh;
        CloseDialog(paged, false);

        // Kind 1 never remembers its place; kind 2 stores it and opens there again.
        gBuild = Built::SaveChanges;
        DialogHandle first = OpenDialog("SaveChanges", nullptr, 1, 0, false, nullptr, true);
        int16_t r[4];
        // For kind 1 the save must store nothing. The read that follows has to answer false, and
        // the array it was given is not looked at.
        SaveDialogPosition(first, nullptr);
        testsupport::ChildReport("kind1", ReadDialogPosition(first, r));
        CloseDialog(first, false);
        // 100 high and 350 wide, the same as the form's fixed size, so the opening has only the
        // position to apply.
        const TbRect place { 150, 90, 250, 440 };
        DialogHandle second = OpenDialog("SaveChanges", &place, 2, 0, false, nullptr, true);
        TbWindow* w = second ? second->context->GetToolboxWindow() : nullptr;
        // Top and left in one number: 150 * 1000 + 90 = 150090. A missing window gives -1, which
        // no place on the screen can give.
        testsupport::ChildReport("given", w ? int64_t(w->bounds.top * 1000 + w->bounds.left) : -1);
        SaveDialogPosition(second, nullptr);
        CloseDialog(second, false);
        // No place is passed this time, so 150090 can only come from what the second dialog
        // stored.
        DialogHandle third = OpenDialog("SaveChanges", nullptr, 2, 0, false, nullptr, true);
        w = third ? third->context->GetToolboxWindow() : nullptr;
        testsupport::ChildReport("remembered", w ? int64_t(w->bounds.top * 1000 + w->bounds.left) : -1);
        // Left there again, it opens there again; a place off the screen is forgotten.
        SaveDialogPosition(third, nullptr);
        CloseDialog(third, false);
        // A second round of saving and opening. A difference between the stored rectangle and the
        // one used for opening, such as the height of a title bar, would add up and show here.
        third = OpenDialog("SaveChanges", nullptr, 2, 0, false, nullptr, true);
        w = third ? third->context->GetToolboxWindow() : nullptr;
        testsupport::ChildReport("again", w ? int64_t(w->bounds.top * 1000 + w->bounds.left) : -1);
        // Top, left, bottom, right, with the top far below the screen. It is stored directly
        // because the window itself was never moved there. The next opening has to choose a place
        // of its own, with a top between 0 and 1000.
        const int16_t away[4] = { 4000, 90, 4100, 440 };
        StoreDialogPosition(third, away);
        CloseDialog(third, false);
        third = OpenDialog("SaveChanges", nullptr, 2, 0, false, nullptr, true);
        w = third ? third->context->GetToolboxWindow() : nullptr;
        testsupport::ChildReport("awayTop", w ? int64_t(w->bounds.top) : -1);

        // A resize while the loop runs ends it at once with "+++".
        RegisterDialog(third, ResizeOnIdle);
        // This dialog was opened with true as the last argument, unlike the one in the first test
        // whose window is visible at once, so it is shown before its loop runs.
        ShowDialog(third, true);
        uint8_t ending[32] = {};
        bool cancelled = false;
        // No click is queued. The loop goes idle, the handler widens the window, and the loop must
        // end with "+++" in place of a button's name.
        RunDialogLoop(third, ending, &cancelled, nullptr);
        testsupport::ChildReport("resized", Text(ending));
        CloseDialog(third, false);
        testsupport::ChildReport("listEmpty", FirstOpenDialog() == nullptr);
    });
    EXPECT_TRUE(run.Bool("unknown"));
    EXPECT_TRUE(run.Bool("unknownModes"));
    EXPECT_TRUE(run.Bool("paged"));
    EXPECT_EQ(run.Int("page"), 2);
    EXPECT_EQ(run.Int("vars"), 56);
    EXPECT_EQ(run.Int("nested"), 1) << "only the outermost nested end refreshes";
    EXPECT_EQ(run.Int("plain"), 2) << "every plain end refreshes";
    EXPECT_FALSE(run.Bool("kind1"));
    EXPECT_EQ(run.Int("given"), 150 * 1000 + 90);
    EXPECT_EQ(run.Int("remembered"), 150 * 1000 + 90) << "the dialog opens where it was left";
    EXPECT_EQ(run.Int("again"), 150 * 1000 + 90) << "and does not creep down each time";
    EXPECT_GT(run.Int("awayTop"), 0);
    EXPECT_LT(run.Int("awayTop"), 1000) << "a place off the screen is not used";
    EXPECT_EQ(run.Text("resized"), "+++");
    EXPECT_TRUE(run.Bool("listEmpty"));
}

// Shows the order in which a form name is answered: first a waiting step of the script, then the
// form itself, and for a name without a form the script's provider again.
TEST_F(DialogRunTest, FormsByNameRunHereAfterTheScriptAndUnknownFormsAnswerAsTheScriptDoes)
{
    testsupport::ChildOutcome run = Run([] {
        gBuild = Built::SaveChanges;
        // Steps left in the script would be answered before the form, so the queue is emptied
        // first.
        DialogScript().Reset();
        // A scripted answer comes first.
        DialogScript().Push(DialogScriptStep::Form("SaveChanges", { { "vNote", "typed" } }, "bSave"));
        // The step overwrites this value, so "typed" afterwards shows that the answer came from
        // the script although a form of that name exists.
        DialogVariables v { { "vNote", "shown" } };
        FormDialogAnswer a = RunFormDialog("SaveChanges", v);
        testsupport::ChildReport("scripted", a.button + ":" + v["vNote"]);
        // A name with no form: the scripted provider's answer (Cancel, queue empty).
        DialogVariables none;
        a = RunFormDialog("NoSuchForm", none);
        testsupport::ChildReport("unknown", std::string(a.accepted ? "accepted" : "cancelled"));
        // The form runs: a click on "bDontSave" answers with it, the variables as shown.
        formtest::ScriptedMouse mouse({});
        // RunFormDialog opens the window and runs the loop in one call, so the maker is the only
        // point where the test has the window before the loop starts. It makes the standard window
        // and queues the click at its real place; without a window it queues nothing.
        SetDialogWindowMaker([&mouse](const DialogWindowRequest& request) -> VFormWindow* {
            VFormWindow* window = MakeStandardDialogWindow(request);
            if (TbWindow* w = window ? window->GetToolboxWindow() : nullptr)
                mouse.Click(int16_t(w->bounds.left + (kDontSave.left + kDontSave.right) / 2),
                            int16_t(w->bounds.top + (kDontSave.top + kDontSave.bottom) / 2));
            return window;
        });
        DialogVariables shown { { "vNote", "shown" } };
        a = RunFormDialog("SaveChanges", shown);
        // The maker holds a reference to the local mouse, so it is removed before the mouse goes
        // out of scope.
        SetDialogWindowMaker(nullptr);
        testsupport::ChildReport("run", a.button + ":" + (a.accepted ? "accepted" : "cancelled") + ":" + shown["vNote"]);
        testsupport::ChildReport("internalMode", TheFormResourceServices().InternalDialogMode());
    });
    EXPECT_EQ(run.Text("scripted"), "bSave:typed");
    EXPECT_EQ(run.Text("unknown"), "cancelled");
    EXPECT_EQ(run.Text("run"), "bDontSave:accepted:shown");
    EXPECT_FALSE(run.Bool("internalMode")) << "internal resources only inside an opening or a dialog scope";
}

// Without a form context a plug-in is told page 1 and no control.
TEST_F(DialogRunTest, WithoutAFormThePageIsOneAndThereIsNoControl)
{
    testsupport::ChildOutcome run = Run([] {
        PluginParamBlock page;
        // The 9 is there to be overwritten. The page 1 and the control 0 expected below therefore
        // have to be written by the call and cannot be left over from an empty block.
        page.SetInt32(kPbArg1, 9);
        GatewayDispatch(80, page);
        testsupport::ChildReport("page", int64_t(page.GetInt32(kPbArg1)));
        PluginParamBlock control;
        control.SetInt32(kPbHandle, 9);
        GatewayDispatch(81, control);
        testsupport::ChildReport("control", int64_t(control.GetInt32(kPbHandle)));
        testsupport::ChildReport("error", int64_t(control.GetError()));
    });
    EXPECT_EQ(run.Int("page"), 1);
    EXPECT_EQ(run.Int("control"), 0);
    EXPECT_EQ(run.Int("error"), 0);
}

// Each call is checked on the object it names and, for disabling and hiding, on another that must
// stay as it was. The form is opened but no loop runs, so the effects are read straight from the
// objects and their records.
TEST_F(DialogRunTest, ObjectsByVariableAndByObjectName)
{
    testsupport::ChildOutcome run = Run([] {
        gBuild = Built::SaveChanges;
        DialogHandle dialog = OpenDialog("SaveChanges", nullptr, 1, 0, false, nullptr, true);
        testsupport::ChildReport("opened", dialog != nullptr);
        if (!dialog)
            return;
        auto object = [&](const char* name) {
            return RuntimeObjectOf(FindObjectByName(dialog->context->Form(), PString(name).s));
        };
        // Answers false for an object that is not a control as well as for one that is enabled, so
        // the "disabled" report is true only for a real, disabled control.
        auto disabled = [&](const char* name) {
            auto* control = dynamic_cast<VFormObject_Control*>(object(name));
            return control && control->IsDisabled();
        };
        EnableDialogObject(dialog, "bSave", false);
        testsupport::ChildReport("disabled", disabled("bSave") && !disabled("bCancel"));
        EnableDialogObject(dialog, "BSAVE", true);
        testsupport::ChildReport("enabled", !disabled("bSave"));
        // One button is hidden by its object name and the other by its variable. The third is left
        // alone and has to stay visible.
        HideDialogObjectByName(dialog, "bCancel", false);
        HideDialogObject(dialog, "bSave", false);
        testsupport::ChildReport("hidden", object("bCancel")->IsHidden() && object("bSave")->IsHidden() &&
                                               !object("bDontSave")->IsHidden());
        SetDialogObjectTitle(dialog, "bDontSave", true, PString("Discard the changes").s);
        // The new title has 19 characters where the old one had 10, so the record has to grow. The
        // record is fetched after the change, so the title is read from where it lies now.
        Handle record = object("bDontSave")->Record();
        testsupport::ChildReport("title", Text(reinterpret_cast<uint8_t*>(*record) + formrec::kActiveControl.text));
        SetDialogObjectFont(dialog, "bDontSave", 14, 3, 1, 2);
        int16_t font = 0, style = 0;
        uint8_t size = 0, alignment = 0;
        GetDialogObjectFont(dialog, "bDontSave", &font, &size, &style, &alignment);
        // Four answers in one number: font 3, size 14, style 1 and alignment 2 give 3000 + 1400 +
        // 10 + 2 = 4412.
        testsupport::ChildReport("font", int64_t(font * 1000 + size * 100 + style * 10 + alignment));
        // The four variables still hold the values from the call before, so a sum of 0 shows that
        // a name without an object clears all of them.
        GetDialogObjectFont(dialog, "vMissing", &font, &size, &style, &alignment);
        testsupport::ChildReport("noFont", int64_t(font + size + style + alignment));
        TbRect r {};
        GetDialogObjectRect(dialog, "bCancel", &r);
        testsupport::ChildReport("rect", int64_t(r.top * 1000 + r.left));
        // The rectangle still holds bCancel's place. A sum of 0 shows that the call emptied it and
        // did not leave it as it was.
        GetDialogVariableRect(dialog, "vMissing", &r);
        testsupport::ChildReport("noRect", int64_t(r.top + r.left + r.bottom + r.right));
        // The page's buttons that are not entry areas go through their variables.
        SetDialogLong(dialog, "bCancel", 0);
        EnableDialogPage(dialog, 1, false);
        testsupport::ChildReport("page", IsDialogVariableEnabled(dialog, "bCancel"));
        // The form has no page 9. The call asks to enable, so bCancel would come back on if the
        // page number were not checked.
        EnableDialogPage(dialog, 9, true);
        testsupport::ChildReport("pageOut", IsDialogVariableEnabled(dialog, "bCancel"));
        // The form has no area: the routine is kept, the data is not.
        int calls = 0;
        // The routine counts its own calls in a local. The count of 1 at the end shows that
        // setting the routine does not call it; only the direct call below does.
        const bool stored = SetDialogAreaProc(dialog, "aChart", [&calls](DialogHandle, int32_t, intptr_t) { return ++calls; }, 7);
        testsupport::ChildReport("areaData", stored || DialogAreaObjectData(dialog, "aChart") != 0);
        // The variable "aChart#", the area's name with a "#" added, holds 1 once a routine has
        // been set, even though the form has no such area.
        testsupport::ChildReport("marker", int64_t(GetDialogLong(dialog, "aChart#")));
        // Asked for in capitals to show that the routine, like the objects, is found without
        // regard to case.
        if (DialogAreaRoutine routine = DialogAreaProc(dialog, "ACHART"))
            routine(dialog, 1, 0);
        testsupport::ChildReport("calls", int64_t(calls));
        CloseDialog(dialog, false);
    });
    ASSERT_TRUE(run.Bool("opened"));
    EXPECT_TRUE(run.Bool("disabled")) << "only the objects of that variable";
    EXPECT_TRUE(run.Bool("enabled")) << "names compare without regard to case";
    EXPECT_TRUE(run.Bool("hidden"));
    EXPECT_EQ(run.Text("title"), "Discard the changes") << "the record grows to the longer title";
    EXPECT_EQ(run.Int("font"), 3 * 1000 + 14 * 100 + 1 * 10 + 2);
    EXPECT_EQ(run.Int("noFont"), 0);
    EXPECT_EQ(run.Int("rect"), kCancel.top * 1000 + kCancel.left);
    EXPECT_EQ(run.Int("noRect"), 0);
    EXPECT_FALSE(run.Bool("page"));
    EXPECT_FALSE(run.Bool("pageOut")) << "a page out of range changes nothing";
    EXPECT_FALSE(run.Bool("areaData"));
    EXPECT_EQ(run.Int("marker"), 1);
    EXPECT_EQ(run.Int("calls"), 1) << "the host's routine, found by the area's name";
}

} // namespace

namespace {

// The context id and the cancel flag the routine below works with. They are globals because the
// routine is handed over by its bare address and its arguments carry neither; both are set before
// the loop that uses them.
uint32_t gEndContext = 0;
int32_t gEndCancel = 0;
// A plug-in's event routine that ends the loop on a click.
void EndOnClick(void*, EntryCallbackRecord*, ConstStringPtr, int32_t event, bool)
{
    if (event != 4)
        return;
    // The dialog is named by its context id, and the long beside it tells whether the end is a
    // cancel. The routine only asks for the end; the running loop then writes "+" as the ending in
    // place of a button's name.
    PluginParamBlock b;
    b.Set<uint32_t>(kPbHandle, gEndContext);
    b.SetInt32(kPbArg1, gEndCancel);
    GatewayDispatch(kApiEndDialog, b);
}

} // namespace

// Uses the dialog calls as a plug-in does: each takes a parameter block and knows the dialog only
// by the id the opening gave back. The id is turned into a handle here so the effects can be
// compared with the dialog itself.
TEST_F(DialogRunTest, APluginOpensRunsAndEndsTheDialogThroughTheBlockByContextId)
{
    testsupport::ChildOutcome run = Run([this] {
        gBuild = Built::SaveChanges;
        ProcessVariables();
        const ModeState before = Modes();
        PluginParamBlock b;
        // The form name goes into the block as a C string, while the window title below goes in as
        // a Pascal string with a limit of 80.
        std::strcpy(reinterpret_cast<char*>(b.bytes + kPbText), "NoSuchForm");
        testsupport::ChildReport("missingError", int64_t(GatewayDispatch(kApiOpenDialog, b)));
        testsupport::ChildReport("missingContext", int64_t(b.Get<uint32_t>(kPbArg1)));
        testsupport::ChildReport("missingModes", Modes() == before);

        // A fresh block, so that nothing the failed opening wrote is taken as an argument of the
        // next one.
        b = PluginParamBlock {};
        std::strcpy(reinterpret_cast<char*>(b.bytes + kPbText), "SaveChanges");
        b.SetPString(kPbText2, PString("Pick one").s, 80);
        b.SetInt16(kPbWord, 1);
        // Without this marker the flag byte set next would not count, and the window would not
        // stay hidden.
        b.SetInt32(kPbLong, kOpenDialogOptionMarker);
        b.SetByte(kPbFlag2, 1); // the caller shows the window itself
        testsupport::ChildReport("openError", int64_t(GatewayDispatch(kApiOpenDialog, b)));
        // The id comes back in the same field that stayed 0 for the missing form, so 0 means that
        // no dialog was opened.
        const uint32_t ctx = b.Get<uint32_t>(kPbArg1);
        DialogHandle dialog = DialogOfContextId(ctx);
        testsupport::ChildReport("opened", dialog != nullptr);
        if (!dialog)
            return;
        testsupport::ChildReport("restored", Modes() == before);
        TbWindow* w = dialog->context->GetToolboxWindow();
        testsupport::ChildReport("hidden", w != nullptr && !w->visible);
        testsupport::ChildReport("title", w ? Text(w->title) : std::string());
        ShowDialog(dialog, true);

        // One clock for the three clicks, each later than the double-click time after
        // the one before: three single clicks, not a double one.
        formtest::ScriptedMouse mouse({});
        // Queues one click on bDontSave, runs the loop through the block and returns name,
        // cancelled and ended joined by slashes, as in "bDontSave/0/1". The routine is passed as a
        // registered id, 0 for none.
        auto clickAndRun = [&](uint32_t routine) {
            mouse.Click(int16_t(w->bounds.left + (kDontSave.left + kDontSave.right) / 2),
                        int16_t(w->bounds.top + (kDontSave.top + kDontSave.bottom) / 2), 0,
                        int32_t(TbDoubleClickTime()) + 1);
            PluginParamBlock loop;
            loop.Set<uint32_t>(kPbArg1, ctx);
            loop.Set<uint32_t>(kPbArg2, routine);
            // The cancelled byte starts at 7, a value no result uses, so the 0 or 1 read
            // afterwards was written by the loop.
            loop.SetByte(kPbFlag1, 7);
            GatewayDispatch(kApiRunDialogLoop, loop);
            return std::string(reinterpret_cast<const char*>(loop.bytes + kPbText2)) + "/" +
                   std::to_string(loop.GetByte(kPbFlag1)) + "/" + std::to_string(loop.GetByte(kPbFlag2));
        };
        testsupport::ChildReport("plain", clickAndRun(0));
        // A block field holds 32 bits, too few for an address on a 64-bit system, so the routine
        // is registered and its id passed instead. The id is retired after the last loop that uses
        // it.
        const uint32_t routine =
            GatewayIds().Register(GatewayIdKind(kSqAddressRoutine), reinterpret_cast<void*>(EndOnClick));
        gEndContext = ctx;
        gEndCancel = 1;
        testsupport::ChildReport("cancelled", clickAndRun(routine));
        gEndCancel = 0;
        testsupport::ChildReport("accepted", clickAndRun(routine));
        GatewayIds().Retire(routine);

        // Asks for an object's rectangle through the block. The rectangle starts as 1,1,1,1, so
        // "0,0,0,0" for an unknown name shows that an empty one was written. It is a local, so its
        // id is retired before the function returns and cannot outlive it.
        auto rectOf = [&](const char* name) {
            TbRect rect { 1, 1, 1, 1 };
            const uint32_t id = GatewayIds().Register(GatewayIdKind(kSqAddressData), &rect);
            PluginParamBlock r;
            r.Set<uint32_t>(kPbArg1, ctx);
            std::strcpy(reinterpret_cast<char*>(r.bytes + kPbText2), name);
            r.Set<uint32_t>(kPbArg2, id);
            GatewayDispatch(kApiGetDialogObjectRect, r);
            GatewayIds().Retire(id);
            return std::to_string(rect.top) + "," + std::to_string(rect.left) + "," + std::to_string(rect.bottom) +
                   "," + std::to_string(rect.right);
        };
        testsupport::ChildReport("rect", rectOf("bDontSave"));
        testsupport::ChildReport("noRect", rectOf("bNothing"));

        // The window resized and the form's resizing set and read through the block.
        PluginParamBlock size;
        size.Set<uint32_t>(kPbArg1, ctx);
        size.SetInt32(kPbArg2, 300);
        size.SetInt32(kPbArg3, 140);
        GatewayDispatch(kApiResizeDialogWindow, size);
        testsupport::ChildReport("resized", std::to_string(w->port.portRect.right - w->port.portRect.left) + "x" +
                                                std::to_string(w->port.portRect.bottom - w->port.portRect.top));
        // The first field carries the context id in and the first limit out, so each reading needs
        // a new block.
        auto limits = [&] {
            PluginParamBlock l;
            l.Set<uint32_t>(kPbArg1, ctx);
            GatewayDispatch(kApiGetFormSizeLimits, l);
            return std::to_string(l.GetInt32(kPbArg1)) + " " + std::to_string(l.GetInt32(kPbArg2)) + " " +
                   std::to_string(l.GetInt32(kPbArg3)) + " " + std::to_string(l.GetInt32(kPbArg4));
        };
        int16_t minimum = 0, maximum = 0;
        PluginParamBlock fixed;
        fixed.Set<uint32_t>(kPbArg1, ctx);
        fixed.SetInt32(kPbArg2, 1);
        GatewayDispatch(kApiSetFormResizableH, fixed);
        testsupport::ChildReport("resizable", GetHorizontalResizing(*dialog->context, &minimum, &maximum));
        fixed.SetInt32(kPbArg2, 0);
        GatewayDispatch(kApiSetFormResizableH, fixed);
        // Besides the answer, this fills the horizontal minimum and maximum. Together with the
        // vertical pair they are the values the block must give, read from the same context after
        // the last change.
        testsupport::ChildReport("fixed", GetHorizontalResizing(*dialog->context, &minimum, &maximum));
        int16_t vmin = 0, vmax = 0;
        GetVerticalResizing(*dialog->context, &vmin, &vmax);
        testsupport::ChildReport("limits", limits());
        testsupport::ChildReport("limits expected", std::to_string(minimum) + " " + std::to_string(maximum) + " " +
                                                        std::to_string(vmin) + " " + std::to_string(vmax));
        PluginParamBlock none;
        // A 5 is planted and no context id is set, so the 0 expected back has to be written by the
        // call.
        none.SetInt32(kPbArg2, 5);
        GatewayDispatch(kApiGetFormSizeLimits, none);
        testsupport::ChildReport("no limits", int64_t(none.GetInt32(kPbArg2)));

        PluginParamBlock d;
        d.Set<uint32_t>(kPbArg1, ctx);
        testsupport::ChildReport("dispose", int64_t(GatewayDispatch(kApiDisposeDialog, d)));
        testsupport::ChildReport("closed", FirstOpenDialog() == nullptr);
        // The same block and the same id once more. The dialog is gone, so the id must be refused
        // as a bad handle and not reach a context that was disposed of.
        testsupport::ChildReport("again", int64_t(GatewayDispatch(kApiDisposeDialog, d)));
    });
    EXPECT_TRUE(run.Bool("file"));
    EXPECT_EQ(run.Int("missingError"), 0) << "a missing form is no error";
    EXPECT_EQ(run.Int("missingContext"), 0);
    EXPECT_TRUE(run.Bool("missingModes"));
    EXPECT_EQ(run.Int("openError"), 0);
    ASSERT_TRUE(run.Bool("opened"));
    EXPECT_TRUE(run.Bool("restored")) << "the mode bytes and the variable set come back";
    EXPECT_TRUE(run.Bool("hidden")) << "with the marker, byte 9 keeps the window hidden";
    EXPECT_EQ(run.Text("title"), "Pick one");
    EXPECT_EQ(run.Text("plain"), "bDontSave/0/1") << "name, cancelled, ended";
    EXPECT_EQ(run.Text("cancelled"), "+/1/1") << "selector 425 from the routine, cancelling";
    EXPECT_EQ(run.Text("accepted"), "+/0/1");
    EXPECT_EQ(run.Text("rect"), "60,130,84,220");
    EXPECT_EQ(run.Text("noRect"), "0,0,0,0") << "the empty rectangle for a name no object has";
    EXPECT_EQ(run.Text("resized"), "300x140");
    EXPECT_TRUE(run.Bool("resizable"));
    EXPECT_FALSE(run.Bool("fixed"));
    EXPECT_EQ(run.Text("limits"), run.Text("limits expected"));
    EXPECT_EQ(run.Int("no limits"), 0) << "all 0 without a context";
    EXPECT_EQ(run.Int("dispose"), 0);
    EXPECT_TRUE(run.Bool("closed"));
    EXPECT_EQ(run.Int("again"), kApiErrBadHandle) << "a disposed context is stale";
}

// A dialog's plug-in area is served by the routine the dialog set for it by name, even
// though no plug-in has the routine its title names; the events a dialog's routines
// never take (the drag's 26, the protocol's own 600 to 650) find no routine.
TEST_F(DialogRunTest, ADialogsPluginAreaIsServedByTheRoutineTheDialogSetForIt)
{
    testsupport::ChildOutcome run = Run([] {
        // The opening below still says "SaveChanges"; this setting is what makes the reader build
        // the form with the area.
        gBuild = Built::Area;
        DialogHandle dialog = OpenDialog("SaveChanges", nullptr, 1, 0, false, nullptr, false);
        testsupport::ChildReport("opened", dialog != nullptr);
        if (!dialog)
            return;
        std::string messages;
        SetDialogAreaProc(dialog, "aArea", [&messages](DialogHandle, int32_t message, intptr_t) {
            messages += std::to_string(message) + " ";
            // Answers 5 to the select event and 0 to others, so it can be told which answer the
            // area's record holds at the end.
            return int32_t(message == kSqAreaSelect ? 5 : 0);
        }, 0);
        Handle area = FindObjectByName(dialog->context->Form(), PString("aArea").s);
        for (int16_t what : { int16_t(kSqAreaSelect), int16_t(kSqAreaUpdate), int16_t(602) }) {
            // The event is filled anew for each pass, because the call writes into its message
            // field and that field is reported right after.
            CurrentAreaEvent() = SqAreaEvent { what, 0, 0, 0, 0, 0 };
            CallPluginAreaEvent(area, kAreaCallAsSet);
            testsupport::ChildReport("message" + std::to_string(what), int64_t(CurrentAreaEvent().message));
        }
        testsupport::ChildReport("messages", messages);
        // The select event stores 5, the update event then stores 0 over it, and event 602 reaches
        // no routine and leaves the record alone, so 0 remains.
        testsupport::ChildReport("result", int64_t(int32_t(formrec::Long(area, formrec::kAreaResultOffset))));
        CloseDialog(dialog, false);
    });
    ASSERT_TRUE(run.Bool("opened"));
    EXPECT_EQ(run.Text("messages"), "21 6 ") << "the routine takes the area's events";
    EXPECT_EQ(run.Int("result"), 0) << "the last delivered answer is kept";
    EXPECT_EQ(run.Int("message21"), 0);
    EXPECT_EQ(run.Int("message602"), kSqAreaNoRoutine) << "no routine for the protocol's own events";
}
