// Measures of a bar. The grip counts 10 when shown and is skipped when hidden; spaces
// at the start of a run take no room. Horizontal: width 4 + the items (a space 8),
// height the tallest item + 4 (16 when the tallest is under 12). Vertical: height
// 4 + the items, width the widest + 4 (at least 24). Wrapped for a width w: rows from
// x 2 (14 with the grip); an item whose right end + 4 would pass w starts a row; rows
// 2 apart; spaces 8 x 22; the rows' total + 4, at least 24.
#include "framework/windows/VToolBar.h"

#include "framework/core/VTask.h"
#include "framework/files/VResourceFile.h"
#include "framework/graphics/VPainter.h"
#include "framework/windows/VButtons.h"
#include "framework/windows/VCommand.h"
#include "framework/windows/VDescription.h"
#include "framework/windows/VDockView.h"
#include "framework/windows/VDropDown.h"
#include "framework/windows/VEditBox.h"
#include "framework/windows/VMenuChooser.h"
#include "framework/windows/VProgress.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Used for both x and y to park a floating bar's grip and spaces that get no place; they stay
// children of the bar.
constexpr int32_t kHidden = 1000;

bool IsSpace(const VFrame* f) { return f != nullptr && f->GetKind() == "XSPC"_os; }

// Writes the high byte first whatever the host's byte order: 300 becomes 00 00 01 2C.
void PutBigLong(uint8_t* p, int32_t v)
{
    p[0] = uint8_t(uint32_t(v) >> 24);
    p[1] = uint8_t(uint32_t(v) >> 16);
    p[2] = uint8_t(uint32_t(v) >> 8);
    p[3] = uint8_t(v);
}

// One row of a wrapped layout: its items and height.
struct Row {
    std::vector<VFrame*> items;
    int32_t right = 0; // right end of the last item
    int32_t height = 0;
};

// Items wrapped for a width: an item whose right end + slack passes the width starts
// a new row (unless the row is empty); a space never begins a row.
std::vector<Row> WrapRows(const std::vector<VFrame*>& items, int32_t width, int32_t startX, int32_t slack)
{
    // Starting with one row keeps rows.back() valid, also for an empty list of items.
    std::vector<Row> rows(1);
    int32_t x = startX;
    for (VFrame* f : items) {
        const bool space = IsSpace(f);
        const int32_t w = space ? 8 : f->GetWidth();
        const int32_t h = space ? 0 : f->GetHeight();
        if (space && rows.back().items.empty())
            continue;
        // With width 60, start 2 and slack 4, a first item 30 wide ends at 32; a second one would
        // need 32 + 30 + 4 = 66 and wraps. An item wider than the limit still gets a row of its
        // own.
        if (!rows.back().items.empty() && x + w + slack > width) {
            // A space that doesn't fit is dropped and acts as the line break. The new row is
            // empty, so further spaces are skipped by the test above.
            if (space) {
                rows.push_back(Row());
                x = startX;
                continue;
            }
            rows.push_back(Row());
            x = startX;
        }
        rows.back().items.push_back(f);
        x += w;
        rows.back().right = x;
        rows.back().height = std::max(rows.back().height, space ? 0 : h);
    }
    // A dropped space at the very end has opened a row that nothing followed.
    if (rows.back().items.empty() && rows.size() > 1)
        rows.pop_back();
    for (Row& r : rows)
        if (r.height == 0)
            r.height = 22;
    return rows;
}

} // namespace

// The header is 44 or 108 bytes with the item count in its last word, then 6 bytes an item; three
// items in an 'XBAR' need 44 + 18 = 62 bytes. On false, some fields of out may already be filled,
// so callers must not use it.
bool ReadToolBarResource(VResourceFile* file, int16_t id, bool menuBar, ToolBarResource& out)
{
    const size_t head = menuBar ? 108 : 44;
    const std::vector<uint8_t> d = ReadControlDescription(file, menuBar ? "XMBA"_os : "XBAR"_os, id, head);
    if (d.empty())
        return false;
    const size_t countAt = head - 2;
    const int32_t n = uint16_t(DescriptionWord(&d[countAt]));
    if (d.size() < head + size_t(n) * 6)
        return false;
    // A title is a length byte and up to 31 characters in a 32-byte slot. The length byte is
    // copied too, which is why callers test for a size above 1 to find a title that isn't empty.
    auto title = [&](size_t at, std::vector<uint8_t>& t) {
        if (d[at] > 31)
            return false;
        t.assign(d.begin() + long(at), d.begin() + long(at) + 1 + d[at]);
        return true;
    };
    if (!title(10, out.title))
        return false;
    if (menuBar && (!title(42, out.title2) || !title(74, out.title3)))
        return false;
    out.side = d[0];
    if (out.side > kSideBottom)
        return false;
    out.flags = d[1];
    out.x = DescriptionLong(&d[2]);
    out.y = DescriptionLong(&d[6]);
    out.items.clear();
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* p = &d[head + size_t(i) * 6];
        out.items.emplace_back(OSType(uint32_t(DescriptionLong(p))), DescriptionWord(p + 4));
    }
    return true;
}

