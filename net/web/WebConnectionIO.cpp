/*
 * Moves request and answer bytes between a connection and the web process serving it, through a
 * plug-in's transport when one is installed and the network component otherwise. ReadRequest fills
 * the process's request buffer, either up to a marker or by byte count, and charges counted bodies
 * against a total shared by the processes until ReleaseHeldBody returns the share. Send splits an
 * answer into pieces for SendRaw and may yield between them. The process's lastNetError links the
 * calls: while it is nonzero, Send writes nothing and returns it, whereas SendRaw writes
 * regardless and replaces it.
 */
#include "net/web/WebConnectionIO.h"

#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "net/transport/NetCallBlock.h"
#include "net/transport/NetComponentHost.h"
#include "net/web/VWebContext.h"
#include "net/web/WebProcessPool.h"
#include "net/web/WebSettings.h"
#include "toolbox/Ticks.h"
#include "plugins/gateway/PluginWebHooks.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

// A plug-in's operation runs while its status word is positive.
void WaitForStatus(int32_t* status)
{
    if (*status <= 0)
        return;
    WaitOnIOCount(status);
    while (*status > 0) {
        // A process that may not yield polls the network itself, so the wait can still make
        // progress.
        if (Sched().current != 0 && !Sched().noYield)
            YieldProcess();
        else
            NetSchedulerPoll();
    }
    // Must follow the loop: the status word is a local variable of the caller and is gone once the
    // caller returns.
    WaitOnIOCount(nullptr);
}

void EmptyRequestBuffer(TextBuffer& buffer)
{
    // A handle from an earlier read is kept and only its counters are reset, so each ReadRequest
    // discards what the previous one left in the buffer.
    if (buffer.handle == nullptr) {
        TextBufferInit(&buffer, false, false);
        return;
    }
    buffer.length = 0;
    buffer.position = 0;
    buffer.error = 0;
}

bool HasMarker(const TextBuffer& buffer, const uint8_t* marker, int32_t markerLength, int32_t from)
{
    if (markerLength <= 0 || buffer.handle == nullptr || buffer.length < markerLength)
        return false;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(*buffer.handle);
    const int32_t last = buffer.length - markerLength;
    for (int32_t i = std::max(0, from); i <= last; ++i)
        if (data[i] == marker[0] && std::memcmp(data + i, marker, size_t(markerLength)) == 0)
            return true;
    return false;
}

// Sum of the heldBody shares of the processes; only HoldBody adds to it and only ReleaseHeldBody
// subtracts.
int64_t gHeldBodies = 0;

// A body read by count takes its share of the bound before a byte of it is read.
bool HoldBody(WebProcess& web, int64_t bytes)
{
    // The old share goes first, so a process reading a second body is not counted twice. It stays
    // released even when the new share is refused.
    ReleaseHeldBody(web);
    if (bytes <= 0)
        return true;
    if (gHeldBodies + bytes > kWebHeldBodiesLimit)
        return false;
    gHeldBodies += bytes;
    web.heldBody = bytes;
    return true;
}

} // namespace

int64_t WebHeldBodyBytes() { return gHeldBodies; }

void ReleaseHeldBody(WebProcess& web)
{
    // The minimum keeps the total from going below zero. With heldBody cleared, a second call
    // changes nothing.
    gHeldBodies -= std::min(web.heldBody, gHeldBodies);
    web.heldBody = 0;
}

// The flag is returned by reference, so callers both read and set it. While it is true,
// ReadRequest gives up and sends report success without writing.
bool& WebServerStopping()
{
    static bool stopping = false;
    return stopping;
}

int32_t MaxRequestSize()
{
    const int32_t value = TheWebSettings().maxRequestSize;
    return value > 0 ? value : kWebMaxRequestDefault;
}

