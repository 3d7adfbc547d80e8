// The commands that order and search a table's current selection through its fields:
// sorting by fields, searching by criterion lines over the table or its selection.
// StartLanguageRuntime installs them.
#pragma once

#include <cstdint>

inline constexpr int16_t kErrKeyNotUsable = 10;
inline constexpr int16_t kErrTooManyKeys = 25;
inline constexpr int16_t kErrTooManyCriteria = 80;
inline constexpr int32_t kMaxSortKeys = 29;
inline constexpr int32_t kMaxCriterionLines = 1024;

void InstallQueryCommands();
// Every table's pending keys and criterion lines of the running process forgotten.
void ForgetPendingQueries();