// ---- VSpace

VSpace::VSpace(VFrame* parent, bool separator) : VFrame(parent, VRect(0, 0, 8, 8)), fSeparator(separator) { }

void VSpace::Draw(VPainter& painter)
{
    if (fSeparator)
        painter.DrawThemeElement(15, 0, 0, 0, GetWidth(), GetHeight(), nullptr, nullptr);
}

// The constructor makes every space 8 by 8, so the place and size an arrangement gave this one are
// carried over separately.
VFrame* VSpace::Clone(VFrame* newParent, intptr_t) const
{
    auto* copy = new VSpace(newParent, fSeparator);
    copy->SetPositionAndSize(GetX(), GetY(), GetWidth(), GetHeight(), kInvalNone);
    return copy;
}

// ---- VToolBar

VToolBar::VToolBar(VFrame* parent) : VView(parent, VRect(0, 0, 0, 0)) { fOwnerTask = EngineCurrentProcess(); }

VToolBar::VToolBar(VDockView* dock, VPainter* painter, VResourceFile* file, int16_t id)
    : VView(dock, VRect(0, 0, 0, 0)), fNumber(id), fDock(dock)
{
    fOwnerTask = EngineCurrentProcess();
    ToolBarResource r;
    if (!ReadToolBarResource(file, id, false, r))
        return; // empty and undocked
    // Set before BuildFromResource, because that ends by docking the bar and SetSize takes the
    // width from this flag.
    fStretch = (r.flags & 0x10) != 0;
    BuildFromResource(painter, file, r);
}

// Docking comes last: the dock then receives a bar that has its side, grip setting and items, from
// which its size is computed.
void VToolBar::BuildFromResource(VPainter* painter, VResourceFile* file, const ToolBarResource& r)
{
    fResourceRead = true;
    fSide = r.side;
    fGripShown = (r.flags & 0x20) != 0;
    fFlagSix = (r.flags & 0x40) != 0;
    fShownSetting = (r.flags & 0x80) != 0;
    VStr<255> title;
    if (r.title.size() > 1)
        ReadResourceTextReference(file, r.title.data(), title);
    SetText(title);
    CreateItems(painter, file, r.items);
    StorePosition(r.x, r.y);
    StoreShown(fShownSetting);
    if (fDock != nullptr)
        fDock->Dock(this, r.side, r.x, r.y, false);
}

VToolBar::VToolBar(VFrame* parent, VPainter* painter, const VToolBar& source, int32_t ownerTask)
    : VView(parent, VRect(0, 0, 0, 0))
{
    fOwnerTask = ownerTask;
    CopySettings(source, painter);
}

// The dock, the floating window and a pending message are not carried over. Items() leaves out the
// grip and system button, so the grip is made anew by PlaceGrip and the rest are cloned in order.
void VToolBar::CopySettings(const VToolBar& source, VPainter*)
{
    // Keeps AddChild and ArrangeItems from laying out a half-filled bar; one arrangement follows
    // at the end.
    fBuilding = 1;
    fNumber = source.fNumber;
    fSide = source.fSide;
    fShownSetting = source.fShownSetting;
    fCustomisable = source.fCustomisable;
    fFlagSix = source.fFlagSix;
    fStretch = source.fStretch;
    fPreviousSide = source.fPreviousSide;
    fDockedX = source.fDockedX;
    fDockedY = source.fDockedY;
    fOwnerTask = source.fOwnerTask;
    fGripShown = source.fGripShown;
    if (VString* t = source.GetText())
        SetText(*t);
    PlaceGrip();
    for (VFrame* item : source.Items())
        item->Clone(this, 0);
    fBuilding = 0;
    ArrangeItems();
}

