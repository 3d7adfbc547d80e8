#include "forms/runtime/VFormObject_Subform.h"
#include "toolbox/System.h"

#include "engine/database/NamedSets.h"
#include "forms/entry/saisierec.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/InterfaceObjects.h"
#include "forms/runtime/SubformContext.h"
#include "forms/runtime/VFormContext.h"
#include "forms/runtime/VFormScroller.h"
#include "host/SystemColors.h"
#include "language/runtime/TableContexts.h"
#include "toolbox/Events.h"
#include "toolbox/Windows.h"

#include <algorithm>

using namespace formrec;

namespace {

constexpr int16_t kLoadEvent = 1, kUnloadEvent = 24, kGettingFocus = 15, kLosingFocus = 14;
constexpr int16_t kEditClear = 21, kEditSelectAll = 22;
constexpr int16_t kByTab = 2;

int16_t BarWidth() { return int16_t(gdi::GetSystemMetrics(gdi::SM_CXVSCROLL)); }

} // namespace

VFormObject_Subform::VFormObject_Subform(VFormContext* context, Handle record, int32_t page)
    : VFormObject(context, record, page)
{
}

VFormObject_Subform::~VFormObject_Subform()
{
    if (subform_) {
        if (subform_->highlightMode_ == 2)
            if (VUserSet* set = subform_->Highlighted())
                set->Clear();
        delete subform_;
        subform_ = nullptr;
    }
}

uint16_t VFormObject_Subform::Options() const
{
    return Size(record_) >= kSubformOptionsOffset + 2 ? uint16_t(Word(record_, kSubformOptionsOffset)) : uint16_t(0);
}

void VFormObject_Subform::SetOptions(uint16_t options)
{
    if (Size(record_) >= kSubformOptionsOffset + 2)
        SetWord(record_, kSubformOptionsOffset, int16_t(options));
}

bool VFormObject_Subform::InListRows() const { return context_ && context_->ListMode() && InDetailBand(); }

void VFormObject_Subform::SetEntryFlag(bool on)
{
    const uint16_t o = Options();
    SetOptions(on ? uint16_t(o | subformopt::kRecordsMayBeEntered) : uint16_t(o & ~subformopt::kRecordsMayBeEntered));
    if (subform_) {
        subform_->entryFlag_ = on;
        subform_->listEntryAllowed_ = on ? 1 : 0;
    }
}

int16_t VFormObject_Subform::VerticalBarAllowance() const
{
    return (Options() & subformopt::kVerticalBar) ? BarWidth() : int16_t(0);
}

int16_t VFormObject_Subform::HorizontalBarAllowance() const
{
    return (Options() & subformopt::kHorizontalBar) ? BarWidth() : int16_t(0);
}

TbRect VFormObject_Subform::GetBounds() const
{
    TbRect r = VFormObject::GetBounds();
    r.right = int16_t(std::min<int32_t>(INT16_MAX, r.right + VerticalBarAllowance()));
    r.bottom = int16_t(std::min<int32_t>(INT16_MAX, r.bottom + HorizontalBarAllowance()));
    return r;
}

int16_t VFormObject_Subform::ShownBars() const
{
    VFormScroller* s = subform_ ? subform_->GetScroller() : nullptr;
    if (!s)
        return 0;
    return int16_t((s->HorizontalBar() ? 1 : 0) | (s->VerticalBar() ? 2 : 0));
}

void VFormObject_Subform::NewScroller()
{
    const uint16_t o = Options();
    auto* scroller = new VFormScroller(subform_, (o & subformopt::kVerticalBar) != 0,
                                       (o & subformopt::kHorizontalBar) != 0, 0);
    subform_->SetScroller(scroller);
    // The context keeps its own reference.
    scroller->Release();
    scroller->UpdateHorizontalRange();
    scroller->UpdateVerticalRange();
}

