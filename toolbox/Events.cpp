// The layer's event queue, input state and cursor.
#include "toolbox/Events.h"

#include "host/Display.h"
#include "host/InputState.h"
#include "host/SdlLibrary.h"
#include "toolbox/Ports.h"
#include "toolbox/Ticks.h"
#include "toolbox/Traps.h"

#include <cstring>
#include <deque>

namespace {

// The one queue that posting, fetching, flushing and the button calls share, oldest event at the
// front. As a function's static it is built on first use, so a post made while other globals are
// still being set up finds it ready.
std::deque<TbEventRecord>& Queue()
{
    static std::deque<TbEventRecord> queue;
    return queue;
}

TbEventSource gSource = nullptr;
TbUpdateSource gUpdateSource = nullptr;
// Set by a mouse down, cleared when its mouse up is fetched: what StillDown reads.
bool gButtonHeld = false;

// All zero until the first TbCursorSetLayer; gCurrentSet tells that state apart, and
// TbCursorCurrent answers with the arrow while it is false.
TbCursor gCurrent {};
bool gCurrentSet = false;
// Owned here: freed only when its replacement is already showing.
SDL_Cursor* gSdlCursor = nullptr;

// Mouse up, kind 2, gives 0x0004. A kind of 16 or more has no bit in a 16-bit mask and gives 0.
uint16_t EventKindBitMask(uint16_t what) { return what < 16 ? uint16_t(1u << what) : 0; }

// Kinds of 16 and above, such as kEventHighLevel (23), match no mask, not even kEveryEvent. The
// range test also keeps the shift within the width of an int.
bool InMask(uint16_t what, uint16_t mask) { return what < 16 && (mask & (1u << what)) != 0; }

// The source posts into the queue while it runs, so no iterator or reference into the queue may be
// held across this call.
void Feed(uint32_t waitMs)
{
    if (gSource)
        gSource(waitMs);
}

TbPoint MouseGlobal()
{
    int32_t x = 0, y = 0;
    HostInputGetPointer(x, y);
    // TbPoint holds the vertical coordinate first, so y leads.
    return { int16_t(y), int16_t(x) };
}

TbEventRecord NullEvent()
{
    TbEventRecord e {};
    e.what = kEventNull;
    e.when = TbTicksGet();
    e.where = MouseGlobal();
    e.modifiers = TbModifiersGet();
    return e;
}

// Scans from the front, so the oldest match wins whatever its kind. `event` may be null when only
// the answer or the removal matters.
bool FetchLayer(uint16_t mask, TbEventRecord* event, bool remove)
{
    auto& q = Queue();
    for (auto it = q.begin(); it != q.end(); ++it) {
        if (!InMask(it->what, mask))
            continue;
        // Copied before the erase, which invalidates the iterator and the record behind it.
        TbEventRecord found = *it;
        if (remove) {
            q.erase(it);
            if (found.what == kEventMouseUp)
                gButtonHeld = false;
        }
        if (event)
            *event = found;
        return true;
    }
    TbEventRecord made {};
    // Asked only when the queue had no match and the caller is removing: a peek makes no update
    // event, so it can answer false where a removing fetch would get one. Kind and time are
    // overwritten below; the other fields stay as the source left them.
    if (remove && gUpdateSource && InMask(kEventUpdate, mask) && gUpdateSource(&made)) {
        made.what = kEventUpdate;
        made.when = TbTicksGet();
        if (event)
            *event = made;
        return true;
    }
    if (event)
        *event = NullEvent();
    return false;
}

bool GetNextLayer(uint16_t mask, TbEventRecord* event)
{
    Feed(0);
    return FetchLayer(mask, event, true);
}

bool AvailableLayer(uint16_t mask, TbEventRecord* event)
{
    Feed(0);
    return FetchLayer(mask, event, false);
}

// A mouse up still in the queue counts as released even if the button is down again by now.
// Otherwise both tests must hold: a button that is down without a posted mouse down reads as not
// held.
bool StillDownLayer()
{
    Feed(0);
    for (const TbEventRecord& e : Queue())
        if (e.what == kEventMouseUp)
            return false;
    return gButtonHeld && TbButtonIsDown();
}

bool WaitMouseUpLayer()
{
    // Without a host to follow, a held button is released where it is.
    for (int i = 0; i < 1000 && gButtonHeld && TbButtonIsDown(); ++i) {
        // Each pass waits at most 16 ms, so 1000 passes bound the wait to about 16 seconds if the
        // release does not arrive.
        Feed(16);
        if (!gSource)
            break;
    }
    // Read before the fetch below, which takes away the mouse up this answer depends on. True
    // means the wait ended with the button still down.
    bool still = StillDownLayer();
    TbEventRecord up;
    FetchLayer(EventKindBitMask(kEventMouseUp), &up, true);
    // The fetch clears this only when it finds a mouse up. Clearing it here as well ends the press
    // after a wait that gave up, so later still-down calls answer false until the next mouse down.
    gButtonHeld = false;
    return still;
}

} // namespace

