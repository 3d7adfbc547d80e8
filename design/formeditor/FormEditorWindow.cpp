/*
 * Runs the form editor's windows from opening to closing. A window owns palette buttons, a zoom
 * pop-up and one drawing area. The area packs what the host tells it into a FormAreaEvent, and
 * EditorAreaCallback turns that into calls on the LayoutEditor, while palette presses arrive
 * through OnObjectEvent and menu choices through RunFormDesignCommand and DoCommand. The windows
 * share the list behind Windows(), the flag that admits one user-mode editor, and the program
 * hooks that InstallFormEditorWindows saves and StopFormEditorWindows puts back. An editor must be
 * given to its window before OnOpen. From then on the area's closing event deletes it, so the area
 * has to go before the rest of the window.
 */
#include "design/formeditor/FormEditorWindow.h"
#include "design/formeditor/FormEditorGlobals.h"
#include "design/formeditor/EditorDisplay.h"
#include "design/formobjects/ObjectPainting.h"
#include "design/formobjects/SubformObject.h"
#include "design/formobjects/EditableObject.h"
#include "design/formobjects/LayoutFrame.h"
#include "design/formeditor/PropsDialog.h"

#include "app/ApplicationStart.h"
#include "data/print/PrinterOwnership.h"
#include "design/formeditor/ObjectKnobs.h"
#include "design/formeditor/Selection.h"
#include "design/formeditor/FormPictures.h"
#include "design/formeditor/ToolsAndZoom.h"
#include "design/formeditor/UndoCommands.h"
#include "design/explorer/ExplorerWindow.h"
#include "design/methodeditor/MethodEditorWindow.h"
#include "framework/windows/VTracking.h"
#include "host/InputState.h"

#include "app/ApplicationWindowLoop.h"
#include "app/DesignWindowRegistry.h"
#include "app/FrameWindow.h"
#include "app/ProcessEvents.h"
#include "app/DialogArrays.h"
#include "app/services/DesignNotifyServices.h"
#include "app/services/MenuBarServices.h"
#include "engine/EngineLowerServices.h"
#include "engine/database/DatabaseOpen.h"
#include "forms/runtime/FormRef.h"
#include "forms/windows/ToolBar.h"
#include "framework/core/VIntlMgr.h"
#include "framework/core/VString.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPainter.h"
#include "framework/graphics/VPicture.h"
#include "framework/text/IndexedStrings.h"
#include "framework/views/VFrameTextEdit.h"
#include "framework/views/VScrollBar.h"
#include "framework/windows/VClic.h"
#include "framework/core/VArrayValue.h"
#include "framework/windows/VDropDown.h"
#include "framework/windows/WindowsStart.h"
#include "host/DialogProvider.h"
#include "host/Files.h"
#include "language/code/MethodScanner.h"
#include "language/code/ResourceListeners.h"
#include "language/runtime/LanguageProcess.h"
#include "storage/PseudoResources.h"
#include "support/resources/ResourceData.h"
#include "support/dialogs/AlertDialogs.h"
#include "support/services/FormEditorServices.h"
#include "support/services/ToolboxEditorServices.h"
#include "support/windows/WindowChores.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/System.h"
#include "toolbox/Text.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <functional>
#include <cctype>
#include <new>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Activate installs bar 3 for an editor in menu bar mode, and the destructor of the last structure
// editor puts bar 2 back.
constexpr int16_t kFormEditorBar = 3;
constexpr int16_t kDesignBar = 2;
constexpr int16_t kFileMenu = 1400;
constexpr int16_t kEditMenu = 1500;
constexpr int16_t kObjectMenuId = 288;
// The menu goes in the high 16 bits and the item in the low 16, so one switch can compare both at
// once. Command(1501, 3) is 1501 * 65536 + 3 = 98369539. DoCommand's default case takes the two
// apart again with a shift by 16 and a mask of 0xFFFF.
constexpr int32_t Command(int16_t menu, int16_t item) { return int32_t(menu) << 16 | item; }
constexpr int32_t kDesignFormsCommand = Command(1501, 3);
constexpr int32_t kOpenFormCommand = Command(142, 2);
constexpr int32_t kCloseCommand = Command(kFileMenu, 3);
constexpr int32_t kSaveCommand = Command(kFileMenu, 5);
constexpr int32_t kRevertCommand = Command(kFileMenu, 6);
constexpr int32_t kPageSetupCommand = Command(kFileMenu, 8);
constexpr int32_t kPrintCommand = Command(kFileMenu, 9);
constexpr int32_t kUndoCommand = Command(kEditMenu, 1);
constexpr int32_t kRedoCommand = Command(kEditMenu, 2);
constexpr int32_t kCutCommand = Command(kEditMenu, 4);
constexpr int32_t kCopyCommand = Command(kEditMenu, 5);
constexpr int32_t kPasteCommand = Command(kEditMenu, 6);
constexpr int32_t kClearCommand = Command(kEditMenu, 7);
constexpr int32_t kSelectAllCommand = Command(kEditMenu, 8);
// The keyboard maps' tables.
constexpr int16_t kDesignKeyMap = 10000;
constexpr int16_t kUserKeyMap = 10001;
// The scroll bars' breadth and the palette's.
constexpr int32_t kBarBreadth = 15;
constexpr int16_t kStringsList = 374;
constexpr int16_t kUserTitleItem = 145;
// The step of Shift with an arrow key when the setting was never made.
constexpr int16_t kShiftArrowStep = 20;
// The undo number of moving the selection with the keys.
constexpr int16_t kMoveAction = 8;
// Where a kind-2 record keeps the table of its form (after the form's number).
constexpr int32_t kRecordTableOffset = 4;
// The user form editor's results.
constexpr int16_t kUserEditorRefused = -9754;
constexpr int16_t kUserEditorNoSuchName = -9757;
constexpr int16_t kUserEditorNoFile = -9756;
constexpr int16_t kUserEditorNoForm = -9752;
constexpr int16_t kUserEditorBadFile = -9759;

// The list does not own its windows: the CFormEditorDlog constructor adds the pointer and its
// destructor erases it. A loop whose body can close a window must therefore work on a copy or
// start again, as IdleFormEditorWindows and CloseAllFormEditors do.
std::vector<CFormEditorDlog*>& Windows()
{
    // Built at the first call, so the list exists whichever part of the program asks for it first.
    static std::vector<CFormEditorDlog*> windows;
    return windows;
}

// The design command handler that was installed before this one. RunFormDesignCommand hands it
// what no editor takes, and StopFormEditorWindows puts it back.
bool (*gPreviousDesignCommand)(int32_t) = nullptr;
// A user-mode editor is open: another is refused until it closes.
bool gUserEditorOpen = false;

// Takes a length-prefixed string: p[0] is the count and the characters are p[1] to p[p[0]]. Bytes
// below 0x80 are the same in Unicode, and the others index the Mac Roman table from 0, so 0x80
// reads entry 0 and 0xFF entry 127. The pointer must not be null, while a zero length gives an
// empty text.
std::u16string Wide(const uint8_t* p)
{
    std::u16string out;
    for (int i = 1; i <= p[0]; ++i)
        out += p[i] < 0x80 ? char16_t(p[i]) : kMacRomanHighToUnicode[p[i] - 0x80];
    return out;
}

// Gives one byte for each UTF-16 unit, so the result is as long as the text. It is not cut here:
// callers that copy it into a length-prefixed buffer limit it to 255 bytes themselves.
std::string Mac(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += char(MacCharacterOf(c));
    return out;
}

