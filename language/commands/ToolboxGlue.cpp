// Toolbox glue: resource byte order by type, large picture capture, stack bounds.
#include "language/commands/ToolboxGlue.h"

#include "app/ToolboxStart.h"
#include "host/Fiber.h"
#include "storage/ByteSwapTemplates.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/System.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace {

// The picture being captured: its length (-1 until the first piece) and capacity,
// and whether a growth failed.
int32_t gRecordingLength = -1;
int32_t gRecordingCapacity = 0;
bool gRecordingFailed = false;
// Raises less lowers; the calls must be paired for it to return to 0.
int32_t gDrawNesting = 0;

constexpr int16_t kLayerOption53 = 53;

// Swaps the value at `at` and answers it in the machine's order (read after the swap
// going forward, before it going back); false past the end.
class SyntaxCursor {
public:
    SyntaxCursor(bool forward, uint8_t* data, int32_t length) : fForward(forward), fData(data), fLength(length) { }

    bool Word(int64_t at, int32_t* value = nullptr)
    {
        if (at < 0 || at + 2 > fLength)
            return false;
        uint16_t v;
        std::memcpy(&v, fData + at, 2);
        const uint16_t before = v;
        TbSwap16InPlace(fData + at);
        std::memcpy(&v, fData + at, 2);
        // On a little-endian machine the stored bytes 00 03 read as 768 before the swap and 3
        // after it, so the wrong choice would spoil the loop counts taken from here.
        if (value != nullptr)
            *value = int32_t(fForward ? v : before);
        return true;
    }
    bool Long(int64_t at, int64_t* value = nullptr)
    {
        if (at < 0 || at + 4 > fLength)
            return false;
        // Unsigned, so a count with its top bit set becomes a large positive number and the
        // caller's loop stops at the bounds check instead of being skipped.
        uint32_t v;
        std::memcpy(&v, fData + at, 4);
        const uint32_t before = v;
        TbSwap32InPlace(fData + at);
        std::memcpy(&v, fData + at, 4);
        if (value != nullptr)
            *value = int64_t(fForward ? v : before);
        return true;
    }
    // Computed in 64 bits, so a large count cannot wrap around and seem to fit.
    bool Fits(int64_t at, int64_t bytes) const { return at >= 0 && bytes >= 0 && at + bytes <= fLength; }

private:
    bool fForward;
    uint8_t* fData;
    int32_t fLength;
};

// The command syntax graphs: a count n, n offsets, then n graphs one after the
// other, each a node count m, a word, and m nodes of 12 bytes whose words at 2, 8
// and 10 are numbers (the rest are bytes).
int32_t SwapSyntax(bool forward, uint8_t* data, int32_t length)
{
    SyntaxCursor c(forward, data, length);
    int64_t lines = 0;
    if (!c.Long(0, &lines))
        return kByteSwapOverrunErr;
    int64_t at = 4;
    // The offsets are swapped but not followed: the graphs are taken to lie one after the other
    // behind them.
    for (int64_t i = 0; i < lines; ++i, at += 4)
        if (!c.Long(at))
            return kByteSwapOverrunErr;
    for (int64_t i = 0; i < lines; ++i) {
        int32_t nodes = 0;
        if (!c.Word(at, &nodes) || !c.Word(at + 2))
            return kByteSwapOverrunErr;
        at += 4;
        // The whole node block is checked at once, which is why the results of Word below can be
        // ignored. One graph of 2 nodes needs 4 + 4 + 4 + 24 = 36 bytes. On an overrun, what was
        // swapped before stays swapped.
        if (!c.Fits(at, int64_t(nodes) * 12))
            return kByteSwapOverrunErr;
        for (int32_t k = 0; k < nodes; ++k, at += 12)
            for (int w : {2, 8, 10})
                c.Word(at + w);
    }
    return 0;
}

} // namespace

// One capture's way back: the port, its former routines and the recording state it interrupted.
// The port points at `copy` while capturing, so the object must live until EndLargePictureCapture,
// and nested captures must end in reverse order.
struct LargePictureSave {
    TbPort* port = nullptr;
    int32_t savedLength = -1;
    int32_t savedCapacity = 0;
    bool savedFailed = false;
    TbDrawingRoutines copy {};
    TbDrawingRoutines* original = nullptr;
};

int32_t SwapResourceByType(const ResourceSwapRequest& request)
{
    // The answer 1 means that nothing was converted, 0 that the data was swapped; an overrun has
    // its own code.
    if (ProgramResourceTypeIndex(request.type) < 0 || request.data == nullptr || request.length <= 0)
        return 1;
    if (request.type == "SYNT"_os)
        return SwapSyntax(request.forward != 0, static_cast<uint8_t*>(request.data), request.length);
    // 'CUST' is swapped toward the host's order whichever direction is asked.
    const uint8_t toHost = request.forward != 0 || request.type == "CUST"_os ? 1 : 0;
    // The error flag is shared, so it is cleared before the swap to ignore an older error and
    // again afterwards to leave none behind.
    SetByteSwapErrorFlag(false);
    if (SwapProgramResource(request.type, request.data, request.length, toHost) == 0)
        return 1;
    const bool overran = ByteSwapErrorFlag();
    SetByteSwapErrorFlag(false);
    return overran ? int32_t(kByteSwapOverrunErr) : 0;
}

