// What a list of the design environment records when one of its lines is dragged
// towards a method, so that a method pane takes the line's name only from those lists.
#pragma once

#include <cstdint>

class VWindow;

// The kind of drag record a list of the design environment writes when one of its
// lines is dragged towards a method ("explo_lh_..." the Explorer's lists,
// "me_lh_liste1" to "me_lh_liste8" a method editor's lists).
inline constexpr int16_t kListLineDragKind = 9;
// Writes the current process's drag record for a line of that list (of that window).
void RecordListLineDrag(const char* listName, const VWindow* window = nullptr);
void ForgetListLineDrag();
// Whether the current process's drag record says a list line is dragged from the
// Explorer (any window) or from a list of the given method editor window.
bool ListLineDragAccepted(const VWindow* window);
