// The editor's current tool and the palette buttons that hold the tools, the moves
// between pages, and the zoom: its steps, the zoom tool's band and the hand tool.
#pragma once

#include "design/formeditor/FormResource.h"

#include <cstdint>

inline constexpr int16_t kZoomTool = 181;
inline constexpr int16_t kHandTool = 182;
// The palette's arrow button: choosing the arrow locks it ("fe_tool_perm").
inline constexpr int16_t kArrowButton = 12;
inline constexpr int16_t kPageChangeAction = 33;
// "Go to page:" (679) and the question before a page is added (132).
inline constexpr int16_t kGoToPageQuestion = 2;
inline constexpr int16_t kPaletteTexts = 132;
inline constexpr int16_t kAddPageQuestion = 1;
// GoToRelativePage's delta that adds a page after the last one without asking.
inline constexpr int16_t kAppendPageDelta = 1000;
// A zoom band this small (pixels, either way) is a click.
inline constexpr int16_t kZoomClickBand = 10;

// The palette button (1 to 15) holding the tool and the tool's index in its group;
// false for a code no button holds.
bool ToolButtonOf(int16_t tool, int16_t* button, int16_t* index);
// The tool at the index of a button's group (0 none).
int16_t ToolOfButton(int16_t button, int16_t index);
// The zoom step a band fits into the content: the smaller of the two ratios rounded
// down to a step (0.5 when even that is too large).
double ZoomForBand(const TbRect& band, const TbRect& content);
// A palette click: the palette drops its lock first, then the tool is chosen.
void PaletteChoosesTool(LayoutEditor& editor, int16_t button, int16_t index);
