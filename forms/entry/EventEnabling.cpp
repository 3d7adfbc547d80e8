// Event enabling, object kind tests, the native controls of plug-in areas and the
// pending splitter moves of an entry context.
#include "forms/entry/EventEnabling.h"

#include "forms/entry/EntryHandlers.h"
#include "forms/entry/EntryProcess.h"
#include "forms/entry/saisierec.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/VFormObject.h"
#include "toolbox/Controls.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <algorithm>

using namespace formrec;

// Codes 0 and 2 count as enabled for a null record too, which is why they are tested before the
// record. `out` is filled first, so each early return leaves it holding the code that was asked
// about.
bool IsEventEnabled(Handle record, uint8_t code, uint8_t* out)
{
    if (out)
        *out = code;
    if (code == 0 || code == 2)
        return true;
    if (!record)
        return false;
    if (Kind(record) == kKindForm)
        return IsEventInSet(Events(record, kFormEventsOffset), code, out);
    VFormObject* object = RuntimeObjectOf(record);
    if (!object)
        return false;
    // The runtime object may report another code than the one asked. `seen` starts as `code`, so
    // an object that leaves it alone reports the same code back.
    uint8_t seen = code;
    const bool enabled = object->IsEventEnabled(code, &seen);
    if (out)
        *out = seen;
    return enabled;
}

bool IsFormEventEnabled(Handle form, uint8_t code)
{
    if (code == 0 || code == 2)
        return true;
    if (!form)
        return false;
    if (Kind(form) != kKindForm)
        return true;
    return IsEventInSet(Events(form, kFormEventsOffset), code, nullptr);
}

namespace {

uint8_t ActiveSubtype(Handle record)
{
    // 0xFF stands for a null record or one that is not active. It matches none of the subtypes
    // tested below, so the callers need no null test of their own.
    return record && Kind(record) == kKindActive ? Byte(record, kActiveSubtypeOffset) : 0xFF;
}

} // namespace

bool IsPluginAreaObject(Handle record)
{
    const uint8_t subtype = ActiveSubtype(record);
    return subtype == 10 || subtype == 11;
}

bool IsBevelButtonObject(Handle record)
{
    const uint8_t subtype = ActiveSubtype(record);
    return subtype == 18 || subtype == 19 || subtype == 20;
}

AExternalControlArray::AExternalControlArray(TbWindow* window)
    : VArray(int16_t(sizeof(Element)), 8, 0), window_(window)
{
}

int32_t AExternalControlArray::CompareElements(const void* a, const void* b) const
{
    // The addresses are compared as integers because `<` between pointers to unrelated objects has
    // no specified order in C++. The page and the hidden flag take no part, so a key holding just
    // the control finds its element.
    const uintptr_t first = reinterpret_cast<uintptr_t>(static_cast<const Element*>(a)->control);
    const uintptr_t second = reinterpret_cast<uintptr_t>(static_cast<const Element*>(b)->control);
    if (second < first)
        return 1;
    if (second > first)
        return -1;
    return 0;
}

AExternalControlArray* AddExternalControl(saisierec& context, TbControl* control, int16_t page)
{
    // The array is made on the first call, even when `control` is null, and keeps the entry window
    // of that moment. The same control added twice gives two elements.
    if (!context.externalControls_)
        context.externalControls_ = new AExternalControlArray(context.EntryWindow());
    AExternalControlArray* array = context.externalControls_;
    if (array && control) {
        AExternalControlArray::Element element { control, page, 0, 0 };
        array->Append(&element);
    }
    return array;
}

void RedrawExternalControls(saisierec& context, int16_t page)
{
    AExternalControlArray* array = context.externalControls_;
    if (!array)
        return;
    TbWindow* window = array->Window();
    PortSetter port(window ? &window->port : nullptr);
    for (int32_t i = array->GetCount() - 1; i >= 0; --i) {
        // The element is copied before the drawing call, so `e` stays valid whatever that call
        // does to the array.
        AExternalControlArray::Element e = *array->At(i);
        if (e.hidden || e.page != page || !e.control)
            continue;
        if (!TheEventEnablingServices().RedrawNativeControl(e.control))
            TbControlDraw(e.control);
    }
}

