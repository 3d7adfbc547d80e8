// The program's own form-driven dialogs: the order of their hooks and their owner's
// notices, the refusals before opening, the window kind and modal mode they keep, and
// the dialog context each holds in the engine's gateway.
#include "engine/database/VDial7Q.h"

#include "tests/framework/views/ViewWorld.h"

#include "app/ProcessWindows.h"
#include "forms/entry/DialogApi.h"
#include "framework/core/VEngine.h"
#include "framework/core/VArrayValue.h"
#include "framework/core/VString.h"
#include "framework/windows/VFrame.h"
#include "framework/windows/VPlugIn.h"
#include "framework/windows/VToolbarsUserDialog.h"
#include "forms/entry/DialogObjects.h"
#include "host/DialogProvider.h"
#include "plugins/gateway/PluginApi.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Both the owner's Notify and the dialog's hooks append here, each entry with a space after it, so
// one string comparison checks the order across the two objects. The string outlives a test, so
// whoever compares it has to clear it first, as the case loop does.
std::string gCalls;

// An owner that notes its notices and, when asked, cancels at -998.
class OwnerFrame : public VFrame {
public:
    explicit OwnerFrame(bool refuse) : VFrame(nullptr), fRefuse(refuse) { }
    // The code is logged before the refusal, so a cancelled opening still shows its -998. The data
    // argument is read as the dialog itself, and only for -998 with fRefuse set.
    bool Notify(VFrame*, int32_t code, intptr_t data) override
    {
        gCalls += std::to_string(code) + " ";
        if (code == -998 && fRefuse)
            reinterpret_cast<VDial7Q*>(data)->Cancel();
        return false;  // as a frame answers a code it does not know
    }

private:
    bool fRefuse;
};

// The hook in which Probe cancels itself: PreOpen keeps OnOpen from running, Open ends the dialog
// right after opening, Nowhere leaves the end to the scripted rounds.
enum class EndIn { Nowhere, PreOpen, Open };

class Probe : public VDial7Q {
public:
    Probe(VObject* owner, EndIn end) : VDial7Q(owner, "Probe"), fEnd(end) { }
    void OnPreOpen() override
    {
        gCalls += "pre ";
        stateInPreOpen = State();
        if (fEnd == EndIn::PreOpen)
            Cancel();
    }
    void OnOpen() override
    {
        gCalls += "open ";
        if (fEnd == EndIn::Open)
            Cancel();
    }
    void OnAccept() override
    {
        gCalls += "accept ";
        Accept();
    }
    void OnObjectEvent(const std::string& object, int16_t) override
    {
        gCalls += object + " ";
        // The setter runs while the dialog is open, so State answers 3 straight after it; the same
        // kind of call on a closed dialog leaves 0.
        SetLong("vSeen", 1);
        stateAfterSetter = State();
    }
    void OnClose() override { gCalls += "close "; }
    // -1 is a state no check expects, so a hook that did not run cannot pass for one that did.
    int16_t stateInPreOpen = -1;
    int16_t stateAfterSetter = -1;

private:
    EndIn fEnd;
};

TEST(VDial7Q, HooksAndOwnerNoticesGoInOrderAndARefusalRunsNoRound)
{
    struct Case {
        const char* name;
        bool owner, ownerRefuses;
        EndIn end;
        std::vector<std::string> buttons;  // the rounds scripted ("" cancels)
        std::string calls;
        int32_t result;
        // Steps still queued after DoModal: 1 where the dialog ends before its first round, 0
        // where the rounds were used up.
        size_t roundsLeft;
    };
    const Case cases[] = {
        {"accepted", true, false, EndIn::Nowhere, {"bOK"}, "-998 pre open accept close -997 ", 1, 0},
        {"an object, then accepted", false, false, EndIn::Nowhere, {"bMore", "OK"}, "pre open bMore accept close ", 1, 0},
        {"cancelled", true, false, EndIn::Nowhere, {""}, "-998 pre open close -997 ", 0, 0},
        {"ended from code", false, false, EndIn::Nowhere, {"+"}, "pre open accept close ", 1, 0},
        {"the owner refuses", true, true, EndIn::Nowhere, {"bOK"}, "-998 close -997 ", 0, 1},
        {"refused before opening", true, false, EndIn::PreOpen, {"bOK"}, "-998 pre close -997 ", 0, 1},
        {"closed at once", false, false, EndIn::Open, {"bOK"}, "pre open close ", 0, 1},
    };
    for (const Case& c : cases) {
        DialogScript().Reset();
        for (const std::string& button : c.buttons) {
            // An empty entry still needs a button for the step, so OK is passed and confirm, set
            // to false, makes the round a cancel; that case expects result 0 and no accept in the
            // log.
            DialogScriptStep step = DialogScriptStep::Form("Probe", {}, button.empty() ? "OK" : button);
            step.confirm = !button.empty();
            DialogScript().Push(step);
        }
        gCalls.clear();
        OwnerFrame owner(c.ownerRefuses);
        // Declared after the owner and so destroyed before it, since the dialog is given a pointer
        // to that frame.
        Probe dialog(c.owner ? &owner : nullptr, c.end);
        EXPECT_EQ(dialog.DoModal(0, 1), c.result) << c.name;
        EXPECT_EQ(gCalls, c.calls) << c.name;
        EXPECT_EQ(DialogScript().Pending(), c.roundsLeft) << c.name << ": a refused dialog runs no round";
        EXPECT_FALSE(dialog.IsOpen()) << c.name;
        // After a refusal by the owner OnPreOpen does not run and the member keeps its -1.
        if (c.end == EndIn::Nowhere && !c.ownerRefuses) {
            EXPECT_EQ(dialog.stateInPreOpen, 1) << c.name << ": initialising while OnPreOpen runs";
        }
    }
    DialogScript().Reset();
}

