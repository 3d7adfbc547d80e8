/*
 * Shows an object library as a window of thumbnail cells and carries out selecting, cut, copy,
 * paste, clear, rename and dragging on its entries. Input arrives by menu, pop-up menu, keyboard,
 * or the cell area, which is served both by a plug-in and by AreaMessage; both use the same cell
 * geometry and drawing. The window keeps a one-based selection, 0 for none, and leaves changes of
 * the stored entries to its CObjectLibDoc. Entries travel through the clipboard, even when
 * dragged. Document and window point at each other, and destroying the window closes the library
 * unless the document was forgotten first. StartObjectLibWindows must run before windows are
 * looked up, because the lookup goes through the manager it creates.
 */
#include "design/toolkit/ObjectLibraryWindow.h"
#include "support/services/ToolboxEditorServices.h"

#include "app/DesignWindowRegistry.h"
#include "app/StandardMenuBars.h"
#include "design/formeditor/DragIn.h"
#include "design/formeditor/ObjectScrap.h"
#include "design/formobjects/ObjectPainting.h"
#include "forms/entry/DialogApi.h"
#include "forms/entry/DialogObjects.h"
#include "design/toolkit/ObjectLibrary.h"
#include "forms/windows/WindowKinds.h"
#include "framework/core/VString.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPainter.h"
#include "framework/graphics/VShape.h"
#include "framework/graphics/VPicture.h"
#include "framework/windows/VClic.h"
#include "framework/windows/VPlugIn.h"
#include "framework/windows/VTracking.h"
#include "framework/text/IndexedStrings.h"
#include "support/dialogs/AlertDialogs.h"
#include "support/windows/WindowChores.h"
#include "toolbox/Windows.h"
#include "toolbox/Events.h"
#include "toolbox/Menus.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/Scrap.h"
#include "toolbox/System.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr int16_t kFileMenu = 1400, kCloseItem = 3;
// UpdateMenus sets the items of one of these two menus, chosen by whether the library is writable;
// OnMenuItem takes items 4 to 7 from either.
constexpr int16_t kEditMenu = 1500, kReadOnlyEditMenu = 1701;

void Beep() { TbBeep(1); }

// Passes no handle, so only the returned length matters; zero or a negative result counts as no
// objects.
bool ClipboardHasObjects() { return TbScrapGet(nullptr, kObjectsScrapType, nullptr) > 0; }

std::string LibraryFileName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Finds the library window by walking the open documents, so a window whose document is gone is
// not found. The answer is null for a null window, for a window of another sort and while there is
// no manager.
CObjectLibWindow* LibraryWindowOf(TbWindow* window)
{
    if (CObjectLibMgr* m = TheObjectLibMgr())
        for (const auto& d : m->Documents())
            if (CObjectLibWindow* w = d->Window(); w && window && w->GetWindow() != 0
                                                   && TbWindowFromId(w->GetWindow()) == window)
                return w;
    return nullptr;
}

// The 'ObjL' kind: 2 and 7 close the window (and its library), 3 shows the design menu
// bar; 1, 3, 4 and 6 give their event to the dialog.
bool KindHandler(TbWindow* window, int32_t, int32_t message, const uint8_t*, void* data)
{
    CObjectLibWindow* w = LibraryWindowOf(window);
    if (!w)
        return false;
    switch (message) {
    case kWindowMessageClose:
    case kWindowMessageCloseAll: CloseObjectLibWindow(w); return true;
    case kWindowMessageActivate:
        InstallMenuBar(2);
        w->UpdateMenus();
        [[fallthrough]];
    case kWindowMessageEvent:
    case kWindowMessageRedraw:
    case kWindowMessageDeactivate: {
        const auto* event = static_cast<const TbEventRecord*>(data);
        return event && VDial7Q::ServeModelessEvent(*event);
    }
    default: return false;
    }
}

} // namespace

