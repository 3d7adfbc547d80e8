/*
 * Edits stored menu bars and menus, which are packed byte blocks behind handles, and runs the form
 * that lets a user do so. The editor object keeps the current bar, the selected row and the menu
 * that row belongs to; its setters patch the block in place and note the handle as changed.
 * WriteOut sends the noted handles to their files when another bar or menu is chosen, around the
 * larger changes and when the editor is destroyed. The form holds no menu data of its own: at each
 * event it compares its variables with the editor, applies the differences, runs the button and
 * shows the new state.
 */
#include "forms/lists/MenuBarEditor.h"

#include "app/DialogArrays.h"
#include "app/VSecurityManager.h"
#include "framework/text/IndexedStrings.h"
#include "language/code/InternalDialog.h"
#include "storage/ModuleMgr.h"
#include "storage/PseudoResources.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Resources.h"
#include "toolbox/Scrap.h"
#include "toolbox/System.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Offsets of a stored item (86 bytes) and of the headers.
constexpr int32_t kItemMethod = 32;
// The item's text takes bytes 0 to 31 and the method bytes 32 to 63, each a length byte with up to
// 31 characters, so the flags begin at 64. The picture's 4 bytes at 82 end the item at 86.
constexpr int32_t kItemFlags = 64;
constexpr int32_t kItemKey = 68;
constexpr int32_t kItemMark = 69;
constexpr int32_t kItemCreator = 70;
constexpr int32_t kItemAccess = 72;
constexpr int32_t kItemAction = 74;
constexpr int32_t kItemPicture = 82;
constexpr int32_t kMenuTitle = 2;
constexpr int32_t kBarEditFlag = 4;
constexpr uint8_t kNewItemMark = 18;
// Typed as a key, this character means no key; SetKey treats it like an empty entry.
constexpr uint8_t kNoKeyCharacter = 202;
// The most characters a title holds. PutText also writes the length byte, so the field takes 16
// bytes, and an item's text or method takes 32.
constexpr size_t kTitleMost = 15;
constexpr size_t kTextMost = 31;

// The pop-up's position, from 1, leads to the stored action code. The codes do not run in step
// with the positions: position 13 is code 17 and position 21 is code 32. Positions are never
// stored, so a new entry must not change the codes of the others.
constexpr int16_t kActionTable[] = { 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 17,
                                     31, 18, 19, 20, 21, 22, 23, 32, 24, 25, 26, 27 };

// Copied byte by byte because a field may lie at any offset. The caller makes sure that the block
// reaches at + 2.
int16_t Get16(Handle h, int32_t at)
{
    int16_t v = 0;
    std::memcpy(&v, *h + at, 2);
    return v;
}
void Put16(Handle h, int32_t at, int16_t v) { std::memcpy(*h + at, &v, 2); }

// The whole field, most + 1 bytes, is cleared first so that no tail of a longer old text remains.
// A text that is too long is cut: 40 characters in a field for 31 keep the first 31.
void PutText(uint8_t* field, const std::string& text, size_t most)
{
    const size_t n = std::min(text.size(), most);
    std::memset(field, 0, most + 1);
    field[0] = uint8_t(n);
    std::memcpy(field + 1, text.data(), n);
}

std::string TextAt(const uint8_t* field) { return std::string(reinterpret_cast<const char*>(field + 1), field[0]); }

int32_t Size(Handle h) { return h ? TbHandleGetSize(h) : 0; }

// Room for `count` bytes at `at`: the later bytes move down.
bool OpenGap(Handle h, int32_t at, int32_t count)
{
    const int32_t size = Size(h);
    TbHandleSetSize(h, size + count);
    // The size read back is the sign that the block grew. On false nothing has moved, so the
    // caller can give up with its count unchanged.
    if (Size(h) != size + count)
        return false;
    // The old and new places overlap, so this has to be memmove.
    std::memmove(*h + at + count, *h + at, size_t(size - at));
    std::memset(*h + at, 0, size_t(count));
    return true;
}

// Takes out count bytes at `at`. The range must lie inside the block, as the length moved is size
// - at - count. The bytes move before the block shrinks, or the tail would be lost.
void CloseGap(Handle h, int32_t at, int32_t count)
{
    const int32_t size = Size(h);
    std::memmove(*h + at, *h + at + count, size_t(size - at - count));
    TbHandleSetSize(h, size - count);
}

// Items count from 1. One past the last item gives the end of the block, which is where AddItem
// opens its gap after the last row.
int32_t ItemAt(int16_t item) { return kStoredMenuHeader + kStoredMenuItemSize * (item - 1); }

OSErr WriteOutResource(Handle h)
{
    if (OSErr e = PseudoChangedResource(h); e != noErr)
        return e;
    int16_t file = 0, typeIndex = 0, entryIndex = 0;
    // A handle with no home file has nothing to write to, and that counts as success.
    if (PseudoHomeResFile(h, &file, &typeIndex, &entryIndex) != noErr)
        return noErr;
    return PseudoUpdateResFile(file);
}

// The loading flag around one change of the stored bars.
class LoadingFlag {
public:
    // Held by scope, so each early return releases it. DeleteBar and others call WriteOut while
    // holding one, so taking the flag must nest.
    LoadingFlag() { TakeMenuLoadingFlag(); }
    ~LoadingFlag() { ReleaseMenuLoadingFlag(); }
    LoadingFlag(const LoadingFlag&) = delete;
    LoadingFlag& operator=(const LoadingFlag&) = delete;
};

} // namespace

int16_t StandardActionAtPosition(int16_t position)
{
    // A position outside the table gives 0, which is also the code of position 1.
    return position >= 1 && position <= int16_t(std::size(kActionTable)) ? kActionTable[position - 1] : int16_t(0);
}

int16_t StandardActionPosition(int16_t code)
{
    for (size_t i = 0; i < std::size(kActionTable); ++i)
        if (kActionTable[i] == code)
            return int16_t(i + 1);
    // A code that is not in the table is shown as the first entry.
    return 1;
}

ToolKitMenusWindow::ToolKitMenusWindow() = default;

// Edits not yet written go out here, so the changed handles must still be valid when the editor is
// destroyed.
ToolKitMenusWindow::~ToolKitMenusWindow() { WriteOut(); }

