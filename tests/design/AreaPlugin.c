/* A plug-in whose one routine, "Area fixture", serves the plug-in areas of a form. Each
 * area event it receives is appended to the file named by SEVENQ_AREA_LOG as a line
 * "what message when v h modifiers rect-top rect-left rect-bottom rect-right name";
 * the description of the events 602 and 607 follows on a line of its own, read field
 * by field at the offsets of the plug-in interface: "D version routine selected
 * option1 option2 privateData look-number window-port port window device init-message
 * init-modifiers init-when init-where.h". It answers SEVENQ_AREA_602 (a number, 0
 * when unset) in modifiers to event 602, 101 in message to event 20 (it takes the
 * focus), and keeps a count of the events as its result. */
#include "plugins/gateway/SevenQPluginApi.h"

#include <stdio.h>
#include <stdlib.h>

static uint16_t Get16(const uint8_t* d, int offset) { return (uint16_t)(d[offset] | (d[offset + 1] << 8)); }
static uint32_t Get32(const uint8_t* d, int offset)
{
    return (uint32_t)d[offset] | ((uint32_t)d[offset + 1] << 8) | ((uint32_t)d[offset + 2] << 16) |
           ((uint32_t)d[offset + 3] << 24);
}

static void Log(SqAreaEvent* event, const int16_t* rect, const uint8_t* name, const uint8_t* description)
{
    const char* path = getenv("SEVENQ_AREA_LOG");
    FILE* f = path ? fopen(path, "a") : NULL;
    if (!f)
        return;
    fprintf(f, "%d %d %d %d %d %d %d %d %d %d %.*s\n", event->what, (int)event->message, (int)event->when,
            event->whereV, event->whereH, event->modifiers, rect[0], rect[1], rect[2], rect[3], (int)name[0],
            (const char*)name + 1);
    if (description)
        fprintf(f, "D %u %d %d %u %u %u %d %d %d %d %d %u %u %d %d\n", Get16(description, kSqAdVersion),
                (int16_t)Get16(description, kSqAdRoutine), (int16_t)Get16(description, kSqAdSelected),
                description[kSqAdOptionByte1], description[kSqAdOptionByte2], Get32(description, kSqAdPrivateData),
                (int16_t)Get16(description, kSqAdLookNumber), Get32(description, kSqAdWindowPort) != 0,
                Get32(description, kSqAdPort) != 0, Get32(description, kSqAdWindow) != 0,
                Get32(description, kSqAdDevice) != 0, description[kSqAdInitMessage],
                description[kSqAdInitModifiers], (int16_t)Get16(description, kSqAdInitWhen),
                (int16_t)Get16(description, kSqAdInitWhereH));
    fclose(f);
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
    const int16_t* rect = (const int16_t*)call->params[1];
    const uint8_t* name = (const uint8_t*)call->params[2];
    int32_t* areaResult = (int32_t*)call->params[3];
    const uint8_t* description = (const uint8_t*)call->params[4];
    Log(event, rect, name, description);
    *areaResult += 1;
    if (event->what == kSqAreaDescribe) {
        const char* answer = getenv("SEVENQ_AREA_602");
        event->modifiers = (int16_t)(answer ? strtol(answer, NULL, 0) : 0);
    } else if (event->what == kSqAreaCanFocus) {
        event->message = 101;
    }
}
