// What the layers below ask of the toolbox editors and libraries. Filled when they
// start; until then there is no picture library, no object library and no style sheet.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TbWindow;

struct ToolboxEditorServices {
    // Frees cached pictures of the picture library; answers the bytes freed.
    std::function<int32_t(int32_t bytesWanted)> ReleasePictureCache = [](int32_t) -> int32_t { return 0; };
    // Whether a window is an object library's.
    std::function<bool(const TbWindow* window)> IsObjectLibraryWindow = [](const TbWindow*) { return false; };
    // Opens the object library at the path (a chooser when empty) or brings its window
    // forward; false when it could not (the library's own alert told why).
    std::function<bool(const std::string& path)> OpenObjectLibrary = [](const std::string&) { return false; };
    // The picture chosen in the picture library's window; negative when none.
    std::function<int16_t()> CurrentLibraryPicture = []() -> int16_t { return -1; };
    // The style sheets' names and numbers, in the styles page's order.
    std::function<void(std::vector<std::u16string>& names, std::vector<int16_t>& numbers)> StyleSheetList =
        [](std::vector<std::u16string>& names, std::vector<int16_t>& numbers) {
            names.clear();
            numbers.clear();
        };
};

inline ToolboxEditorServices gToolboxEditorServices;
