// What the commands and the error dialogs do with the windows of the running process:
// its window stack (the process-window table's windows of the process, see
// app/ProcessWindows.h), closing it down to a level, where its windows stand in the
// layer's list; the program's modeless notices; an object's bounds; and the table
// state a record buffer belongs to.
#pragma once

#include "engine/records/EngineProcess.h"
#include "toolbox/Types.h"

#include <cstdint>

struct TbWindow;

// The notice window's reference constant: marks it as a notice of the program.
inline constexpr int32_t kNoticeWindowMark = 0x6E746365; // 'ntce'
inline constexpr int16_t kNoticeDialogId = 301;

// Closes the current process's stacked windows from the top while the stack holds
// `level` windows or more (level 1 empties it); nothing inside a modal dialog.
void CloseWindowsDownTo(int32_t level);
// 1-based position of the window in the current process's stack, 0 when absent.
int32_t WindowStackIndex(TbWindow* window);
// The window is the front-most, in the layer's list, of the current process's stack.
bool IsFrontProcessWindow(TbWindow* window);
// A window of the current process (its main window or a stacked one) comes before the
// active window in the layer's list; false for a process without user interface.
bool ProcessWindowsInFront();

// A modeless notice from dialog 301 with `text` in item 2, in front; null when the
// dialog cannot be read or its window made.
TbWindow* ShowNoticeWindow(ConstStringPtr text, bool beep);
// Item 69 (alternative) or 67 of string list `list` as a notice, when `show` and the
// item is not empty.
TbWindow* ShowNoticeFromList(int16_t list, bool show, bool alternative);
bool CloseNoticeWindow(TbWindow* window);
bool IsNoticeWindow(const TbWindow* window);

// The object's bounds through the form runtime's rectangle operation; empty for no
// object.
void ObjectBounds(const void* object, TbRect* bounds);

// The current process's state of the table whose current record is `buffer`, or
// whose current record holds it among its subrecords; null for none.
ProcessTableState* TableStateOfBuffer(Handle buffer);
