// "ct_Titles": an axis title's text, its place along the axis and its orientation.
#include "plugins/chart/ChartDialogs.h"

#include "plugins/chart/Chart3D.h"
#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartDispatch.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartTypes.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int16_t kBadAxis = 47;
constexpr int16_t kPlaces2D = 14556, kPlacesSwapped2D = 14557, kPlaces3D = 14558, kOrientations = 14549;
// Each pair is an orientation code and its pop-up item. The last two cross over: code 2 is item 4
// and code 3 is item 3.
const int16_t kOrientationItems[][2] = { { 0, 1 }, { 1, 2 }, { 2, 4 }, { 3, 3 } };

// Carries the dialog's answers into StoreTitle and its error back out. The text is a Pascal
// string, with its length in text[0].
struct TitleChoice {
    int16_t axis, position, orientation;
    uint8_t text[256];
    int16_t error;
};

// Replaces the title's text handle in one chart object, then sets the layout. The new handle is
// made before the old one is disposed of, so running out of memory leaves the old text and layout
// in place.
void StoreTitle(Handle object, void* data)
{
    auto* c = static_cast<TitleChoice*>(data);
    Handle record = ChartRecordOfObject(object);
    const int32_t slot = ChartAxisTitleSlot(record, c->axis);
    Handle old = ChartHandleOf(ChartRecordGet32(record, slot));
    Handle text = nullptr;
    // An empty text allocates nothing: the old handle still goes, and the slot is set from a null
    // one.
    if (c->text[0] > 0) {
        text = ChartNewHandle(c->text[0]);
        if (text == nullptr) {
            c->error = kChartErrMemory;
            return;
        }
        // The handle holds the characters without the length byte; its size is the length.
        std::memcpy(*text, c->text + 1, c->text[0]);
    }
    if (ChartIsValidHandle(old))
        ChartDisposeHandle(old);
    ChartRecordSet32(record, slot, ChartHandleValue(text));
    c->error = ChartSetTitleLayout(record, c->axis, c->position, c->orientation);
}

} // namespace

// The result is a byte offset into the record, not an address, so it stays good while handles are
// allocated. A 2D chart has titles for axes 0 and 1, a 3D chart for 0 to 2. An answer of 0 means
// no such title; ChartTitlesDialog stops there, and StoreTitle relies on that check.
int32_t ChartAxisTitleSlot(Handle record, int16_t axis)
{
    const uint8_t* r = ChartRecordBytes(record);
    if (r == nullptr || axis < 0)
        return 0;
    if (r[kCr2DFlag] != 0)
        return axis <= 1 ? kCrAxisTitles2D + 30 * axis + kCrTitleBlockHandle : 0;
    return axis <= 2 ? kCr3DTitles + kChart3DTitleSize * axis + kChart3DTitleText : 0;
}

int16_t ChartTitlesDialog(ChartDocument& doc, int16_t axis)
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
    const int32_t slot = ChartAxisTitleSlot(record, axis);
    if (slot == 0)
        return kBadAxis;
    const bool twoD = r[kCr2DFlag] != 0;
    int16_t places = int16_t(kPlaces3D + axis);
    if (twoD) {
        const bool swapped = ChartTypeAxesSwapped(&doc, record);
        // Swapped axes exchange the two lists: axis 0 takes 14556 normally and 14557 when swapped,
        // axis 1 the reverse.
        places = (axis == 0) != swapped ? kPlaces2D : kPlacesSwapped2D;
    }
    int16_t position = 0, orientation = 0;
    ChartGetTitleLayout(record, axis, &position, &orientation);
    uint8_t name[256] = {};
    if (Handle h = ChartHandleOf(ChartRecordGet32(record, slot)); ChartIsValidHandle(h) && *h != nullptr) {
        // One length byte can count no more than 255 characters, so a longer title is cut here.
        name[0] = uint8_t(std::min<int32_t>(TbHandleGetSize(h), 255));
        std::memcpy(name + 1, *h, name[0]);
    }

    ChartFormDialog d;
    if (!d.Begin())
        return 0;
    const int16_t titleItem = ChartAxisDialogTitle(record, axis, true);
    uint8_t title[256] = {};
    TbStringListGetItem(title, kChartDialogTitles, titleItem);
    d.SetText("vTitle", title);
    d.PresetPopUp("vPos", places, position >= 0 && position <= 2 ? int16_t(position + 1) : int16_t(0));
    d.PresetPopUp("vOrient", kOrientations, ChartMapCode(kOrientationItems, 4, orientation, true));
    d.SetText("vName", name);
    if (!d.Open("ct_Titles", titleItem))
        return 0;
    d.Run();
    if (!d.Accepted())
        return 0;
    TitleChoice c {};
    c.axis = axis;
    const int32_t placeItem = d.Long("vPos");
    // Items 1 to 3 stand for positions 0 to 2; with any other item the title keeps the position it
    // had.
    c.position = placeItem >= 1 && placeItem <= 3 ? int16_t(placeItem - 1) : position;
    const int16_t orientationCode = ChartMapCode(kOrientationItems, 4, int16_t(d.Long("vOrient")), false);
    c.orientation = d.Long("vOrient") >= 1 && d.Long("vOrient") <= 4 ? orientationCode : orientation;
    d.Text("vName", c.text);
    d.Close();
    ChartApplyObjectChange(doc, object, StoreTitle, &c);
    return c.error;
}