namespace {

// The cell area as a plug-in. It keeps no state but the back pointer to its window, which either
// side may cut first: the window's destructor calls Detach, and this destructor calls ForgetArea.
// Each method therefore tests the pointer before using it.
class CObjectLibPlugIn : public VPlugIn {
public:
    CObjectLibPlugIn(CObjectLibWindow* window, const VString& name) : VPlugIn(window, name), fWindow(window) {}
    ~CObjectLibPlugIn() override
    {
        if (fWindow)
            fWindow->ForgetArea(this);
    }
    // The window goes first.
    void Detach() { fWindow = nullptr; }
    void Draw(VPainter& painter) override
    {
        VPlugIn::Draw(painter);
        if (CObjectLibDoc* d = fWindow ? fWindow->Document() : nullptr)
            DrawLibraryCells(painter, d->Items(), fWindow->Selected(), GetWidth());
    }
    // A press selects the cell under it; held and moved 4 pixels it drags the entry out.
    bool MouseDown(VClic& click) override
    {
        if (!fWindow)
            return false;
        if (click.IsRight())
            return RightMouseDown(click);
        int32_t ox = 0, oy = 0;
        GetScreenOrigin(&ox, &oy);
        // The cell is found from area coordinates, but the drag distance is measured on the
        // screen, so the area's origin is added. TbPoint takes the vertical part first: origin
        // (300, 200) and a press at x 10, y 20 give v 220, h 310.
        fWindow->PressCell(click.x, click.y, GetWidth(), TbPoint { int16_t(oy + click.y), int16_t(ox + click.x) });
        return true;
    }
    bool RightMouseDown(VClic& click) override
    {
        if (!fWindow)
            return false;
        // Selecting comes before the menu, so that its commands act on the cell under the mouse. A
        // press on an empty place keeps the earlier selection.
        fWindow->ClickCell(click.x, click.y, GetWidth());
        int32_t ox = 0, oy = 0;
        GetScreenOrigin(&ox, &oy);
        fWindow->ContextClick(TbPoint { int16_t(oy + click.y), int16_t(ox + click.x) });
        return true;
    }

private:
    CObjectLibWindow* fWindow;
};

} // namespace

CObjectLibWindow::CObjectLibWindow(CObjectLibDoc* doc) : VDial7Q(nullptr, "ObjectLibrary"), fDoc(doc) {}

// Cuts each link before the thing behind it goes. The plug-in is only detached here, not deleted,
// and the design window record is still present only if OnClose has not removed it already.
CObjectLibWindow::~CObjectLibWindow()
{
    if (fPlugIn)
        static_cast<CObjectLibPlugIn*>(fPlugIn)->Detach();
    fPlugIn = nullptr;
    if (fRecord) {
        UnregisterDesignWindow(fRecord);
        fRecord = nullptr;
        RefreshWindowsMenu();
    }
    // The window's end closes its library.
    if (CObjectLibDoc* d = fDoc) {
        // Both pointers are cleared before CloseLibrary runs, so the document being closed no
        // longer names this half-destroyed window.
        fDoc = nullptr;
        d->SetWindow(nullptr);
        if (CObjectLibMgr* m = TheObjectLibMgr())
            m->CloseLibrary(d);
    }
}

// True also proves that fDoc is not null; the editing methods use fDoc without a further test once
// this has answered true.
bool CObjectLibWindow::Writable() const { return fDoc && fDoc->IsWritable(); }

// Matches the area name without regard to case and answers null for other names. A second request
// gets the plug-in made by the first, so the window has one cell area at a time.
VPlugIn* CObjectLibWindow::CreatePlugIn(const VString& areaName)
{
    char buffer[256];
    areaName.ToCString(buffer, sizeof buffer, kCharSetAnsi);
    std::string name(buffer);
    for (char& c : name)
        c = char(std::tolower(uint8_t(c)));
    if (name != "vplugarea")
        return nullptr;
    if (!fPlugIn)
        fPlugIn = new CObjectLibPlugIn(this, areaName);
    return fPlugIn;
}

void CObjectLibWindow::OnPreOpen()
{
    SetObjectHandler("vPlugArea");
    SetLong("vCount", 0);
    SetLong("vCurCell", 0);
    SetText("vObjectName", "");
    SetText("vObjectType", "");
}

void CObjectLibWindow::OnOpen()
{
    SetLong("vCount", fDoc ? int32_t(fDoc->Items().size()) : 0);
    Redraw("Text@");
    TbWindow* window = GetWindow() != 0 ? TbWindowFromId(GetWindow()) : nullptr;
    if (window)
        AttachWindowKind(window, kObjectLibWindowKind);
    // Only a writable library gets a design window record, and so an entry through
    // AttachDesignWindow; a read-only one opens without it. The test of fRecord keeps a second
    // call from making another.
    if (Writable() && !fRecord) {
        fRecord = NewDesignWindowRecord(kObjectLibRecordKind);
        if (fRecord && window)
            AttachDesignWindow(window, fRecord);
        RefreshWindowsMenu();
    }
}

void CObjectLibWindow::OnClose()
{
    if (fRecord) {
        UnregisterDesignWindow(fRecord);
        fRecord = nullptr;
        RefreshWindowsMenu();
    }
}

