// The tools that draw new objects: which object kind each tool code creates, the
// default sizes of new objects, and the magnetism a drag snaps with.
#pragma once

#include "design/formeditor/EditorCommands.h"
#include "design/formeditor/FormResource.h"

#include <cstdint>

// The creation kind of a tool code: 1 rectangle, 2 rounded rectangle, 3 oval, 4 line,
// 7 static text, 8 group box, 9 matrix, 11 subform, 12 field, 13 to 39 the variable
// kinds (37 the list box), 100 to 109 plug-in areas; 0 for a tool that creates nothing.
int16_t CreationKindOfTool(int16_t tool);
// A new object of the creation kind from its factory, a variable set to the kind's
// display (not named, no defaults yet); null for a kind with no object.
LayoutObject* NewObjectOfKind(LayoutEditor* editor, int16_t kind);
// The width and height a new object of the kind takes when it is made with its size;
// 0 for a dimension that comes from the object's own size.
void DefaultCreationSize(int16_t kind, int16_t* width, int16_t* height);
// The magnetism of a move or resize: the form editor setting 'FOpt' 1000 (on when
// never set), inverted while Ctrl is held.
bool Option1000WithKey(bool controlDown);
// The Database Properties page reads and writes the stored options (the settings
// services' form editor options: 1000 the magnetism, 1003 the step, 1004 the first
// auto-scroll, 1005 to 1011 the display options) and redraws every open editor after;
// Stop puts the least services back.
void InstallFormEditorOptions();
void RemoveFormEditorOptions();

inline constexpr int16_t kCreateUndoAction = 3;
// A new static text or group box this thin or thinner is taken away again.
inline constexpr int16_t kThinnestText = 3;
// A drag begins once the mouse went this far on either axis; a second click within
// this distance (and the double-click time) is a double click.
inline constexpr int16_t kDragThreshold = 3;
inline constexpr int16_t kDoubleClickSlop = 2;
