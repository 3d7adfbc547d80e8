/*
 * Implements a field with a drop-down list that runs in its own nested event loop. ButtonClicked
 * selects the row matching the current value and calls OpenList, which builds the drop window, has
 * the subclass fill it, and returns only after the list has closed. The cancelled and committing
 * flags then tell ButtonClicked whether to restore the old value or store the choice. Field and
 * list share one choices array, whose current index carries the selection between them. Keys reach
 * the field first, which passes navigation to the list and typing to its editor, if it has one.
 */
#include "framework/windows/VDropDown.h"

#include "framework/core/VArrayValue.h"
#include "framework/core/VIntlMgr.h"
#include "framework/core/VSystem.h"
#include "framework/files/VResourceFile.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPainter.h"
#include "framework/views/VFrameTextEdit.h"
#include "framework/views/VInputFilter.h"
#include "framework/views/VScrollBar.h"
#include "framework/windows/VButtons.h"
#include "framework/windows/VCommand.h"
#include "framework/windows/VDescription.h"
#include "framework/windows/VEditBox.h"
#include "framework/windows/VKeyCodes.h"
#include "framework/windows/VTracking.h"
#include "host/Gdi.h"
#include "toolbox/Events.h"
#include "toolbox/Windows.h"

#include <algorithm>

namespace {

// Mouse-down, key-down and auto-key events.
constexpr uint16_t kPendingInputMask = 26;

// Only the low byte of the message is examined, and a character not listed falls back to the
// event's key code. Characters 3 and 13 keep Enter and Return apart.
int32_t KeyOf(const TbEventRecord& key)
{
    // The control characters name their keys whatever the key code byte holds.
    switch (key.message & 0xFF) {
    case 1: return kKeyHome;
    case 3: return kKeyEnter;
    case 4: return kKeyEnd;
    case 9: return kKeyTab;
    case 11: return kKeyPageUp;
    case 12: return kKeyPageDown;
    case 13: return kKeyReturn;
    case 27: return kKeyEscape;
    case 28: return kKeyLeft;
    case 29: return kKeyRight;
    case 30: return kKeyUp;
    case 31: return kKeyDown;
    default: return EventKeyCode(key);
    }
}

// The reverse of KeyOf, for keys that arrive as window messages: kKeyUp becomes character 30,
// which KeyOf turns back into kKeyUp. A code that is not listed leaves the given character in
// place.
TbEventRecord KeyRecord(int32_t code, char character)
{
    TbEventRecord r {};
    r.what = kEventKeyDown;
    // Going through uint8_t stops a character above 127 from being sign-extended into the upper
    // bytes: 0xE4 stays 0xE4.
    r.message = uint32_t(uint8_t(character));
    switch (code) {
    case kKeyReturn: r.message = 13; break;
    case kKeyEnter: r.message = 3; break;
    case kKeyEscape: r.message = 27; break;
    case kKeyHome: r.message = 1; break;
    case kKeyEnd: r.message = 4; break;
    case kKeyPageUp: r.message = 11; break;
    case kKeyPageDown: r.message = 12; break;
    case kKeyLeft: r.message = 28; break;
    case kKeyRight: r.message = 29; break;
    case kKeyUp: r.message = 30; break;
    case kKeyDown: r.message = 31; break;
    default: break;
    }
    return r;
}

void ValueText(const VCommand* c, VString& text)
{
    if (c != nullptr)
        c->GetValueText(text);
    else
        text.ClearText(false);
}

// Indexes count from 1. One outside the array gives empty text, so a current index of 0 can be
// passed without a test.
void ChoiceText(const VArrayValue* choices, int32_t index, VString& text)
{
    text.ClearText(false);
    if (choices != nullptr && index >= 1 && index <= choices->GetCount())
        choices->FormatInto(text, nullptr, index);
}

// The index of the text among the choices (from `start`, in the mode), 0 for none.
int32_t FindChoiceText(const VArrayValue* choices, const VString& text, int32_t start, int32_t mode)
{
    // A start past the last choice finds nothing, which lets a caller search from the row after
    // the current one and then wrap to 1.
    if (choices == nullptr || start < 1 || start > choices->GetCount())
        return 0;
    // A negative result from the string search becomes 0, the one value callers test for "not
    // found".
    if (const auto* strings = dynamic_cast<const VArrayString*>(choices))
        return std::max(strings->FindString(text, start, true, mode), 0);
    // Other element kinds are compared by their formatted text, and the mode has no effect on this
    // path.
    VStr<255> element;
    for (int32_t i = start; i <= choices->GetCount(); ++i) {
        ChoiceText(choices, i, element);
        if (element.CompareTo(text, 0) == 0)
            return i;
    }
    return 0;
}

} // namespace

// One table is shared by every list and created on the first call. Its select entry may be null,
// so callers test it before each use.
ListLoopEngineServices& TheListLoopEngineServices()
{
    static ListLoopEngineServices services;
    return services;
}

// Integer arithmetic: at 96 pixels per inch, 960 / 72 gives 13 and the row is 17 pixels high; at
// 144 it is 24.
int32_t DropDownRowHeight(int32_t pixelsPerInch) { return 4 + 10 * pixelsPerInch / 72; }

int32_t DropDownRowHeight()
{
    gdi::HDC dc = gdi::CreateSurfaceDC(nullptr);
    // Without a device context, or with a resolution that is not positive, 96 is assumed, so the
    // height stays usable as a divisor.
    const int32_t dpi = dc != nullptr ? gdi::GetDeviceCaps(dc, gdi::LOGPIXELSX) : 96;
    if (dc != nullptr)
        gdi::DeleteDC(dc);
    return DropDownRowHeight(dpi > 0 ? dpi : 96);
}

// ---- VDropWindow

VDropWindow::VDropWindow(VDropDown* owner) : VWindow(static_cast<VObject*>(owner), 7, false, false, false), fOwner(owner)
{
    // Keys are served through the field's KeyDown while the list is open, so the window does not
    // need the focus.
    SetFocusable(false);
}

void VDropWindow::LoseFocus(VFrame*) { SetActive(false); }

void VDropWindow::SetFocused() { SetActive(true); }

