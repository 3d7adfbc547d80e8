// The size of the window a form opens in, and the smallest size its window may be
// given. Each axis is fixed, follows the content with a margin, or follows a named
// reference object; an axis that is not fixed stays within the form's limits.
//
// The form's settings are its editor fields (FormRecords.h): the reference object's
// name, the width and height options (above 0: that size; 0 or below: the content
// plus the margin -option), the minimum and maximum of each axis and the fixed flags
// (a fixed axis takes no limits). A maximum of 0 or below sets no maximum.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

class VFormContext;

// The largest right (bottom) edge of a chain's objects, at least 1: a line counts its
// larger coordinate, a nested form record is skipped, any other object counts only
// with a runtime object.
int16_t ChainContentWidth(Handle chain);
int16_t ChainContentHeight(Handle chain);

// The window size a form opens with (5 x 5 for anything that is no form); a null
// output is not computed.
void GetFormWindowSize(Handle form, Handle chain, int16_t* width, int16_t* height);

// The lowest the form's right (bottom) edge may go on a page, the margin being how
// far inside the form's edge the search starts: the objects' edge on that page.
int16_t FormContentWidthWithPanes(int32_t page, int16_t margin, VFormContext& context);
int16_t FormContentHeightWithPanes(int32_t page, int16_t margin, VFormContext& context);

// The smallest content size of one page, less the scroll bar; the largest over the
// pages (0 without a form).
int16_t FormPageMinWidth(int32_t page, VFormContext& context);
int16_t FormPageMinHeight(int32_t page, VFormContext& context);
int16_t FormMinWidth(VFormContext& context);
int16_t FormMinHeight(VFormContext& context);
