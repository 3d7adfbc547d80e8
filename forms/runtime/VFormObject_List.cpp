// Hierarchical list objects.
#include "forms/runtime/VFormObject_List.h"

#include "forms/entry/DragFrames.h"
#include "forms/entry/EventEnabling.h"
#include "forms/entry/ValueChecks.h"
#include "forms/entry/saisierec.h"
#include "forms/lists/ListContext.h"
#include "forms/lists/ListEngine.h"
#include "forms/lists/ListLines.h"
#include "forms/lists/ListReferences.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/InterfaceObjects.h"
#include "forms/runtime/VFormContext.h"
#include "forms/services/EntryServices.h"
#include "toolbox/Controls.h"
#include "toolbox/Events.h"
#include "toolbox/Ports.h"
#include "toolbox/TextEdit.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstring>
#include <map>

using namespace formrec;

namespace {

constexpr uint8_t kActionGoToPage = 15;
constexpr int16_t kEventExpanded = 44, kEventCollapsed = 43, kEventTextChanged = 20;
constexpr int16_t kEventClicked = 4, kEventDoubleClicked = 13;

// The list last bound to each object record by its value.
std::map<Handle, ListContext*>& BoundLists()
{
    static std::map<Handle, ListContext*> lists;
    return lists;
}

void* BindListToObject(Handle record, int32_t reference)
{
    ListContext* list = ListOfReference(reference);
    auto* control = dynamic_cast<VFormObject_Control*>(RuntimeObjectOf(record));
    const auto it = BoundLists().find(record);
    ListContext* former = it != BoundLists().end() ? it->second : nullptr;
    if (former && former != list && IsLiveList(former) && former->formObject == control && control)
        TakeListFormObject(former, kAnyListOwner);
    if (!list) {
        BoundLists().erase(record);
        return nullptr;
    }
    if (list->formObject && list->formObject != control)
        return nullptr;
    SetListFormObject(list, control);
    BoundLists()[record] = list;
    return list;
}

bool ListGeometry(Handle record, int32_t* first, int32_t* count, int32_t* height)
{
    auto* object = dynamic_cast<VFormObject_List*>(RuntimeObjectOf(record));
    ListContext* list = object ? object->List() : nullptr;
    if (!list)
        return false;
    UpdateListIfNeeded(list);
    *first = list->scrollOffset;
    *count = list->lineCount;
    *height = ListLineHeight(list);
    return true;
}

// The list style the look gives: disclosure triangles for looks 1, 4 and 5, tree lines
// for 2 and 3.
int16_t StyleOfLook(int16_t look) { return look == 1 || look == 4 || look == 5 ? 1 : look == 2 || look == 3 ? 0 : -1; }

} // namespace

VFormObject_List::VFormObject_List(VFormContext* context, Handle record, int32_t page)
    : VFormObject_Control(context, record, page)
{
}

VFormObject_List::~VFormObject_List()
{
    if (IsLiveList(attached_) && attached_->formObject == this)
        TakeListFormObject(attached_, kAnyListOwner);
    BoundLists().erase(record_);
}

ListContext* VFormObject_List::List()
{
    if (ListContext* bound = static_cast<ListContext*>(BindObjectList(record_)))
        return bound;
    return ObjectListOf(record_);
}

void VFormObject_List::Attach(ListContext* list)
{
    if (!IsLiveList(list))
        return;
    TbWindow* window = context_ ? context_->GetToolboxWindow() : nullptr;
    list->boundsRect = GetRectInWindow();
    list->fontNumber = FontNumber();
    list->fontSize = FontSize() > 0 ? FontSize() : int16_t(12);
    Handle props = EntryPropertiesIfAny();
    list->editAllowed = props ? Byte(props, kEntryEnabledOffset) : 0;
    SetMultiSelectAllowed(list, props && Byte(props, kEntryMultipleOffset) != 0);
    if (const int16_t style = StyleOfLook(ShownLookNumber()); style >= 0)
        list->disclosureStyle = uint8_t(style);
    list->active = window && window == TbWindowGetFront() ? 1 : 0;
    // Characters an entry filter of a character set lets into in-place editing.
    uint8_t filter[256] = {};
    GetFilterText(filter);
    uint8_t set[32] = {};
    bool filtered = false;
    if (filter[0] > 2 && filter[1] == '&' && filter[2] == '"') {
        for (int i = 3; i <= filter[0] && filter[i] != '"'; ++i) {
            set[filter[i] / 8] |= uint8_t(1u << (filter[i] % 8));
            filtered = true;
        }
    }
    SetListFormObject(list, this);
    SetupList(list, int32_t(TbHandleTo32(record_)), attached_ == list ? list->scrollBar : nullptr, window,
              filtered ? 1 : 0, filtered ? set : nullptr);
    formrec::SetLong(record_, kActiveGroupOffset, uint32_t(ListReference(list)));
    attached_ = list;
}

