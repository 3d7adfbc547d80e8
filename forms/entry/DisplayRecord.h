// The display-record command's drawing (see DisplayRecord.cpp).
#pragma once

#include <cstdint>

// Draws the table's loaded record with its input form into the process's current
// window, which takes the form's size; runs the form's load event first. False when
// nothing was drawn (no window, no form, no loaded record, or the user's group may
// not see the form, which is told).
bool DisplayTableRecord(int16_t table);
