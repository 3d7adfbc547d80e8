/* The plug-in interface of 7Q, for plug-ins written in C or C++.
 *
 * Entry and initialisation. A plug-in is a dynamic library that exports one entry,
 * "SevenQPack" (SevenQPackEntry below), called as entry(selector, params, data,
 * result): `data` points at the plug-in's own 32-bit slot, kept by the host between
 * calls; `result` at a 32-bit answer that the host presets to -1. The host sends:
 *   kSqInitialise (-1; -200 is the same call): params is the
 *        initialisation block (SqInitBlock): the host's version, the block's size
 *        (20), 3, the address of the host's dispatcher as a 32-bit value (the
 *        program's code lies below 2 GB), and a field where the plug-in writes its
 *        API version. The plug-in keeps the dispatcher and calls it for every
 *        service; SevenQHostDispatch, which the program exports, is the same entry.
 *   kSqRelease (-2), kSqMemoryShort (-10) and host notices from -100 to -199
 *        (params null); kSqProcessStarts (-3) and kSqProcessEnds (-4) (params a
 *        host value describing the process);
 *   1, 2, ...: the plug-in's own routines by their position in its command list,
 *        params their parameter record.
 *
 * The dispatcher takes a selector (1 to 593; a negated selector means the same
 * service) and the caller's parameter block of 1,404 bytes, and answers in the same
 * block: the error word at offset 270 is 0 on success, else one of the kSqErr codes
 * below. SevenQSelectorServed tells whether this host serves a selector at all; one
 * it does not serve answers kSqErrNotServed and changes nothing but the error word
 * and the real-form byte.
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
 *    2 GB. Handles a plug-in passes must come from the host: SevenQNewHandle makes
 *    one (zeroed) and SevenQDisposeHandle frees it; SevenQHandleData gives its bytes,
 *    which move when the handle is resized and on any call into the host. The host
 *    checks every handle it is passed against its live handles (kSqErrBadHandle).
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
 * Selectors 170 and 171 install the web server's hooks; each routine travels as the
 * id SevenQRegisterAddress gave it with kSqAddressRoutine (0: none), and a call
 * naming any other id installs nothing and answers kSqErrBadHandle. The hooks stay
 * until the plug-ins are released. 170: the web transport that replaces the network
 * component (272 accept, 276 close, 280 receive, 284 send: SqWebAccept and the
 * others below; each keeps *status positive while it works, then sets 0 or a
 * negative code), 304 a request filter and 4 the routine that frees the text it
 * answers. 171: 272 an input filter, 276 an output filter, 280 the routine that frees
 * what the output filter answers, 284 1 when the output filter sees the bytes before
 * their conversion to the web character set, else 0.
 *
 * Selector 441: flag 8 is 1 to compress, 0 to expand; 266 the coder (1 the LZ3a
 * coder, any other the LZSS coder with Huffman codes); 272 the source's id, 276 its length; 280 the
 * destination's id, 284 its capacity. The answer at 304 is the bytes produced (0:
 * the data did not shrink, or is no block of that coder).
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

/* The web hooks of selectors 170 and 171. */
typedef void (*SqWebAccept)(uint32_t* connection, int32_t* status);
typedef void (*SqWebClose)(uint32_t connection, int32_t* status);
typedef void (*SqWebReceive)(uint32_t connection, void* buffer, int32_t* length, int32_t* status);
typedef void (*SqWebSend)(uint32_t connection, const void* bytes, int32_t length, int32_t* status);
typedef char* (*SqWebRequestFilter)(const void* request, int32_t length, intptr_t companion);
typedef void (*SqWebRequestFree)(char* text);
typedef void* (*SqWebFilter)(const void* bytes, int32_t length, int32_t* newLength);
typedef void (*SqWebFilterRelease)(void* bytes);

