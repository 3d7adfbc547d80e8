// Deferred design requests.
#include "support/process/DesignRequests.h"

#include "framework/memory/HandleWrappers.h"
#include "support/services/RemainingHelperServices.h"
#include "toolbox/Memory.h"

#include <cstring>

namespace {

// Keeps posted requests as packed 50-byte records in one handle, oldest first, and dispatches them
// in that order. Posting, taking, resetting and clearing hold the queue while they touch it, and
// may yield while waiting for it. The running loop takes one record at a time and does not hold
// the queue during the dispatch.
Handle gRequests = nullptr;
int16_t gRequestHolder = 0;
bool gRunningRequests = false;

// Waits (yielding) while another process holds the request queue, then takes it.
void HoldRequests()
{
    RemainingHelperServices& s = TheRemainingHelperServices();
    int16_t me = s.CurrentProcess();
    while (gRequestHolder != 0 && gRequestHolder != me)
        s.YieldProcess();
    gRequestHolder = me;
}
void LetGoRequests() { gRequestHolder = 0; }

} // namespace

bool PostDesignRequest(const void* request48, int16_t value)
{
    HoldRequests();
    bool ok = false;
    if (!gRequests)
        gRequests = NewHandleSilent(0);
    if (gRequests) {
        // The old size is the offset of the new record: with two requests queued it goes to byte
        // 100.
        int32_t size = TbHandleGetSize(gRequests);
        if (SetHandleSizeSilent(gRequests, size + kDesignRequestSize) == noErr) {
            // The handle is dereferenced only after the resize, which may move the block.
            std::memcpy(*gRequests + size, request48, kDesignRequestBody);
            std::memcpy(*gRequests + size + kDesignRequestBody, &value, 2);
            ok = true;
        }
    }
    LetGoRequests();
    return ok;
}

bool TakeDesignRequest(void* request48, int16_t* value)
{
    HoldRequests();
    bool ok = false;
    int32_t size = gRequests ? TbHandleGetSize(gRequests) : 0;
    if (size >= kDesignRequestSize) {
        std::memcpy(request48, *gRequests, kDesignRequestBody);
        std::memcpy(value, *gRequests + kDesignRequestBody, 2);
        // The ranges can overlap, hence memmove: with 150 bytes queued, the last 100 move down by
        // 50.
        std::memmove(*gRequests, *gRequests + kDesignRequestSize, size_t(size - kDesignRequestSize));
        SetHandleSizeSilent(gRequests, size - kDesignRequestSize);
        ok = true;
    }
    LetGoRequests();
    return ok;
}

int32_t DesignRequestCount() { return gRequests ? TbHandleGetSize(gRequests) / kDesignRequestSize : 0; }

void RunDesignRequests()
{
    RemainingHelperServices& s = TheRemainingHelperServices();
    int16_t design = s.DesignProcess();
    // A nested call returns at once; requests posted during a dispatch are picked up by the outer
    // loop. With a design process of 0, any process may run the queue.
    if (gRunningRequests || (design != 0 && design != s.CurrentProcess()))
        return;
    gRunningRequests = true;
    uint8_t request[kDesignRequestBody];
    int16_t value = 0;
    while (TakeDesignRequest(request, &value)) {
        int16_t kind;
        std::memcpy(&kind, request, 2);
        // Other kinds have already left the queue and are dropped.
        if (kind >= 2 && kind <= 7)
            s.DispatchDesignRequest(kind, request, value);
    }
    gRunningRequests = false;
}

void ResetDesignRequests()
{
    HoldRequests();
    if (gRequests)
        SetHandleSizeSilent(gRequests, 0);
    LetGoRequests();
}

void ClearDesignRequests()
{
    HoldRequests();
    if (gRequests)
        TbHandleDispose(gRequests);
    // Null makes the count 0 and lets the next post allocate a new handle.
    gRequests = nullptr;
    LetGoRequests();
}
