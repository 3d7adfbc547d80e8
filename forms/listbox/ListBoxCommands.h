// The language's list-box commands. Each begins with an object reference (the star and
// an object name, or a variable or field) and acts on every list box of the current
// form that the reference names; the queries answer for the first one (0 when none).
// Without a current form nothing happens and the queries answer 0.
//
//  829 ListBoxInsertColumn(object; position; column name; column array; header name; header variable)
//  830 ListBoxDeleteColumns(object; position {; count})            count 1 unless given
//  831 ListBoxColumnCount(object) -> long
//  832 ListBoxArrays(object {; column names {; header names {; column variables
//      {; header variables {; columns shown {; row arrays}}}}}})   OK 1 when every array was made
//  833 ListBoxSetColumnWidth(object; width)                       the list box: every column
//  834 ListBoxGetColumnWidth(object) -> long                      a column or header named
//  835 ListBoxSetRowHeight(object; height)
//  836 ListBoxGetRowHeight(object) -> long
//  837 ListBoxMovedRow(object; from; to)                          the user's last row move
//  844 ListBoxMovedColumn(object; from; to)                       the user's last column move
//  841 ListBoxGridLines(object; horizontal; vertical)
//  842 ListBoxGridLineColors(object; colour {; horizontal {; vertical}})   an omitted flag is set
//  843 ListBoxPaneFlags(object; horizontal; vertical)             scroll bars: 1 shown, 0 or 2 hidden
//  906 ObjectRowAction(object {; row | *} {; *})                  scrolls to the row (-1: the
//      first selected), with the star to the top, at the list box's next update; a field
//      of the table a list form shows scrolls that list's lines
//  912 ListBoxRowSetting(object; row {; mode})                    0 only the row, 1 added, 2 removed
//  913 ListBoxInsertRow(object; position)
//  914 ListBoxDeleteRow(object; position)
//  915 ListBoxRowCount(object) -> long
//  917 ListBoxProperty(object; number) -> long                    numbers 0 to 7
#pragma once

#include <cstdint>

inline constexpr int16_t kCmdListBoxInsertColumn = 829, kCmdListBoxDeleteColumns = 830, kCmdListBoxColumnCount = 831,
                         kCmdListBoxArrays = 832, kCmdListBoxSetColumnWidth = 833, kCmdListBoxGetColumnWidth = 834,
                         kCmdListBoxSetRowHeight = 835, kCmdListBoxGetRowHeight = 836, kCmdListBoxMovedRow = 837,
                         kCmdListBoxGridLines = 841, kCmdListBoxGridLineColors = 842, kCmdListBoxPaneFlags = 843,
                         kCmdListBoxMovedColumn = 844, kCmdObjectRowAction = 906, kCmdListBoxRowSetting = 912,
                         kCmdListBoxInsertRow = 913, kCmdListBoxDeleteRow = 914, kCmdListBoxRowCount = 915,
                         kCmdListBoxProperty = 917;

void RegisterListBoxCommands();
void UnregisterListBoxCommands();
