/*
 * Connects plug-in windows to the form runtime by filling a table of calls that the window code
 * uses. Each such window has an area record, made here as an active object that names its routine.
 * An event is copied into the current area event, the plug-in is called through the area, and its
 * state is copied back to the window's entry. Updates start at the window's handler, which finds
 * the window's index and sends the event on. Installing keeps the earlier table of calls, and
 * removing puts it back.
 */
#include "forms/entry/ExternalAreaWindows.h"

#include "app/ProcessEvents.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "app/ProcessWindows.h"
#include "forms/entry/DragFrames.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/ObjectCommands.h"
#include "forms/runtime/VFormContext.h"
#include "forms/runtime/VFormObject.h"
#include "forms/runtime/PluginAreas.h"
#include "forms/runtime/VFormObject_Control.h"
#include "forms/runtime/VFormWindow.h"
#include "forms/windows/WindowKinds.h"
#include "language/services/GraphServices.h"
#include "plugins/gateway/ExternalWindowSelectors.h"
#include "plugins/gateway/ExternalWindows.h"
#include "plugins/gateway/PluginLoader.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstring>

using namespace formrec;

namespace {

int16_t FindRoutine(const std::string& name)
{
    // Answers a number counted from 1, leaving 0 for a name that is not found. Names are stored
    // with a length byte in front and must agree in length and in each byte, so case matters.
    int32_t count = 0;
    Handle routines = PluginRoutines(&count);
    if (!routines)
        return 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* d = reinterpret_cast<const uint8_t*>(*routines) + i * kRoutineDescriptorSize;
        if (d[0] == name.size() && std::memcmp(d + 1, name.data(), name.size()) == 0)
            return int16_t(i + 1);
    }
    return 0;
}

Handle NewArea(TbWindow* window, int16_t routine, const std::string& name)
{
    Handle area = TbHandleNewZeroed(kAreaRecordSize);
    if (!area)
        return nullptr;
    // The area fills its window.
    if (window)
        std::memcpy(*area + kRectOffset, &window->port.portRect, 8);
    SetByte(area, kKindOffset, kKindActive);
    SetByte(area, kActiveSubtypeOffset, kCtlExternalArea);
    Str255 title = {};
    // The title is cut to 31 characters, and the length byte in front holds the cut length. The
    // routine was looked up by its full name, so the cut does not affect which routine is called.
    title[0] = uint8_t(std::min<size_t>(name.size(), 31));
    std::memcpy(title + 1, name.data(), title[0]);
    SetName(area, kNameOffset, title);
    // The area's calls name it by its variable, as a form's areas are named.
    SetName(area, kActiveVariableOffset, title);
    std::memcpy(*area + kActiveControl.text, title, size_t(title[0]) + 1);
    SetWord(area, kAreaRoutineNumberOffset, routine);
    return area;
}

void DisposeArea(Handle area)
{
    if (area)
        TbHandleDispose(area);
}

int32_t CallArea(ExternalWindowEntry& entry, const ExternalAreaEvent& event, int32_t* answerMessage)
{
    Handle area = entry.area;
    if (!area)
        return 0;
    // A plug-in keeps its state between calls in the area's private data, or hands back a
    // reference as its result. The entry remembers which of the two it was. In the second case the
    // private data goes in as 0, so the reference is not mistaken for data the plug-in stored.
    SetLong(area, kAreaPrivateDataOffset, entry.referenceInResult ? 0u : uint32_t(entry.privateData));
    SetByte(area, kAreaOptionByte1Offset, entry.flag1);
    SetByte(area, kAreaOptionByte2Offset, entry.flag2);
    AreaEvent& current = CurrentAreaEvent();
    // There is one current area event, and a plug-in may cause another call while it runs. The
    // outer event is kept here and restored after the call.
    const AreaEvent saved = current;
    current = AreaEvent {};
    current.what = event.what;
    current.message = event.message;
    current.when = event.words[0];
    current.whereV = int16_t(event.words[1]);
    current.whereH = int16_t(event.words[2]);
    current.modifiers = int16_t(event.words[3]);
    TbPort* port = TbPortCurrent();
    // An update keeps the port its sender has set; other events get the window's port. The
    // caller's port returns after the call.
    if (entry.window && event.what != kExtEventUpdate)
        TbPortSetCurrent(&entry.window->port);
    CallPluginAreaEvent(area, kAreaCallAsSet);
    TbPortSetCurrent(port);
    *answerMessage = current.message;
    // The changed message must be read before this line, since restoring the outer event
    // overwrites it.
    current = saved;
    const uint32_t data = Long(area, kAreaPrivateDataOffset), reference = Long(area, kAreaResultOffset);
    // A result counts as a reference when the private data is 0 and the entry either had none
    // before or already used a reference. From private data 0, a call that leaves 0 and answers
    // 4096 makes 4096 the reference. An entry that held data 500 and now leaves 0 with result 7
    // ends with data 0, and the 7 is a plain answer.
    entry.referenceInResult = data == 0 && reference != 0 && (entry.privateData == 0 || entry.referenceInResult);
    entry.privateData = intptr_t(entry.referenceInResult ? reference : data);
    entry.flag1 = Byte(area, kAreaOptionByte1Offset);
    entry.flag2 = Byte(area, kAreaOptionByte2Offset);
    return int32_t(Long(area, kAreaResultOffset));
}