void VDropWindow::Close()
{
    VWindow::Close();
    // The focus goes back to the field, except while the field itself is closing, when it would
    // return to a frame about to go away.
    if (fOwner != nullptr && !fOwner->IsFocused() && !fOwner->IsClosing())
        fOwner->RequestFocus();
}

// ---- VDropDown

VDropDown::VDropDown(VFrame* parent, int32_t commandId) : VListControl(parent, commandId) { }

VDropDown::~VDropDown()
{
    // HandleListMessage works on gOpen, so a destroyed field must not stay registered there.
    if (gOpen == this)
        gOpen = nullptr;
    DeleteEditor();
}

void VDropDown::DeleteEditor() { CloseAndDeleteIn(fEditor); }

void VDropDown::Close()
{
    if (fDropWindow != nullptr) {
        // The member is cleared before the window closes, so code reached from Close no longer
        // finds a drop window.
        VDropWindow* w = fDropWindow;
        fDropWindow = nullptr;
        w->Close();
        delete w;
    }
    DeleteEditor();
    VListControl::Close();
}

void VDropDown::GetButtonRect(VRect& rect) const
{
    VLookHandler* look = GetLookHandler(GetInheritedLook());
    // Metric 8 of the look is the width kept for the button, 16 if the look gives none. In a
    // framed field of 100 by 20 the button is then 14 by 16 at (84, 2); unframed it is 14 by 18 at
    // (84, 1).
    const int32_t m = look != nullptr && look->GetMetric(8) > 0 ? look->GetMetric(8) : 16;
    rect = VRect(GetWidth() - m, 2, m - 2, GetHeight() - 4);
    if (!fFramed) {
        rect.y -= 1;
        rect.height += 2;
    }
}

void VDropDown::GetContentRect(VRect& rect) const
{
    VLookHandler* look = GetLookHandler(GetInheritedLook());
    // Must use the same metric as GetButtonRect so that the two rectangles meet: with width 100
    // and metric 16, the content ends at 84 in both cases, where the button begins.
    const int32_t m = look != nullptr && look->GetMetric(8) > 0 ? look->GetMetric(8) : 16;
    if (fFramed)
        rect = VRect(3, 2, GetWidth() - m - 3, GetHeight() - 4);
    else
        rect = VRect(1, 1, GetWidth() - m - 1, GetHeight() - 2);
}

void VDropDown::Draw(VPainter& painter)
{
    const uint8_t mode = GetDisplayMode();
    if (mode >= 2)
        return;
    VRect button, content;
    GetButtonRect(button);
    GetContentRect(content);
    if (mode == 1) {
        painter.DrawThemeElement(4, 0, 0, 0, GetWidth(), GetHeight(), nullptr, nullptr);
        painter.DrawThemeElement(30, 0, button.x, button.y, button.width, button.height, nullptr, nullptr);
        DrawContent(painter, content);
        return;
    }
    VRect whole(0, 0, GetWidth(), GetHeight());
    // An unframed field draws its background one pixel larger on each side, so the outermost
    // pixels of the element fall outside the field's own rectangle.
    if (!fFramed)
        whole = VRect(-1, -1, GetWidth() + 2, GetHeight() + 2);
    const int32_t state = IsCommandEnabled() ? 0 : -96;
    painter.DrawThemeElement(4, state, whole.x, whole.y, whole.width, whole.height, nullptr, nullptr);
    painter.DrawThemeElement(30, fButtonPushed ? -100 : state, button.x, button.y, button.width, button.height,
        nullptr, nullptr);
    // The editor shows the text while it exists; drawing the content as well would put a second
    // copy in the same place.
    if (fEditor == nullptr)
        DrawContent(painter, content);
}

bool VDropDown::MouseDown(VClic& click)
{
    // The click counts as handled even when the field cannot react to it, as on every path of this
    // method.
    if (IsHidden() || !IsShown() || !IsCommandEnabled() || GetCommand() == nullptr)
        return true;
    fCommitting = false;
    if (!IsFocused()) {
        RequestFocus();
        // The request for focus can fail, and then the list must not open. If it succeeds,
        // SetFocused may have created the editor, which is why the editor is tested only below.
        if (!IsFocused())
            return true;
    }
    VRect button;
    GetButtonRect(button);
    if (fEditor != nullptr) {
        if (fEditor->ContainsPoint(click)) {
            // The editor expects its own coordinates, so a copy is shifted and the caller's click
            // stays unchanged.
            VClic inside(click);
            inside.x -= fEditor->GetX();
            inside.y -= fEditor->GetY();
            fEditor->MouseDown(inside);
        } else if (button.ContainsPoint(click) && HasChoices()) {
            ButtonClicked(click);
        }
    } else if (HasChoices()) {
        // Without an editor the whole field acts as the button.
        ButtonClicked(click);
    }
    return true;
}

void VDropDown::SetFocused()
{
    VListControl::SetFocused();
    // An editor exists only while an editable field has the focus: it is made here and deleted in
    // LoseFocus.
    if (IsEditable()) {
        if (fEditor == nullptr)
            CreateEditor();
        if (fEditor != nullptr)
            fEditor->SetFocused();
    }
    // A new visit starts with both flags clear. A committing flag left over from the last one
    // would make Commit return early without storing anything.
    fCancelled = false;
    fCommitting = false;
}

void VDropDown::LoseFocus(VFrame* newFocus)
{
    VListControl::LoseFocus(newFocus);
    if (fEditor != nullptr) {
        fEditor->LoseFocus(newFocus);
        DeleteEditor();
    }
    Invalidate(kInvalDeferred);
}

// Any change of activation, whichever way, ends a running list, because OpenList's loop tests this
// flag.
void VDropDown::Activate(bool) { fOpen = false; }

void VDropDown::SetSize(int32_t width, int32_t height, int16_t redraw)
{
    VListControl::SetSize(width, height, redraw);
    if (fEditor != nullptr) {
        VRect content;
        GetContentRect(content);
        // Only the horizontal place and the width follow the new size; the editor keeps its y and
        // height.
        fEditor->SetPosition(content.x, fEditor->GetY(), kInvalNone);
        fEditor->SetSize(content.width, fEditor->GetHeight(), kInvalNone);
    }
}

bool VDropDown::CanPaste(OSType type) const { return fEditor != nullptr && fEditor->CanPaste(type); }

