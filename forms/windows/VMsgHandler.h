// The base of item views, window descriptions and internal dialogs: a link to the next
// handler and four hooks through which they receive queries, posted messages and
// commands. The base handles nothing: every hook answers false.
#pragma once

#include "framework/core/VObject.h"

#include <cstdint>

class VMsgHandler : public VObject {
public:
    VMsgHandler() = default;
    ~VMsgHandler() override = default;

    virtual bool Query(int32_t selector, intptr_t a, intptr_t b, intptr_t c);
    // Delivered at once, unchanged, to HandleMessage.
    virtual bool PostMessage(VMsgHandler* sender, int32_t code, intptr_t data, intptr_t extra);
    virtual bool HandleMessage(VMsgHandler* sender, int32_t code, intptr_t data, intptr_t extra);
    virtual bool HandleCommand(int32_t command, int32_t value);

    VMsgHandler* NextHandler() const { return fNextHandler; }
    void SetNextHandler(VMsgHandler* next) { fNextHandler = next; }

private:
    VMsgHandler* fNextHandler = nullptr;
};