// Edit items 4 to 7 become commands 3 to 6, one lower, so item 4 is Cut and item 7 is Clear. A
// choice not handled here is kept as the pending menu choice.
void CObjectLibWindow::OnMenuItem(int16_t menu, int16_t item)
{
    if (menu == kFileMenu && item == kCloseItem) {
        End(1);
        return;
    }
    if ((menu == kEditMenu || menu == kReadOnlyEditMenu) && item >= 4 && item <= 7) {
        DoCommand(int16_t(item - 1), 0);
        return;
    }
    SetPendingMenuChoice(menu, item);
}

// Takes two sets of numbers: 3 to 6 from the edit menu and the kLib... commands from the pop-up
// menu and the double click. A number in neither set selects the entry given by the argument,
// which the other commands ignore.
void CObjectLibWindow::DoCommand(int16_t command, int32_t argument)
{
    switch (command) {
    case 3:
    case kLibCutCommand: Cut(); break;
    case 4:
    case kLibCopyCommand: CopyEntry(); break;
    case 5:
    case kLibPasteCommand: PasteEntry(); break;
    case 6:
    case kLibClearCommand: ClearEntry(); break;
    case kLibRenameCommand:
    case kLibDoubleClickCommand: RenameEntry(); break;
    default: SelectEntry(argument); break;
    }
}

// Sets the selection and the dialog variables that show it. -1 means the last entry: with 5
// entries it selects 5, and with none it becomes 0. Any n outside 1 to the count clears the
// selection and still answers true; false means that the entries are not loaded. The cells are not
// redrawn here, so callers that change what they show redraw "vPlugArea" themselves.
bool CObjectLibWindow::SelectEntry(int32_t n)
{
    if (!fDoc || !fDoc->EntriesLoaded())
        return false;
    const int32_t count = int32_t(fDoc->Items().size());
    const int32_t c = n == -1 ? count : n;
    const bool listed = c >= 1 && c <= count;
    fSelected = listed ? c : 0;
    SetText("vObjectName", listed ? fDoc->Items()[size_t(c - 1)].name : std::string());
    SetLong("vObjectType", listed ? fDoc->Items()[size_t(c - 1)].formId : 0);
    SetLong("vCount", count);
    SetLong("vCurCell", listed ? c : 0);
    Redraw("Text@");
    return true;
}

bool CObjectLibWindow::CopyEntry()
{
    // The selection counts from 1 and the document's index from 0, hence the subtraction; 0 has to
    // be refused before it.
    if (!fDoc || fSelected == 0 || !fDoc->CopyEntryToScrap(fSelected - 1)) {
        Beep();
        return false;
    }
    SelectEntry(fSelected);
    return true;
}

void CObjectLibWindow::Cut()
{
    if (!Writable()) {
        Beep();
        return;
    }
    // The entry is removed only when its copy reached the clipboard, so a failed copy loses
    // nothing.
    if (CopyEntry())
        ClearEntry();
}

void CObjectLibWindow::PasteEntry()
{
    if (!Writable()) {
        Beep();
        return;
    }
    if (ClipboardHasObjects() && fDoc->AddEntryFromScrap())
        Redraw("vPlugArea");
    // The document's last entry becomes the selection, which is the new one when the paste added
    // one. This also runs when nothing was added.
    SelectEntry(-1);
}

void CObjectLibWindow::ClearEntry()
{
    // The order of the tests matters: Writable proves the document, and a selection other than 0
    // makes the index valid, before the form id is read. The document deletes by form id, not by
    // position.
    if (!Writable() || fSelected == 0 || !fDoc->DeleteEntry(fDoc->Items()[size_t(fSelected - 1)].formId)) {
        Beep();
        return;
    }
    Redraw("vPlugArea");
    // The old position may now be past the end or name a different entry, so the last remaining
    // one is selected, or none in an empty library.
    SelectEntry(-1);
}

void CObjectLibWindow::RenameEntry()
{
    if (!Writable() || fSelected == 0) {
        Beep();
        return;
    }
    uint8_t prompt[256] = { 0 }, text[256] = { 0 };
    GetIndexedString(prompt, kLibraryTexts, 8);
    const std::string& name = fDoc->Items()[size_t(fSelected - 1)].name;
    // The name becomes a Pascal string, length byte first, so it is capped at the 255 bytes that
    // byte can count and the buffer can hold.
    text[0] = uint8_t(std::min<size_t>(name.size(), 255));
    std::memcpy(text + 1, name.data(), text[0]);
    RequestDialog(prompt, text, nullptr);
    if (DialogCancelled)
        return;
    // At most 31 characters, a double-byte character not split.
    int n = std::min<int>(text[0], 31);
    if (n < text[0] && n > 0 && (text[n] & 0xC0) == 0xC0)
        --n;
    text[0] = uint8_t(n);
    if (fDoc->RenameEntry(fDoc->Items()[size_t(fSelected - 1)].formId, text)) {
        // Selecting the same entry again brings the new name into the dialog's text; the redraw
        // then puts it in the cell's name band.
        SelectEntry(fSelected);
        Redraw("vPlugArea");
    }
}