int32_t VDropDown::GetEditFlags() const { return fEditor != nullptr ? fEditor->GetEditFlags() : 0; }

bool VDropDown::Notify(VFrame* sender, int32_t code, intptr_t data)
{
    // The editor's focus notifications stop here. A request is granted only while the field itself
    // has the focus, and the other codes in the range are simply accepted. The test relies on the
    // order of these constants.
    if (sender != nullptr && sender == fEditor && code >= kNotifyGetFocusMgr && code <= kNotifyFocusLost)
        return code == kNotifyRequestFocus ? IsFocused() : true;
    switch (code) {
    case kNotifyListChoiceChanged:
        ApplyChoiceToEditor();
        if (IsShown())
            Invalidate(kInvalImmediate);
        return true;
    // Only the flag is cleared. The window is deleted later by OpenList, after the list that sent
    // this notification has returned.
    case kNotifyListChoiceMade: fOpen = false; return true;
    default: break;
    }
    // Undo and redo stay the list's.
    if (code >= 3 && code <= 7 && fEditor != nullptr)
        return fEditor->RunEditCommand(code);
    // A field without a parent answers false and does not ask the base class.
    return GetParent() != nullptr && VListControl::Notify(sender, code, data);
}

void VDropDown::CopyFrom(VFrame* newParent, const VFrame& source, intptr_t arg)
{
    VListControl::CopyFrom(newParent, source, arg);
    // A source of another class contributes only what the base class copies.
    if (const auto* s = dynamic_cast<const VDropDown*>(&source)) {
        fEditable = s->fEditable;
        fFramed = s->fFramed;
    }
}

// Turns window messages into key events for the open field, so deactivation, navigation keys and
// typed characters all take the path through KeyDown. True means the message was used; without an
// open list the answer is false.
bool VDropDown::HandleListMessage(uint32_t message, uint64_t wParam, int64_t)
{
    VDropDown* d = gOpen;
    if (d == nullptr)
        return false;
    auto key = [d](int32_t code, char c) {
        TbEventRecord r = KeyRecord(code, c);
        d->KeyDown(r);
    };
    switch (message) {
    case 6: // activate: the inactive state closes the list
        if ((wParam & 0xFFFF) == 0)
            key(kKeyEscape, 0);
        return true;
    case 28: // the application is deactivated
        if (wParam == 0)
            key(kKeyEscape, 0);
        return true;
    case 256:
    case 640: {
        int32_t code = 0;
        switch (wParam) {
        case 13: code = kKeyReturn; break;
        case 27: code = kKeyEscape; break;
        case 33: code = kKeyPageUp; break;
        case 34: code = kKeyPageDown; break;
        case 35: code = kKeyEnd; break;
        case 36: code = kKeyHome; break;
        case 37: code = kKeyLeft; break;
        case 38: code = kKeyUp; break;
        case 39: code = kKeyRight; break;
        case 40: code = kKeyDown; break;
        case 43: code = kKeyEnter; break;
        // Keys without an entry are left alone here; characters come in through message 258 below.
        default: return false;
        }
        key(code, 0);
        return true;
    }
    case 258: key(0, char(wParam & 0xFF)); return true;
    default: return false;
    }
}

void VDropDown::DispatchToDropWindow(const TbEventRecord& event)
{
    TbWindow* tw = fDropWindow->GetToolboxWindow();
    VClic click(event, tw);
    click.SetTime(VSystem::GetTicks());
    gOpen = nullptr; // the procedures go back while the click is dispatched
    fDropWindow->DispatchClick(click);
    // The click may have ended the list, so the field is registered again only if its loop is
    // still to run.
    if (fOpen)
        gOpen = this;
}

// The answer tells OpenList whether anything can still bring events. With no event served, no
// engine hook and no event source it is false, and the loop would otherwise spin forever.
bool VDropDown::ServeEvents()
{
    TbEventRecord event {};
    bool any = false;
    // The flag is tested before an event is fetched, so once the list is closed no further event
    // is taken from the queue here.
    while (fOpen && TbEventGetNext(kEveryEvent, &event)) {
        any = true;
        switch (event.what) {
        case kEventKeyDown:
        case kEventAutoKey: KeyDown(event); break;
        case kEventMouseDown: {
            TbWindow* tw = fDropWindow->GetToolboxWindow();
            // The right and bottom edges are exclusive: a window from 100 to 200 contains 199 but
            // not 200. A click outside it cancels the list.
            const bool inside = tw != nullptr && event.where.h >= tw->bounds.left && event.where.h < tw->bounds.right
                && event.where.v >= tw->bounds.top && event.where.v < tw->bounds.bottom;
            if (inside)
                DispatchToDropWindow(event);
            else
                CloseListLoop(true);
            break;
        }
        case kEventOperatingSystem:
            // A suspend (the resume bit clear) deactivates the application.
            if ((event.message & kOsSuspendResumeMessage) != 0 && (event.message & kOsResumeBit) == 0)
                HandleListMessage(28, 0, 0);
            break;
        case kEventActivate:
            // Only the drop window's own deactivation counts, marked by a clear low modifier bit.
            // The window pointer is cut to 32 bits because the message field has no more.
            if (fDropWindow->GetToolboxWindow() != nullptr
                && event.message == uint32_t(reinterpret_cast<uintptr_t>(fDropWindow->GetToolboxWindow()))
                && (event.modifiers & 1) == 0)
                HandleListMessage(6, 0, 0);
            break;
        default: break;
        }
    }
    return any || TheListLoopEngineServices().select != nullptr || TbEventsGetSource() != nullptr;
}

