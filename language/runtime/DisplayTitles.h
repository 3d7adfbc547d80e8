// The display titles of tables and fields that methods set for the running program:
// a title per table or field and the order the tables (or a table's fields) are
// presented in. They sit beside the structure and change nothing in it; with none set
// the structure's names and order hold. The method-code services read them.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

inline constexpr size_t kDisplayTitleLength = 31;

// The titles of one level (table 0: the tables; else that table's fields), in their
// order of presentation: (number, title).
using DisplayTitleList = std::vector<std::pair<int16_t, std::string>>;

// Replaces the level's titles; an empty list removes them.
void SetDisplayTitles(int16_t table, const DisplayTitleList& titles);
const DisplayTitleList& DisplayTitlesOf(int16_t table);
bool DisplayTitleOf(int16_t table, int16_t number, StringPtr out);
void ForgetDisplayTitles();
// The method-code services answer from these titles.
void InstallDisplayTitles();