void ShowExternalControlsOfPage(saisierec& context, int16_t page)
{
    AExternalControlArray* array = context.externalControls_;
    if (!array)
        return;
    for (int32_t i = array->GetCount() - 1; i >= 0; --i) {
        AExternalControlArray::Element* e = array->At(i);
        if (!e->control)
            continue;
        if (e->page != page) {
            // `hidden` marks the controls this function hid itself. A control that was already
            // invisible gets no mark, so coming back to its page does not show it. A visible
            // control of page 2 is hidden and marked when page 1 is shown, then shown and unmarked
            // when page 2 returns.
            if (e->control->visible && !e->hidden) {
                TbControlSetVisible(e->control, false);
                e->hidden = 1;
            }
        } else if (e->hidden) {
            TbControlSetVisible(e->control, true);
            e->hidden = 0;
        }
    }
}

bool HasExternalControl(saisierec& context, TbControl* control)
{
    if (!context.externalControls_)
        return false;
    AExternalControlArray::Element key { control, 0, 0, 0 };
    return context.externalControls_->Find(&key) >= 0;
}

void DisposeExternalControls(saisierec& context)
{
    delete context.externalControls_;
    context.externalControls_ = nullptr;
}

Handle CallPluginAreaEventRefreshing(saisierec* context, Handle area, int16_t mode)
{
    // The previous area and flag are kept in locals, so a plug-in call made inside another one
    // hands the outer area back when it ends.
    EntryProcessGlobals& process = CurrentEntryProcess();
    const Handle previousArea = process.currentAreaObject;
    const uint8_t previousFlag = process.callingArea;
    process.currentAreaObject = area;
    process.callingArea = 1;
    TheEventEnablingServices().CallPluginAreaEvent(area, mode);
    if (context && CurrentEntryProcess().refreshRequested && TheEntryHandlers().RefreshDisplay)
        TheEntryHandlers().RefreshDisplay(*context);
    // The request is cleared even without a context to refresh, so it cannot set off a refresh
    // after some later call.
    CurrentEntryProcess().refreshRequested = 0;
    CurrentEntryProcess().currentAreaObject = previousArea;
    CurrentEntryProcess().callingArea = previousFlag;
    return previousArea;
}

void* BindObjectList(Handle record)
{
    if (!record || Kind(record) != kKindActive)
        return nullptr;
    VFormObject* object = RuntimeObjectOf(record);
    if (!object)
        return nullptr;
    return TheEventEnablingServices().BindListToObject(record, object->GetValueAsLong());
}

void SetPendingSplitterMove(saisierec& context, Handle splitter, int16_t offset)
{
    // A splitter has at most one pending move, and the last one asked for wins: 5 and then 8 for
    // the same splitter leaves 8, not 13.
    auto& moves = context.pendingSplitterMoves_;
    moves.erase(std::remove_if(moves.begin(), moves.end(),
                               [&](const saisierec::SplitterMove& m) { return m.splitter == splitter; }),
                moves.end());
    moves.push_back({ splitter, offset });
}

void ApplyPendingSplitterMoves(saisierec& context)
{
    auto& moves = context.pendingSplitterMoves_;
    while (!moves.empty()) {
        // The move is copied and removed before the service runs, so a move asked for during the
        // call joins the list without harm and this same loop applies it. Moves run from the
        // newest to the oldest. One with offset 0 is dropped, so setting 0 cancels an earlier
        // pending move.
        const saisierec::SplitterMove move = moves.back();
        moves.pop_back();
        if (move.offset != 0)
            TheEventEnablingServices().SplitterMoveBy(move.splitter, move.offset);
    }
}
