/*
 * Draws small controls that show the current value of a command as a colour, a pattern or a line
 * width, and that open a menu of choices just below themselves when pressed. The common base reads
 * the size and picture from a resource, works out where the sample goes and draws the frame, while
 * each kind of chooser paints its own sample. The choice comes back through Notify with a null
 * sender. Colour and pattern choosers redraw and pass it on to their parent. The line width
 * chooser has a menu with a command of its own, and copies the chosen width into the chooser's
 * command.
 */
#include "framework/windows/VMenuChooser.h"

#include "framework/core/VArrayValue.h"
#include "framework/files/VResourceFile.h"
#include "framework/graphics/VIcon.h"
#include "framework/graphics/VPainter.h"
#include "framework/windows/VCommand.h"
#include "framework/windows/VDescription.h"
#include "framework/windows/VMenu.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>

namespace {

// The menu's left edge lines up with the chooser's, and its top is at the chooser's bottom edge:
// an origin of (100, 40) and a height of 20 give (100, 60).
void PopUpBelow(VFrame& chooser, VMenu& menu)
{
    int32_t x, y;
    chooser.GetScreenOrigin(&x, &y);
    menu.PopUp(x, y + chooser.GetHeight(), false);
}

void DrawSampleText(VPainter& painter, const VString& text, const VRect& rect)
{
    painter.UseSystemFont(5);
    painter.SetTextColor(10);
    painter.DrawTextInBox(text, 1, 1, rect, true);
}

} // namespace

// ---- VMenuChooser

bool VMenuChooser::ForwardMenuChoice(VFrame* sender, int32_t code, intptr_t data)
{
    // A menu's choice is recognised by having no sender and carrying this chooser's command id.
    // For anything else the answer is false, and the callers hand it on to VControl::Notify.
    if (sender != nullptr || GetCommand() == nullptr || code != GetCommandId())
        return false;
    if (IsShown())
        Invalidate(kInvalImmediate);
    // The parent's answer is not looked at: the choice counts as handled either way.
    NotifyParent(this, code, data);
    return true;
}

VMenuChooser::VMenuChooser(VFrame* parent, int32_t commandId) : VControl(parent, commandId, nullptr)
{
    SetPosition(0, 0, kInvalNone);
    SetSize(20, 20, kInvalNone);
}

VMenuChooser::VMenuChooser(VFrame* parent, VPainter*, VResourceFile* file, int16_t resourceId, int32_t commandId)
    : VControl(parent, 0, nullptr)
{
    // Fields read from the description: command id at 0, x at 4, y at 8, width at 12, height at 16
    // (longs), then picture id at 22 and menu id at 24 (words). An empty result gives the same 20
    // by 20 control as the other constructor.
    const std::vector<uint8_t> d = ReadControlDescription(file, "XCCH"_os, resourceId, 26);
    if (d.empty()) {
        BindCommand(commandId);
        SetPosition(0, 0, kInvalNone);
        SetSize(20, 20, kInvalNone);
        return;
    }
    // A command id passed by the caller wins over the one in the resource. Since it may come from
    // the resource, the base is constructed with 0 and bound only here.
    BindCommand(commandId != 0 ? commandId : DescriptionLong(&d[0]));
    fMenuId = DescriptionWord(&d[24]);
    if (const int16_t pictureId = DescriptionWord(&d[22]); pictureId != 0) {
        auto* icon = new VIcon(file, pictureId);
        // An icon without data is dropped at once, so a non-null fPicture always has something to
        // draw and sizes that can be used.
        if (icon->HasData()) {
            fPicture = icon;
            fOwnsPicture = true;
        } else {
            delete icon;
        }
    }
    int32_t width = DescriptionLong(&d[12]), height = DescriptionLong(&d[16]);
    // A width of 0 asks for a computed one. A picture 16 pixels wide gives 2 * 16 + 6 = 38, which
    // leaves a sample 14 pixels wide beside it.
    if (width == 0)
        width = fPicture != nullptr ? 2 * fPicture->width + 6 : 20;
    // A picture sets the height even if the resource gives one: 16 pixels high makes the control
    // 20 high, with 2 pixels above and below the picture.
    if (fPicture != nullptr)
        height = fPicture->height + 4;
    SetPosition(DescriptionLong(&d[4]), DescriptionLong(&d[8]), kInvalNone);
    // Negative sizes from the resource become 0.
    SetSize(std::max(width, 0), std::max(height, 0), kInvalNone);
}

VMenuChooser::~VMenuChooser()
{
    if (fOwnsPicture)
        delete fPicture;
    fPicture = nullptr;
}

