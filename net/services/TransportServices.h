// What the network transport asks of the subsystems around it that are not built
// yet: the tray notifier, the current process's network time-out and the open
// structure's name. Header only; each subsystem fills its entries when it starts.
// Until then: no tray notice, no time-out, no structure.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct TransportServices {
    // Shows a balloon notice of the tray icon (title, text) after setting the
    // notifier's time value; shows the icon when it is not shown.
    std::function<void(const std::u16string& title, const std::u16string& text, int32_t timeValue)>
        SystrayNotify = [](const std::u16string&, const std::u16string&, int32_t) {};
    // The network time-out of the current process, in seconds (0: none).
    std::function<int32_t()> CurrentNetworkTimeout = []() -> int32_t { return 0; };
    // The open structure's name as a Pascal string (empty: none open).
    std::function<void(uint8_t out[256])> CurrentStructureName = [](uint8_t out[256]) { out[0] = 0; };
};

inline TransportServices gTransportServices;
