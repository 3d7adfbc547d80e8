#include "forms/runtime/VFormObject_PictureMenu.h"

#include "forms/windows/VCachedBitmap.h"

#include "forms/runtime/FormRecords.h"
#include "forms/runtime/InterfaceObjects.h"
#include "forms/runtime/PictureCells.h"
#include "forms/runtime/StaticObjects.h"
#include "forms/runtime/VFormContext.h"
#include "forms/windows/VCachedBitmap.h"
#include "framework/services/StorageServices.h"
#include "framework/text/IndexedStrings.h"
#include "language/runtime/Variables.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace formrec;

namespace {

std::string Text(ConstStringPtr p) { return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : std::string(); }

std::string ListItem(int16_t item)
{
    uint8_t text[256] = {};
    GetIndexedString(text, 104, item);
    return Text(text);
}

int32_t Decimal(const std::string& s)
{
    int64_t v = 0;
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    const bool negative = i < s.size() && s[i] == '-';
    if (negative || (i < s.size() && s[i] == '+'))
        ++i;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        v = std::min<int64_t>(v * 10 + (s[i] - '0'), 0x7FFFFFFF);
    return int32_t(negative ? -v : v);
}

// A copy the block owns; null for none or a handle that is no live block.
Handle CopyOf(Handle h)
{
    if (!h || !TbHandleIsValid(h) || !*h)
        return nullptr;
    const int32_t size = TbHandleGetSize(h);
    if (size <= 0)
        return nullptr;
    Handle copy = TbHandleNew(size);
    if (copy)
        std::memcpy(*copy, *h, size_t(size));
    return copy;
}

// A picture holds at least its size word and frame.
constexpr int32_t kPictureHeader = 10;

} // namespace

void VPictureButtonInfoBlock::Release()
{
    if (picture)
        TbHandleDispose(picture);
    if (mask)
        TbHandleDispose(mask);
    picture = mask = nullptr;
}

void VPictureButtonInfoBlock::Parse(ConstStringPtr title, bool isMenu)
{
    Release();
    parsed = 1;
    menuOption1 = menuOption2 = columns = rows = flags = interval = 0;
    variableName[0] = 0;
    const std::string text = Text(title);
    if (text.empty())
        return;
    std::string separator = ListItem(1);
    if (separator.empty())
        separator = ";";
    std::vector<std::string> parts;
    size_t at = 0;
    for (;;) {
        const size_t next = text.find(separator, at);
        if (next == std::string::npos) {
            parts.push_back(text.substr(at));
            break;
        }
        parts.push_back(text.substr(at, next - at));
        at = next + separator.size();
    }
    auto part = [&](size_t i) { return i < parts.size() ? parts[i] : std::string(); };
    columns = Decimal(part(0));
    rows = Decimal(part(1));
    if (isMenu) {
        menuOption1 = Decimal(part(3));
        menuOption2 = Decimal(part(4));
        flags = Decimal(part(5));
    } else {
        flags = Decimal(part(3));
        interval = std::max(0, Decimal(part(4)));
    }
    const std::string reference = part(2);
    if (reference.empty())
        return;
    if (reference[0] == ':' || reference[0] == '?') {
        const int16_t id = int16_t(Decimal(reference.substr(1)));
        LoadPictureReference(reference[0], id, &picture, &mask);
        return;
    }
    std::string name = reference;
    const std::string prefix = ListItem(39);
    if (!prefix.empty() && name.compare(0, prefix.size(), prefix) == 0)
        name = name.substr(prefix.size());
    name = name.substr(0, 255);
    variableName[0] = uint8_t(name.size());
    std::memcpy(variableName + 1, name.data(), name.size());
}

Handle VPictureButtonInfoBlock::LoadPictureFromVariable()
{
    if (variableName[0] == 0)
        return picture;
    if (picture)
        TbHandleDispose(picture);
    picture = nullptr;
    // The variable's own value, read in place: its picture is copied, never freed here.
    LanguageValueRecord v;
    if (GetVariable(kScopeProcess, variableName, v, 0) && v.type == kLvPicture) {
        Handle data = v.DataHandle();
        if (data && TbHandleIsValid(data) && TbHandleGetSize(data) >= kPictureHeader)
            picture = CopyOf(data);
    }
    return picture;
}

int32_t VPictureButtonInfoBlock::FrameCount() const
{
    int64_t n = int64_t(std::max(columns, 0)) * std::max(rows, 0);
    if (flags & 128)
        --n;
    if (flags & 16)
        --n;
    return int32_t(std::clamp<int64_t>(n, 1, 0x7FFFFFFF));
}

bool VFormObject_PictureMenuButtonBase::SetTextP(ConstStringPtr text)
{
    if (!VFormObject_Control::SetTextP(text))
        return false;
    ParseParameters();
    return true;
}

void VFormObject_PictureMenuButtonBase::DrawCell(int32_t cell)
{
    const TbRect r = GetRectInWindow();
    if (block_.columns < 1 || block_.rows < 1) {
        // A grid without cells shows only a grey frame.
        TbPenReset();
        TbPenSetPattern(kTbPatGray);
        TbRectFrame(r);
        TbPenReset();
        return;
    }
    // The whole picture placed so that the cell lies on the object, clipped to it; a
    // cell past the grid draws nothing.
    TbRect whole;
    if (r.right <= r.left || r.bottom <= r.top ||
        !PictureRectForCell(PictureFrameOf(block_.picture), block_.columns, block_.rows, cell + 1, r, &whole))
        return;
    TbScopedRegion saved, clip;
    TbClipGetRegion(saved);
    TbRegionSetRect(clip, r);
    TbRegionIntersect(clip, saved, clip);
    TbClipSetRegion(clip);
    // With its mask the picture is blended: what lies under its clear parts shows.
    bool drawn = false;
    if (block_.mask && TbHandleIsValid(block_.mask)) {
        VCachedBitmap masked(block_.picture, block_.mask, whole.right - whole.left, whole.bottom - whole.top);
        if (!masked.IsEmpty() && masked.HasAlpha()) {
            masked.DrawInRect(whole, false, RGBColor {});
            drawn = true;
        }
    }
    if (!drawn)
        TbPictureDraw(block_.picture, whole);
    TbClipSetRegion(saved);
}