VToolBar::~VToolBar()
{
    // The pointer is cleared and the window told to forget the bar before the delete, so that
    // calls arriving meanwhile, such as IsShown, don't go to a window being destroyed.
    if (fFloatingWindow != nullptr) {
        VToolBarWindow* w = fFloatingWindow;
        fFloatingWindow = nullptr;
        w->ForgetSource();
        delete w;
    }
    if (fDock != nullptr) {
        if (!fDock->IsClosing())
            fDock->Undock(this, false);
        fDock->ForgetBar(this);
    }
    // Done here, while virtual calls on the bar still reach VToolBar; in the base destructor they
    // no longer would.
    DeleteChildren();
}

void VToolBar::Close()
{
    if (fFloatingWindow != nullptr) {
        VToolBarWindow* w = fFloatingWindow;
        fFloatingWindow = nullptr;
        w->ForgetSource();
        delete w;
    }
    VView::Close();
}

// Makes the grip on first use and fits it to the current side and size: a strip 8 wide at the left
// of a horizontal bar, 8 high at the top of a vertical one. Its length follows the bar, so
// ArrangeItems calls this again after a resize.
void VToolBar::PlaceGrip()
{
    if (fGrip == nullptr) {
        // A marker for the time the grip is being constructed. If that enters AddChild, the marker
        // tells it not to arrange; arranging would call PlaceGrip, which would use the marker as a
        // real object.
        fGrip = reinterpret_cast<VDragArea*>(intptr_t(-1));
        fGrip = new VDragArea(this);
    }
    if (fSide == kSideFloating)
        fGrip->SetPositionAndSize(kHidden, kHidden, 8, 8, kInvalNone);
    else if (IsHorizontalSide(fSide))
        fGrip->SetPositionAndSize(2, 2, 8, std::max(GetHeight() - 4, 8), kInvalNone);
    else
        fGrip->SetPositionAndSize(2, 2, std::max(GetWidth() - 4, 8), 8, kInvalNone);
    fGrip->SetShown(fGripShown && fSide != kSideFloating);
}

// Moves no items and leaves the bar's size alone. The measures count the change at once, so a
// SetSize is needed to bring the layout in line.
void VToolBar::SetGripShown(bool on)
{
    fGripShown = on;
    if (fGrip != nullptr)
        PlaceGrip();
}

// An 'XGRP' entry creates nothing: it gives its id as group command to the buttons after it, which
// are also linked to each other in both directions. An entry of another kind, even a space, ends
// the run. The new controls take the bar as parent, and their pointers aren't kept here.
void VToolBar::CreateItems(VPainter* painter, VResourceFile* file, const std::vector<std::pair<OSType, int16_t>>& items)
{
    fBuilding = 1;
    PlaceGrip();
    VPushButton* previous = nullptr;
    int16_t group = 0;
    bool grouping = false;
    for (const auto& [kind, id] : items) {
        VFrame* made = nullptr;
        switch (kind) {
        case "XGRP"_os:
            // An 'XGRP' that directly continues a run changes the command for later buttons but
            // leaves them linked to the earlier ones.
            if (!grouping)
                previous = nullptr;
            grouping = true;
            group = id;
            continue;
        case "XBUT"_os: {
            auto* b = new VPushButton(this, painter, file, id, 0);
            b->SetDisplayMode(1);
            if (grouping) {
                b->SetGroupCommand(group);
                b->SetPreviousInGroup(previous);
                if (previous != nullptr)
                    previous->SetNextInGroup(b);
                previous = b;
            }
            continue;
        }
        case "XCCH"_os: made = new VColorChooser(this, painter, file, id, 0); break;
        case "XCHK"_os: made = new VCheckBox(this, painter, file, id, 0); break;
        case "XDRP"_os: made = new VTextDropDown(this, painter, file, id, 0); break;
        case "XEDT"_os: made = new VEditBox(this, painter, file, id, 0); break;
        case "XICO"_os: made = new VIconControl(this, painter, file, id, 0); break;
        case "XKLI"_os: made = new VKeyListener(this, painter, file, id, 0); break;
        case "XLCH"_os: made = new VLineWidthChooser(this, painter, file, id, 0); break;
        case "XMBU"_os: made = new VMenuButton(this, painter, file, id, 0); break;
        case "XPCH"_os: made = new VPatternChooser(this, painter, file, id, 0); break;
        case "XSPC"_os: made = new VSpace(this, true); break;
        case "XTSP"_os: made = new VSpace(this, false); break;
        case "XTXT"_os: made = new VTextBox(this, painter, file, id, 0); break;
        default:
            // Kinds not listed above are offered to the dock; a bar without one skips them.
            if (fDock != nullptr)
                made = fDock->CreateCustomItem(this, painter, file, kind, id);
            break;
        }
        (void)made;
        grouping = false;
        previous = nullptr;
    }
    fBuilding = 0;
}