void ToolKitMenusWindow::Open()
{
    // With no bars the editor stays at bar 0, for which Bar answers null.
    fBar = 0;
    if (BarCount() >= 1)
        SelectBar(1);
}

int16_t ToolKitMenusWindow::BarCount() const { return StructureMenuBarCount(); }

Handle ToolKitMenusWindow::Bar() const
{
    // A deleted bar keeps its place in the list with the number -1 (see DeleteBar), so a position
    // within BarCount may still have no bar.
    const int16_t number = fBar >= 1 ? StructureMenuBarResource(fBar) : int16_t(-1);
    Handle h = number != -1 ? PseudoGetResource(kMenuBarType, number, true) : nullptr;
    // Only a block that passes the soundness check is given out, since callers index into it by
    // its own count.
    return IsSoundStoredBar(h) ? h : nullptr;
}

bool ToolKitMenusWindow::SelectBar(int16_t bar)
{
    if (bar < 1 || bar > BarCount())
        return false;
    // The old bar's changes go out before the selection moves. A position out of range was turned
    // away above with everything left as it was.
    WriteOut();
    fBar = bar;
    fLine = 0;
    fEditedMenu = nullptr;
    // A bar of an installed module may be read only; without modules every bar is editable.
    ModuleMgr* modules = TheModuleMgr();
    SetReadOnly(modules && !modules->IsObjectEditable(kMenuBarType, StructureMenuBarResource(bar)));
    return true;
}

int16_t ToolKitMenusWindow::MenuNumberAt(int16_t menu) const
{
    Handle bar = Bar();
    return bar ? StoredBarMenuNumber(bar, menu) : int16_t(0);
}

namespace {

// A menu an installed module keeps unreadable is neither shown nor offered.
bool MenuReadable(int16_t number)
{
    ModuleMgr* modules = TheModuleMgr();
    return !modules || modules->IsObjectReadable(kStoredMenuType, number);
}

} // namespace

// Lists a title row, item 0, for each menu, then a row for each of its items. Unsound or
// unreadable menus are left out, yet menu stays the position in the bar: three menus with 2, 4 and
// 1 items, the second unreadable, give (1,0), (1,1), (1,2), (3,0), (3,1).
std::vector<ToolKitMenusWindow::Row> ToolKitMenusWindow::Rows() const
{
    std::vector<Row> out;
    Handle bar = Bar();
    const int16_t count = bar ? StoredBarMenuCount(bar) : int16_t(0);
    for (int16_t k = 1; k <= count; ++k) {
        Handle menu = PseudoGetResource(kStoredMenuType, StoredBarMenuNumber(bar, k), true);
        if (!IsSoundStoredMenu(menu) || !MenuReadable(StoredBarMenuNumber(bar, k)))
            continue;
        out.push_back(Row { k, 0 });
        for (int16_t i = 1; i <= StoredMenuItemCount(menu); ++i)
            out.push_back(Row { k, i });
    }
    return out;
}

// Built from Rows, so entry line - 1 here and there is the same row. Items are indented by two
// spaces, which the form strips again for editing.
std::vector<std::string> ToolKitMenusWindow::RowTexts() const
{
    std::vector<std::string> out;
    for (const Row& r : Rows()) {
        Handle menu = PseudoGetResource(kStoredMenuType, MenuNumberAt(r.menu), true);
        if (r.item == 0) {
            Str255 title = { 0 };
            StoredMenuTitle(menu, title);
            out.push_back(TextAt(title));
        } else {
            StoredMenuItem item;
            ReadStoredMenuItem(menu, r.item, &item);
            out.push_back("  " + TextAt(item.text));
        }
    }
    return out;
}

bool ToolKitMenusWindow::SelectRow(int32_t line)
{
    const std::vector<Row> rows = Rows();
    if (line < 0 || size_t(line) > rows.size())
        return false;
    Handle next = line >= 1 ? PseudoGetResource(kStoredMenuType, MenuNumberAt(rows[size_t(line - 1)].menu), true)
                            : nullptr;
    // Another menu becomes the edited one: the last one's changes go out.
    if (next != fEditedMenu)
        WriteOut();
    fLine = line;
    fEditedMenu = next;
    return true;
}

Handle ToolKitMenusWindow::EditedMenu() const { return fEditedMenu; }

// Points straight into the edited menu's block, or is null on a title row or with nothing
// selected. A resize may move the block, so the pointer must not be kept across OpenGap or
// CloseGap.
uint8_t* ToolKitMenusWindow::ItemBytes() const
{
    const std::vector<Row> rows = Rows();
    if (fLine < 1 || size_t(fLine) > rows.size() || rows[size_t(fLine - 1)].item == 0 || fEditedMenu == nullptr)
        return nullptr;
    const int16_t item = rows[size_t(fLine - 1)].item;
    // The row was worked out from the bar, the block comes from fEditedMenu; the item must exist
    // in that block too.
    if (item > StoredMenuItemCount(fEditedMenu))
        return nullptr;
    return reinterpret_cast<uint8_t*>(*fEditedMenu) + ItemAt(item);
}

// False leaves *out untouched, so the form then shows what a newly made StoredMenuItem holds.
bool ToolKitMenusWindow::SelectedItem(StoredMenuItem* out) const
{
    const std::vector<Row> rows = Rows();
    if (fLine < 1 || size_t(fLine) > rows.size() || rows[size_t(fLine - 1)].item == 0)
        return false;
    return ReadStoredMenuItem(fEditedMenu, rows[size_t(fLine - 1)].item, out);
}

// The answer is false in each case, so a setter can return it directly. A setter with no fitting
// row returns false without the beep or a reason.
bool ToolKitMenusWindow::Refuse(const char* what)
{
    fRefusal = what;
    TbBeep(kRefusedBeep);
    return false;
}

void ToolKitMenusWindow::Changed(Handle h)
{
    // A set, so a menu edited many times is written once.
    if (h)
        fChanged.insert(h);
}

// Writes each changed handle and empties the set. The cached bars are dropped last, so the next
// load builds from the edited data and not from an older copy.
void ToolKitMenusWindow::WriteOut()
{
    if (fChanged.empty())
        return;
    LoadingFlag flag;
    for (Handle h : fChanged)
        WriteOutResource(h);
    fChanged.clear();
    ForgetCachedMenuBars();
}