void VFormObject_PictureMenuButtonBase::DrawWithPainter(VPainter* painter, int32_t argument)
{
    block_.LoadPictureFromVariable();
    if (IsHidden())
        return;
    if (!block_.picture) {
        VFormObject_Control::DrawWithPainter(painter, argument);
        return;
    }
    // Disabled: the last cell when it is the disabled one, else the cell dimmed.
    if (IsDisabled() && (block_.flags & 0x80)) {
        DrawCell(block_.columns * block_.rows - 1);
        return;
    }
    DrawCell(ShownCell());
    if (IsDisabled())
        DrawRectDisabled(GetRectInWindow());
}

void VFormObject_PictureMenuButtonBase::Click(TbPoint point, bool doubleClick)
{
    block_.LoadPictureFromVariable();
    if (!VariableExists())
        return;
    // The looks' procedures track the button and pop the menu up when they are in.
    ControlServices& services = TheControlServices();
    if (services.ClickControl) {
        const int16_t counts = services.ClickControl(*this, point, doubleClick);
        if (counts >= 0) {
            if (counts == 1)
                RunObjectEvent(doubleClick ? 13 : 4);
            return;
        }
    }
    ClickOnPicture(point);
}

VFormObject_PictureMenu::VFormObject_PictureMenu(VFormContext* context, Handle record, int32_t page)
    : VFormObject_PictureMenuButtonBase(context, record, page)
{
    ParseParameters();
}

void VFormObject_PictureMenu::ParseParameters()
{
    uint8_t title[256];
    GetTextP(title);
    block_.Parse(title, true);
}

int32_t VFormObject_PictureMenu::ShownCell() { return std::max<int32_t>(GetValueAsLong() - 1, 0); }

void VFormObject_PictureMenu::ClickOnPicture(TbPoint point)
{
    // The looks' tracker pops the grid up and answers the cell chosen (from 1), 0 for none.
    const int16_t chosen = TheControlServices().TrackClick ? TheControlServices().TrackClick(*this, point) : 0;
    const int32_t cells = std::max(block_.columns, 1) * std::max(block_.rows, 1);
    if (chosen < 1 || chosen > cells)
        return;
    SetLong(chosen);
    InvalidateBounds(false);
    RunObjectEvent(4);
}

VFormObject_PictureButton::VFormObject_PictureButton(VFormContext* context, Handle record, int32_t page)
    : VFormObject_PictureMenuButtonBase(context, record, page)
{
    ParseParameters();
    lastStep_ = TbTicksGet();
}

void VFormObject_PictureButton::ParseParameters()
{
    uint8_t title[256];
    GetTextP(title);
    block_.Parse(title, false);
}

int32_t VFormObject_PictureButton::ShownCell()
{
    const int32_t frames = block_.FrameCount();
    // Over the mouse a hover button shows its last cell.
    if ((block_.flags & 16) && mouseOver_)
        return frames;
    const int32_t v = GetValueAsLong();
    return v >= 0 && v < frames ? v : 0;
}

void VFormObject_PictureButton::ClickOnPicture(TbPoint point)
{
    if (TheControlServices().TrackClick && TheControlServices().TrackClick(*this, point) != 1)
        return;
    SetLong((std::max<int32_t>(GetValueAsLong(), 0) + 1) % block_.FrameCount());
    InvalidateBounds(false);
    RunObjectEvent(4);
}

void VFormObject_PictureButton::Idle()
{
    VFormObject_Control::Idle();
    if (block_.flags & 16) {
        // Only the mouse steps it: the last cell while it is over the object in the
        // front window.
        TbWindow* window = context_ ? context_->GetToolboxWindow() : nullptr;
        bool over = false;
        if (window && window == TbWindowGetFront()) {
            PortSetter port(&window->port);
            TbPoint mouse;
            TbMouseGetLocal(&mouse);
            over = TbPointInRect(mouse, GetRectInWindow());
        }
        if (uint8_t(over) != mouseOver_) {
            mouseOver_ = over;
            InvalidateBounds(false);
        }
        return;
    }
    if (block_.interval <= 0)
        return;
    const uint32_t now = TbTicksGet();
    if (now - lastStep_ < uint32_t(block_.interval))
        return;
    lastStep_ = now;
    SetLong((std::max<int32_t>(GetValueAsLong(), 0) + 1) % block_.FrameCount());
    InvalidateBounds(false);
}

void RegisterPictureObjectClasses()
{
    RegisterFormObjectClass(kKindActive, kCtlPictureMenu,
        [](VFormContext* c, Handle r, int32_t p) -> VFormObject* { return new VFormObject_PictureMenu(c, r, p); });
    RegisterFormObjectClass(kKindActive, kCtlPictureButton,
        [](VFormContext* c, Handle r, int32_t p) -> VFormObject* { return new VFormObject_PictureButton(c, r, p); });
}