// 180 aimed at the current form: its first plug-in area takes the event.
bool SendToFormArea(const ExternalAreaEvent& event, int32_t* answer)
{
    VFormContext* form = FormOfByRefCommand(nullptr);
    if (!form || !form->Form())
        return false;
    // The search stops at the first active object of the plug-in area subtype, in the iterator's
    // order. `answer` is written just when one is found, so callers must test the returned flag
    // first.
    for (VFormObjectIterator it(form); it.Current(); it.Next()) {
        VFormObject* object = it.CurrentObject();
        Handle area = object ? object->Record() : nullptr;
        if (!area || Kind(area) != kKindActive || Byte(area, kActiveSubtypeOffset) != kCtlPluginArea)
            continue;
        AreaEvent& current = CurrentAreaEvent();
        const AreaEvent saved = current;
        current = AreaEvent {};
        current.what = event.what;
        current.message = event.message;
        current.when = event.words[0];
        current.whereV = int16_t(event.words[1]);
        current.whereH = int16_t(event.words[2]);
        current.modifiers = int16_t(event.words[3]);
        CallPluginAreaEvent(area, kAreaCallAsSet);
        current = saved;
        *answer = int32_t(Long(area, kAreaResultOffset));
        return true;
    }
    return false;
}

// The window's update: its area draws into it.
void DrawAreaWindow(TbWindow* window, int32_t)
{
    const int32_t index = FindExternalWindowIndex(window);
    // Index 0 means that the window is not an external one, so there is no area to draw.
    if (index == 0)
        return;
    TbPort* saved = TbPortCurrent();
    // `CallArea` does not set a port for an update, so the window's port must be current before
    // the event is sent.
    TbPortSetCurrent(&window->port);
    ExternalAreaEvent update;
    update.what = kExtEventUpdate;
    SendExternalWindowEvent(index, update);
    TbPortSetCurrent(saved);
}

// The window belongs to the process that opens it, whose updates draw its area.
TbWindow* NewAreaWindow(const TbRect& rect, int16_t, ConstStringPtr title, bool closeBox, bool visible)
{
    TbWindow* window = TbWindowNew(rect, title, visible, closeBox, false, 0);
    if (window == nullptr)
        return nullptr;
    window->growBox = true; // kind 8 is a document window with its size box
    // The update handler is attached when the process has an entry for the window. The window is
    // returned in either case.
    if (GetProcessWindowEntry(window, true) != nullptr)
        SetWindowHandler(window, DrawAreaWindow, 0);
    return window;
}

// The area fills its window again after a new size.
void AreaWindowResized(ExternalWindowEntry& entry)
{
    if (entry.area && entry.window)
        std::memcpy(*entry.area + kRectOffset, &entry.window->port.portRect, 8);
}

void DisposeAreaWindow(TbWindow* window)
{
    // The window is unregistered while its pointer is still valid. After the disposal the
    // process's records would hold a dead window.
    UnregisterWindow(window);
    TbWindowDispose(window);
}

ExternalAreaCalls gSaved;
bool gInstalled = false;

} // namespace

void InstallExternalAreaCalls()
{
    ExternalAreaCalls& calls = TheExternalAreaCalls();
    // The earlier calls are saved on the first install alone. A second install would otherwise
    // save this file's own functions, and removing could no longer bring the earlier ones back.
    if (!gInstalled)
        gSaved = calls;
    gInstalled = true;
    calls.FindRoutine = FindRoutine;
    calls.NewArea = NewArea;
    calls.DisposeArea = DisposeArea;
    calls.Call = CallArea;
    calls.CurrentProcess = [] { return CurrentProcessNumber(); };
    calls.NewWindow = NewAreaWindow;
    calls.DisposeWindow = DisposeAreaWindow;
    calls.SendToFormArea = SendToFormArea;
    calls.WindowResized = AreaWindowResized;
    // The processes' event loops give the area windows their events and idle passes;
    // a quit closes them.
    SetProcessEventFilter(HandleExternalWindowEvent);
    SetProcessIdleHook(IdleExternalWindows);
    TheSchedulerHooks().beforeQuit = QuitExternalWindows;
    // Graph windows open within the main window's usable area.
    TheGraphServices().MainContentRect = GetMainWindowContentRect;
    InstallExternalWindowSelectors();
    TheDragServices().ExternalWindow = [](TbWindow* window, int32_t* reference, VDragDropProperties*) {
        const int32_t index = FindExternalWindowIndex(window);
        // `reference` is written just for a window that was found. The answer is the window's
        // index, with 0 for a window that is not external.
        if (index > 0 && reference)
            *reference = int32_t(window->id);
        return index;
    };
}

void RemoveExternalAreaCalls()
{
    if (!gInstalled)
        return;
    RemoveExternalWindowSelectors();
    SetProcessEventFilter(nullptr);
    SetProcessIdleHook(nullptr);
    // The quit hook is cleared only if it is still the one set here, so a hook that someone else
    // put in later stays.
    if (TheSchedulerHooks().beforeQuit == QuitExternalWindows)
        TheSchedulerHooks().beforeQuit = nullptr;
    TheGraphServices().MainContentRect = nullptr;
    TheExternalAreaCalls() = gSaved;
    gInstalled = false;
}
