// What the layers below ask of the web server. Filled when it starts; until then
// there is no cache and no web process.
#pragma once

#include <cstdint>
#include <functional>

struct WebServices {
    // Frees the server's cached data; answers the bytes freed.
    std::function<int32_t()> ReleaseWebCache = []() -> int32_t { return 0; };
    // Marks every idle web connection process but the current one to end; answers 0.
    std::function<int32_t()> EndIdleWebProcesses = []() -> int32_t { return 0; };
};

inline WebServices gWebServices;
