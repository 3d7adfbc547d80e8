#include "design/toolkit/PictureListLines.h"

#include "forms/appearance/VI_Manager.h"
#include "framework/text/NameHelpers.h"
#include "toolbox/Ports.h"

#include <cstdio>

namespace {

// The gap the list engine leaves between an icon and the text after it.
constexpr int16_t kIconGap = 4;
constexpr int16_t kColumnGap = 6;
// The number column is as wide as the widest number.
const uint8_t kWidest[] = "\x06-99999";

} // namespace

int16_t ListItemWithIconNameIndent(ListContext* list)
{
    if (!IsLiveList(list))
        return 0;
    PortSetter port;
    TbTextSetFont(list->fontNumber);
    TbTextSetSize(list->fontSize);
    TbTextSetStyle(0);
    return int16_t(TbTextMeasurePascal(kWidest) + kColumnGap);
}

void DrawListItemWithIcon(ListDrawRecord* record)
{
    if (record == nullptr || !IsLiveList(record->list) || record->item == nullptr || *record->item == nullptr)
        return;
    ListContext* ctx = record->list;
    const ListItem& item = **record->item;
    const TbRect r = record->rect;
    if (r.right <= r.left || r.bottom <= r.top)
        return;

    TbTextSetFont(ctx->fontNumber);
    TbTextSetSize(ctx->fontSize);
    TbTextSetStyle(item.style);
    TbFontInfo metrics {};
    TbFontGetMetrics(&metrics);
    const int16_t baseline = int16_t(r.top + (r.bottom - r.top + metrics.ascent - metrics.descent) / 2);

    if (record->selected) {
        DrawBox(r, false, false);
        // The look's selection text; the list engine's white while no look is set up.
        if (appearance::TheLookManager() != nullptr)
            appearance::SetLookForeColor(28, nullptr);
        else
            TbForeColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
        TbTextSetMode(kTbSrcOr);
    }

    int16_t x = int16_t(r.left + 2);
    if (item.iconId != 0) {
        int16_t ih = 0, iw = 0;
        GetItemIconSize(item.iconId, &ih, &iw);
        if (iw > 0 && ih > 0) {
            const int16_t top = int16_t(r.top + (r.bottom - r.top - ih) / 2);
            DrawItemIcon(item.iconId, TbRect { top, x, int16_t(top + ih), int16_t(x + iw) }, true, false);
            x = int16_t(x + iw + kIconGap);
        }
    }

    // The number, right-aligned in its column.
    const int16_t column = TbTextMeasurePascal(kWidest);
    char digits[16];
    const int count = std::snprintf(digits, sizeof digits, "%d", int(item.number));
    const int16_t numberWidth = TbTextMeasureBytes(digits, 0, int16_t(count));
    TbPenSetLocation(int16_t(x + column - numberWidth), baseline);
    TbTextDrawBytes(digits, 0, int16_t(count));
    x = int16_t(x + column + kColumnGap);

    // The name, cut to the room left (never inside a two-byte character).
    Str255 name;
    GetListItemText(record->item, name);
    const int16_t room = int16_t(r.right - 2 - x);
    int16_t length = name[0];
    while (length > 0 && TbTextMeasureBytes(name + 1, 0, length) > room)
        --length;
    if (length < name[0])
        ClipPString(name, int16_t(length + 1));
    if (room > 0 && name[0] > 0) {
        TbPenSetLocation(x, baseline);
        TbTextDrawPascal(name);
    }
    TbTextSetStyle(0);
    TbTextSetMode(kTbSrcCopy);
}
