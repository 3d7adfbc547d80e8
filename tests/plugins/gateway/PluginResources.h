// The resource file that describes a plug-in: its '9BNX' (number, name, and the
// number of its command list in the word at offset 8) and its 'STR#' command list.
#pragma once

#include "language/runtime/LanguageValue.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace plugintest {

inline void WritePluginResources(const std::filesystem::path& path, int16_t number, const std::string& name,
                                 int16_t list, const std::vector<std::string>& commands)
{
    const int16_t saved = TbResFileGetCurrent();
    TbResFileCreateByName(path.string());
    const int16_t ref = TbResFileOpenByName(path.string());
    TbResFileSetCurrent(ref);
    Handle description = TbHandleNewZeroed(10);
    const int16_t one = 1;
    std::memcpy(*description, &one, 2);
    std::memcpy(*description + 8, &list, 2);
    TbResourceAdd(description, 0x39424E58, number, PString(name).s);
    // A string list's count is stored big-endian.
    std::vector<uint8_t> bytes = { uint8_t(commands.size() >> 8), uint8_t(commands.size() & 0xFF) };
    for (const std::string& c : commands) {
        bytes.push_back(uint8_t(c.size()));
        bytes.insert(bytes.end(), c.begin(), c.end());
    }
    Handle strings = TbHandleNew(int32_t(bytes.size()));
    std::memcpy(*strings, bytes.data(), bytes.size());
    TbResourceAdd(strings, 0x53545223, list, PString("").s);
    TbResFileClose(ref);
    TbResFileSetCurrent(saved);
}

} // namespace plugintest
