// Drags that start in another window of the design environment (an object library's
// cell, an Explorer line) and end over a form editor. The source begins the drag with
// what it carries; while the button is held, the form editor under the mouse follows
// it through its area's drag-over event (83: 2 when the drag comes in, 0 as it moves,
// 1 for the editor it left) and the release drops it there (82).
#pragma once

#include "design/formeditor/FormResource.h"

class CFormEditorDlog;

// What the drag carries; an earlier drag still going is ended first.
void BeginFormDragIn(const FormDrag& drag);
bool FormDragInActive();
// The dragged record (the source fills in what the editors need).
const FormDrag* CurrentFormDragIn();
// The mouse at a global point with the button held: true when it is over a form
// editor's area that takes the drag.
bool FollowFormDragIn(TbPoint global, uint16_t modifiers);
// The button let go at a global point: the editor under it takes the drop. True when
// the editor's form changed; the drag is over either way.
bool EndFormDragIn(TbPoint global, uint16_t modifiers);
// The drag ends without a drop (the editor it was over forgets it).
void CancelFormDragIn();
// The form editor window whose area lies under a global point, with the point in the
// area's coordinates; null when none (or another window covers it there).
CFormEditorDlog* FormEditorAreaAt(TbPoint global, TbPoint* local);
// Follows a drag that a source holds in its own loop: while the button is down each
// new mouse point goes to FollowFormDragIn; the release drops. `over` (when given) is
// asked first at the release with the global point and takes the drop itself when it
// answers true (another library window, say). True when something took the drop.
// `moved` (when given) is told of every new mouse point while the button is held, and
// once more with `released` set when it is let go.
bool TrackFormDragIn(const FormDrag& drag, bool (*over)(TbPoint global, void* data) = nullptr,
                     void* data = nullptr, void (*moved)(TbPoint global, void* data, bool released) = nullptr);
