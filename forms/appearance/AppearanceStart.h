// The looks' part of the program's start: the system colours read from the host's
// table, the current look given the id that 32-bit fields carry for it, and the look
// manager's hooks (made by the global initialisation, loaded when a structure opens).
#pragma once

#include <cstdint>

namespace appearance {

class VI_Handler;

void StartAppearance();
void StopAppearance();

// Looks as ids of the toolbox id table (kind kLookIdKind): 0 for a null look or a full
// table; the same look keeps its id until StopAppearance.
uint32_t LookId(VI_Handler* look);
// Null for 0, an id the table never gave, or an id of another kind.
VI_Handler* LookFromId(uint32_t id);

} // namespace appearance