// With 64 events waiting, the front one goes and the new one is added, so the count stays at 64.
// The new event is queued in either case; false reports the loss of the old one.
bool TbEventPostRecord(const TbEventRecord& event)
{
    auto& q = Queue();
    bool room = q.size() < size_t(kTbEventQueueSize);
    if (!room)
        q.pop_front();
    TbEventRecord e = event;
    if (e.when == 0)
        e.when = TbTicksGet();
    // Set when the press is posted, not when it is fetched, so the button counts as held while its
    // mouse down still waits in the queue.
    if (e.what == kEventMouseDown)
        gButtonHeld = true;
    q.push_back(e);
    return room;
}

bool TbEventPost(uint16_t what, uint32_t message)
{
    TbEventRecord e {};
    e.what = what;
    e.message = message;
    e.when = TbTicksGet();
    e.where = MouseGlobal();
    e.modifiers = TbModifiersGet();
    return TbEventPostRecord(e);
}

bool TbEventFetch(uint16_t mask, TbEventRecord* event, bool remove)
{
    return FetchLayer(mask, event, remove);
}

void TbEventsFlush(uint16_t mask, uint16_t stopMask)
{
    auto& q = Queue();
    for (auto it = q.begin(); it != q.end();) {
        // The stop test comes first, so an event in both masks stays. With key down, mouse down,
        // key down queued, mask 0x0008 and stop mask 0x0002 remove only the first key down. A stop
        // mask of 0 lets the scan reach the end.
        if (InMask(it->what, stopMask))
            break;
        if (InMask(it->what, mask))
            it = q.erase(it);
        else
            ++it;
    }
}

int32_t TbEventCount() { return int32_t(Queue().size()); }

void TbEventsSetSource(TbEventSource source) { gSource = source; }
void TbEventsSetUpdateSource(TbUpdateSource source) { gUpdateSource = source; }
TbEventSource TbEventsGetSource() { return gSource; }

void TbMouseGetGlobal(TbPoint* point)
{
    if (point)
        *point = MouseGlobal();
}

void TbMouseGetLocal(TbPoint* point)
{
    if (!point)
        return;
    *point = MouseGlobal();
    TbPortGlobalToLocal(point);
}

bool TbButtonIsDown() { return HostInputIsKeyDown(kHostKeyLeftButton); }

// The button bit is inverted: with nothing pressed and caps lock off the word is 0x0080, and with
// shift and the button held it is 0x0200.
uint16_t TbModifiersGet()
{
    uint16_t m = 0;
    if (!TbButtonIsDown())
        m |= kModifierButtonUp;
    if (HostInputIsKeyDown(kHostKeyShift))
        m |= kModifierShift;
    if (HostInputIsLockOn(kHostKeyCapsLock))
        m |= kModifierCapsLock;
    if (HostInputIsKeyDown(kHostKeyAlt))
        m |= kModifierOption;
    // No host key plays command: the Windows key belongs to the window manager.
    if (HostInputIsKeyDown(kHostKeyControl))
        m |= kModifierControl;
    return m;
}

// Given several bits, answers true when at least one of them is set. kModifierCommand and
// kModifierActive read false, since TbModifiersGet does not set them.
bool TbModifierIsDown(uint16_t modifier)
{
    if (modifier == kModifierButtonUp)
        return !TbButtonIsDown();
    return (TbModifiersGet() & modifier) != 0;
}

void TbKeyboardGetState(uint8_t map[16])
{
    std::memset(map, 0, 16);
    // Shift, code 56, lands in byte 7 as bit 0 (0x01); caps lock, 57, in the same byte as bit 1
    // (0x02).
    auto set = [map](uint8_t code, bool down) {
        if (down)
            map[code / 8] |= uint8_t(1u << (code % 8));
    };
    uint16_t m = TbModifiersGet();
    set(56, m & kModifierShift);
    set(57, m & kModifierCapsLock);
    set(58, m & kModifierOption);
    set(59, m & kModifierControl);
}