// Takes an entry dropped from another library by pasting it, since the drag has already put it on
// the clipboard. The clipboard is looked at again here, whatever the caller filled in. PasteEntry
// answers nothing, so success is read from the growth of the entry list.
bool CObjectLibWindow::Drop(const LibraryDragSource& source)
{
    LibraryDragSource seen = source;
    seen.scrapHasObjects = ClipboardHasObjects();
    if (!LibraryCanAcceptDrag(Writable(), seen) || !seen.scrapHasObjects)
        return false;
    const size_t before = fDoc->Items().size();
    PasteEntry();
    return fDoc->Items().size() > before;
}

bool CObjectLibWindow::KeyDown(int16_t character)
{
    // Codes 127 and 8 are the ASCII delete and backspace characters. Other keys, or no selection,
    // are left to the caller.
    if ((character != 127 && character != 8) || fSelected == 0)
        return false;
    if (AreYouSureDialog(nullptr))
        ClearEntry();
    // The key counts as handled even when the question was answered with no.
    return true;
}

// Answers the cell at a point and selects it if it is not selected yet. Outside the cells it
// answers 0 and leaves the selection alone, and a press on the selected cell causes no redraw.
int32_t CObjectLibWindow::ClickCell(int32_t x, int32_t y, int32_t viewWidth)
{
    if (!fDoc || !fDoc->EntriesLoaded())
        return 0;
    const int32_t cell = LibraryCellAt(x, y, viewWidth, int32_t(fDoc->Items().size()));
    if (cell != 0 && cell != fSelected) {
        SelectEntry(cell);
        Redraw("vPlugArea");
    }
    return cell;
}

// Waits while the button is down and starts a drag as soon as the mouse has moved far enough from
// the press. True means that a drag was made and taken; a plain click has selected its cell but
// still answers false.
bool CObjectLibWindow::PressCell(int32_t x, int32_t y, int32_t viewWidth, TbPoint global)
{
    if (ClickCell(x, y, viewWidth) == 0)
        return false;
    TbPoint mouse {};
    while (MouseStillDown()) {
        TbMouseGetGlobal(&mouse);
        if (LibraryDragStarts(global.h, global.v, mouse.h, mouse.v))
            return DragEntryOut();
    }
    return false;
}

// Serves the cell area through dialog messages, answering 1 for a message it handled and 0
// otherwise. It repeats the plug-in's work with the same helpers, so a change to pressing or
// drawing has to suit both routes.
int32_t CObjectLibWindow::AreaMessage(const std::string&, int32_t message, intptr_t data)
{
    DialogHandle dialog = DialogOfContextId(Context());
    if (!dialog || !fDoc)
        return 0;
    TbRect r {};
    GetDialogObjectRect(dialog, "vPlugArea", &r);
    const int32_t width = r.right - r.left;
    switch (message) {
    case kDialogAreaDrawMessage: {
        // The port is the window's, clipped to the area.
        VPainter painter(TbPortGetDC(), false);
        painter.Begin();
        // Moves the origin to the area's corner, because DrawLibraryCells places its first cell at
        // 0, 0.
        painter.PushOrigin(r.left, r.top);
        painter.SetFillRGBColor(0xFFFFFF);
        painter.PaintRect(0, 0, width, r.bottom - r.top);
        DrawLibraryCells(painter, fDoc->Items(), fSelected, width);
        painter.End();
        return 1;
    }
    case kDialogAreaClickMessage: {
        const auto* click = reinterpret_cast<const DialogAreaClick*>(data);
        if (!click)
            return 0;
        const TbEventRecord& e = DialogAreaEvent();
        TbWindow* window = GetWindow() != 0 ? TbWindowFromId(GetWindow()) : nullptr;
        // The event's point is relative to the window, so the window's corner is added to get the
        // screen point: a press at v 30 in a window whose top is 100 gives v 130.
        const TbPoint global { int16_t(e.where.v + (window ? window->bounds.top : 0)),
                               int16_t(e.where.h + (window ? window->bounds.left : 0)) };
        // A right click (Control with the press) pops the commands up.
        if (e.modifiers & kModifierControl) {
            ClickCell(click->where.h, click->where.v, width);
            ContextClick(global);
            return 1;
        }
        // A second press on the same cell soon after the first is a double click: the
        // dialog layer does not always say so itself.
        const int32_t cell = LibraryCellAt(click->where.h, click->where.v, width, int32_t(fDoc->Items().size()));
        const bool twice = click->doubleClick
                           || (cell != 0 && cell == fLastPressCell && e.when - fLastPressTime <= TbDoubleClickTime());
        // A double click clears the remembered cell, so a third quick press starts a new pair
        // instead of counting as another double click.
        fLastPressCell = twice ? 0 : cell;
        fLastPressTime = e.when;
        if (twice) {
            if (ClickCell(click->where.h, click->where.v, width) != 0)
                DoCommand(kLibDoubleClickCommand, 0);
            return 1;
        }
        PressCell(click->where.h, click->where.v, width, global);
        return 1;
    }
    case kDialogAreaKeyMessage: {
        const TbEventRecord& e = DialogAreaEvent();
        return (e.what == kEventKeyDown || e.what == kEventAutoKey) && KeyDown(int16_t(e.message & 0xFF)) ? 1 : 0;
    }
    default: return 0;
    }
}