int32_t ReadRequest(ConstStringPtr marker, int32_t count)
{
    WebProcess* web = CurrentWebProcess();
    if (web == nullptr)
        return kNetErrConnectionLost;
    const int32_t maximum = MaxRequestSize();
    const bool markerMode = count == kWebReadToMarker;
    // Comes before HoldBody so that the share charged is the most that will be read. A larger
    // count is cut to the maximum, and a negative one becomes 0.
    if (!markerMode)
        count = std::clamp(count, 0, maximum);
    // Not a network error: the connection is still there to answer on.
    if (!markerMode && !HoldBody(*web, count))
        return kWebBodiesFull;
    EmptyRequestBuffer(web->request);
    if (web->request.error != 0) {
        web->lastNetError = web->request.error;
        return web->lastNetError;
    }

    std::unique_ptr<uint8_t[]> block;
    uint8_t small[kWebCountBuffer];
    uint8_t* buffer = small;
    int32_t bufferSize = kWebCountBuffer;
    if (markerMode) {
        block.reset(new (std::nothrow) uint8_t[kWebMarkerBlock]);
        if (!block) {
            web->lastNetError = -108;
            return web->lastNetError;
        }
        buffer = block.get();
        bufferSize = kWebMarkerBlock - 1;
    }
    const uint8_t* markerBytes = marker ? marker + 1 : nullptr;
    // The marker is a Pascal string: byte 0 is its length and the text starts at byte 1.
    const int32_t markerLength = marker ? marker[0] : 0;

    // The whole head has 'keTI' seconds from its first byte: a client that sends a
    // byte now and then holds no process longer.
    // A body has them from its last received piece: a client that announces more than
    // it sends holds no process for ever, and a slow but steady upload still arrives.
    const int32_t seconds = TheWebSettings().keepAliveTimeout;
    // The cap keeps the multiplication by 60 in range. A setting of 30 seconds gives 1800 ticks;
    // zero or less means no time limit.
    const uint32_t headTicks = seconds > 0 ? uint32_t(std::min(seconds, INT32_MAX / 60)) * 60u : 0;
    uint32_t firstByte = markerMode ? 0 : TbTicksGet();
    bool started = !markerMode;
    // The unsigned subtraction still gives the elapsed ticks after the tick counter wraps.
    auto overdue = [&] { return started && headTicks != 0 && TbTicksGet() - firstByte >= headTicks; };
    auto aborting = [&] { return WebProcessAborting(*web) || WebServerStopping() || Sched().quitAll != 0; };
    NetGiveUp giveUp;
    // The lambda refers to locals of this call, so giveUp must not outlive it.
    giveUp.asked = [&] { return aborting() || overdue(); };

    int32_t result = 0;
    int32_t total = 0;
    // A body of no bytes is read at once: a receive of 0 would ask for a line.
    while (markerMode || total < count) {
        if (aborting() || overdue()) {
            result = aborting() ? kWebReadAborted : kWebHeadTimedOut;
            break;
        }
        int32_t got = 0;
        if (gPluginWebHooks.HasTransport()) {
            int32_t status = 1;
            got = markerMode ? bufferSize : std::min(bufferSize, count - total);
            gPluginWebHooks.receive(web->connection, buffer, &got, &status);
            WaitForStatus(&status);
            result = status;
        } else {
            got = markerMode ? 0 : std::min(bufferSize, count - total);
            // Ticks left until the limit: first byte at 1000, limit 1800, now 2500 gives 300. It
            // is at least 1 because 0 stands for no limit.
            giveUp.wakeTicks = started && headTicks != 0 ? std::max<uint32_t>(firstByte + headTicks - TbTicksGet(), 1) : 0;
            result = NetReceiveOrGiveUp(web->connection, buffer, &got, web->component, giveUp);
            if (result == kNetErrGivenUp) {
                // The host closed the connection to end the wait.
                web->connection = 0;
                result = aborting() ? kWebReadAborted : kWebHeadTimedOut;
                break;
            }
        }
        // Having more to receive is no failure; the loop decides by marker or count whether to go
        // on.
        if (result == kWebReceiveMore)
            result = 0;
        if (result != 0 || got <= 0)
            break;
        if (!started || !markerMode) {
            started = true;
            firstByte = TbTicksGet();
        }
        // Checked in 64 bits and before the append, so the sum cannot overflow and the buffer
        // never grows past the maximum.
        if (int64_t(total) + got > maximum) {
            result = kWebRequestTooLarge;
            break;
        }
        if (markerMode && int64_t(total) + got > kWebHeadMaximum) {
            // No line end yet: the request line itself is what runs over.
            const bool lineEnded =
                (web->request.handle != nullptr &&
                 std::memchr(*web->request.handle, '\n', size_t(web->request.length)) != nullptr) ||
                std::memchr(buffer, '\n', size_t(got)) != nullptr;
            result = lineEnded ? kWebHeadTooLarge : kWebRequestLineTooLong;
            break;
        }
        const int32_t before = web->request.length;
        total += got;
        result = TextBufferAppend(&web->request, buffer, got);
        if (result != 0)
            break;
        if (markerMode) {
            // The search steps back to catch a marker split between two pieces: with 10 bytes held
            // before and a marker of 4, it starts at 7. Bytes received after the marker stay in
            // the buffer.
            if (HasMarker(web->request, markerBytes, markerLength, before - markerLength + 1))
                break;
        } else if (total >= count) {
            break;
        }
    }
    // Refusals such as an oversized head are stored here too, so an error answer written through
    // Send needs lastNetError cleared first.
    web->lastNetError = result;
    return result;
}

