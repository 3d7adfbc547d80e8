// The buffered record stream: a minimal sequential stream in plain functions, over a
// movable memory handle (grown while writing) or over a file the toolbox layer has
// already opened. The IFF chunk routines read and write through it.
//
// The record lives only in memory (a fixed block); its fields, in order:
//   reference number  toolbox file reference; 0 for a memory stream
//   handle            the memory handle; null for a file stream
//   base              offset in the handle of the stream's byte 0
//   position, end, capacity   relative to the base (memory streams only)
//   tag               'RTPB' while open, 0 after close
//
// The first error any routine meets since the last open is kept in one
// process-wide word (RTPBStreamGetError); each call also returns its own.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

constexpr OSType kRTPBStreamTag = MakeOSType('R', 'T', 'P', 'B');
// Slack left beyond the bytes needed each time a memory stream grows.
constexpr int32_t kRTPBGrowSlack = 4000;

struct RTPBStream {
    int16_t refNum;
    Handle handle;
    int32_t base;
    int32_t position;
    int32_t end;
    int32_t capacity;
    OSType tag;
};

// Null when the record cannot be allocated, or when base lies outside the handle.
RTPBStream* RTPBStreamOpenOnHandle(Handle handle, int32_t base);
RTPBStream* RTPBStreamOpenOnFile(int16_t refNum);

// Bytes read (0 at the end of a memory stream), or the layer's negative code.
int32_t RTPBStreamRead(RTPBStream* stream, void* buffer, int32_t count);
// 0, or the layer's code (-108 when a memory stream would pass 2^31 - 1 bytes).
int16_t RTPBStreamWrite(RTPBStream* stream, const void* buffer, int32_t count);
// Modes 1 from the start, 2 from the end, 3 from the position. A memory stream
// stops at its end (-39) and at 0 (-40).
int16_t RTPBStreamSetPos(RTPBStream* stream, int32_t offset, int16_t mode);
int16_t RTPBStreamGetEnd(RTPBStream* stream, int32_t* size);
// Closes the file or trims the handle to base + end, and frees the record.
int16_t RTPBStreamClose(RTPBStream* stream);
// Trims a memory stream's handle and frees the record; a file stays open.
void RTPBStreamRelease(RTPBStream* stream);
void RTPBStreamTrimHandle(RTPBStream* stream);
int16_t RTPBStreamGetError();