// Returns a new list in child order, so a caller may add or remove children while going through
// it. Measuring, arranging and copying all start from here.
std::vector<VFrame*> VToolBar::Items() const
{
    std::vector<VFrame*> out;
    for (VFrame* f : Children())
        if (f != reinterpret_cast<const VFrame*>(fGrip) && !IsSystemButton(f))
            out.push_back(f);
    return out;
}

// With the grip, a leading space, a button of 20, a space and a button of 30 this gives 4 + 10 +
// 20 + 8 + 30 = 72. ArrangeItems must step the same way: it starts at x 12, ends at 70 and leaves
// 2 on the right.
int32_t VToolBar::HorizontalWidth() const
{
    int32_t w = 4 + (fGripShown ? 10 : 0);
    bool started = false;
    for (VFrame* f : Items()) {
        if (IsSpace(f)) {
            if (started)
                w += 8;
            continue;
        }
        started = true;
        w += f->GetWidth();
    }
    return w;
}

int32_t VToolBar::HorizontalHeight() const
{
    int32_t tallest = 0;
    for (VFrame* f : Items())
        if (!IsSpace(f))
            tallest = std::max(tallest, f->GetHeight());
    return tallest < 12 ? 16 : tallest + 4;
}

int32_t VToolBar::VerticalHeight() const
{
    int32_t h = 4 + (fGripShown ? 10 : 0);
    bool started = false;
    for (VFrame* f : Items()) {
        if (IsSpace(f)) {
            if (started)
                h += 8;
            continue;
        }
        started = true;
        h += f->GetHeight();
    }
    return h;
}

int32_t VToolBar::VerticalWidth() const
{
    int32_t widest = 0;
    for (VFrame* f : Items())
        if (!IsSpace(f))
            widest = std::max(widest, f->GetWidth());
    return std::max(widest + 4, 24);
}

// Rows of 22 and 30 give 22 + 30 + 2 + 4 = 58. WrapRows returns at least one row, so the gap count
// can't go below zero.
int32_t VToolBar::WrappedHeight(int32_t width, bool withGrip) const
{
    const std::vector<Row> rows = WrapRows(Items(), width, withGrip && fGripShown ? 14 : 2, 4);
    int32_t total = 0;
    for (const Row& r : rows)
        total += r.height;
    total += 2 * int32_t(rows.size() - 1);
    return std::max(total + 4, 24);
}

// Tries ever narrower limits and keeps the shape whose width to height ratio is nearest 1.33. For
// four 30 by 22 buttons, limit 119 gives rows of three and one, 96 by 50 (1.92); limit 94 gives
// two and two, 66 by 50 (1.32), which wins over the single column of 34 by 98 (0.35).
void VToolBar::FloatingShape(int32_t* width, int32_t* height) const
{
    const int32_t vertical = VerticalWidth();
    if (IsMenuToolBar()) {
        *width = vertical;
        *height = WrappedHeight(vertical, false);
        return;
    }
    const int32_t oneRow = HorizontalWidth() - (fGripShown ? 10 : 0);
    int32_t current = oneRow;
    int32_t bestW = oneRow, bestH = WrappedHeight(oneRow, false);
    double best = double(bestW) / bestH;
    for (int32_t limit = oneRow - 5; limit >= 1; limit -= 5) {
        int32_t widest = 0;
        for (const Row& r : WrapRows(Items(), limit, 2, 4))
            widest = std::max(widest, r.right + 4);
        widest = std::max(widest, vertical);
        // Many limits wrap the same way; only a layout narrower than the last one tried is worth
        // measuring.
        if (widest >= current)
            continue;
        current = widest;
        const int32_t h = WrappedHeight(widest, false);
        const double ratio = double(widest) / h;
        if (std::fabs(ratio - 1.33) < std::fabs(best - 1.33)) {
            best = ratio;
            bestW = widest;
            bestH = h;
        }
    }
    *width = bestW;
    *height = bestH;
}

