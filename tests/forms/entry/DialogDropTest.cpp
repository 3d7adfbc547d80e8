// A drop inside an internal dialog run by name on the headless screen: the dialog has
// its variables and no record. The user presses on a pop-up that may be dragged, moves
// onto an area of the form with a routine of its own and lets go there; the area is
// asked whether it takes the drop and is given it at the point in the area, and the
// round ends at the area with the pop-up named as where the drag came from.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/forms/entry/EntryFixture.h"
#include "tests/support/InjectedInput.h"

#include "app/ProcessEvents.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"

#include "app/DialogArrays.h"
#include "forms/appearance/AppearanceStart.h"
#include "forms/entry/DialogObjects.h"
#include "forms/entry/DialogRun.h"
#include "forms/entry/DragFrames.h"
#include "forms/entry/RecordEntryStart.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/VFormObject_Control.h"
#include "support/services/FormEditorServices.h"
#include "framework/windows/VDragDrop.h"
#include "host/DialogProvider.h"
#include "toolbox/Events.h"
#include "toolbox/Resources.h"
#include "toolbox/Windows.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

using namespace dbrun;
using formtest::MakeForm;
using formtest::ObjectDesc;

constexpr int16_t kDropFormId = 20120;
const TbRect kFrom { 20, 20, 40, 140 }, kArea { 60, 20, 160, 260 }, kOK { 180, 160, 204, 250 };

ObjectDesc Active(const char* name, TbRect rect, int16_t subtype)
{
    ObjectDesc d;
    d.kind = formrec::kKindActive;
    d.name = name;
    d.rect = rect;
    d.subtype = subtype;
    d.variable = name;
    return d;
}

VDragDropProperties Settings(uint8_t drag, uint8_t drop)
{
    VDragDropProperties p;
    p.SetActions(1);
    p.AddFlavor(drag, drop, kObjectDragFlavor);
    return p;
}

// The form the stand-in reader makes: the pop-up dragged from, the area dropped on.
OSErr ReadStandIn(Handle resource, Handle* form)
{
    *form = nullptr;
    if (!IsChunkForm(*resource, TbHandleGetSize(resource)))
        return 9001;
    *form = MakeForm({ {}, { Active("aFrom", kFrom, 5), Active("vArea", kArea, 6), Active("bOK", kOK, 2) } }, 0);
    SetDragSettings(FindObjectByName(*form, PString("aFrom").s), Settings(1, 0));
    SetDragSettings(FindObjectByName(*form, PString("vArea").s), Settings(0, 1));
    return noErr;
}

bool MakeDialogFile(const std::filesystem::path& path)
{
    TbResFileCreateByName(path.string());
    const int16_t ref = TbResFileOpenByName(path.string());
    if (ref <= 0)
        return false;
    TbResFileSetCurrent(ref);
    const uint8_t chunk[] = { 'F', 'O', 'R', 'M', 0, 0, 0, 4, 'L', 'A', 'Y', 'O' };
    Handle h = TbHandleNew(sizeof chunk);
    std::memcpy(*h, chunk, sizeof chunk);
    TbResourceAdd(h, "FO7Q"_os, kDropFormId, PString("Dropping").s);
    TbResFileUpdate(ref);
    return true;
}

// What the area's routine was asked during the drag, and where.
std::string gAsked;

class DialogDropTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        savedEditor = TheFormEditorServices();
        TheFormEditorServices().ReadFormFromIFF = ReadStandIn;
        RunFormDialogsOnHeadlessScreen(true);
    }
    void TearDown() override
    {
        RunFormDialogsOnHeadlessScreen(false);
        TheFormEditorServices() = savedEditor;
        DatabaseRunFixture::TearDown();
    }
    FormEditorServices savedEditor;
};

// A fast drag: the press, the moves and the release all wait before the program reads
// the press. They are read as they came, or (as the scheduler does when the process
// yields while they wait) already routed into the process's own queue: the drop is
// where the button came up either way, never where the mouse went after.
bool gRouted = false;