void VDropDown::OpenList(const VPoint& click)
{
    // A list that is already open stays as it is, so a nested call cannot start a second loop.
    if (fDropWindow != nullptr)
        return;
    fPainter = GetPainter();
    if (fPainter == nullptr)
        return;
    VRect button;
    GetButtonRect(button);
    // Keyboard opening passes a point far outside the field, so the button looks pushed only after
    // a real click on it.
    if (button.ContainsPoint(click)) {
        fButtonPushed = true;
        Invalidate(kInvalImmediate);
    }
    int32_t x, y;
    GetOriginInTopWindow(&x, &y);
    fDropWindow = new VDropWindow(this);
    fDropWindow->SetLook(GetInheritedLook());

    // The space of the main window's client area below and above the field.
    ScreenArea client;
    if (!VSystem::GetMainContentRect(client)) {
        client.x = client.y = 0;
        client.width = VSystem::GetScreenWidth();
        client.height = VSystem::GetScreenHeight();
    }
    const int32_t rx = x - client.x, ry = y - client.y;
    // The larger of the two spaces limits the list. With a client height of 600, a field 20 high
    // at 500 and a menu bar of 20, there are 76 pixels below and 476 above, so 476 is used.
    int32_t space = client.height - GetHeight() - ry - 4;
    const int32_t above = ry - VSystem::GetMenuBarHeight() - 4;
    if (space < above)
        space = above;
    const int32_t listWidth = GetListWidth(client.width);
    const int32_t listHeight = GetListHeight(space);
    int32_t lx = rx + 2;
    // A list that would pass the right edge is aligned with the field's right side instead. For a
    // field 80 wide at 700, a list 150 wide in a client width of 800 starts at 628 and ends at
    // 778.
    if (client.width < listWidth + rx + 2)
        lx = rx + GetWidth() - listWidth - 2;
    int32_t ly = ry + GetHeight() + 2;
    // The list goes above when it does not fit below. In the example of the field at 500, a list
    // 170 high would need 692 of 600 pixels, so it is placed at 328.
    if (client.height < GetHeight() + listHeight + ry + 2)
        ly = ry - listHeight - 2;
    fDropWindow->SetPosition(client.x + lx, client.y + ly, kInvalNone);
    fDropWindow->SetSize(std::max(listWidth, 0), std::max(listHeight, 0), kInvalNone);
    // FillList lays its frames out by the window's size, so it must follow SetSize. It comes
    // before the window is shown so that the first drawing has its rows.
    FillList(*fDropWindow);
    fDropWindow->SetShown(true);
    if (VPainter* p = fDropWindow->GetPainter()) {
        fDropWindow->DrawAll(*p);
        fDropWindow->ReleasePainter();
    }

    // Set only after the window is shown, so an Activate call during that step cannot keep the
    // loop from starting.
    fOpen = true;
    fCancelled = fCommitting = false;
    ListLoopEngineServices& engine = TheListLoopEngineServices();
    // The engine calls alternate: this Pass is answered by an Enter in the first turn, each turn
    // ends with another Pass, and the Enter after the loop closes the series.
    if (engine.select != nullptr)
        engine.select(kEngineSelectorListPass, this);
    gOpen = this;
    while (fOpen) {
        ++fLoopDepth;
        if (engine.select != nullptr) {
            engine.select(kEngineSelectorListEnter, this);
            engine.select(kEngineSelectorListDispatch, this);
            engine.select(kEngineSelectorListPass, this);
        }
        --fLoopDepth;
        // The engine's turn may have closed the list, and then the rest of this turn must not run.
        if (!fOpen)
            break;
        // The editor gets its idle time here, since control stays in this loop while the list is
        // open.
        if (fEditor != nullptr)
            fEditor->Idle(0);
        if (fButtonPushed) {
            int32_t mx, my;
            GetMouseLocal(&mx, &my);
            // Releasing the mouse or leaving the button lets it spring back, and it is not pushed
            // again during this opening.
            if (!(VSystem::IsLeftButtonDown() && button.ContainsPoint(VPoint(mx, my)))) {
                fButtonPushed = false;
                Invalidate(kInvalImmediate);
            }
        }
        if (!ServeEvents())
            CloseListLoop(true); // nothing can ever reach the list
        // Serving events may have ended the list, so the flag is tested again before the window is
        // used.
        if (fOpen && fDropWindow != nullptr) {
            // The frame under the mouse follows it.
            int32_t mx, my;
            fDropWindow->GetMouseLocal(&mx, &my);
            if (mx >= 0 && my >= 0 && mx < fDropWindow->GetWidth() && my < fDropWindow->GetHeight())
                if (VFrame* f = fDropWindow->FindEnabledFrameAt(VPoint(mx, my), true))
                    f->MouseMoved(VPoint(mx, my), false);
        }
    }
    gOpen = nullptr;
    if (engine.select != nullptr)
        engine.select(kEngineSelectorListEnter, this);
    // The subclass detaches its list while the window still exists; afterwards its pointers would
    // refer to deleted frames.
    CloseList();
    fButtonPushed = false;
    ReleasePainter();
    fPainter = nullptr;
    // Closing the window may give the focus back, which clears these: they tell the
    // caller how the list ended.
    const bool cancelled = fCancelled, committing = fCommitting;
    VDropWindow* w = fDropWindow;
    fDropWindow = nullptr;
    w->Close();
    delete w;
    fCancelled = cancelled;
    fCommitting = committing;
    // Mouse and key input still queued is discarded, so it cannot act on the field or on what lay
    // under the list.
    TbEventsFlush(kPendingInputMask, 0);
    TbEventsFlush(kPendingInputMask, 0);
}

// ---- VTextDropDownList

VTextDropDownList::VTextDropDownList(VFrame* parent, VArrayValue* choices, int32_t rowHeight, bool fontList)
    : VScrolledView(parent), fChoices(choices), fRowHeight(std::max(rowHeight, 1)), fFontList(fontList)
{
    // The extent is all rows together, 12 rows of 17 making 204. The row height is at least 1
    // because it is used as a divisor below.
    SetExtent(-1, (choices != nullptr ? choices->GetCount() : 0) * fRowHeight, false, 0);
}

int32_t VTextDropDownList::GetCurrentRow() const { return fChoices != nullptr ? fChoices->GetCurrentIndex() : 0; }

// Makes a scroll a whole number of rows, at least one. With rows of 17, a delta of 5 becomes 17,
// 40 becomes 34 and -40 becomes -34, so rows stay aligned with the view's top edge.
int32_t VTextDropDownList::AdjustVerticalDelta(int32_t dy)
{
    if (dy == 0)
        return 0;
    const int32_t rows = std::abs(dy) < fRowHeight ? 1 : std::abs(dy) / fRowHeight;
    return dy < 0 ? -rows * fRowHeight : rows * fRowHeight;
}

