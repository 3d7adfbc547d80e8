// Debug messages of the layer: a Pascal string written to standard error, or to a
// sink a test installs to see the exact bytes.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

void TbDebugMessage(ConstStringPtr message);

// Receives the message's bytes (without the length byte). Null restores standard
// error. Returns the previous sink.
using TbDebugSink = void (*)(const unsigned char* bytes, int32_t length, void* context);
TbDebugSink TbDebugMessageSetSink(TbDebugSink sink, void* context);
// The installed sink and its context (null when messages go to standard error), so
// that a test can put back exactly what it found.
TbDebugSink TbDebugMessageGetSink(void** context);
