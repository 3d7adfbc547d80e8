// The commands that move whole columns between the selection and arrays: copying the
// selection (or a range of it, 1-based positions) into arrays by (field, array) pairs,
// and writing arrays into the selection by (array, field) pairs, creating records when
// the arrays are longer. StartLanguageRuntime installs them.
#pragma once

#include <cstdint>

inline constexpr int16_t kCmdSelectionToArrays = 54;
inline constexpr int16_t kCmdArraysToSelection = 55;
inline constexpr int16_t kCmdSelectionRangeToArrays = 299;

void InstallArrayTransferCommands();