// SaveSettings and HandleFloatingNotify use the previous side of a floating bar, so setting
// kSideFloating twice in a row would lose the side it goes back to.
void VToolBar::SetSide(uint8_t side)
{
    fPreviousSide = fSide;
    fSide = side;
    if (fGrip != nullptr)
        PlaceGrip();
}

// A stretched bar spans the dock's width, so while it lies horizontally in the dock its x is held
// at 0.
int32_t VToolBar::SetPosition(int32_t x, int32_t y, int16_t redraw)
{
    if (fStretch && IsHorizontalSide(fSide) && fDock != nullptr && GetParent() == fDock)
        x = 0;
    return VView::SetPosition(x, y, redraw);
}

// Docked bars ignore the size asked for and compute their own from the items. A floating bar takes
// the given size, or its best shape if either measure is 0. Without a parent nothing happens.
void VToolBar::SetSize(int32_t width, int32_t height, int16_t redraw)
{
    if (GetParent() == nullptr)
        return;
    if (fSide == kSideFloating) {
        if (width == 0 || height == 0)
            FloatingShape(&width, &height);
    } else if (IsHorizontalSide(fSide)) {
        width = fStretch && fDock != nullptr ? fDock->GetWidth() : HorizontalWidth();
        height = HorizontalHeight();
    } else {
        width = VerticalWidth();
        height = VerticalHeight();
    }
    if (IsMenuToolBar())
        width = std::max(width, VerticalWidth());
    if (width == GetWidth() && height == GetHeight()) {
        // An unchanged size doesn't mean unchanged items, so they are placed again.
        ArrangeItems();
        return;
    }
    // Resized without a redraw, so that the bar is invalidated once, after the items have moved.
    VView::SetSize(width, height, kInvalNone);
    ArrangeItems();
    if (redraw != kInvalNone)
        Invalidate(redraw);
}

void VToolBar::ArrangeItems()
{
    if (fBuilding != 0)
        return;
    if (fGrip != nullptr)
        PlaceGrip();
    const std::vector<VFrame*> items = Items();
    if (fSide == kSideFloating) {
        // Wraps for the width the window really has, which may differ from the shape FloatingShape
        // proposed.
        std::vector<Row> rows = WrapRows(items, GetWidth(), 2, 2);
        // WrapRows leaves out spaces at row breaks, so all of them are parked first and those that
        // kept a place are brought back below.
        for (VFrame* f : items)
            if (IsSpace(f))
                f->SetPosition(kHidden, kHidden, kInvalNone);
        int32_t y = 2;
        for (const Row& r : rows) {
            int32_t x = 2;
            for (VFrame* f : r.items) {
                if (IsSpace(f)) {
                    f->SetPositionAndSize(x, y, 8, r.height, kInvalNone);
                    x += 8;
                    continue;
                }
                // Centres the item in its row: 16 high in a row of 22 puts it 3 down.
                f->SetPosition(x, y + (r.height - f->GetHeight()) / 2, kInvalNone);
                x += f->GetWidth();
            }
            y += r.height + 2;
        }
        return;
    }
    int32_t tallest = 0, widest = 0;
    for (VFrame* f : items)
        if (!IsSpace(f)) {
            tallest = std::max(tallest, f->GetHeight());
            widest = std::max(widest, f->GetWidth());
        }
    bool started = false;
    if (IsHorizontalSide(fSide)) {
        int32_t x = 2 + (fGripShown ? 10 : 0);
        for (VFrame* f : items) {
            if (IsSpace(f)) {
                // A space before the first real item takes no room, just as in HorizontalWidth.
                if (!started) {
                    f->SetPosition(kHidden, kHidden, kInvalNone);
                    continue;
                }
                f->SetPositionAndSize(x, 2, 8, tallest, kInvalNone);
                x += 8;
                continue;
            }
            started = true;
            f->SetPosition(x, 2 + (tallest - f->GetHeight()) / 2, kInvalNone);
            x += f->GetWidth();
        }
    } else {
        const int32_t vertical = VerticalWidth();
        int32_t y = 2 + (fGripShown ? 10 : 0);
        for (VFrame* f : items) {
            if (IsSpace(f)) {
                if (!started) {
                    f->SetPosition(kHidden, kHidden, kInvalNone);
                    continue;
                }
                f->SetPositionAndSize(2, y, vertical - 4, 8, kInvalNone);
                y += 8;
                continue;
            }
            started = true;
            f->SetPosition(2, y, kInvalNone);
            y += f->GetHeight();
        }
        // Calls the base directly, because this class's SetSize would come back into ArrangeItems.
        if (GetWidth() != vertical)
            VView::SetSize(vertical, GetHeight(), kInvalNone);
    }
}