void VTextDropDownList::Draw(VPainter& painter)
{
    painter.SetFillColor(27);
    painter.SetFillPattern(6);
    // Drawing uses content coordinates, so the visible part begins at the scroll position and not
    // at 0.
    painter.PaintRect(GetScrollX(), GetScrollY(), GetWidth(), GetHeight());
    if (fChoices == nullptr)
        return;
    painter.UseSystemFont(5);
    const int32_t current = fChoices->GetCurrentIndex();
    VStr<255> text;
    for (int32_t i = 1; i <= fChoices->GetCount(); ++i) {
        const int32_t top = (i - 1) * fRowHeight;
        // Rows out of view are skipped, with one row to spare at each end. For rows of 17, a
        // scroll position of 170 and a height of 85, rows with tops from 136 to 272 are drawn.
        if (top + fRowHeight < GetScrollY() - fRowHeight || top > GetScrollY() + GetHeight() + fRowHeight)
            continue;
        ChoiceText(fChoices, i, text);
        painter.DrawThemeElement(3, i == current ? -100 : 0, 0, top, GetWidth(), fRowHeight, &text, nullptr);
    }
}

void VTextDropDownList::RedrawNow()
{
    if (IsShown())
        Invalidate(kInvalImmediate);
}

// Makes a row current and scrolls just far enough to show it. Row 8 of height 17 ends at 136, so a
// view of 85 at position 0 scrolls by 51. The field is not told; SelectAndNotify does that.
void VTextDropDownList::SelectRow(int32_t row)
{
    if (fChoices == nullptr || row < 1 || row > fChoices->GetCount())
        return;
    fChoices->SetCurrentIndex(row);
    const int32_t top = (row - 1) * fRowHeight;
    if (top < GetScrollY())
        NotifyParent(this, kNotifyScrollVertical, top - GetScrollY());
    else if (top + fRowHeight > GetScrollY() + GetHeight())
        NotifyParent(this, kNotifyScrollVertical, top + fRowHeight - GetScrollY() - GetHeight());
    else
        RedrawNow();
}

// The row must be current before the notification goes out, because the field reads the index from
// the shared array and ignores the data passed along.
void VTextDropDownList::SelectAndNotify(int32_t row)
{
    SelectRow(row);
    NotifyParent(this, kNotifyListChoiceChanged, row);
}

void VTextDropDownList::MouseMovedInside(const VPoint& point)
{
    if (fChoices == nullptr)
        return;
    // Rows count from 1: with a height of 17, y 40 is in row 3. The hovered row becomes current
    // without telling the field, so the editor's text does not follow the mouse.
    const int32_t row = point.y / fRowHeight + 1;
    if (row >= 1 && row <= fChoices->GetCount() && row != fChoices->GetCurrentIndex()) {
        fChoices->SetCurrentIndex(row);
        RedrawNow();
    }
}

// Tracks the mouse until release. Above or below the view it scrolls by one row, and inside it
// highlights the row. A release ends the list wherever it happens, with the current row as the
// choice.
bool VTextDropDownList::MouseDown(VClic& click)
{
    MouseMovedInside(click);
    uint32_t lastScroll = 0;
    while (MouseStillDown()) {
        int32_t x, y;
        GetMouseLocal(&x, &y);
        const uint32_t now = VSystem::GetTicks();
        if (y < GetScrollY()) {
            // Limits scrolling to one row every two ticks, however fast the loop turns. The
            // unsigned difference stays right when the tick count wraps.
            if (now - lastScroll >= 2) {
                NotifyParent(this, kNotifyScrollVertical, -fRowHeight);
                lastScroll = now;
            }
        } else if (y >= GetScrollY() + GetHeight()) {
            if (now - lastScroll >= 2) {
                NotifyParent(this, kNotifyScrollVertical, fRowHeight);
                lastScroll = now;
            }
        } else {
            MouseMovedInside(VPoint(x, y));
        }
    }
    NotifyParent(this, kNotifyListChoiceMade, 0);
    return true;
}

bool VTextDropDownList::MouseUp(VClic&)
{
    NotifyParent(this, kNotifyListChoiceMade, 0);
    return true;
}

// Answers 0 for a key that was used and 1 for one that was not. Home, End and the page keys only
// scroll; the current row changes with the arrows and with typing.
int32_t VTextDropDownList::KeyDown(const TbEventRecord& key)
{
    if (fChoices == nullptr)
        return 1;
    const int32_t count = fChoices->GetCount();
    const int32_t current = fChoices->GetCurrentIndex();
    switch (KeyOf(key)) {
    case kKeyHome: NotifyParent(this, kNotifyScrollVertical, -GetExtentHeight()); return 0;
    case kKeyEnd: NotifyParent(this, kNotifyScrollVertical, GetExtentHeight()); return 0;
    case kKeyPageUp: NotifyParent(this, kNotifyScrollVertical, -GetHeight()); return 0;
    case kKeyPageDown: NotifyParent(this, kNotifyScrollVertical, GetHeight()); return 0;
    case kKeyUp:
        // With no current row, Up takes the last one and Down the first. At either end the arrows
        // do not wrap.
        if (current != 1 && count > 0)
            SelectAndNotify(current < 1 ? count : current - 1);
        return 0;
    case kKeyDown:
        if (current != count && count > 0)
            SelectAndNotify(current < 1 ? 1 : current + 1);
        return 0;
    default: break;
    }
    const auto c = char(key.message & 0xFF);
    const int32_t code = KeyOf(key);
    // Command keys, Tab, Return and events without a character end the typed prefix and are left
    // to the caller.
    if ((key.modifiers & kModifierCommand) != 0 || code == kKeyTab || code == kKeyReturn || c == 0) {
        fPrefix.clear();
        return 1;
    }
    const uint32_t now = VSystem::GetTicks();
    // After a pause longer than kTypeAheadTicks the next character begins a new prefix; until then
    // characters accumulate.
    if (now - fLastKeyTime > kTypeAheadTicks)
        fPrefix.clear();
    fLastKeyTime = now;
    fPrefix.push_back(char16_t(uint8_t(c)));
    std::u16string pattern = fPrefix;
    pattern.push_back(kIntlWildcard);
    VStr<255> search;
    search.FromUniChars(pattern.data(), 0, int32_t(pattern.size()));
    // The search starts after the current row and wraps to the first, and only then tries again in
    // mode 2. Because the current row comes last, a longer prefix can move on to a later match
    // even if the current row still fits.
    int32_t found = FindChoiceText(fChoices, search, current + 1, 0);
    if (found == 0)
        found = FindChoiceText(fChoices, search, 1, 0);
    if (found == 0)
        found = FindChoiceText(fChoices, search, current + 1, 2);
    if (found == 0)
        found = FindChoiceText(fChoices, search, 1, 2);
    if (found != 0 && found != current)
        SelectAndNotify(found);
    return 0;
}