namespace {

// The release over another library's window: that library takes the entry.
bool DropOnLibraryWindow(TbPoint global, void* data)
{
    auto* source = static_cast<CObjectLibWindow*>(data);
    TbWindow* under = nullptr;
    TbWindowFindAtPoint(global, &under);
    CObjectLibWindow* target = LibraryWindowOf(under);
    if (!target)
        return false;
    LibraryDragSource drag;
    drag.offersLibrary = true;
    drag.fromThisWindow = target == source;
    return target->Drop(drag);
}

// The library window an entry is dragged over shows that it would take it.
void FollowOverLibraries(TbPoint global, void* data, bool released)
{
    auto* source = static_cast<CObjectLibWindow*>(data);
    static CObjectLibWindow* shown = nullptr;
    CObjectLibWindow* target = nullptr;
    if (!released) {
        TbWindow* under = nullptr;
        TbWindowFindAtPoint(global, &under);
        target = LibraryWindowOf(under);
        LibraryDragSource drag;
        drag.offersLibrary = true;
        drag.fromThisWindow = target == source;
        drag.scrapHasObjects = ClipboardHasObjects();
        if (target && !LibraryCanAcceptDrag(target->Document() && target->Document()->IsWritable(), drag))
            target = nullptr;
    }
    if (target == shown)
        return;
    // The remembered window may have been destroyed since the last call, so it is used only if an
    // open document still names it.
    if (shown && TheObjectLibMgr() && TheObjectLibMgr()->FindOpenLibraryByWindow(shown))
        shown->DrawDropFeedback(false);
    shown = target;
    if (shown)
        shown->DrawDropFeedback(true);
}

} // namespace

void CObjectLibWindow::DrawDropFeedback(bool on)
{
    fDropFeedback = on;
    // Redrawing the whole area is what wipes the frame off again.
    if (!on) {
        Redraw("vPlugArea");
        return;
    }
    DialogHandle dialog = DialogOfContextId(Context());
    TbWindow* window = GetWindow() != 0 ? TbWindowFromId(GetWindow()) : nullptr;
    if (!dialog || !window || !Writable())
        return;
    TbRect r {};
    GetDialogObjectRect(dialog, "vPlugArea", &r);
    // The drag may come from another window, so this window's port is made current before its
    // drawing context is asked for.
    PortSetter port(&window->port);
    VPainter painter(TbPortGetDC(), false);
    painter.Begin();
    painter.SetDeviceClipRect(VRect(r.left, r.top, r.right - r.left, r.bottom - r.top), false);
    painter.SetLineColor(10);
    painter.SetLinePattern(3);
    painter.SetLineSize(3.0);
    // Inside the area, clear of the vertical scroll bar's place.
    painter.FrameRect(r.left + 1, r.top + 1, r.right - r.left - kLibraryScrollBarWidth - 2, r.bottom - r.top - 2);
    painter.End();
}

