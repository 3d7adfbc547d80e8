/* A plug-in that works on the records of table 1 (a long field F) and on the project
 * methods through the host's exported entries alone. Routine 1 does what
 * SEVENQ_PLUGIN_PHASE names: "make" creates and saves the records F = 1, 2, 3, queries
 * F = 2 and deletes that selection, and makes the method "Doubler" from text; "list"
 * queries F >= 0, sorts by F descending and writes the values it walks to the file
 * named by SEVENQ_PLUGIN_OUT, then "end", then what "Doubler" answers for 21; "stacks"
 * hands logged deletions inside transactions to the host; "keyboards" has the keyboard
 * settings read and written back; "count" counts the records; "services" asks the
 * small host services (plug-ins enabled, named selections, a method run by name,
 * custom titles, the entry mode, the machine's addresses, the other processes paused
 * and resumed, the print settings, the current printer, a picture checked and
 * exported, an event filter in the program's loop); "table" adds a table to the structure and "tables" reads it back;
 * "abort" has the calling process end at its first call and, at the next, counts
 * the records and asks the same of process 1.
 * Routine 2 ends the
 * program. Each writes any error word it met. */
#include "plugins/gateway/SevenQPluginApi.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static uint8_t gBlock[kSqBlockSize];

static void Append(const char* text)
{
    const char* path = getenv("SEVENQ_PLUGIN_OUT");
    FILE* f = path ? fopen(path, "a") : NULL;
    if (!f)
        return;
    fputs(text, f);
    fclose(f);
}

static int gFilterCalls;
static int32_t CountingFilter(SqAreaEvent* event)
{
    (void)event;
    ++gFilterCalls;
    return 0;
}

static void Fresh(void)
{
    memset(gBlock, 0, sizeof gBlock);
    SqSet16(gBlock, kSqTable, 1);
}

static int16_t Call(int16_t selector)
{
    SevenQHostDispatch(selector, gBlock);
    int16_t error = SqGet16(gBlock, kSqError);
    if (error != 0) {
        char line[64];
        snprintf(line, sizeof line, "error %d at %d\n", error, selector);
        Append(line);
    }
    return error;
}

static void Criterion(uint8_t comparison, int32_t value)
{
    uint8_t* c = gBlock + kSqCriteria;
    SqSet16(c, 2, 1);
    SqSet16(c, 4, 1);
    c[6] = comparison;
    SqSet32(c, 8, value);
    SqSet16(gBlock, kSqCriteriaCount, 1);
}

static void MakeMethod(void);

static void Make(void)
{
    for (int32_t f = 1; f <= 3; ++f) {
        Fresh();
        if (Call(1) != 0)
            return;
        Fresh();
        SqSet16(gBlock, kSqField, 1);
        SqSet32(gBlock, kSqArg1, 9);
        SqSet32(gBlock, kSqLong, f);
        if (Call(18) != 0)
            return;
        Fresh();
        if (Call(2) != 0)
            return;
    }
    Fresh();
    Criterion(1, 2);
    if (Call(14) != 0)
        return;
    Fresh();
    Call(6);
    char line[32];
    snprintf(line, sizeof line, "found %d\n", (int)SqGet32(gBlock, kSqArg1));
    Append(line);
    Fresh();
    Call(7);
    MakeMethod();
}

static uint32_t TextHandle(const char* text)
{
    const int32_t n = (int32_t)strlen(text);
    uint32_t h = SevenQNewHandle(n);
    if (h != 0)
        memcpy(SevenQHandleData(h), text, (size_t)n);
    return h;
}

static void SetName(const char* name)
{
    gBlock[kSqText] = (uint8_t)strlen(name);
    memcpy(gBlock + kSqText + 1, name, strlen(name));
}

static void MakeNamedMethod(const char* name, const char* code)
{
    uint32_t text = TextHandle(code);
    Fresh();
    SetName(name);
    SqSet32(gBlock, kSqHandle, (int32_t)text);
    Call(32);
    SevenQDisposeHandle(text);
}

static void MakeMethod(void) { MakeNamedMethod("Doubler", "$0:=$1*2"); }

