/*
 * Serves plug-in selectors for external windows by turning a parameter block into calls on the
 * window table and writing the outcome back into the same block. InstallExternalWindowSelectors
 * puts the handlers into the gateway's rows; GatewayDispatch clears the error word before it calls
 * one, so a handler writes an error just when it fails. Areas and windows arrive as 32-bit values
 * and are looked up afresh for each request. Table numbers start at 1, and 0 stands for no window.
 */
#include "plugins/gateway/ExternalWindowSelectors.h"

#include "app/ProcessEvents.h"
#include "framework/core/VEngine.h"
#include "plugins/gateway/ExternalWindows.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/PluginNotifiers.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <string>

#include <cstring>

namespace {

int32_t IndexOf(PluginParamBlock& block, bool windowToo)
{
    // The step through uint32_t prevents sign extension: 0x80000001 stays 0x80000001 in a 64-bit
    // intptr_t instead of becoming 0xFFFFFFFF80000001, which would match no zero-extended private
    // data.
    int32_t index = FindExternalWindowIndexByData(intptr_t(uint32_t(block.GetInt32(266))));
    if (index == 0 && windowToo) {
        const uint32_t id = uint32_t(block.GetInt32(304));
        index = id ? FindExternalWindowIndex(TbWindowFromId(id)) : 0;
    }
    return index;
}

// The current form's areas, then every area window; a notification that a routine's
// call starts again is left to the one under way.
void NotifyArea(PluginParamBlock&)
{
    static bool notifying = false;
    if (notifying)
        return;
    notifying = true;
    FormAreaNotifying()();
    NotifyExternalWindows();
    notifying = false;
}

void SetTitle(PluginParamBlock& block)
{
    const int32_t index = IndexOf(block, true);
    // Written even when it is 0, so the caller learns that no window was found.
    block.SetInt32(308, index);
    if (index == 0)
        return;
    Str255 title = {};
    title[0] = std::min<uint8_t>(block.GetByte(10), 255);
    for (int32_t i = 1; i <= title[0] && 10 + i < kPluginParamBlockSize; ++i)
        title[i] = block.GetByte(10 + i);
    SetExternalWindowTitle(index, title);
}

// The window id at 304 is not consulted here because that field receives the index. The index is
// the one held before closing; afterwards the later entries have moved down.
void CloseWindow(PluginParamBlock& block)
{
    const int32_t index = IndexOf(block, false);
    block.SetInt32(304, index);
    if (index > 0)
        CloseExternalWindow(ExternalWindowTable()[size_t(index - 1)].window, false);
}

// The next event of the running process: the event record's address at 266, the mask
// at 272 (0xFFFF all), the sleep in ticks at 276; 284 tells whether one came. A plug-in
// running its own window loop keeps the other processes running through it.
void NextEvent(PluginParamBlock& block)
{
    block.SetInt32(284, 0);
    auto* event = static_cast<TbEventRecord*>(ApiAddressArgument(block, 266, kSqAddressData));
    if (event == nullptr)
        return;
    const uint16_t mask = uint16_t(block.GetInt32(272) & 0xFFFF);
    // A negative sleep counts as 0; cast directly, -1 would become 4294967295 ticks.
    const int32_t ticks = block.GetInt32(276);
    *event = TbEventRecord {};
    const bool got = WaitNextProcessEvent(mask, event, uint32_t(ticks < 0 ? 0 : ticks));
    block.SetInt32(284, got ? 1 : 0);
}

// The Pascal name at an offset of the block, no longer than `limit` nor the block.
void BlockName(PluginParamBlock& block, int32_t offset, uint8_t limit, Str255 out)
{
    out[0] = std::min<uint8_t>(block.GetByte(offset), limit);
    for (int32_t i = 1; i <= out[0]; ++i)
        out[i] = offset + i < kPluginParamBlockSize ? block.GetByte(offset + i) : 0;
}

void OpenWindow(PluginParamBlock& block)
{
    Handle record = ApiHandleArgument(block, 266);
    // Offset 266 is both input and output: the handle is read first, then the field is cleared so
    // that the early returns leave 0 there.
    block.SetInt32(266, 0);
    if (!record)
        return;
    // The rectangle takes bytes 228 to 235, so the record needs at least 236.
    if (TbHandleGetSize(record) < kExtWindowRectOffset + 8) {
        block.SetInt16(kPbError, -50);
        return;
    }
    TbRect rect {};
    std::memcpy(&rect, *record + kExtWindowRectOffset, sizeof rect);
    Str255 area = {}, title = {};
    BlockName(block, 310, 31, area);
    // The longest title, 255 characters from offset 11, ends at 265, just before the field at 266.
    BlockName(block, 10, 255, title);
    TbWindow* window = OpenExternalWindow(std::string(reinterpret_cast<const char*>(area + 1), area[0]), rect,
        title, 8, true);
    const int32_t index = FindExternalWindowIndex(window);
    if (index > 0)
        block.SetInt32(266, int32_t(uint32_t(ExternalWindowTable()[size_t(index - 1)].privateData)));
}

void SendAreaEvent(PluginParamBlock& block)
{
    ExternalAreaEvent event;
    event.what = kExtEventAreaMessage;
    event.message = block.GetInt32(266);
    for (int k = 0; k < 4; ++k)
        event.words[k] = block.GetInt32(272 + 4 * k);
    // Private data of 0 matches no entry, which sends the event to the current form.
    const int32_t index = FindExternalWindowIndexByData(intptr_t(uint32_t(block.GetInt32(304))));
    int32_t answer = 0;
    if (index > 0)
        answer = SendExternalWindowEvent(index, event);
    else if (!TheExternalAreaCalls().SendToFormArea(event, &answer)) {
        block.SetInt16(kPbError, -50); // no area to take it
        return;
    }
    block.SetInt32(272, answer);
}

} // namespace

void InstallExternalWindowSelectors()
{
    RegisterApiService(kApiNextEvent, NextEvent);
    RegisterApiService(kApiNotifyArea, NotifyArea);
    RegisterApiService(kApiSetExternalWindowTitle, SetTitle);
    RegisterApiService(kApiCloseExternalWindow, CloseWindow);
    RegisterApiService(kApiOpenExternalWindow, OpenWindow);
    RegisterApiService(kApiSendAreaEvent, SendAreaEvent);
}

// A null service leaves the row's class alone, so a selector removed here falls to the earlier
// request handler, or gets kApiErrNotServed when there is none.
void RemoveExternalWindowSelectors()
{
    RegisterApiService(kApiNextEvent, nullptr);
    RegisterApiService(kApiNotifyArea, nullptr);
    RegisterApiService(kApiSetExternalWindowTitle, nullptr);
    RegisterApiService(kApiCloseExternalWindow, nullptr);
    RegisterApiService(kApiOpenExternalWindow, nullptr);
    RegisterApiService(kApiSendAreaEvent, nullptr);
}
