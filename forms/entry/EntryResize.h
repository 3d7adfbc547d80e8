// How an entry form follows its window's size: the objects beyond the old edge are
// pushed, the extent recomputed and form event 29 run; the size limits used when the
// user grows or zooms the window or a method sets its rectangle; the refresh of the
// objects after events and the modal state of a dialog's window.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

class saisierec;
class VFormContext;

// True when nothing changed. Unless forced, a window whose content size is the form's
// already does nothing; with `runEventNow` form event 29 runs at once, else after the
// event being dispatched.
bool HandleWindowResize(saisierec& context, bool runEventNow, bool force);

// Moves every object of a page beyond a line by delta, as a full-length splitter at
// the line would: objects wholly beyond move, objects across the line stretch, objects
// before it move or stretch only as their resizing options ask (bit 0 horizontal
// move, bit 1 horizontal grow, bit 2 vertical move, bit 3 vertical grow).
void PushObjectsRightOf(VFormContext& context, int16_t x, int32_t page, int16_t delta);
void PushObjectsBelow(VFormContext& context, int16_t y, int32_t page, int16_t delta);

void RefreshEntryDisplay(saisierec& context);
void UpdateWindowModalState(saisierec& context);

// The entry window's port is given this size (through its frame when it has one).
void ResizeEntryWindow(saisierec& context, int16_t width, int16_t height);

// The window's size limits (port size).
void WindowSizeLimits(saisierec& context, int16_t* minWidth, int16_t* maxWidth, int16_t* minHeight,
                      int16_t* maxHeight);
// Keeps the window's size within the limits; true when it was resized.
bool ClampWindowSize(saisierec& context);

// Whether the form lets its window be resized in that direction, with its limits (0
// when the form is missing). The setters do nothing for anything but a form record.
bool GetHorizontalResizing(saisierec& context, int16_t* minimum, int16_t* maximum);
bool GetVerticalResizing(saisierec& context, int16_t* minimum, int16_t* maximum);
void SetHorizontalFixed(saisierec& context, bool fixed);
void SetVerticalFixed(saisierec& context, bool fixed);
void SetWidthLimits(saisierec& context, int16_t minimum, int16_t maximum);
void SetHeightLimits(saisierec& context, int16_t minimum, int16_t maximum);

// Between the window's port size and the form's content size: the content origin, and
// a vertical scroll bar's width both ways when the context wants scroll bars.
TbPoint ContentSizeFromWindow(const saisierec& context, TbPoint windowSize);
TbPoint WindowSizeFromContent(const saisierec& context, TbPoint contentSize);

// The window's size limits are given to the process window table, where the user's
// grow of the window reads them.
void ApplyWindowSizeLimits(saisierec& context);