LargePictureSave* BeginLargePictureCapture()
{
    TbPort* port = TbPortCurrent();
    if (port == nullptr)
        return nullptr;
    auto* save = new (std::nothrow) LargePictureSave;
    if (save == nullptr)
        return nullptr;
    save->port = port;
    save->savedLength = gRecordingLength;
    save->savedCapacity = gRecordingCapacity;
    save->savedFailed = gRecordingFailed;
    save->original = port->routines;
    // Starting from the port's own routines keeps any custom drawing at work; only putPicture is
    // replaced.
    if (port->routines != nullptr)
        save->copy = *port->routines;
    else
        TbDrawingRoutinesDefault(&save->copy);
    save->copy.putPicture = PutPictureData;
    port->routines = &save->copy;
    // -1 makes the first piece take its starting length from the picture handle, behind what it
    // already holds.
    gRecordingLength = -1;
    gRecordingCapacity = 0;
    gRecordingFailed = false;
    return save;
}

void PutPictureData(const void* data, int16_t count)
{
    Handle picture = TbPictureRecordPicture();
    if (picture == nullptr || data == nullptr || count <= 0 || gRecordingFailed)
        return;
    if (gRecordingLength < 0) {
        gRecordingLength = TbHandleGetSize(picture);
        gRecordingCapacity = gRecordingLength;
    }
    if (int64_t(gRecordingLength) + count > gRecordingCapacity) {
        // The spare 4096 bytes save a resize for each piece: at length and capacity 100, a 50-byte
        // piece grows the handle to 4246 and leaves 4096 free.
        const int64_t grown = int64_t(gRecordingCapacity) + count + 4096;
        if (grown > INT32_MAX) {
            gRecordingFailed = true;
            return;
        }
        TbHandleSetSize(picture, int32_t(grown));
        if (TbMemErrorGet() != noErr || TbHandleGetSize(picture) != int32_t(grown)) {
            // A piece left out would make the rest unreadable: the whole picture fails.
            gRecordingFailed = true;
            return;
        }
        gRecordingCapacity = int32_t(grown);
    }
    // The handle is dereferenced only now, because the resize above may have moved its block.
    std::memcpy(*picture + gRecordingLength, data, size_t(count));
    gRecordingLength += count;
    // Stamped after each piece, so the picture's recorded length leaves out the spare room.
    TbPictureStampLength(picture, gRecordingLength);
}

OSErr EndLargePictureCapture(LargePictureSave** save, Handle picture)
{
    if (save == nullptr || *save == nullptr)
        return noErr;
    LargePictureSave* s = *save;
    // Routines installed by someone else in the meantime are left in place.
    if (s->port->routines == &s->copy)
        s->port->routines = s->original;
    // Without a picture from the caller, the one being recorded is used, but only while the
    // captured port is still current.
    if (picture == nullptr && TbPortCurrent() == s->port)
        picture = TbPictureRecordPicture();
    // Must be read before the interrupted capture's state is put back below.
    const OSErr result = gRecordingFailed ? OSErr(-108) : OSErr(noErr);
    // Gives back the spare room; a capture that received no piece, or failed, leaves the handle's
    // size alone.
    if (picture != nullptr && gRecordingLength >= 0 && !gRecordingFailed)
        TbHandleSetSize(picture, gRecordingLength);
    gRecordingLength = s->savedLength;
    gRecordingCapacity = s->savedCapacity;
    gRecordingFailed = s->savedFailed;
    delete s;
    *save = nullptr;
    return result;
}

StackBounds GetStackBounds()
{
    Fiber* fiber = Fiber::Current();
    // Outside any fiber the main thread is made into one first; if that fails, the bounds keep
    // their defaults.
    if (fiber == nullptr)
        fiber = Fiber::ConvertMain();
    StackBounds bounds;
    if (fiber != nullptr) {
        bounds.base = fiber->StackHigh();
        bounds.limit = fiber->StackLimit();
    }
    return bounds;
}

void SetStackBounds(const StackBounds& bounds)
{
    Fiber* fiber = Fiber::Current();
    if (fiber == nullptr)
        fiber = Fiber::ConvertMain();
    if (fiber == nullptr)
        return;
    // The margin comes off the limit to get the low end, stopping at 0 because the unsigned
    // subtraction would wrap.
    const uintptr_t low = bounds.limit >= Fiber::kLimitMargin ? bounds.limit - Fiber::kLimitMargin : 0;
    fiber->NarrowReportedStack(low, bounds.base);
}

int16_t OpenResourceFileByName(ConstStringPtr name)
{
    if (name == nullptr)
        return kTbResNoFile;
    // Byte 0 is the length; at most 63 characters of the name are used.
    std::string path(reinterpret_cast<const char*>(name) + 1, std::min<size_t>(name[0], 63));
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    // Only a dot in the last path part starts an extension: "Data.rsrc" opens "Data.RSR", while
    // "dir.x/file" keeps its dot and becomes "dir.x/file.RSR". A name such as ".x" ends up empty
    // and opens nothing.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        path.erase(dot);
    if (path.empty())
        return kTbResNoFile;
    return TbResFileOpenByName(path + ".RSR");
}

void SetLayerOption53() { TbLayerOption(kLayerOption53, true, 1); }

void IgnoreIteratedFile(void*) { }
void IgnoreIteratedFolder(void*) { }

void RaiseDrawNesting() { ++gDrawNesting; }
void LowerDrawNesting() { --gDrawNesting; }
int32_t DrawNesting() { return gDrawNesting; }
