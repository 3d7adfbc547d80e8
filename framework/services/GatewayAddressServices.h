// Ids for the framework's own buffers where a request to the engine carries an
// address in a 32-bit field (441, the block coder). The plug-in gateway fills this
// when it is installed, from its one id table; while it is empty the framework does
// such work itself and never puts an address into a block.
#pragma once

#include <cstdint>

struct GatewayAddressServices {
    // A data address's id; 0 when it cannot be registered.
    uint32_t (*Register)(void* address) = nullptr;
    void (*Retire)(uint32_t id) = nullptr;
    // A routine's id (retired with Retire); 0 when it cannot be registered.
    uint32_t (*RegisterRoutine)(void* routine) = nullptr;
    // The data address of an id the gateway answered; null for an unknown one.
    void* (*Lookup)(uint32_t id) = nullptr;

    bool Installed() const { return Register != nullptr && Retire != nullptr; }
};
inline GatewayAddressServices gGatewayAddressServices;