static void CallMethod(void)
{
    Fresh();
    SetName("Doubler");
    if (Call(117) != 0)
        return;
    const int32_t number = SqGet32(gBlock, kSqArg1);
    /* Slot 0 the result, slot 1 the long 21 (type 9, its value at 2). */
    uint32_t slots = SevenQNewHandle(2 * 260);
    uint8_t* bytes = (uint8_t*)SevenQHandleData(slots);
    bytes[260] = 9;
    SqSet32(bytes + 260, 2, 21);
    Fresh();
    SqSet32(gBlock, kSqArg1, number);
    SqSet32(gBlock, kSqArg2, 1);
    SqSet32(gBlock, kSqHandle, (int32_t)slots);
    if (Call(118) == 0) {
        bytes = (uint8_t*)SevenQHandleData(slots);
        double result = bytes[0] == 1 ? SqGetReal(bytes, 2) : (double)SqGet32(bytes, 2);
        char line[48];
        snprintf(line, sizeof line, "method %d gives %d\n", number > 0 ? 1 : 0, (int)result);
        Append(line);
    }
    SevenQDisposeHandle(slots);
}

static void List(void)
{
    Fresh();
    Criterion(4, 0);
    if (Call(14) != 0)
        return;
    Fresh();
    SqSet16(gBlock + kSqCriteria, 2, 1);
    SqSet16(gBlock + kSqCriteria, 4, 1);
    gBlock[kSqCriteria + 6] = 5;
    SqSet16(gBlock, kSqCriteriaCount, 1);
    if (Call(13) != 0)
        return;
    Fresh();
    Call(8);
    for (int guard = 0; guard < 100; ++guard) {
        Fresh();
        Call(16);
        if (SqGet32(gBlock, kSqArg1) != 0)
            break;
        Fresh();
        SqSet16(gBlock, kSqField, 1);
        if (Call(17) != 0)
            return;
        char line[32];
        snprintf(line, sizeof line, "%d\n", (int)SqGet32(gBlock, kSqLong));
        Append(line);
        Fresh();
        Call(3);
    }
    Append("end\n");
    CallMethod();
}

/* The records of table 1 in a selection of all of them, counted. */
static int32_t CountRecords(void)
{
    Fresh();
    Criterion(4, 0);
    if (Call(14) != 0)
        return -1;
    Fresh();
    Call(6);
    return SqGet32(gBlock, kSqArg1);
}

static void PutBig(uint8_t* p, int bytes, uint32_t v)
{
    for (int i = bytes - 1; i >= 0; --i, v >>= 8)
        p[i] = (uint8_t)v;
}

/* One logged operation of process 77 handed to the host (selector 106): the entry
 * header as the data log lays it out, a transaction entry's process in its data. */
static void FeedLogEntry(uint8_t operation, int32_t record)
{
    uint8_t header[24] = { 0 };
    PutBig(header, 4, 0x04049999u);
    header[8] = operation;
    PutBig(header + 10, 2, 77);
    PutBig(header + 14, 4, (uint32_t)record);
    PutBig(header + 18, 2, operation <= 3 ? 1 : 0);
    uint32_t data = 0;
    if (operation >= 4 && operation <= 6) {
        PutBig(header + 20, 4, 2);
        data = SevenQNewHandle(2);
        PutBig((uint8_t*)SevenQHandleData(data), 2, 77);
    }
    const uint32_t id = SevenQRegisterAddress(header, kSqAddressData);
    Fresh();
    SqSet32(gBlock, kSqArg1, (int32_t)id);
    SqSet32(gBlock, kSqHandle, (int32_t)data);
    Call(106);
    SevenQRetireAddress(id);
    if (data != 0)
        SevenQDisposeHandle(data);
}

/* Three records F = 1, 2, 3 (numbers 0, 1, 2); record 0 deleted by a logged
 * transaction that is validated, record 1 by one that is cancelled. */