// --- The selected item --------------------------------------------------------------------

namespace {

uint16_t Flags(const uint8_t* item)
{
    uint16_t v = 0;
    std::memcpy(&v, item + kItemFlags, 2);
    return v;
}
void SetFlags(uint8_t* item, uint16_t v) { std::memcpy(item + kItemFlags, &v, 2); }

} // namespace

bool ToolKitMenusWindow::SetMethod(const std::string& name)
{
    if (fReadOnly)
        return Refuse("read-only");
    uint8_t* item = ItemBytes();
    // A separator runs nothing, so it takes no method; the form disables the field for the same
    // reason.
    if (!item || (Flags(item) & kStoredItemSeparator))
        return false;
    LoadingFlag flag;
    PutText(item + kItemMethod, name, kTextMost);
    Changed(fEditedMenu);
    return true;
}

bool ToolKitMenusWindow::SetKey(const std::string& entry)
{
    if (fReadOnly)
        return Refuse("read-only");
    uint8_t* item = ItemBytes();
    if (!item)
        return false;
    LoadingFlag flag;
    uint16_t flags = Flags(item);
    // Only the first byte of the entry counts. The flag and the key byte change together, so an
    // item without the flag keeps no old character.
    if (entry.empty() || uint8_t(entry[0]) == kNoKeyCharacter) {
        flags = uint16_t(flags & ~kStoredItemHasKey);
        item[kItemKey] = 0;
    } else {
        flags = uint16_t(flags | kStoredItemHasKey);
        item[kItemKey] = uint8_t(entry[0]);
    }
    SetFlags(item, flags);
    Changed(fEditedMenu);
    return true;
}

bool ToolKitMenusWindow::SetSeparator(bool on)
{
    if (fReadOnly)
        return Refuse("read-only");
    uint8_t* item = ItemBytes();
    if (!item)
        return false;
    LoadingFlag flag;
    uint16_t flags = Flags(item);
    // Turning a separator on also takes away the enabled bit. Turning it off does not give that
    // bit back, so the item stays disabled until SetEnabled.
    if (on) {
        flags = uint16_t((flags | kStoredItemSeparator) & ~kStoredItemEnabled);
        // The row keeps the text it had: clearing the separator gives it back.
        fSeparatorTexts[{ fEditedMenu, fLine }] = TextAt(item);
        // The dash is stored as the separator's text, so the earlier text lives only in this
        // editor's memory and is gone once the editor closes.
        PutText(item, "-", kTextMost);
    } else {
        flags = uint16_t(flags & ~kStoredItemSeparator);
        const auto it = fSeparatorTexts.find({ fEditedMenu, fLine });
        if (it != fSeparatorTexts.end()) {
            PutText(item, it->second, kTextMost);
            fSeparatorTexts.erase(it);
        }
    }
    SetFlags(item, flags);
    Changed(fEditedMenu);
    return true;
}

bool ToolKitMenusWindow::SetEnabled(bool on)
{
    if (fReadOnly)
        return Refuse("read-only");
    uint8_t* item = ItemBytes();
    if (!item)
        return false;
    // A separator stays disabled.
    if (on && (Flags(item) & kStoredItemSeparator))
        return false;
    LoadingFlag flag;
    SetFlags(item, uint16_t(on ? Flags(item) | kStoredItemEnabled : Flags(item) & ~kStoredItemEnabled));
    Changed(fEditedMenu);
    return true;
}

bool ToolKitMenusWindow::SetFlag(uint16_t bit, bool on)
{
    if (fReadOnly)
        return Refuse("read-only");
    uint8_t* item = ItemBytes();
    // The bits that may be set freely. Separator, enabled and key are refused here because their
    // own setters keep further rules about them.
    constexpr uint16_t kOwnBits = kStoredItemBold | kStoredItemItalic | kStoredItemUnderline | kStoredItemNewProcess |
                                  kStoredItemNoValidation;
    if (!item || (bit & ~kOwnBits) != 0 || bit == 0)
        return false;
    LoadingFlag flag;
    SetFlags(item, uint16_t(on ? Flags(item) | bit : Flags(item) & ~bit));
    Changed(fEditedMenu);
    return true;
}

bool ToolKitMenusWindow::SetAccess(int16_t account)
{
    if (fReadOnly)
        return Refuse("read-only");
    // Groups of the second set are negative.
    uint8_t* item = ItemBytes();
    if (!item)
        return false;
    LoadingFlag flag;
    std::memcpy(item + kItemAccess, &account, 2);
    Changed(fEditedMenu);
    return true;
}

bool ToolKitMenusWindow::SetActionPosition(int16_t position)
{
    if (fReadOnly)
        return Refuse("read-only");
    uint8_t* item = ItemBytes();
    if (!item || position < 1 || position > int16_t(std::size(kActionTable)))
        return false;
    LoadingFlag flag;
    // The item stores the code, not the position: choosing position 14 writes 31.
    const int16_t code = StandardActionAtPosition(position);
    std::memcpy(item + kItemAction, &code, 2);
    Changed(fEditedMenu);
    return true;
}

bool ToolKitMenusWindow::SetPictureEntry(int16_t entry)
{
    if (fReadOnly)
        return Refuse("read-only");
    uint8_t* item = ItemBytes();
    if (!item || entry < 1)
        return false;
    LoadingFlag flag;
    int32_t old = 0;
    std::memcpy(&old, item + kItemPicture, 4);
    // Entries 1 and 2 both clear the value. From 3 on the number is 0x20000 + entry - 2, so entry
    // 3 gives 0x20001, and the old value's top bit is carried over.
    const int32_t value = entry <= 2 ? 0 : int32_t((uint32_t(old) & 0x80000000u) | uint32_t(0x20000 + entry - 2));
    std::memcpy(item + kItemPicture, &value, 4);
    Changed(fEditedMenu);
    return true;
}