void VFormObject_Subform::ShowScrollBar(int32_t horizontal, bool vertical, int32_t)
{
    const uint16_t o = Options();
    const bool hasH = (o & subformopt::kHorizontalBar) != 0, hasV = (o & subformopt::kVerticalBar) != 0;
    const bool wantH = horizontal != 0;
    if (wantH == hasH && vertical == hasV)
        return;
    uint16_t n = uint16_t(o & ~(subformopt::kHorizontalBar | subformopt::kVerticalBar));
    if (wantH)
        n |= subformopt::kHorizontalBar;
    if (vertical)
        n |= subformopt::kVerticalBar;
    InvalidateBounds(false);
    SetOptions(n);
    if (subform_ && subform_->GetScroller())
        NewScroller();
    SetNeedsRedraw(true);
    InvalidateBounds(false);
}

bool VFormObject_Subform::IsLineHighlighted(int32_t line) const
{
    if (!subform_ || !IsVisibleNow() || line < 0)
        return false;
    // Without a highlight of its own the subform shows the line being entered.
    if (subform_->highlightMode_ == 0)
        return line == subform_->enteredLine_;
    return subform_->IsHighlighted(line);
}

void VFormObject_Subform::ScrollToLine(int32_t line, bool always, int32_t)
{
    if (!subform_ || !IsVisibleNow())
        return;
    const int32_t n = line > 0 ? line - 1 : subform_->ActionLine();
    if (n < 0)
        return;
    if (always || n < subform_->FirstShown() || n >= subform_->FirstShown() + subform_->FullLineCount())
        subform_->ShowLine(n);
    InvalidateBounds(false);
}

void VFormObject_Subform::PlaceContext()
{
    const TbRect r = GetRectInWindow();
    subform_->SetWindowContentOrigin(r.left, r.top);
    subform_->SetWindowContentWidth(int16_t(std::max(0, r.right - r.left)));
    subform_->SetWindowContentHeight(int16_t(std::max(0, r.bottom - r.top)));
    subform_->UpdateExtent(true);
}

void VFormObject_Subform::EnsureContext()
{
    if (subform_ || InListRows())
        return;
    subform_ = CreateSubformContext(context_, record_);
    if (!subform_)
        return;
    PlaceContext();
    int32_t mode = Size(record_) >= kSubformSelectionModeOffset + 4 ? int32_t(Long(record_, kSubformSelectionModeOffset)) : 1;
    // Several highlighted records live in the related table's set; subrecords have none.
    if (mode == 2 && subform_->RelatedTable() == 0)
        mode = 1;
    subform_->highlightMode_ = int16_t(std::clamp<int32_t>(mode, 0, 2));
    if (Size(record_) >= kSubformOptionBytesOffset + 2) {
        subform_->optionBytes_[0] = Byte(record_, kSubformOptionBytesOffset);
        subform_->optionBytes_[1] = Byte(record_, kSubformOptionBytesOffset + 1);
    }
    const uint16_t o = Options();
    subform_->entryFlag_ = (o & subformopt::kRecordsMayBeEntered) != 0;
    subform_->listEntryAllowed_ = subform_->entryFlag_ ? 1 : 0;
    subform_->deleteAllowed_ = (o & subformopt::kRecordsMayBeDeleted) ? 1 : 0;
    subform_->parentEditable_ = !context_->IsPassive();
    NewScroller();
}

void VFormObject_Subform::Show(int32_t argument)
{
    EnsureContext();
    if (!subform_)
        return;
    NewScroller();
    subform_->InitPluginAreas(0);
    for (VFormObject* object : subform_->Objects())
        if (object && object->IsOnCurrentPage())
            object->DoShow(argument);
    subform_->RunEventMethods(kLoadEvent, false);
}

void VFormObject_Subform::Hide(int32_t argument)
{
    if (!subform_)
        return;
    subform_->RunEventMethods(kUnloadEvent, false);
    for (VFormObject* object : subform_->Objects())
        if (object && object->IsOnCurrentPage())
            object->DoHide(argument);
    subform_->DeinitPluginAreas(2);
    subform_->SetScroller(nullptr);
}