int32_t SendRaw(const void* bytes, int32_t length, bool moreFollows)
{
    WebProcess* web = CurrentWebProcess();
    if (web == nullptr)
        return kNetErrConnectionLost;
    // Reports success with nothing written, so a caller that is still answering runs on to its
    // end.
    if (WebServerStopping()) {
        web->lastNetError = 0;
        return 0;
    }
    int32_t result;
    if (gPluginWebHooks.HasTransport()) {
        int32_t status = 1;
        gPluginWebHooks.send(web->connection, bytes, length, &status);
        WaitForStatus(&status);
        // A failure the plug-in reports stops the response like any other.
        result = status;
    } else {
        result = NetSend(web->connection, bytes, length, web->component, moreFollows);
    }
    web->lastNetError = result;
    return result;
}

// To be asked before SendFromFile, which has no plug-in branch of its own and goes straight to the
// component.
bool CanSendFromFile()
{
    WebProcess* web = CurrentWebProcess();
    return web != nullptr && !gPluginWebHooks.HasTransport() && web->component > 0 && web->context != nullptr &&
           !web->context->IsSecureConnection();
}

int32_t SendFromFile(int file, int64_t offset, int32_t length, bool moreFollows)
{
    WebProcess* web = CurrentWebProcess();
    if (web == nullptr)
        return kNetErrConnectionLost;
    if (WebServerStopping()) {
        web->lastNetError = 0;
        return 0;
    }
    if (web->lastNetError != 0)
        return web->lastNetError;
    web->lastNetError = NetSendFromFile(web->connection, file, offset, length, web->component, moreFollows);
    return web->lastNetError;
}

void CountSendPiece()
{
    VWebContext* context = CurrentWebContext();
    if (context == nullptr)
        return;
    const int32_t setting = TheWebSettings().sendYield;
    // A setting of 8 lets 15 pieces pass and considers a yield at the 16th; 0 does so at every
    // piece.
    if (setting != 0 && ++context->sendCount < 2 * setting)
        return;
    context->sendCount = 0;
    if (CurrentProcessNumber() != 0)
        YieldIfSliceOver();
}

int32_t Send(const void* bytes, int32_t length, bool moreFollows)
{
    WebProcess* web = CurrentWebProcess();
    if (web == nullptr)
        return kNetErrConnectionLost;
    if (web->lastNetError != 0)
        return web->lastNetError;
    if (bytes == nullptr || length <= 0)
        return 0;
    const auto* p = static_cast<const uint8_t*>(bytes);
    while (length >= kWebSendPiece && web->lastNetError == 0) {
        // The last full piece passes on the caller's moreFollows; earlier ones announce more. Two
        // pieces plus 10 bytes go out as two full sends, then the 10. An exact multiple leaves
        // nothing for the send after the loop.
        SendRaw(p, kWebSendPiece, moreFollows || length > kWebSendPiece);
        p += kWebSendPiece;
        length -= kWebSendPiece;
        CountSendPiece();
    }
    if (length > 0 && web->lastNetError == 0)
        SendRaw(p, length, moreFollows);
    return web->lastNetError;
}
