/* An outside plug-in, as its author writes it in C: a 1,404-byte block of its own,
 * filled field by field, the host's entry, the answers read at their offsets. */
#include "plugins/gateway/SevenQPluginApi.h"
#include "tests/plugins/gateway/OutsidePlugin.h"

#include <string.h>

static void Fill(uint8_t* block)
{
    memset(block, 0xA5, kSqBlockSize);
    block[kSqRealForm] = 0;
}

void OutsidePluginRun(uint32_t hostHandle, struct OutsideAnswers* out)
{
    uint8_t block[kSqBlockSize];
    uint8_t before[kSqBlockSize];
    static int32_t buffer[4] = {4242, 0, 0, 0};

    /* A selector nobody serves: the error word only, and the real-form byte. */
    Fill(block);
    memcpy(before, block, sizeof before);
    SevenQHostDispatch(33, block);
    out->unservedError = SqGet16(block, kSqError);
    out->unservedRealForm = block[kSqRealForm];
    block[kSqRealForm] = before[kSqRealForm];
    SqSet16(block, kSqError, SqGet16(before, kSqError));
    out->unservedUntouched = memcmp(block, before, sizeof before) == 0;

    /* A service reading a table, a handle and a real; answering at 304 and 288. */
    Fill(block);
    SqSet16(block, kSqTable, 1);
    SqSet32(block, kSqHandle, (int32_t)hostHandle);
    SqSetReal(block, kSqReal, 1.5);
    SevenQHostDispatch(5, block);
    out->handleError = SqGet16(block, kSqError);
    out->handleSize = SqGet32(block, kSqLong);
    out->realBack = SqGetReal(block, kSqReal);

    /* A handle the host never gave. */
    Fill(block);
    SqSet16(block, kSqTable, 1);
    SqSet32(block, kSqHandle, 0x12345678);
    SevenQHostDispatch(5, block);
    out->badHandleError = SqGet16(block, kSqError);

    /* A table number out of range. */
    Fill(block);
    SqSet16(block, kSqTable, 0);
    SevenQHostDispatch(-5, block);
    out->badTableError = SqGet16(block, kSqError);

    /* A buffer of the plug-in passed by its id. */
    Fill(block);
    out->bufferId = SqPutAddress(block, kSqHandle, buffer, kSqAddressData);
    SevenQHostDispatch(12, block);
    out->bufferError = SqGet16(block, kSqError);
    out->bufferFirst = SqGet32(block, kSqLong);
    SevenQRetireAddress(out->bufferId);
    SevenQHostDispatch(12, block);
    out->retiredError = SqGet16(block, kSqError);
}