// The entry goes onto the clipboard before tracking begins, because receivers paste from there; a
// drag therefore replaces the clipboard's contents even when it is dropped nowhere. This window is
// handed to both callbacks as the source, which lets them refuse a drop onto itself.
bool CObjectLibWindow::DragEntryOut()
{
    if (!fDoc || fSelected == 0 || !fDoc->CopyEntryToScrap(fSelected - 1))
        return false;
    FormDrag drag;
    drag.source.window = FormDropSource::kOtherWindow;
    drag.source.item = fSelected;
    drag.source.other = GetWindow() != 0 ? TbWindowFromId(GetWindow()) : nullptr;
    drag.fromObjectLibrary = true;
    return TrackFormDragIn(drag, DropOnLibraryWindow, this, FollowOverLibraries);
}

// Builds the pop-up menu, runs the chosen command and answers its number, or 0 when nothing was
// done. Commands are consecutive, so one offset gives both numbers: kLibCutCommand is text 2 and
// item 1, and the next command is text 3 and item 2.
int16_t CObjectLibWindow::ContextClick(TbPoint global)
{
    uint8_t title[2] = { 0 };
    TbMenu* menu = TbMenuNew(kLibraryTexts, title);
    if (!menu)
        return 0;
    for (int16_t command = kLibCutCommand; command <= kLibRenameCommand; ++command) {
        uint8_t text[256] = { 0 };
        GetIndexedString(text, kLibraryTexts, int16_t(command - kLibCutCommand + 2));
        // A missing text becomes "-" instead of being left out, so that the later items keep the
        // numbers from which the command is computed.
        if (text[0] == 0)
            text[0] = 1, text[1] = '-';
        TbMenuAppend(menu, text);
        const int16_t item = int16_t(command - kLibCutCommand + 1);
        if (IsPopUpCommandEnabled(command))
            TbMenuItemEnable(menu, item);
        else
            TbMenuItemDisable(menu, item);
    }
    const int32_t chosen = TbMenuPopUpTrack(menu, global.v, global.h, 1);
    TbMenuDispose(menu);
    // The result carries the menu id in its high half and the item in its low half. The menu was
    // made with kLibraryTexts as its id, so another high half means that nothing was chosen from
    // it.
    const int16_t item = int16_t(chosen & 0xFFFF);
    if ((chosen >> 16) != kLibraryTexts || item < 1 || item > 5)
        return 0;
    const int16_t command = int16_t(kLibCutCommand + item - 1);
    // A disabled item is never chosen on screen; a scripted one is refused alike.
    if (!IsPopUpCommandEnabled(command))
        return 0;
    DoCommand(command, 0);
    return command;
}

// Items 4 to 7 are cut, copy, paste and clear. These rules have to agree with
// IsPopUpCommandEnabled, which gives the same answers for the pop-up's command numbers. Copy is
// the one that a read-only library allows.
bool CObjectLibWindow::IsEditItemEnabled(int16_t item) const
{
    const bool selected = fSelected != 0;
    switch (item) {
    case 4:
    case 7: return Writable() && selected;
    case 5: return selected;
    case 6: return Writable() && ClipboardHasObjects();
    default: return false;
    }
}

bool CObjectLibWindow::IsPopUpCommandEnabled(int16_t command) const
{
    const bool selected = fSelected != 0;
    switch (command) {
    case kLibCutCommand:
    case kLibClearCommand:
    case kLibRenameCommand: return Writable() && selected;
    case kLibCopyCommand: return selected;
    case kLibPasteCommand: return Writable() && ClipboardHasObjects();
    default: return false;
    }
}

void CObjectLibWindow::UpdateMenus() const
{
    const int16_t id = Writable() ? kEditMenu : kReadOnlyEditMenu;
    TbMenu* edit = KeptMenu(id) ? KeptMenu(id) : StandardMenu(id);
    if (!edit)
        return;
    // Items 1, 2 and 8 have no case in IsEditItemEnabled, so they end up disabled while a library
    // window is in front.
    for (int16_t item : { 1, 2, 4, 5, 6, 7, 8 }) {
        if (IsEditItemEnabled(item))
            TbMenuItemEnable(edit, item);
        else
            TbMenuItemDisable(edit, item);
    }
}

// Answers 0 when the window is open, whether it was made now or before, and -1 for no document or
// a failed opening.
int16_t OpenObjectLibWindow(CObjectLibDoc* doc)
{
    if (!doc)
        return -1;
    if (CObjectLibWindow* w = doc->Window()) {
        // Already open: it comes forward and takes the document's mode again.
        w->SelectEntry(w->Selected());
        return 0;
    }
    auto* w = new CObjectLibWindow(doc);
    doc->SetWindow(w);
    std::string title;
    {
        uint8_t t[256] = { 0 };
        GetIndexedString(t, kLibraryTexts, 1);
        title = std::string(reinterpret_cast<const char*>(t + 1), t[0]);
    }
    w->SetTitle((title.empty() ? std::string("Object Library") : title) + ": " + LibraryFileName(doc->Path()));
    if (!w->OpenModeless()) {
        // The failed window must let go of the document before it is deleted, or its destructor
        // would close the library while the caller still uses the document.
        w->ForgetDocument();
        doc->SetWindow(nullptr);
        delete w;
        return -1;
    }
    return 0;
}