/* The error word's codes. */
enum {
    kSqNoErr = 0,
    kSqErrNotServed = -1,      /* the selector is not served */
    kSqErrBadKind = -2,        /* a kind or coder argument the host does not know */
    kSqErrAlreadySet = -3,
    kSqErrNoLogFile = -4,      /* no log file in use where one is needed */
    kSqErrBadParameter = -50,  /* a buffer shorter than the call says, or not the host's */
    kSqErrNoMemory = -108,
    kSqErrBadHandle = -109,    /* a null or unknown handle, or an unknown address id */
    kSqErrBadRealFormat = -9941,
    kSqErrFreezing = -9959,    /* a freeze already under way */
    kSqErrNoFreeze = -9962,    /* freezing not allowed now */
    kSqErrLogSwitch1 = 1,      /* 1 to 3: the failing step of a log-file switch */
    kSqErrLogSwitch2 = 2,
    kSqErrLogSwitch3 = 3,
    kSqErrBadTable = 4001,
    kSqErrBadRecord = 4002,    /* a bad record number or selection position */
    kSqErrBadField = 4003,
    kSqErrNoCurrentRecord = 4004,
    kSqErrMethodUnreadable = 4013,
    kSqErrMethodNotStored = 4014
    /* Any other value is the engine's last error, or the memory or file error of
     * the operation. */
};

/* The selectors the host sends to a plug-in's entry. */
enum {
    kSqInitialise = -1,
    kSqInitialiseLater = -200,
    kSqRelease = -2,
    kSqProcessStarts = -3,
    kSqProcessEnds = -4,
    kSqMemoryShort = -10
};

/* A plug-in's own routine is entered with its 1-based position in the plug-in's
 * command list as the selector and this record as params: the routine's parameters,
 * each a buffer of its kind, and the buffer of its result. The command list is the
 * 'STR#' resource that the plug-in's '9BNX' names; each item is
 *   Name                      a command without parameters or result
 *   Name(c;c;...)             its parameters' codes
 *   Name(c;c;...):r           and the code of its result
 * with the codes 1 integer (2 bytes), 3 real (10), 4 string (a Pascal string of 256
 * bytes), 5 date (day, month, year as 16-bit words), 9 long (4). An item that ends
 * in "!" asks for its texts (codes 4, the text handles 7 and 8, the text and string
 * arrays of codes 10 and 15, and a text result) in the native character set
 * (Windows-1252) instead of the program's Mac Roman. */
typedef struct SqRoutineCall {
    int16_t count;
    void** params;
    void* result;
} SqRoutineCall;

/* Plug-in areas. A form object of kind plug-in area names one of the plug-in's
 * routines; each event of the area enters that routine with its selector and an
 * SqRoutineCall of count 5: params[0] the area event (SqAreaEvent, 16 bytes: the
 * routine may change it, and what it leaves there is the area's answer), params[1]
 * the area's rectangle in its window (top, left, bottom, right as 16-bit words),
 * params[2] the area's name (a Pascal string in 32 bytes), params[3] the area's
 * result (32-bit; `result` points there too), kept between calls and put into the
 * area's variable; params[4] the area description (54 bytes, below) with the events
 * kSqAreaDescribe and kSqAreaDescribeAgain, else null.
 *
 * The first event is kSqAreaDescribe, sent to plug-ins of API version 0x600 or more:
 * an answer of kSqAreaAnswerAgain in modifiers asks for the description once more
 * (kSqAreaDescribeAgain), kSqAreaAnswerNoInit leaves out the initialisation event
 * kSqAreaInit. The last is kSqAreaDeinit. In between come the update (6), clicks (1),
 * keys (3; a character below 256 has bit 31 of message set), idle time (0), the
 * selection (21 selected, 22 deselected), activation (40, 41), page changes (69-72)
 * and the edit commands (30-35). An area answers questions in modifiers with 'OK'
 * (0x4F4B) or 'NO' (0x4E4F).
 *
 * The description, little-endian: 0 u16 version 0x0606; 2 s16 routine number (its
 * index among every plug-in's routines, from 1); 4 s16 selected (0 or 1); 6 and 7 the
 * area's option bytes; 8 and 12 its option longs; 16 u32 its private data (an id, 0
 * none); 20 s32 the size of that data; 24 u8 modifiers, 25 u8 message (low bytes),
 * 26 s16 where.h and 28 s16 when of the initialisation; 30 u32 the look (an id); 34
 * u8 1 when the area takes drops; 35 u8 1 when it takes the structure's drags; 36 s16
 * the look's number; 38 u32 the window's port (an id, 0 when drawing goes elsewhere);
 * 42 u32 the current port (an id); 46 u32 the window (an id, 0 none); 50 u32 the
 * port's device (an id). Every id names the host's object to the host; one it does
 * not know does nothing. */
