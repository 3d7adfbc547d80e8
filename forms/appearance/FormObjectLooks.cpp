#include "forms/appearance/FormObjectLooks.h"

#include "forms/appearance/VIObj.h"
#include "forms/appearance/VI_Handler.h"
#include "forms/appearance/VI_Manager.h"
#include "forms/runtime/InterfaceObjects.h"
#include "framework/graphics/VLookHandler.h"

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
    if (!frameworkLook || frameworkLook == GetCurrentLookHandler())
        return m->currentLook ? m->currentLook : CurrentLook();
    VI_Handler* own = m->GetHandler(int32_t(frameworkLook->GetKind()));
    return own ? own : m->currentLook;
}

bool DrawRequestWithLooks(IObjDrawRequest& r, VLookHandler* frameworkLook)
{
    VI_Handler* look = LookForRequest(frameworkLook);
    if (!look)
        return DrawInterfaceObjectWithLook(r, frameworkLook);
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
}

void ReleaseFormObjectLooks()
{
    if (SavedHandler()) {
        TheInterfaceObjectHandler() = *SavedHandler();
        SavedHandler().reset();
    }
}

} // namespace appearance
