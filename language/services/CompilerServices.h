// What the compiler's task, window and error list ask of the design environment
// (the Design process, the method editor), built later. Until then: no editor is
// open (so every editor has saved at once) and no method can be opened.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Changes once every open editor has saved after a save request.
inline uint32_t& EditorSaveCounter()
{
    static uint32_t counter = 0;
    return counter;
}

struct CompilerServices {
    // The Design process has every open editor save ('sALL'); the counter above
    // changes once they have.
    std::function<void()> SaveOpenEditors = [] { ++EditorSaveCounter(); };
    // The method editor opens the project method at a line, marked as a warning or an
    // error; false when it did not.
    std::function<bool(int32_t method, const std::string& name, int32_t line, bool warning)> OpenMethodAtLine =
        [](int32_t, const std::string&, int32_t, bool) { return false; };
};

inline CompilerServices gCompilerServices;
