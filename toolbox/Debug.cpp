/*
 * Routes each debug message to the installed sink, or to standard error when there is none; the
 * sink and its context are set and read as a pair.
 */
#include "toolbox/Debug.h"

#include <cstdio>

namespace {
TbDebugSink gSink = nullptr;
void* gContext = nullptr;
}  // namespace

void TbDebugMessage(ConstStringPtr message)
{
    if (message == nullptr)
        return;
    // The length byte limits a message to 255 bytes; an empty one still reaches the sink.
    int32_t length = message[0];
    if (gSink) {
        gSink(message + 1, length, gContext);
        return;
    }
    // Mac Roman bytes as they are, with line breaks (byte 13 or 10) kept.
    std::fwrite(message + 1, 1, size_t(length), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

TbDebugSink TbDebugMessageSetSink(TbDebugSink sink, void* context)
{
    TbDebugSink old = gSink;
    gSink = sink;
    gContext = context;
    return old;
}

TbDebugSink TbDebugMessageGetSink(void** context)
{
    if (context)
        *context = gContext;
    return gSink;
}