void VToolBar::Draw(VPainter& painter)
{
    painter.DrawThemeElement(0, 0, 0, 0, GetWidth(), GetHeight(), nullptr, nullptr);
    painter.DrawThemeElement(16, 0, 0, 0, GetWidth(), GetHeight(), nullptr, nullptr);
}

// While the bar floats, its window is shown or hidden in place of the frame; the setting is
// recorded in both cases for SaveSettings.
void VToolBar::SetShown(bool shown)
{
    fShownSetting = shown;
    if (fFloatingWindow != nullptr) {
        fFloatingWindow->SetShown(shown);
        return;
    }
    VView::SetShown(shown);
}

bool VToolBar::IsShown() const
{
    if (fFloatingWindow != nullptr)
        return fFloatingWindow->IsShown();
    return VView::IsShown();
}

// Rewrites the first ten bytes of the bar's own resource: side, flags, x and y. A bar with number
// 0 has no resource to write to. For a floating bar the docked side and place are stored, so that
// is where it is found when next read.
void VToolBar::SaveSettings(VResourceFile* file)
{
    if (file == nullptr || fNumber == 0)
        return;
    const ResType type = IsMenuToolBar() ? "XMBA"_os : "XBAR"_os;
    Handle h = file->GetResource(type, fNumber);
    if (h == nullptr)
        return;
    if (file->GetHandleSize(h) < 10 || *h == nullptr) {
        file->ReleaseResource(type, fNumber);
        return;
    }
    auto* p = reinterpret_cast<uint8_t*>(file->LockResource(h));
    const bool floating = fSide == kSideFloating;
    p[0] = floating ? fPreviousSide : fSide;
    // Bit 0x80 alone is replaced: flags 0x30 on a shown bar become 0xB0, and the grip and stretch
    // bits stay.
    p[1] = uint8_t((p[1] & 0x7F) | (fShownSetting ? 0x80 : 0));
    PutBigLong(p + 2, floating ? fDockedX : GetX());
    PutBigLong(p + 6, floating ? fDockedY : GetY());
    file->UnlockResource(h);
    file->WriteResource(h);
    file->ReleaseResource(type, fNumber);
}

// Builds the menu from an 'XMNU' resource: a 38-byte header ending in the count, then 48 bytes an
// item, with the title first and the code at 36. One title length over 31 and no menu appears. The
// chosen code goes through the bar's own Notify.
void VToolBar::ShowContextMenu(const VPoint& at)
{
    VResourceFile* file = gApplicationResFile;
    const int16_t id = fSide == kSideFloating ? kFloatingBarMenu : kDockedBarMenu;
    const std::vector<uint8_t> d = ReadControlDescription(file, "XMNU"_os, id, 38);
    if (d.empty())
        return;
    const int32_t n = DescriptionWord(&d[36]);
    if (n <= 0 || d.size() < 38 + size_t(n) * 48)
        return;
    std::vector<std::string> texts;
    std::vector<int32_t> codes;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* item = &d[38 + size_t(i) * 48];
        if (item[0] > 31)
            return;
        VStr<255> title;
        ReadResourceTextReference(file, item, title);
        char buffer[256];
        title.ToCString(buffer, sizeof buffer, kCharSetAnsi);
        texts.emplace_back(buffer);
        codes.push_back(DescriptionLong(item + 36));
    }
    const int32_t chosen = PopUpTextMenu(texts, at, 0);
    // The answer counts from 1. Nothing is sent for an item whose code is 0.
    if (chosen >= 1 && chosen <= n && codes[size_t(chosen - 1)] != 0)
        Notify(this, codes[size_t(chosen - 1)], 0);
}