void VFormObject_Subform::VisibilityChanged(bool hidden, int32_t)
{
    if (VFormScroller* s = subform_ ? subform_->GetScroller() : nullptr)
        s->ShowBars(!hidden, false);
}

void VFormObject_Subform::Moved(const TbRect& oldRect, const TbRect& newRect)
{
    if (!subform_)
        return;
    PlaceContext();
    if (IsOnCurrentPage()) {
        for (VFormObject* object : subform_->Objects())
            if (object)
                object->UpdateBounds();
        if (VFormScroller* s = subform_->GetScroller())
            s->UpdateScrollBars();
    }
    (void)oldRect;
    (void)newRect;
}

void VFormObject_Subform::DrawWithPainter(VPainter*, int32_t argument)
{
    EnsureContext();
    if (!subform_ || IsHidden())
        return;
    if (argument != 0) {
        PlaceContext();
        subform_->DrawInside(GetRectInWindow());
    }
    const uint32_t frame = Size(record_) >= kSubformFrameOffset + 4 ? Long(record_, kSubformFrameOffset) : 0;
    if (frame != 0) {
        IObjDrawRequest io;
        io.kind = kIObjFrame;
        io.SetRect(GetRectInWindow());
        io.style = int32_t(frame);
        TbWindow* w = context_ ? context_->GetToolboxWindow() : nullptr;
        if (IsCurrentEntryObject() && w && w == TbWindowGetFront())
            io.stateBits |= kIObjStateFocus;
        DrawIObj(io, nullptr);
    }
    if (VFormScroller* s = subform_->GetScroller())
        s->DrawBars();
}

bool VFormObject_Subform::HitTest(TbPoint point, int32_t row) const
{
    if (VFormObject::HitTest(point, row))
        return true;
    VFormScroller* s = subform_ ? subform_->GetScroller() : nullptr;
    return s && s->HitTest(point);
}

bool VFormObject_Subform::MouseDownAt(const TbEventRecord& event, TbPoint local)
{
    if (!subform_)
        return false;
    if (VFormScroller* s = subform_->GetScroller(); s && s->HitTest(local))
        return s->HandleMouseDown(event);
    if (!IsCurrentEntryObject())
        DoBeginEntry(1);
    const int32_t line = subform_->LineAtPoint(local);
    if (line < 0)
        return true;
    // The second press on a line within the double-click time opens its record.
    if (line == subform_->lastClickLine_ && event.when - subform_->lastClickWhen_ <= TbDoubleClickTime() &&
        !(event.modifiers & (kModifierShift | kModifierCommand))) {
        subform_->lastClickLine_ = -1;
        subform_->OpenLineRecord(line);
        InvalidateBounds(false);
        return true;
    }
    subform_->lastClickLine_ = line;
    subform_->lastClickWhen_ = event.when;
    if (subform_->highlightMode_ == 2 && (event.modifiers & kModifierShift))
        subform_->ExtendHighlightTo(line);
    else if (subform_->highlightMode_ != 0)
        subform_->HighlightOnly(line);
    subform_->currentLine_ = line;
    InvalidateBounds(false);
    return true;
}

bool VFormObject_Subform::EditCommand(int16_t action)
{
    if (!subform_)
        return false;
    if (action == kEditSelectAll) {
        if (subform_->highlightMode_ == 2)
            for (int32_t line = 0; line < subform_->LineCount(); ++line)
                if (!subform_->IsHighlighted(line))
                    subform_->ToggleHighlight(line);
        InvalidateBounds(false);
        return true;
    }
    if (action == kEditClear && (Options() & subformopt::kRecordsMayBeDeleted) && subform_->HighlightCount() > 0) {
        VDBTableContext* table = subform_->TableContext();
        for (int32_t line = subform_->LineCount() - 1; table && line >= 0; --line)
            if (subform_->IsHighlighted(line))
                table->DeleteRecordAt(line, false);
        if (VUserSet* set = subform_->Highlighted())
            set->Clear();
        InvalidateBounds(false);
        return true;
    }
    return false;
}