static void Stacks(void)
{
    for (int32_t f = 1; f <= 3; ++f) {
        Fresh();
        if (Call(1) != 0)
            return;
        Fresh();
        SqSet16(gBlock, kSqField, 1);
        SqSet32(gBlock, kSqArg1, 9);
        SqSet32(gBlock, kSqLong, f);
        if (Call(18) != 0)
            return;
        Fresh();
        if (Call(2) != 0)
            return;
    }
    char line[96];
    FeedLogEntry(4, 0);
    FeedLogEntry(2, 0);
    const int32_t held = CountRecords();
    FeedLogEntry(5, 0);
    const int32_t validated = CountRecords();
    FeedLogEntry(4, 0);
    FeedLogEntry(2, 1);
    FeedLogEntry(6, 0);
    snprintf(line, sizeof line, "held %d validated %d cancelled %d\n", (int)held, (int)validated,
             (int)CountRecords());
    Append(line);
}

/* The keyboard settings read from their file and written back. */
static void Keyboards(void)
{
    Fresh();
    if (Call(591) != 0)
        return;
    const int32_t settings = SqGet32(gBlock, kSqHandle);
    char line[48];
    snprintf(line, sizeof line, "mappings %d\n", (int)SqGet32(gBlock, kSqArg1));
    Append(line);
    Fresh();
    SqSet32(gBlock, kSqHandle, settings);
    if (Call(592) == 0)
        Append("written\n");
}


/* The records of table 1 in the current selection. */
static int32_t SelectionCount(void)
{
    Fresh();
    Call(6);
    return SqGet32(gBlock, kSqArg1);
}

static void NamedSelection(int16_t selector, const char* name, uint8_t flag)
{
    Fresh();
    SetName(name);
    gBlock[kSqFlag1] = flag;
    Call(selector);
}

