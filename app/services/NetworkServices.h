// What the application shell asks of the network transport: the network components
// are loaded at start-up and unloaded at the end; the settings list the machine's
// addresses (the host's interface list until the transport answers them). Header only: the transport fills
// gNetworkServices when the program is put together; until then there is no network.
#pragma once

#include "host/NetworkInterfaces.h"

#include <cstdint>
#include <functional>
#include <vector>

struct NetworkServices {
    // Registers the network components; false when none could be.
    std::function<bool()> LoadComponents = [] { return false; };
    std::function<void()> UnloadComponents = [] {};
    // The machine's IPv4 addresses (most significant byte first in the number).
    std::function<std::vector<uint32_t>()> LocalAddresses = HostLocalIPv4Addresses;
    // A connection waiting on the web listener: 0 and the connection, its values
    // (node, peer and local IPv4 address) and the component that accepted it; any
    // other answer when none waits.
    std::function<int32_t(uint32_t* connection, int32_t values[3], int16_t* component)> PollListenerConnection;
};

inline NetworkServices gNetworkServices;
