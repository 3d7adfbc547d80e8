// Start and stop of the class framework.
#include "framework/core/VFramework.h"
#include "framework/graphics/GraphicsStart.h"
#include "framework/graphics/VQuickTime.h"

#include "framework/core/VFrameworkHeap.h"
#include "framework/core/VIntlMgr.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VSystem.h"
#include "framework/views/ViewServices.h"
#include "framework/windows/VCursor.h"
#include "framework/windows/VMenu.h"
#include "framework/windows/VScrap.h"
#include "framework/windows/WindowsStart.h"

// Runs the framework's start and stop from one replaceable table of function pointers.
// StartFramework calls the start steps in a fixed order and goes on past null entries;
// StopFramework runs the stop steps and clears the singleton globals one by one. Both read the
// table through Steps(), so a table installed between them decides how the stop is done.
VCursor* gCursor = nullptr;
VTip* gTip = nullptr;
VClipScrap* gClipScrap = nullptr;
DrawEntryPoint gAlphaBlend = nullptr;
DrawEntryPoint gTransparentBlt = nullptr;

namespace {

// Set by StartFramework, so that a start whose heap could not be made still ends
// the singletons it did make.
bool sStarted = false;

// The table is built on first use, so it is ready even for a caller that runs during static
// initialisation.
FrameworkSteps& Steps()
{
    static FrameworkSteps steps = DefaultFrameworkSteps();
    return steps;
}

void Run(void (*step)())
{
    if (step != nullptr)
        step();
}

// The global is cleared even when `step` is null, in which case the object itself is not deleted.
template <typename T>
void DeleteSingleton(T*& global, void (*step)())
{
    if (global != nullptr && step != nullptr)
        step();
    global = nullptr;
}

} // namespace

FrameworkSteps DefaultFrameworkSteps()
{
    // Value-initialised, so an entry not assigned below, such as restoreFrameWindow, is null and
    // Run skips it.
    FrameworkSteps s{};
    s.createHeap = CreateFrameworkHeap;
    s.createMemoryMgr = CreateMemoryMgr;
    s.startIntl = StartIntl;
    s.activateIntl = ActivateIntl;
    s.createEngine = CreateEngine;
    s.createSystem = CreateSystem;
    s.loadFileTypeMaps = LoadSystemFileTypeMaps;
    s.loadFontLists = LoadSystemFontLists;
    s.createCursor = CreateCursorObject;
    s.createTip = CreateTipObject;
    s.createClipScrap = CreateClipScrap;
    s.initLookHandlers = StartGraphics;
    s.initMenuResources = InitMenuResources;
    s.subclassFrameWindow = StartWindowsLayer;
    s.viewsStartHook = ViewsStartHook;
    s.startRichEdit = StartRichEdit;
    s.engineStartHook = EngineStartHook;
    s.startQuickTime = QuickTimeStart;
    s.stopQuickTime = QuickTimeStop;

    s.releaseViewsOffscreen = ReleaseViewsOffscreen;
    s.releaseLookHandlers = StopGraphics;
    s.releaseMenuResources = ReleaseMenuResources;
    s.deleteClipScrap = DeleteClipScrap;
    s.deleteTip = DeleteTipObject;
    s.deleteCursor = DeleteCursorObject;
    s.stopRichEdit = StopRichEdit;
    s.deleteEngine = DestroyEngine;
    s.deleteSystem = DeleteSystem;
    s.stopIntl = StopIntl;
    s.destroyMemoryMgr = DestroyMemoryMgr;
    s.destroyHeap = DestroyFrameworkHeap;
    return s;
}

// Both tables are copied, so the caller's need not outlive the call, and the answer can be passed
// back later to restore the earlier steps.
FrameworkSteps SetFrameworkSteps(const FrameworkSteps& steps)
{
    FrameworkSteps previous = Steps();
    Steps() = steps;
    return previous;
}

bool FrameworkIsStarted() { return sStarted || gFrameworkHeap != nullptr; }

void StartFramework(EngineCallback hostCallback)
{
    const FrameworkSteps& s = Steps();
    sStarted = true;
    Run(s.createHeap);
    Run(s.createMemoryMgr);
    Run(s.startIntl);
    // Called directly because Run takes only steps without arguments.
    if (s.createEngine != nullptr)
        s.createEngine(hostCallback);
    Run(s.createSystem);
    Run(s.loadFileTypeMaps);
    // Kept apart from startIntl: the engine, the system object and the file-type maps come between
    // the two.
    Run(s.activateIntl);
    Run(s.loadFontLists);
    Run(s.createCursor);
    Run(s.createTip);
    Run(s.createClipScrap);
    Run(s.initLookHandlers);
    Run(s.initMenuResources);
    Run(s.subclassFrameWindow);
    Run(s.viewsStartHook);
    Run(s.startRichEdit);
    Run(s.engineStartHook);
    Run(s.startQuickTime);
}

void StopFramework()
{
    // This guard makes a repeated stop do nothing, once the flag is cleared and the heap is gone.
    if (!FrameworkIsStarted())
        return;
    const FrameworkSteps& s = Steps();
    Run(s.stopQuickTime);
    Run(s.releaseViewsOffscreen);
    Run(s.stopRichEdit);
    Run(s.restoreFrameWindow);
    Run(s.releaseMenuResources);
    Run(s.releaseLookHandlers);
    // The globals are cleared as they go: the emergency exits may reach code that
    // looks at them after this.
    DeleteSingleton(gClipScrap, s.deleteClipScrap);
    DeleteSingleton(gTip, s.deleteTip);
    DeleteSingleton(gCursor, s.deleteCursor);
    DeleteSingleton(gEngine, s.deleteEngine);
    DeleteSingleton(gSystem, s.deleteSystem);
    Run(s.stopIntl);
    // The memory manager and the heap go last, after every other step has run.
    Run(s.destroyMemoryMgr);
    Run(s.destroyHeap);
    sStarted = false;
}
