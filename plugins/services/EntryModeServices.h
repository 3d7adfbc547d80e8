// What the plug-in gateway asks of the form runtime about the calling process (535):
// 1 while the design process runs the user environment, 2 for a process that is no
// design process, 0 for the design process at its design. The user environment fills
// this at its start; until then the process number alone tells (above 1: 2).
#pragma once

#include <cstdint>
#include <functional>

struct EntryModeServices {
    std::function<int32_t()> EntryMode; // empty: the process number alone
};
EntryModeServices& TheEntryModeServices();