// Tries first without waiting, so an event already there is returned at once, then sleeps in the
// source one time and tries again. The source may come back early with events outside the mask;
// the answer is then false before the sleep is over, so callers must be ready to loop.
bool TbEventWaitNextLayer(uint16_t mask, TbEventRecord* event, uint32_t sleepTicks, void*)
{
    Feed(0);
    if (FetchLayer(mask, event, true))
        return true;
    if (sleepTicks == 0)
        return false;
    // Ticks are sixtieths of a second: 30 ticks become 500 ms. The product is taken in 64 bits
    // because it passes 32 bits above 4,294,967 ticks.
    Feed(uint32_t(uint64_t(sleepTicks) * 1000 / 60));
    return FetchLayer(mask, event, true);
}

bool TbEventWaitNext(uint16_t mask, TbEventRecord* event, uint32_t sleepTicks, void* mouseRegion)
{
    auto fn = TbEntryAs<TbWaitNextEventProc>(kTrapWaitNextEvent);
    // The layer's own routine answers when the table gives no entry.
    return (fn ? fn : TbEventWaitNextLayer)(mask, event, sleepTicks, mouseRegion);
}

bool TbEventGetNext(uint16_t mask, TbEventRecord* event)
{
    auto fn = TbEntryAs<TbGetNextEventProc>(kTrapGetNextEvent);
    return (fn ? fn : GetNextLayer)(mask, event);
}

bool TbEventAvailable(uint16_t mask, TbEventRecord* event)
{
    auto fn = TbEntryAs<TbEventAvailProc>(kTrapEventAvail);
    return (fn ? fn : AvailableLayer)(mask, event);
}

// Only looks: nothing is fed or removed, so the release can still be fetched later. With up A, up
// B, down, up C queued, the answer is B.
bool TbEventQueuedMouseUp(TbPoint* where)
{
    // The press's release is the last one before the next press: releases ahead of it
    // belong to earlier presses taken from the queue without theirs.
    const TbEventRecord* release = nullptr;
    for (const TbEventRecord& e : Queue()) {
        if (e.what == kEventMouseDown)
            break;
        if (e.what == kEventMouseUp)
            release = &e;
    }
    if (release && where)
        *where = release->where;
    return release != nullptr;
}

bool TbButtonStillDown()
{
    auto fn = TbEntryAs<TbMouseProc>(kTrapStillDown);
    return (fn ? fn : StillDownLayer)();
}

bool ReadMouseAndButtonAt(TbPort* port, TbPoint* point)
{
    // Polled before the pointer is read, so the point reflects the input just fed. The port is set
    // next because the local conversion uses the current port.
    const bool down = TbButtonStillDown();
    if (port)
        TbPortSetCurrent(port);
    if (point)
        TbMouseGetLocal(point);
    return down;
}

bool TbButtonWaitUp()
{
    auto fn = TbEntryAs<TbMouseProc>(kTrapWaitMouseUp);
    return (fn ? fn : WaitMouseUpLayer)();
}

void TbCursorSetLayer(const TbCursor* cursor)
{
    // Recorded before the display test, so TbCursorCurrent is right without a display too. Null
    // selects the arrow.
    gCurrent = cursor ? *cursor : TbCursorArrow();
    gCurrentSet = true;
    if (!HostDisplayHasFrame() || HostDisplayIsHeadless())
        return;
    // The record's image and mask rows are the bit planes SDL's monochrome cursor takes.
    uint8_t data[32], mask[32];
    for (int row = 0; row < 16; ++row) {
        // High byte first, as SDL reads each row from the left: 0x4000 becomes 0x40, 0x00.
        // Shifting gives this order on a machine of either byte order.
        data[row * 2] = uint8_t(gCurrent.data[row] >> 8);
        data[row * 2 + 1] = uint8_t(gCurrent.data[row]);
        mask[row * 2] = uint8_t(gCurrent.mask[row] >> 8);
        mask[row * 2 + 1] = uint8_t(gCurrent.mask[row]);
    }
    // Keeps the hot spot within the 16 by 16 image; a coordinate of 16 wraps to 0.
    int hx = gCurrent.hotSpot.h & 15, hy = gCurrent.hotSpot.v & 15;
    SDL_Cursor* made = Sdl().CreateCursor(data, mask, 16, 16, hx, hy);
    // On failure the previous SDL cursor stays in place, though gCurrent already holds the new
    // record.
    if (!made)
        return;
    Sdl().SetCursor(made);
    // Freed only after the new cursor is set, so the one in use is not destroyed.
    if (gSdlCursor)
        Sdl().FreeCursor(gSdlCursor);
    gSdlCursor = made;
}