TEST(VDial7Q, ASetterOfAnOpenDialogLeavesAChangePendingUntilTheTurnEnds)
{
    DialogScript().Reset();
    DialogScript().Push(DialogScriptStep::Form("Probe", {}, "bMore"));
    DialogScript().Push(DialogScriptStep::Form("Probe", {}, "OK"));
    Probe dialog(nullptr, EndIn::Nowhere);
    dialog.SetLong("vClosed", 1);
    EXPECT_EQ(dialog.State(), 0) << "a setter of a closed dialog changes only the variable";
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(dialog.stateAfterSetter, 3);
    EXPECT_EQ(dialog.State(), 0);
    DialogScript().Reset();
}

TEST(VDial7Q, TheWindowKindIsChosenBeforeOpeningAndTheModalModeIsClamped)
{
    DialogScript().Reset();
    // Cancelling in OnPreOpen lets DoModal be called again and again without a scripted round, and
    // the mode is still readable after each refused opening.
    Probe dialog(nullptr, EndIn::PreOpen);
    EXPECT_EQ(dialog.WindowKind(), 5) << "not chosen";
    dialog.SetWindowKind(3);
    EXPECT_EQ(dialog.WindowKind(), 3);
    // Outside 0 to 2 the mode becomes 1, not the nearer end: 3 and 77 give 1, as -1 does, while 0
    // and 2 are kept.
    for (auto [given, kept] : {std::pair<int16_t, int16_t>{-1, 1}, {0, 0}, {2, 2}, {3, 1}, {77, 1}}) {
        dialog.DoModal(0, given);
        EXPECT_EQ(dialog.ModalMode(), kept) << given;
    }

    // Once open the kind stays.
    class Rekind : public VDial7Q {
    public:
        Rekind() : VDial7Q(nullptr, "Probe") { }
        void OnOpen() override
        {
            // In OnOpen the change comes too late, and WindowKind still answers the 5 of a dialog
            // without a choice.
            SetWindowKind(7);
            Cancel();
        }
    } open;
    open.DoModal();
    EXPECT_EQ(open.WindowKind(), 5);
    dialog.SetTitle(std::string(100, 'x'));
    EXPECT_EQ(dialog.Title().size(), 80u);
}

TEST(VDial7Q, EachDialogHoldsAContextOfTheGatewayThatFindsItAndGoesWithIt)
{
    RegisterDialogApiServices();
    // The lambda only turns the engine's block pointer into the reference GatewayDispatch takes.
    // Engine and services are in place before the first dialog, because one made without them gets
    // context 0, as the end of this test shows.
    CreateEngine([](int16_t selector, PluginParamBlock* block) { return GatewayDispatch(selector, *block); });
    // Kept outside the block, so the number outlives its dialog and can be looked up when it
    // should find nothing.
    uint32_t context = 0;
    {
        Probe own(nullptr, EndIn::Nowhere);
        context = own.Context();
        ASSERT_NE(context, 0u);
        EXPECT_EQ(VDial7Q::OfContext(context), &own);
        class Shared : public VDial7Q {
        public:
            Shared() : VDial7Q(nullptr, "Probe", 0) { }
        } shared;
        EXPECT_NE(shared.Context(), 0u);
        EXPECT_NE(shared.Context(), context);
        EXPECT_EQ(VDial7Q::OfContext(shared.Context()), &shared);
    }
    EXPECT_EQ(VDial7Q::OfContext(context), nullptr) << "the context went with its dialog";
    PluginParamBlock block;
    block.Set<uint32_t>(kPbArg1, context);
    GatewayDispatch(kApiGetDialogOwner, block);
    EXPECT_EQ(block.GetInt16(kPbError), kApiErrBadHandle);
    DestroyEngine();
    ClearApiServices();
    // Without a gateway a dialog has no context and still runs.
    Probe alone(nullptr, EndIn::PreOpen);
    EXPECT_EQ(alone.Context(), 0u);
    EXPECT_EQ(VDial7Q::OfContext(12345), nullptr);
}

