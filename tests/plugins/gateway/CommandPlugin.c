/* A plug-in with commands, described by its companion resource file: routine 1 writes
 * its string parameter to the file named by SEVENQ_PLUGIN_OUT, routine 2 answers twice
 * its long parameter. Every selector it receives is logged to SEVENQ_PLUGIN_LOG. */
#include "plugins/gateway/SevenQPluginApi.h"

#include <stdio.h>
#include <stdlib.h>

static void Append(const char* variable, const char* text, int length)
{
    const char* path = getenv(variable);
    FILE* f = path ? fopen(path, "a") : NULL;
    if (!f)
        return;
    fwrite(text, 1, (size_t)length, f);
    fclose(f);
}

__attribute__((visibility("default"))) void SevenQPack(int32_t selector, void* params, int32_t* data, int32_t* result)
{
    char line[32];
    Append("SEVENQ_PLUGIN_LOG", line, snprintf(line, sizeof line, "%d\n", (int)selector));
    if (selector == kSqInitialise && params != 0) {
        ((SqInitBlock*)params)->apiVersion = 1632;
        *data = 77;
        *result = 0;
    } else if (selector == 1 && params != 0) {
        const SqRoutineCall* call = (const SqRoutineCall*)params;
        if (call->count >= 1) {
            const uint8_t* text = (const uint8_t*)call->params[0];
            Append("SEVENQ_PLUGIN_OUT", (const char*)text + 1, text[0]);
            Append("SEVENQ_PLUGIN_OUT", "\n", 1);
        }
    } else if (selector == 2 && params != 0) {
        const SqRoutineCall* call = (const SqRoutineCall*)params;
        int32_t n = 0;
        if (call->count >= 1)
            memcpy(&n, call->params[0], 4);
        n *= 2;
        memcpy(call->result, &n, 4);
    }
}
