// The maps between the item positions of the query and sort editors' operator and
// field menus and the codes their commands store: a code to its position, a position
// to its code, and the position that follows one. `n` and `m` (`a` and `b`) are the
// counts of the two variable groups of items; -1 stands for no position or code.
#pragma once

#include <cstdint>

int16_t CodeToItemPosition(int16_t code, int16_t n, int16_t m);
int16_t ItemPositionToCode(int16_t position, int16_t a, int16_t b);
int16_t NextItemPosition(int16_t position, int16_t a, int16_t b);