// With an owner value, the owner's windows belong to "DL7Q" while the dialog runs and
// come back to it after; without one they stay as they are.
TEST(VDial7Q, TheOwnersWindowsAreLentToTheDialogWhileItRuns)
{
    RegisterDialogApiServices();
    CreateEngine([](int16_t selector, PluginParamBlock* block) { return GatewayDispatch(selector, *block); });
    ResetProcessWindows();
    static const uint8_t title[] = { 1, 'W' };
    TbWindow* mine = TbWindowNew(TbRect { 40, 40, 140, 140 }, title, false, true, false, 0);
    TbWindow* other = TbWindowNew(TbRect { 40, 40, 140, 140 }, title, false, true, false, 0);
    ASSERT_TRUE(mine && other);
    // Owner 3 is the one later handed to DoModal; 4 belongs to a bystander whose window has to
    // stay as it is.
    SetWindowOwner(mine, 3);
    SetWindowOwner(other, 4);
    class Watch : public VDial7Q {
    public:
        Watch(TbWindow* w) : VDial7Q(nullptr, "Probe"), fWindow(w) { }
        void OnOpen() override
        {
            // Read inside OnOpen because the loan lasts only as long as DoModal; afterwards the
            // owner is 3 again and the saved one 0.
            const ProcessWindowEntry* e = GetProcessWindowEntry(fWindow, false);
            ownerWhileOpen = e->owner;
            savedWhileOpen = e->savedOwner;
        }
        int32_t ownerWhileOpen = -1, savedWhileOpen = -1;

    private:
        TbWindow* fWindow;
    };
    for (int16_t owner : { 3, 0 }) {
        DialogScript().Reset();
        DialogScript().Push(DialogScriptStep::Form("Probe", {}, "OK"));
        Watch dialog(mine);
        dialog.DoModal(owner, 1);
        // For owner 3 the window shows the bytes D, L, 7, Q as its owner and 3 as the saved one;
        // for 0 nothing is lent, so it shows 3 and a saved 0.
        EXPECT_EQ(dialog.ownerWhileOpen, owner ? 0x444C3751 : 3) << owner;
        EXPECT_EQ(dialog.savedWhileOpen, owner ? 3 : 0) << owner;
        EXPECT_EQ(GetProcessWindowEntry(mine, false)->owner, 3) << owner << ": given back";
        EXPECT_EQ(GetProcessWindowEntry(mine, false)->savedOwner, 0) << owner;
        EXPECT_EQ(GetProcessWindowEntry(other, false)->owner, 4) << owner;
    }
    DialogScript().Reset();
    while (TbWindow* w = TbWindowGetFirst())
        TbWindowDisposeLayer(w);
    ResetProcessWindows();
    DestroyEngine();
    ClearApiServices();
}

TEST(VDial7Q, TheBarsDialogDeclaresItsAreaWhoseRoutineMakesAndDropsItsCheckList)
{
    ViewWorld world;
    world.Make();
    InstallPluginGateway();
    RegisterDialogApiServices();
    CreateEngine([](int16_t selector, PluginParamBlock* block) { return GatewayDispatch(selector, *block); });
    {
        // These values and the dialog end with the block. The second initialising message leaves a
        // view in the dialog, which is therefore destroyed while engine and gateway are still
        // there.
        VArrayBoolean shown(0);
        VArrayString names(0);
        shown.AppendBoolean(true);
        VStr<40> tools("Tools");
        names.AppendString(tools);
        DialogScript().Reset();
        DialogScript().Push(DialogScriptStep::Form(VToolbarsUserDialog::kFormName, {}, "OK"));
        VToolbarsUserDialog dialog(&shown, &names);
        dialog.DoModal();  // OnPreOpen declares the area
        // The context and the declared routine outlast the modal run, so the handle can be looked
        // up and the routine called by hand.
        DialogHandle handle = DialogOfContextId(dialog.Context());
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(GetDialogLong(handle, "vCheckList#"), 1) << "the area has its routine";
        DialogAreaRoutine routine = DialogAreaProc(handle, "vCheckList");
        ASSERT_TRUE(bool(routine));
        EXPECT_EQ(routine(handle, 99, 1), 0) << "another message makes nothing";
        EXPECT_EQ(dialog.PlugInOf("vCheckList"), nullptr);
        EXPECT_EQ(routine(handle, VDial7Q::kAreaInitMessage, 1), 1);
        EXPECT_NE(dialog.PlugInOf("vCheckList"), nullptr) << "the view made through CreatePlugIn";
        EXPECT_EQ(routine(handle, VDial7Q::kAreaCloseMessage, 1), 1);
        EXPECT_EQ(dialog.PlugInOf("vCheckList"), nullptr);
        EXPECT_EQ(routine(handle, VDial7Q::kAreaInitMessage2, 1), 1) << "the second initialising message";
        EXPECT_EQ(routine(handle, VDial7Q::kAreaInitMessage, 7), 0) << "an area number it never gave";
        // The dialog goes with its view.
        DialogScript().Reset();
    }
    DestroyEngine();
    ReleasePluginGateway();
    ClearApiServices();
    world.End();
}

} // namespace
