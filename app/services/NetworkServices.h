// What the application shell asks of the network transport: the network components
// are loaded at start-up and unloaded at the end. Header only: the transport fills
// gNetworkServices when the program is put together; until then there is no network.
#pragma once

#include <functional>

struct NetworkServices {
    // Registers the network components; false when none could be.
    std::function<bool()> LoadComponents = [] { return false; };
    std::function<void()> UnloadComponents = [] {};
};

inline NetworkServices gNetworkServices;
