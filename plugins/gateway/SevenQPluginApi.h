/* The plug-in interface of 7Q, for plug-ins written in C or C++.
 *
 * One entry serves everything: the host dispatcher, whose address a plug-in receives
 * at initialisation (and which the program exports as SevenQHostDispatch). It takes a
 * selector (1 to 593; a negated selector means the same service) and the caller's
 * parameter block of 1,404 bytes, and answers in the same block; the error word at
 * offset 270 is 0 on success, -1 for a selector that is not served, 4001 to 4004 for
 * a bad table, record or field number or no current record, -109 for a handle or
 * address the host does not know, other values per service.
 *
 * The block (little-endian, fields unaligned):
 *      0 s16  table number         2 s16  field number      4 s32 record number
 *      8 u8   first flag           9 u8   second flag      10 Pascal string (247)
 *    258 s64  8-byte integer     266 u32  handle or address id
 *    270 s16  error              272 s32  argument 1      276 s32 argument 2
 *    280 s32  argument 3         284 s32  argument 4      288 f64 real
 *    298 3xs16 day, month, year  304 s32  long or time    308 s16 integer or boolean
 *    310 Pascal string (80)      392 s16  value length    394 u32 value handle
 *    398 u8   clear option       399 u8   real form (1 after every call)
 *    400 s16  criteria count     402 20 x 50 bytes of criteria
 *
 * Thirty-two-bit fields on a 64-bit host:
 *  - A handle travels as its own 32-bit value: the host's master pointers lie below
 *    2 GB. Handles a plug-in passes must come from the host's memory calls; the host
 *    checks each against its live handles.
 *  - Any other data address travels as a 32-bit id. The host hands out ids for its
 *    own data; a plug-in that passes an address of its own (a buffer, a routine)
 *    registers it first with SevenQRegisterAddress and passes the id, and retires it
 *    when it is done. Buffers a plug-in hands over come from the host's memory calls.
 *  - The host's own code addresses fit as they are: the program is linked without
 *    position independence, so its code lies below 2 GB.
 *  - A buffer the host reads or writes by length (441, the block coder) must come from
 *    SevenQNewBuffer and be at least as long as the call says; the host refuses any
 *    other with -50.
 *
 * Selector 441: flag 8 is 1 to compress, 0 to expand; 266 the coder (1); 272 the
 * source's id, 276 its length; 280 the destination's id, 284 its capacity. The
 * answer at 304 is the bytes produced (0: the data did not shrink, or is no block of
 * that coder).
 */
#ifndef SEVENQ_PLUGIN_API_H
#define SEVENQ_PLUGIN_API_H

#include <stdint.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    kSqBlockSize = 1404,
    kSqTable = 0,
    kSqField = 2,
    kSqRecord = 4,
    kSqFlag1 = 8,
    kSqFlag2 = 9,
    kSqText = 10,
    kSqLong8 = 258,
    kSqHandle = 266,
    kSqError = 270,
    kSqArg1 = 272,
    kSqArg2 = 276,
    kSqArg3 = 280,
    kSqArg4 = 284,
    kSqReal = 288,
    kSqDate = 298,
    kSqLong = 304,
    kSqWord = 308,
    kSqText2 = 310,
    kSqValueLength = 392,
    kSqValueHandle = 394,
    kSqClearOption = 398,
    kSqRealForm = 399,
    kSqCriteriaCount = 400,
    kSqCriteria = 402,
    kSqCompressData = 441,
    /* Kinds of registered addresses. */
    kSqAddressData = 1,
    kSqAddressRoutine = 2
};

typedef void (*SevenQDispatcher)(int16_t selector, void* block);

/* The host's entry, and the registry of addresses a plug-in passes. */
void SevenQHostDispatch(int16_t selector, void* block);
uint32_t SevenQRegisterAddress(void* address, int32_t kind);
int32_t SevenQRetireAddress(uint32_t id);
/* Zeroed buffers of the host's memory, for the calls that take a buffer by its id;
 * null when there is no room. */
void* SevenQNewBuffer(int32_t size);
void SevenQDisposeBuffer(void* buffer);

static inline int16_t SqGet16(const void* block, int32_t offset)
{
    int16_t v;
    memcpy(&v, (const uint8_t*)block + offset, sizeof v);
    return v;
}
static inline int32_t SqGet32(const void* block, int32_t offset)
{
    int32_t v;
    memcpy(&v, (const uint8_t*)block + offset, sizeof v);
    return v;
}
static inline double SqGetReal(const void* block, int32_t offset)
{
    double v;
    memcpy(&v, (const uint8_t*)block + offset, sizeof v);
    return v;
}
static inline void SqSet16(void* block, int32_t offset, int16_t v) { memcpy((uint8_t*)block + offset, &v, sizeof v); }
static inline void SqSet32(void* block, int32_t offset, int32_t v) { memcpy((uint8_t*)block + offset, &v, sizeof v); }
static inline void SqSetReal(void* block, int32_t offset, double v) { memcpy((uint8_t*)block + offset, &v, sizeof v); }

/* Puts an address of the plug-in into a 32-bit field as its id; 0 when the host
 * could not register it. */
static inline uint32_t SqPutAddress(void* block, int32_t offset, void* address, int32_t kind)
{
    uint32_t id = SevenQRegisterAddress(address, kind);
    memcpy((uint8_t*)block + offset, &id, sizeof id);
    return id;
}

#ifdef __cplusplus
}
#endif

#endif