TEST_F(DialogDropTest, ADropOnADialogsAreaEndsTheRoundThereAndNamesWhereItCameFrom)
{
    MakeStructure();
    for (const bool routed : { false, true }) {
        SCOPED_TRACE(routed ? "routed to the process before the press is read" : "read as they came");
        gRouted = routed;
        testsupport::ChildOutcome run = RunInNewProcess(
            [this] {
                testsupport::ChildReport("file", MakeDialogFile(home.path() / "Dialogs.RSR"));
                gAsked.clear();
                SetFormAreaProc("Dropping", "vArea", [](DialogHandle, int32_t message, intptr_t data) -> int32_t {
                    if (message != kDialogAreaMayDropMessage && message != kDialogAreaDropMessage)
                        return 0;
                    const TbPoint at = reinterpret_cast<const DialogAreaClick*>(data)->where;
                    gAsked += std::to_string(message) + "@" + std::to_string(at.h) + "," + std::to_string(at.v) + ";";
                    return kAreaAnswerOK;
                });
                // Pressed on the pop-up, moved past the threshold, let go 30 right and
                // 40 down into the area; all of it before the program reads the press.
                SetDialogWindowMaker([](const DialogWindowRequest& request) -> VFormWindow* {
                    VFormWindow* window = MakeStandardDialogWindow(request);
                    if (TbWindow* w = window ? window->GetToolboxWindow() : nullptr) {
                        const int h = w->bounds.left + 60, v = w->bounds.top + 30;
                        const int toH = w->bounds.left + kArea.left + 30, toV = w->bounds.top + kArea.top + 40;
                        testsupport::InjectMotion(h, v);
                        testsupport::InjectButton(SDL_MOUSEBUTTONDOWN, h, v);
                        testsupport::InjectMotion(h + 6, v + 6, SDL_BUTTON_LMASK);
                        testsupport::InjectMotion(toH, toV, SDL_BUTTON_LMASK);
                        testsupport::InjectButton(SDL_MOUSEBUTTONUP, toH, toV);
                        // The mouse goes on before the program reads the release: the
                        // drop is where the button came up.
                        testsupport::InjectMotion(toH + 200, toV + 100);
                        if (gRouted) {
                            TbButtonStillDown(); // the display's input into the toolbox's queue
                            TbEventRecord e {};
                            const uint16_t buttons = uint16_t(1u << kEventMouseDown | 1u << kEventMouseUp);
                            while (TbEventFetch(buttons, &e, true))
                                PostProcessEvent(e, CurrentProcessNumber());
                        }
                    }
                    return window;
                });
                DialogVariables variables { { "aFrom", "1" }, { "aFrom.items", JoinDialogArray({ "one", "two" }) } };
                const FormDialogAnswer answer = RunFormDialog("Dropping", variables);
                SetDialogWindowMaker(nullptr);
                SetFormAreaProc("Dropping", "vArea", nullptr);
                testsupport::ChildReport("accepted", answer.accepted);
                testsupport::ChildReport("ended at", answer.button);
                testsupport::ChildReport("from", variables.count(kFormDropSource) ? variables[kFormDropSource] : "none");
                testsupport::ChildReport("asked", gAsked);
            },
            { { StartEngineCore, StopEngineCore },
              { StartLanguageRuntime, ReleaseLanguageGlobals },
              { StartFormRuntime, StopFormRuntime },
              { appearance::StartAppearance, appearance::StopAppearance },
              { StartRecordEntry, StopRecordEntry } });
        EXPECT_TRUE(run.Bool("file"));
        EXPECT_TRUE(run.Bool("accepted"));
        EXPECT_EQ(run.Text("ended at"), "vArea") << "the round ends at the object dropped on";
        EXPECT_EQ(run.Text("from"), "aFrom");
        EXPECT_EQ(run.Text("asked"), "80@30,40;82@30,40;") << "asked at the drop, then given it there";
    }
}

} // namespace
