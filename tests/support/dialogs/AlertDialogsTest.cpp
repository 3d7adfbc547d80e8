// The alert, confirm and request dialogs, answered by a recording provider or by the
// scripted one; the toolbox dialogs over real resource files.
#include "support/dialogs/AlertDialogs.h"

#include "host/DialogProvider.h"
#include "framework/text/IndexedStrings.h"
#include "framework/memory/LastError.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include "tests/support/TestSupport.h"

#include "toolbox/System.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// A length byte followed by the text. The text must not exceed 255 characters, because the length
// is one byte and the array has 255 left after it. Used as a temporary argument, the bytes live
// until the call's full expression ends.
struct PStr {
    uint8_t bytes[256];
    explicit PStr(const std::string& s)
    {
        bytes[0] = uint8_t(s.size());
        std::memcpy(bytes + 1, s.data(), s.size());
    }
    operator ConstStringPtr() const { return bytes; }
};

// Takes the length from byte 0, so the text needs no terminator and may be empty.
std::string Text(ConstStringPtr p)
{
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

// Records every form and alert and answers from its queues (Cancel when empty).
class RecordingProvider : public DialogProvider {
public:
    // The defaults mean OK with nothing entered, so pushing {} queues a plain acceptance.
    struct FormAnswer {
        bool accepted = true;
        DialogVariables entered;
        std::function<void()> during; // what happens while the form waits
    };
    std::deque<FormAnswer> forms;
    std::deque<AlertAnswer> alerts;
    std::vector<std::string> formNames;
    std::vector<DialogVariables> formVariables;
    std::vector<AlertRequest> alertRequests;

    FileDialogAnswer RunFile(const FileDialogRequest&) override { return {}; }
    FolderDialogAnswer RunFolder(const FolderDialogRequest&) override { return {}; }
    ColorDialogAnswer RunColor(const ColorDialogRequest&) override { return {}; }
    PageSetupDialogAnswer RunPageSetup(const PageSetup&) override { return {}; }
    AlertAnswer RunAlert(const AlertRequest& request) override
    {
        // Recorded before the queue is looked at, so a test can inspect an alert it queued no
        // answer for.
        alertRequests.push_back(request);
        if (alerts.empty())
            return {};
        AlertAnswer a = alerts.front();
        alerts.pop_front();
        return a;
    }
    FormDialogAnswer RunForm(const std::string& name, DialogVariables& variables) override
    {
        formNames.push_back(name);
        // A copy taken before the answer is merged: formVariables shows what the dialog passed in,
        // not what was typed.
        formVariables.push_back(variables);
        FormDialogAnswer answer;
        if (forms.empty())
            return answer;
        FormAnswer f = forms.front();
        // The answer leaves the queue before its callback runs, so a form opened from the callback
        // would take the next answer.
        forms.pop_front();
        // Runs while the caller is still waiting for RunForm, which lets a test change state
        // between the caller's checks before and after the form.
        if (f.during)
            f.during();
        // A cancelled form leaves the caller's variables as they were, even when the answer has
        // entries.
        if (f.accepted) {
            answer.accepted = true;
            answer.button = "OK";
            for (const auto& [key, value] : f.entered)
                variables[key] = value;
        }
        return answer;
    }
};

// Installs the recording provider for each test and puts the shared state back afterwards. Derived
// fixtures that override SetUp must call this one, or their dialogs will not reach the recorder.
class AlertDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        fPrevious = DialogProviderInstall(&provider);
        TbResLoadSet(true);
    }
    void TearDown() override
    {
        // The recorder is a member of the fixture, so the installed pointer must be replaced
        // before the fixture is destroyed.
        DialogProviderInstall(fPrevious);
        DialogScript().Reset();
        TbResFileCloseAll();
        // Tests store lambdas here that capture their own locals or the fixture. Restoring the
        // defaults keeps later tests from calling them.
        gAlertDialogServices = AlertDialogServices{};
        gIndexedStringServices = IndexedStringServices{};
    }

    RecordingProvider provider;
    bool aborted = false;

