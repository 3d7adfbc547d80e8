// The queue of deferred requests to the design process.
//
// Deferred design request, 50 bytes in a queue handle: 48 bytes of request whose
// first 16-bit word is its kind, then a 16-bit value.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

inline constexpr int32_t kDesignRequestSize = 50;
inline constexpr int32_t kDesignRequestBody = 48;

// Deferred design requests.
bool PostDesignRequest(const void* request48, int16_t value);
bool TakeDesignRequest(void* request48, int16_t* value);
void RunDesignRequests();
void ResetDesignRequests();
void ClearDesignRequests();
int32_t DesignRequestCount();
