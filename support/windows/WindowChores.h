// Chores many windows share: titles, guarded pictures, the menu bar, zooming, quiet
// control values, text-edit auto-scroll and the beta banner.
#pragma once

#include "toolbox/Controls.h"
#include "toolbox/Ports.h"
#include "toolbox/TextEdit.h"
#include "toolbox/Types.h"
#include "toolbox/Windows.h"

#include <cstdint>

void SetWindowTitleIfChanged(TbWindow* window, ConstStringPtr title);
void SetDesignWindowTitle(TbWindow* window, ConstStringPtr title);
// The title is item (list, item) of the indexed strings followed by the table's name.
void SetDesignWindowTitleIndexed(TbWindow* window, int16_t table, int16_t list, int16_t item);

// Draws a picture with layer option 52 on (off into the printing port), the memory
// alert off and the layer setting TbOrd61 at 1, each restored after.
inline constexpr int16_t kPictureDrawOption = 52;
void DrawPictureGuarded(Handle picture, const TbRect& rect);

void CurrentFontInfo(TbFontInfo* info);
int16_t GetMenuBarHeight();
void SetMeasuredMenuBarHeight(int16_t height);
inline int16_t StandardMargin() { return 20; }
void InstallMenuBar(int16_t bar);
void BringWindowToFront(TbWindow* window);
bool TrackZoomBox(TbWindow* window, TbPoint point, int16_t part);
void SetTextEditAutoScroll(TbTextEdit* edit);
// Sets a control's value (when it differs) and shows it with the clip emptied, so
// nothing is drawn; the clip is restored after.
void SetControlValueQuietly(TbControl* control, int16_t value);
// Draws the beta banner when the version's top four bits are 0xB.
void DrawBetaBanner(uint32_t version, int16_t statusLineHeight);
