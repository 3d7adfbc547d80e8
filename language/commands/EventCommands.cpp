/*
 * Turns command parameters into event records that are queued for a process, and reads mouse,
 * modifier and cursor state back into results. InstallEventCommands registers the bodies by
 * command number. A posting body reads its parameters first and stops if reading them raised an
 * error, so nothing is queued from half-read values. It then picks a target process, builds a
 * record with Record and hands it to PostProcessEvent. Clicks take an extra step through
 * PostedClickTarget, which converts the point to global coordinates and may decide that nothing is
 * posted.
 */
#include "language/commands/EventCommands.h"

#include "app/ProcessEvents.h"
#include "app/ProcessTable.h"
#include "app/ProcessWindows.h"
#include "framework/core/VFramework.h"
#include "framework/windows/VCursor.h"
#include "host/InputState.h"
#include "language/commands/CommandArguments.h"
#include "language/commands/SystemServices.h"
#include "language/dispatch/CommandNumbers.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/System.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"

#include <algorithm>

namespace {

// Key codes of the layer's key map.
constexpr int kKeyCommand = 55;
constexpr int kKeyShift = 56;
constexpr int kKeyOption = 58;
constexpr int kKeyControl = 59;

constexpr int32_t kDefaultBeepDuration = 30;

// Clamps instead of casting, because a plain cast would wrap: 40000 becomes 32767 here, where a
// cast would give -25536 and put the point on the opposite side.
int16_t Coordinate(int32_t value) { return int16_t(std::clamp<int32_t>(value, -32768, 32767)); }

// A process number as given: 0 (nobody) for one no process can have, never another
// process's number cut to 16 bits.
int16_t ProcessNumber(int32_t value) { return value >= 1 && value <= 32767 ? int16_t(value) : int16_t(0); }

// The map holds one bit per key, lowest bit first in each byte. Key 58 is byte 7, bit 2 (58 / 8 =
// 7, 58 % 8 = 2).
bool KeyInMapDown(int key)
{
    uint8_t map[16] = {};
    TbKeyboardGetState(map);
    return (map[key / 8] >> (key % 8) & 1) != 0;
}

TbEventRecord Record(uint16_t what, uint32_t message, uint32_t when, TbPoint where, uint16_t modifiers)
{
    TbEventRecord r {};
    r.what = what;
    r.message = message;
    r.when = when;
    r.where = where;
    r.modifiers = modifiers;
    return r;
}

// The window's local point in global coordinates.
TbPoint LocalToGlobal(TbWindow* window, TbPoint point)
{
    // TbPortLocalToGlobal takes no window, so the window's port has to be the current one before
    // the call. `point` is a copy; the caller's point is unchanged.
    PortSetter setter(&window->port);
    TbPortLocalToGlobal(&point);
    return point;
}

// Null when no window was found, since `w` starts null. PostedClickTarget compares the result with
// the window it expects.
TbWindow* WindowAt(TbPoint global)
{
    TbWindow* w = nullptr;
    TbWindowFindAtPoint(global, &w);
    return w;
}

// 151
void BeepBody(CommandCall& call)
{
    // The default stays in place when the parameter is left out.
    int32_t duration = kDefaultBeepDuration;
    GetOptionalLongParam(call, 1, &duration);
    if (CommandErrorPending())
        return;
    // Zero and negative durations are silent. Larger ones are capped before the cast, so 40000
    // sounds as 32767 and does not wrap to a negative number.
    if (duration >= 1)
        TbBeep(int16_t(std::min<int32_t>(duration, 32767)));
}

// 465: to the given process, else the one the interrupt keys go to, else the owner of
// the window that takes keys, else the running one.
void PostKeyBody(CommandCall& call)
{
    const int32_t character = GetLongParam(call, 1);
    int32_t modifiers = 0, process = 0;
    GetOptionalLongParam(call, 2, &modifiers);
    const bool processGiven = GetOptionalLongParam(call, 3, &process);
    if (CommandErrorPending())
        return;
    // The order of these tests is the priority. A given process ends the search even if its number
    // is out of range, which leaves the target 0.
    int16_t target = 0;
    if (processGiven)
        target = ProcessNumber(process);
    else if (int16_t interrupt = GetKeyInterruptProcess())
        target = interrupt;
    else if (TbWindow* keys = FrontDocumentWindow())
        target = ProcessOfWindow(keys);
    // Only an omitted process falls back to the running one. Without the `processGiven` test, an
    // invalid number such as 70000 would send the key to the caller itself.
    if (!processGiven && target == 0)
        target = CurrentProcessNumber();
    PostProcessEvent(Record(kEventKeyDown, PostedKeyMessage(character), TbTicksGet(), TbPoint { 0, 0 },
                            uint16_t(modifiers)),
                     target);
}

// 466
void PostClickBody(CommandCall& call)
{
    const int32_t x = GetLongParam(call, 1), y = GetLongParam(call, 2);
    if (CommandErrorPending())
        return;
    // Two forms share the third parameter: a star in last place means a global point with no
    // process, otherwise it is a process number. In the second form the mere presence of a fourth
    // parameter makes the point global; its value is not read.
    bool global = false;
    int32_t process = 0;
    if (call.count == 3 && IsStarParam(call, 3))
        global = true;
    else if (call.count >= 3) {
        process = GetLongParam(call, 3);
        global = call.count >= 4;
        if (CommandErrorPending())
            return;
        // A process number that names none posts nothing.
        if (ProcessNumber(process) == 0)
            return;
    }
    // PostedClickTarget fills these only for a click that can land, so they are used after its
    // true result alone.
    int16_t target = 0, h = 0, v = 0;
    if (!PostedClickTarget(x, y, ProcessNumber(process), global, target, h, v))
        return;
    // A TbPoint is written vertical first, hence { v, h }, while the command takes x before y.
    PostProcessEvent(Record(kEventMouseDown, 0, TbTicksGet(), TbPoint { v, h }, 0), target);
}

// 467
void PostEventBody(CommandCall& call)
{
    const int32_t what = GetLongParam(call, 1);
    int32_t message = GetLongParam(call, 2);
    const int32_t when = GetLongParam(call, 3);
    const int32_t x = GetLongParam(call, 4), y = GetLongParam(call, 5);
    const int32_t modifiers = GetLongParam(call, 6);
    // The running process is the default and is overwritten only by a given parameter. An
    // out-of-range number becomes 0 in the call below.
    int32_t process = CurrentProcessNumber();
    GetOptionalLongParam(call, 7, &process);
    if (CommandErrorPending())
        return;
    // A key event's message goes through the same reduction as command 465, so both post keys in
    // one form. Other events keep their message as given. No window test is made here, unlike for
    // command 466.
    if (uint16_t(what) == kEventKeyDown)
        message = int32_t(PostedKeyMessage(message));
    PostProcessEvent(Record(uint16_t(what), uint32_t(message), uint32_t(when), TbPoint { Coordinate(y), Coordinate(x) },
                            uint16_t(modifiers)),
                     ProcessNumber(process));
}

// 468
void GetMouseBody(CommandCall& call)
{
    // The star selects global coordinates; otherwise they are local. The horizontal part goes to
    // the first variable and the vertical to the second, the reverse of TbPoint's own order.
    TbPoint point {};
    if (call.count >= 4 && IsStarParam(call, 4))
        TbMouseGetGlobal(&point);
    else
        TbMouseGetLocal(&point);
    SetLongVarParam(call, 1, point.h);
    SetLongVarParam(call, 2, point.v);
    SetLongVarParam(call, 3, GetMouseButtons());
}

// 469: a cursor that is not there leaves the one shown.
void SetCursorBody(CommandCall& call)
{
    int32_t id = 0;
    GetOptionalLongParam(call, 1, &id);
    if (CommandErrorPending())
        return;
    // `record` has to live as long as `cursor`, which may point into it until TbCursorSet below.
    TbCursor record {};
    const TbCursor* cursor = nullptr;
    if (id == 0)
        cursor = &TbCursorArrow();
    else if (id >= 1 && id <= 4)
        cursor = TbCursorGet(int16_t(id));
    else if (id > 4 && id <= 32767) {
        // The resource stays loaded, as a cursor resource does once used: others (the
        // busy cursor's frames) may hold the same handle.
        Handle h = TbResourceGet("CURS"_os, int16_t(id));
        // The handle's size goes along so the reader knows how many bytes it has. If the resource
        // is absent or cannot be read, `cursor` stays null.
        if (h != nullptr && *h != nullptr
            && ReadCursorResource(reinterpret_cast<const uint8_t*>(*h), TbHandleGetSize(h), &record))
            cursor = &record;
    }
    // Leaving before gCursor is touched is what keeps the shown cursor intact for an unknown
    // number.
    if (cursor == nullptr)
        return;
    // The framework's cursor object shows its own next cursor again.
    if (gCursor != nullptr)
        gCursor->SetCursor(kCursorStore);
    TbCursorSet(cursor);
}

void ShiftDownBody(CommandCall& call) { SetBooleanResult(call, KeyInMapDown(kKeyShift)); }
void ControlDownBody(CommandCall& call) { SetBooleanResult(call, KeyInMapDown(kKeyControl)); }
void OptionDownBody(CommandCall& call) { SetBooleanResult(call, KeyInMapDown(kKeyOption)); }
// No key of this desktop plays command (the system key is the window manager's): the
// Ctrl key does, as it does for the menu shortcuts.
void CommandDownBody(CommandCall& call) { SetBooleanResult(call, KeyInMapDown(kKeyCommand) || KeyInMapDown(kKeyControl)); }

void CapsLockDownBody(CommandCall& call)
{
    // True while the key is held and also while its lock is on, so a latched Caps Lock counts
    // after the key is released.
    SetBooleanResult(call, HostInputIsKeyDown(kHostKeyCapsLock) || HostInputIsLockOn(kHostKeyCapsLock));
}

void ContextualClickBody(CommandCall& call) { SetBooleanResult(call, ContextualClickFlag()); }
void RightClickBody(CommandCall& call) { SetBooleanResult(call, RightClickFlag()); }

} // namespace

