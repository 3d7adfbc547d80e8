// What the layers below ask of the toolbox editors and libraries. Filled when they
// start; until then there is no picture library.
#pragma once

#include <cstdint>
#include <functional>

struct ToolboxEditorServices {
    // Frees cached pictures of the picture library; answers the bytes freed.
    std::function<int32_t(int32_t bytesWanted)> ReleasePictureCache = [](int32_t) -> int32_t { return 0; };
};

inline ToolboxEditorServices gToolboxEditorServices;