#pragma pack(push, 2)
typedef struct SqAreaEvent {
    int16_t what;
    int32_t message;
    int32_t when;
    int16_t whereV, whereH;
    int16_t modifiers;
} SqAreaEvent;
#pragma pack(pop)

enum {
    kSqAreaIdle = 0,
    kSqAreaClick = 1,
    kSqAreaKey = 3,
    kSqAreaUpdate = 6,
    kSqAreaInit = 16,
    kSqAreaDeinit = 17,
    kSqAreaMouseMoved = 18,
    kSqAreaCanFocus = 20,
    kSqAreaSelect = 21,
    kSqAreaDeselect = 22,
    kSqAreaMoved = 25,
    kSqAreaPrint = 29,
    kSqAreaActivate = 40,
    kSqAreaDeactivate = 41,
    kSqAreaDescribe = 602,
    kSqAreaDescribeAgain = 607,
    kSqAreaAnswerNoInit = 0x600,
    kSqAreaAnswerAgain = 0x900,
    /* message of an event the host could not deliver: the area has no routine. */
    kSqAreaNoRoutine = 4444,
    kSqAreaDescriptionSize = 54,
    kSqAreaVersion = 0x0606,
    kSqAdVersion = 0,
    kSqAdRoutine = 2,
    kSqAdSelected = 4,
    kSqAdOptionByte1 = 6,
    kSqAdOptionByte2 = 7,
    kSqAdOptionLong1 = 8,
    kSqAdOptionLong2 = 12,
    kSqAdPrivateData = 16,
    kSqAdPrivateSize = 20,
    kSqAdInitModifiers = 24,
    kSqAdInitMessage = 25,
    kSqAdInitWhereH = 26,
    kSqAdInitWhen = 28,
    kSqAdLook = 30,
    kSqAdTakesDrops = 34,
    kSqAdTakesStructureDrags = 35,
    kSqAdLookNumber = 36,
    kSqAdWindowPort = 38,
    kSqAdPort = 42,
    kSqAdWindow = 46,
    kSqAdDevice = 50
};

/* Selectors 123 and 138 run a routine of the plug-in while the database is frozen:
 * the routine travels as the id of kSqAddressRoutine at 266 and is called with the
 * full paths of the structure, the data file and the data log (empty: none), each a
 * zero-terminated string. */
enum { kSqPathSize = 1024 };
typedef struct SqFrozenFiles {
    char structure[kSqPathSize];
    char data[kSqPathSize];
    char log[kSqPathSize];
} SqFrozenFiles;
typedef void (*SqFrozenRoutine)(const SqFrozenFiles* files);

/* Selectors 500 to 502 watch a variable, a field of the current record or the
 * selection of a table for a plug-in area. The area is the reference selector 536
 * answers (or an area window's private data) at 266, the notification number the
 * plug-in chooses at 272, its notification routine the id of kSqAddressRoutine at 276
 * and a value of its own at 280, given back to the routine (502: the id of
 * kSqAddressData of the 32-bit counter where the host keeps the selection's last seen
 * change count). When something watched changed, the routine is called once with the
 * memory-shortage report's state before the call, the area's private data (its id, 0
 * none), the numbers of the notifiers that fired and their count. Selector 503
 * removes the notifiers of a number (272).
 *
 * Selector 536 finds the area of the current form bound to a variable or a field from
 * a descriptor at 266 (an id of kSqAddressData): byte 0 the kind (0 a field, else a
 * variable), byte 1 a variable's scope (2 interprocess, else the process's), then the
 * variable's Pascal name at 2, or the table and the field (16-bit) at 2 and 4. It
 * answers the area's reference at 266 (valid while the area lives), or -1 at 270.
 * Selector 524 gives the area at 272 the drag-and-drop properties of the handle at 266
 * (a table whose first 16-bit value is 1; 0 removes them); 525 answers a copy of them
 * in a new handle at 266 (0 none); both answer -1 for an area the host does not know.
 * Selector 515 answers a new handle at 266 with the text being edited in the form
 * window at 272 (a window id of selector 161, or the window of an area's
 * description), 0 when no text is being edited there. */
