// Dialog templates read from the resource chain: 'DLOG' (the dialog's rectangle, its
// title and the number of its item list) and 'DITL' (the items), both big-endian as
// the resource files store them; and the four placeholder texts that "^0" to "^3"
// stand for in static texts.
//
// 'DLOG': 0 rect (top, left, bottom, right), 8 window kind, 10 visible, 12 close box,
// 14 reference constant, 18 item list id, 20 Pascal title.
// 'DITL': item count - 1, then per item: 4 bytes kept for the layer, rect, a type
// byte (bit 7: disabled), a length byte and that many bytes of text (padded to even).
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

struct TbDialogTemplateItem {
    uint8_t type = 0;        // without the disabled bit
    bool disabled = false;
    TbRect rect {};
    std::string text;        // buttons and texts, as stored
};

struct TbDialogTemplate {
    int16_t id = 0;
    TbRect bounds {};
    std::string title;
    std::vector<TbDialogTemplateItem> items; // item 1 first
    // The layer's dialog style (option 31) was asked for this dialog.
    bool layerStyle = false;
};

// The item list 'DITL' id alone, as window descriptions read it: a negative count
// field gives no items. 0 when read; -192 when the list is missing, or when its items
// run past its end (then `items` is left empty).
int16_t TbDialogItemListLoad(int16_t id, std::vector<TbDialogTemplateItem>* items);
// The number at the start of an icon or picture item's data (big-endian); 0 when the
// data is shorter than two bytes.
int16_t TbDialogItemNumber(const TbDialogTemplateItem& item);

// Reads 'DLOG' id and its item list into `dialog`. False (dialog untouched) when
// either resource is missing or does not hold together. The dialog-style option
// (kTbOptionDialogStyle) is taken by the load: recorded in the template, then set
// back to 0, so that it asks for one dialog only.
bool TbDialogLoad(int16_t id, TbDialogTemplate* dialog);
// True when a 'DLOG' of that number exists (numbers beyond 16 bits never do).
bool TbDialogExists(int32_t id);

// The texts that "^0" to "^3" in static texts stand for until set again; null
// leaves that text as it was.
void TbDialogPlaceholderTextsSet(ConstStringPtr t0, ConstStringPtr t1, ConstStringPtr t2, ConstStringPtr t3);
// `text` with each "^0" to "^3" replaced by its placeholder text.
std::string TbDialogPlaceholdersFilled(const std::string& text);
