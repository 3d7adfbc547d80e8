// Operations on the selected objects of the current page as a whole: drawing order,
// alignment and spacing, copies in a grid, deletion, arrow moves, renaming. Each
// change is one undo group of the commands that put the form back.
#pragma once

#include "design/formeditor/FormResource.h"

#include <cstdint>
#include <functional>
#include <vector>

// Undo group numbers of these operations (item n + 4 of 'STR#' 804 names them).
inline constexpr int16_t kResizeOrFitAction = 7;
inline constexpr int16_t kMoveOrAlignAction = 8;
inline constexpr int16_t kDuplicateDialogAction = 9;
inline constexpr int16_t kDuplicateQuietAction = 18;
inline constexpr int16_t kLinkOrderAction = 11;
inline constexpr int16_t kAppearanceAction = 24;
inline constexpr int16_t kDrawingOrderAction = 35;

// The form editor's texts: 4 the question before more than 100 copies ("$" the grid's
// cells), 5 the progress title of making them, 6 the question before the selection's
// object methods are deleted.
inline constexpr int16_t kFormEditorTexts = 679;
inline constexpr int16_t kClearMethodsQuestion = 6;
// The refusals of a user form: 1 an object it may not delete, 4 one it may not move.
inline constexpr int16_t kUserFormRefusals = 809;
// Item `item` of the user form's refusals as an alert (1 deleting, 4 moving or resizing).
void TellRefusal(int16_t item);
inline constexpr int16_t kCopiesAskedAbove = 100;

// The objects of a page in chain order (top level).
std::vector<LayoutObject*> PageChain(LayoutEditor& editor, int16_t page);
// Links the page's chain as the vector gives it (first and last into the page table).
void RelinkPage(LayoutEditor& editor, int16_t page, const std::vector<LayoutObject*>& order);

// The process-wide parameters of copies in a grid: rows (copies downwards), columns
// (across), the steps between copies in pixels, the numbering (0 none, 1 by rows, 2 by
// columns).
struct DuplicateManyParams {
    int16_t rows = 1, columns = 1;
    int16_t hStep = 50, vStep = 50;
    int16_t numbering = 1;
};
DuplicateManyParams& TheDuplicateManyParams();

// What these operations call that comes with other parts, replaceable (tests script
// them): the grid dialog sets the parameters and answers false when cancelled
// (without one `DuplicateManyDialog` runs); the copy maker makes
// one copy of the object (null when it fails; without one MakeCopyForGrid clones).
struct SelectionEditingHooks {
    std::function<bool(DuplicateManyParams&)> duplicateManyDialog;
    std::function<LayoutObject*(LayoutEditor&, LayoutObject*, int16_t dh, int16_t dv)> makeCopy;
};
SelectionEditingHooks& TheSelectionEditingHooks();

// One copy of the object on the current page, after the object, offset by (dh, dv),
// with a unique name, recorded as created in the open group; null when it fails.
LayoutObject* MakeCopyForGrid(LayoutEditor& editor, LayoutObject* source, int16_t dh, int16_t dv);
// One cell (row, column; both from 1) of a grid of copies of `source`: cell (1, 1) is
// the source itself, which with `renumber` takes the number 1; any other cell clones
// the source, offset by (dh, dv). With `renumber` the copy's name (and its variable's)
// ends in column + columnCount * (row - 1) by rows, else row + rowCount * (column - 1).
// False when the clone fails (nothing is recorded then).
bool MakeCopyForGrid(LayoutEditor& editor, int16_t row, int16_t column, int16_t columnCount, int16_t rowCount,
                     int16_t dh, int16_t dv, bool numberByRows, bool renumber, LayoutObject* source);
// What MakeCopyForGrid does without a copy maker of the hooks.
LayoutObject* MakeGridClone(LayoutEditor& editor, LayoutObject* source, int16_t dh, int16_t dv);

// Shortens a name to at most `limit` bytes without splitting a double-byte character.
void CutObjectName(const uint8_t* text, int32_t length, int32_t limit, uint8_t out[32]);