bool VToolBar::RightMouseDown(VClic& click)
{
    if (!fCustomisable || !(fSide == kSideFloating || fGripShown))
        return false;
    ShowContextMenu(click);
    return true;
}

bool VToolBar::DispatchClick(VClic& click)
{
    if (VView::DispatchClick(click))
        return true;
    // Children have had their chance by now. A press with Control held counts as a right press;
    // the release must not, or the menu would open twice.
    if (!click.IsUp() && click.IsControl())
        return RightMouseDown(click);
    return false;
}

bool VToolBar::Notify(VFrame* sender, int32_t code, intptr_t data)
{
    if (code == kNotifyDragFromGrip) {
        if (!fGripShown || fDock == nullptr)
            return false;
        const auto* click = reinterpret_cast<const VClic*>(data);
        VPoint at = click != nullptr ? VPoint(click->x, click->y) : VPoint(0, 0);
        // The grip reports the press in its own coordinates, and DragBar gets them relative to the
        // bar: with the grip at 2, 2 a press at 3, 5 becomes 5, 7.
        if (sender != nullptr && sender != this) {
            at.x += sender->GetX();
            at.y += sender->GetY();
        }
        fDock->DragBar(this, at);
        return true;
    }
    if (code == kBarCodeHide && fSide != kSideFloating && fFloatingWindow == nullptr) {
        SetShown(false);
        if (fDock != nullptr) {
            fDock->LayoutBars();
            fDock->NotifyParent(fDock, kNotifyBarsChanged, 0);
        }
        return true;
    }
    if (fDock != nullptr)
        return fDock->Notify(sender, code, data);
    return VView::Notify(sender, code, data);
}

// Closing or hiding the floating window puts the bar back in the dock, hidden; kBarCodeDockBack
// puts it back shown. Either way it returns to its previous side and docked place. Other codes go
// on to the dock.
bool VToolBar::HandleFloatingNotify(VFrame* sender, int32_t code, intptr_t data)
{
    if (code == kBarCodeHide || code == kBarCodeDockBack || code == kNotifyWindowClosing) {
        if (fDock == nullptr)
            return false;
        // Kept in a local because the dock is still needed after Undock, which may change fDock.
        VDockView* dock = fDock;
        fDock->Undock(this, false);
        if (code == kBarCodeDockBack)
            fShownSetting = true;
        else
            fShownSetting = false;
        VView::SetShown(fShownSetting);
        dock->Dock(this, fPreviousSide, fDockedX, fDockedY, true);
        dock->NotifyParent(dock, kNotifyBarsChanged, 0);
        return true;
    }
    if (fDock != nullptr)
        return fDock->Notify(sender, code, data);
    return false;
}

// Brings a floating window's notification to the task that owns the bar. On the owner's task it is
// handled at once; otherwise it waits in fPending until the owner's Idle answers it. If yielding
// fails, waiting would never end, so it is handled right here.
bool VToolBar::DeliverFromFloatingWindow(VFrame* sender, int32_t code, intptr_t data)
{
    const int32_t current = EngineCurrentProcess();
    if (current == 0 || current == fOwnerTask)
        return HandleFloatingNotify(sender, code, data);
    // Another task: the owner's idle turn answers it while this one yields.
    while (fPending != nullptr)
        if (!EngineYield())
            return HandleFloatingNotify(sender, code, data);
    // The message lives on this stack, so the function may not return while fPending still points
    // to it.
    VMessage message(sender, code, int32_t(data), 0);
    fPending = &message;
    while (!message.IsAnswered()) {
        if (!EngineYield()) {
            fPending = nullptr;
            return HandleFloatingNotify(sender, code, data);
        }
    }
    return message.GetAnswer() != 0;
}

void VToolBar::Idle(int32_t)
{
    if (fPending == nullptr || fMessageDepth != 0)
        return;
    VMessage* message = fPending;
    // Handling can redock the bar and may come back into Idle; the depth keeps the same message
    // from being handled twice.
    ++fMessageDepth;
    VObject* sender;
    int32_t code, data;
    message->GetContent(sender, code, data);
    const bool handled = HandleFloatingNotify(dynamic_cast<VFrame*>(sender), code, data);
    --fMessageDepth;
    // The slot is freed before the answer, since once answered the sender may return and its
    // message be gone.
    fPending = nullptr;
    message->Answer(handled ? 1 : 0);
}

