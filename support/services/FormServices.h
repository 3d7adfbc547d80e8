// What the layers below ask of the form runtime: drawing a text in a box with a form's
// text style, a form's event methods, a table's forms and the style sheets' dialog.
// Header only: the form runtime fills TheFormServices() when it starts; until then a
// text is drawn on one line at the box's top-left corner, cut at its edge, no method
// runs and tables have no forms.
#pragma once

#include "toolbox/Ports.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>

struct FormServices {
    // (text in Mac Roman, length, box, justification: 0 left, 1 centre, -1 right).
    std::function<void(const char* text, int32_t length, const TbRect& box, int16_t justification)> DrawTextBox =
        [](const char* text, int32_t length, const TbRect& box, int16_t justification) {
            if (!text || length <= 0)
                return;
            int16_t count = int16_t(length > 255 ? 255 : length);
            TbFontInfo info;
            TbFontGetMetrics(&info);
            int16_t width = TbTextMeasureBytes(text, 0, count);
            int32_t h = box.left;
            if (justification == 1)
                h = box.left + (box.right - box.left - width) / 2;
            else if (justification == -1)
                h = box.right - width;
            TbScopedRegion saved, clip, boxRegion;
            TbClipGetRegion(saved);
            TbRegionSetRect(boxRegion, box);
            TbRegionIntersect(saved, boxRegion, clip);
            TbClipSetRegion(clip);
            TbPenSetLocation(int16_t(h), int16_t(box.top + info.ascent));
            TbTextDrawBytes(text, 0, count);
            TbClipSetRegion(saved);
        };
    // The size the text needs wrapped at `width` in the current port's font (the widest
    // line and the height of the lines); on one line until the form runtime starts.
    std::function<void(const char* text, int32_t length, int32_t width, int16_t* widest, int16_t* height)>
        MeasureTextBox = [](const char* text, int32_t length, int32_t, int16_t* widest, int16_t* height) {
            TbFontInfo info;
            TbFontGetMetrics(&info);
            *widest = text && length > 0 ? TbTextMeasureBytes(text, 0, int16_t(length > 255 ? 255 : length)) : 0;
            *height = text && length > 0 ? int16_t(info.ascent + info.descent + info.leading + 1) : 0;
        };
    // Runs the object methods and the form method of a form context for an event when
    // the form enables that event (event 3 runs before a save); 0 when nothing ran.
    std::function<int16_t(void* formContext, int16_t event)> RunEventMethods = [](void*, int16_t) -> int16_t {
        return 0;
    };
    // The input and output form references of a table (0: none).
    std::function<void(int16_t table, int32_t* input, int32_t* output)> TableForms =
        [](int16_t, int32_t* input, int32_t* output) {
            *input = 0;
            *output = 0;
        };
    // The "Styles" dialog of the style sheets.
    std::function<void()> RunStylesDialog = [] {};
};

inline FormServices& TheFormServices()
{
    static FormServices services;
    return services;
}