static void Services(void)
{
    char line[128];
    uint8_t enabled[2];
    const int16_t numbers[2] = { 7003, 7999 };
    for (int i = 0; i < 2; ++i) {
        Fresh();
        SqSet16(gBlock, kSqTable, numbers[i]);
        Call(537);
        enabled[i] = gBlock[kSqFlag1];
    }
    snprintf(line, sizeof line, "enabled %d %d\n", enabled[0], enabled[1]);
    Append(line);

    for (int32_t f = 1; f <= 3; ++f) {
        Fresh();
        if (Call(1) != 0)
            return;
        Fresh();
        SqSet16(gBlock, kSqField, 1);
        SqSet32(gBlock, kSqArg1, 9);
        SqSet32(gBlock, kSqLong, f);
        if (Call(18) != 0)
            return;
        Fresh();
        if (Call(2) != 0)
            return;
    }
    const int32_t all = CountRecords();
    NamedSelection(354, "kept", 0);
    NamedSelection(354, "taken", 1);
    const int32_t afterTaking = SelectionCount();
    NamedSelection(355, "kept", 0);
    const int32_t used = SelectionCount();
    snprintf(line, sizeof line, "selections %d %d %d\n", (int)all, (int)afterTaking, (int)used);
    Append(line);
    NamedSelection(356, "kept", 0);

    /* A method found by its name and run with 14: it saves a record of three times
     * that, which a query then finds. */
    MakeNamedMethod("Keeper", "CREATE RECORD([T])\r[T]F:=$1*3\rSAVE RECORD([T])");
    Fresh();
    SetName("Keeper");
    gBlock[kSqFlag1] = 1;
    SqSet32(gBlock, kSqArg2, 14);
    if (Call(423) == 0) {
        Fresh();
        Criterion(1, 42);
        if (Call(14) == 0) {
            snprintf(line, sizeof line, "kept %d\n", (int)SelectionCount());
            Append(line);
        }
    }

    Fresh();
    Call(301);
    snprintf(line, sizeof line, "titles %d\n", (int)SqGet32(gBlock, kSqArg1));
    Append(line);
    Fresh();
    Call(535);
    snprintf(line, sizeof line, "mode %d\n", (int)SqGet32(gBlock, kSqArg1));
    Append(line);
    uint32_t addresses[16] = { 0 };
    const uint32_t id = SevenQRegisterAddress(addresses, kSqAddressData);
    Fresh();
    SqSet32(gBlock, kSqArg1, (int32_t)id);
    SqSet32(gBlock, kSqArg2, (int32_t)sizeof addresses);
    Call(437);
    SevenQRetireAddress(id);
    int loopback = 0;
    for (int32_t i = 0; i < SqGet32(gBlock, kSqArg3) && i < 16; ++i)
        loopback |= addresses[i] == 0x7F000001u;
    snprintf(line, sizeof line, "loopback %d\n", loopback);
    Append(line);

    /* The other processes paused around this work and resumed, the log value of the
     * framework's gateway ('GOLF') given; then the print settings' handle. */
    Fresh();
    SqSet32(gBlock, kSqArg1, 0x474F4C46);
    const int16_t suspended = Call(443);
    const int32_t answered = SqGet32(gBlock, kSqArg4);
    Fresh();
    Call(149);
    const int32_t during = SqGet32(gBlock, kSqArg1);
    Fresh();
    SqSet32(gBlock, kSqArg1, 0x474F4C46);
    Call(444);
    Fresh();
    Call(149);
    snprintf(line, sizeof line, "suspended %d %d frozen %d %d\n", suspended, (int)answered, (int)during,
             (int)SqGet32(gBlock, kSqArg1));
    Append(line);
    Fresh();
    SevenQHostDispatch(581, gBlock);
    snprintf(line, sizeof line, "print settings %d %d\n", SqGet16(gBlock, kSqError),
             (int)SevenQHandleSize((uint32_t)SqGet32(gBlock, kSqHandle)));
    Append(line);

    /* The current printer chosen (a name no printer has refused first) and read back. */
    Fresh();
    gBlock[kSqText] = 7;
    memcpy(gBlock + kSqText + 1, "Nothing", 7);
    SevenQHostDispatch(564, gBlock);
    const int16_t refused = SqGet16(gBlock, kSqError);
    Fresh();
    gBlock[kSqText] = 6;
    memcpy(gBlock + kSqText + 1, "7Q PDF", 6);
    SevenQHostDispatch(564, gBlock);
    const int16_t chosen = SqGet16(gBlock, kSqError);
    Fresh();
    Call(563);
    snprintf(line, sizeof line, "printer %d %d %.*s\n", refused, chosen, (int)gBlock[kSqText],
             (const char*)gBlock + kSqText + 1);
    Append(line);

    /* An empty picture of 8 x 8 (its size word and frame in this machine's order, the
     * version 2 opcodes big-endian): walked to its end, cut short, and exported as a
     * PNG through 'QTIM'. */
    static const uint8_t kPicture[42] = { 0, 0, 0, 0, 0, 0, 8, 0, 8, 0, 0x00, 0x11, 0x02, 0xFF, 0x0C, 0x00,
                                          [40] = 0x00, [41] = 0xFF };
    const uint32_t picture = SevenQNewHandle((int32_t)sizeof kPicture);
    memcpy(SevenQHandleData(picture), kPicture, sizeof kPicture);
    Fresh();
    SqSet32(gBlock, kSqHandle, (int32_t)picture);
    SevenQHostDispatch(562, gBlock);
    const int16_t whole = SqGet16(gBlock, kSqError);
    Fresh();
    SqSet32(gBlock, kSqHandle, (int32_t)picture);
    SqSet32(gBlock, kSqArg2, 0x5154494D); /* 'QTIM' */
    SqSet32(gBlock, kSqArg3, 0x504E4766); /* 'PNGf' */
    SevenQHostDispatch(254, gBlock);
    const int16_t exported = SqGet16(gBlock, kSqError);
    const uint32_t png = (uint32_t)SqGet32(gBlock, kSqArg1);
    const int isPng = png != 0 && SevenQHandleSize(png) > 8 && memcmp(SevenQHandleData(png), "\x89PNG", 4) == 0;
    if (png)
        SevenQDisposeHandle(png);
    SevenQSetHandleSize(picture, 20);
    Fresh();
    SqSet32(gBlock, kSqHandle, (int32_t)picture);
    SevenQHostDispatch(562, gBlock);
    snprintf(line, sizeof line, "picture %d %d %d %d\n", whole, SqGet16(gBlock, kSqError), exported, isPng);
    Append(line);
    SevenQDisposeHandle(picture);

    /* The running process's event queue, named by the process's number. */
    Fresh();
    Call(91);
    const int32_t me = SqGet32(gBlock, kSqArg1);
    Fresh();
    Call(561);
    snprintf(line, sizeof line, "queue %d\n", me > 0 && SqGet32(gBlock, kSqHandle) == me);
    Append(line);

    /* The server dialog, which nobody at the screen answers: no server. */
    Fresh();
    gBlock[kSqText] = 'x';
    SevenQHostDispatch(552, gBlock);
    snprintf(line, sizeof line, "server %d %d %d\n", SqGet16(gBlock, kSqError), (int)SqGet32(gBlock, kSqHandle),
             gBlock[kSqText]);
    Append(line);

    /* The settings folder by its kind (5), never made here. */
    Fresh();
    SqSet32(gBlock, kSqArg1, 5);
    SevenQHostDispatch(551, gBlock);
    const int length = gBlock[kSqText];
    snprintf(line, sizeof line, "folder %d %d\n", SqGet16(gBlock, kSqError),
             length >= 3 && memcmp(gBlock + kSqText + 1 + length - 3, "/7Q", 3) == 0);
    Append(line);

    /* The framework's heap and memory manager, and the speller, by their ids. */
    Fresh();
    gBlock[8] = 1;
    Call(433);
    const int heap = SqGet32(gBlock, kSqHandle) != 0, manager = SqGet32(gBlock, kSqArg1) != 0;
    Fresh();
    SevenQHostDispatch(565, gBlock);
    snprintf(line, sizeof line, "memory %d %d speller %d %d\n", heap, manager, SqGet16(gBlock, kSqError),
             SqGet32(gBlock, kSqHandle) != 0);
    Append(line);

    /* The host's formatting routines, called by the plug-in itself. */
    SqFormatRoutines routines;
    memset(&routines, 0, sizeof routines);
    Fresh();
    const uint32_t slots = SqPutAddress(gBlock, kSqArg1, &routines, kSqAddressData);
    SevenQHostDispatch(401, gBlock);
    SevenQRetireAddress(slots);
    if (routines.formatNumber && routines.timeToText) {
        uint8_t number[256] = { 0 }, time[256] = { 0 };
        static const uint8_t kFormat[] = "\012###,##0.00";
        routines.formatNumber(1234.5, kFormat, number);
        routines.timeToText(3661, 1, time);
        snprintf(line, sizeof line, "formats %.*s %.*s\n", (int)number[0], (const char*)number + 1, (int)time[0],
                 (const char*)time + 1);
        Append(line);
    }

    /* An event filter in the program's loop: the process yields until the loop has
     * passed it an event, then the filter is taken out again. */
    Fresh();
    const uint32_t filter = SqPutAddress(gBlock, kSqHandle, (void*)CountingFilter, kSqAddressRoutine);
    Call(436);
    const int32_t before = SqGet32(gBlock, kSqHandle);
    for (int i = 0; i < 100000 && gFilterCalls == 0; ++i) {
        Fresh();
        Call(122);
    }
    Fresh();
    Call(436);
    snprintf(line, sizeof line, "filter %d %d %d\n", (int)before, gFilterCalls > 0,
             (uint32_t)SqGet32(gBlock, kSqHandle) == filter);
    Append(line);
    SevenQRetireAddress(filter);
}