bool ToolKitMenusWindow::SetRowText(const std::string& text)
{
    if (fReadOnly)
        return Refuse("read-only");
    const std::vector<Row> rows = Rows();
    if (fLine < 1 || size_t(fLine) > rows.size() || fEditedMenu == nullptr)
        return false;
    LoadingFlag flag;
    // A title row writes into the menu's header, where 15 characters fit; an item row takes 31.
    if (rows[size_t(fLine - 1)].item == 0)
        PutText(reinterpret_cast<uint8_t*>(*fEditedMenu) + kMenuTitle, text, kTitleMost);
    else
        PutText(ItemBytes(), text, kTextMost);
    Changed(fEditedMenu);
    return true;
}

bool ToolKitMenusWindow::SystemEditMenu() const
{
    Handle bar = Bar();
    // Any flag other than 1 means the system's Edit menu; without a bar the answer is false.
    return bar != nullptr && StoredBarEditFlag(bar) != 1;
}

bool ToolKitMenusWindow::SetEditFromResources(bool systemEditMenu)
{
    if (fReadOnly)
        return Refuse("read-only");
    Handle bar = Bar();
    if (!bar)
        return false;
    LoadingFlag flag;
    // Checked when the flag is not 1.
    Put16(bar, kBarEditFlag, systemEditMenu ? int16_t(0) : int16_t(1));
    Changed(bar);
    return true;
}

// --- Adding and deleting --------------------------------------------------------------------

bool ToolKitMenusWindow::AddMenu()
{
    if (fReadOnly)
        return Refuse("read-only");
    Handle bar = Bar();
    if (!bar)
        return false;
    LoadingFlag flag;
    // The new menu is a zeroed header alone, which reads as no items and an empty title.
    Handle menu = TbHandleNew(kStoredMenuHeader);
    if (!menu)
        return false;
    std::memset(*menu, 0, kStoredMenuHeader);
    const int16_t number = PseudoUnique1ID(kStoredMenuType);
    if (PseudoAddResource(menu, kStoredMenuType, number) != noErr) {
        // Until it is added as a resource the handle is ours to dispose; after that, undoing goes
        // through PseudoRemoveResourceByID instead.
        TbHandleDispose(menu);
        return false;
    }
    const std::vector<Row> rows = Rows();
    const int16_t count = StoredBarMenuCount(bar);
    // The new menu comes after the menu of the selected row, or at the end with nothing selected.
    // With the row in menu 2 of 3, the gap opens behind two entries and the new menu becomes the
    // third.
    const int16_t after = fLine >= 1 && size_t(fLine) <= rows.size() ? rows[size_t(fLine - 1)].menu : count;
    if (!OpenGap(bar, kStoredBarHeader + kStoredBarEntry * after, kStoredBarEntry)) {
        PseudoRemoveResourceByID(kStoredMenuType, number, true);
        return false;
    }
    Put16(bar, kStoredBarHeader + kStoredBarEntry * after, number);
    // The count is raised only after the entry is in place, so a failed gap leaves the bar as it
    // was.
    Put16(bar, 0, int16_t(count + 1));
    Changed(bar);
    Changed(menu);
    // The new menu's row.
    const std::vector<Row> now = Rows();
    // The rows are worked out again because the insertion shifted them. SelectRow makes the new
    // menu the edited one, which also writes out the changes noted above.
    for (size_t i = 0; i < now.size(); ++i)
        if (now[i].menu == after + 1 && now[i].item == 0)
            SelectRow(int32_t(i + 1));
    return true;
}

bool ToolKitMenusWindow::AddItem()
{
    if (fReadOnly)
        return Refuse("read-only");
    const std::vector<Row> rows = Rows();
    if (fLine < 1 || size_t(fLine) > rows.size() || fEditedMenu == nullptr)
        return false;
    LoadingFlag flag;
    const Row row = rows[size_t(fLine - 1)];
    const int16_t count = StoredMenuItemCount(fEditedMenu);
    // On a title row this is 0, so the item becomes the menu's first; on an item row it goes right
    // below.
    const int16_t after = row.item;
    const int32_t at = ItemAt(int16_t(after + 1));
    if (!OpenGap(fEditedMenu, at, kStoredMenuItemSize))
        return false;
    // Taken only after the gap is open, since growing the block may have moved it.
    uint8_t* item = reinterpret_cast<uint8_t*>(*fEditedMenu) + at;
    // The bits 11 and 12 of the item it follows stay.
    uint16_t kept = 0;
    if (after >= 1) {
        uint16_t before = 0;
        std::memcpy(&before, *fEditedMenu + ItemAt(after) + kItemFlags, 2);
        kept = uint16_t(before & 0x1800);
    }
    SetFlags(item, uint16_t(kStoredItemEnabled | kept));
    item[kItemMark] = kNewItemMark;
    const VSecurityManager* security = TheSecurityManager();
    // The cast is there because CurrentUserAttribute is not a const method. Without a security
    // manager the creator is 0.
    const int16_t creator =
        security ? int16_t(const_cast<VSecurityManager*>(security)->CurrentUserAttribute()) : int16_t(0);
    std::memcpy(item + kItemCreator, &creator, 2);
    Put16(fEditedMenu, 0, int16_t(count + 1));
    Changed(fEditedMenu);
    const std::vector<Row> now = Rows();
    // The menu is the same, so the line is set directly; SelectRow would find nothing to write
    // out.
    for (size_t i = 0; i < now.size(); ++i)
        if (now[i].menu == row.menu && now[i].item == after + 1)
            fLine = int32_t(i + 1);
    return true;
}

