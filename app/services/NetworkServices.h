// What the application shell asks of the network transport: the network components
// are loaded at start-up and unloaded at the end; the settings list the machine's
// addresses (the host's interface list until the transport answers them). Header only: the transport fills
// gNetworkServices when the program is put together; until then there is no network.
#pragma once

#include "host/NetworkInterfaces.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One answer of a server lookup: the server's name and a second text (Mac Roman), and
// its address.
struct ServerRecord {
    std::string name;
    std::string second;
    std::string address;
};

// The network components' ids.
inline constexpr int16_t kNetAdspId = 1;
inline constexpr int16_t kNetTcpId = 2;
inline constexpr int16_t kNetIpxId = 4;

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

    // --- Choosing a server (the connect dialog) ---
    // The index of the component of an id (0: not installed) and its description.
    std::function<int16_t(int16_t id)> FindNetComponent = [](int16_t) { return int16_t(0); };
    std::function<std::string(int16_t index)> ComponentDescription = [](int16_t) { return std::string(); };
    // A server-list request (0: none could be opened), and its close.
    std::function<uint32_t(int16_t index)> OpenServerList = [](int16_t) { return uint32_t(0); };
    std::function<void(int16_t index, uint32_t request)> CloseServerList = [](int16_t, uint32_t) {};
    // Starts a lookup in a zone (empty: the component's own) for at most `timeout` ticks.
    std::function<void(int16_t index, uint32_t request, const std::string& zone, int32_t timeout)> StartServerLookup =
        [](int16_t, uint32_t, const std::string&, int32_t) {};
    // The answers that came in since the last read.
    std::function<std::vector<ServerRecord>(int16_t index, uint32_t request)> ReadServerAnswers =
        [](int16_t, uint32_t) { return std::vector<ServerRecord>(); };
    // The zones, and the component's current zone in `zone`.
    std::function<std::vector<std::string>(int16_t index, uint32_t request, std::string& zone)> ReadZones =
        [](int16_t, uint32_t, std::string&) { return std::vector<std::string>(); };
    // A connection to the server at `address`: 0, or the component's error (-10021
    // when nothing answered).
    std::function<int32_t(int16_t index, const std::string& address)> ConnectToServer =
        [](int16_t, const std::string&) { return int32_t(-10021); };
};

inline NetworkServices gNetworkServices;