/* The fields of the second table as the plug-in describes them: 66-byte descriptors
 * (a Pascal name, the type at 32, an alpha length at 34, the flags word at 48). */
static void Descriptor(uint8_t* d, const char* name, uint8_t type, int16_t length, uint16_t flags)
{
    d[0] = (uint8_t)strlen(name);
    memcpy(d + 1, name, strlen(name));
    d[32] = type;
    memcpy(d + 34, &length, 2);
    memcpy(d + 48, &flags, 2);
}

/* "table": a table "Made" of an alpha field (enterable, modifiable, invisible and
 * marked indexed) and a long one, titled "Shown"; its number and the title 11 reads
 * through the titles. "tables": the table count, the second table's name and its
 * first field's name, type, length and flags. */
static void MakeTable(void)
{
    char line[128];
    const uint32_t fields = SevenQNewHandle(2 + 2 * 66);
    uint8_t* bytes = (uint8_t*)SevenQHandleData(fields);
    const int16_t count = 2;
    memcpy(bytes, &count, 2);
    Descriptor(bytes + 2, "Label", 0, 20, 0x0400 | 0x0800 | 0x0100 | 0x8000);
    Descriptor(bytes + 2 + 66, "Amount", 9, 0, 0x0400);
    Fresh();
    gBlock[kSqText] = 4;
    memcpy(gBlock + kSqText + 1, "Made", 4);
    gBlock[kSqText2] = 5;
    memcpy(gBlock + kSqText2 + 1, "Shown", 5);
    SqSet32(gBlock, kSqHandle, (int32_t)fields);
    SevenQHostDispatch(167, gBlock);
    const int16_t error = SqGet16(gBlock, kSqError), table = SqGet16(gBlock, kSqTable);
    SevenQDisposeHandle(fields);
    /* Through the titles it is the first table: the only one with a title. */
    Fresh();
    SqSet16(gBlock, kSqTable, 1);
    SqSet32(gBlock, kSqArg4, 911);
    Call(11);
    snprintf(line, sizeof line, "made %d %d %.*s\n", error, table, (int)gBlock[kSqText], (const char*)gBlock + kSqText + 1);
    Append(line);
}

