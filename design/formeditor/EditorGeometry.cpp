// The editor's coordinates under zoom, the zoom steps, the display mode and the paste
// test.
#include "design/formeditor/FormResource.h"
#include "design/formeditor/FormEditorWindow.h"

#include "toolbox/Scrap.h"
#include "toolbox/Ticks.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// The zoom steps, smallest first.
constexpr double kZoomSteps[] = { 0.5, 1, 2, 4, 8 };
constexpr int kZoomStepCount = int(sizeof kZoomSteps / sizeof kZoomSteps[0]);
// The paste answer is asked of the clipboard again after this many ticks.
constexpr uint32_t kPasteCacheTicks = 60;

// Drops the fraction after a bias of 0.01 away from zero, so that a product that
// lands a hair below a whole number still counts as that number.
int16_t Biased(double value) { return int16_t(std::trunc(value + (value >= 0 ? 0.01 : -0.01))); }

} // namespace

int16_t LayoutEditor::FormToWindowCoord(int16_t value, bool horizontal) const
{
    return int16_t((horizontal ? hOrigin : vOrigin) + Biased(value * zoom));
}

int16_t LayoutEditor::WindowToFormCoord(int16_t value, bool horizontal) const
{
    return Biased((value - (horizontal ? hOrigin : vOrigin)) / zoom);
}

TbPoint LayoutEditor::FormToWindow(TbPoint p) const { return { FormToWindowCoord(p.v, false), FormToWindowCoord(p.h, true) }; }

TbPoint LayoutEditor::WindowToForm(TbPoint p) const { return { WindowToFormCoord(p.v, false), WindowToFormCoord(p.h, true) }; }

TbRect LayoutEditor::FormToWindow(const TbRect& r) const
{
    return { FormToWindowCoord(r.top, false), FormToWindowCoord(r.left, true), FormToWindowCoord(r.bottom, false),
             FormToWindowCoord(r.right, true) };
}

TbRect LayoutEditor::WindowToForm(const TbRect& r) const
{
    return { WindowToFormCoord(r.top, false), WindowToFormCoord(r.left, true), WindowToFormCoord(r.bottom, false),
             WindowToFormCoord(r.right, true) };
}

int16_t LayoutEditor::SnapToPixel(int16_t value, bool forward, bool horizontal) const
{
    int16_t tried = value;
    for (int i = 0; i < 30; ++i) {
        tried = int16_t(value + (forward ? i : -i));
        if (FormToWindowCoord(WindowToFormCoord(tried, horizontal), horizontal) == tried)
            return tried;
    }
    return tried;
}

double LayoutEditor::NextZoom(double current, bool down)
{
    for (int i = 0; i < kZoomStepCount; ++i)
        if (current == kZoomSteps[i])
            return kZoomSteps[down ? (i > 0 ? i - 1 : 0) : (i + 1 < kZoomStepCount ? i + 1 : i)];
    return 1;
}

void LayoutEditor::SetZoom(double value)
{
    if (value == zoom || std::find(std::begin(kZoomSteps), std::end(kZoomSteps), value) == std::end(kZoomSteps))
        return;
    // A text edited in place is edited again at the new size.
    LayoutObject* edited = textEdit ? editedText : nullptr;
    if (edited)
        EndTextEditing(false);
    zoom = value;
    if (edited)
        BeginTextEditing(edited, false);
    InvalidateArea();
    if (dialog)
        dialog->ShowZoom(zoom);
}

int32_t LayoutEditor::SetDisplayMode(int32_t mode)
{
    const int32_t previous = displayMode;
    if (mode < 0 || mode > 255)
        return previous;
    displayMode = mode;
    if (mode != previous)
        InvalidateArea();
    return previous;
}

bool LayoutEditor::CanPaste()
{
    const uint32_t now = TbTicksGet();
    // The clipboard is asked again only when the answer is old or the scrap changed.
    if (fPasteAsked && now - fPasteTicks <= kPasteCacheTicks && TbScrapInfo() == fPasteScrapCount)
        return fPasteAnswer;
    ++pasteQueries;
    if (textEditing)
        fPasteAnswer = TbScrapGet(nullptr, MakeOSType('T', 'E', 'X', 'T'), nullptr) > 0;
    else
        fPasteAnswer = TbScrapGet(nullptr, MakeOSType('P', 'I', 'C', 'T'), nullptr) > 0
                       || TbScrapGet(nullptr, MakeOSType('O', 'B', '7', 'Q'), nullptr) > 0;
    fPasteAsked = true;
    fPasteTicks = now;
    fPasteScrapCount = TbScrapInfo();
    return fPasteAnswer;
}