void VFormObject_List::Detach()
{
    if (IsLiveList(attached_)) {
        if (attached_->scrollBar && attached_->scrollBar != kPopUpListSetUp) {
            TbControlDispose(attached_->scrollBar);
            attached_->scrollBar = nullptr;
        }
        if (attached_->formObject == this)
            TakeListFormObject(attached_, kAnyListOwner);
    }
    attached_ = nullptr;
}

int32_t VFormObject_List::SelectListItem(int32_t n, const VFormObjectRef*)
{
    ListContext* list = List();
    if (!list)
        return 0;
    UpdateListIfNeeded(list);
    ListItemHandle item = n <= 0 ? GetSelectedListItem(list) : ItemAtLine(list, 1);
    if (!item)
        return 0;
    const bool answer = ::SelectListItem(list, item, false, int32_t(intptr_t(item)));
    ScrollToSelection(list, false);
    InvalidateBounds(false);
    return answer ? 1 : 0;
}

void VFormObject_List::GetFormKeys(uint8_t keys[32]) const
{
    std::memset(keys, 0, 32);
    keys[9 / 8] |= uint8_t(1u << (9 % 8));
    const bool editing = IsLiveList(attached_) && attached_->editor != nullptr;
    if (!editing)
        for (uint8_t key : { uint8_t(13), uint8_t(3) })
            keys[key / 8] |= uint8_t(1u << (key % 8));
}

bool VFormObject_List::IsTextControl() const { return IsLiveList(attached_) && attached_->editor != nullptr; }

bool VFormObject_List::ItemTipAt(TbPoint point, StringPtr text)
{
    text[0] = 0;
    ListContext* list = attached_;
    if (!IsLiveList(list))
        return false;
    UpdateListIfNeeded(list);
    const int16_t height = ListLineHeight(list);
    if (height <= 0 || point.v < list->linesRect.top)
        return false;
    const int32_t line = (point.v - list->linesRect.top) / height + list->scrollOffset + 1;
    if (line > 32766 || line < 1 || line > list->lineCount)
        return false;
    ListItemHandle item = ItemAtLine(list, int16_t(line));
    if (!item || (**item).drawProc)
        return false;
    uint8_t itemText[256];
    GetListItemText(item, itemText);
    if (itemText[0] == 0)
        return false;
    int32_t start = list->linesRect.left;
    if (list->hasHierarchy)
        start += GetItemLevel(item, list) * 10 + list->triangleWidth;
    if ((**item).iconId != 0) {
        int16_t h = 0, w = 0;
        GetItemIconSize((**item).iconId, &h, &w);
        start += w + 3;
    }
    PortSetter port;
    TbTextSetFont(list->fontNumber);
    TbTextSetSize(list->fontSize);
    TbTextSetStyle((**item).style);
    const int32_t width = TbTextMeasurePascal(itemText);
    if (width + 5 <= list->linesRect.right - start)
        return false;
    std::memcpy(text, itemText, size_t(itemText[0]) + 1);
    return true;
}

void VFormObject_List::TrackPointer(TbPoint point, int32_t flags)
{
    // The object's own tips first; an item's text is its tip only without them (the
    // program has no window for a tip's text yet: ItemTipAt finds it).
    if (Word(record_, kActiveControl.tips) != 0)
        VFormObject_Control::TrackPointer(point, flags);
}

void VFormObject_List::SelectAll()
{
    ListContext* list = List();
    if (IsLiveList(list) && list->editor) {
        TbTextEditSetSelection(list->editor, 0, 32767);
        return;
    }
    if (!IsLiveList(list) || !GetMultiSelectAllowed(list))
        return;
    UpdateListIfNeeded(list);
    SetMultiSelectActive(list, true);
    // The selected line is one of them: the engine marks the others.
    if (ListItemHandle item = ItemAtLine(list, list->selectedLine))
        (**item).selected = 1;
    SelectAllLines(list);
    InvalidateBounds(false);
}