int16_t ToolKitMenusWindow::AddBar()
{
    LoadingFlag flag;
    // The list of bars is a 16-bit count followed by one 16-bit resource number for each bar. A
    // structure that has none gets an empty list first.
    Handle list = PseudoGetResource(kMenuBarListType, 0, true);
    if (!list) {
        list = TbHandleNew(2);
        if (!list)
            return 0;
        Put16(list, 0, 0);
        if (PseudoAddResource(list, kMenuBarListType, 0) != noErr) {
            TbHandleDispose(list);
            return 0;
        }
    }
    Handle bar = TbHandleNew(kStoredBarHeader);
    if (!bar)
        return 0;
    std::memset(*bar, 0, kStoredBarHeader);
    const int16_t number = PseudoUnique1ID(kMenuBarType);
    if (PseudoAddResource(bar, kMenuBarType, number) != noErr) {
        TbHandleDispose(bar);
        return 0;
    }
    const int16_t count = Get16(list, 0);
    // With 2 bars the list grows to 8 bytes and the new number goes to offset 6.
    TbHandleSetSize(list, 2 + 2 * (count + 1));
    if (Size(list) != 2 + 2 * (count + 1)) {
        // The bar was already added; without a place in the list nothing would lead to it, so it
        // is taken out again.
        PseudoRemoveResourceByID(kMenuBarType, number, true);
        return 0;
    }
    Put16(list, 2 + 2 * count, number);
    Put16(list, 0, int16_t(count + 1));
    // The system's default menus; the bar uses the system's Edit menu unless told.
    for (int16_t id = 128; id <= 130; ++id) {
        Handle own = TbResourceGet(kStoredMenuType, id);
        if (!IsSoundStoredMenu(own))
            continue;
        Str255 title = { 0 };
        StoredMenuTitle(own, title);
        int16_t found = 0;
        // A menu with the same title, compared byte for byte, is connected instead of copied, so
        // adding several bars does not pile up equal menus.
        for (int16_t i = 1; i <= PseudoCount1Resources(kStoredMenuType, true) && found == 0; ++i) {
            Handle h = PseudoGet1IndResource(kStoredMenuType, i);
            Str255 other = { 0 };
            StoredMenuTitle(h, other);
            int16_t otherId = 0;
            ResType type = 0;
            if (IsSoundStoredMenu(h) && other[0] == title[0] && std::memcmp(other + 1, title + 1, title[0]) == 0 &&
                PseudoGetResInfo(h, &otherId, &type) == noErr)
                found = otherId;
        }
        if (found == 0) {
            // The handle from TbResourceGet stays with its resource; the structure gets a copy
            // under a number of its own.
            Handle copy = TbHandleNew(Size(own));
            if (!copy)
                continue;
            std::memcpy(*copy, *own, size_t(Size(own)));
            found = PseudoUnique1ID(kStoredMenuType);
            if (PseudoAddResource(copy, kStoredMenuType, found) != noErr) {
                TbHandleDispose(copy);
                continue;
            }
            Changed(copy);
        }
        const int16_t menus = StoredBarMenuCount(bar);
        // If the bar cannot grow, this menu is left out and the count still matches the entries.
        if (OpenGap(bar, kStoredBarHeader + kStoredBarEntry * menus, kStoredBarEntry)) {
            Put16(bar, kStoredBarHeader + kStoredBarEntry * menus, found);
            Put16(bar, 0, int16_t(menus + 1));
        }
    }
    Put16(bar, kBarEditFlag, 1);
    Changed(bar);
    Changed(list);
    WriteOut();
    // The new bar stands last in the list, so its position is the new count. Callers get that
    // position, or 0 on failure.
    fBar = int16_t(count + 1);
    fLine = 0;
    fEditedMenu = nullptr;
    return fBar;
}

bool ToolKitMenusWindow::ConnectMenu(int16_t menuNumber)
{
    if (fReadOnly)
        return Refuse("read-only");
    Handle bar = Bar();
    // The number must lead to a sound menu. It is connected, not copied: an edit made through one
    // bar shows in each bar that uses the menu.
    if (!bar || !IsSoundStoredMenu(PseudoGetResource(kStoredMenuType, menuNumber, true)))
        return false;
    LoadingFlag flag;
    const int16_t count = StoredBarMenuCount(bar);
    if (!OpenGap(bar, kStoredBarHeader + kStoredBarEntry * count, kStoredBarEntry))
        return false;
    Put16(bar, kStoredBarHeader + kStoredBarEntry * count, menuNumber);
    Put16(bar, 0, int16_t(count + 1));
    Changed(bar);
    return true;
}

bool ToolKitMenusWindow::DeleteBar()
{
    if (fReadOnly)
        return Refuse("read-only");
    Handle list = PseudoGetResource(kMenuBarListType, 0, true);
    const int16_t number = fBar >= 1 ? StructureMenuBarResource(fBar) : int16_t(-1);
    // The question comes last in the chain, so the user is asked only when there is a bar to
    // delete.
    if (!list || number == -1 || Size(list) < 2 + 2 * fBar || !AreYouSureDialog(nullptr))
        return false;
    LoadingFlag flag;
    // Pending edits go out while the bar's handle is still valid, so the set does not hold it
    // after the resource is removed.
    WriteOut();
    PseudoRemoveResourceByID(kMenuBarType, number, true);
    // The entry is marked, not taken out, so later bars keep their positions: deleting bar 2 of 3
    // puts -1 at offset 4 and bar 3 is still bar 3.
    Put16(list, 2 * fBar, -1);
    Changed(list);
    WriteOut();
    fLine = 0;
    fEditedMenu = nullptr;
    return true;
}

bool ToolKitMenusWindow::SetBarPicture(const uint8_t* picture, int32_t length)
{
    if (fReadOnly)
        return Refuse("read-only");
    if (fBar < 1 || picture == nullptr || length <= 0)
        return false;
    Handle h = TbHandleNew(length);
    if (!h)
        return false;
    // The bytes are copied, so the caller keeps and frees its own buffer.
    std::memcpy(*h, picture, size_t(length));
    LoadingFlag flag;
    const int16_t id = int16_t(fBar + kBarPictureBase);
    // The bar's former picture has the same number, which must be free before the new one is
    // added.
    PseudoRemoveResourceByID(kBarPictureType, id, true);
    if (PseudoAddResource(h, kBarPictureType, id) != noErr) {
        TbHandleDispose(h);
        return false;
    }
    Changed(h);
    WriteOut();
    return true;
}

std::string ToolKitMenusWindow::BarPicture() const
{
    Handle h = fBar >= 1 ? PseudoGetResource(kBarPictureType, int16_t(fBar + kBarPictureBase), true) : nullptr;
    // No picture gives an empty string, which is also what the form takes as a request to remove
    // it.
    return h ? std::string(*h, *h + std::max(TbHandleGetSize(h), 0)) : std::string();
}

bool ToolKitMenusWindow::RemoveBarPicture()
{
    if (fReadOnly)
        return Refuse("read-only");
    if (fBar < 1 || !PseudoGetResource(kBarPictureType, int16_t(fBar + kBarPictureBase), true))
        return false;
    LoadingFlag flag;
    PseudoRemoveResourceByID(kBarPictureType, int16_t(fBar + kBarPictureBase), true);
    Handle list = PseudoGetResource(kMenuBarListType, 0, true);
    if (list)
        Changed(list); // the removal goes out with the structure's next write
    WriteOut();
    return true;
}

