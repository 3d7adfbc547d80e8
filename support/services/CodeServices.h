// What the layers below ask of the method code subsystem. Filled when it starts;
// until then there is nothing to release.
#pragma once

#include <cstdint>
#include <functional>

struct CodeServices {
    // Frees cached icon data of the icon list; answers the bytes freed.
    std::function<int32_t(int32_t bytesWanted)> ReleaseIconCache = [](int32_t) -> int32_t { return 0; };
};

inline CodeServices gCodeServices;