void VMenuChooser::CopyFrom(VFrame* newParent, const VFrame& source, intptr_t arg)
{
    VControl::CopyFrom(newParent, source, arg);
    if (const auto* s = dynamic_cast<const VMenuChooser*>(&source)) {
        // The copy borrows the picture and never deletes it, so the chooser that owns the picture
        // has to outlive its copies.
        fPicture = s->fPicture;
        fOwnsPicture = false;
        fMenuId = s->fMenuId;
    }
}

// Without a picture the sample is the whole control less 3 pixels on each side. With one it starts
// 5 pixels past the picture's width: in a control of 38 by 20 with a picture 16 wide, that is x
// 21, y 3, 14 wide and 14 high.
VRect VMenuChooser::SampleRect() const
{
    if (fPicture == nullptr)
        return VRect(3, 3, GetWidth() - 6, GetHeight() - 6);
    const int32_t x = fPicture->width + 5;
    return VRect(x, 3, GetWidth() - x - 3, GetHeight() - 6);
}

// Null stands for a missing command, a missing value and a null value alike. The samples show the
// mixed fill for it, and a non-null result also tells them that GetCommand() is set.
const VValue* VMenuChooser::SampleValue() const
{
    VCommand* c = GetCommand();
    if (c == nullptr || c->GetValue() == nullptr || c->IsValueNull())
        return nullptr;
    return c->GetValue();
}

void VMenuChooser::DrawMixedFill(VPainter& painter, const VRect& rect)
{
    static const uint8_t kChecker[8] = { 0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F };
    painter.SetFillPatternBits(kChecker);
    painter.SetBackRGBColor(0xFFFFFF);
    painter.SetFillColor(2);
    painter.PaintRect(rect);
    // Puts fill pattern 6 back, so that later fills through this painter do not come out in the
    // pattern set above.
    painter.SetFillPattern(6);
}

void VMenuChooser::Draw(VPainter& painter)
{
    painter.DrawThemeElement(9, 0, 0, 0, GetWidth(), GetHeight(), nullptr, nullptr);
    // Without a command just the background element is drawn, with neither picture nor sample.
    if (GetCommand() == nullptr)
        return;
    const VRect sample = SampleRect();
    if (fPicture == nullptr) {
        DrawSample(painter, sample);
        return;
    }
    fPicture->SetPosition(2, 2);
    painter.DrawIcon(*fPicture, IsCommandEnabled() ? 0 : 2);
    DrawSample(painter, sample);
    // Drawn after the sample, which covers the same rectangle and would otherwise paint over this
    // element.
    painter.DrawThemeElement(17, 0, sample.x, sample.y, sample.width, sample.height, nullptr, nullptr);
}

// ---- VColorChooser

void VColorChooser::DrawSample(VPainter& painter, const VRect& rect)
{
    const VValue* value = SampleValue();
    if (value == nullptr) {
        DrawMixedFill(painter, rect);
        return;
    }
    const auto v = uint32_t(value->GetLong());
    VArrayValue* choices = GetCommand()->GetChoices();
    const int32_t index = int32_t(v & 0xFFFFFF);
    // A value above 0xFFFFFF names an entry of the command's choices by its low 24 bits, counted
    // from 1: 0x01000003 shows the text of choice 3. If there is no such choice, the low 24 bits
    // are painted as a colour instead.
    if (v > 0xFFFFFF && choices != nullptr && index >= 1 && choices->GetCount() >= index) {
        VStr<255> text;
        choices->FormatInto(text, nullptr, index);
        DrawSampleText(painter, text, rect);
        return;
    }
    painter.SetFillRGBColor(v & 0xFFFFFF);
    painter.SetFillPattern(6);
    painter.PaintRect(rect);
}

bool VColorChooser::MouseDown(VClic&)
{
    // A press on a disabled chooser is still reported as handled, but opens nothing.
    if (GetCommand() == nullptr || !IsCommandEnabled())
        return true;
    // The menu is a local object, so the pop-up must be finished with it when PopUpBelow returns.
    VColorMenu menu(this, GetCommandId(), true);
    ReleasePainter();
    PopUpBelow(*this, menu);
    return true;
}

bool VColorChooser::Notify(VFrame* sender, int32_t code, intptr_t data)
{
    return ForwardMenuChoice(sender, code, data) || VControl::Notify(sender, code, data);
}

VFrame* VColorChooser::Clone(VFrame* newParent, intptr_t arg) const
{
    // The constructor sets just the command and the default size. CopyFrom then takes over the
    // rest from this chooser.
    auto* copy = new VColorChooser(newParent, GetCommandId());
    copy->CopyFrom(newParent, *this, arg);
    return copy;
}

// ---- VPatternChooser