std::vector<std::pair<int16_t, std::string>> ToolKitMenusWindow::ConnectableMenus() const
{
    std::vector<std::pair<int16_t, std::string>> out;
    // Goes through the structure's menus, not only this bar's, so a menu already in the bar is
    // offered too.
    for (int16_t i = 1; i <= PseudoCount1Resources(kStoredMenuType, true); ++i) {
        Handle h = PseudoGet1IndResource(kStoredMenuType, i);
        int16_t id = 0;
        ResType type = 0;
        if (!IsSoundStoredMenu(h) || PseudoGetResInfo(h, &id, &type) != noErr || !MenuReadable(id))
            continue;
        Str255 title = { 0 };
        StoredMenuTitle(h, title);
        out.emplace_back(id, TextAt(title));
    }
    return out;
}

bool ToolKitMenusWindow::DeleteRow()
{
    if (fReadOnly)
        return Refuse("read-only");
    const std::vector<Row> rows = Rows();
    Handle bar = Bar();
    if (!bar || fLine < 1 || size_t(fLine) > rows.size() || fEditedMenu == nullptr)
        return false;
    const Row row = rows[size_t(fLine - 1)];
    if (row.item != 0) {
        LoadingFlag flag;
        const int16_t items = StoredMenuItemCount(fEditedMenu);
        CloseGap(fEditedMenu, ItemAt(row.item), kStoredMenuItemSize);
        Put16(fEditedMenu, 0, int16_t(items - 1));
        Changed(fEditedMenu);
        fLine = std::min<int32_t>(fLine, int32_t(Rows().size()));
        return true;
    }
    const int16_t number = MenuNumberAt(row.menu);
    // Used by another bar too: only this bar's entry goes.
    bool shared = false;
    for (int16_t b = 1; b <= BarCount() && !shared; ++b) {
        if (b == fBar)
            continue;
        const int16_t id = StructureMenuBarResource(b);
        Handle other = id != -1 ? PseudoGetResource(kMenuBarType, id, true) : nullptr;
        // A missing or unsound bar fails the loop's condition at once and counts as not using the
        // menu.
        for (int16_t k = 1; IsSoundStoredBar(other) && k <= StoredBarMenuCount(other); ++k)
            shared = shared || StoredBarMenuNumber(other, k) == number;
    }
    // The user is asked only when the menu itself would be lost; taking a shared menu off this bar
    // loses nothing.
    if (!shared && !AreYouSureDialog(nullptr))
        return false;
    LoadingFlag flag;
    // Written out before the removal, while the menu's handle is still good; it must not be in the
    // changed set once its resource is gone.
    WriteOut();
    fChanged.erase(fEditedMenu);
    const int16_t menus = StoredBarMenuCount(bar);
    // Menu positions count from 1, so position 1 is the entry right behind the header.
    CloseGap(bar, kStoredBarHeader + kStoredBarEntry * (row.menu - 1), kStoredBarEntry);
    Put16(bar, 0, int16_t(menus - 1));
    if (!shared) {
        PseudoRemoveResourceByID(kStoredMenuType, number, true);
        PseudoRemoveResourceByID(0x4D454845, number, true); // 'MEHE'
    }
    fEditedMenu = nullptr;
    fLine = 0;
    Changed(bar);
    WriteOut();
    return true;
}

// --- The form -------------------------------------------------------------------------------

