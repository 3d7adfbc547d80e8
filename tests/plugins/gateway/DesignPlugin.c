/* A plug-in that keeps its own data in the structure's resource file and comments a
 * project method, through the host's exported entries alone. Routine 1 does what
 * SEVENQ_PLUGIN_PHASE names: "make" adds the resource 'PLUG' named "Note" to the
 * structure's own file (a free number), writes the file, makes the method "Noted"
 * and sets its comment; "read" finds "Note" by its name, reads it back and reads the
 * method's comment, writing both to the file named by SEVENQ_PLUGIN_OUT. Routine 2
 * ends the program. Each writes any error word it met. */
#include "plugins/gateway/SevenQPluginApi.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static uint8_t gBlock[kSqBlockSize];

#define PLUG_TYPE 0x504C5547 /* 'PLUG' */

static void Append(const char* text)
{
    const char* path = getenv("SEVENQ_PLUGIN_OUT");
    FILE* f = path ? fopen(path, "a") : NULL;
    if (!f)
        return;
    fputs(text, f);
    fclose(f);
}

static void Fresh(void) { memset(gBlock, 0, sizeof gBlock); }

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

/* The structure's own resource file (347). */
static int16_t StructureFile(void)
{
    Fresh();
    if (Call(347) != 0)
        return -1;
    return SqGet16(gBlock, kSqTable);
}

static void Make(void)
{
    const int16_t file = StructureFile();
    uint32_t data = TextHandle("kept by the plug-in");
    Fresh();
    SqSet16(gBlock, kSqTable, file);
    SqSet32(gBlock, kSqArg1, PLUG_TYPE);
    gBlock[kSqFlag1] = 1;
    SqSet32(gBlock, kSqHandle, (int32_t)data);
    SetName("Note");
    if (Call(310) != 0)
        return;
    Fresh();
    SqSet16(gBlock, kSqTable, file);
    if (Call(348) != 0)
        return;

    uint32_t text = TextHandle("$0:=1");
    Fresh();
    SetName("Noted");
    SqSet32(gBlock, kSqHandle, (int32_t)text);
    Call(32);
    SevenQDisposeHandle(text);
    Fresh();
    SetName("Noted");
    if (Call(391) != 0)
        return;
    const int16_t kind = SqGet16(gBlock, kSqCriteriaCount);
    const int32_t number = SqGet32(gBlock, kSqArg1);
    uint32_t comment = TextHandle("Written by the plug-in.");
    Fresh();
    SqSet16(gBlock, kSqCriteriaCount, kind);
    SqSet32(gBlock, kSqArg1, number);
    SqSet32(gBlock, kSqValueHandle, (int32_t)comment);
    SqSet16(gBlock, kSqValueLength, 23);
    if (Call(389) == 0)
        Append("made\n");
    SevenQDisposeHandle(comment);
}

static void Read(void)
{
    const int16_t file = StructureFile();
    Fresh();
    SqSet16(gBlock, kSqTable, file);
    SqSet32(gBlock, kSqArg1, PLUG_TYPE);
    SetName("Note");
    if (Call(318) != 0)
        return;
    const int32_t id = SqGet32(gBlock, kSqArg2);
    const int32_t size = SqGet32(gBlock, kSqArg3);
    Fresh();
    SqSet16(gBlock, kSqTable, file);
    SqSet32(gBlock, kSqArg1, PLUG_TYPE);
    SqSet32(gBlock, kSqArg2, id);
    if (Call(312) != 0)
        return;
    uint32_t h = (uint32_t)SqGet32(gBlock, kSqHandle);
    char line[160];
    snprintf(line, sizeof line, "resource %d %.*s\n", (int)size, (int)SevenQHandleSize(h),
             (const char*)SevenQHandleData(h));
    Append(line);

    Fresh();
    SetName("Noted");
    if (Call(404) != 0)
        return;
    uint32_t text = (uint32_t)SqGet32(gBlock, kSqValueHandle);
    snprintf(line, sizeof line, "comment %d %.*s\n", (int)SqGet16(gBlock, kSqCriteriaCount),
             (int)SqGet16(gBlock, kSqValueLength), (const char*)SevenQHandleData(text));
    Append(line);
    SevenQDisposeHandle(text);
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
        else
            Read();
    } else if (selector == 2) {
        uint8_t block[kSqBlockSize] = { 0 };
        SevenQHostDispatch(136, block);
    }
}