void TbCursorSet(const TbCursor* cursor)
{
    auto fn = TbEntryAs<TbSetCursorProc>(kTrapSetCursor);
    (fn ? fn : TbCursorSetLayer)(cursor);
}

const TbCursor& TbCursorArrow()
{
    static const TbCursor arrow = {
        { 0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00, 0x7E00, 0x7F00, 0x7F80, 0x7C00, 0x6C00, 0x4600, 0x0600,
          0x0300, 0x0300, 0x0000 },
        { 0xC000, 0xE000, 0xF000, 0xF800, 0xFC00, 0xFE00, 0xFF00, 0xFF80, 0xFFC0, 0xFFE0, 0xFE00, 0xEF00, 0xCF00,
          0x8780, 0x0780, 0x0380 },
        { 1, 1 },
    };
    return arrow;
}

const TbCursor* TbCursorGet(int16_t id)
{
    static const TbCursor builtIn[4] = {
        // The text cursor.
        { { 0x0C60, 0x0280, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100,
              0x0100, 0x0100, 0x0280, 0x0C60 },
            { 0x1EF0, 0x07C0, 0x0380, 0x0380, 0x0380, 0x0380, 0x0380, 0x0380, 0x0380, 0x0380, 0x0380, 0x0380,
                0x0380, 0x0380, 0x07C0, 0x1EF0 },
            { 4, 7 } },
        // The cross.
        { { 0x0400, 0x0400, 0x0400, 0x0400, 0x0400, 0xFFE0, 0x0400, 0x0400, 0x0400, 0x0400, 0x0400, 0x0000,
              0x0000, 0x0000, 0x0000, 0x0000 },
            { 0x0E00, 0x0E00, 0x0E00, 0x0E00, 0xFFF0, 0xFFF0, 0xFFF0, 0x0E00, 0x0E00, 0x0E00, 0x0E00, 0x0E00,
                0x0000, 0x0000, 0x0000, 0x0000 },
            { 5, 5 } },
        // The plus.
        { { 0x0000, 0x0E00, 0x0A00, 0x0A00, 0x0A00, 0xFBE0, 0x8020, 0xFBE0, 0x0A00, 0x0A00, 0x0A00, 0x0E00,
              0x0000, 0x0000, 0x0000, 0x0000 },
            { 0x0E00, 0x1F00, 0x1F00, 0x1F00, 0xFFE0, 0xFFF0, 0xFFF0, 0xFFF0, 0xFFE0, 0x1F00, 0x1F00, 0x1F00,
                0x0E00, 0x0000, 0x0000, 0x0000 },
            { 6, 5 } },
        // The watch.
        { { 0x3F00, 0x3F00, 0x3F00, 0x3F00, 0x4080, 0x8440, 0x8440, 0x8460, 0x9C60, 0x8040, 0x8040, 0x4080,
              0x3F00, 0x3F00, 0x3F00, 0x3F00 },
            { 0x3F00, 0x3F00, 0x3F00, 0x3F00, 0x7F80, 0xFFC0, 0xFFC0, 0xFFE0, 0xFFE0, 0xFFC0, 0xFFC0, 0x7F80,
                0x3F00, 0x3F00, 0x3F00, 0x3F00 },
            { 8, 8 } },
    };
    // Numbers start at 1, the array at 0. The result points to static storage, so the caller does
    // not free it.
    if (id < 1 || id > 4)
        return nullptr;
    return &builtIn[id - 1];
}

// After a set this refers to gCurrent itself, which the next set overwrites. Copy the record to
// restore it later.
const TbCursor& TbCursorCurrent() { return gCurrentSet ? gCurrent : TbCursorArrow(); }

bool TbCursorOnDisplay() { return gSdlCursor != nullptr; }

// Installs the layer routines, not the public calls: those go through the table themselves, so an
// entry naming one would call itself without end.
void TbEventsServeEntries()
{
    TbEntryPatchAs<TbWaitNextEventProc>(kTrapWaitNextEvent, TbEventWaitNextLayer);
    TbEntryPatchAs<TbGetNextEventProc>(kTrapGetNextEvent, GetNextLayer);
    TbEntryPatchAs<TbEventAvailProc>(kTrapEventAvail, AvailableLayer);
    TbEntryPatchAs<TbMouseProc>(kTrapStillDown, StillDownLayer);
    TbEntryPatchAs<TbMouseProc>(kTrapWaitMouseUp, WaitMouseUpLayer);
    TbEntryPatchAs<TbSetCursorProc>(kTrapSetCursor, TbCursorSetLayer);
}