namespace {

// Text that is empty or does not begin with a number gives 0, which the form reads as nothing
// chosen or not checked.
int32_t NumberOf(const std::string& text) { return int32_t(std::strtol(text.c_str(), nullptr, 10)); }

// "GetConnectMenu": the structure's menus by title; Return in "ListMenu" accepts as OK.
class ConnectMenuDialog : public ADial7Q {
public:
    // The menus are kept by reference, so the caller's vector must outlive the dialog.
    explicit ConnectMenuDialog(const std::vector<std::pair<int16_t, std::string>>& menus)
        : ADial7Q("GetConnectMenu"), fMenus(menus)
    {
    }
    void OnBeforeOpen() override
    {
        std::vector<std::string> titles;
        for (const auto& m : fMenus)
            titles.push_back(m.second);
        Variables()["ListMenuLines"] = JoinDialogArray(titles);
        // The first menu is chosen at the start; 0 means that there is none to choose.
        Variables()["ListMenu"] = titles.empty() ? "0" : "1";
    }
    int32_t OnObjectEvent(int16_t, const std::string& object, bool flag, bool*) override
    {
        // Taken at each event, so Line still has the choice after the dialog has closed.
        fLine = NumberOf(Variables()["ListMenu"]);
        return !flag && (object == "bOK" || object == "ListMenu") ? 1 : 0;
    }
    int32_t Line() const { return fLine; }

private:
    const std::vector<std::pair<int16_t, std::string>>& fMenus;
    int32_t fLine = 0;
};

class MenuBarDialog : public ADial7Q {
public:
    explicit MenuBarDialog(ToolKitMenusWindow& editor) : ADial7Q("BAT_Dialog_3"), fEditor(editor) {}
    void OnBeforeOpen() override { Show(); }
    int32_t OnObjectEvent(int16_t, const std::string& object, bool flag, bool* ended) override
    {
        // What the user typed goes into the editor before the button acts, so that deleting or
        // trying works on the present state.
        TakeChanges();
        if (object == "bat_bNew")
            fEditor.AddBar();
        else if (object == "bat_bDel")
            fEditor.DeleteBar();
        else if (object == "bAddItem")
            AddFromRow();
        else if (object == "bDelItem")
            fEditor.DeleteRow();
        else if (object == "bConnect")
            Connect();
        else if (object == "bat_bTest")
            fEditor.TryBar();
        else if (object == "bat_me_pup_value")
            PopUpEntry(int16_t(NumberOf(Var("bat_me_pup_value"))));
        if (flag || object == "bCancel" || object.empty()) {
            *ended = true;
            return 1;
        }
        // Rewrites all variables from the editor, so a refused change disappears from the form
        // again.
        Show();
        *ended = false;
        return 0;
    }

private:
    std::string Var(const char* name) { return Variables()[name]; }
    bool Check(const char* name) { return NumberOf(Var(name)) != 0; }
    // On a menu row (or none) a menu, on an item row an item.
    void AddFromRow()
    {
        // Decides from the selected row, so the one button adds whichever kind the user is
        // standing on.
        const std::vector<ToolKitMenusWindow::Row> rows = fEditor.Rows();
        const int32_t line = fEditor.SelectedLine();
        if (line >= 1 && size_t(line) <= rows.size() && rows[size_t(line - 1)].item != 0)
            fEditor.AddItem();
        else
            fEditor.AddMenu();
    }
    void PopUpEntry(int16_t entry)
    {
        if (entry == 1) {
            fEditor.AddMenu();
        } else if (entry == 2) {
            fEditor.AddItem();
        } else if (entry == 101) {
            Handle h = TbHandleNew(0);
            int32_t offset = 0;
            // Without a handle the length is -1, so nothing is set. SetBarPicture copies the
            // bytes, which lets the handle be disposed right after.
            const int32_t length = h ? TbScrapGet(h, "PICT"_os, &offset) : -1;
            if (length > 0)
                fEditor.SetBarPicture(reinterpret_cast<const uint8_t*>(*h), length);
            if (h)
                TbHandleDispose(h);
        } else if (entry == 102) {
            fEditor.RemoveBarPicture();
        }
    }
    void Connect()
    {
        if (fEditor.ReadOnly()) {
            fEditor.ConnectMenu(0); // refused with its beep
            return;
        }
        // Stays here until the dialog is done, both for its reference and to turn the chosen line
        // into a menu number.
        const std::vector<std::pair<int16_t, std::string>> menus = fEditor.ConnectableMenus();
        ConnectMenuDialog dialog(menus);
        if (dialog.Run() == 0)
            return;
        const int32_t line = dialog.Line();
        if (line >= 1 && size_t(line) <= menus.size())
            fEditor.ConnectMenu(menus[size_t(line - 1)].first);
    }
    void TakeChanges()
    {
        const int32_t bar = NumberOf(Var("lCurMBar4"));
        // After a change of bar the other variables still describe the old one, so nothing more is
        // taken; Show then fills them anew. A change of row below returns early for the same
        // reason.
        if (bar != fEditor.SelectedBar()) {
            fEditor.SelectBar(int16_t(bar));
            return;
        }
        const int32_t line = NumberOf(Var("vList1"));
        if (line != fEditor.SelectedLine()) {
            fEditor.SelectRow(line);
            return;
        }
        // Compared with what Show last put there, so only a change by the user reaches the editor.
        if (Check("vEditFromRes23") != fShownEditFlag)
            fEditor.SetEditFromResources(Check("vEditFromRes23"));
        // A picture put into "bat_me_image" is the bar's; emptied, the bar has none.
        if (Var("bat_me_image") != fShownPicture) {
            const std::string picture = Var("bat_me_image");
            if (picture.empty())
                fEditor.RemoveBarPicture();
            else
                fEditor.SetBarPicture(reinterpret_cast<const uint8_t*>(picture.data()), int32_t(picture.size()));
        }
        const std::vector<std::string> texts = fEditor.RowTexts();
        const std::string shown = line >= 1 && size_t(line) <= texts.size() ? texts[size_t(line - 1)] : "";
        // Takes off the indent, so "  Open" is compared as "Open". For a text of spaces alone the
        // search finds nothing and min turns that into an empty string.
        const std::string bare = shown.substr(std::min(shown.find_first_not_of(' '), shown.size()));
        if (line >= 1 && Var("vList1Edit") != bare)
            fEditor.SetRowText(Var("vList1Edit"));
        // One reading of the item serves all comparisons below, even after a setter has changed
        // the stored one.
        StoredMenuItem item;
        if (!fEditor.SelectedItem(&item))
            return;
        const std::string method(reinterpret_cast<const char*>(item.method + 1), item.method[0]);
        if (Var("vProc9") != method)
            fEditor.SetMethod(Var("vProc9"));
        // No key is compared as a single space, just as Show writes it; otherwise an untouched
        // field would look like an edit.
        const std::string key = (item.flags & kStoredItemHasKey) ? std::string(1, char(item.key)) : " ";
        if (Var("vKey7") != key)
            fEditor.SetKey(Var("vKey7"));
        // The enabled box is looked at only when the separator box did not change, as SetSeparator
        // may alter the enabled bit itself.
        if (Check("cbLine6") != ((item.flags & kStoredItemSeparator) != 0))
            fEditor.SetSeparator(Check("cbLine6"));
        else if (Check("cbEnabled8") != ((item.flags & kStoredItemEnabled) != 0))
            fEditor.SetEnabled(Check("cbEnabled8"));
        const std::pair<const char*, uint16_t> bits[] = { { "cbFace10", kStoredItemBold },
                                                          { "cbFace11", kStoredItemItalic },
                                                          { "cbFace12", kStoredItemUnderline },
                                                          { "cbNewProcess15", kStoredItemNewProcess },
                                                          { "cbSansValid24", kStoredItemNoValidation } };
        for (const auto& [name, bit] : bits)
            if (Check(name) != ((item.flags & bit) != 0))
                fEditor.SetFlag(bit, Check(name));
        // The pop-up shows the users-and-groups list; the item keeps the group's number.
        if (NumberOf(Var("tAccess18")) != UserOrGroupPosition(item.access))
            fEditor.SetAccess(UserOrGroupAtPosition(int16_t(NumberOf(Var("tAccess18")))));
        if (NumberOf(Var("vStandardAct22")) != StandardActionPosition(item.action))
            fEditor.SetActionPosition(int16_t(NumberOf(Var("vStandardAct22"))));
    }
    void Show()
    {
        std::vector<std::string> bars;
        for (int16_t b = 1; b <= fEditor.BarCount(); ++b)
            bars.push_back(std::to_string(b));
        Variables()["lCurMBar4"] = std::to_string(fEditor.SelectedBar());
        Variables()["lCurMBar4Lines"] = JoinDialogArray(bars);
        // What is shown is also kept, so that TakeChanges can tell a user's change from the value
        // put here.
        fShownEditFlag = fEditor.SystemEditMenu();
        Variables()["vEditFromRes23"] = fShownEditFlag ? "1" : "0";
        fShownPicture = fEditor.BarPicture();
        Variables()["bat_me_image"] = fShownPicture;
        const std::vector<std::string> texts = fEditor.RowTexts();
        Variables()["vList1"] = std::to_string(fEditor.SelectedLine());
        Variables()["vList1Lines"] = JoinDialogArray(texts);
        const int32_t line = fEditor.SelectedLine();
        const std::string shown = line >= 1 && size_t(line) <= texts.size() ? texts[size_t(line - 1)] : "";
        Variables()["vList1Edit"] = shown.substr(std::min(shown.find_first_not_of(' '), shown.size()));
        StoredMenuItem item;
        const bool isItem = fEditor.SelectedItem(&item);
        Variables()["vProc9"] = std::string(reinterpret_cast<const char*>(item.method + 1), item.method[0]);
        Variables()["vKey7"] = (item.flags & kStoredItemHasKey) ? std::string(1, char(item.key)) : " ";
        Variables()["cbLine6"] = (item.flags & kStoredItemSeparator) ? "1" : "0";
        Variables()["cbEnabled8"] = (item.flags & kStoredItemEnabled) ? "1" : "0";
        Variables()["cbFace10"] = (item.flags & kStoredItemBold) ? "1" : "0";
        Variables()["cbFace11"] = (item.flags & kStoredItemItalic) ? "1" : "0";
        Variables()["cbFace12"] = (item.flags & kStoredItemUnderline) ? "1" : "0";
        Variables()["cbNewProcess15"] = (item.flags & kStoredItemNewProcess) ? "1" : "0";
        Variables()["cbSansValid24"] = (item.flags & kStoredItemNoValidation) ? "1" : "0";
        Variables()["tAccess18Lines"] = JoinDialogArray(FillGroupPopup());
        Variables()["tAccess18"] = std::to_string(UserOrGroupPosition(item.access));
        Variables()["vStandardAct22"] = std::to_string(StandardActionPosition(item.action));
        // The item's fields need an item row as well as an editable bar; the adding and deleting
        // controls below need only the latter.
        const bool editable = !fEditor.ReadOnly();
        for (const char* name : { "vProc9", "vKey7", "cbLine6", "cbEnabled8", "cbFace10", "cbFace11", "cbFace12",
                                  "cbNewProcess15", "cbSansValid24", "tAccess18", "vStandardAct22" })
            EnableVariable(name, editable && isItem);
        for (const char* name : { "bDelItem", "bAddItem", "bConnect", "bat_me_image", "bat_me_num_pict" })
            EnableVariable(name, editable);
        // Matches the setters, which turn down a method or the enabled bit on a separator.
        if (isItem && (item.flags & kStoredItemSeparator)) {
            EnableVariable("cbEnabled8", false);
            EnableVariable("vProc9", false);
        }
    }
    ToolKitMenusWindow& fEditor;
    bool fShownEditFlag = false;
    std::string fShownPicture;
};

} // namespace