void VFormObject_List::DrawWithPainter(VPainter*, int32_t)
{
    ListContext* list = List();
    if (IsLiveList(list)) {
        if (list != attached_)
            Attach(list);
        TbWindow* window = context_ ? context_->GetToolboxWindow() : nullptr;
        list->active = window && window == TbWindowGetFront() ? 1 : 0;
        if (list->dirty)
            SetupList(list, int32_t(TbHandleTo32(record_)), list->scrollBar, window, -1, nullptr);
        DrawList(list);
        if (list->scrollBar && list->scrollBar != kPopUpListSetUp)
            TbControlDraw(list->scrollBar);
    }
    DrawListFrame();
}

void VFormObject_List::DrawListFrame()
{
    const bool focused = IsCurrentEntryObject();
    if (FrameStyle() == 0 && !focused)
        return;
    IObjDrawRequest io;
    io.kind = kIObjFrame;
    io.SetRect(GetRectInWindow());
    io.style = int32_t(FrameStyle());
    TbWindow* w = context_ ? context_->GetToolboxWindow() : nullptr;
    const bool editing = IsLiveList(attached_) && attached_->editor;
    if (focused && Focusable() && !editing && w && w == TbWindowGetFront())
        io.stateBits |= kIObjStateFocus;
    DrawIObj(io, Look());
}

void VFormObject_List::Activate(bool active, bool forced)
{
    ListContext* list = attached_;
    if (!IsLiveList(list))
        return;
    list->active = active ? 1 : 0;
    if (IsCurrentEntryObject())
        InvalidateBounds(false);
    if ((active || forced) && list->scrollBar && list->scrollBar != kPopUpListSetUp)
        TbControlSetHilite(list->scrollBar, active ? 0 : 255);
}

void VFormObject_List::Idle()
{
    if (ListIdle(attached_))
        if (saisierec* entry = dynamic_cast<saisierec*>(EntryContext())) {
            entry->refreshMenusBeforeEvent_ = 1;
            entry->refreshButtonsAfterEvent_ = 1;
        }
}

void VFormObject_List::RunChangeEvents(ListContext* list, bool textChanged, bool doubleClick, bool click)
{
    const bool expanded = list->userExpanded != 0, collapsed = list->userCollapsed != 0;
    // The engine marks a click on the selected line too: only another line counts, or
    // a change among several selected ones.
    const bool selection = list->selectionChanged != 0 &&
                           (list->selectedLine != selectedBefore_ || list->multiActive != 0);
    if (expanded)
        RunObjectEvent(kEventExpanded);
    if (collapsed)
        RunObjectEvent(kEventCollapsed);
    if (textChanged) {
        if (selection || !click)
            RunObjectEvent(kEventTextChanged);
    } else if (selection) {
        RunObjectEvent(click && doubleClick ? kEventDoubleClicked : kEventClicked);
    }
}

void VFormObject_List::Click(TbPoint point, bool doubleClick)
{
    ListContext* list = List();
    if (!IsLiveList(list))
        return;
    if (list != attached_)
        Attach(list);
    TbWindow* window = context_ ? context_->GetToolboxWindow() : nullptr;
    PortSetter port(window ? &window->port : nullptr);
    list->active = 1;
    TbEventRecord event {};
    event.what = kEventMouseDown;
    event.where = point;
    event.when = TbTicksGet();
    event.modifiers = 0;
    // A second click of a double click is the engine's own double click.
    if (doubleClick && list->lastClickTime == 0)
        list->lastClickTime = event.when;
    if (list->scrollBar && list->scrollBar != kPopUpListSetUp && list->scrollBar->visible &&
        TbPointInRect(point, list->scrollBar->rect)) {
        TrackListScrollBar(list, point, list->scrollBar);
        return;
    }
    list->userCollapsed = list->userExpanded = list->selectionChanged = 0;
    UpdateListIfNeeded(list);
    selectedBefore_ = list->selectedLine;
    bool textChanged = false;
    if (list->editor) {
        textChanged = EditClickFilter(list, event);
        if (textChanged)
            RunObjectEvent(kEventTextChanged);
        textChanged = false;
    }
    ListClick(list, event, nullptr, nullptr);
    if (TbMouseStillDown() && TheControlServices().BeginDrag && !(event.modifiers & kModifierControl) &&
        TheControlServices().BeginDrag(*this, point))
        return;
    RunChangeEvents(list, textChanged, doubleClick, true);
    InvalidateBounds(false);
}