typedef void (*SqAreaNotifyRoutine)(int32_t reportWasOn, uint32_t privateData, const int32_t* numbers,
                                    int32_t count, int32_t value);
enum {
    kSqNotifyVariableChange = 500,
    kSqNotifyFieldChange = 501,
    kSqNotifySelectionChange = 502,
    kSqRemoveNotifier = 503,
    kSqSetAreaDragProperties = 524,
    kSqGetAreaDragProperties = 525,
    kSqFindArea = 536,
    kSqFocusText = 515
};

/* Selector 436 makes the routine whose id of kSqAddressRoutine is at 266 the event
 * filter of the program's event loop (0: none) and answers the one it replaces at 266
 * (0: none). The host's own filtering comes first; then every event, and a null event
 * (what 0) when none came, goes to the routine, which may change it and answers
 * non-zero to keep the event from going further. It runs in the program's loop,
 * outside every process: no method can be run from it (118 and 423 answer -1). The
 * filter goes when the plug-ins are released. */
typedef int32_t (*SqEventFilter)(SqAreaEvent* event);

/* Selector 401 fills the six slots of the plug-in's SqFormatRoutines whose id of
 * kSqAddressData is at 272 with the host's formatting routines. Texts are Pascal
 * strings of the Mac character set; every out buffer holds 256 bytes. The date and
 * time kinds are those of the language's date and time formats. */
typedef struct SqFormatRoutines {
    void (*textToDate)(const uint8_t* text, int16_t* day, int16_t* month, int16_t* year);
    void (*dateToText)(int16_t day, int16_t month, int16_t year, int16_t kind, uint8_t* out);
    void (*timeToText)(int32_t seconds, int16_t kind, uint8_t* out);
    void (*textToTime)(const uint8_t* text, int32_t* seconds);
    void (*formatNumber)(double value, const uint8_t* format, uint8_t* out);
    void (*formatText)(const uint8_t* text, const uint8_t* format, uint8_t* out);
} SqFormatRoutines;

/* The initialisation block of kSqInitialise. */
typedef struct SqInitBlock {
    uint32_t hostVersion;  /* 0xF0010801 */
    uint32_t size;         /* 20 */
    uint32_t three;        /* 3 */
    uint32_t dispatcher;   /* the address of a SevenQDispatcher */
    uint32_t apiVersion;   /* 0 on entry: the plug-in writes its API version (low 16 bits) */
} SqInitBlock;

typedef void (*SevenQDispatcher)(int16_t selector, void* block);
typedef void (*SevenQPackEntry)(int32_t selector, void* params, int32_t* data, int32_t* result);

/* The dispatcher of an initialisation block. */
static inline SevenQDispatcher SqDispatcherOf(const SqInitBlock* init)
{
    return (SevenQDispatcher)(uintptr_t)init->dispatcher;
}

/* The host's entry, and the registry of addresses a plug-in passes. */
void SevenQHostDispatch(int16_t selector, void* block);
/* 1 when the host serves the selector (or accepts it without effect), else 0. */
int32_t SevenQSelectorServed(int16_t selector);
/* Handles of the host's memory: a zeroed one (0 when there is no room), its freeing,
 * its size (-1 for no live handle), a new size (0, kSqErrBadHandle or kSqErrNoMemory)
 * and its bytes (null for no live handle; valid until the host next runs). */
uint32_t SevenQNewHandle(int32_t size);
void SevenQDisposeHandle(uint32_t handle);
int32_t SevenQHandleSize(uint32_t handle);
int32_t SevenQSetHandleSize(uint32_t handle, int32_t size);
void* SevenQHandleData(uint32_t handle);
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
