// "ct_3DView": the angles from which a 3D chart is seen, typed or set on two sliders,
// with the chart drawn from them in a preview. The record takes them only on accept.
#include "plugins/chart/ChartDialogs.h"

#include "plugins/chart/Chart3D.h"
#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartDispatch.h"
#include "plugins/chart/ChartDrawing.h"
#include "plugins/chart/ChartHostCalls.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/chart/ChartRecords.h"
#include "toolbox/Fixed.h"
#include "toolbox/Ports.h"
#include "toolbox/System.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Lets the user turn a 3D chart while watching a preview. The dialog routine copies the selected
// chart's two rotations into a shared state as whole degrees, and the area routine reaches that
// state through a global pointer because its arguments carry no chart. The form's reaction keeps
// entries, sliders and state in step, then requests a redraw, which draws a temporary duplicate.
// The selected chart's own record is written once, after acceptance.
constexpr int16_t kViewTitle = 15;
constexpr int32_t kAreaDraw = 6, kAreaClick = 1;
constexpr int16_t kPreviewInset = 10;

// What the filter and the preview share while the dialog runs.
struct ViewState {
    ChartDocument* doc = nullptr;
    Handle object = nullptr;
    int16_t horizontal = 0, vertical = 0;
};
// Points at a local of the running dialog, so it must be put back before that function returns;
// while null, the area routine draws nothing.
ViewState* gView = nullptr;

// The product fits 32 bits for every int16_t: -180 becomes -11796480.
int32_t ToFixed(int16_t degrees) { return int32_t(degrees) * 65536; }

int32_t ViewArea(uint32_t context, int32_t message, intptr_t)
{
    if (gView == nullptr)
        return 0;
    if (message == kAreaClick) {
        TbBeep(1);
        return 0;
    }
    if (message != kAreaDraw)
        return 0;
    TbRect area {};
    ChartHostGetDialogObjectRect(int32_t(context), "us1", &area);
    if (TbRectIsEmpty(area))
        return 0;
    TbForeColorSetClassic(30);
    TbRectPaint(area);
    TbRect inside = area;
    // The background is already painted, so an area too small for the inset still shows plain
    // colour without a chart.
    TbRectInset(&inside, kPreviewInset, kPreviewInset);
    if (TbRectIsEmpty(inside))
        return 0;
    ChartDrawViewPreview(*gView->doc, gView->object, inside, gView->horizontal, gView->vertical);
    return 0;
}

struct ViewChoice {
    int16_t horizontal, vertical;
};

// The record is looked up from the object passed in, and both angles are written as whole degrees:
// a stored 30.4 becomes 30 even when the user accepts without changing it.
void StoreView(Handle object, void* data)
{
    const auto* c = static_cast<ViewChoice*>(data);
    Handle record = ChartRecordOfObject(object);
    ChartRecordSet32(record, kCr3DHoriz, ToFixed(c->horizontal));
    ChartRecordSet32(record, kCr3DVert, ToFixed(c->vertical));
}

// Takes 32 bits so that a large typed number is limited before it is narrowed: 70000 gives 180,
// where narrowing first would give 4464.
int16_t Clamp(int32_t v, int16_t low, int16_t high) { return int16_t(std::clamp<int32_t>(v, low, high)); }

} // namespace

// Halves round away from zero: 1998848 (30.5) gives 31, and -1998848 gives -31.
int16_t ChartViewAngle(int32_t fixed) { return int16_t(std::lround(double(fixed) / 65536.0)); }

void ChartDrawViewPreview(ChartDocument& doc, Handle object, const TbRect& area, int16_t horizontal, int16_t vertical)
{
    Handle copy = nullptr;
    if (ChartDuplicateChartObject(doc, object, &copy) != 0 || copy == nullptr)
        return;
    ChartSetChartBounds(doc, ChartWindowToDocRect(doc, area), copy);
    Handle record = ChartRecordOfObject(copy);
    ChartRecordSet32(record, kCr3DHoriz, ToFixed(horizontal));
    ChartRecordSet32(record, kCr3DVert, ToFixed(vertical));
    // Comes after the new bounds and angles, so that the drawing below reflects them.
    ChartRecomputeChart(doc, copy);
    ChartDrawObject(doc, copy);
    ChartDisposeObject(doc, &copy);
}

int16_t ChartViewDialog(ChartDocument& doc)
{
    if (ChartSelectionCount(doc) != 1)
        return kChartErrNothingSelected;
    Handle object = nullptr;
    if (const int16_t error = ChartResolveObjectRef(doc, kChartObjChart, 0, &object); error != 0)
        return error;
    Handle record = ChartRecordOfObject(object);
    const uint8_t* r = ChartRecordBytes(record);
    if (r == nullptr)
        return kChartErrWrongObjectType;
    if (r[kCr2DFlag] != 0)
        return kChartErrWrongFamily;
    ViewState state;
    state.doc = &doc;
    state.object = object;
    // An angle beyond the dialog's range opens at the nearest limit: a stored 270 shows as 180.
    state.horizontal = Clamp(ChartViewAngle(ChartRecordGet32(record, kCr3DHoriz)), kChartViewLeast, kChartViewMost);
    state.vertical = Clamp(ChartViewAngle(ChartRecordGet32(record, kCr3DVert)), kChartViewLeast, kChartViewMost);
    ChartFormDialog d;
    if (!d.Begin())
        return 0;
    d.SetLong("vHoriz", state.horizontal);
    d.SetLong("vVert", state.vertical);
    d.SetLong("rulh", state.horizontal);
    d.SetLong("rulv", state.vertical);
    d.SetArea("us1", &ViewArea);
    ViewState* outer = gView;
    // Set before the form opens, so a draw message arriving during opening already finds the
    // angles.
    gView = &state;
    if (!d.Open("ct_3DView", kViewTitle)) {
        gView = outer;
        return 0;
    }
    d.React([&](const uint8_t* name, int32_t event) {
        if (event == kChartFormChanged && (d.Is(name, "vHoriz") || d.Is(name, "vVert"))) {
            // Both entries are read again whichever changed. The typed text stays as it is: 200
            // remains in the entry while slider and preview use 180.
            state.horizontal = Clamp(d.Number("vHoriz"), kChartViewLeast, kChartViewMost);
            state.vertical = Clamp(d.Number("vVert"), kChartViewLeast, kChartViewMost);
            d.BeginUpdate();
            d.SetLong("rulh", state.horizontal);
            d.SetLong("rulv", state.vertical);
            d.EndUpdate();
        } else if (event == kChartFormClick && d.Is(name, "rul@")) {
            d.BeginUpdate();
            if (d.Is(name, "rulh")) {
                state.horizontal = Clamp(d.Long("rulh"), kChartViewLeast, kChartViewMost);
                d.SetLong("vHoriz", state.horizontal);
            } else if (d.Is(name, "rulv")) {
                state.vertical = Clamp(d.Long("rulv"), kChartViewLeast, kChartViewMost);
                d.SetLong("vVert", state.vertical);
            }
            d.EndUpdate();
        } else {
            return;
        }
        ChartHostRedrawDialogObject(d.Dialog(), "us1");
    });
    d.Run();
    // Restored ahead of the acceptance test, so cancelling and accepting both leave the outer
    // pointer in place.
    gView = outer;
    if (!d.Accepted())
        return 0;
    ViewChoice c { state.horizontal, state.vertical };
    // Closing restores the port before the change redraws the chart's area.
    d.Close();
    ChartApplyObjectChange(doc, object, StoreView, &c);
    return 0;
}