static void ReadTables(void)
{
    char line[160];
    Fresh();
    Call(9);
    const int32_t tables = SqGet32(gBlock, kSqArg1);
    Fresh();
    SqSet16(gBlock, kSqTable, 2);
    Call(11);
    char name[40];
    snprintf(name, sizeof name, "%.*s", (int)gBlock[kSqText], (const char*)gBlock + kSqText + 1);
    Fresh();
    SqSet16(gBlock, kSqTable, 2);
    SqSet16(gBlock, kSqField, 1);
    Call(12);
    snprintf(line, sizeof line, "tables %d %s %.*s %d %d 0x%04x\n", (int)tables, name, (int)gBlock[kSqText],
             (const char*)gBlock + kSqText + 1, (int)SqGet32(gBlock, kSqArg1), (int)SqGet32(gBlock, kSqArg2),
             (unsigned)SqGet32(gBlock, kSqArg4));
    Append(line);
}

__attribute__((visibility("default"))) void SevenQPack(int32_t selector, void* params, int32_t* data, int32_t* result)
{
    (void)data;
    if (selector == kSqInitialise && params != 0) {
        ((SqInitBlock*)params)->apiVersion = 1632;
        *result = 0;
    } else if (selector == 1) {
        const char* phase = getenv("SEVENQ_PLUGIN_PHASE");
        if (phase && strcmp(phase, "make") == 0)
            Make();
        else if (phase && strcmp(phase, "stacks") == 0)
            Stacks();
        else if (phase && strcmp(phase, "services") == 0)
            Services();
        else if (phase && strcmp(phase, "keyboards") == 0)
            Keyboards();
        else if (phase && strcmp(phase, "abort") == 0) {
            /* The first call asks for the calling process's end; the next counts. */
            static int calls = 0;
            char line[32];
            if (calls++ == 0) {
                Fresh();
                snprintf(line, sizeof line, "abort %d\n", (int)Call(86));
            } else {
                /* The program's own process (number 1) is not ended. */
                Fresh();
                Call(91);
                const int32_t process = SqGet32(gBlock, kSqArg1);
                int16_t own = 1;
                if (process <= 1) {
                    Fresh();
                    SevenQHostDispatch(86, gBlock);
                    own = SqGet16(gBlock, kSqError);
                }
                snprintf(line, sizeof line, "count %d own %d %d\n", (int)CountRecords(), (int)process, (int)own);
            }
            Append(line);
        }
        else if (phase && strcmp(phase, "table") == 0)
            MakeTable();
        else if (phase && strcmp(phase, "tables") == 0)
            ReadTables();
        else if (phase && strcmp(phase, "count") == 0) {
            char line[32];
            snprintf(line, sizeof line, "count %d\n", (int)CountRecords());
            Append(line);
        }
        else
            List();
    } else if (selector == 2) {
        uint8_t block[kSqBlockSize] = { 0 };
        /* Inside a method the quit goes on once the method is left. */
        SevenQHostDispatch(136, block);
    }
}