bool VPatternChooser::Notify(VFrame* sender, int32_t code, intptr_t data)
{
    return ForwardMenuChoice(sender, code, data) || VControl::Notify(sender, code, data);
}

VPatternChooser::VPatternChooser(VFrame* parent, int32_t commandId) : VMenuChooser(parent, commandId)
{
    // Each chooser, a clone included, gets the pattern list itself and releases it in its
    // destructor, so there is nothing to hand over in CopyFrom.
    fPatterns = TbResourceGet("PAT#"_os, kFrameworkPatternListId);
}

VPatternChooser::VPatternChooser(
    VFrame* parent, VPainter* painter, VResourceFile* file, int16_t resourceId, int32_t commandId)
    : VMenuChooser(parent, painter, file, resourceId, commandId)
{
    fPatterns = TbResourceGet("PAT#"_os, kFrameworkPatternListId);
}

VPatternChooser::~VPatternChooser()
{
    if (fPatterns != nullptr)
        TbResourceRelease(fPatterns);
    fPatterns = nullptr;
}

int32_t VPatternChooser::CountPatterns() const
{
    if (fPatterns == nullptr || *fPatterns == nullptr || TbHandleGetSize(fPatterns) < 2)
        return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(*fPatterns);
    // The list is a 2-byte count followed by 8 bytes per pattern. The stored count is limited to
    // what the handle holds: 34 bytes hold 4 patterns, so a count of 10 becomes 4 and a negative
    // one becomes 0.
    const int32_t held = (TbHandleGetSize(fPatterns) - 2) / 8;
    return std::clamp<int32_t>(DescriptionWord(p), 0, held);
}

void VPatternChooser::DrawSample(VPainter& painter, const VRect& rect)
{
    const VValue* value = SampleValue();
    if (value == nullptr) {
        DrawMixedFill(painter, rect);
        return;
    }
    const int32_t v = value->GetLong();
    // Value 1 means no pattern and is shown as text, which is why the patterns themselves start at
    // value 2.
    if (v == 1) {
        VStr<255> text;
        text.FromResourceString(gApplicationResFile, kPatternNoneTextId, nullptr);
        DrawSampleText(painter, text, rect);
        return;
    }
    // Pattern v - 1 of the list; outside the list the sample is the mixed fill.
    if (v < 2 || v - 1 > CountPatterns()) {
        DrawMixedFill(painter, rect);
        return;
    }
    // Value 2 is the first pattern, at byte 2 just past the count, and value 5 is the fourth, at 2
    // + 8 * 3 = 26. The range check above also guarantees that fPatterns can be read here.
    const auto* rows = reinterpret_cast<const uint8_t*>(*fPatterns) + 2 + 8 * (v - 2);
    painter.SetBackColor(0);
    painter.SetLineColor(10);
    painter.SetLineSize(1);
    painter.FrameRect(rect);
    painter.SetFillColor(10);
    painter.SetFillPatternBits(rows);
    painter.PaintRect(rect);
    painter.SetFillPattern(6);
}

bool VPatternChooser::MouseDown(VClic&)
{
    if (GetCommand() == nullptr || !IsCommandEnabled())
        return true;
    VPatternMenu menu(this, GetCommandId());
    ReleasePainter();
    PopUpBelow(*this, menu);
    return true;
}

VFrame* VPatternChooser::Clone(VFrame* newParent, intptr_t arg) const
{
    auto* copy = new VPatternChooser(newParent, GetCommandId());
    copy->CopyFrom(newParent, *this, arg);
    return copy;
}

// ---- VLineWidthChooser

VLineWidthChooser::VLineWidthChooser(VFrame* parent, int32_t commandId) : VMenuChooser(parent, commandId)
{
    // Without a file there is no menu, and MouseDown opens nothing until CopyFrom supplies one.
    LoadMenu(nullptr);
}

VLineWidthChooser::VLineWidthChooser(
    VFrame* parent, VPainter* painter, VResourceFile* file, int16_t resourceId, int32_t commandId)
    : VMenuChooser(parent, painter, file, resourceId, commandId)
{
    LoadMenu(file);
}

VLineWidthChooser::~VLineWidthChooser()
{
    if (fOwnsMenu)
        delete fMenu;
    fMenu = nullptr;
}