void VFormObject_List::MouseWheel(int16_t delta)
{
    if (IsLiveList(attached_))
        ScrollListBy(attached_, int16_t(-delta));
}

int16_t VFormObject_List::KeyPress(const TbEventRecord& event)
{
    ListContext* list = List();
    if (!IsLiveList(list))
        return 0;
    list->userCollapsed = list->userExpanded = list->selectionChanged = 0;
    UpdateListIfNeeded(list);
    const int16_t before = list->selectedLine;
    bool textChanged = false;
    ListKey(list, event, &textChanged, nullptr);
    if (textChanged) {
        SetModified(true);
        RunObjectEvent(kEventTextChanged);
    }
    if (list->selectionChanged && (list->selectedLine != before || list->multiActive)) {
        if (list->userExpanded)
            RunObjectEvent(kEventExpanded);
        if (list->userCollapsed)
            RunObjectEvent(kEventCollapsed);
        RunObjectEvent(kEventClicked);
    }
    InvalidateBounds(false);
    return 0;
}

void VFormObject_List::BeginEntry(int16_t)
{
    if (context_)
        context_->ChangeUpdateLock(false);
    SendEntryEvent(15);
    if (context_)
        context_->ChangeUpdateLock(true);
    InvalidateBounds(false);
}

bool VFormObject_List::EndEntry(bool runEvent)
{
    if (runEvent)
        SendEntryEvent(14);
    if (IsLiveList(attached_)) {
        if (attached_->editor) {
            EndListItemEdit(attached_);
            RunObjectEvent(kEventTextChanged);
        }
        attached_->active = 0;
    }
    InvalidateBounds(false);
    return true;
}

void VFormObject_List::PrepareForRecord(bool newRecord)
{
    VFormObject_Control::PrepareForRecord(newRecord);
    if (ListContext* list = List())
        Attach(list);
}

void VFormObject_List::Show(int32_t argument)
{
    ResetValue(false);
    if (InDetailBand())
        return;
    ListContext* list = List();
    if (!IsLiveList(list))
        return;
    if (AutomaticAction() == kActionGoToPage && context_) {
        UpdateListIfNeeded(list);
        if (ListItemHandle item = ItemAtLine(list, int16_t(context_->CurrentPage())))
            ::SelectListItem(list, item, false, int32_t(intptr_t(item)));
    }
    (void)argument;
    Attach(list);
}

void VFormObject_List::Hide(int32_t)
{
    if (InDetailBand())
        return;
    Detach();
}

void VFormObject_List::Moved(const TbRect&, const TbRect&)
{
    if (!IsOnCurrentPage() || !IsLiveList(attached_))
        return;
    ListContext* list = attached_;
    if (list->scrollBar && list->scrollBar != kPopUpListSetUp) {
        TbControlDispose(list->scrollBar);
        list->scrollBar = nullptr;
    }
    attached_ = nullptr;
    Attach(list);
}

bool VFormObject_List::Refresh(bool force)
{
    LanguageValueRecord value;
    const bool read = GetValue(value, nullptr, false);
    ClearValue(value);
    const bool changed = ValueChanged(true);
    if (!read || (!changed && !force))
        return false;
    ListContext* list = List();
    if (list && AutomaticAction() == kActionGoToPage && context_) {
        UpdateListIfNeeded(list);
        if (ListItemHandle item = ItemAtLine(list, int16_t(context_->CurrentPage())))
            ::SelectListItem(list, item, false, int32_t(intptr_t(item)));
    }
    if (list && list != attached_)
        Attach(list);
    InvalidateBounds(force);
    return true;
}

void RegisterListObjectClass()
{
    RegisterFormObjectClass(kKindActive, kCtlHierList, [](VFormContext* c, Handle r, int32_t p) -> VFormObject* {
        return new VFormObject_List(c, r, p);
    });
}

void FillListObjectServices()
{
    TheEventEnablingServices().BindListToObject = BindListToObject;
    TheDragServices().ListGeometry = ListGeometry;
}

void ClearListObjectServices()
{
    TheEventEnablingServices().BindListToObject = EventEnablingServices {}.BindListToObject;
    TheDragServices().ListGeometry = DragServices {}.ListGeometry;
    BoundLists().clear();
}
