#include "forms/appearance/FormObjectLooks.h"

#include "forms/appearance/AppearanceSupport.h"
#include "forms/appearance/VIObj.h"
#include "forms/appearance/VI_Handler.h"
#include "forms/appearance/VI_Manager.h"
#include "forms/runtime/InterfaceObjects.h"
#include "framework/graphics/VLookHandler.h"

#include <cstring>
#include <optional>

namespace appearance {

namespace {

// Kinds of VIObj for the runtime's controls.
constexpr uint8_t kKindPushButton = 2, kKindRadio = 3, kKindCheckBox = 4, kKindField = 0;

// The border style of a frame: a field's plain frame flag is the sunken well; the other
// frame styles read as they stand. Nullopt for what the looks do not draw as a frame.
std::optional<int16_t> BorderStyleOf(const IObjDrawRequest& r)
{
    if (r.width == 0 || r.height == 0)
        return std::nullopt; // lines and separators
    if (r.style == 0)
        return int16_t(4);
    if (r.style >= 1 && r.style <= 5)
        return int16_t(r.style);
    return std::nullopt;
}

std::optional<InterfaceObjectHandler>& SavedHandler()
{
    static std::optional<InterfaceObjectHandler> saved;
    return saved;
}

} // namespace

VI_Handler* LookForRequest(VLookHandler* frameworkLook)
{
    VI_Manager* m = TheLookManager();
    if (!m)
        return nullptr;
    // A print port draws every object in the printer look.
    if (IsPrintingPort())
        if (VI_Handler* printer = m->GetHandler(7))
            return printer;
    VI_Handler* current = m->currentLook ? m->currentLook : CurrentLook();
    // The framework's entries are one instance per look number, as the manager's are:
    // the entry is found by the instance (its kind names several numbers).
    for (int32_t n = 1; frameworkLook && n <= 7; ++n)
        if (GetLookHandler(n) == frameworkLook) {
            VI_Handler* own = m->GetHandler(n);
            return own ? own : current;
        }
    return current;
}

int16_t CurrentLookNumber()
{
    VI_Manager* m = TheLookManager();
    for (int16_t n = 1; m && n <= 7; ++n)
        if (m->looks[n] && m->looks[n] == m->currentLook)
            return n;
    return 6;
}

namespace {

// The colours the runtime chose for a request (-1 and -2: the look's own).
void TakeColors(VIObj& o, const IObjDrawRequest& r)
{
    o.Record().foreColor = r.fore;
    o.Record().backColor = r.back;
}

// Thermometers, rulers and dials: the range of their format text replaces the one a
// title would give.
bool DrawIndicator(IObjDrawRequest& r, VI_Handler* look)
{
    const auto* d = static_cast<const IndicatorData*>(r.data);
    if (!d)
        return false;
    VIObj o;
    VIStruct& rec = o.Record();
    o.SetKind(uint8_t(d->kind), true);
    o.SetBounds(r.rect);
    if (r.title[0])
        o.SetTitle(r.title);
    const bool enabled = (r.stateBits & kIObjStateEnabled) != 0;
    rec.flags = uint8_t((enabled ? kVIEnabled : 0) | ((r.stateBits & kIObjStateIndicator) ? kVIActive : 0));
    rec.numericValue = d->value;
    VI_RangeRecord range;
    range.minimum = d->minimum;
    range.maximum = d->maximum;
    range.step = d->step;
    range.value = d->value;
    range.flags = d->options;
    std::memcpy(range.format, d->label, sizeof range.format);
    rec.range = &range;
    TakeColors(o, r);
    o.Draw(look);
    rec.range = nullptr;
    return true;
}

// The control routines by subtype. Picture menus and picture buttons show what a cell
// without a picture shows, a grey frame, until their pictures are drawn.
bool DrawControl(IObjDrawRequest& r, VI_Handler* look)
{
    const auto* source = static_cast<const IObjSource*>(r.data);
    if (!source || !source->record)
        return false;
    VIObj o(*source);
    TakeColors(o, r);
    const uint8_t kind = o.Kind();
    if (kind == 17 || kind == 27) {
        o.BeginDrawing(nullptr);
        TbPenReset();
        TbPenSetPattern(kTbPatGray);
        TbForeColorSet(RGBColor { 0, 0, 0 });
        TbRectFrame(o.Record().rect);
        o.EndDrawing(true);
        return true;
    }
    o.Draw(look);
    return true;
}

} // namespace

bool DrawRequestWithLooks(IObjDrawRequest& r, VLookHandler* frameworkLook)
{
    VI_Handler* look = LookForRequest(frameworkLook);
    if (!look)
        return DrawInterfaceObjectWithLook(r, frameworkLook);
    if (r.kind == kIObjControl || r.kind == kIObjIndicator) {
        r.drewWhole = r.kind == kIObjControl ? DrawControl(r, look) : DrawIndicator(r, look);
        if (!r.drewWhole)
            return DrawInterfaceObjectWithLook(r, frameworkLook);
        r.content = r.rect;
        return true;
    }
    VIObj o;
    VIStruct& rec = o.Record();
    switch (r.kind) {
    case kIObjButton:
        o.SetKind(kKindPushButton, true);
        break;
    case kIObjRadio:
        o.SetKind(kKindRadio, true);
        break;
    case kIObjCheckBox:
        o.SetKind(kKindCheckBox, true);
        break;
    case kIObjFrame: {
        const std::optional<int16_t> border = BorderStyleOf(r);
        if (!border)
            return DrawInterfaceObjectWithLook(r, frameworkLook);
        o.SetKind(kKindField, false);
        rec.drawingClass = kClassBordered;
        rec.borderStyle = *border;
        break;
    }
    default:
        return DrawInterfaceObjectWithLook(r, frameworkLook);
    }
    o.SetBounds(r.rect);
    if (r.kind != kIObjFrame && r.title[0])
        o.SetTitle(r.title);
    const bool enabled = (r.stateBits & kIObjStateEnabled) != 0;
    rec.flags = uint8_t((enabled ? kVIEnabled | kVIActive : 0) | ((r.stateBits & kIObjStateFocus) ? kVIFocused : 0) |
        ((r.stateBits & kIObjStateDefaultRing) ? kVIDefault : 0));
    const bool mixed = (r.stateBits & kIObjStateMixed) || r.value == 2;
    if (r.kind == kIObjCheckBox && mixed) {
        rec.flags |= kVIThreeState;
        rec.value = 2;
    } else {
        rec.value = r.kind == kIObjButton ? 0 : (r.value != 0 ? 1 : 0);
    }
    rec.foreColor = r.fore;
    rec.backColor = r.back;
    o.hilite = enabled && (r.stateBits & kIObjStatePushed) ? kHilitePressed : kHiliteNormal;
    o.Draw(look);
    r.drewWhole = true;
    r.content = rec.rect;
    return true;
}

void InstallFormObjectLooks()
{
    InterfaceObjectHandler& h = TheInterfaceObjectHandler();
    if (!SavedHandler())
        SavedHandler() = h;
    h = DrawRequestWithLooks;
    TheCurrentLookNumber() = CurrentLookNumber;
}

void ReleaseFormObjectLooks()
{
    if (SavedHandler()) {
        TheInterfaceObjectHandler() = *SavedHandler();
        SavedHandler().reset();
    }
    TheCurrentLookNumber() = [] { return int16_t(6); };
}

} // namespace appearance