void VToolBar::IdleAll(int32_t arg)
{
    if (fBuilding != 0)
        return;
    // A hidden or floating bar still needs its own Idle, which answers waiting messages, but its
    // children get no idle time.
    if (!IsShownFlag() || IsHidden() || fFloatingWindow != nullptr)
        Idle(arg);
    else
        VView::IdleAll(arg);
}

VFrame* VToolBar::Clone(VFrame* newParent, intptr_t) const { return new VToolBar(newParent, nullptr, *this, fOwnerTask); }

// During building, and while the grip itself is being made, the frame is just added; later
// additions are arranged straight away. The bar's size doesn't change here.
void VToolBar::AddChild(VFrame* frame)
{
    VView::AddChild(frame);
    if (fBuilding == 0 && fGrip != nullptr && fGrip != reinterpret_cast<VDragArea*>(intptr_t(-1)))
        ArrangeItems();
}

// ---- VMenuToolBar

VMenuToolBar::VMenuToolBar(VDockView* dock, VPainter* painter, VResourceFile* file, int16_t id)
    : VToolBar(static_cast<VFrame*>(dock))
{
    // Built in this body and not by the base constructor that takes a resource: that one reads an
    // 'XBAR', and virtual calls made from it wouldn't reach the overrides of this class.
    fNumber = id;
    fDock = dock;
    ToolBarResource r;
    if (!ReadToolBarResource(file, id, true, r))
        return;
    fStretch = true;
    fSystemButtonWanted = (r.flags & 0x10) != 0;
    if (r.title2.size() > 1)
        ReadResourceTextReference(file, r.title2.data(), fTitle1);
    if (r.title3.size() > 1)
        ReadResourceTextReference(file, r.title3.data(), fTitle2);
    if (fSystemButtonWanted) {
        // The grip doesn't exist yet, so AddChild doesn't arrange the bar around this button.
        fSystemButton = new VPushButton(this, painter, gApplicationResFile, kSystemButton, 0);
        fSystemButton->SetLook(20);
    }
    BuildFromResource(painter, file, r);
}

VMenuToolBar::VMenuToolBar(VFrame* parent, VPainter* painter, const VMenuToolBar& source, int32_t ownerTask)
    : VToolBar(parent)
{
    (void)ownerTask;
    fTitle1.FromString(source.fTitle1);
    fTitle2.FromString(source.fTitle2);
    // The system button isn't among Items(), so the copy gets none.
    CopySettings(source, painter);
}

VMenuToolBar::~VMenuToolBar() = default;

VFrame* VMenuToolBar::Clone(VFrame* newParent, intptr_t) const
{
    return new VMenuToolBar(newParent, nullptr, *this, GetOwnerTask());
}

void VMenuToolBar::SaveSettings(VResourceFile* file) { VToolBar::SaveSettings(file); }

void VMenuToolBar::SetSize(int32_t width, int32_t height, int16_t redraw) { VToolBar::SetSize(width, height, redraw); }

// The button is placed after the base has run, since that may change the width of a vertical bar.
// In a bar 400 wide a button of 16 goes to x 380. It shows on horizontal sides only.
void VMenuToolBar::ArrangeItems()
{
    VToolBar::ArrangeItems();
    if (fSystemButton == nullptr)
        return;
    const bool horizontal = IsHorizontalSide(GetSide());
    fSystemButton->SetPosition(GetWidth() - 4 - fSystemButton->GetWidth(), 3, kInvalNone);
    fSystemButton->SetShown(horizontal);
}

bool VMenuToolBar::DispatchClick(VClic& click)
{
    if (click.IsControl() || click.IsUp())
        return VToolBar::DispatchClick(click);
    VFrame* hit = FindFrameAt(click);
    auto* button = dynamic_cast<VMenuButton*>(hit);
    if (button == nullptr)
        return VToolBar::DispatchClick(click);
    // A press on the button whose menu has just closed is swallowed, so that it doesn't open the
    // menu again; clearing the pointer lets the next press open it.
    if (button == fLastClosed) {
        fLastClosed = nullptr;
        return true;
    }
    // The button's own tracking pops its menu.
    VClic local(click);
    local.x -= button->GetX();
    local.y -= button->GetY();
    button->MouseDown(local);
    // Sent after MouseDown has returned, when the button's tracking is over.
    NotifyParent(this, kNotifyHoverFrame, 0);
    return true;
}