private:
    DialogProvider* fPrevious = nullptr;
};

// No answers are queued, so the four forms are cancelled; the test is about what they were given.
TEST_F(AlertDialogs, EachFormGetsItsVariables)
{
    Str255 text;
    // Nine bytes are the length byte and the eight characters of "old text".
    std::memcpy(text, PStr("old text").bytes, 9);
    AlertDialog(PStr("Disk full"));
    ConfirmDialog(nullptr, PStr("Delete?"));
    AreYouSureDialog(nullptr);
    RequestDialog(PStr("Name:"), text, nullptr);
    const std::vector<std::string> names = {"attention", "daccord", "areyousur", "Ask2"};
    EXPECT_EQ(provider.formNames, names);
    ASSERT_EQ(provider.formVariables.size(), 4u);
    EXPECT_EQ(provider.formVariables[0], (DialogVariables{{"mess0", "Disk full"}}));
    EXPECT_EQ(provider.formVariables[1], (DialogVariables{{"mess0", "Delete?"}}));
    EXPECT_EQ(provider.formVariables[2], DialogVariables{});
    EXPECT_EQ(provider.formVariables[3], (DialogVariables{{"mess0", "Name:"}, {"Ent0", "old text"}}));
}

TEST_F(AlertDialogs, ConfirmationsAreTrueOnlyWhenAcceptedAndNotAborted)
{
    // The lambda reads the member at each call, so an abort set while a form is up is seen once
    // the form returns.
    gAlertDialogServices.ProcessAborted = [this] { return aborted; };
    struct Case {
        const char* name;
        bool accepted;
        bool abortWhileWaiting;
        bool expected;
    };
    const Case cases[] = {
        {"accepted", true, false, true},
        {"cancelled", false, false, false},
        {"aborted while waiting", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Round 0 asks ConfirmDialog and round 1 AreYouSureDialog, with the same answer and the
        // same expected result.
        for (int which = 0; which < 2; ++which) {
            // An abort left over from the round before would keep the next dialog from being
            // shown.
            aborted = false;
            RecordingProvider::FormAnswer answer;
            answer.accepted = c.accepted;
            if (c.abortWhileWaiting)
                answer.during = [this] { aborted = true; };
            provider.forms.push_back(answer);
            const bool result = which == 0 ? ConfirmDialog(nullptr, PStr("Sure?")) : AreYouSureDialog(nullptr);
            EXPECT_EQ(result, c.expected);
        }
    }
    // A process already told to abort gets false without a dialog.
    aborted = true;
    const size_t before = provider.formNames.size();
    // An acceptance is waiting, so a false result must come from the abort check made before the
    // form is run.
    provider.forms.push_back({});
    EXPECT_FALSE(ConfirmDialog(nullptr, PStr("Sure?")));
    EXPECT_EQ(provider.formNames.size(), before);
}

TEST_F(AlertDialogs, RequestsReadTheEntryBackAndSetDialogCancelled)
{
    gAlertDialogServices.ProcessAborted = [this] { return aborted; };
    struct Case {
        const char* name;
        bool accepted;
        bool abortWhileWaiting;
        const char* expectedText;
        uint8_t expectedCancelled;
    };
    // In the aborted case the form was accepted: the typed text still reaches the caller, but
    // DialogCancelled is 1. Callers therefore cannot judge from the text alone.
    const Case cases[] = {
        {"accepted", true, false, "typed", 0},
        {"cancelled", false, false, "given", 1},
        {"aborted", true, true, "typed", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aborted = false;
        RecordingProvider::FormAnswer answer;
        answer.accepted = c.accepted;
        answer.entered = {{"Ent0", "typed"}};
        if (c.abortWhileWaiting)
            answer.during = [this] { aborted = true; };
        provider.forms.push_back(answer);
        // Neither expected value is 7, so the check fails if RequestDialog leaves the flag
        // unwritten.
        DialogCancelled = 7;
        Str255 text;
        std::memcpy(text, PStr("given").bytes, 6);
        RequestDialog(PStr("Prompt"), text, nullptr);
        EXPECT_EQ(Text(text), c.expectedText);
        EXPECT_EQ(DialogCancelled, c.expectedCancelled);
    }

    // An entry longer than 255 characters is cut; the empty request cuts its prompt.
    aborted = false;
    RecordingProvider::FormAnswer longAnswer;
    longAnswer.entered = {{"Ent0", std::string(300, 'e')}};
    provider.forms.push_back(longAnswer);
    Str255 text;
    std::memcpy(text, PStr("given").bytes, 6);
    // The entry starts blank although the buffer holds "given". The prompt is cut from 100 to 80
    // characters, and the 300 typed ones to the 255 a length byte can express.
    RequestDialogEmpty(PStr(std::string(100, 'p')), text, nullptr);
    EXPECT_EQ(Text(text), std::string(255, 'e'));
    EXPECT_EQ(provider.formVariables.back().at("mess0"), std::string(80, 'p'));
    EXPECT_EQ(provider.formVariables.back().at("Ent0"), "");
}

TEST_F(AlertDialogs, AlertsGiveTheFrontModalWindowBack)
{
    // Only the address matters; it stands for a window and is compared, never read.
    int window = 0;
    std::vector<void*> activated;
    gAlertDialogServices.FrontModalWindow = [&]() -> void* { return &window; };
    gAlertDialogServices.ActivateWindow = [&](void* w) { activated.push_back(w); };
    AlertDialog(PStr("x"));
    AreYouSureDialog(nullptr);
    // One activation for each dialog, also when it was cancelled, as both are here with an empty
    // queue.
    EXPECT_EQ(activated, (std::vector<void*>{&window, &window}));
}

TEST_F(AlertDialogs, TheScriptedProviderAnswersByName)
{
    // With no provider installed the dialogs are answered from DialogScript. TearDown puts the
    // earlier provider back.
    DialogProviderInstall(nullptr);
    DialogScript().Reset();
    DialogScript().Push(DialogScriptStep::Form("Ask2", {{"Ent0", "from the script"}}));
    Str255 text = {0};
    RequestDialog(PStr("Name?"), text, nullptr);
    EXPECT_EQ(Text(text), "from the script");
    EXPECT_EQ(DialogCancelled, 0);
    // An empty script answers Cancel and says so.
    EXPECT_FALSE(ConfirmDialog(nullptr, PStr("Go on?")));
    ASSERT_FALSE(DialogScript().Log().empty());
    EXPECT_NE(DialogScript().Log().back().find("Cancel"), std::string::npos);
}

// --- toolbox dialogs over resource files ------------------------------------------

void Put16(std::vector<uint8_t>& b, int32_t v)
{
    // High byte first whatever the host's order. The cast makes the shift work on unsigned bits,
    // so -1 gives 0xFF, 0xFF.
    b.push_back(uint8_t(uint32_t(v) >> 8));
    b.push_back(uint8_t(v));
}

// Builds the bytes of a DLOG resource: the bounds as top, left, bottom, right, then the flags, the
// item list's id and a counted title. A height of 120 and a width of 400 give 40, 40, 160, 440.
std::vector<uint8_t> DialogBody(int16_t height, int16_t width, int16_t itemList)
{
    std::vector<uint8_t> b;
    for (int32_t v : {40, 40, 40 + height, 40 + width, 1})
        Put16(b, v);
    for (int i = 0; i < 8; ++i)
        b.push_back(i == 0 ? 1 : 0); // visible, spares, close box, refCon
    Put16(b, itemList);
    // The title's length byte; it must match the five characters that follow.
    b.push_back(5);
    b.insert(b.end(), {'T', 'i', 't', 'l', 'e'});
    return b;
}

struct ItemDesc {
    uint8_t type;
    std::string text;
};

// Builds a DITL resource. Each item takes 14 bytes before its text: four zero bytes, eight for the
// rectangle, then the type and the text's length.
std::vector<uint8_t> ItemListBody(const std::vector<ItemDesc>& items)
{
    std::vector<uint8_t> b;
    // The list stores the number of items less one, so four items are written as 3 and an empty
    // list as -1.
    Put16(b, int32_t(items.size()) - 1);
    for (const ItemDesc& item : items) {
        b.insert(b.end(), 4, 0);
        for (int32_t v : {10, 10, 30, 80})
            Put16(b, v);
        b.push_back(item.type);
        b.push_back(uint8_t(item.text.size()));
        b.insert(b.end(), item.text.begin(), item.text.end());
        // Odd texts get a padding byte, so the next item starts at an even offset. "OK" needs
        // none.
        if (item.text.size() % 2 != 0)
            b.push_back(0);
    }
    return b;
}

// Item 1 is the OK button. The ^0 to ^3 texts are placeholders for the message, and the 0x80 bit
// marks an item as disabled.
const std::vector<ItemDesc> kAlertItems = {
    {4, "OK"}, {8 | 0x80, "^0"}, {8 | 0x80, "^1^2^3"}, {0, ""}};

class ToolboxDialogs : public AlertDialogs {
protected:
    struct Resource {
        ResType type;
        int16_t id;
        std::vector<uint8_t> body;
    };
    // Writes the resources to a new file, closes it and opens it again for reading, so the dialogs
    // load what was stored. A failed ASSERT leaves this helper but not the calling test.
    void OpenFile(const std::vector<Resource>& resources)
    {
        const std::string path = (dir / ("dialogs" + std::to_string(++fFiles) + ".rsrc")).string();
        TbResFileCreateByName(path);
        int16_t ref = TbResFileOpenByName(path);
        ASSERT_NE(ref, kTbResNoFile);
        for (const Resource& r : resources) {
            Handle h = TbHandleNew(int32_t(r.body.size()));
            std::memcpy(*h, r.body.data(), r.body.size());
            TbResourceAdd(h, r.type, r.id, nullptr);
        }
        TbResFileClose(ref);
        ASSERT_NE(TbResFileOpenByName(path, kTbResPermRead), kTbResNoFile);
    }
    // The default item list is 301, so a file using it also needs Items(301) for the dialog to
    // load.
    static Resource Dialog(int16_t id, int16_t height = 120, int16_t width = 400, int16_t items = 301)
    {
        return {"DLOG"_os, id, DialogBody(height, width, items)};
    }
    static Resource Items(int16_t id, const std::vector<ItemDesc>& items = kAlertItems)
    {
        return {"DITL"_os, id, ItemListBody(items)};
    }

    testsupport::TempDir dir;

private:
    int fFiles = 0;
};

TEST_F(ToolboxDialogs, LargerScreensChooseTheirVariants)
{
    // 10400 is there as bait: adding 5000 to 5400 would find it, so the test notices if that step
    // is wrongly taken.
    OpenFile({Dialog(301), Dialog(5301), Dialog(302), Dialog(6302), Dialog(5302), Dialog(5400), Dialog(10400),
              Items(301)});
    struct Case {
        int16_t id;
        int16_t right, bottom;
        int16_t expected;
    };
    // From 800 by 600 the id plus 6000 is tried first, then plus 5000; from 640 by 480 just plus
    // 5000; below that the id itself. Both sides must reach the limit, so 799 by 600 counts as the
    // middle size.
    const Case cases[] = {
        {301, 1024, 768, 5301},  // no +6000: +5000
        {302, 1024, 768, 6302},  // +6000 first
        {302, 800, 600, 6302},
        {302, 799, 600, 5302},
        {302, 640, 480, 5302},
        {302, 639, 480, 302},
        {302, 640, 479, 302},
        {5400, 700, 500, 5400},  // at or above 5000: never +5000
        {5400, 1024, 768, 5400}, // 11400 is not there
        {303, 1024, 768, 0},     // no such dialog
    };
    for (const Case& c : cases) {
        gAlertDialogServices.MainWindowContentRect = [&] { return TbRect{0, 0, c.bottom, c.right}; };
        // The variants that are probed for and not found must not disturb the caller's last error,
        // even when nothing loads.
        SetLastError(-55);
        ToolboxDialog* dialog = LoadDialogCentered(c.id);
        EXPECT_EQ(LastError(), -55);
        if (c.expected == 0) {
            EXPECT_EQ(dialog, nullptr);
            continue;
        }
        ASSERT_NE(dialog, nullptr) << c.id << " " << c.right;
        EXPECT_EQ(dialog->id, c.expected) << c.id << " " << c.right << "x" << c.bottom;
        DisposeToolboxDialog(dialog);
    }
}

TEST_F(ToolboxDialogs, DialogsAreCentredAndShownUnlessSuppressed)
{
    OpenFile({Dialog(301), Items(301)});
    int shows = 0, selects = 0;
    gAlertDialogServices.ShowProcessWindow = [&](void*) { ++shows; };
    gAlertDialogServices.SelectProcessWindow = [&](void*) { ++selects; };
    // The area does not start at 0, so the expected position shows that its left and top edges
    // enter the sums.
    gAlertDialogServices.MainWindowContentRect = [] { return TbRect{20, 10, 620, 630}; };
    ToolboxDialog* dialog = LoadDialogCentered(301);
    ASSERT_NE(dialog, nullptr);
    // left (630 - 400 - 10) / 2, top (620 - 120 - 20 - 20) / 3 + 20
    EXPECT_EQ(dialog->bounds.left, 110);
    // 460 / 3 is 153 in whole numbers, and 20 more makes 173. The bottom follows from the height:
    // 173 + 120 = 293.
    EXPECT_EQ(dialog->bounds.top, 173);
    EXPECT_EQ(dialog->bounds.right, 510);
    EXPECT_EQ(dialog->bounds.bottom, 293);
    EXPECT_EQ(dialog->title, "Title");
    ASSERT_EQ(dialog->items.size(), 4u);
    // The stored byte 8 | 0x80 is split into the type 8 and the disabled flag.
    EXPECT_EQ(dialog->items[1].type, 8);
    EXPECT_TRUE(dialog->items[1].disabled);
    EXPECT_TRUE(dialog->shown);
    EXPECT_TRUE(dialog->layerStyle);
    EXPECT_EQ(TbLayerOption(kTbOptionDialogStyle, false), 0) << "asked for one dialog only";
    DisposeToolboxDialog(dialog);

    SuppressNextDialogShow();
    dialog = LoadDialogCentered(301);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->shown);
    DisposeToolboxDialog(dialog);
    dialog = LoadDialogCentered(301); // the flag held once
    EXPECT_TRUE(dialog->shown);
    DisposeToolboxDialog(dialog);
    EXPECT_EQ(shows, 2);
    // Three dialogs were loaded. The suppressed one was not shown but was still selected.
    EXPECT_EQ(selects, 3);
}

TEST_F(ToolboxDialogs, BrokenResourcesLoadNothing)
{
    std::vector<uint8_t> overrun = ItemListBody(kAlertItems);
    // Offset 2 skips the count, and 13 more bytes lead to the first item's length.
    overrun[2 + 13] = 200; // the first item's text runs past the end
    std::vector<uint8_t> tooMany = ItemListBody(kAlertItems);
    // The low byte of the count now claims ten items where four follow.
    tooMany[1] = 9;
    // 312 names an item list that is not in the file, and 313 is too short to hold even its
    // bounds.
    OpenFile({Dialog(310, 120, 400, 310), {"DITL"_os, 310, overrun}, Dialog(311, 120, 400, 311),
              {"DITL"_os, 311, tooMany}, Dialog(312, 120, 400, 999), {"DLOG"_os, 313, {0, 1, 2}}});
    for (int16_t id : {310, 311, 312, 313})
        EXPECT_EQ(LoadDialogCentered(id), nullptr) << id;
}

TEST_F(ToolboxDialogs, AlertsShowTheirMessageAndRunUntilOk)
{
    // Dialog 900 shares item list 999, so one list serves both fixed alerts.
    OpenFile({Dialog(301), Items(301), Dialog(999, 100, 300, 999),
              Items(999, {{4, "OK"}, {8, "Something cannot go on."}, {4, "Stop"}}), Dialog(900, 100, 300, 999)});
    // 600 by 400 is below the first size limit, so 301 is loaded under its own id.
    gAlertDialogServices.MainWindowContentRect = [] { return TbRect{0, 0, 400, 600}; };
    int splash = 0, debugger = 0, arrow = 0;
    gAlertDialogServices.CloseSplashWindow = [&] { ++splash; };
    gAlertDialogServices.ClosePendingDebuggerWindow = [&] { ++debugger; };
    gAlertDialogServices.SetArrowCursor = [&] { ++arrow; };

    // The number counts buttons from 1, not items.
    provider.alerts.push_back({false, 1});
    AlertDialog301(PStr("The file is locked."));
    ASSERT_EQ(provider.alertRequests.size(), 1u);
    EXPECT_EQ(provider.alertRequests[0].dialogId, 301);
    EXPECT_EQ(provider.alertRequests[0].text, "The file is locked.");
    // The message items are not buttons, so OK is the only one offered.
    EXPECT_EQ(provider.alertRequests[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(splash, 1);
    EXPECT_EQ(debugger, 1);
    EXPECT_EQ(arrow, 1);

    // 999 runs until item 1: "Stop" (the second button, item 3) does not end it.
    int32_t processCode = 0;
    gAlertDialogServices.SetProcessErrorCode = [&](int32_t code) { processCode = code; };
    provider.alertRequests.clear();
    provider.alerts.push_back({false, 2});
    provider.alerts.push_back({false, 1});
    SetLastError(0);
    AlertDialog999();
    // Button 2 made the alert run a second time, and button 1 then ended it.
    EXPECT_EQ(provider.alertRequests.size(), 2u);
    EXPECT_EQ(provider.alertRequests[0].text, "Something cannot go on.");
    EXPECT_EQ(LastError(), kFixedAlertError);
    EXPECT_EQ(processCode, kFixedAlertError);

    // An aborted process is not kept waiting; the error is left all the same.
    gAlertDialogServices.ProcessAborted = [] { return true; };
    provider.alertRequests.clear();
    SetLastError(0);
    AlertDialog999();
    EXPECT_TRUE(provider.alertRequests.empty());
    EXPECT_EQ(LastError(), kFixedAlertError);

    // The memory alert's runner.
    RunSimpleAlert(900);
    // ProcessAborted still returns true here, yet this runner shows its alert once, and the empty
    // queue's default answer ends it.
    ASSERT_EQ(provider.alertRequests.size(), 1u);
    EXPECT_EQ(provider.alertRequests[0].dialogId, 900);
}

TEST_F(ToolboxDialogs, HeadlessAlertsTakeTheScriptAndEndWithoutOne)
{
    OpenFile({Dialog(301), Items(301)});
    DialogProviderInstall(nullptr);
    DialogScript().Reset();
    DialogScript().Push(DialogScriptStep::Alert(1));
    ToolboxDialog* dialog = LoadDialogCentered(301);
    EXPECT_EQ(RunModalDialogUntil(dialog, 1, false), 1);
    // The step was used up, so the result came from the script and not from the empty-script
    // fallback.
    EXPECT_EQ(DialogScript().Pending(), 0u);
    EXPECT_EQ(DialogScript().LastAlertRequest().dialogId, dialog->id);
    DisposeToolboxDialog(dialog);
    // Nobody to press OK: the alert ends at once and the log says so.
    AlertDialog301(PStr("unattended"));
    ASSERT_FALSE(DialogScript().Log().empty());
    EXPECT_NE(DialogScript().Log().back().find("Cancel"), std::string::npos);
    EXPECT_EQ(DialogScript().LastAlertRequest().text, "unattended");
}

TEST_F(ToolboxDialogs, ConfirmIndexedFillsTypedPlaceholders)
{
    // A string list starts with its count as two bytes, high byte first: one string here, then its
    // length and text.
    std::vector<uint8_t> list = {0, 1};
    const std::string item = "Delete %S (%d of %d)?";
    list.push_back(uint8_t(item.size()));
    list.insert(list.end(), item.begin(), item.end());
    OpenFile({{"STR#"_os, 700, list}});
    VMacStr<31> name("lines");
    // One acceptance is queued for two calls. The second finds the queue empty and returns false,
    // but its message is recorded all the same.
    provider.forms.push_back({});
    EXPECT_TRUE(ConfirmIndexedDialog(nullptr, 700, 1, {VFormatArg(name), VFormatArg(3)}));
    ASSERT_EQ(provider.formNames.back(), "daccord");
    // The second %d has no argument and stays as it is.
    EXPECT_EQ(provider.formVariables.back().at("mess0"), "Delete lines (3 of %d)?");
    // %S does not take an integer: it stays, and %d takes it.
    EXPECT_FALSE(ConfirmIndexedDialog(nullptr, 700, 1, {VFormatArg(7)}));
    EXPECT_EQ(provider.formVariables.back().at("mess0"), "Delete %S (7 of %d)?");
}

} // namespace

namespace {

// The program's own dialogs and lists as the build compiles them.
class ShippedResources : public AlertDialogs {
protected:
    void SetUp() override
    {
        // The base class comes first: it installs the provider and sets up resource loading before
        // the file is opened.
        AlertDialogs::SetUp();
        const std::string path = (testsupport::ShareDir() / "Framework.RSR").string();
        ASSERT_NE(TbResFileOpenByName(path, kTbResPermRead), kTbResNoFile) << path;
        // A fatal failure in SetUp keeps the test body from running, so a missing dialog is
        // reported here with its cause.
        if (TbResourceGet("DLOG"_os, kAlertDialogId) == nullptr)
            FAIL() << "the dialog and string sources are not compiled into Framework.RSR";
    }
};

TEST_F(ShippedResources, AlertsAndListsAreThere)
{
    // Rectangles are top, left, bottom, right: 639 wide is one short of the first variant, 640
    // reaches it, and 1024 by 768 takes the +6000 one.
    const std::pair<TbRect, int16_t> areas[] = {
        {TbRect{0, 0, 480, 639}, 301}, {TbRect{0, 0, 480, 640}, 5301}, {TbRect{0, 0, 768, 1024}, 6301}};
    for (const auto& [area, expected] : areas) {
        // The init capture copies the rectangle, since C++17 does not let a lambda capture a
        // structured binding by name.
        gAlertDialogServices.MainWindowContentRect = [area = area] { return area; };
        provider.alertRequests.clear();
        AlertDialog301(PStr("The file is locked."));
        ASSERT_EQ(provider.alertRequests.size(), 1u);
        EXPECT_EQ(provider.alertRequests[0].dialogId, expected);
        EXPECT_EQ(provider.alertRequests[0].text, "The file is locked.");
        EXPECT_EQ(provider.alertRequests[0].buttons, std::vector<std::string>{"OK"});
    }
    for (int16_t id : {900, 999}) {
        ToolboxDialog* dialog = LoadDialogCentered(id);
        ASSERT_NE(dialog, nullptr) << id;
        // Item 1 must be a button, because that is the item AlertDialog999 waits for.
        EXPECT_EQ(dialog->items[0].type, 4) << id;
        DisposeToolboxDialog(dialog);
    }

    Str255 out;
    // List, item number and exact text: inserting or moving a string in a list shows up as a
    // different word.
    const std::tuple<int16_t, int16_t, std::string> items[] = {
        {kCommandListDefault, kTrueWordItem, "True"}, {kCommandListOther, kFalseWordItem, "False"},
        {kTimeWordsList, 7, ":"}, {106, 3, "@"}, {kDateOrderList, 4, "MM/DD/YY"}};
    for (const auto& [list, item, expected] : items) {
        GetIndexedString(out, list, item);
        EXPECT_EQ(Text(out), expected) << list << "/" << item;
    }
}

} // namespace