// Deleting the window also closes its library, so the caller must not use the document afterwards.
void CloseObjectLibWindow(CObjectLibWindow* window)
{
    if (!window)
        return;
    if (window->IsOpen())
        window->CloseModeless();
    delete window;
}

// The counterpart for a document that is itself being closed: the window gives up the document
// first, so its destructor does not call CloseLibrary.
void ForgetObjectLibWindow(CObjectLibWindow* window)
{
    if (!window)
        return;
    window->ForgetDocument();
    if (window->IsOpen())
        window->CloseModeless();
    delete window;
}

void CloseAllObjectLibraries()
{
    CObjectLibMgr* m = TheObjectLibMgr();
    while (m && !m->Documents().empty()) {
        // The last document is fetched anew in each pass, since closing takes it out of the
        // manager's list. A document with a window is closed through that window, so that the
        // window goes too.
        CObjectLibDoc* d = m->Documents().back().get();
        if (CObjectLibWindow* w = d->Window())
            CloseObjectLibWindow(w);
        else
            m->CloseLibrary(d);
    }
}

void StartObjectLibWindows()
{
    CreateObjectLibMgr();
    SetWindowKindHandler(kObjectLibWindowKind, KindHandler);
    // The form editor takes drops from a library's window.
    gToolboxEditorServices.IsObjectLibraryWindow = [](const TbWindow* window) {
        return window != nullptr && LibraryWindowOf(const_cast<TbWindow*>(window)) != nullptr;
    };
    gToolboxEditorServices.OpenObjectLibrary = [](const std::string& path) { return OpenLibraryCommand(path, true); };
}

void StopObjectLibWindows()
{
    // A freshly made ToolboxEditorServices supplies the default functions, so the editor no longer
    // calls into this code once the manager is deleted.
    gToolboxEditorServices.IsObjectLibraryWindow = ToolboxEditorServices {}.IsObjectLibraryWindow;
    gToolboxEditorServices.OpenObjectLibrary = ToolboxEditorServices {}.OpenObjectLibrary;
    DeleteObjectLibMgr();
    SetWindowKindHandler(kObjectLibWindowKind, nullptr);
}

// ---- The chooser's geometry and its drag rules

LibraryPreviewPlace FitLibraryPreview(int32_t width, int32_t height, int32_t areaWidth, int32_t areaHeight)
{
    if (width <= 0 || height <= 0)
        width = height = 32;
    if (width >= kLibraryPreviewMax || height >= kLibraryPreviewMax) {
        if (width >= height) {
            height = std::max<int32_t>(1, height * kLibraryPreviewMax / width);
            width = kLibraryPreviewMax;
        } else {
            width = std::max<int32_t>(1, width * kLibraryPreviewMax / height);
            height = kLibraryPreviewMax;
        }
    }
    const int32_t cx = 47 + (areaWidth - kLibraryPreviewMax) / 2 - 1;
    const int32_t cy = 47 + (areaHeight - kLibraryPreviewMax) / 2 - 1;
    return { cx - width / 2, cy - height / 2, width, height };
}

// Cells count from 1, row by row. With 3 columns, a point in the first column of the second row
// gives 1 + 1 * 3 = 4. The answer is 0 beside the last column and past the last entry. The column
// count must be computed as in DrawLibraryCells, or presses would hit other cells than those
// drawn.
int32_t LibraryCellAt(int32_t x, int32_t y, int32_t viewWidth, int32_t itemCount)
{
    if (x < 0 || y < 0)
        return 0;
    const int32_t columns = std::max<int32_t>(1, viewWidth / kLibraryCellSize);
    const int32_t column = x / kLibraryCellSize + 1;
    if (column > columns)
        return 0;
    const int32_t index = column + (y / kLibraryCellSize) * columns;
    return index > itemCount ? 0 : index;
}

// Movement along either axis is enough; the two distances are not added together.
bool LibraryDragStarts(int32_t x0, int32_t y0, int32_t x, int32_t y)
{
    return std::abs(x - x0) >= kLibraryDragDistance || std::abs(y - y0) >= kLibraryDragDistance;
}