// ---- VTextDropDown

VTextDropDown::VTextDropDown(VFrame* parent) : VDropDown(parent, 0), fRowHeight(int16_t(DropDownRowHeight())) { }

VTextDropDown::VTextDropDown(VFrame* parent, VPainter*, VResourceFile* file, int16_t resourceId, int32_t commandId)
    : VTextDropDown(parent)
{
    SetFocusable(true);
    std::vector<uint8_t> d = ReadControlDescription(file, "XDRP"_os, resourceId, 68);
    if (!d.empty()) {
        // The count at byte 64 says how many 66-byte string records follow from byte 68, so 3
        // strings need 266 bytes. The check here is what lets BuildChoices index the records
        // without testing again.
        const int16_t n = DescriptionWord(&d[64]);
        if (n < 0 || 68 + size_t(n) * 66 > d.size())
            d.clear(); // strings past the end: the description is not used
    }
    if (d.empty()) {
        PlaceUndescribed(commandId);
        return;
    }
    PlaceDescribed(d, commandId);
    VStr<255> text;
    ReadDescriptionText(file, d, 20, text);
    SetText(text);
    SetMaximumRows(d[62]);
    // Bit 0x80 of byte 63 makes the field editable; BuildChoices reads bit 0x10 of the same byte
    // for sorting.
    SetEditable((d[63] & 0x80) != 0);
    BuildChoices(file, d);
    // The description's text becomes the value only if there are no choices, since otherwise
    // BuildChoices has set the first choice.
    if (VCommand* c = GetCommand(); c != nullptr && c->GetValue() == nullptr && !HasChoices())
        c->SetString(this, text, false);
    SetInputFilter(MakeDescriptionInputFilter(DescriptionWord(&d[56])));
}

void VTextDropDown::BuildChoices(VResourceFile* file, const std::vector<uint8_t>& d)
{
    VCommand* c = GetCommand();
    if (c == nullptr)
        return;
    const OSType source = OSType(DescriptionLong(&d[58]));
    const int16_t n = DescriptionWord(&d[64]);
    // Each record is a length byte followed by text. The length is cut to 65 so that a larger byte
    // cannot read into the next record.
    auto stringAt = [&](int16_t i, VString& s) {
        const uint8_t* p = &d[68 + size_t(i) * 66];
        s.FromBytes(p + 1, 0, std::min<uint8_t>(p[0], 65), kCharSetMac);
    };
    VArrayValue* choices = nullptr;
    VStr<255> s;
    switch (source) {
    case "TEXT"_os: {
        auto* a = new VArrayString();
        for (int16_t i = 0; i < n; ++i) {
            stringAt(i, s);
            a->AppendString(s);
        }
        choices = a;
        break;
    }
    case "LONG"_os: {
        auto* a = new VArrayLong();
        for (int16_t i = 0; i < n; ++i) {
            stringAt(i, s);
            a->AppendLong(s.GetLong());
        }
        choices = a;
        break;
    }
    case "REAL"_os: {
        auto* a = new VArrayReal();
        for (int16_t i = 0; i < n; ++i) {
            stringAt(i, s);
            a->AppendReal(s.GetReal());
        }
        choices = a;
        break;
    }
    case "STR#"_os:
        if (n >= 1 && file != nullptr) {
            stringAt(0, s);
            // The first string names the list: a number other than 0 is taken as a resource id,
            // and anything that reads as 0 as a resource name.
            const int32_t id = s.GetLong();
            choices = id != 0 ? file->NewStringList(int16_t(id)) : file->NewNamedStringList(s);
        }
        break;
    case "RES#"_os:
        if (n >= 1 && file != nullptr && d[68] >= 4) {
            // The type in the four bytes after the length, byte-reversed.
            const uint8_t* t = &d[69];
            // The stored bytes T, C, I, P give the type PICT.
            const ResType type = ResType(uint32_t(t[3]) << 24 | uint32_t(t[2]) << 16 | uint32_t(t[1]) << 8 | t[0]);
            if (VArrayWord* ids = file->GetIDs(type)) {
                auto* a = new VArrayLong();
                for (int32_t i = 1; i <= ids->GetCount(); ++i)
                    a->AppendLong(ids->GetLong(i));
                // The ids are copied into an array of longs, and the array they came in is deleted
                // here.
                delete ids;
                choices = a;
            }
        }
        break;
    case "FNTT"_os:
    case "FONT"_os: {
        if (gSystem != nullptr) {
            gSystem->LoadFontLists();
            auto* a = new VArrayString();
            for (const std::string& name : gSystem->GetFontNames(source == "FONT"_os)) {
                s.FromCString(name.c_str(), kCharSetAnsi);
                a->AppendString(s);
            }
            choices = a;
        }
        fFontList = true;
        break;
    }
    default: break;
    }
    if (choices == nullptr)
        return;
    // Sorting comes before the selection, so the starting value is the first choice of the sorted
    // order.
    if ((d[63] & 0x10) != 0)
        choices->Sort(false);
    choices->SetCurrentIndex(1);
    c->SetChoices(choices, false);
    if (choices->GetCount() >= 1) {
        ChoiceText(choices, 1, s);
        c->SetString(this, s, false);
    }
}

VTextDropDown::~VTextDropDown() = default;

void VTextDropDown::SetInputFilter(VInputFilter* filter)
{
    // Passing the filter already held must not reset the pointer, which would delete it. A live
    // editor uses the raw pointer, so it gets the new one straight away.
    if (filter != fFilter.get())
        fFilter.reset(filter);
    if (VFrameTextEdit* e = GetEditor())
        e->SetInputFilter(fFilter.get());
}

