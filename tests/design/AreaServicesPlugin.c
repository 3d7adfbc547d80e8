/* A plug-in whose one routine, "Area services", serves a plug-in area bound to the
 * variable vArea and, at the area's first update, asks the host about its area
 * through the exported entries alone: the area found by its variable (536), drag
 * properties given and read back (524, 525), a notifier on the variable vSeen (500)
 * told through selector 65 after vSeen is made (514), told once only, the text being
 * edited in the area's window (515, the window of the area's description: its
 * length and first character), the notifier removed (503), a tip shown and taken
 * away (305) and the tips turned off and read back (257, 256); then it posts Escape
 * to the running process (91, 165), which ends the entry. Each answer is appended as a line to the file named by
 * SEVENQ_AREA_SERVICES_LOG. */
#include "plugins/gateway/SevenQPluginApi.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static uint8_t gBlock[kSqBlockSize];
static uint32_t gWindow;
static int gDone;

/* One line of the log: a word and three numbers. */
static void Append(const char* word, int a, int b, int c)
{
    const char* path = getenv("SEVENQ_AREA_SERVICES_LOG");
    FILE* f = path ? fopen(path, "a") : NULL;
    if (!f)
        return;
    fprintf(f, "%s %d %d %d\n", word, a, b, c);
    fclose(f);
}

static void Fresh(void) { memset(gBlock, 0, sizeof gBlock); }

static int16_t Call(int16_t selector)
{
    SevenQHostDispatch(selector, gBlock);
    return SqGet16(gBlock, kSqError);
}

static void Name(const char* name)
{
    gBlock[kSqText] = (uint8_t)strlen(name);
    memcpy(gBlock + kSqText + 1, name, strlen(name));
}

static void Notified(int32_t reportWasOn, uint32_t privateData, const int32_t* numbers, int32_t count, int32_t value)
{
    (void)reportWasOn;
    (void)privateData;
    Append("told", (int)count, count > 0 ? (int)numbers[0] : 0, (int)value);
}

static void AskTheHost(void)
{
    uint8_t descriptor[40] = { 1, 1, 5, 'v', 'A', 'r', 'e', 'a' };
    Fresh();
    const uint32_t d = SqPutAddress(gBlock, kSqHandle, descriptor, kSqAddressData);
    int16_t error = Call(kSqFindArea);
    const uint32_t area = (uint32_t)SqGet32(gBlock, kSqHandle);
    SevenQRetireAddress(d);
    Append("found", error, area != 0, 0);

    /* A table of no flavour that takes the structure's drags (actions 0x400). */
    const uint32_t given = SevenQNewHandle(26);
    uint8_t* bytes = (uint8_t*)SevenQHandleData(given);
    bytes[0] = 1;
    bytes[19] = 0x04;
    Fresh();
    SqSet32(gBlock, kSqArg1, (int32_t)area);
    SqSet32(gBlock, kSqHandle, (int32_t)given);
    const int16_t set = Call(kSqSetAreaDragProperties);
    Fresh();
    SqSet32(gBlock, kSqArg1, (int32_t)area);
    const int16_t got = Call(kSqGetAreaDragProperties);
    const uint32_t copy = (uint32_t)SqGet32(gBlock, kSqHandle);
    const int same = copy != 0 && copy != given && SevenQHandleSize(copy) == 26 &&
                     memcmp(SevenQHandleData(copy), SevenQHandleData(given), 26) == 0;
    Append("drag", set, got, same);
    SevenQDisposeHandle(given);
    if (copy)
        SevenQDisposeHandle(copy);

    Fresh();
    SqSet32(gBlock, kSqHandle, (int32_t)area);
    SqSet32(gBlock, kSqArg1, 42);
    const uint32_t routine = SqPutAddress(gBlock, kSqArg2, (void*)Notified, kSqAddressRoutine);
    SqSet32(gBlock, kSqArg3, 7);
    Name("vSeen");
    Append("watch", Call(kSqNotifyVariableChange), 0, 0);
    Fresh();
    Name("vSeen");
    SqSet32(gBlock, kSqArg1, 9); /* a long */
    Call(514);
    Fresh();
    Call(65);
    Fresh();
    Call(65);

    Fresh();
    SqSet32(gBlock, kSqArg1, (int32_t)gWindow);
    error = Call(kSqFocusText);
    const uint32_t text = (uint32_t)SqGet32(gBlock, kSqHandle);
    const int32_t length = text ? SevenQHandleSize(text) : -1;
    const int first = length > 0 ? ((const uint8_t*)SevenQHandleData(text))[0] : 0;
    Append("focus", error, (int)length, first);
    if (text)
        SevenQDisposeHandle(text);

    Fresh();
    SqSet32(gBlock, kSqHandle, (int32_t)area);
    SqSet32(gBlock, kSqArg1, 42);
    Append("removed", Call(kSqRemoveNotifier), 0, 0);
    SevenQRetireAddress(routine);

    /* A tip by the area, then tips turned off and read back. */
    Fresh();
    gBlock[kSqText2] = 4;
    memcpy(gBlock + kSqText2 + 1, "Hint", 4);
    const int16_t tip = Call(305);
    Fresh();
    Call(305); /* an empty text takes it away */
    Fresh();
    Call(257);
    Fresh();
    Call(256);
    const int32_t tipsOn = SqGet32(gBlock, kSqArg1);
    Fresh();
    gBlock[kSqArg1] = 1;
    Call(257);
    Append("tip", tip, (int)tipsOn, 0);

    /* Escape, posted to the running process, ends the entry. */
    Fresh();
    Call(91);
    const int32_t process = SqGet32(gBlock, kSqArg1);
    SqAreaEvent* escape = (SqAreaEvent*)SevenQNewBuffer((int32_t)sizeof(SqAreaEvent));
    if (!escape)
        return;
    escape->what = 3;
    escape->message = 0x3500 | 27;
    Fresh();
    const uint32_t id = SqPutAddress(gBlock, kSqHandle, escape, kSqAddressData);
    SqSet32(gBlock, kSqArg1, process);
    Append("escape", Call(165), process > 0, 0);
    SevenQRetireAddress(id);
    SevenQDisposeBuffer(escape);
}

__attribute__((visibility("default"))) void SevenQPack(int32_t selector, void* params, int32_t* data, int32_t* result)
{
    (void)data;
    if (selector == kSqInitialise && params != 0) {
        ((SqInitBlock*)params)->apiVersion = 0x660;
        *result = 0;
        return;
    }
    if (selector != 1 || params == 0)
        return;
    const SqRoutineCall* call = (const SqRoutineCall*)params;
    if (call->count < 5)
        return;
    SqAreaEvent* event = (SqAreaEvent*)call->params[0];
    const uint8_t* description = (const uint8_t*)call->params[4];
    if ((event->what == kSqAreaDescribe || event->what == kSqAreaDescribeAgain) && description) {
        gWindow = (uint32_t)description[kSqAdWindow] | (uint32_t)description[kSqAdWindow + 1] << 8 |
                  (uint32_t)description[kSqAdWindow + 2] << 16 | (uint32_t)description[kSqAdWindow + 3] << 24;
        event->modifiers = 0;
    } else if (event->what == kSqAreaCanFocus) {
        event->message = 101;
    } else if (event->what == kSqAreaUpdate && !gDone) {
        gDone = 1;
        AskTheHost();
    }
}