// An entry from a library needs a different window and objects on the clipboard; any other source
// only has to offer objects. A read-only library refuses both.
bool LibraryCanAcceptDrag(bool writable, const LibraryDragSource& source)
{
    if (!writable)
        return false;
    if (source.offersLibrary)
        return !source.fromThisWindow && source.scrapHasObjects;
    return source.offersObjects;
}

// Paints backdrop, frame and preview offscreen, then records the finished image as one picture.
// Without a preview, a light grey frame stands in its place. Null is returned if recording cannot
// start; the item then stays without a thumbnail and the next drawing tries again.
std::shared_ptr<VPicture> MakeLibraryThumbnail(const CObjectLibChooserItem& item, int32_t width, int32_t height)
{
    VOffscreenPainter offscreen(width, height, 32);
    offscreen.SetFillRGBColor(0xFFFFFF);
    offscreen.PaintRect(0, 0, width, height);
    if (const std::vector<uint8_t>* b = GetLibraryThumbnailBackdrop()) {
        VPicture backdrop(b->data(), int32_t(b->size()), kImagePict);
        backdrop.x = 0;
        backdrop.y = 0;
        backdrop.width = width;
        backdrop.height = height;
        offscreen.DrawPicture(backdrop, 1.0);
    }
    offscreen.SetLineRGBColor(0x808080);
    offscreen.FrameRect(0, 0, width, height);
    const LibraryPreviewPlace place = FitLibraryPreview(item.previewWidth, item.previewHeight, width, height);
    if (!item.preview.empty()) {
        VPicture preview(item.preview.data(), int32_t(item.preview.size()), kImagePict);
        preview.x = place.left;
        preview.y = place.top;
        preview.width = place.width;
        preview.height = place.height;
        offscreen.DrawPicture(preview, 1.0);
    } else {
        offscreen.SetLineRGBColor(0xC0C0C0);
        offscreen.FrameRect(place.left, place.top, place.width, place.height);
    }
    VPictureRecorder recorder(offscreen.GetDC(), 0, 0, width, height);
    if (!recorder.IsRecording())
        return nullptr;
    const VRect all(0, 0, width, height);
    recorder.CopyBits(offscreen, all, all, 0);
    return std::shared_ptr<VPicture>(recorder.CloseToPicture());
}

void DrawLibraryCells(VPainter& painter, const std::vector<CObjectLibChooserItem>& items, int32_t selected,
                      int32_t width)
{
    const int32_t columns = std::max<int32_t>(1, width / kLibraryCellSize);
    const int32_t w = kLibraryCellSize, h = kLibraryCellSize;
    for (size_t i = 0; i < items.size(); ++i) {
        const CObjectLibChooserItem& item = items[i];
        const bool on = int32_t(i) + 1 == selected;
        // The remainder gives the column and the quotient the row: with 3 columns, index 4 lies in
        // column 1 of row 1, both counted from 0.
        const int32_t x = int32_t(i) % columns * w, y = int32_t(i) / columns * h;
        painter.SetFillRGBColor(0xFFFFFF);
        painter.PaintRect(x, y, w, h);
        // The thumbnail is recorded once, the first time its cell is drawn.
        if (!item.thumbnail)
            item.thumbnail = MakeLibraryThumbnail(item, w - 2, h - 22);
        if (VPicture* thumbnail = item.thumbnail.get()) {
            // Copies of an item share one picture, so its place is set anew at each drawing.
            thumbnail->x = x + 1;
            thumbnail->y = y + 1;
            thumbnail->width = w - 2;
            thumbnail->height = h - 22;
            painter.DrawPicture(*thumbnail, 1.0);
        }
        // The name band.
        const int32_t bandX = x + 2, bandY = y + h - 20, bandW = w - 4, bandH = 18;
        painter.SetFillRGBColor(on ? painter.MapColorCode(30) : painter.MapColorCode(0));
        painter.PaintRect(bandX, bandY - 1, bandW, bandH + 1);
        // Colours are COLORREF values: red in the low byte.
        painter.SetTextRGBColor(on ? 0xFFFFFF : item.hasMethods ? 0x0000FF : 0x000000);
        VStr<256> name("");
        name.FromAnsiCString(item.name.c_str());
        painter.DrawTextInBox(name, 1, 1, bandX, bandY, bandW, bandH, true);
        // The methods mark at the cell's corner.
        int32_t marked = 0;
        if (item.hasMethods)
            objpaint::DrawBadge(painter, kLibraryMethodsMark, x, y, &marked);
    }
}
