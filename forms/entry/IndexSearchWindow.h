// The index search window's boxes and search: one entry box per indexed field that an
// exact index search can answer, and on OK the records whose fields equal every filled
// box (searched through the indexes) become the selection. The texts of the window
// are items of 'STR#' 27 (4 no indexed field, 5 OK, 6 Cancel, 7 no record found).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int16_t kIndexSearchTexts = 27;
inline constexpr int16_t kIndexSearchNoFieldItem = 4;
inline constexpr int16_t kIndexSearchNothingFoundItem = 7;
inline constexpr int16_t kIndexSearchWindowHeight = 290;

struct IndexSearchBox {
    int16_t field = 0;
    int16_t maxChars = 0; // alpha: its length + 1 up to 31; 5 integer; 10 the others
    std::string text;
};

// The boxes of the table in field order: alpha, real, date, integer, long, time and
// eight-byte fields with an index, neither invisible nor marked by bit 9.
std::vector<IndexSearchBox> IndexSearchBoxes(int16_t table);
// Boxes on one page of rows this high, and the pages they take.
int32_t IndexSearchBoxesPerPage(int32_t rowHeight);
int32_t IndexSearchPageCount(int32_t boxes, int32_t rowHeight);

// OK: every filled box (at most 80 characters, read in its field's type) searched for
// equal keys, the results joined by and. When a box was searched the records become
// the selection, its first record current, and an empty one is told (item 7); false
// when no box was filled (the selection is left as it was).
bool SearchIndexBoxes(int16_t table, const std::vector<IndexSearchBox>& boxes);
// With no eligible field the user is told (item 4); false then.
bool CheckIndexSearchFields(int16_t table);

// The window's page buttons: items 4 (next) and 5 (previous) of 'STR#' 139.
inline constexpr int16_t kIndexSearchPageTexts = 139;
inline constexpr int16_t kIndexSearchWindowWidth = 490;

// The index search window on the table: 490 by 290, the table's name at its top, a row
// per box (the field's name and the box) and the pages of rows, next and previous
// page, OK and Cancel. Enter accepts; Tab and Return go to the next box of the page;
// other keys go to the active box (at most its characters), the command key with X, C
// and V cuts, copies and pastes there; a click in a box makes it the active one. OK
// searches the filled boxes (SearchIndexBoxes). The process's OK is 1 when accepted,
// 0 when cancelled, when the table has no eligible field (told, no window) or when
// nobody is at the screen to answer. The user environment's menu calls it.
bool RunIndexSearchWindow(int16_t table);