VArrayValue* VTextDropDown::Choices() const
{
    VCommand* c = GetCommand();
    return c != nullptr ? c->GetChoices() : nullptr;
}

bool VTextDropDown::HasChoices() const
{
    VArrayValue* choices = Choices();
    return choices != nullptr && choices->GetCount() >= 1;
}

int32_t VTextDropDown::GetListHeight(int32_t maximum)
{
    if (!HasChoices())
        return 0;
    // The height is a whole number of rows, limited by the space, the number of choices and
    // fMaxRows. With 476 pixels, rows of 17, 12 choices and a maximum of 8, the list is 136 high.
    // Negative space gives 0.
    const int32_t rows = std::min(maximum / fRowHeight, std::min<int32_t>(Choices()->GetCount(), fMaxRows));
    return fRowHeight * std::max(rows, 0);
}

void VTextDropDown::DrawContent(VPainter& painter, const VRect& rect)
{
    if (GetDisplayMode() == 1) {
        VStr<1> none;
        painter.DrawThemeElement(3, 0, rect.x, rect.y, rect.width, rect.height, &none, nullptr);
        return;
    }
    VStr<255> text;
    ValueText(GetCommand(), text);
    if (text.GetLength() == 0)
        return;
    painter.UseSystemFont(5);
    painter.DrawThemeElement(3, IsCommandEnabled() ? 0 : -96, rect.x, rect.y, rect.width, rect.height, &text, nullptr);
}

// Makes the command's value a string. A value of another kind is replaced by its text, and a
// missing one by the current choice, or by empty text without choices.
void VTextDropDown::EnsureValue()
{
    VCommand* c = GetCommand();
    if (c == nullptr)
        return;
    const VValue* v = c->GetValue();
    if (v != nullptr && v->GetKind() == kValueString)
        return;
    VStr<255> text;
    if (v != nullptr)
        c->GetValueText(text);
    else if (VArrayValue* choices = Choices())
        ChoiceText(choices, choices->GetCurrentIndex(), text);
    c->SetString(this, text, true);
}

VFrameTextEdit* VTextDropDown::CreateEditor()
{
    VRect content;
    GetContentRect(content);
    VComputingPainter measuring;
    measuring.UseSystemFont(5);
    // Centres one line, moved down by a pixel: for a content height of 16 and a line of 12, the
    // editor starts 3 pixels down and is 13 high.
    const int32_t d = (content.height - measuring.GetLineHeight()) / 2 + 1;
    auto* editor = new VFrameTextEdit(this, kFieldEditStyle,
        VRect(content.x, content.y + d, content.width, std::max(content.height - d, 1)));
    SetEditor(editor);
    editor->SetInputFilter(fFilter.get());
    VStr<255> text;
    ValueText(GetCommand(), text);
    editor->SetFilteredText(fFilter.get(), text);
    // Loading the text is not an edit, and without this reset Commit could treat an untouched
    // field as changed.
    editor->SetChanged(false);
    editor->Invalidate(kInvalImmediate);
    return editor;
}

void VTextDropDown::ApplyChoiceToEditor()
{
    EnsureValue();
    VCommand* c = GetCommand();
    VArrayValue* choices = Choices();
    if (c == nullptr || choices == nullptr)
        return;
    VStr<255> text;
    ChoiceText(choices, choices->GetCurrentIndex(), text);
    // The text goes directly into the value and not through the command's SetString; EnsureValue
    // has made it a string where the command accepted that.
    if (auto* value = dynamic_cast<VString*>(c->GetValue()))
        value->FromString(text);
    if (VFrameTextEdit* e = GetEditor()) {
        e->SetText(text, false);
        e->SelectAll();
        // Marked as changed so that a later Commit stores the chosen text instead of returning
        // early.
        e->SetChanged(true);
    }
}

bool VTextDropDown::Commit()
{
    if (GetParent() != nullptr)
        EndTipForVisit();
    VCommand* c = GetCommand();
    if (c == nullptr)
        return false;
    // The notification below can lead to a focus change, and CanLoseFocus would come back here.
    // The flag stays set after a success and is cleared by a new visit, a click or a new list.
    if (IsCommitting())
        return true;
    SetCommitting(true);
    EnsureValue();
    VFrameTextEdit* e = GetEditor();
    // Without an editor there is no typed text to store, and the receiver's answer decides.
    if (e == nullptr)
        return Notify(this, GetCommandId(), 0);
    if (!e->IsChanged())
        return true;
    VStr<255> old, typed;
    c->GetValueText(old);
    e->GetFilteredText(fFilter.get(), typed);
    c->SetString(this, typed, false);
    // A refused value is undone in both the command and the editor, and the editor gets the focus
    // again. Clearing the flag lets the next attempt be checked like the first.
    if (!Notify(this, GetCommandId(), 0)) {
        EnsureValue();
        c->SetString(this, old, true);
        e->SetText(old, false);
        e->SetFocused();
        SetCommitting(false);
        return false;
    }
    VStr<255> shown;
    // The text is read back from the command, so the editor shows whatever the value became during
    // the notification.
    c->GetValueText(shown);
    e->SetText(shown, false);
    e->SetChanged(false);
    return true;
}

bool VTextDropDown::CanLoseFocus() const
{
    // After a cancel the focus may leave without storing anything. Otherwise asking the question
    // commits the text, and a refused value keeps the focus here.
    if (WasCancelled())
        return true;
    return const_cast<VTextDropDown*>(this)->Commit();
}

