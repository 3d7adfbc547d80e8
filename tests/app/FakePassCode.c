/* A password library for the tests: answers the seven selectors of "PassMain" from
   environment variables, and appends each call to the file FAKE_PASS_LOG. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int Setting(const char* name, int fallback)
{
    const char* v = getenv(name);
    return v && *v ? atoi(v) : fallback;
}

static int16_t Get16(const unsigned char* block, int at)
{
    int16_t v;
    memcpy(&v, block + at, 2);
    return v;
}

static void Put16(unsigned char* block, int at, int16_t v) { memcpy(block + at, &v, 2); }

static void* Address(const unsigned char* block, int at)
{
    uint32_t v;
    memcpy(&v, block + at, 4);
    return (void*)(uintptr_t)v;
}

__attribute__((visibility("default"))) int16_t PassMain(void* parameters)
{
    unsigned char* block = (unsigned char*)parameters;
    const int16_t selector = Get16(block, 0), argument = Get16(block, 2), second = Get16(block, 4);
    const char* log = getenv("FAKE_PASS_LOG");
    if (log && *log) {
        FILE* f = fopen(log, "a");
        if (f) {
            fprintf(f, "%d %d %d\n", selector, argument, second);
            fclose(f);
        }
    }
    switch (selector) {
    case 1:
        Put16(block, 8, (int16_t)Setting("FAKE_PASS_ID", 77));
        return (int16_t)Setting("FAKE_PASS_INIT", 0);
    case 2:
        return 0;
    case 3:
        Put16(block, 2, (int16_t)Setting("FAKE_PASS_USER", 3));
        return 0;
    case 4:
        return second == Setting("FAKE_PASS_GROUP", 5) ? 0 : 1;
    case 5:
        Put16(block, 2, 2);
        return 0;
    case 6: {
        if (argument < 1 || argument > 2)
            return 1;
        unsigned char* name = (unsigned char*)Address(block, 12);
        int16_t* number = (int16_t*)Address(block, 16);
        const char* text = argument == 1 ? "Clerks" : "Managers";
        name[0] = (unsigned char)strlen(text);
        memcpy(name + 1, text, name[0]);
        *number = (int16_t)(100 + argument);
        return 0;
    }
    case 7:
        return argument == 1 ? 0 : 1;
    default:
        return -1;
    }
}