int16_t ToolKitMenusWindow::TryBar()
{
    if (fBar < 1)
        return -1;
    // The bar is loaded from the stored data, so pending edits have to be written first for the
    // trial to show them.
    WriteOut();
    Handle loaded = LoadMenuBar(fBar, true);
    if (!loaded)
        return -1;
    // The menus go into a list of their own, so the program's own menu bar only has to be put back
    // afterwards.
    TbMenuList* before = TbMenuBarGetCurrent();
    TbMenuList* trial = TbMenuListNew();
    int16_t shown = 0;
    if (trial) {
        TbMenuBarSetCurrent(trial);
        for (int16_t k = 1; k <= StoredBarMenuCount(loaded); ++k)
            if (TbMenu* menu = LoadedBarMenu(fBar, k)) {
                TbMenuInsert(menu, 0);
                ++shown;
            }
        TbMenuBarInvalidate();
        Str255 text = { 0 };
        GetIndexedString(text, kTryBarList, kTryBarItem);
        // The alert keeps the trial bar on the screen until the user closes it.
        AlertDialog(text);
        // The old bar becomes current again before the trial list is disposed, so the current bar
        // is never a disposed one.
        TbMenuBarSetCurrent(before);
        TbMenuListDispose(trial);
        TbMenuBarInvalidate();
    }
    // Balances LoadMenuBar even when no trial list could be made. The answer is the number of
    // menus inserted, possibly 0, or -1 on failure.
    UnloadMenuBar(fBar);
    return trial ? shown : int16_t(-1);
}

bool MakeFirstMenuBar()
{
    Handle list = PseudoGetResource(kMenuBarListType, 0, true);
    // A list with a count above 0 is enough, and the call then changes nothing.
    if (list && TbHandleGetSize(list) >= 2 && Get16(list, 0) > 0)
        return true;
    ToolKitMenusWindow editor;
    editor.Open();
    // The list was empty or absent, so the new bar must come out as bar 1; anything else is a
    // failure.
    if (editor.AddBar() != 1)
        return false;
    list = PseudoGetResource(kMenuBarListType, 0, true);
    if (!list || TbHandleGetSize(list) < 4)
        return false;
    // Offset 2 is the first entry, right behind the count.
    const int16_t number = Get16(list, 2);
    Str255 name = { 0 };
    GetIndexedString(name, kFirstBarNameList, 1);
    // Raises the length byte and puts the digit at the new end: a name of 7 characters gets length
    // 8 with '1' in byte 8. A full name of 255 stays as it is.
    if (name[0] < 255)
        name[++name[0]] = '1';
    PseudoSetResName(kMenuBarType, number, name);
    Handle bar = PseudoGetResource(kMenuBarType, number, true);
    // AddBar has already written the bar, but the name came later, so the bar is written once
    // more.
    return bar && WriteOutResource(bar) == noErr;
}

void OpenMenuBarEditor(bool newBar)
{
    // Declared before the dialog, which refers to it, so it is destroyed after it; its destructor
    // then writes the last edits.
    ToolKitMenusWindow editor;
    editor.Open();
    if (newBar)
        editor.AddBar();
    MenuBarDialog dialog(editor);
    dialog.Run();
}
