/*
 * Each preview fills a temporary VIObj on the stack, sets its font in the current port and passes
 * it to the look to draw. Prepare copies the bounds, colours and font, so a function that needs
 * another kind or value sets it after that call. A FontSaver comes before ApplyFont in each
 * function because the port belongs to the caller. No control or variable outlives the call.
 */
#include "forms/appearance/EditorPreviews.h"

#include "forms/appearance/AppearanceSupport.h"
#include "forms/appearance/VIObj.h"
#include "forms/appearance/VI_Handler.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace appearance {

namespace {

void Prepare(VIObj& o, const PreviewObject& object, const TbRect& rect, int16_t drawingClass)
{
    o.SetBounds(rect);
    o.Record().kind = object.kind;
    o.Record().drawingClass = drawingClass;
    o.Record().flags = kVIEnabled | kVIActive;
    o.Record().foreColor = object.foreColor;
    o.Record().backColor = object.backColor;
    o.SetFont(object.fontNumber, object.fontSize, int16_t(object.fontStyle & 0x7F));
}

// The strings of a host-order 'STR#' block; reading stops at the block's end.
std::vector<std::string> StringsOf(Handle list)
{
    std::vector<std::string> out;
    if (!list || !*list || !TbHandleIsValid(list))
        return out;
    const int32_t size = TbHandleGetSize(list);
    if (size < 2)
        return out;
    const auto* p = reinterpret_cast<const uint8_t*>(*list);
    int16_t count;
    std::memcpy(&count, p, 2);
    int32_t at = 2;
    for (int16_t i = 0; i < count && at < size; ++i) {
        // The length byte is trusted only up to the block's end, but the step below uses it in
        // full. In a 10-byte block, a string at 6 claiming 9 characters yields 3, then the
        // position becomes 16 and ends the loop.
        const int32_t n = std::min<int32_t>(p[at], size - at - 1);
        out.emplace_back(reinterpret_cast<const char*>(p + at + 1), size_t(n));
        at += 1 + p[at];
    }
    return out;
}

} // namespace

void DrawTabControlPreview(const PreviewObject& object, const TbRect& rect, Handle labels, ConstStringPtr label,
    VI_Handler* look)
{
    VI_TabInfo tabs;
    tabs.titles = StringsOf(labels);
    if (tabs.titles.empty() && label && label[0])
        tabs.titles.emplace_back(reinterpret_cast<const char*>(label + 1), label[0]);
    if (tabs.titles.empty())
        return;
    for (std::string& t : tabs.titles)
        if (t.size() > 80)
            t.resize(80);
    tabs.selected = 1;
    VIObj o;
    Prepare(o, object, rect, kClassTabControl);
    o.Record().kind = 16;
    o.Record().parameters = &tabs;
    FontSaver font(true);
    o.ApplyFont();
    o.Draw(look);
    // The record only borrowed the local tab list, so the pointer is dropped before both go out of
    // scope.
    o.Record().parameters = nullptr;
}

void DrawBevelPreview(const PreviewObject& object, const TbRect& rect, VI_Handler* look)
{
    VIObj o;
    Prepare(o, object, rect, kClassBevel);
    // A kind outside 18 to 20 is drawn as a plain 18.
    if (object.kind < 18 || object.kind > 20)
        o.Record().kind = 18;
    static const uint8_t kEmpty[1] = { 0 };
    o.SetTitle(object.text ? object.text : kEmpty);
    o.Record().value = 0;
    FontSaver font(true);
    o.ApplyFont();
    o.Draw(look);
}

void DrawPopUpPreview(const PreviewObject& object, ConstStringPtr title, VI_Handler* look)
{
    VIObj o;
    Prepare(o, object, object.bounds, kClassComboBox);
    static const uint8_t kEmpty[1] = { 0 };
    o.SetTitle(title ? title : kEmpty);
    FontSaver font(true);
    o.ApplyFont();
    o.Draw(look);
}

} // namespace appearance
