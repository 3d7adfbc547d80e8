// The current selection of each process and table, as the engine's deletion, relation
// and sorting code reach it: the record numbers in their order (temporary numbers of a
// transaction from 18,000,000 included).
#pragma once

#include <cstdint>
#include <vector>

std::vector<int32_t>& SelectionNumbers(int16_t table);
// Every record number of the table that has an address entry.
void SelectAllRecords(int16_t table);
void DropSelections();
