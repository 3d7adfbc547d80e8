// Start and stop of the class framework: the process-wide singletons every framework
// class relies on, made in a fixed order and ended in a fixed order.
//
// Each step belongs to the subsystem that owns its singleton or service; the table
// below names them in the order they run. A step whose subsystem is not built yet is
// a null entry and is skipped, so the order of the others never changes. A step that
// could not make its singleton leaves its global null and the next step runs anyway;
// users of a global treat null as absent.
#pragma once

#include "framework/core/VEngine.h"

class VCursor;
class VTip;
class VClipScrap;

// The windows layer's singletons; null until made and after StopFramework.
extern VCursor* gCursor;
extern VTip* gTip;
extern VClipScrap* gClipScrap;

// The painters' optional blending and transparent-copy routines; null until the
// graphics layer provides its own. Callers cast to the routine's own shape.
using DrawEntryPoint = void (*)();
extern DrawEntryPoint gAlphaBlend;
extern DrawEntryPoint gTransparentBlt;

struct FrameworkSteps {
    // Start-up, in this order.
    void (*createHeap)();                  // gFrameworkHeap
    void (*createMemoryMgr)();             // gMemoryMgr
    void (*startIntl)();                   // the international manager, gIntlMgr
    void (*createEngine)(EngineCallback);  // gEngine, on the host's callback
    void (*createSystem)();                // gSystem
    void (*loadFileTypeMaps)();            // the system's file-type table from 'FMAP'
    void (*activateIntl)();                // keyboards, then the default language
    void (*loadFontLists)();               // the screen and printer fonts
    void (*createCursor)();                // gCursor
    void (*createTip)();                   // gTip
    void (*createClipScrap)();             // gClipScrap
    void (*initLookHandlers)();            // the looks, the picture maker and drawer
    void (*initMenuResources)();
    void (*subclassFrameWindow)();
    void (*viewsStartHook)();
    void (*startRichEdit)();
    void (*engineStartHook)();
    void (*startQuickTime)();

    // Shut-down, in this order.
    void (*stopQuickTime)();
    void (*releaseViewsOffscreen)();
    void (*stopRichEdit)();
    void (*restoreFrameWindow)();
    void (*releaseMenuResources)();
    void (*releaseLookHandlers)();
    // Each deletes its singleton; StopFramework calls it only when the global is
    // set, and clears the global afterwards.
    void (*deleteClipScrap)();
    void (*deleteTip)();
    void (*deleteCursor)();
    void (*deleteEngine)();
    void (*deleteSystem)();
    void (*stopIntl)();
    void (*destroyMemoryMgr)();
    void (*destroyHeap)();
};

// The steps of the subsystems built so far.
FrameworkSteps DefaultFrameworkSteps();
// Installs the steps StartFramework and StopFramework use; answers the previous ones.
FrameworkSteps SetFrameworkSteps(const FrameworkSteps& steps);

// Once, after the toolbox layer is up; the callback goes to the engine gateway.
void StartFramework(EngineCallback hostCallback);
// Ends what StartFramework made. Reached also from the emergency exits, so it does
// nothing when the framework was never started or is already stopped.
void StopFramework();
bool FrameworkIsStarted();