void VTextDropDown::ButtonClicked(const VPoint& point)
{
    if (GetParent() == nullptr)
        return;
    VCommand* c = GetCommand();
    VArrayValue* choices = Choices();
    if (c == nullptr || choices == nullptr)
        return;
    if (VFrameTextEdit* e = GetEditor())
        e->SelectAll();
    // The list opens on the row that matches the value, or on row 1 if none does. This index is
    // also the one restored after a cancel.
    const int32_t found = c->GetValue() != nullptr ? c->FindChoice(nullptr) : 0;
    choices->SetCurrentIndex(found != 0 ? found : 1);
    const int32_t before = choices->GetCurrentIndex();
    VStr<255> oldValue;
    c->GetValueText(oldValue);
    OpenList(point);
    // Return and Enter only leave a request, which is served once the list is gone. A Commit that
    // succeeds leaves the committing flag set, so the branch that stores the list's choice is
    // skipped.
    if (fCommitAfterClose) {
        Commit();
        fCommitAfterClose = false;
    }
    if (WasCancelled()) {
        // Escape or a click outside: the choice and the value as they were.
        choices->SetCurrentIndex(before);
        VStr<255> now;
        c->GetValueText(now);
        // The old text is written back if the text differs, and also if the value is not a string.
        if (now.CompareTo(oldValue, 0) != 0 || (c->GetValue() != nullptr && c->GetValue()->GetKind() != kValueString))
            c->SetString(this, oldValue, true);
        if (VFrameTextEdit* e = GetEditor()) {
            e->SetText(oldValue, false);
            e->SetChanged(false);
        }
    } else if (!IsCommitting()) {
        // Set before the notification, so a focus change it causes does not commit the same choice
        // twice.
        SetCommitting(true);
        VStr<255> text;
        ChoiceText(choices, choices->GetCurrentIndex(), text);
        c->SetString(this, text, true);
        if (VFrameTextEdit* e = GetEditor()) {
            e->SetText(text, false);
            e->SetChanged(false);
        }
        Notify(this, GetCommandId(), 0);
    }
    Invalidate(kInvalDeferred);
}

void VTextDropDown::FillList(VDropWindow& window)
{
    VArrayValue* choices = Choices();
    if (choices == nullptr || choices->GetCount() < 1)
        return;
    fScroller = new VViewScroller(&window, false, false, false, nullptr);
    fScroller->SetPositionAndSize(0, 0, window.GetWidth(), window.GetHeight(), kInvalNone);
    fList = new VTextDropDownList(fScroller, choices, fRowHeight, fFontList);
    fScroller->SetScrolledView(fList, false);
    // The scroll bar appears only if the rows do not fit: 12 rows of 17 need 204 pixels, more than
    // a window of 136.
    if (choices->GetCount() * fRowHeight > window.GetHeight())
        fScroller->SetVerticalScrollBar(true, false);
    fScroller->Layout(kInvalNone);
    // Selecting comes after the layout because SelectRow compares the row with the view's height
    // to decide whether to scroll.
    fList->SelectRow(choices->GetCurrentIndex());
}

void VTextDropDown::CloseList()
{
    if (fScroller != nullptr)
        fScroller->SetScrolledView(nullptr, false);
    // KeyDown and MouseWheel test these pointers, so they must not outlast the window.
    fList = nullptr;
    fScroller = nullptr; // goes with the drop window
}

void VTextDropDown::MouseWheel(const VWheelEvent& event)
{
    // A positive wheel count scrolls towards the top: 2 steps with rows of 17 send -34.
    if (fScroller != nullptr && IsOpen())
        fScroller->Notify(fList, kNotifyScrollVertical, -event.click.GetWheelCount() * fRowHeight);
}

// Serves the field both with the list closed and from inside the list's loop, and answers 0 for a
// key that was used.
int32_t VTextDropDown::KeyDown(const TbEventRecord& key)
{
    EndTipForVisit();
    if (IsHidden() || !IsShown())
        return 1;
    const int32_t code = KeyOf(key);
    switch (code) {
    case kKeyTab:
        Commit();
        CloseListLoop(false);
        return 0;
    case kKeyReturn:
    case kKeyEnter:
        if (IsOpen()) {
            fCommitAfterClose = true;
            CloseListLoop(false);
        } else {
            Commit();
        }
        return 0;
    case kKeyHome:
    case kKeyEnd:
    case kKeyPageUp:
    case kKeyPageDown:
    case kKeyUp:
    case kKeyDown:
        if (!IsOpen() && HasChoices()) {
            // With the list closed, a navigation key only opens it and does not move the selection
            // as well. The call returns after the list has closed again.
            ButtonClicked(VPoint(-32000, -32000));
            return 0;
        }
        if (IsOpen() && fList != nullptr)
            return fList->KeyDown(key);
        return 1;
    case kKeyEscape:
        CloseListLoop(true);
        return 0;
    default: break;
    }
    if (VFrameTextEdit* e = GetEditor()) {
        e->FilteredKeyDown(fFilter.get(), key);
        if (IsOpen() && fList != nullptr) {
            VStr<255> text;
            e->GetWholeText(text);
            // While typing, the list follows the editor's text. SelectRow sends no notification,
            // so the matching choice does not overwrite what is being typed.
            const int32_t found = FindChoiceText(Choices(), text, 1, 0);
            if (found != 0)
                fList->SelectRow(found);
        }
        return 0;
    }
    // Without an editor, typed characters go to the list's own search by prefix.
    if (IsOpen() && fList != nullptr)
        return fList->KeyDown(key);
    return 1;
}

bool VTextDropDown::Notify(VFrame* sender, int32_t code, intptr_t data)
{
    // Codes 1 and 2 go to the editor as undo and redo while it exists; without it they take the
    // base class's path.
    if (code >= 1 && code <= 2 && GetEditor() != nullptr)
        return code == 1 ? GetEditor()->Undo() : GetEditor()->Redo();
    return VDropDown::Notify(sender, code, data);
}

int32_t VTextDropDown::GetCursorAt(const VPoint& point) const
{
    VRect content;
    GetContentRect(content);
    // The button area gives 0 even in an editable field.
    return IsEditable() && content.ContainsPoint(point) ? 1 : 0;
}

VFrame* VTextDropDown::Clone(VFrame* newParent, intptr_t arg) const
{
    auto* copy = new VTextDropDown(newParent);
    copy->CopyFrom(newParent, *this, arg);
    return copy;
}

void VTextDropDown::CopyFrom(VFrame* newParent, const VFrame& source, intptr_t arg)
{
    VDropDown::CopyFrom(newParent, source, arg);
    // The input filter, the editor and the open list's pointers are not copied here, so the copy
    // starts without sharing any of them.
    if (const auto* s = dynamic_cast<const VTextDropDown*>(&source)) {
        fMaxRows = s->fMaxRows;
        fRowHeight = s->fRowHeight;
        fFontList = s->fFontList;
    }
}
