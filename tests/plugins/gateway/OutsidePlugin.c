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

void OutsidePluginRun(struct OutsideAnswers* out)
{
    uint8_t block[kSqBlockSize];
    uint8_t before[kSqBlockSize];
    static int32_t buffer[4] = {4242, 0, 0, 0};
    /* A handle of the host's memory, made and freed by the plug-in. */
    uint32_t hostHandle = SevenQNewHandle(40);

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
    SevenQDisposeHandle(hostHandle);
    Fill(block);
    SqSet16(block, kSqTable, 1);
    SqSet32(block, kSqHandle, (int32_t)hostHandle);
    SevenQHostDispatch(5, block);
    out->freedHandleError = SqGet16(block, kSqError);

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

    /* The block coder on buffers of the host: compress, then expand back. */
    {
        enum { kRaw = 4000, kRoom = 8192 };
        uint8_t* raw = (uint8_t*)SevenQNewBuffer(kRaw);
        uint8_t* packed = (uint8_t*)SevenQNewBuffer(kRoom);
        uint8_t* back = (uint8_t*)SevenQNewBuffer(kRaw);
        uint32_t ids[3];
        int32_t i;
        for (i = 0; i < kRaw; ++i)
            raw[i] = (uint8_t)("sevenq "[i % 7]);
        Fill(block);
        block[kSqFlag1] = 1;
        SqSet32(block, kSqHandle, 1);
        ids[0] = SqPutAddress(block, kSqArg1, raw, kSqAddressData);
        SqSet32(block, kSqArg2, kRaw);
        ids[1] = SqPutAddress(block, kSqArg3, packed, kSqAddressData);
        SqSet32(block, kSqArg4, kRoom);
        SevenQHostDispatch(kSqCompressData, block);
        out->compressError = SqGet16(block, kSqError);
        out->compressedLength = SqGet32(block, kSqLong);

        Fill(block);
        block[kSqFlag1] = 0;
        SqSet32(block, kSqHandle, 1);
        SqSet32(block, kSqArg1, (int32_t)ids[1]);
        SqSet32(block, kSqArg2, out->compressedLength);
        ids[2] = SqPutAddress(block, kSqArg3, back, kSqAddressData);
        SqSet32(block, kSqArg4, kRaw);
        SevenQHostDispatch(kSqCompressData, block);
        out->expandError = SqGet16(block, kSqError);
        out->expandedLength = SqGet32(block, kSqLong);
        out->roundTripSame = memcmp(raw, back, kRaw) == 0;

        /* A capacity beyond the destination's block. */
        Fill(block);
        block[kSqFlag1] = 1;
        SqSet32(block, kSqHandle, 1);
        SqSet32(block, kSqArg1, (int32_t)ids[0]);
        SqSet32(block, kSqArg2, kRaw);
        SqSet32(block, kSqArg3, (int32_t)ids[2]);
        SqSet32(block, kSqArg4, kRoom);
        SevenQHostDispatch(kSqCompressData, block);
        out->tooLongError = SqGet16(block, kSqError);

        /* A buffer of the plug-in's own is not the host's. */
        Fill(block);
        block[kSqFlag1] = 1;
        SqSet32(block, kSqHandle, 1);
        SqSet32(block, kSqArg1, (int32_t)ids[0]);
        SqSet32(block, kSqArg2, 16);
        SqPutAddress(block, kSqArg3, buffer, kSqAddressData);
        SqSet32(block, kSqArg4, 16);
        SevenQHostDispatch(kSqCompressData, block);
        out->ownBufferError = SqGet16(block, kSqError);
        SevenQRetireAddress((uint32_t)SqGet32(block, kSqArg3));

        for (i = 0; i < 3; ++i)
            SevenQRetireAddress(ids[i]);
        SevenQDisposeBuffer(raw);
        SevenQDisposeBuffer(packed);
        SevenQDisposeBuffer(back);
    }
}