uint32_t PostedKeyMessage(int32_t character)
{
    // Only the low byte survives: 321 (0x141) gives 65, the same message as 65 itself.
    constexpr uint32_t keyCode = 0;
    return keyCode << 8 | (uint32_t(character) & 0xFF);
}

// Four cases come from whether a process was given and whether the point is global. A global point
// must hit a window; a local one is measured from the first visible window of the process and must
// still hit that same window once converted. On false the outputs are not to be used, as `target`
// may already have been written.
bool PostedClickTarget(int32_t x, int32_t y, int16_t process, bool global, int16_t& target, int16_t& h, int16_t& v)
{
    TbPoint point { Coordinate(y), Coordinate(x) };
    if (process != 0 && global) {
        TbWindow* at = WindowAt(point);
        // A window of another process at this point cancels the click; it is not redirected.
        if (at == nullptr || ProcessOfWindow(at) != process)
            return false;
        target = process;
    } else if (process != 0) {
        TbWindow* own = nullptr;
        // The walk starts at the head of the window list and stops at the first visible match, so
        // hidden windows do not supply the origin.
        for (TbWindow* w = TbWindowGetFirst(); w != nullptr && own == nullptr; w = w->next)
            if (w->visible && ProcessOfWindow(w) == process)
                own = w;
        if (own == nullptr)
            return false;
        point = LocalToGlobal(own, point);
        // The point can fall outside the window or under another one. Either way the click would
        // reach something else, so it is dropped.
        if (WindowAt(point) != own)
            return false;
        target = process;
    } else if (global) {
        TbWindow* at = WindowAt(point);
        if (at == nullptr)
            return false;
        target = ProcessOfWindow(at);
    } else {
        // With neither a process nor a global point, the running process stands in and follows the
        // same steps as a given one.
        target = CurrentProcessNumber();
        TbWindow* front = nullptr;
        for (TbWindow* w = TbWindowGetFirst(); w != nullptr && front == nullptr; w = w->next)
            if (w->visible && ProcessOfWindow(w) == target)
                front = w;
        if (front == nullptr)
            return false;
        point = LocalToGlobal(front, point);
        if (WindowAt(point) != front)
            return false;
    }
    h = point.h;
    v = point.v;
    return true;
}

void InstallEventCommands()
{
    // Each number is bound to one body, but a body may serve two numbers: 545 and 563 share one,
    // as do 546 and 562.
    RegisterCommandBody(151, BeepBody);
    RegisterCommandBody(465, PostKeyBody);
    RegisterCommandBody(466, PostClickBody);
    RegisterCommandBody(467, PostEventBody);
    RegisterCommandBody(468, GetMouseBody);
    RegisterCommandBody(469, SetCursorBody);
    RegisterCommandBody(543, ShiftDownBody);
    RegisterCommandBody(544, ControlDownBody);
    RegisterCommandBody(545, OptionDownBody);
    RegisterCommandBody(563, OptionDownBody);
    RegisterCommandBody(546, CommandDownBody);
    RegisterCommandBody(562, CommandDownBody);
    RegisterCommandBody(547, CapsLockDownBody);
    RegisterCommandBody(712, ContextualClickBody);
    RegisterCommandBody(713, RightClickBody);
}