// Only the letters a to z are folded, by taking 32 off ('a' 97 becomes 'A' 65). "Input" therefore
// matches "INPUT", but two names that differ in the case of an accented letter stay different.
// Unequal lengths are refused first, so the loop can index both texts with one counter.
bool SameName(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = char16_t(x - 32);
        if (y >= 'a' && y <= 'z')
            y = char16_t(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

// The forms of a table's form list: (number, name).
std::vector<std::pair<int16_t, std::u16string>> TableForms(int16_t table)
{
    std::vector<std::pair<int16_t, std::u16string>> out;
    const DatabaseContext& c = TheDatabaseContext();
    // Table numbers start at 1 while the vector starts at 0. Zero, a negative number and a number
    // past the end give an empty list, which callers treat as a table without forms.
    if (table <= 0 || size_t(table) > c.formLists.size())
        return out;
    Handle list = c.formLists[size_t(table - 1)];
    for (int16_t i = 1; i <= FormListCount(list); ++i) {
        const uint8_t* e = FormListEntry(list, i);
        int16_t id;
        // Copied byte by byte because the number sits at an offset inside a packed entry and need
        // not be aligned for a direct 16-bit read.
        std::memcpy(&id, e + kFormEntryIdOffset, 2);
        // The name is cut to the 31 characters that fit after the length byte. An entry whose
        // length byte said 40 would give 31 characters, and the copy below uses the cut length, so
        // it stays inside the buffer.
        uint8_t name[32] = { uint8_t(std::min<int>(e[0], 31)) };
        std::memcpy(name + 1, e + 1, name[0]);
        out.emplace_back(id, Wide(name));
    }
    return out;
}

// Looks the form up in its table's list, and an empty text means that it is not there.
// NewStructFormEditor relies on that to fall back to a title made from the number.
std::u16string FormNameOf(int16_t table, int16_t form)
{
    for (const auto& [id, name] : TableForms(table))
        if (id == form)
            return name;
    return {};
}

// Moves the selected objects of the current page; undone as one step.

constexpr int16_t kPageMenuItem = 146;
constexpr int16_t kPageMenuId = 30001;
constexpr int16_t kPagesMenuId = 106;

} // namespace

// Brings an existing menu into line with the editor instead of building it afresh: surplus items
// go, lacking ones are added, and texts and marks are written only where they differ. Item n
// stands for page n - 1, because items count from 1 and pages from the background page 0.
void FillPageMenu(TbMenu* menu, const LayoutEditor& e)
{
    if (!menu)
        return;
    uint8_t pattern[256] = { 0 };
    GetIndexedString(pattern, kStringsList, kPageMenuItem);
    // With lastPage 2 there are three items, for pages 0, 1 and 2. A form without pages, where
    // lastPage is -1, gives no items.
    const int16_t pages = int16_t(std::max<int32_t>(e.fPages.lastPage + 1, 0));
    // Only a change touches the menu: this runs at the area's idle.
    while (TbMenuItemCount(menu) > pages)
        TbMenuItemDelete(menu, TbMenuItemCount(menu));
    for (int16_t page = 0; page < pages; ++page) {
        std::string text(reinterpret_cast<const char*>(pattern + 1), pattern[0]);
        // The pattern comes from the string list and marks the number's place with "^0". When the
        // mark is absent, the number goes after the text, so the items can still be told apart.
        const size_t at = text.find("^0");
        if (at != std::string::npos)
            text.replace(at, 2, std::to_string(page));
        else
            text += " " + std::to_string(page);
        uint8_t item[256] = { uint8_t(std::min<size_t>(text.size(), 255)) };
        std::memcpy(item + 1, text.data(), item[0]);
        // A new item starts as a blank, and the comparison below then gives it its text by the
        // same path as an item that was already there.
        if (page >= TbMenuItemCount(menu)) {
            static const uint8_t kPlaceholder[] = { 1, ' ' };
            TbMenuAppend(menu, kPlaceholder);
        }
        uint8_t now[256] = { 0 };
        TbMenuItemGetText(menu, int16_t(page + 1), now);
        // Compares the length byte along with the characters, hence the size of item[0] + 1.
        // Without the length, "Page 1" would pass for the start of "Page 12".
        if (std::memcmp(now, item, size_t(item[0]) + 1) != 0)
            TbMenuItemSetText(menu, int16_t(page + 1), item);
        const bool current = page == e.currentPage;
        if ((TbMenuItemGetMark(menu, int16_t(page + 1)) != 0) != current)
            TbMenuItemCheck(menu, int16_t(page + 1), current);
    }
}

namespace {

// The page menu at the mouse, the current page checked; the page chosen becomes
// current as one undo step. False when nothing was chosen.
bool ChoosePageFromMenu(LayoutEditor& e)
{
    // The bar's pages menu when the editor's menus are there, else one of its own.
    TbMenu* kept = TbMenuFindById(kPagesMenuId);
    // A menu found here belongs to the menu bar and must outlive the choice. Only the menu made by
    // TbMenuNew is disposed of below, so "kept" also serves as the record of who owns it.
    if (!kept)
        kept = TbMenuFindSubmenu(kPagesMenuId);
    static const uint8_t kTitle[] = { 4, 'P', 'a', 'g', 'e' };
    TbMenu* menu = kept ? kept : TbMenuNew(kPageMenuId, kTitle);
    if (!menu)
        return false;
    FillPageMenu(menu, e);
    TbPoint mouse {};
    TbMouseGetGlobal(&mouse);
    // The current page's item is passed as the one to start at: page 2 is item 3.
    const int32_t chosen = TbMenuPopUpTrack(menu, mouse.v, mouse.h, int16_t(e.currentPage + 1));
    if (!kept)
        TbMenuDispose(menu);
    // The low 16 bits hold the item, one more than the page. No choice gives 0, so page would be
    // -1. The test below refuses that, as well as a page past the last and the page already shown,
    // so that no empty undo step is made.
    const int16_t page = int16_t((chosen & 0xFFFF) - 1);
    if (chosen == 0 || page < 0 || page > e.fPages.lastPage || page == e.currentPage)
        return false;
    return e.GoToPage(page, true);
}

// Command-0 to -5: the appearance for the selection (nothing selected: nothing to do).
bool SetSelectionAppearance(LayoutEditor& e, int16_t appearance)
{
    // One selected object on the page is enough to go on, and SetAppearanceOfSelection then works
    // on the whole selection. The number passed is one above the key's: Command-0 sends 1 and
    // Command-5 sends 6.
    for (LayoutObject* o = e.PageFirst(); o; o = o->GetNext())
        if (o->fSelected)
            return e.SetAppearanceOfSelection(int16_t(appearance + 1));
    return false;
}

constexpr ResType kFormOptionType = MakeOSType('F', 'O', 'p', 't');
constexpr int16_t kShiftStepSetting = 1003;

} // namespace

// The stored size decides how the value is read, since the setters below write four, one or two
// bytes. One byte is read without a sign (0xFF gives 255) and two bytes with one (0xFFFF gives
// -1). A missing resource or another size gives the fallback. The handle is a copy made for this
// call, so it is disposed of here.
int32_t FormEditorSetting(int16_t number, int32_t fallback)
{
    Handle h = nullptr;
    if (GetResourceCopy(kFormOptionType, number, &h, false) != noErr || !h)
        return fallback;
    int32_t value = fallback;
    const int32_t size = TbHandleGetSize(h);
    if (size == 4) {
        std::memcpy(&value, *h, 4);
    } else if (size == 1) {
        value = uint8_t(**h);
    } else if (size == 2) {
        int16_t v;
        std::memcpy(&v, *h, 2);
        value = v;
    }
    TbHandleDispose(h);
    return value;
}

bool SetFormEditorSetting(int16_t number, int32_t value)
{
    return WriteResourceData(kFormOptionType, number, &value, 4, false) == noErr;
}

// Suits values from 0 to 255, because FormEditorSetting reads a one-byte resource without a sign.
// Writing a setting at another width than before is fine for the reader, which goes by the size it
// finds.
bool SetFormEditorByte(int16_t number, uint8_t value)
{
    return WriteResourceData(kFormOptionType, number, &value, 1, false) == noErr;
}

bool SetFormEditorShort(int16_t number, int16_t value)
{
    return WriteResourceData(kFormOptionType, number, &value, 2, false) == noErr;
}

// This is the live list, not a copy, so opening or closing an editor changes it under a caller
// that is looping over it.
const std::vector<CFormEditorDlog*>& FormEditorWindows() { return Windows(); }

// ---- The editor's window state

void LayoutEditor::Beep()
{
    ++beeps;
    TbBeep(1);
}

// Keeps three forms of the same choice in step: the byte that is stored with the window's record,
// one flag per bit, and the ruler width. The content rectangle is not worked out again here, so a
// change of the rulers on an area already laid out needs AdoptAreaRect afterwards, as
// ToggleDisplayFlag does.
void LayoutEditor::SetDisplayOptions(uint8_t options)
{
    displayOptions = options;
    for (int bit = 0; bit < 8; ++bit)
        displayFlags[bit] = (options >> bit) & 1;
    rulerWidth = (options & kDisplayRulers) ? kEditorRulerWidth : 0;
}

// The argument is a mask, not a bit's position, and the exclusive-or flips it.
void LayoutEditor::ToggleDisplayFlag(uint8_t bit)
{
    SetDisplayOptions(uint8_t(displayOptions ^ bit));
    // The content rectangle and the scroll origin both include the ruler width, so they are worked
    // out again when the rulers come or go. Without this the form would stay shifted by the width
    // of the old rulers.
    if (bit == kDisplayRulers)
        AdoptAreaRect(areaRect);
    if (dialog)
        dialog->SetValue("fe_display", DisplayOptionBits());
    InvalidateArea();
}

// Translates the stored option byte into the order the palette uses. With only the rulers and the
// background page on, the result is bit 0 plus bit 4, that is 17. ApplyDisplayOptions reads the
// same order back, so a change to one table must be made in the other.
int32_t LayoutEditor::DisplayOptionBits() const
{
    // "fe_display": rulers, item 5, item 4, item 1, the background page, item 6.
    const uint8_t order[6] = { kDisplayRulers, kDisplayItem5, kDisplayItem4, kDisplayItem1, kDisplayBackgroundPage,
                               kDisplayItem6 };
    int32_t bits = 0;
    for (int i = 0; i < 6; ++i)
        if (displayOptions & order[i])
            bits |= 1 << i;
    return bits;
}

void LayoutEditor::ApplyDisplayOptions(int32_t bits)
{
    const uint8_t order[6] = { kDisplayRulers, kDisplayItem5, kDisplayItem4, kDisplayItem1, kDisplayBackgroundPage,
                               kDisplayItem6 };
    // Toggles only the options that differ from the bits asked for. If the palette value goes from
    // 17 to 16, bit 0 alone differs and the rulers are turned off, while the other options cause
    // no work.
    for (int i = 0; i < 6; ++i)
        if (((bits >> i) & 1) != ((displayOptions & order[i]) ? 1 : 0))
            ToggleDisplayFlag(order[i]);
}


void LayoutEditor::SetDisplayItemMode(int32_t mode)
{
    // The same mode again does nothing, which spares a redraw. A new mode goes through
    // ShowPageNumber because that is also where "fe_visu_item" is brought up to date in a
    // structure editor.
    if (mode == displayItemMode)
        return;
    displayItemMode = mode;
    ShowPageNumber();
    InvalidateArea();
}

bool LayoutEditor::CanAcceptDrag() const
{
    // The area is told of drags inside its own window only.
    return editable && loaded && CanAcceptDrop(FormDropSource {});
}

namespace {
// The Explorer's kind code of a form.
constexpr int16_t kExplorerFormKind = 24;
} // namespace

// Decides from the description of the source alone, before anything is read or created. A form
// that may not be modified refuses every source, even its own window. Each kind of source then has
// its own conditions: on the Explorer's groups page, for instance, a form may be dragged in but an
// item of another kind may not.
bool LayoutEditor::CanAcceptDrop(const FormDropSource& s) const
{
    if (!modifiable)
        return false;
    switch (s.window) {
    case FormDropSource::kOwnWindow: return true;
    case FormDropSource::kExplorer:
        // The drag must come from one of the Explorer's item lists, known by their name, and from
        // a real line, since item numbers start at 1.
        if ((s.list.rfind("explo_lh_", 0) != 0 && s.list != "fl") || s.item <= 0)
            return false;
        switch (s.explorerPage) {
        case kExplorerTablesPage:
        case kExplorerFormsPage:
        case kExplorerMethodsPage: return true;
        case kExplorerGroupsPage: return s.itemKind == kExplorerFormKind;
        case kExplorerComponentsPage: return s.lineHoldsItem;
        default: return false;
        }
    case FormDropSource::kListsWindow: return s.list == "leslists" && s.hasCurrentLine && s.itemExists;
    case FormDropSource::kPictureLibrary:
        return s.list == "ext_ListImage" && gToolboxEditorServices.CurrentLibraryPicture() >= 0;
    case FormDropSource::kOtherWindow: {
        TbWindow* w = const_cast<TbWindow*>(s.other);
        // Another form editor is recognised by the kind of its design window record. A window
        // without such a record gets a second chance below as an object library.
        if (Handle record = w ? FindDesignWindowRecord(w) : nullptr; record && DesignWindowType(record) == kFormEditorRecordKind)
            return true;
        return w && gToolboxEditorServices.IsObjectLibraryWindow(w);
    }
    }
    return false;
}

void LayoutEditor::InvalidateArea()
{
    // Deferred, so several changes made in one event can be met by one redraw later. An editor
    // without an area, such as the one InheritedFormPicture makes, has nothing to redraw.
    if (layoutWindow)
        layoutWindow->Invalidate(kInvalDeferred);
}

// Derives the part where the form shows from the whole area: the scroll bars take 15 off the right
// and bottom, and the rulers take their width off the top and left. An area 600 wide and 400 high
// without rulers leaves 585 by 385.
void LayoutEditor::AdoptAreaRect(const TbRect& area)
{
    areaRect = area;
    contentRect = TbRect { area.top, area.left, int16_t(area.bottom - kBarBreadth), int16_t(area.right - kBarBreadth) };
    if (rulerWidth > 0) {
        contentRect.top = int16_t(contentRect.top + rulerWidth);
        contentRect.left = int16_t(contentRect.left + rulerWidth);
    }
    // Runs even when the bars have not moved, because the origins contain the ruler width and must
    // follow it.
    ScrollTo(hScrollBar ? hScrollBar->GetValue() : 0, vScrollBar ? vScrollBar->GetValue() : 0);
}

// The one place where the origins change: bar values are clamped, shown on the bars, and turned
// into origins. Callers may pass values out of range, as the wheel and the bars' notifications do
// at either end.
void LayoutEditor::ScrollTo(int32_t hValue, int32_t vValue)
{
    hValue = std::clamp(hValue, 0, kEditorScrollMaximum);
    vValue = std::clamp(vValue, 0, kEditorScrollMaximum);
    if (hScrollBar)
        hScrollBar->SetValue(hValue, 1);
    if (vScrollBar)
        vScrollBar->SetValue(vValue, 1);
    // The origin runs against the bar: a larger value moves the form further up or left. At value
    // 0 the form's corner sits just after the ruler. EditorAreaCallback uses the inverse of this
    // formula when there are no bars.
    const int16_t h = int16_t(-kEditorScrollStep * hValue + rulerWidth);
    const int16_t v = int16_t(-kEditorScrollStep * vValue + rulerWidth);
    if (h != hOrigin || v != vOrigin) {
        const int16_t dh = int16_t(h - hOrigin), dv = int16_t(v - vOrigin);
        hOrigin = h;
        vOrigin = v;
        // The content's pixels move; only the strip they uncover is drawn again (the
        // window's update takes it). The edited text moves with them.
        TbWindow* window = dialog && layoutWindow ? dialog->GetToolboxWindow() : nullptr;
        // Moving pixels is worth it only when some of them stay visible. With a content 585 wide,
        // a shift of 584 still keeps a column, while a shift of 585 or more keeps nothing and the
        // whole area is redrawn instead.
        if (window && window->port.surface && contentRect.right > contentRect.left
            && contentRect.bottom > contentRect.top && std::abs(dh) < contentRect.right - contentRect.left
            && std::abs(dv) < contentRect.bottom - contentRect.top) {
            TbWindowScrollRect(window, contentRect, dh, dv, nullptr);
            // The rulers lie outside the content rectangle and are not moved with it, but their
            // figures depend on the origin, so both strips are marked to be drawn again.
            if (rulerWidth > 0) {
                TbWindowInvalidateRect(window, TbRect { areaRect.top, areaRect.left, int16_t(areaRect.top + rulerWidth), areaRect.right });
                TbWindowInvalidateRect(window, TbRect { areaRect.top, areaRect.left, areaRect.bottom, int16_t(areaRect.left + rulerWidth) });
            }
        } else {
            InvalidateArea();
        }
    }
}


// Paints from back to front: white ground, objects, badges, limits and markers, then the selection
// and the drop frame, with the rulers last so that they cover whatever runs under them. Changing
// the order changes what hides what.
void LayoutEditor::DrawArea(VPainter& painter)
{
    const int32_t width = areaRect.right - areaRect.left, height = areaRect.bottom - areaRect.top;
    painter.SetFillRGB(255, 255, 255);
    painter.PaintRect(0, 0, width, height);
    auto drawObjects = [&](VPainter& into, int16_t dh, int16_t dv) {
        // The background page shows under the others.
        // Objects of a hidden layer are not drawn.
        auto shows = [&](const LayoutObject* o) { return o->fLayer >= kLayerCount || fProperties.layerVisible[o->fLayer]; };
        DrawInheritedForm(into, dh, dv);
        // When the background page is itself the current page it is left to the loop below,
        // otherwise its objects would be drawn twice.
        if (currentPage > 0 && !fPages.pages.empty())
            for (LayoutObject* o = fPages.pages[0].first; o; o = o->GetNext())
                if (shows(o))
                    o->Draw(into, dh, dv);
        for (LayoutObject* o = PageFirst(); o; o = o->GetNext())
            if (shows(o))
                o->Draw(into, dh, dv);
    };
    if (zoom == 1) {
        drawObjects(painter, hOrigin, vOrigin);
    } else {
        // The objects draw at their own size into a bitmap of the shown part of the
        // form, which is copied to the area at the zoom.
        const TbRect shown = WindowToForm(TbRect { 0, 0, int16_t(height), int16_t(width) });
        // The extra unit covers a form pixel that is only partly inside the area at its right or
        // bottom edge, and the minimum of 1 keeps the bitmap valid for an empty area.
        const int32_t fw = std::max(1, shown.right - shown.left + 1), fh = std::max(1, shown.bottom - shown.top + 1);
        VOffscreenPainter offscreen(fw, fh, 32);
        offscreen.SetFillRGB(255, 255, 255);
        offscreen.PaintRect(0, 0, fw, fh);
        // The shift puts the first shown form unit at the bitmap's edge: with shown.left at 100,
        // an object whose left is 130 is drawn at 30.
        drawObjects(offscreen, int16_t(-shown.left), int16_t(-shown.top));
        if (VPictData* pict = offscreen.MakePict()) {
            VPicture picture(pict);
            // Only the corner is converted to area coordinates. The width and height stay in form
            // units, because DrawPicture applies the zoom to them.
            const TbPoint at = FormToWindow(TbPoint { shown.top, shown.left });
            picture.x = at.h;
            picture.y = at.v;
            picture.width = fw;
            picture.height = fh;
            painter.DrawPicture(picture, zoom);
        }
    }
    // The objects' badges keep their size at every zoom: the background page's under
    // the current page's.
    const TbRect shownForm = WindowToForm(TbRect { 0, 0, int16_t(height), int16_t(width) });
    if (currentPage > 0 && !fPages.pages.empty())
        DrawAnchorsIn(painter, shownForm, fPages.pages[0].first);
    DrawAnchorsIn(painter, shownForm, PageFirst());
    DrawDisplayLimits(painter);
    DrawMarkers(painter);
    // The entry-order tool shows the order as arrows from each object to the next.
    if (currentTool == kEntryOrderTool)
        DrawEntryOrder(painter, PageFirst(), *this);
    DrawSelectionAndDrag(painter);
    DrawDropFeedback(painter);
    DrawRulers(painter);
}

void LayoutEditor::DrawSelectionMarks(VPainter& painter, LayoutObject* object)
{
    const CObjectResizeKnob* knobs = ResizeKnobs();
    if (!object || !knobs)
        return;
    // The bounds are converted to the area first and the knobs are laid out on the result, so the
    // knobs keep their size whatever the zoom.
    const TbRect view = FormToWindow(object->fBounds);
    knobs->DrawKnobs(painter, view, object->SelectionKnobs(view));
}

namespace {

// Edges that only touch do not count as meeting: a rectangle ending at 10 and one starting at 10
// have no pixel in common.
bool Meet(const TbRect& a, const TbRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

TbRect Grown(const TbRect& r, int16_t by)
{
    return TbRect { int16_t(r.top - by), int16_t(r.left - by), int16_t(r.bottom + by), int16_t(r.right + by) };
}

} // namespace

// Walks the chain and, through the children, whole groups as well, so a selected object inside an
// unselected group gets its marks too.
void LayoutEditor::RedrawSelectionIn(VPainter& painter, const TbRect& area, LayoutObject* chain)
{
    // Knobs reach beyond the bounds of their object, so both rectangles are enlarged before they
    // are compared. With the area ending at 100 and an object starting at 106, the grown edges are
    // 105 and 103, which overlap, and the object's knobs are drawn.
    const TbRect wanted = Grown(area, 5);
    std::function<void(LayoutObject*)> draw = [&](LayoutObject* first) {
        for (LayoutObject* o = first; o; o = o->GetNext()) {
            if (o->fSelected && Meet(Grown(o->fBounds, 3), wanted))
                DrawSelectionMarks(painter, o);
            draw(o->GetFirstChild());
        }
    };
    draw(chain);
}

void LayoutEditor::DrawAnchorsIn(VPainter& painter, const TbRect& area, LayoutObject* chain)
{
    // The margin is wider than the one for knobs, so that an object lying just outside the shown
    // part still gets its badges drawn.
    const TbRect wanted = Grown(area, 12);
    for (LayoutObject* o = chain; o; o = o->GetNext()) {
        // Drawn where the object itself is (a layer past the ten is drawn too).
        if ((o->fLayer < kLayerCount && !fProperties.layerVisible[o->fLayer]) || o->GetKind() == kLayoutKindGroup
            || !Meet(o->fBounds, wanted))
            continue;
        const TbRect r = FormToWindow(o->fBounds);
        // An object without a place in the entry order may answer a negative index, which is shown
        // as 0. The index is looked up only when the order markers are on.
        const int32_t order = (markerOptions & 4) ? std::max(0, EntryOrderIndex(o)) : 0;
        if (auto* e = dynamic_cast<EditableObject*>(o)) {
            e->DrawMarkers(painter, r.left, r.top, r.right - r.left, markerOptions, order);
        } else if (dynamic_cast<SubFormObject*>(o)) {
            // A subform takes part in entry order without being editable.
            int32_t badge = 0;
            if (markerOptions & 4)
                objpaint::DrawEntryOrderBadge(painter, r.left, r.top, order, &badge);
        }
    }
}

void LayoutEditor::DrawDropFeedback(VPainter& painter)
{
    // The highlight rectangle serves only as the switch here. The frame is worked out from the
    // drop target's bounds, or from the whole content when there is no target, and is cut to the
    // content so that it does not run over the bars.
    if (IsEmptyRect(dropHighlight))
        return;
    const TbRect content = ContentInArea();
    const TbRect target = dropTarget ? FormToWindow(dropTarget->fBounds) : content;
    const TbRect r { std::max(target.top, content.top), std::max(target.left, content.left),
                     std::min(target.bottom, content.bottom), std::min(target.right, content.right) };
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    painter.SetLineRGB(128, 128, 128);
    painter.SetLineSize(3);
    painter.FrameRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    // The painter goes on to other drawing after this, so the pen is put back to its single width.
    painter.SetLineSize(1);
}

void LayoutEditor::DrawSelectionAndDrag(VPainter& painter)
{
    // The knobs of the selected objects, in the area's coordinates.
    if (selectionShown) {
        // Without an area (a picture of the page) the whole form is shown.
        const int32_t width = areaRect.right - areaRect.left, height = areaRect.bottom - areaRect.top;
        const TbRect shown = width > 0 && height > 0 ? WindowToForm(TbRect { 0, 0, int16_t(height), int16_t(width) })
                                                     : TbRect { -32000, -32000, 32000, 32000 };
        RedrawSelectionIn(painter, shown, PageFirst());
    }
    // The guides of the magnetic anchors, dashed 4 on and 4 off.
    painter.SetLineSize(1);
    painter.SetLineRGB(0, 120, 255);
    for (const TbRect& line : guideLines) {
        const TbRect g = FormToWindow(line);
        const int32_t x0 = g.left, y0 = g.top, x1 = g.right, y1 = g.bottom;
        // A guide is either level or upright, and the test picks the direction to walk. The last
        // dash is cut at the end of the line: from 10 to 21 the dashes are 10 to 14 and 18 to 21.
        // The start must not lie after the end, or no dash is drawn.
        if (y0 == y1)
            for (int32_t x = x0; x < x1; x += 8)
                painter.DrawLine(x, y0, std::min(x + 4, x1), y0);
        else
            for (int32_t y = y0; y < y1; y += 8)
                painter.DrawLine(x0, y, x0, std::min(y + 4, y1));
    }
    if (!IsEmptyRect(dragMarquee)) {
        painter.SetLineRGB(128, 128, 128);
        const TbRect m = FormToWindow(dragMarquee);
        painter.FrameRect(m.left, m.top, m.right - m.left, m.bottom - m.top);
    }
}

void LayoutEditor::UpdateEditMenuItems()
{
    // Must come first: the selection flags read further down are the ones this call works out. The
    // page number and the palette items are refreshed next, before the test for a menu bar,
    // because a user form editor has them without having the menus.
    menuStatus.Update(++menuRefreshes, PageFirst(), *this);
    ShowPageNumber();
    RefreshSelectionItems();
    // Only while the editor's menus are shown: another window's Edit menu is its own.
    TbMenu* edit = menuBarMode ? TbMenuFindById(kEditMenu) : nullptr;
    if (!edit)
        return;
    // Only a change touches a menu: this also runs at the area's idle.
    auto enable = [](TbMenu* menu, int16_t item, bool on) {
        if (TbMenuItemIsEnabled(menu, item) != on)
            on ? TbMenuItemEnable(menu, item) : TbMenuItemDisable(menu, item);
    };
    for (const bool redo : { false, true }) {
        // The text is cut to 255 bytes, the most that the length byte can count, so the copy fits
        // the 256-byte buffer exactly.
        const std::string text = Mac(UndoMenuText(fUndo, redo)).substr(0, 255);
        uint8_t item[256] = { uint8_t(text.size()) };
        std::memcpy(item + 1, text.data(), text.size());
        const int16_t number = redo ? int16_t(2) : int16_t(1);
        uint8_t now[256] = { 0 };
        TbMenuItemGetText(edit, number, now);
        if (std::memcmp(now, item, size_t(item[0]) + 1) != 0)
            TbMenuItemSetText(edit, number, item);
        // Undo also asks for an action number other than 0, whereas Redo needs only a step to go
        // forward to. Neither is offered while the form may not be edited.
        const bool can = redo ? fUndo.CanRedo() : fUndo.CanUndo() && fUndo.GetUndoAction() != 0;
        enable(edit, number, editable && can);
    }
    // The File menu's items of a form (the menus turn them off whenever the front
    // window changes): Save and Revert for a form that may change, Print for any.
    if (TbMenu* file = TbMenuFindById(kFileMenu))
        for (const auto& [item, on] : { std::pair<int16_t, bool> { 5, editable }, { 6, editable }, { 9, !fPages.pages.empty() } })
            enable(file, item, on);
    // Cut and Copy take a selection, Paste copied objects on a form that may change,
    // Clear a selection of such a form that lies outside groups (and, in a user form,
    // that the user may change), Select All a page with objects.
    const bool selection = menuStatus.Flag(LayoutEditorMenuStatus::kAnySelected);
    const bool free = menuStatus.Flag(LayoutEditorMenuStatus::kSelectionFree);
    const std::pair<int16_t, bool> states[] = { { 4, selection }, { 5, selection }, { 6, editable && CanPaste() },
                                                { 7, selection && free }, { 8, PageFirst() != nullptr } };
    for (const auto& [item, on] : states)
        enable(edit, item, on);
    if (TbMenu* object = TbMenuFindById(kObjectMenuId)) {
        // Items 13 and 14 are the same two that the palette's grouping pop-up sends from
        // PalettePopUp.
        enable(object, 13, CanGroupSelection());
        enable(object, 14, CanUngroupSelection());
    }
}

void LayoutEditor::TrackSelection(TbPoint where, bool shift)
{
    // One SelectionDrag lives for the whole gesture: it starts at the press, takes a step for each
    // new mouse place, and is ended exactly once, even without an area, where the press itself is
    // the end point. Places are handed over in form coordinates, so the gesture does not depend on
    // the zoom.
    SelectionDrag drag(*this, FormPoint(where), shift);
    TbPoint last = where;
    // The mouse in the area's coordinates, read from the host while the button is held.
    auto mouse = [&] {
        if (!layoutWindow)
            return last;
        // The host gives the pointer in screen coordinates. Taking off the area's origin gives the
        // same coordinates as those of the press, so "last" and the new place can be compared.
        int32_t x = 0, y = 0, ox = 0, oy = 0;
        HostInputGetPointer(x, y);
        layoutWindow->GetScreenOrigin(&ox, &oy);
        return TbPoint { int16_t(y - oy), int16_t(x - ox) };
    };
    if (layoutWindow)
        while (MouseStillDown()) {
            const TbPoint p = mouse();
            if (p.h != last.h || p.v != last.v) {
                last = p;
                drag.Step(FormPoint(p));
                // Drawn at once, not deferred: this loop does not return to the event loop while
                // the button is down, and the drag would otherwise show only at its end.
                layoutWindow->Invalidate(kInvalImmediate);
            }
        }
    drag.End(FormPoint(layoutWindow ? mouse() : last));
}

void LayoutEditor::SaveEditorSettings()
{
    // Byte 47 is where InitEditor looks for the display options the next time the form is opened.
    windowRecord[47] = displayOptions;
    int16_t type = 0;
    std::memcpy(windowRecord + 34, &type, 2);
    if (dialog) {
        // The place comes from the toolbox window and the size from the dialog, the same two
        // things that InitEditor restores with SetPosition and SetSize.
        if (TbWindow* w = dialog->GetToolboxWindow())
            windowRect = TbRect { w->bounds.top, w->bounds.left, int16_t(w->bounds.top + dialog->GetHeight()),
                                  int16_t(w->bounds.left + dialog->GetWidth()) };
    }
    // A read-only editor may close even if its record could not be written. In an editable one the
    // failure stands as PrepareClose's answer when the form itself was unchanged, and the window
    // stays open.
    mayClose = SaveWindowRecord(windowRect) || !editable;
}

namespace {
void FormResourceListener(uint32_t resourceId, uint32_t, uint32_t) { FormResourceChanged(int16_t(resourceId)); }
// The listener is in the program's list (made by the first editor).
bool gListening = false;
} // namespace

// Tells each editor that has a design window record still known to the program. A window without
// such a record is passed over.
void FormResourceChanged(int16_t resourceId)
{
    for (CFormEditorDlog* w : Windows())
        if (w->Editor() && w->DesignWindowRecord() && FindDesignWindowRecord(w->GetToolboxWindow()))
            w->Editor()->OnFormResourceChanged(resourceId);
}

void LayoutEditor::OnFormResourceChanged(int16_t changedId)
{
    // Another form changed: the one this form inherits from is drawn afresh.
    if (changedId != resourceId)
        DropBackgroundPicture(changedId);
}

// The flag is cleared with the picture, or the next draw would take the missing picture as the
// final answer. The list of numbers goes too, since it describes the picture that was just
// deleted.
void LayoutEditor::ForgetInheritedPicture()
{
    delete inheritedPicture;
    inheritedPicture = nullptr;
    inheritedPictureMade = false;
    inheritedIds.clear();
}

void LayoutEditor::DropBackgroundPicture(int16_t formId)
{
    // The list holds the whole chain, not just the nearest form. If form 5 inherits from 3 and 3
    // from 2, the list in the editor of 5 is {3, 2}, so a change to form 2 also makes this picture
    // stale.
    if (std::find(inheritedIds.begin(), inheritedIds.end(), formId) == inheritedIds.end())
        return;
    ForgetInheritedPicture();
    SetModified(true);
    InvalidateArea();
}

VPicture* LayoutEditor::InheritedFormPicture(std::vector<int16_t>& visited)
{
    if (inheritedPictureMade)
        return inheritedPicture;
    // Set before the work starts, so a failure is remembered as well. A form that inherits from
    // nothing, or from a form that cannot be loaded, is not searched for again at each draw, until
    // ForgetInheritedPicture clears the flag.
    inheritedPictureMade = true;
    if (visited.empty())
        visited.push_back(resourceId);
    const uint8_t* name = fProperties.inheritedFormName;
    if (fProperties.inheritedTable <= 0 || name[0] == 0)
        return nullptr;
    // The parent is stored by table and name, so its number is looked up each time a picture is
    // made. When two forms carry the name, the first in the list is taken.
    const std::u16string wanted = Wide(name);
    int16_t id = 0;
    for (const auto& [form, formName] : TableForms(fProperties.inheritedTable))
        if (id == 0 && SameName(formName, wanted))
            id = form;
    // Ends circles. If form 5 inherits from 3 and 3 from 5, the list is {5, 3} when the editor for
    // 3 asks for its own parent; 5 is found there and the chain stops, with 3 drawn over nothing.
    if (id == 0 || std::find(visited.begin(), visited.end(), id) != visited.end())
        return nullptr;
    visited.push_back(id);
    // A temporary editor loads the parent without any window. The picture returned for the level
    // below is held by that temporary editor, so it has to be drawn into the bitmap before this
    // function returns.
    LayoutEditor base(id, uint16_t(id), fResourceFile);
    base.SetTable(fProperties.inheritedTable);
    if (!base.LoadForm() || base.fPages.pages.empty())
        return nullptr;
    // Picks the first page after the background, or page 0 when the form has no other.
    base.SetCurrentPage(int16_t(std::min<int32_t>(1, base.fPages.lastPage)));
    VPicture* under = base.InheritedFormPicture(visited);
    const TbPoint size = base.ComputeFormSize();
    // Both sides are at least 1, so a form without extent still gives a valid bitmap, and the
    // width is held to the cap.
    const int32_t width = std::clamp<int32_t>(size.h, 1, kPictureWidthCap), height = std::max<int32_t>(size.v, 1);
    VOffscreenPainter offscreen(width, height, 32);
    offscreen.SetFillRGB(255, 255, 255);
    offscreen.PaintRect(0, 0, width, height);
    if (under) {
        under->x = under->y = 0;
        offscreen.DrawPicture(*under, 1);
    }
    inheritedIds.push_back(id);
    inheritedIds.insert(inheritedIds.end(), base.inheritedIds.begin(), base.inheritedIds.end());
    // Its background page under its first page, as the user sees it.
    for (size_t page : { size_t(0), size_t(base.currentPage) }) {
        // When page 0 is also the current page, the first round is skipped so that its objects are
        // drawn once and not twice.
        if (page == 0 && base.currentPage == 0)
            continue;
        for (LayoutObject* o = base.fPages.pages[page].first; o; o = o->GetNext())
            o->Draw(offscreen, 0, 0);
    }
    if (VPictData* pict = offscreen.MakePict()) {
        // The object allocator answers null when memory runs out.
        inheritedPicture = new VPicture(pict);
        if (inheritedPicture) {
            inheritedPicture->width = width;
            inheritedPicture->height = height;
        } else {
            delete pict;
        }
    }
    return inheritedPicture;
}

void LayoutEditor::DrawInheritedForm(VPainter& painter, int16_t dh, int16_t dv)
{
    if (!(displayOptions & kDisplayItem1))
        return;
    // Handing over an empty list makes InheritedFormPicture put this form's own number in first,
    // which is what lets it notice a chain that comes back here.
    std::vector<int16_t> visited;
    if (VPicture* picture = InheritedFormPicture(visited)) {
        // The picture is made once and kept. Scrolling only changes where it is placed, so no
        // parent form is loaded again for it.
        picture->x = dh;
        picture->y = dv;
        painter.DrawPicture(*picture, 1);
    }
}

// Prepares the editor in a fixed order: what it edits, the form's contents, the stored window
// state, then the window's place. Whether the form may be edited is settled last because it
// depends on the load. The answer is true even for a damaged form, so a caller has to look at
// mayOpen.
bool LayoutEditor::InitEditor(bool load)
{
    // Told when a form resource changes (the form this one inherits from, say).
    AddResourceListener(kFormType, FormResourceListener);
    gListening = true;
    // The table's two bytes follow the form's number in the record. A shorter record is left
    // alone, and the numbers given to the constructor stay.
    if (designRecord && *designRecord && TbHandleGetSize(designRecord) >= kRecordTableOffset + 2) {
        resourceId = DesignWindowObject(designRecord);
        formNumber = uint16_t(resourceId);
        std::memcpy(&fTable, *designRecord + kRecordTableOffset, 2);
    }
    if (load) {
        LoadForm();
        loaded = true;
        // Clearing mayOpen is how the failure reaches Open, which then tells the user and deletes
        // the window.
        if (loadDamaged || fPages.pages.empty()) {
            mayOpen = false;
            ClosePageTable();
        } else if (fPages.lastPage >= 1) {
            // The first page over the background.
            SetCurrentPage(1);
        }
    }
    // The entry's automatic-order byte (an entry never read keeps the order custom).
    if (entry[0] != 0)
        customOrder = entry[kFormEntryAutoOrderOffset] == 0;
    // The per-user state: the window's place and the display options.
    TbRect stored {};
    const bool had = LoadWindowRecord(&stored);
    // New editors start from the settings 1005 to 1011 (on when never set).
    uint8_t options = 0;
    const std::pair<int16_t, uint8_t> defaults[] = { { 1005, kDisplayRulers }, { 1006, kDisplayItem5 },
                                                     { 1007, kDisplayItem4 }, { 1008, kDisplayItem1 },
                                                     { 1010, kDisplayBackgroundPage } };
    for (const auto& [setting, bit] : defaults)
        if (FormEditorSetting(setting, 1) != 0)
            options |= bit;
    // A stored window record outranks the settings read above. Its options byte counts only when
    // the record carries one of the two known marks at offset 30, otherwise the default options
    // are used.
    if (had) {
        std::memcpy(&stored, windowRecord, sizeof stored);
        int16_t mark = 0;
        std::memcpy(&mark, windowRecord + 30, 2);
        options = (mark == kWindowRecordMark || mark == kOtherWindowRecordMark) ? windowRecord[47] : kDefaultDisplayOptions;
        gridH = gridV = 10;
    }
    SetDisplayOptions(options);
    // The stored place when it lies on a screen, else one third down the free height.
    const TbRect desk = TbDesktopRect();
    int16_t width = int16_t(std::max(stored.right - stored.left, 0));
    int16_t height = int16_t(std::max(stored.bottom - stored.top, 0));
    // Any overlap with the desktop is enough for the stored place to be used. A window wholly
    // beyond an edge, for instance one last used on a screen that is gone, is placed afresh below.
    const bool onScreen = had && width > 0 && height > 0 && stored.left < desk.right && stored.top < desk.bottom
                          && stored.right > desk.left && stored.bottom > desk.top;
    const int16_t minHeight = userFormMode ? kUserEditorWindowMinHeight : kEditorWindowMinHeight;
    // The minimum sizes are applied after the test above, so a stored record without a size is
    // still recognised as empty instead of being mistaken for a small window.
    width = std::max(width, kMinFormWindowWidth);
    height = std::max(height, minHeight);
    if (onScreen) {
        windowRect = TbRect { stored.top, stored.left, int16_t(stored.top + height), int16_t(stored.left + width) };
    } else {
        const int16_t below = int16_t(ClientAreaShift() + ToolBar7Q::GetHeight());
        const int16_t left = int16_t(desk.left + std::max(0, (desk.right - desk.left - width) / 2));
        // With a desktop 900 high, 100 taken by the bars and a window 500 high, 300 are free. The
        // top lands at 100 + 20 + 300 / 3 = 220 below the desktop's top. When the window is taller
        // than the free height, the share is 0 and not negative.
        const int16_t top = int16_t(desk.top + below + 20 + std::max(0, (desk.bottom - desk.top - below - height) / 3));
        windowRect = TbRect { top, left, int16_t(top + height), int16_t(left + width) };
    }
    if (dialog) {
        dialog->SetPosition(windowRect.left, windowRect.top, 0);
        dialog->SetSize(windowRect.right - windowRect.left, windowRect.bottom - windowRect.top, 0);
    }
    selectionShown = true;
    editable = loaded && modifiable;
    return true;
}

bool LayoutEditor::AttachToDialog(CFormEditorDlog* window)
{
    dialog = window;
    designRecord = window ? window->DesignWindowRecord() : nullptr;
    // The table is set before loading so that the load can use it, and again afterwards because
    // InitEditor may have replaced it with the one in the record. The window's table is the one
    // that stands.
    if (window)
        fTable = window->Table();
    const bool result = InitEditor(true);
    if (window)
        fTable = window->Table();
    // The list boxes of the page shown join the window's views.
    if (result && window && currentPage >= 0 && size_t(currentPage) < fPages.pages.size())
        NotifyPageFrames(fPages.pages[size_t(currentPage)].first, true, -1);
    return result;
}

bool LayoutEditor::AttachToWindow(Handle record, bool load)
{
    designRecord = record;
    return InitEditor(load);
}

// Returns true when the event was used, and only then are the property list and the menus
// refreshed. The early returns with false have already beeped, and the one for the close command
// leaves because the editor may no longer exist.
bool LayoutEditor::HandleEvent(const TbEventRecord& event)
{
    bool handled = false;
    if (event.what == kEventMouseDown) {
        // A press ends the text being edited; in entry-order mode it links objects by a
        // drag, a double click on a static text with the arrow tool edits it, and
        // otherwise the current tool takes it. A click is taken so nothing behind sees it.
        EndTextEditing(true);
        LayoutObject* hit = nullptr;
        if (currentTool == kEntryOrderTool && loaded) {
            // In entry-order mode a press on an object starts a link, while a press beside them
            // all falls back to the ordinary handling.
            if (LayoutObject* source = HitEntryObject(WindowToForm(event.where)))
                LinkObjectsByDrag(source, event.where);
            else
                MouseDown(event.where, event);
        } else if (currentTool == kArrowTool && !(event.modifiers & kModifierControl) && loaded &&
                   event.message >= 2 && (hit = HitObject(WindowToForm(event.where), true)) != nullptr &&
                   hit->GetKind() == kLayoutKindText) {
            BeginTextEditing(hit, true);
        } else {
            MouseDown(event.where, event);
        }
        handled = true;
    } else if (event.what == kEventKeyDown || event.what == kEventAutoKey) {
        // The low byte of the message is the character: 3 is Enter, 8 and 127 delete, and 28 to 31
        // are the arrows left, right, up and down. The order of the tests below matters, as a key
        // goes to the innermost thing that is open: a list box, then a text, then the form.
        const uint8_t c = uint8_t(event.message & 0xFF);
        const bool command = (event.modifiers & kModifierCommand) != 0;
        const bool arrow = c >= 28 && c <= 31;
        const bool digit = c >= '0' && c <= '9';
        auto* building = dynamic_cast<VLayoutFrame*>(OpenedContainer());
        if (building && building->BuildingKey(event)) {
            // The open list box's view took it.
            handled = true;
        } else if (editedText && !command) {
            // While a text is typed into, Enter ends it and gives the arrow back; the
            // other keys are the text's.
            if (c == 3) {
                EndTextEditing(true);
                // Releasing the lock as well as choosing the arrow makes Enter leave a tool that
                // was locked on.
                toolLockButton = 0;
                SelectTool(kArrowTool);
            } else if (textEdit) {
                textEdit->KeyDown(event);
            }
            handled = true;
        } else if (!command && c == 3) {
            // Enter types into the one selected text.
            EditSelectedText();
            handled = true;
        } else if (!command && (c == 8 || c == 127)) {
            // With nothing to remove the key beeps, but only in a form that may be edited. In a
            // read-only form it is silently taken.
            if (ClearSelection())
                InvalidateArea();
            else if (editable)
                Beep();
            handled = true;
        } else if (!command || arrow || digit) {
            if (!editable) {
                Beep();
                return false;
            }
            // The Shift step comes from a setting and is held between 1 and 1000, so that a stored
            // 0 or a negative value cannot stop or reverse the movement. If it was never set,
            // Shift with the left arrow moves the selection by -20.
            const int16_t step = (event.modifiers & kModifierShift)
                                     ? int16_t(std::clamp(FormEditorSetting(kShiftStepSetting, kShiftArrowStep), 1, 1000))
                                     : int16_t(1);
            if (arrow) {
                const int16_t dh = c == 28 ? int16_t(-step) : c == 29 ? step : int16_t(0);
                const int16_t dv = c == 30 ? int16_t(-step) : c == 31 ? step : int16_t(0);
                NudgeSelection(dh, dv, &event);
                handled = true;
            } else if (command && c <= '5') {
                if (SetSelectionAppearance(*this, int16_t(c - '0')))
                    InvalidateArea();
                handled = true;
            } else if (HandleToolShortcutKey(event)) {
                handled = true;
            } else {
                // A key the tool keys do not take beeps.
                Beep();
                return false;
            }
        } else if (c == ' ' && (event.modifiers & kModifierShift)) {
            if (!editable) {
                Beep();
                return false;
            }
            OpenPropertyList();
            handled = true;
        } else {
            // With the control key held, a letter can arrive as its control code from 1 to 26, so
            // it is turned back first: 19 becomes 'A' + 18, which is 'S'.
            const int32_t menuCommand = TbMenuKey(c >= 1 && c <= 26 ? uint8_t('A' + c - 1) : c);
            // Closing deletes this editor: nothing of it is touched after.
            if (menuCommand == kCloseCommand)
                return DoCommand(menuCommand);
            handled = DoCommand(menuCommand);
        }
    }
    if (handled) {
        RefreshPropertyList(0);
        UpdateEditMenuItems();
    }
    return handled;
}

// True means that the command belongs to this editor, even if it could only beep or the user
// declined. False comes only from DoEditingCommand and lets a caller offer the command elsewhere.
// After the close command the editor may be gone, so a caller must not touch it again.
bool LayoutEditor::DoCommand(int32_t command)
{
    switch (command) {
    case kCloseCommand:
        if (dialog)
            dialog->Close(2);
        return true;
    case kSaveCommand: SaveForm(); InvalidateArea(); return true;
    case kRevertCommand:
        // The changes since the save go only when the user is sure.
        if (AreYouSureDialog(nullptr))
            RevertForm();
        return true;
    case kClearCommand:
        if (!ClearSelection() && editable)
            Beep();
        UpdateEditMenuItems();
        return true;
    case kCutCommand:
        if (!Cut())
            Beep();
        InvalidateArea();
        UpdateEditMenuItems();
        return true;
    case kCopyCommand:
        if (!CopySelection())
            Beep();
        UpdateEditMenuItems();
        return true;
    case kPasteCommand:
        if (!PasteObjects(true))
            Beep();
        return true;
    case kSelectAllCommand:
        SelectAllSelectable(true);
        InvalidateArea();
        UpdateEditMenuItems();
        return true;
    case kPageSetupCommand:
        PageSetup();
        return true;
    case kPrintCommand:
        PrintForm();
        return true;
    case kUndoCommand:
        if (!editable) {
            Beep();
            return true;
        }
        UndoRedo(true);
        return true;
    case kRedoCommand:
        if (!editable) {
            Beep();
            return true;
        }
        UndoRedo(false);
        return true;
    case Command(kFormMenu, kObjectPropertiesItem): TogglePropertyDialog(); return true;
    default: return DoEditingCommand(int16_t(command >> 16), int16_t(command & 0xFFFF));
    }
}

// Not for the close command: that one can delete this editor before InvalidateArea is reached. The
// palette, the notifications and the user form's edit events pass other commands.
bool LayoutEditor::DoCommandAndRefresh(int32_t command)
{
    const bool taken = DoCommand(command);
    if (taken)
        InvalidateArea();
    return taken;
}

void LayoutEditor::UndoRedo(bool undo)
{
    if (undo)
        fUndo.Undo(*this, true);
    else
        fUndo.Redo(*this);
    // Any undo or redo counts as a change, even one that leads back to the form as it was saved,
    // so closing afterwards saves it.
    modified = true;
    ++changeCount;
    InvalidateArea();
    RefreshPropertyList(0);
    UpdateEditMenuItems();
}

// Does what a close for the given reason needs and says whether the window may go. Reason 2 saves
// a changed form and the window's record, reason 7 closes the objects' method windows, and other
// reasons do neither, so unsaved changes are dropped.
bool LayoutEditor::PrepareClose(int16_t reason)
{
    EndTextEditing(false);
    mayClose = true;
    RefreshPropertyList(0);
    if (reason == 2 && editable) {
        if (!modified) {
            SaveEditorSettings();
        } else if (SaveForm()) {
            SaveEditorSettings();
            // SaveEditorSettings may have cleared this when the window record could not be
            // written. The form itself is saved by now, so that lesser failure does not hold the
            // window open.
            mayClose = true;
        } else {
            // The failure was told; the window stays with the unsaved form.
            mayClose = false;
        }
    } else if (reason == 7) {
        // The structure closes: the method windows of the form's objects close first.
        std::function<void(LayoutObject*)> close = [&](LayoutObject* first) {
            for (LayoutObject* o = first; o; o = o->GetNext()) {
                if ((o->IsField() || o->IsVariable() || o->IsSubForm()) && o->GetMethodNumber() != 0)
                    CloseMethodWindow(o->GetMethodNumber());
                close(o->GetFirstChild());
            }
        };
        for (const auto& page : fPages.pages)
            close(page.first);
    }
    return mayClose;
}

void LayoutEditor::ShowPageNumber()
{
    if (!dialog)
        return;
    // On page 1 of a form whose last page is 3 the button reads "1/3". T40 is off on page 0, where
    // there is nothing before. T41 goes off at the last page only for a user form.
    if (FormPaletteButton* b = dialog->Button("vPage"))
        b->SetTitle(std::to_string(currentPage) + "/" + std::to_string(std::max<int32_t>(fPages.lastPage, 0)));
    if (FormPaletteButton* b = dialog->Button("T40"))
        b->SetEnabled(currentPage > 0);
    if (FormPaletteButton* b = dialog->Button("T41"))
        b->SetEnabled(!(userFormMode && currentPage >= fPages.lastPage));
    if (!userFormMode) {
        // The place in the table is the pop-up's item: mode 1 is item 2. The tables in
        // OnObjectEvent turn items back into modes, so their order has to agree with this one. A
        // mode that is not listed leaves the shown value alone.
        static const int32_t modes[] = { 0, 8, 1, 2, 4, 16, 32, 64 };
        for (int32_t item = 0; item < int32_t(std::size(modes)); ++item)
            if (modes[item] == displayItemMode)
                dialog->SetValue("fe_visu_item", item);
    }
}

void LayoutEditor::RefreshSelectionItems()
{
    if (!dialog)
        return;
    const int32_t n = CountSelectedObjects();
    // Each button is listed with the fewest selected objects it needs. With two objects selected,
    // T16, T18 and T19 are on, T17 is off, and "D17" is set to 1.
    const std::pair<const char*, int32_t> wants[] = { { "T16", 2 }, { "T17", 3 }, { "T18", 1 }, { "T19", 1 } };
    for (const auto& [name, least] : wants) {
        if (FormPaletteButton* b = dialog->Button(name))
            b->SetEnabled(n >= least && modifiable);
        // "D16" to "D19": set where the item lacks its objects.
        dialog->SetValue(std::string("D") + (name + 1), n < least ? 1 : 0);
    }
    dialog->SetValue("fe_display", DisplayOptionBits());
}

void LayoutEditor::Activate()
{
    // A user form editor runs without menu bar mode, so the bar that was showing stays in place
    // when it becomes active.
    if (menuBarMode) {
        InstallMenuBar(kFormEditorBar);
        RefreshWindowsMenu();
        InstallMenuBar(kFormEditorBar);
        UpdateEditMenuItems();
    }
    if (hScrollBar)
        hScrollBar->Invalidate(kInvalDeferred);
    if (vScrollBar)
        vScrollBar->Invalidate(kInvalDeferred);
    RefreshPropertyList(0);
}

void LayoutEditor::RevertForm() { RevertFormProperties(); }

void LayoutEditor::RevertFormProperties()
{
    // The entry as the table's form list stores it, with its custom-order flag.
    const DatabaseContext& c = TheDatabaseContext();
    Handle list = fTable > 0 && size_t(fTable) <= c.formLists.size() ? c.formLists[size_t(fTable - 1)] : nullptr;
    for (int16_t i = 1; list && i <= FormListCount(list); ++i) {
        const uint8_t* stored = FormListEntry(list, i);
        int16_t id;
        std::memcpy(&id, stored + kFormEntryIdOffset, 2);
        if (uint16_t(id) != formNumber)
            continue;
        // Copies the stored entry only up to its automatic-order byte and turns that byte into the
        // custom-order flag with the opposite sense: 0 in the list means a custom order. The loop
        // stops at the first entry with this form's number.
        std::memcpy(entry, stored, kFormEntryAutoOrderOffset);
        customOrder = stored[kFormEntryAutoOrderOffset] == 0;
        break;
    }
    modified = false;
    fUndo.RevertToSaved(*this);
    InvalidateArea();
}

// ---- The area's call-back

void EditorAreaCallback(LayoutEditor** editorSlot, FormAreaEvent& e)
{
    // The slot is the area's own pointer to its editor. The creation event fills it and the
    // closing event empties it, so events that arrive before the first or after the second find
    // null and are ignored.
    if (!editorSlot)
        return;
    if (e.code == kAreaCreated) {
        *editorSlot = e.window ? e.window->Editor() : nullptr;
        // The toolbox window is tied to its record before the editor attaches, so that a lookup by
        // window made during the loading already finds the record.
        if (LayoutEditor* editor = *editorSlot) {
            if (Handle record = e.window->DesignWindowRecord())
                if (TbWindow* w = e.window->GetToolboxWindow())
                    AttachDesignWindow(w, record);
            editor->AttachToDialog(e.window);
        }
        return;
    }
    LayoutEditor* editor = *editorSlot;
    if (!editor || e.code > kAreaTrackDrag || e.code < 0)
        return;
    switch (e.code) {
    case kAreaDraw:
    case kAreaUpdate:
        if (e.painter)
            editor->DrawArea(*e.painter);
        else
            editor->InvalidateArea();
        break;
    case kAreaMouseDown: editor->HandleEvent(e.event); break;
    case kAreaWheel: {
        // The message is the wheel's delta; Shift scrolls across.
        const int32_t delta = int32_t(e.event.message);
        const bool across = (e.event.modifiers & kModifierShift) != 0;
        // Without a bar the value is worked back from the origin, reversing the formula in
        // ScrollTo. A positive wheel delta lowers the value, which moves towards the top or the
        // left.
        const int32_t h = editor->hScrollBar ? editor->hScrollBar->GetValue() : (editor->rulerWidth - editor->hOrigin) / kEditorScrollStep;
        const int32_t v = editor->vScrollBar ? editor->vScrollBar->GetValue() : (editor->rulerWidth - editor->vOrigin) / kEditorScrollStep;
        editor->ScrollTo(across ? h - delta : h, across ? v : v - delta);
        break;
    }
    case kAreaKeyDown:
    case kAreaAutoKey: {
        const uint8_t c = uint8_t(e.event.message & 0xFF);
        // In a user form editor, command keys other than arrows are refused. The answer makes the
        // area's KeyDown return 1, which tells its caller that the key was not taken.
        if (editor->userFormMode && (e.event.modifiers & kModifierCommand) && !(c >= 28 && c <= 31)) {
            e.answer = kAreaKeyNotTaken;
            break;
        }
        editor->HandleEvent(e.event);
        break;
    }
    case kAreaIdle:
        // Work put off by an earlier event runs first, so the idle tasks and the menus below see
        // its result.
        editor->RunPendingAction();
        editor->Idle();
        // In front, the editor's own items come back after the menus' reset.
        if (e.window && e.window->GetToolboxWindow() == TbWindowGetFront())
            editor->UpdateMenus();
        // Idle takes the area's rectangle in again too, so the editor follows a change of size
        // that did not come through the area's own SetSize.
        [[fallthrough]];
    case kAreaResized:
        if (e.window)
            editor->AdoptAreaRect(e.window->AreaRect());
        break;
    case kAreaClosing:
        // The editor gets its last chance to save while the window and area are whole. The
        // pointers to it are cleared before it is deleted, which is also why the window's
        // destructor, with its own delete of the editor, does not delete it twice.
        editor->PrepareClose(2);
        if (e.window && e.window->Editor() == editor)
            e.window->SetEditor(nullptr);
        if (editor->layoutWindow && editor->layoutWindow->Editor() == editor)
            editor->layoutWindow = nullptr;
        delete editor;
        *editorSlot = nullptr;
        break;
    case 20: e.answer = kAreaAnswer20; break;
    case 21:
    case 22: e.answer = 0; break;
    case kAreaUpdateMenus: editor->RefreshPropertyList(0); break;
    case kAreaDragTest: e.answer = editor->CanAcceptDrag() ? kAreaDragAccepted : kAreaDragRefused; break;
    case kAreaTrackDrag:
        if (e.drag)
            editor->TrackDrag(*e.drag);
        e.answer = kAreaDragAccepted;
        break;
    case kAreaDrop:
        if (e.drag)
            editor->DropObjects(*e.drag);
        break;
    default:
        if (editor->userFormMode && e.code >= kAreaEditFirst && e.code <= kAreaEditRedo) {
            // Maps consecutive event codes to Edit menu items: the first is Undo (1), then Cut,
            // Copy, Paste, Clear and Select All (4 to 8), and the seventh is Redo (2).
            static const int16_t items[] = { 1, 4, 5, 6, 7, 8, 2 };
            editor->DoCommandAndRefresh(Command(kEditMenu, items[e.code - kAreaEditFirst]));
        }
        break;
    }
}

// ---- The area

VLayoutWindow::VLayoutWindow(CFormEditorDlog* window) : VFrame(window), fWindow(window)
{
    SetFocusable(true);
    fH = new VScrollBar(this, true, false);
    fV = new VScrollBar(this, false, false);
    for (VScrollBar* bar : { fH, fV }) {
        bar->SetMaximum(kEditorScrollMaximum, 0);
        bar->SetPageSize(16, 0);
        bar->SetScrollable(true, 0);
        bar->SetValue(0, 0);
    }
}

VLayoutWindow::~VLayoutWindow()
{
    // Sent while the bars still exist, since the editor holds pointers to them and is deleted by
    // this event.
    Send(kAreaClosing);
    // The bars are not among the frames the base deletes.
    CloseAndDeleteIn(fH);
    CloseAndDeleteIn(fV);
}

void IdleFormEditorWindows()
{
    // A pending action may open or close windows: the list is copied first.
    const std::vector<CFormEditorDlog*> windows = FormEditorWindows();
    for (CFormEditorDlog* w : windows) {
        // A pointer from the copy is looked up in the live list before it is used. If an earlier
        // window's action closed this one, the search compares addresses only and does not read
        // the deleted window.
        const auto& open = FormEditorWindows();
        // Only an editor with something left to do: the idle event also sets the front
        // editor's menu items, which the window's activation does already.
        if (std::find(open.begin(), open.end(), w) != open.end() && w->Area() && w->Editor()
            && w->Editor()->pendingAction != 0)
            w->Area()->Send(kAreaIdle);
    }
}

int32_t VLayoutWindow::Send(int16_t code, const TbEventRecord* event, VPainter* painter)
{
    FormAreaEvent e;
    e.code = code;
    e.window = fWindow;
    e.painter = painter;
    if (event)
        e.event = *event;
    if (code == kAreaCreated) {
        EditorAreaCallback(&fEditor, e);
        // The callback has just put the editor in the slot. Only now does it learn of its area and
        // bars, so during loading it ran without them. Adopting the rectangle afterwards sets the
        // bars and the origins together.
        if (fEditor) {
            fEditor->layoutWindow = this;
            fEditor->hScrollBar = fH;
            fEditor->vScrollBar = fV;
            fEditor->AdoptAreaRect(fWindow->AreaRect());
        }
        return e.answer;
    }
    EditorAreaCallback(&fEditor, e);
    return e.answer;
}

void VLayoutWindow::LayOutScrollBars()
{
    // In an area of 600 by 400 the vertical bar stands at x 585 and is 386 high, and the
    // horizontal one lies at y 385 and is 586 wide. The extra pixel makes their borders overlap at
    // the corner.
    const int32_t w = GetWidth(), h = GetHeight();
    fV->SetPositionAndSize(w - kBarBreadth, 0, kBarBreadth, std::max(0, h - kBarBreadth + 1), 0);
    fH->SetPositionAndSize(0, h - kBarBreadth, std::max(0, w - kBarBreadth + 1), kBarBreadth, 0);
}

void VLayoutWindow::SetSize(int32_t width, int32_t height, int16_t redraw)
{
    // The base takes the new size first, because the layout of the bars reads it back with
    // GetWidth and GetHeight.
    VFrame::SetSize(width, height, redraw);
    LayOutScrollBars();
    Send(kAreaResized);
}

void VLayoutWindow::Draw(VPainter& painter)
{
    if (fEditor)
        Send(kAreaDraw, nullptr, &painter);
    else {
        painter.SetFillRGB(255, 255, 255);
        painter.PaintRect(0, 0, GetWidth(), GetHeight());
    }
}

namespace {

TbEventRecord MouseEventOf(const VClic& click, bool right)
{
    TbEventRecord event {};
    event.what = kEventMouseDown;
    event.where = TbPoint { int16_t(click.y), int16_t(click.x) };
    event.when = click.GetTime();
    // A right press is the control-click; Ctrl stays the command key.
    event.modifiers = uint16_t((click.IsControl() ? kModifierCommand : 0) | (click.IsShift() ? kModifierShift : 0)
                               | (click.IsAlt() ? kModifierOption : 0) | (right ? kModifierControl : 0));
    // A press's message is its click count.
    event.message = uint32_t(std::max<int16_t>(1, click.GetClickCount()));
    return event;
}

} // namespace

namespace {

// A press on the list box open for its columns is its view's.
bool PressIsBuildingObjects(LayoutEditor* editor, VClic& click)
{
    // A null editor or an open container of another kind both end up as null here. The box's
    // bounds are in form units and are converted before being compared with the click, which is in
    // the area's coordinates. The right and bottom edges count as outside.
    auto* building = editor ? dynamic_cast<VLayoutFrame*>(editor->OpenedContainer()) : nullptr;
    if (!building)
        return false;
    const TbRect r = editor->FormToWindow(building->Bounds());
    if (click.x < r.left || click.x >= r.right || click.y < r.top || click.y >= r.bottom)
        return false;
    return building->BuildingClick(click);
}

} // namespace

bool VLayoutWindow::MouseDown(VClic& click)
{
    // Takes the keyboard focus first, so that the keys that follow the press come to the form.
    RequestFocus();
    if (PressIsBuildingObjects(fEditor, click))
        return true;
    const TbEventRecord event = MouseEventOf(click, click.IsRight());
    Send(kAreaMouseDown, &event);
    return true;
}

bool VLayoutWindow::RightMouseDown(VClic& click)
{
    if (PressIsBuildingObjects(fEditor, click))
        return true;
    const TbEventRecord event = MouseEventOf(click, true);
    Send(kAreaMouseDown, &event);
    return true;
}

int32_t VLayoutWindow::GetCursorAt(const VPoint& point) const
{
    // While a button is held, the cursor is left to whatever is tracking the mouse.
    if (!fEditor || TbButtonIsDown())
        return VFrame::GetCursorAt(point);
    return fEditor->TrackCursor(TbPoint { int16_t(point.y), int16_t(point.x) }, TbModifiersGet());
}

void VLayoutWindow::Idle(int32_t)
{
    if (fEditor)
        Send(kAreaIdle);
}

int32_t VLayoutWindow::KeyDown(const TbEventRecord& event)
{
    const int32_t answer = Send(event.what == kEventAutoKey ? kAreaAutoKey : kAreaKeyDown, &event);
    return answer == kAreaKeyNotTaken ? 1 : 0;
}

void VLayoutWindow::MouseWheel(const VWheelEvent& wheel)
{
    TbEventRecord event {};
    event.what = kEventMouseDown;
    event.message = uint32_t(int32_t(wheel.click.GetWheelCount()));
    // The event carries a single delta, so a sideways wheel is passed on as the Shift key, which
    // the callback reads as scrolling across.
    event.modifiers = uint16_t((wheel.horizontal || wheel.click.IsShift()) ? kModifierShift : 0);
    Send(kAreaWheel, &event);
}

bool VLayoutWindow::Notify(VFrame* sender, int32_t code, intptr_t data)
{
    if ((code == kNotifyScrollHorizontal || code == kNotifyScrollVertical) && fEditor
        && (sender == fH || sender == fV)) {
        const int32_t delta = int32_t(data);
        // Data is a change and not a position. Both bars are read but only one gets the change,
        // and ScrollTo clamps the sum: -16 from a value of 5 ends at 0.
        const int32_t h = fH->GetValue() + (code == kNotifyScrollHorizontal ? delta : 0);
        const int32_t v = fV->GetValue() + (code == kNotifyScrollVertical ? delta : 0);
        fEditor->ScrollTo(h, v);
        return true;
    }
    return VFrame::Notify(sender, code, data);
}

// ---- The palette's buttons

FormPaletteButton::FormPaletteButton(CFormEditorDlog* window, const ProgramFormObject& object)
    : VFrame(window), fWindow(window), fName(object.name), fTitle(object.title)
{
}

void FormPaletteButton::Draw(VPainter& painter)
{
    painter.SetFillRGB(236, 236, 236);
    painter.PaintRect(0, 0, GetWidth(), GetHeight());
    painter.SetLineRGB(150, 150, 150);
    painter.FrameRect(0, 0, GetWidth(), GetHeight());
    VStr<255> text;
    const std::u16string wide(fTitle.begin(), fTitle.end());
    text.FromUniChars(wide.data(), 0, int32_t(std::min<size_t>(wide.size(), 255)));
    if (fEnabled)
        painter.SetTextRGB(0, 0, 0);
    else
        painter.SetTextRGB(160, 160, 160);
    painter.SetBackRGB(236, 236, 236);
    painter.DrawTextInBox(text, 1, 1, 2, 1, std::max(1, GetWidth() - 4), std::max(1, GetHeight() - 2), true);
}

void FormPaletteButton::SetTitle(const std::string& title)
{
    // The editor sets titles and states again at each refresh, so an unchanged value must not
    // cause a redraw. SetEnabled follows the same rule.
    if (title == fTitle)
        return;
    fTitle = title;
    Invalidate(kInvalDeferred);
}

void FormPaletteButton::SetEnabled(bool on)
{
    if (on == fEnabled)
        return;
    fEnabled = on;
    Invalidate(kInvalDeferred);
}

bool FormPaletteButton::MouseDown(VClic&)
{
    // A disabled button still takes the click, so that nothing behind it reacts.
    if (!fEnabled)
        return true;
    // A click on the palette itself frees its locked button first.
    if (LayoutEditor* editor = fWindow->Editor())
        editor->toolLockButton = 0;
    // A press sends value 0, which for the group buttons P1 to P11 means the first tool of the
    // group.
    fWindow->OnObjectEvent(fName, 0);
    return true;
}

// The palette's pop-ups: alignment (right, centre, left, then top, centre, bottom, as
// the Alignment menu's items), spreading across or down, the drawing order (the Object
// menu's items 8 to 11) and grouping (its 13 and 14).
static void PalettePopUp(LayoutEditor& e, int number, int32_t value)
{
    // The pop-up's value is the index and the entry is the item of menu 109: value 2, left, is
    // item 1.
    static const int16_t align[] = { 2, 5, 1, 3, 6, 4 };
    switch (number) {
    case 16:
        if (value >= 0 && value <= 5)
            e.DoCommandAndRefresh(Command(109, align[value]));
        break;
    case 17:
        if (value != 0 && value != 1)
            break;
        // Spreading calls AlignSelection directly, not through DoCommand, so the test for a form
        // that may be edited and the menu refresh are made here.
        if (!e.editable) {
            e.Beep();
            break;
        }
        if (value == 0)
            e.AlignSelection(4, true, nullptr, 0, false, nullptr);
        else
            e.AlignSelection(0, false, nullptr, 4, true, nullptr);
        e.UpdateMenus();
        break;
    case 18:
        if (value >= 0 && value <= 3)
            e.DoCommandAndRefresh(Command(kObjectMenuId, int16_t(8 + value)));
        break;
    case 19:
        if (value == 0 || value == 1)
            e.DoCommandAndRefresh(Command(kObjectMenuId, int16_t(13 + value)));
        break;
    default: break;
    }
}

// ---- The windows

CFormEditorDlog::CFormEditorDlog(const char* formName, int16_t resourceId, const std::u16string& title, int16_t table)
    : VWindow(nullptr, 5, true, true, true), fResourceId(resourceId), fTable(table), fTitle(title)
{
    // The settings every editor shares are read before the first one opens.
    InitFormEditorGlobals();
    // The window is laid out from a form stored in the program, and it joins the list before it
    // has an editor. Code that walks the list has to allow for a null Editor().
    ReadProgramForm(formName, &fForm);
    Windows().push_back(this);
    if (!fTitle.empty()) {
        VStr<255> text;
        text.FromUniChars(fTitle.data(), 0, int32_t(std::min<size_t>(fTitle.size(), 255)));
        SetText(text);
    }
}

CFormEditorDlog::~CFormEditorDlog()
{
    // The area goes first: its closing event asks the editor to close while the
    // window is whole.
    if (fArea) {
        VLayoutWindow* area = fArea;
        fArea = nullptr;
        delete area;
    }
    // After the area's closing event the pointer is already null. This delete matters only for an
    // editor that was given to the window but whose area was never made.
    delete fEditor;
    fEditor = nullptr;
    auto& all = Windows();
    const auto it = std::find(all.begin(), all.end(), this);
    if (it != all.end())
        all.erase(it);
}

TbRect CFormEditorDlog::AreaRect() const
{
    const int16_t w = int16_t(GetWidth()), h = int16_t(GetHeight());
    // Placed by the rules of the program form for the current window size. When the form has no
    // editor area, the whole window serves.
    if (const ProgramFormObject* o = fForm.Find(kEditorAreaName))
        return PlacedRect(fForm, *o, w, h);
    return TbRect { 0, 0, h, w };
}

void CFormEditorDlog::MakeArea()
{
    for (const ProgramFormObject& o : fForm.objects)
        if (o.name != kEditorAreaName && o.kind == 2)
            fButtons.push_back(new FormPaletteButton(this, o));
    if (const ProgramFormObject* o = fForm.Find(kZoomPopUpName); o && o->kind == 5 && !o->items.empty()) {
        VCommand* zoom = nullptr;
        // The pop-up needs a command to hold its choices. If none can be had, fZoom stays null and
        // the window works without it, since the other methods test for that.
        if (fCommands.Reserve(kZoomPopUpCommand))
            zoom = fCommands.NewCommand(kZoomPopUpCommand, VStr<255>(""));
        if (zoom) {
            auto* items = new VArrayString();
            for (const std::string& item : o->items) {
                VStr<255> text;
                text.FromCString(item.c_str(), kCharSetUtf8);
                items->AppendString(text);
            }
            zoom->SetChoices(items, false);
            fZoom = new VTextDropDown(this);
            fZoom->BindCommand(kZoomPopUpCommand);
        }
    }
    fArea = new VLayoutWindow(this);
    // The size does not change, but the call gives the new buttons, pop-up and area their places.
    // It comes before the creation event so that the editor starts with the area's true rectangle.
    // The resize event sent on the way is ignored, because the area has no editor yet.
    SetSize(GetWidth(), GetHeight(), 0);
    fArea->Send(kAreaCreated);
    if (fEditor)
        ShowZoom(fEditor->zoom);
}

FormPaletteButton* CFormEditorDlog::Button(const std::string& name) const
{
    for (FormPaletteButton* b : fButtons)
        if (b->Name() == name)
            return b;
    return nullptr;
}

void CFormEditorDlog::SetSize(int32_t width, int32_t height, int16_t redraw)
{
    // Grown within 250 by 100 and 32000 by 32000.
    width = std::clamp(width, 250, 32000);
    height = std::clamp(height, 100, 32000);
    VWindow::SetSize(width, height, redraw);
    if (fArea) {
        const TbRect r = AreaRect();
        fArea->SetPositionAndSize(r.left, r.top, r.right - r.left, r.bottom - r.top, redraw);
    }
    // Places are worked out from the program form each time and not from the previous size, so
    // repeated resizing adds up no rounding.
    for (FormPaletteButton* b : fButtons)
        if (const ProgramFormObject* o = fForm.Find(b->Name())) {
            const TbRect r = PlacedRect(fForm, *o, width, height);
            b->SetPositionAndSize(r.left, r.top, r.right - r.left, r.bottom - r.top, redraw);
        }
    if (fZoom)
        if (const ProgramFormObject* o = fForm.Find(kZoomPopUpName)) {
            const TbRect r = PlacedRect(fForm, *o, width, height);
            fZoom->SetPositionAndSize(r.left, r.top, r.right - r.left, r.bottom - r.top, redraw);
        }
}

namespace {

// The factor an item of the zoom pop-up names: its whole number times 0.01.
double ZoomOfItem(const VArrayValue* items, int32_t index)
{
    // Items count from 1. The leading digits are read and the rest is ignored, so "200%" gives 2.0
    // and a text that starts with a letter gives 0. More than six digits also give 0, which keeps
    // the conversion within range. Callers take 0 as no zoom.
    if (!items || index < 1 || index > items->GetCount())
        return 0;
    VStr<255> text;
    items->FormatInto(text, nullptr, index);
    std::string digits;
    for (int32_t i = 1; i <= text.GetLength(); ++i) {
        const char16_t c = text.GetUniCharAt(i);
        if (c < u'0' || c > u'9')
            break;
        digits.push_back(char(c));
    }
    return digits.empty() || digits.size() > 6 ? 0 : std::atoi(digits.c_str()) * 0.01;
}

} // namespace

void CFormEditorDlog::ShowZoom(double factor)
{
    VCommand* zoom = fZoom ? fCommands.GetCommand(kZoomPopUpCommand) : nullptr;
    if (!zoom || !zoom->GetChoices())
        return;
    // Compared with a small tolerance, because a percentage times 0.01 is seldom exact in binary.
    // When no item names the factor, the pop-up is emptied rather than left showing a wrong one.
    for (int32_t i = 1; i <= zoom->GetChoices()->GetCount(); ++i)
        if (std::abs(ZoomOfItem(zoom->GetChoices(), i) - factor) < 1e-9) {
            zoom->SelectChoice(nullptr, i, true);
            return;
        }
    zoom->ClearValue(nullptr, true);
}

VCommand* CFormEditorDlog::FindCommand(int32_t id)
{
    // The zoom command lives in this window's own set, so it is looked for there first, and other
    // numbers go to the base window.
    if (id == kZoomPopUpCommand)
        if (VCommand* own = fCommands.GetCommand(id))
            return own;
    return VWindow::FindCommand(id);
}

namespace {

// "P1" to "P19" (either case): the palette button's number, else 0.
int PaletteButtonNumber(const std::string& name)
{
    // "P7" gives 7 and "p19" gives 19, while "P0", "P20" and "P123" give 0. As 0 is no button,
    // callers can use the result directly as a condition.
    if (name.size() < 2 || name.size() > 3 || std::toupper(uint8_t(name[0])) != 'P'
        || !std::all_of(name.begin() + 1, name.end(), [](char c) { return std::isdigit(uint8_t(c)); }))
        return 0;
    const int number = std::atoi(name.c_str() + 1);
    return number >= 1 && number <= 19 ? number : 0;
}

} // namespace

// A few names are read from live state: the palette buttons and the lock from the editor, the tool
// group from the window, and the zoom from its pop-up. Any other name comes from the stored
// values, and 0 stands for one that was never set.
int32_t CFormEditorDlog::Value(const std::string& name) const
{
    if (const int button = PaletteButtonNumber(name))
        return fEditor ? fEditor->toolVariants[button] : 0;
    if (name == "fe_tool_select")
        return toolSelect;
    if (name == "fe_tool_perm")
        return fEditor ? fEditor->toolLockButton : 0;
    if (name == kZoomPopUpName) {
        // The item whose text the pop-up shows.
        const VCommand* zoom = fZoom ? fCommands.GetCommand(kZoomPopUpCommand) : nullptr;
        if (!zoom || zoom->IsValueNull() || !zoom->GetChoices())
            return 0;
        VStr<255> shown;
        zoom->GetValueText(shown);
        // Finds the item by comparing its text with the shown text, since the command keeps the
        // value as text. The result counts from 1, and 0 means that no item is shown.
        for (int32_t i = 1; i <= zoom->GetChoices()->GetCount(); ++i) {
            VStr<255> item;
            zoom->GetChoices()->FormatInto(item, nullptr, i);
            bool same = item.GetLength() == shown.GetLength();
            for (int32_t c = 1; same && c <= item.GetLength(); ++c)
                same = item.GetUniCharAt(c) == shown.GetUniCharAt(c);
            if (same)
                return i;
        }
        return 0;
    }
    const auto it = fValues.find(name);
    return it == fValues.end() ? 0 : it->second;
}

void CFormEditorDlog::SetValue(const std::string& name, int32_t value)
{
    // The counterpart of Value. Palette and lock values live in the editor and are dropped when
    // there is none, so an editor must be set before OnOpen for the starting values to take hold.
    if (const int button = PaletteButtonNumber(name)) {
        if (fEditor)
            fEditor->toolVariants[button] = int16_t(value);
    } else if (name == "fe_tool_select") {
        toolSelect = value;
    } else if (name == "fe_tool_perm") {
        if (fEditor)
            fEditor->toolLockButton = int16_t(value);
    } else if (name == kZoomPopUpName) {
        const VCommand* zoom = fZoom ? fCommands.GetCommand(kZoomPopUpCommand) : nullptr;
        ShowZoom(zoom ? ZoomOfItem(zoom->GetChoices(), value) : 0);
    } else {
        fValues[name] = value;
    }
}

void CFormEditorDlog::OnOpen()
{
    if (fArea)
        return;
    // The palette as a new window shows it: the arrow chosen and locked, every group
    // at its first tool; the area's editor then shows its own page and zoom over it.
    for (int button = 1; button <= 12; ++button)
        SetValue("P" + std::to_string(button), 0);
    for (int button = 13; button <= 15; ++button)
        SetValue("P" + std::to_string(button), 1);
    SetValue("P17", 0);
    SetValue("fe_tool_select", 12);
    SetValue("fe_tool_perm", 12);
    SetValue("fe_visu_item", 2);
    SetValue("vNum_Calque", 1);
    // Comes last, because making the area attaches the editor, which loads the form and overwrites
    // some of the values just set.
    MakeArea();
}

// Understands two kinds of names: a letter with one or two digits for palette and tool bar
// buttons, and whole words for the pop-ups. Names that fit neither are ignored, as is anything
// that arrives without an editor.
void CFormEditorDlog::OnObjectEvent(const std::string& name, int32_t value)
{
    LayoutEditor* e = fEditor;
    if (!e || name.size() < 2 || name.size() > 3 || !std::isalpha(uint8_t(name[0]))
        || !std::all_of(name.begin() + 1, name.end(), [](char c) { return std::isdigit(uint8_t(c)); })) {
        if (!e)
            return;
        if (name == "fe_visu_item") {
            static const int32_t modes[] = { 0, 8, 1, 2, 4, 16, 32, 64, 128 };
            if (value >= 0 && value <= 8)
                e->SetDisplayItemMode(modes[value]);
        }
        if (name == "vPage")
            ChoosePageFromMenu(*e);
        // "tZoom": the chosen item's percentage; without the pop-up, items 1 to 5 are
        // 50% to 800%.
        if (name == kZoomPopUpName) {
            static const double steps[] = { 0.5, 1, 2, 4, 8 };
            const VCommand* zoom = fZoom ? fCommands.GetCommand(kZoomPopUpCommand) : nullptr;
            // A value without a usable percentage gives 0 and leaves the zoom alone. SetZoom may
            // also refuse a factor, so the pop-up is then set from the zoom the editor really has.
            const double factor = zoom ? ZoomOfItem(zoom->GetChoices(), value)
                                       : value >= 1 && value <= 5 ? steps[value - 1] : 0;
            if (factor > 0)
                e->SetZoom(factor);
            // A factor the editor does not take shows the one it keeps.
            ShowZoom(e->zoom);
        }
        // The layer palette comes with the editor's tools; other names do nothing.
        return;
    }
    const char letter = char(std::toupper(uint8_t(name[0])));
    const int number = std::atoi(name.c_str() + 1);
    // Tool numbers by palette button: the row is the button's number less 1 and the value picks
    // within the row. "P3" with value 2 selects tool 102. A value outside the row selects nothing.
    static const std::vector<int16_t> groups[] = {
        { 20, 30 },           { 40, 50 },          { 100, 101, 102 },    { 110, 111, 112, 113, 114 },
        { 70, 71, 72, 73, 74, 140 }, { 90, 91, 92 }, { 80, 81 },       { 150, 151, 152 },
        { 170, 171, 172, 173, 174 }, { 160, 120 },  { 130, 60 },
    };
    static const int16_t direct[] = { 10, 180, 182, 181 }; // P12 to P15, T12 to T15, U14 to U17
    switch (letter) {
    case 'P':
        if (number >= 1 && number <= 11) {
            const auto& g = groups[number - 1];
            if (value >= 0 && size_t(value) < g.size())
                e->SelectTool(g[size_t(value)]);
        } else if (number >= 12 && number <= 15) {
            e->SelectTool(direct[number - 12]);
        } else if (number >= 16 && number <= 19) {
            PalettePopUp(*e, number, value);
        }
        break;
    case 'T':
        if ((number >= 1 && number <= 11) || (number >= 16 && number <= 19)) {
            // The tool bar's buttons stand for the palette group "fe_tool_select" names.
            if (toolSelect >= 1 && toolSelect <= 19 && toolSelect != number)
                OnObjectEvent("P" + std::to_string(toolSelect), value);
        } else if (number >= 12 && number <= 15)
            e->SelectTool(direct[number - 12]);
        else if (number == 21) {
            static const int32_t modes[] = { 0, 8, 1, 2, 4, 16, 32, 64, 128 };
            if (value >= 0 && value <= 8)
                e->SetDisplayItemMode(modes[value]);
        } else if (number == 40 || number == 41) {
            // Never -1 (which asks for a page): the first page stays.
            e->GoToPage(int16_t(std::max(0, e->currentPage + (number == 40 ? -1 : 1))));
        } else if (number == 50) {
            e->EnterEditMode();
        }
        break;
    case 'U':
        if (number >= 1 && number <= 7) {
            static const int16_t tools[] = { 20, 30, 170, 171, 172, 173, 174 };
            e->SelectTool(tools[number - 1]);
        } else if (number == 8) {
            // Reloading replaces the form being edited, so it is refused for a read-only form and
            // confirmed by the user otherwise.
            if (!e->editable) {
                e->Beep();
                break;
            }
            if (!AreYouSureDialog(nullptr))
                break;
            e->ReloadFromStructure();
            e->InvalidateArea();
        } else if (number == 9) {
            e->SaveForm();
        } else if (number == 10) {
            e->PageSetup();
        } else if (number == 11) {
            e->PrintForm();
        } else if (number == 12) {
            e->ApplyDisplayOptions(value);
        } else if (number == 13) {
            // One UTF-16 unit needs at most three bytes in UTF-8, so this size is enough for any
            // text. The string is then cut to what was really produced.
            std::string path(textValue.size() * 3, '\0');
            int32_t consumed = 0, produced = 0;
            UniToUtf8(textValue.data(), int32_t(textValue.size()), consumed, reinterpret_cast<uint8_t*>(path.data()),
                      int32_t(path.size()), produced);
            path.resize(size_t(produced));
            if (!gToolboxEditorServices.OpenObjectLibrary(path))
                e->Beep();
            e->SelectTool(kArrowTool);
        } else if (number >= 14 && number <= 17) {
            e->SelectTool(direct[number - 14]);
        } else if (number == 21 || number == 22) {
            // The lower-case names work because the letter is raised before the switch, so U21 and
            // U22 do the same as T40 and T41.
            OnObjectEvent(number == 21 ? "t40" : "t41", value);
        }
        break;
    default: break;
    }
}

bool CFormEditorDlog::DoMenuCommand(int16_t menu, int16_t item)
{
    if (!fEditor)
        return false;
    // Closing takes the window and its editor: nothing of either is touched after.
    if (Command(menu, item) == kCloseCommand) {
        // The answer is true even if the close was refused, because the command was still this
        // window's to handle.
        Close(2);
        return true;
    }
    LayoutEditor* editor = fEditor;
    const bool taken = editor->DoCommand(Command(menu, item));
    if (taken)
        editor->RefreshPropertyList(0);
    return taken;
}

void CFormEditorDlog::Activate()
{
    if (fEditor)
        fEditor->Activate();
}

// On true the window has deleted itself, so it must have been made with new and the caller's
// pointer is dead. On false it is still open, usually because the form could not be saved.
bool CFormEditorDlog::Close(int16_t reason)
{
    if (fEditor && !fEditor->PrepareClose(reason))
        return false;
    // Nothing more to save: the area's closing finds the form as the close left it.
    if (fEditor)
        fEditor->editable = false;
    delete this;
    return true;
}

bool CFormEditorDlog::Notify(VFrame* sender, int32_t code, intptr_t data)
{
    // Activation is acted on here and still passed to the base window, whereas the zoom pop-up's
    // notice ends here.
    if (code == kNotifyActivate)
        Activate();
    if (code == kZoomPopUpCommand && fZoom && sender == fZoom) {
        OnObjectEvent(kZoomPopUpName, fCommands.GetCommand(kZoomPopUpCommand)->FindChoice(nullptr));
        return true;
    }
    return VWindow::Notify(sender, code, data);
}

bool CFormEditorDlog::CloseBoxPressed()
{
    Close(2);
    return true;
}

CStructFormEditorDlog::CStructFormEditorDlog(Handle record, int16_t resourceId, const std::u16string& title,
                                             int16_t table)
    : CFormEditorDlog(kFormEditorForm, resourceId, title, table), fRecord(record)
{
}

CStructFormEditorDlog::~CStructFormEditorDlog()
{
    // The editor closes with its area while the record still names the window.
    if (fArea) {
        VLayoutWindow* area = fArea;
        fArea = nullptr;
        delete area;
    }
    if (fRecord) {
        Handle record = fRecord;
        // The member is cleared before the record is given up, so anything that asks this window
        // for its record meanwhile gets null and not a handle on its way out.
        fRecord = nullptr;
        UnregisterDesignWindow(record);
    }
    // This window is still in the list, since the base destructor erases it later. A count of 1
    // therefore means that the last editor is closing.
    if (Windows().size() <= 1)
        InstallMenuBar(kDesignBar);
}

void CStructFormEditorDlog::OnOpen() { CFormEditorDlog::OnOpen(); }

void CStructFormEditorDlog::OnObjectEvent(const std::string& name, int32_t value)
{
    CFormEditorDlog::OnObjectEvent(name, value);
}

bool CStructFormEditorDlog::DoMenuCommand(int16_t menu, int16_t item) { return CFormEditorDlog::DoMenuCommand(menu, item); }

bool CStructFormEditorDlog::SaveIfModified()
{
    // Nothing to save counts as success, so false means only that a save was tried and failed.
    if (!fEditor || !fEditor->modified)
        return true;
    return fEditor->SaveForm();
}

CUserFormEditorDlog::CUserFormEditorDlog(int16_t resourceId, uint16_t formNumber, int16_t resourceFile,
                                         const std::u16string& title, int16_t table)
    : CFormEditorDlog(kUserFormEditorForm, resourceId, title, table), fFormNumber(formNumber),
      fResourceFile(resourceFile)
{
    fUserMode = true;
}

CUserFormEditorDlog::~CUserFormEditorDlog()
{
    if (fArea) {
        VLayoutWindow* area = fArea;
        fArea = nullptr;
        delete area;
    }
    // The file is closed after the area, because the editor may still save into it while the area
    // closes.
    if (fResourceFile > 0)
        PseudoCloseResFile(fResourceFile, true);
    // From here on OpenUserFormEditor accepts another user-mode editor.
    gUserEditorOpen = false;
}

void CUserFormEditorDlog::OnOpen()
{
    if (TbWindow* w = GetToolboxWindow()) {
        Str255 title = { 0 };
        const std::string bytes = Mac(fTitle);
        title[0] = uint8_t(std::min<size_t>(bytes.size(), 255));
        std::memcpy(title + 1, bytes.data(), title[0]);
        TbWindowSetTitle(w, title);
    }
    CFormEditorDlog::OnOpen();
}

void CUserFormEditorDlog::OnObjectEvent(const std::string& name, int32_t value)
{
    CFormEditorDlog::OnObjectEvent(name, value);
}

bool CUserFormEditorDlog::DoMenuCommand(int16_t menu, int16_t item) { return CFormEditorDlog::DoMenuCommand(menu, item); }

// ---- Opening

namespace {

// Shows the window only after the form has loaded. On false the window has been deleted and must
// not be used again; on true it is visible, in front and holds the keyboard focus.
bool Open(CFormEditorDlog* window)
{
    window->OnOpen();
    LayoutEditor* editor = window->Editor();
    if (!editor || !editor->mayOpen) {
        std::fprintf(stderr, "7Q: form %d could not be opened in the form editor.\n", int(window->ResourceId()));
        AlertDialogText("The form could not be opened: it is missing or damaged.");
        delete window;
        return false;
    }
    window->SetShown(true);
    if (TbWindow* w = window->GetToolboxWindow())
        TbWindowSelect(w);
    if (window->Area())
        window->Area()->RequestFocus();
    window->Activate();
    return true;
}

} // namespace

bool OpenStructFormEditor(CStructFormEditorDlog* window)
{
    if (!window)
        return false;
    auto* editor = new LayoutEditor(window->ResourceId(), 0, -1);
    // The mode, table and key map are set before Open, because opening attaches the editor and
    // InitEditor reads the mode to choose the window's smallest height. The form number passed as
    // 0 is filled in from the window's record there.
    editor->menuBarMode = true;
    editor->SetUserFormMode(false);
    editor->SetTable(window->Table());
    editor->keyMapTable = kDesignKeyMap;
    editor->SetKeyTable(new CKeyToLayoutDialog(kDesignKeyMap));
    window->SetEditor(editor);
    return Open(window);
}

namespace {

constexpr uint32_t kModalEditorIdleTicks = 5;

bool StillOpen(const CFormEditorDlog* window)
{
    // Only the address is compared, so this may be asked about a window that has already been
    // deleted.
    const auto& all = Windows();
    return std::find(all.begin(), all.end(), window) != all.end();
}

bool ModalEditorMustEnd()
{
    const LanguageProcessState& process = CurrentLanguageProcess();
    return ApplicationQuitAsked() || process.quitting || process.abortRequested;
}

// One event while the user-mode editor is modal. The windows that were there before it
// (the tool bar, record entry, other editors) take no press and no menu runs: a press
// there beeps and brings the editor forward. The windows it opens itself (its property
// window, an alert) work as ever; updates and activation reach every window.
void ServeModalEditorEvent(CUserFormEditorDlog* window, const std::vector<uint32_t>& before,
                           const TbEventRecord& event)
{
    switch (event.what) {
    case kEventMouseDown: {
        TbWindow* under = nullptr;
        const int16_t part = TbWindowFindAtPoint(event.where, &under);
        // Three things are blocked: a choice from the tool bar, a press in the menu bar, and a
        // press in a window whose number was noted before the editor opened. A window opened later
        // is not in the list and gets its events.
        const bool blocked = event.message == kToolBarChoiceMessage || part == kTbInMenuBar ||
                             (under && std::find(before.begin(), before.end(), under->id) != before.end());
        if (blocked) {
            TbBeep(1);
            if (TbWindow* w = window->GetToolboxWindow())
                TbWindowSelect(w);
            return;
        }
        // Its own close box ends it, whichever process the window counts as.
        if (part == kTbInGoAway && under && under == window->GetToolboxWindow()) {
            window->CloseBoxPressed();
            return;
        }
        ServeApplicationEvent(event);
        return;
    }
    case kEventKeyDown:
    case kEventAutoKey:
    case kEventKeyUp:
        // Keys go to the front window only, never to the menus' shortcuts.
        ServeFrameworkWindowEvent(event);
        return;
    default: ServeApplicationEvent(event); return;
    }
}

// The language command that opened the editor waits here until its window closes; a
// quit or a stop of the process closes the window first.
void RunModalEditorLoop(CUserFormEditorDlog* window, const std::vector<uint32_t>& before)
{
    // Asked again after each event, because any of them can close and delete the window.
    while (StillOpen(window)) {
        if (ModalEditorMustEnd()) {
            // Close refuses when the form could not be saved, but the process has to end, so the
            // window is then deleted anyway. The second test keeps this from touching a window
            // that is already gone.
            if (!window->Close(2) && StillOpen(window))
                delete window;
            return;
        }
        TbEventRecord event {};
        if (NextProcessEvent(kEveryEvent, &event, kModalEditorIdleTicks) == 257 && event.what != kEventNull)
            ServeModalEditorEvent(window, before, event);
    }
}

} // namespace

bool RunUserFormEditor(CUserFormEditorDlog* window)
{
    if (!window)
        return false;
    // The windows there before the editor's own (made with it) take no press while it
    // runs.
    std::vector<uint32_t> before;
    // Window numbers are kept and not pointers, so one of these windows may close during the loop
    // without leaving a dangling address in the list.
    for (TbWindow* w = TbWindowGetFirst(); w; w = w->next)
        if (w != window->GetToolboxWindow())
            before.push_back(w->id);
    // The editor gets the user's resource file, so loading and saving work on that file.
    auto* editor = new LayoutEditor(window->ResourceId(), window->FormNumber(), window->ResourceFile());
    editor->menuBarMode = false;
    editor->SetUserFormMode(true);
    editor->displayItemMode = 0;
    editor->keyMapTable = kUserKeyMap;
    editor->SetKeyTable(new CKeyToLayoutDialog(kUserKeyMap));
    editor->SetTable(window->Table());
    window->SetEditor(editor);
    if (!Open(window))
        return false;
    RunModalEditorLoop(window, before);
    // Reached only after the window has closed, so the caller's pointer is no longer valid on
    // true.
    return true;
}

CStructFormEditorDlog* NewStructFormEditor(Handle record, const uint8_t* nameRecord)
{
    if (!record || DesignWindowType(record) != kFormEditorRecordKind)
        return nullptr;
    int16_t table = 0;
    if (TbHandleGetSize(record) >= kRecordTableOffset + 2)
        std::memcpy(&table, *record + kRecordTableOffset, 2);
    const int16_t form = DesignWindowObject(record);
    // The title is the name passed in, or else the name in the table's form list. When neither is
    // there, form 12 is titled "Form 12".
    std::u16string title = nameRecord && nameRecord[0] ? Wide(nameRecord) : FormNameOf(table, form);
    if (title.empty()) {
        const std::string number = std::to_string(form);
        title = u"Form " + std::u16string(number.begin(), number.end());
    }
    return new CStructFormEditorDlog(record, form, title, table);
}

CFormEditorDlog* FindFormEditorWindow(Handle record)
{
    // Refused at once, since a window without a record could otherwise match a null one.
    if (!record)
        return nullptr;
    for (CFormEditorDlog* w : Windows())
        if (w->DesignWindowRecord() == record)
            return w;
    return nullptr;
}

// Answers 1 when the request was carried out and 0 otherwise. An open request for a window already
// there brings it forward instead of making a second one, and kinds of request not handled here go
// to the default handler, if there is one.
int64_t FormEditorDesignNotify(Handle record, int32_t notification, void* data)
{
    CFormEditorDlog* window = FindFormEditorWindow(record);
    switch (notification) {
    case kDesignNotifyOpen:
        if (window) {
            if (TbWindow* w = window->GetToolboxWindow())
                TbWindowSelect(w);
            window->Activate();
            return 1;
        }
        return OpenStructFormEditor(NewStructFormEditor(record, static_cast<const uint8_t*>(data))) ? 1 : 0;
    case kDesignNotifyClose:
    // The notification's number is passed on as the reason for closing, so PrepareClose sees which
    // of the two it was.
    case kDesignNotifyStructureClosing: return window && window->Close(int16_t(notification)) ? 1 : 0;
    // Reason 0 matches neither branch in PrepareClose, so the window goes without saving the form.
    case kDesignNotifyCloseNow: return window && window->Close(0) ? 1 : 0;
    case kDesignNotifyCommand: {
        if (!window || !window->Editor() || !data)
            return 0;
        // The data points to a four-letter code, which is translated into the matching menu
        // command. An unknown code gives 0.
        const uint32_t what = *static_cast<const uint32_t*>(data);
        int32_t command = 0;
        if (what == MakeOSType('P', 'R', 'N', 'T'))
            command = kPrintCommand;
        else if (what == MakeOSType('U', 'N', 'D', 'O'))
            command = kUndoCommand;
        else if (what == MakeOSType('R', 'E', 'D', 'O'))
            command = kRedoCommand;
        if (command == 0)
            return 0;
        return window->Editor()->DoCommandAndRefresh(command) ? 1 : 0;
    }
    default: {
        const DesignNotifyHandler fallback = TheDesignNotifyServices().defaultHandler;
        return fallback ? fallback(record, notification, data) : 0;
    }
    }
}

LayoutEditor* FindFrontFormEditor(Handle* record)
{
    if (record)
        *record = nullptr;
    // Walks the toolbox windows in their order and stops at the first visible one with an editor.
    // The front window may be something else, such as the property window, and the editor behind
    // it is still found.
    for (TbWindow* w = TbWindowGetFirst(); w; w = w->next) {
        if (!w->visible)
            continue;
        for (CFormEditorDlog* f : Windows())
            if (f->GetToolboxWindow() == w && f->Editor()) {
                if (record)
                    *record = f->DesignWindowRecord();
                return f->Editor();
            }
    }
    return nullptr;
}

void InvalidateFormEditorWindows()
{
    for (CFormEditorDlog* w : Windows())
        w->Invalidate(kInvalDeferred);
}

void ReapplyStyleSheetsEverywhere()
{
    for (CFormEditorDlog* w : Windows())
        if (LayoutEditor* e = w->Editor())
            e->ReapplyStyleSheets();
}

bool OpenFormInEditor(int16_t table, int16_t form)
{
    if (form == 0)
        return false;
    // A form already open in a window with a design record is brought forward, which avoids two
    // editors saving over each other.
    for (CFormEditorDlog* w : Windows())
        if (w->DesignWindowRecord() && w->ResourceId() == form) {
            if (TbWindow* tw = w->GetToolboxWindow())
                TbWindowSelect(tw);
            w->Activate();
            return true;
        }
    Handle record = NewDesignWindowRecord(kFormEditorRecordKind);
    if (!record)
        return false;
    // Form and table are written before the open notification, because NewStructFormEditor reads
    // both from the record.
    SetDesignWindowObject(record, form);
    std::memcpy(*record + kRecordTableOffset, &table, 2);
    if (NotifyDesignWindow(record, kDesignNotifyOpen, nullptr) & 0xFF)
        return true;
    // The window did not open: the record goes too.
    UnregisterDesignWindow(record);
    return false;
}

void ChooseFormToEdit()
{
    const DatabaseContext& c = TheDatabaseContext();
    std::vector<std::string> tables;
    for (size_t t = 1; t <= c.formLists.size(); ++t) {
        uint8_t name[256] = { 0 };
        EngineTableName(int16_t(t), name);
        tables.emplace_back(reinterpret_cast<const char*>(name + 1), name[0]);
    }
    if (tables.empty()) {
        AlertDialogText("The database has no tables whose forms could be edited.");
        return;
    }
    // The dialog's variables are texts. Starting "xTable" at "1" while shownTable is 0 makes the
    // first round below fill the list of forms.
    DialogVariables vars { { "vTables", JoinDialogArray(tables) }, { "xTable", "1" }, { "vForms", "" }, { "xForm", "0" } };
    int32_t shownTable = 0;
    std::vector<std::pair<int16_t, std::u16string>> forms;
    FormDialogAnswer answer;
    // The row last clicked: a round may come back without the list's choice.
    int32_t chosen = 1;
    // The dialog comes back whenever something other than bOK ends a round, such as a click in a
    // list. Each round rebuilds the list of forms only if the table changed, so the chosen row
    // survives the rounds in between.
    do {
        const int32_t table = std::atoi(vars["xTable"].c_str());
        if (table != shownTable) {
            forms = TableForms(int16_t(table));
            std::vector<std::string> names;
            for (const auto& f : forms)
                names.push_back(Mac(f.second));
            vars["vForms"] = JoinDialogArray(names);
            chosen = forms.empty() ? 0 : 1;
            shownTable = table;
        }
        vars["xForm"] = std::to_string(chosen);
        answer = RunFormDialog(kFormChooserForm, vars);
        const int32_t row = std::atoi(vars["xForm"].c_str());
        // The row counts only while the table is the one whose forms were shown. After a change of
        // table the same number would point into another list.
        if (row >= 1 && size_t(row) <= forms.size() && std::atoi(vars["xTable"].c_str()) == shownTable)
            chosen = row;
    } while (answer.accepted && answer.button != "bOK");
    if (!answer.accepted)
        return;
    const int32_t table = std::atoi(vars["xTable"].c_str());
    if (table != shownTable) {
        // Another table chosen in the last round: its first form.
        forms = TableForms(int16_t(table));
        chosen = forms.empty() ? 0 : 1;
    }
    // A table without forms leaves 0 as the choice, which ends here with a beep.
    if (chosen < 1 || size_t(chosen) > forms.size()) {
        TbBeep(1);
        return;
    }
    OpenFormInEditor(int16_t(table), forms[size_t(chosen) - 1].first);
}

// The types of the structure's resource file and of its companion beside it.
constexpr uint32_t kStructureResourceType = MakeOSType('B', 'A', 'S', '5');
constexpr uint32_t kCompanionResourceType = MakeOSType('B', 'A', 'S', 'A');

// Opens a form of the user's own file and returns only after its window has closed. The answer is
// 0 on success or one of the negative codes above. The checks run from the cheapest to the
// costliest, and the file is opened only after the names have been settled.
int16_t OpenUserFormEditor(int16_t table, int16_t form, const std::u16string& name, const std::u16string& file)
{
    // One user-mode editor at a time.
    if (gUserEditorOpen)
        return kUserEditorRefused;
    if (!name.empty()) {
        // A name outranks the number passed in: the number is cleared and must be found again
        // through the table's list. A table that lacks the name is refused, whatever number was
        // given.
        form = 0;
        for (const auto& [id, formName] : TableForms(table))
            if (SameName(formName, name))
                form = id;
        if (form == 0)
            return kUserEditorNoSuchName;
    }
    if (file.empty())
        return kUserEditorNoFile;
    // The file the method names, opened with the user's own rights; nothing that is
    // not a resource file is taken.
    const std::string path = Mac(file);
    // A file typed as something else (a library, an export) is not a user file, even
    // when it holds resources: only the structure's kinds of resource file are taken.
    uint32_t type = 0, creator = 0;
    // The type is judged only when the file's information could be read. A file without it goes on
    // and is judged by whether it opens as a resource file.
    if (HostReadAfpInfo(path, type, creator) == 0 && type != kStructureResourceType && type != kCompanionResourceType)
        return kUserEditorBadFile;
    // The current resource file is shared by the whole program, so it is noted here and put back
    // on each path, whether or not the file opens. The user's file is current only for the one
    // lookup below.
    const int16_t previous = PseudoCurResFile();
    const int16_t ref = PseudoOpenResFileByPath(path.c_str());
    if (ref <= 0) {
        PseudoUseResFile(previous);
        return kUserEditorBadFile;
    }
    PseudoUseResFile(ref);
    Handle stored = PseudoGet1Resource(kFormType, form);
    PseudoUseResFile(previous);
    // The handle is needed only to learn that the form exists. If it does not, the file is closed
    // before leaving, as no window has taken it over.
    if (!stored) {
        PseudoCloseResFile(ref, false);
        return kUserEditorNoForm;
    }
    std::u16string formName = name.empty() ? FormNameOf(table, form) : name;
    uint8_t pattern[256] = { 0 };
    GetIndexedString(pattern, kStringsList, kUserTitleItem);
    std::u16string title = Wide(pattern);
    // The title pattern marks the form name's place with "^0". A pattern without the mark is
    // replaced by the name alone.
    if (const size_t at = title.find(u"^0"); at != std::u16string::npos)
        title.replace(at, 2, formName);
    else
        title = formName;
    auto* window = new CUserFormEditorDlog(form, uint16_t(form), ref, title, table);
    // Set before the editor runs, because the modal loop goes on serving events and another
    // request could arrive during it. The window's destructor clears it.
    gUserEditorOpen = true;
    if (!RunUserFormEditor(window)) {
        gUserEditorOpen = false;
        PseudoCloseResFile(ref, false);
        return kUserEditorNoForm;
    }
    return 0;
}

// ---- Small window services

namespace {
bool gClosingMethodWindow = false;
Handle gEditorPrintRecord = nullptr;
void (*gClosingBeforeFormEditors)() = nullptr;

LayoutEditor* FrontEditor()
{
    return FindFrontFormEditor(nullptr);
}
} // namespace

bool ClosingMethodWindow() { return gClosingMethodWindow; }

bool CloseMethodWindow(int16_t methodNumber)
{
    // Number 0 stands for no method, so it is answered without a search.
    MethodEditor* open = methodNumber != 0 ? FindMethodEditor(methodNumber) : nullptr;
    if (!open)
        return false;
    // The earlier value is put back at the end instead of false, so a call made inside another one
    // does not clear the flag too early.
    const bool before = gClosingMethodWindow;
    gClosingMethodWindow = true;
    Handle record = open->Record();
    // The owner closes it saving (its end unregisters the record).
    if (!(OpenMethodEditor(record, 2, nullptr, 0, nullptr) & 0xFF) && record)
        UnregisterDesignWindow(record);
    RefreshWindowsMenu();
    gClosingMethodWindow = before;
    return true;
}

void InvalidateMarkAndRect(TbPoint point, const TbRect& rect)
{
    LayoutEditor* e = FrontEditor();
    if (!e || !e->layoutWindow)
        return;
    e->layoutWindow->InvalidateRect(point.h, point.v, 16, 16, kInvalDeferred);
    e->layoutWindow->InvalidateRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, kInvalDeferred);
}

void InvalidateCornerBoxes(const TbRect& rect)
{
    LayoutEditor* e = FrontEditor();
    if (!e || !e->layoutWindow)
        return;
    // For a rectangle 200 wide and 100 high at the origin, the two boxes start at x 0 and x 184,
    // both at y 85.
    e->layoutWindow->InvalidateRect(rect.left, rect.bottom - 15, 16, 16, kInvalDeferred);
    e->layoutWindow->InvalidateRect(rect.right - 16, rect.bottom - 15, 16, 16, kInvalDeferred);
}

void ForwardControlAction(VScrollBar* control, int16_t part)
{
    if (!control)
        return;
    for (CFormEditorDlog* w : Windows())
        if (VLayoutWindow* area = w->Area())
            if (area->HorizontalBar() == control || area->VerticalBar() == control) {
                // Parts 20 and 21 the arrows, 22 and 23 the page areas: a step or a page.
                const int32_t step = part == 20 ? -1 : part == 21 ? 1 : part == 22 ? -16 : part == 23 ? 16 : 0;
                // Sent to the area as if the bar itself had reported it, so the step takes the
                // usual way through ScrollTo and its limits. An unknown part gives a step of 0.
                area->Notify(control, control == area->HorizontalBar() ? kNotifyScrollHorizontal : kNotifyScrollVertical,
                             step);
                return;
            }
}

Handle EnsureEditorPrintRecord()
{
    // Asked for once and then shared by the editors. StopFormEditorWindows only forgets the handle
    // and does not dispose of it.
    if (!gEditorPrintRecord)
        gEditorPrintRecord = CurrentPrintRecord();
    return gEditorPrintRecord;
}

void CloseAllFormEditors()
{
    // Takes the last window until none is left. Each round removes one, either through its own
    // Close or through the delete, so the loop ends even when a save keeps failing.
    while (!Windows().empty()) {
        CFormEditorDlog* w = Windows().back();
        w->Close(2);
        // A window whose form could not be saved goes all the same.
        if (!Windows().empty() && Windows().back() == w)
            delete w;
    }
    gUserEditorOpen = false;
    // The property window goes with the last editor; its state is written.
    ClosePropsDialog();
}

// ---- In the program

namespace {

// The windows are saved and closed before the closing ends the processes.
void CloseFormEditorsBeforeClosing()
{
    // Before the windows go: whether the property list was open is kept for the next run.
    EndFormEditorGlobals();
    CloseAllFormEditors();
    // The hook that was there before runs last, when the editors' windows are already gone.
    if (gClosingBeforeFormEditors)
        gClosingBeforeFormEditors();
}

// Tries the two commands that choose a form, then the editor in front, and last the handler that
// was installed before. False means that nobody took the command.
bool RunFormDesignCommand(int32_t command)
{
    if (command == kDesignFormsCommand || command == kOpenFormCommand) {
        ChooseFormToEdit();
        return true;
    }
    // The editor in front takes its commands; the property window in front hands them
    // to the editor it shows.
    TbWindow* front = TbWindowGetFront();
    if (PropsDialog* props = ThePropsDialog(); props && props->Window() && props->Editor() && props->Editor()->dialog
        && front == props->Window()->GetToolboxWindow())
        front = props->Editor()->dialog->GetToolboxWindow();
    for (CFormEditorDlog* w : Windows())
        if (front && w->GetToolboxWindow() == front)
            if (w->DoMenuCommand(int16_t(command >> 16), int16_t(command & 0xFFFF)))
                return true;
    return gPreviousDesignCommand && gPreviousDesignCommand(command);
}

} // namespace

void InstallFormEditorWindows()
{
    // Each hook is saved before it is replaced, so that it can be called in turn and put back.
    // Install must be followed by StopFormEditorWindows before it runs again, or the saved handler
    // would be this file's own and RunFormDesignCommand would call itself.
    gClosingBeforeFormEditors = TheApplicationHooks().beforeClosingStages;
    TheApplicationHooks().beforeClosingStages = CloseFormEditorsBeforeClosing;
    gPreviousDesignCommand = TheMenuBarServices().runDesignCommand;
    TheMenuBarServices().runDesignCommand = RunFormDesignCommand;
    TheDesignNotifyServices().handlers[kFormEditorRecordKind] = FormEditorDesignNotify;
    TheFormEditorServices().OpenUserFormEditor = [](int16_t table, int16_t form, const std::u16string& name,
                                                    const std::u16string& file) {
        return OpenUserFormEditor(table, form, name, file);
    };
}

void StopFormEditorWindows()
{
    // The windows close first, while the listener and handlers they may use on the way out are
    // still in place.
    CloseAllFormEditors();
    if (gListening)
        RemoveResourceListener(kFormType, FormResourceListener);
    gListening = false;
    gEditorPrintRecord = nullptr;
    // A hook is put back only if it is still the one set here. If another part of the program has
    // hooked in since, its handler stays.
    if (TheApplicationHooks().beforeClosingStages == CloseFormEditorsBeforeClosing)
        TheApplicationHooks().beforeClosingStages = gClosingBeforeFormEditors;
    gClosingBeforeFormEditors = nullptr;
    if (TheMenuBarServices().runDesignCommand == RunFormDesignCommand)
        TheMenuBarServices().runDesignCommand = gPreviousDesignCommand;
    gPreviousDesignCommand = nullptr;
    if (TheDesignNotifyServices().handlers[kFormEditorRecordKind] == FormEditorDesignNotify)
        TheDesignNotifyServices().handlers[kFormEditorRecordKind] = nullptr;
    // A freshly made services object supplies the default, so the caller finds the same behaviour
    // as before the install.
    TheFormEditorServices().OpenUserFormEditor = FormEditorServices {}.OpenUserFormEditor;
}