void VFormObject_Subform::Activate(bool active, bool forced)
{
    if (!subform_)
        return;
    for (VFormObject* object : subform_->Objects())
        if (object && object->IsVisibleNow())
            object->Activate(active, forced);
    if (IsCurrentEntryObject())
        InvalidateBounds(false);
    if (VFormScroller* s = subform_->GetScroller(); s && (active || forced))
        s->ActivateBars(active);
}

bool VFormObject_Subform::Validate(int16_t)
{
    if (subform_ && subform_->enteredLine_ >= 0)
        subform_->EndListEntry(true);
    return true;
}

void VFormObject_Subform::Idle()
{
    if (!subform_)
        return;
    for (VFormObject* object : subform_->Objects())
        if (object)
            object->Idle();
}

void VFormObject_Subform::MouseWheel(int16_t delta)
{
    if (VFormScroller* s = subform_ ? subform_->GetScroller() : nullptr)
        s->HandleWheel(delta, false);
    else if (subform_)
        subform_->ScrollByWheel(delta);
}

int16_t VFormObject_Subform::KeyPress(const TbEventRecord& event)
{
    if (!subform_)
        return 0;
    const int32_t count = subform_->LineCount();
    const int16_t key = int16_t(event.message & 0xFF);
    int32_t line = subform_->currentLine_;
    if (key == 0x1E && count > 0)
        line = line <= 0 ? 0 : line - 1;
    else if (key == 0x1F && count > 0)
        line = line < 0 ? 0 : std::min(count - 1, line + 1);
    else
        return 0;
    subform_->HighlightOnly(line);
    subform_->currentLine_ = line;
    subform_->ShowLine(line);
    InvalidateBounds(false);
    return 0;
}

void VFormObject_Subform::BeginEntry(int16_t how)
{
    if (!subform_)
        return;
    if (subform_->HighlightCount() > 0)
        InvalidateBounds(false);
    SendEntryEvent(kGettingFocus);
    if (how == kByTab && subform_->entryFlag_ && subform_->LineCount() > 0) {
        const int32_t line = subform_->currentLine_ >= 0 ? subform_->currentLine_ : 0;
        subform_->currentLine_ = line;
        // The first object that takes entry in the lines: the line's record enters.
        for (VFormObject* object : subform_->Objects())
            if (object && object->IsOnCurrentPage() && object->AcceptsEntry(kByTab, 1)) {
                subform_->enteredLine_ = line;
                subform_->enteredTable_ = subform_->TableNumber();
                subform_->HighlightOnly(line);
                if (VDBTableContext* table = subform_->TableContext())
                    table->LoadRecordAt(line, 1, 1);
                break;
            }
    }
}

bool VFormObject_Subform::EndEntry(bool runEvent)
{
    if (!subform_)
        return true;
    const bool saved = subform_->enteredLine_ < 0 || subform_->EndListEntry(true);
    subform_->enteredLine_ = -1;
    if (saved && subform_->HighlightCount() > 0)
        InvalidateBounds(false);
    if (runEvent)
        SendEntryEvent(kLosingFocus);
    return true;
}

void VFormObject_Subform::PrepareForRecord(bool)
{
    EnsureContext();
    if (!subform_)
        return;
    subform_->ReloadForParent();
    subform_->UpdateExtent(true);
    if (VFormScroller* s = subform_->GetScroller())
        s->UpdateVerticalRange();
    InvalidateBounds(false);
}

bool VFormObject_Subform::CanTabInto(int16_t) const { return (Options() & subformopt::kTakesTab) != 0; }

bool VFormObject_Subform::Refresh(bool)
{
    if (subform_)
        subform_->RefreshObjects();
    return false;
}

void RegisterSubformObjectClass()
{
    RegisterFormObjectClass(kKindSubform, -1, [](VFormContext* c, Handle r, int32_t p) -> VFormObject* {
        return new VFormObject_Subform(c, r, p);
    });
}
