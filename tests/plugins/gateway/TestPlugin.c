/* A small plug-in: on the initialise selector it keeps a mark in its own slot and
 * tells its API version; on release it clears the slot. */
#include "plugins/gateway/SevenQPluginApi.h"

__attribute__((visibility("default"))) void SevenQPack(int32_t selector, void* params, int32_t* data, int32_t* result)
{
    if (selector == kSqInitialise && params != 0) {
        SqInitBlock* init = (SqInitBlock*)params;
        init->apiVersion = 7;
        *data = init->three == 3 && init->size == sizeof(SqInitBlock) ? 1234 : -1;
        *result = 0;
    } else if (selector == kSqRelease) {
        *data = 0;
        *result = 0;
    }
}