// Loads the menu when there is a file and a menu id, gives the command a starting value, and looks
// up the text to show for a width of 0.
void VLineWidthChooser::LoadMenu(VResourceFile* file)
{
    if (file != nullptr && GetMenuId() != 0) {
        fMenu = new VMenu(this, 0);
        // A menu that cannot be loaded is reset to null, which the other methods test for.
        if (!fMenu->LoadFromResource(*file, GetMenuId())) {
            delete fMenu;
            fMenu = nullptr;
        }
    }
    // A command without a value starts with a width of 1. A value that is already there is left
    // alone.
    if (VCommand* c = GetCommand(); c != nullptr && (c->GetValue() == nullptr || c->IsValueNull()))
        c->SetLong(this, 1, false);
    if (fMenu != nullptr)
        for (int32_t i = 1; i <= fMenu->CountItems(); ++i)
            if (VMenuItem* item = fMenu->GetItem(i); item != nullptr && item->GetData() == 0) {
                // The first item whose data is 0 supplies the text that DrawSample shows for any
                // width below 1.
                item->GetTitle(fZeroText);
                break;
            }
}

void VLineWidthChooser::DrawSample(VPainter& painter, const VRect& rect)
{
    const VValue* value = SampleValue();
    if (value == nullptr) {
        DrawMixedFill(painter, rect);
        return;
    }
    const int32_t v = value->GetLong();
    if (v < 1) {
        DrawSampleText(painter, fZeroText, rect);
        return;
    }
    // Cut to the chooser's height less 2: a sample 10 pixels high takes a width of 8.
    const int32_t pen = std::max(std::min(v, GetHeight() - 2), 1);
    painter.SetLineSize(pen);
    painter.SetLineColor(10);
    // The line runs along the middle of the sample, and its right end is the last pixel inside.
    // For a sample at (3, 3) of 14 by 14 it goes from (3, 10) to (16, 10).
    const int32_t y = rect.y + rect.height / 2;
    painter.DrawLine(rect.x, y, rect.x + rect.width - 1, y);
    // The pen goes back to 1 so that a wide line does not affect what is drawn next with this
    // painter.
    painter.SetLineSize(1);
}

bool VLineWidthChooser::MouseDown(VClic&)
{
    VCommand* menuCommand = fMenu != nullptr ? fMenu->GetCommand() : nullptr;
    if (GetCommand() == nullptr || !IsCommandEnabled() || menuCommand == nullptr)
        return true;
    // The chooser's command holds a width, while the menu's command holds an item number counted
    // from 1. If the width is 4 and the third item's data is 4, the menu's command is set to 3
    // before the menu opens. If no item matches, it keeps its previous value.
    const int32_t width = GetCommand()->GetValue() != nullptr ? GetCommand()->GetLong() : 0;
    for (int32_t i = 1; i <= fMenu->CountItems(); ++i)
        if (VMenuItem* item = fMenu->GetItem(i); item != nullptr && item->GetData() == width) {
            menuCommand->SetLong(this, i, false);
            break;
        }
    ReleasePainter();
    PopUpBelow(*this, *fMenu);
    return true;
}

bool VLineWidthChooser::Notify(VFrame* sender, int32_t code, intptr_t data)
{
    // A choice of the menu comes with no sender and the menu's command.
    VCommand* menuCommand = fMenu != nullptr ? fMenu->GetCommand() : nullptr;
    // This request is tested before the widths, so it goes to the parent as a notice and is never
    // stored as a width.
    if (sender == nullptr && menuCommand != nullptr && code == menuCommand->GetId() && data == kAskLineWidthData)
        return NotifyParent(this, kAskLineWidthNotice, 0);
    // For a choice of this menu `data` is the line width itself. Values above 99 are not taken as
    // widths and go on to VControl::Notify.
    if (sender == nullptr && menuCommand != nullptr && code == menuCommand->GetId() && data <= 99 && GetCommand()) {
        // The new width is stored before the redraw and before the parent is told, so both see the
        // current value.
        GetCommand()->SetLong(this, int32_t(data), true);
        if (IsShown())
            Invalidate(kInvalImmediate);
        return NotifyParent(this, GetCommandId(), 0);
    }
    return VControl::Notify(sender, code, data);
}

VFrame* VLineWidthChooser::Clone(VFrame* newParent, intptr_t arg) const
{
    auto* copy = new VLineWidthChooser(newParent, GetCommandId());
    copy->CopyFrom(newParent, *this, arg);
    return copy;
}

void VLineWidthChooser::CopyFrom(VFrame* newParent, const VFrame& source, intptr_t arg)
{
    VMenuChooser::CopyFrom(newParent, source, arg);
    if (const auto* s = dynamic_cast<const VLineWidthChooser*>(&source)) {
        // A menu this chooser owns is deleted before its pointer is replaced. The menu taken from
        // the source is only borrowed, so its owner has to outlive this copy, while the text for
        // width 0 is copied.
        if (fOwnsMenu)
            delete fMenu;
        fMenu = s->fMenu;
        fOwnsMenu = false;
        fZeroText.FromString(s->fZeroText);
    }
}
