/*
 * Builds, refreshes, shows and draws menus whose items take their state from commands. Build gives
 * each native entry a WinMenuLine, whose registry index is the entry's id; PopUp turns the id that
 * tracking returns back into a menu and item and calls Choose, which changes the command and
 * notifies the owner. Calling Build again refreshes a filled text menu, and ReleaseNative takes
 * the native menu and its lines down. Custom menus show one owner-drawn entry instead and do their
 * own measuring, tracking and drawing, with the colour and pattern menus supplying the data.
 */
#include "framework/windows/VMenu.h"

#include "framework/core/VArrayValue.h"
#include "framework/core/VScalars.h"
#include "framework/core/VSystem.h"
#include "framework/core/VValue.h"
#include "framework/files/VResourceFile.h"
#include "framework/graphics/VIcon.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/windows/VFrame.h"
#include "host/SystemColors.h"
#include "framework/graphics/VPainter.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The registry's slots; a null slot is free.
std::vector<WinMenuLine*>* gRegistry = nullptr;
// Made on first use by MixedMarkBitmap and deleted by ReleaseMenuResources.
gdi::HDC gMixedMark = nullptr;

std::vector<WinMenuLine*>& Registry()
{
    if (gRegistry == nullptr)
        gRegistry = new std::vector<WinMenuLine*>;
    return *gRegistry;
}

constexpr ResType kMenuResType = "XMNU"_os;
constexpr int32_t kMenuHeader = 38;
constexpr int32_t kMenuItemSize = 48;

// Menu resources store numbers with the high byte first: the bytes 0, 1, 0, 0 read as 65536.
int32_t BigLong(const uint8_t* p) { return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | p[2] << 8 | p[3]); }
// The cast to int16_t extends the sign, so FF FF reads as -1. LoadFromResource relies on this when
// it rejects a negative count.
int32_t BigWord(const uint8_t* p) { return int16_t(p[0] << 8 | p[1]); }

} // namespace

// ---- Items

VMenuItem::VMenuItem(VMenu* menu, int32_t commandId) : fMenu(menu)
{
    // The command is looked up through the menu, so the menu's owner or parent must already be
    // set. An id of 0, or one that is not found, leaves the item without a command, and FillEntry
    // then grays it.
    if (commandId != 0 && menu != nullptr)
        fCommand = menu->FindCommand(commandId);
    if (fCommand != nullptr)
        fCommand->AddMenu(menu);
    if (menu != nullptr)
        menu->AddItem(this);
}

// Taking itself out of the menu's list keeps the list free of dangling pointers. LoadFromResource
// also depends on it to empty the list.
VMenuItem::~VMenuItem()
{
    if (fMenu != nullptr)
        fMenu->RemoveItem(this);
}

VMenuItemText::VMenuItemText(VMenu* menu, int32_t commandId, const VString& title, VIcon* icon, bool checkable)
    : VMenuItem(menu, commandId), fIcon(icon)
{
    fTitle.FromString(title);
    SetCheckable(checkable);
}

// The item owns its icon, so the icon passed to the constructor must not be shared with another
// item.
VMenuItemText::~VMenuItemText() { delete fIcon; }

int32_t VMenuItemText::GetMark() const
{
    VCommand* command = GetCommand();
    if (command == nullptr)
        return kMarkNone;
    // In a group the leader's value decides and the command's own value is not looked at: the item
    // whose id equals that value is checked, and kCommandMixed marks each item of the group as
    // mixed. Outside a group a checkable command uses its own value, 1 for checked and 2 for
    // mixed. A null value gives no mark.
    if (VCommand* group = command->GetLeader()) {
        const int32_t value = group->GetLong();
        if (!group->IsValueNull() && value == kCommandMixed)
            return kMarkMixed;
        if (!group->IsValueNull() && value == command->GetId())
            return kMarkCheck;
    } else if (IsCheckable() && !command->IsValueNull()) {
        if (command->GetLong() == 1)
            return kMarkCheck;
        if (command->GetLong() == 2)
            return kMarkMixed;
    }
    return kMarkNone;
}

// The title is the text of the command's current value, so it follows the command each time the
// entry is filled again.
void VMenuItemName::GetTitle(VString& out) const
{
    if (GetCommand() != nullptr)
        GetCommand()->GetValueText(out);
    else
        out.ClearText(false);
}

VMenuItemSub::VMenuItemSub(VMenu* menu, int32_t commandId, const VString& title, VMenu* submenu)
    : VMenuItemText(menu, commandId, title), fSubmenu(submenu)
{
}

// The sub-menu belongs to this item and goes with it; a null sub-menu is allowed.
VMenuItemSub::~VMenuItemSub() { delete fSubmenu; }

// ---- Registry

WinMenuLine::WinMenuLine(VMenu* menu, int16_t itemIndex) : fMenu(menu), fItem(itemIndex)
{
    // Slots are reused before the registry grows. The index is the slot plus one: with slots 0 and
    // 1 taken and slot 2 free, the new line gets index 3. That leaves id 0 to mean that nothing
    // was chosen.
    std::vector<WinMenuLine*>& r = Registry();
    auto free = std::find(r.begin(), r.end(), nullptr);
    if (free == r.end()) {
        r.push_back(this);
        fIndex = int16_t(r.size());
    } else {
        *free = this;
        fIndex = int16_t(free - r.begin() + 1);
    }
}

WinMenuLine::~WinMenuLine()
{
    // The slot is set to null rather than erased, since erasing would shift the later lines and
    // make their native ids point at the wrong entries.
    if (gRegistry != nullptr && fIndex >= 1 && size_t(fIndex) <= gRegistry->size())
        (*gRegistry)[size_t(fIndex - 1)] = nullptr;
}

WinMenuLine* WinMenuLine::Find(uint32_t id)
{
    if (gRegistry == nullptr || id < 1 || id > gRegistry->size())
        return nullptr;
    // The result can also be null for an id within range, when that slot is free.
    return (*gRegistry)[id - 1];
}

int32_t WinMenuLine::CountEntries()
{
    if (gRegistry == nullptr)
        return 0;
    return int32_t(std::count_if(gRegistry->begin(), gRegistry->end(), [](WinMenuLine* l) { return l != nullptr; }));
}

void ReleaseMarkIcons();

void InitMenuResources() { Registry(); }

void ReleaseMenuResources()
{
    if (gRegistry != nullptr) {
        // Each destructor writes to its registry slot, so the walk uses a copy, and the registry
        // itself is deleted after the lines. Null slots in the copy are harmless to delete.
        std::vector<WinMenuLine*> entries = *gRegistry;
        for (WinMenuLine* entry : entries)
            delete entry;
        delete gRegistry;
        gRegistry = nullptr;
    }
    if (gMixedMark != nullptr)
        gdi::DeleteDC(gMixedMark);
    gMixedMark = nullptr;
    ReleaseMarkIcons();
}

// Draws the mark once as an 8 by 7 monochrome picture with a bar five pixels wide (x 3 to 7) and
// two high (y 5 and 6), then hands out the same handle. If creation fails the handle stays null
// and the next call tries again. Callers must not delete it.
gdi::HDC MixedMarkBitmap()
{
    if (gMixedMark == nullptr) {
        gMixedMark = gdi::CreateMonoDC(8, 7);
        if (gMixedMark != nullptr)
            for (int32_t y = 5; y < 7; ++y)
                for (int32_t x = 3; x < 8; ++x)
                    gdi::SetPixel(gMixedMark, x, y, gdi::RGB(0, 0, 0));
    }
    return gMixedMark;
}

// ---- Menus

VMenu::VMenu(VFrame* owner, int32_t commandId) : fOwner(owner) { fCommand = FindCommand(commandId); }

// A sub-menu has a parent and no owner of its own, so FindCommand and NotifyOwner climb the
// parents. The parent must therefore outlive it.
VMenu::VMenu(VMenu* parent, int32_t commandId) : fParent(parent) { fCommand = FindCommand(commandId); }

// Native entries go first, while the items they refer to still exist. Each item is taken off the
// list before it is deleted, so the RemoveItem call from its destructor finds nothing to remove,
// and its command is told to forget this menu beforehand.
VMenu::~VMenu()
{
    ReleaseNative();
    while (!fItems.empty()) {
        VMenuItem* item = fItems.back();
        fItems.pop_back();
        if (VCommand* c = item->GetCommand())
            c->RemoveMenu(this);
        delete item;
    }
    if (fCommand != nullptr)
        fCommand->RemoveMenu(this);
}

void VMenu::RemoveItem(VMenuItem* item) { fItems.erase(std::remove(fItems.begin(), fItems.end(), item), fItems.end()); }

// The nearest menu with an owner answers. Without an owner anywhere up the chain, or for id 0,
// there is no command.
VCommand* VMenu::FindCommand(int32_t id)
{
    if (id == 0)
        return nullptr;
    if (fOwner != nullptr)
        return fOwner->FindCommand(id);
    return fParent != nullptr ? fParent->FindCommand(id) : nullptr;
}

bool VMenu::NotifyOwner(int32_t code, intptr_t data)
{
    // The first menu up the chain that has an owner passes the message on, so a choice in a nested
    // sub-menu reaches the frame of the top menu. Without such a menu the result is false.
    for (VMenu* m = this; m != nullptr; m = m->fParent)
        if (m->fOwner != nullptr)
            return m->fOwner->Notify(nullptr, code, data);
    return false;
}

void VMenu::CommandUpdated(VCommand&)
{
    // With a filled native menu in place, Build takes its refresh path and the popup argument has
    // no effect. With no native menu there is nothing to bring up to date, as the next Build reads
    // the commands afresh.
    if (fNative != nullptr)
        Build(nullptr, true);
}

void VMenu::CommandGone(VCommand& command)
{
    // The command is about to be unusable, so both the menu's own pointer and those of its items
    // are dropped. The items stay in the menu and show as disabled at the next fill.
    if (fCommand == &command)
        fCommand = nullptr;
    for (VMenuItem* item : fItems)
        if (item->GetCommand() == &command)
            item->ForgetCommand();
}

// Works out how many rows a column gets, so that a long menu breaks into columns instead of
// running off the screen. On a screen 1080 high with lines of 20, 53 rows fit; 107 items then need
// 3 columns, 107 / 3 is 35, the remainder adds one, and the result is 36 rows. The lower bounds of
// 1 prevent a division by zero.
int32_t VMenu::RowsPerColumn(int32_t n)
{
    const int32_t line = std::max(1, gdi::GetSystemMetrics(gdi::SM_CYMENU));
    int32_t r = std::max(1, (gdi::GetSystemMetrics(gdi::SM_CYSCREEN) - 1) / line);
    if (n > r) {
        const int32_t columns = (n + r - 1) / r;
        const int32_t q = n / columns;
        r = q + (n % q != 0 ? 1 : 0);
    }
    return r;
}

void VMenu::FillEntry(int32_t k, host::MenuItemInfo& info)
{
    VMenuItem* item = GetItem(k);
    // An entry is enabled when its command is, and when the menu's own command, if there is one,
    // is enabled as well. An item without a command is therefore grayed.
    const bool enabled = (fCommand == nullptr || fCommand->IsEnabled()) && item->GetCommand() != nullptr
        && item->GetCommand()->IsEnabled();
    info.state = enabled ? 0u : uint32_t(host::kMfsGrayed);
    info.checked = info.unchecked = nullptr;
    info.text.clear();
    if (item->IsSeparator()) {
        // The type is added with OR because the caller may already have put a column break there,
        // which has to survive.
        info.type |= host::kMftSeparator;
        return;
    }
    if (item->IsOwnerDrawn()) {
        info.type |= host::kMftOwnerDraw;
        // This pointer comes back as the data argument of MeasureItem and DrawItem, so the item
        // must live as long as the native entry. Text and mark are left out here because DrawItem
        // draws them.
        info.data = reinterpret_cast<intptr_t>(item);
        item->SetSelectable(enabled);
        return;
    }
    VStr<255> title;
    item->GetTitle(title);
    char text[256];
    title.ToCString(text, sizeof text, kCharSetAnsi);
    info.text = text;
    int32_t mark = kMarkNone;
    if (item->IsText())
        mark = static_cast<VMenuItemText*>(item)->GetMark();
    if (mark == kMarkMixed) {
        info.state |= host::kMfsChecked;
        // A mixed entry is a checked entry with its own picture; a plain check leaves the picture
        // null.
        info.checked = MixedMarkBitmap();
    } else if (mark == kMarkCheck) {
        info.state |= host::kMfsChecked;
    }
}

void VMenu::Build(VPainter* painter, bool popup)
{
    if (fNative == nullptr) {
        fNative = popup ? host::CreatePopupMenu() : host::CreateMenu();
        if (fCommand != nullptr && !popup) {
            fCommand->AddMenu(this);
            // Remembers that this Build registered the menu with its command, so that
            // ReleaseNative knows to take it out again.
            fUser = true;
        }
    }
    // An empty native menu is filled and a filled one is refreshed, so the same call serves both
    // purposes.
    if (host::GetMenuItemCount(fNative) == 0) {
        const int32_t rows = RowsPerColumn(CountItems());
        for (int32_t k = 1; k <= CountItems(); ++k) {
            VMenuItem* item = GetItem(k);
            host::MenuItemInfo info;
            info.mask = host::kMiimState | host::kMiimId | host::kMiimSubmenu | host::kMiimCheckmarks
                | host::kMiimType | host::kMiimData;
            // With 36 rows to a column, items 37 and 73 start new columns.
            info.type = (k > 1 && (k - 1) % rows == 0) ? host::kMftMenuBarBreak : host::kMftString;
            if (item->IsSubmenu()) {
                if (VMenu* sub = static_cast<VMenuItemSub*>(item)->GetSubmenu()) {
                    sub->fLook = fLook;
                    sub->fSmallFont = fSmallFont;
                    // The sub-menu is built before the entry is inserted, because the entry needs
                    // its handle.
                    sub->Build(painter, popup);
                    info.submenu = sub->fNative;
                }
            }
            FillEntry(k, info);
            // The registry keeps the line. It is not leaked here: ReleaseNative finds it by its
            // menu and deletes it.
            auto* line = new WinMenuLine(this, int16_t(k));
            info.id = uint32_t(line->GetRegistryIndex());
            host::InsertMenuItem(fNative, uint32_t(k - 1), true, info);
        }
        return;
    }
    // A refresh: every entry's state, marks and text again.
    for (int32_t p = 0; p < host::GetMenuItemCount(fNative); ++p) {
        host::MenuItemInfo info;
        info.mask = host::kMiimId | host::kMiimType;
        if (!host::GetMenuItemInfo(fNative, uint32_t(p), true, info) || (info.type & host::kMftSeparator))
            continue;
        WinMenuLine* line = WinMenuLine::Find(info.id);
        // The native id is checked against the registry, this menu and the present items before it
        // is used, so an entry whose item has gone is left as it is.
        if (line == nullptr || line->GetMenu() != this || GetItem(line->GetItemIndex()) == nullptr)
            continue;
        host::MenuItemInfo update;
        update.mask = host::kMiimState | host::kMiimType | host::kMiimCheckmarks;
        // Writing the type replaces it as a whole, so the column break is carried over from the
        // entry; otherwise a refresh would fold the columns into one.
        update.type = info.type & host::kMftMenuBarBreak;
        FillEntry(line->GetItemIndex(), update);
        host::SetMenuItemInfo(fNative, uint32_t(p), true, update);
    }
}

// Takes down the native side from the inside out: sub-menus, then this menu's handle, then its
// registry lines, then the registration with the command. The items stay, so Build can be called
// again. A second call finds nothing left to do.
void VMenu::ReleaseNative()
{
    for (VMenuItem* item : fItems)
        if (item->IsSubmenu())
            if (VMenu* sub = static_cast<VMenuItemSub*>(item)->GetSubmenu())
                sub->ReleaseNative();
    if (fNative != nullptr) {
        // The sub-menus' handles went with their own release.
        for (int32_t p = 0; p < host::GetMenuItemCount(fNative); ++p) {
            // DestroyMenu destroys attached sub-menus as well, so the links are cut first;
            // otherwise handles already destroyed above would be destroyed again.
            host::MenuItemInfo clear;
            clear.mask = host::kMiimSubmenu;
            host::SetMenuItemInfo(fNative, uint32_t(p), true, clear);
        }
        host::DestroyMenu(fNative);
        fNative = nullptr;
    }
    if (gRegistry != nullptr) {
        // Deleting a line writes to the registry, so the loop runs over a copy. The freed slots,
        // and with them the ids, can be used by the next menu that is built.
        std::vector<WinMenuLine*> entries = *gRegistry;
        for (WinMenuLine* entry : entries)
            if (entry != nullptr && entry->GetMenu() == this)
                delete entry;
    }
    if (fUser && fCommand != nullptr)
        fCommand->RemoveMenu(this);
    fUser = false;
}

void VMenu::Choose(int32_t index)
{
    VMenuItem* item = GetItem(index);
    if (item == nullptr || item->GetCommand() == nullptr)
        return;
    VCommand* command = item->GetCommand();
    int32_t code = command->GetId();
    // A command in a group is set to 1 and the owner hears the group's id. Otherwise the owner
    // hears the command's own id, after a checkable item has been flipped.
    if (VCommand* group = command->GetLeader()) {
        command->SetLong(this, 1, true);
        code = group->GetId();
    } else if (item->IsCheckable()) {
        // Only a non-null long value of 1 counts as on, so choosing an item that is mixed (2) or
        // has no value turns it on.
        const bool on = command->GetValue() != nullptr && command->GetValue()->GetKind() == kValueLong
            && !command->IsValueNull() && command->GetLong() == 1;
        command->SetLong(this, on ? 0 : 1, true);
    }
    NotifyOwner(code, item->GetData());
}

void VMenu::PopUp(int32_t x, int32_t y, bool alignRight)
{
    Build(nullptr, true);
    if (fNative == nullptr)
        return;
    if (alignRight)
        x -= GetContentWidth();
    // The result is the id of the chosen entry, which is a registry index. An id of 0 finds no
    // line.
    const uint32_t id = host::TrackPopupMenu(fNative, x, y, this);
    WinMenuLine* line = WinMenuLine::Find(id);
    VMenu* menu = line != nullptr ? line->GetMenu() : nullptr;
    const int16_t index = line != nullptr ? line->GetItemIndex() : 0;
    // A custom menu registers its single entry with item index 0, so it goes to the second branch,
    // where the cell last found by EnterIdle is chosen.
    if (menu != nullptr && index != 0)
        menu->Choose(index);
    else if (auto* custom = dynamic_cast<VCustomMenu*>(menu != nullptr ? menu : this); custom != nullptr && custom->GetHot() > 0)
        custom->Choose(custom->GetHot());
    // Releasing comes after the choice because it deletes the registry lines and, for a custom
    // menu, closes the data that its Choose reads.
    ReleaseNative();
}

// The data is the item pointer that FillEntry stored. The height leaves two pixels beyond the icon
// but is at least a system menu line. For the width, an icon of 16 and a text of 80 need 16 + 4 +
// 80 + 13 = 113, unless the menu's content width is larger.
void VMenu::MeasureItem(intptr_t data, int32_t& width, int32_t& height)
{
    auto* item = reinterpret_cast<VMenuItem*>(data);
    const int32_t line = gdi::GetSystemMetrics(gdi::SM_CYMENU);
    int32_t iconWidth = 0, iconHeight = 0;
    if (item->IsText())
        if (VIcon* icon = static_cast<VMenuItemText*>(item)->GetIcon()) {
            iconWidth = icon->width;
            iconHeight = icon->height;
        }
    height = std::max(line, iconHeight + 2);
    item->SetHeight(int16_t(height));
    VStr<255> title;
    item->GetTitle(title);
    int32_t textWidth = 0;
    {
        VComputingPainter measure;
        textWidth = int32_t(measure.GetTextWidth(title));
    }
    width = std::max(GetContentWidth(), iconWidth + 4 + textWidth + 13);
}

namespace {

// The mark icons, loaded once from the application's file and kept until the menu
// module ends.
VIcon* gMarkIcons[3] = {};
// Set before loading, so a missing icon is not looked for at each draw. ReleaseMarkIcons clears
// it, and the next draw loads the icons again.
bool gMarkIconsTried = false;

VIcon* MarkIcon(int32_t mark)
{
    if (!gMarkIconsTried) {
        gMarkIconsTried = true;
        const char* names[3] = { "WinCheck", "WinBullet", "WinMixed" };
        for (int i = 0; i < 3; ++i) {
            gMarkIcons[i] = new VIcon(gApplicationResFile, names[i]);
            if (!gMarkIcons[i]->HasData()) {
                delete gMarkIcons[i];
                gMarkIcons[i] = nullptr;
            }
        }
    }
    // The names are listed in the order of the mark values starting at kMarkCheck, so changing
    // those values means changing the list. kMarkNone and unknown marks give null.
    return mark >= kMarkCheck && mark <= kMarkMixed ? gMarkIcons[mark - kMarkCheck] : nullptr;
}

} // namespace

void ReleaseMarkIcons()
{
    for (VIcon*& icon : gMarkIcons) {
        delete icon;
        icon = nullptr;
    }
    gMarkIconsTried = false;
}

// Draws from left to right: background, mark centred in the check column, icon, four pixels of
// space, title. With a check column of 15 and a mark 7 wide, the mark starts 4 pixels in. An item
// that is not text gets the background alone, and a disabled title stays gray even when selected.
void VMenu::DrawItem(intptr_t data, gdi::HDC dc, const gdi::RECT& rect, bool selected)
{
    auto* item = reinterpret_cast<VMenuItem*>(data);
    VPainter painter(dc, true);
    const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
    const bool enabled = item->GetCommand() != nullptr && item->GetCommand()->IsEnabled();
    painter.SetFillRGBColor(gdi::GetSysColor(selected ? gdi::COLOR_HIGHLIGHT : gdi::COLOR_MENU));
    painter.PaintRect(rect.left, rect.top, w, h);
    if (!item->IsText())
        return;
    auto* text = static_cast<VMenuItemText*>(item);
    const int32_t check = gdi::GetSystemMetrics(gdi::SM_CXMENUCHECK);
    if (VIcon* mark = MarkIcon(text->GetMark())) {
        mark->SetPosition(rect.left + (check - mark->width) / 2, rect.top + (h - mark->height) / 2);
        painter.DrawIcon(*mark, selected ? 3 : (enabled ? 0 : 1));
    }
    int32_t x = rect.left + check;
    if (VIcon* icon = text->GetIcon()) {
        icon->SetPosition(x, rect.top + (h - icon->height) / 2);
        painter.DrawIcon(*icon, enabled ? 0 : (selected ? 1 : 2));
        x += icon->width + 4;
    }
    VStr<255> title;
    item->GetTitle(title);
    painter.SetTextRGBColor(gdi::GetSysColor(!enabled ? gdi::COLOR_GRAYTEXT
                                                      : selected ? gdi::COLOR_HIGHLIGHTTEXT : gdi::COLOR_MENUTEXT));
    painter.DrawTextInBox(title, 0, 1, x, rect.top, rect.right - x, h, false);
}

bool VMenu::LoadFromResource(VResourceFile& file, int16_t id)
{
    // Sub-menus naming one another in a ring stop here.
    static int32_t depth = 0;
    if (depth >= 8)
        return false;
    // The destructor lowers the count on each way out, including the early returns below.
    struct Depth {
        Depth() { ++depth; }
        ~Depth() { --depth; }
    } nested;
    Handle h = file.GetResource(kMenuResType, id);
    if (h == nullptr || *h == nullptr)
        return false;
    const int32_t size = TbHandleGetSize(h);
    // Everything below reads this copy, so the resource handle can be released at once.
    std::vector<uint8_t> b(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + std::max(size, 0));
    file.ReleaseHandle(h);
    // The header is 38 bytes: a title field of 32 whose first byte is its length (at most 31), the
    // command id at 32 and the item count at 36.
    if (size < kMenuHeader || b[0] > 31)
        return false;
    const int32_t count = BigWord(b.data() + 36);
    // Three items need 38 + 3 * 48 = 182 bytes. This check and the title lengths below come before
    // the old items are deleted, so a malformed resource leaves the menu as it was.
    if (count < 0 || kMenuHeader + int64_t(count) * kMenuItemSize > size)
        return false;
    for (int32_t k = 0; k < count; ++k)
        if (b[size_t(kMenuHeader + k * kMenuItemSize)] > 31)
            return false;
    // The loop ends because each item's destructor removes the item from fItems through
    // RemoveItem.
    while (!fItems.empty())
        delete fItems.back();
    VStr<255> title;
    file.GetStringByRef(title, b.data());
    fTitle.FromString(title);
    // A command given to the constructor takes precedence over the one in the resource.
    if (fCommand == nullptr)
        fCommand = FindCommand(BigLong(b.data() + 32));
    for (int32_t k = 0; k < count; ++k) {
        const uint8_t* p = b.data() + kMenuHeader + k * kMenuItemSize;
        const int32_t iconId = BigWord(p + 32);
        const int32_t commandId = BigLong(p + 36);
        const uint32_t kind = uint32_t(BigLong(p + 40));
        const bool checkable = (p[44] & 0x80) != 0;
        const int32_t data = BigWord(p + 46);
        VStr<255> itemTitle;
        if (kind != "HIER"_os)
            file.GetStringByRef(itemTitle, p);
        VMenuItem* item = nullptr;
        if (kind == "TEXT"_os) {
            VIcon* icon = nullptr;
            if (iconId != 0) {
                icon = new VIcon(&file, int16_t(iconId));
                if (!icon->HasData()) {
                    delete icon;
                    icon = nullptr;
                }
            }
            item = new VMenuItemText(this, commandId, itemTitle, icon, checkable);
        } else if (kind == "NAME"_os) {
            item = new VMenuItemName(this, commandId, itemTitle);
        } else if (kind == "LINE"_os) {
            item = new VMenuItemLine(this);
        } else if (kind == "HIER"_os) {
            char number[32] {};
            // For a sub-menu the title field holds the resource id as decimal digits after a
            // length byte: 4, '1', '2', '8', '0' gives 1280. At most 31 characters are copied into
            // the zeroed array, so strtol finds a terminator.
            std::memcpy(number, p + 1, std::min<size_t>(p[0], 31));
            const long subId = std::strtol(number, nullptr, 10);
            auto* sub = new VMenu(this, commandId);
            // An id out of range, the menu's own id or a failed load leaves the item in place
            // without a sub-menu, and with an empty title, since the title comes from the
            // sub-menu.
            if (subId < 1 || subId > 32767 || subId == id || !sub->LoadFromResource(file, int16_t(subId))) {
                delete sub;
                sub = nullptr;
            }
            VStr<255> subTitle;
            if (sub != nullptr)
                sub->GetTitle(subTitle);
            item = new VMenuItemSub(this, commandId, subTitle, sub);
        }
        else if (kind == "HCOL"_os || kind == "HPAT"_os || kind == "FONT"_os || kind == "FNTT"_os) {
            // The special menus exist only for an item with a command.
            VMenu* sub = nullptr;
            if (FindCommand(commandId) != nullptr) {
                if (kind == "HCOL"_os)
                    sub = new VColorMenu(this, commandId);
                else if (kind == "HPAT"_os)
                    sub = new VPatternMenu(this, commandId);
                else
                    sub = new VFontMenu(this, commandId, kind == "FONT"_os ? 1 : 0);
            }
            item = new VMenuItemSub(this, commandId, itemTitle, sub);
        }
        // Every other kind makes no item, and the next item keeps its own data.
        if (item != nullptr)
            item->SetData(data);
    }
    return true;
}

// ---- The framework-drawn mode of text menus

void VMenu::Measure(VPainter* painter, int32_t* width, int32_t* height)
{
    // On entry *height is the space available, with zero or less meaning no limit; on return it is
    // the height to use. The line height is kept at 1 or more because DrawAll treats zero as not
    // yet measured.
    fLineHeight = painter != nullptr ? painter->GetFontHeight() + 2 : gdi::GetSystemMetrics(gdi::SM_CYMENU);
    fLineHeight = std::max(fLineHeight, 1);
    const int32_t space = height != nullptr && *height > 0 ? *height : INT32_MAX;
    fFirstVisible = 1;
    fVisibleCount = 0;
    fTotalHeight = 0;
    int32_t lastFitting = 0;
    for (VMenuItem* item : fItems) {
        const int32_t h = item->IsSeparator() ? fLineHeight / 2 : fLineHeight;
        item->SetHeight(int16_t(h));
        fTotalHeight += h;
        // An item counts as visible while a further line, for a scroll arrow, still fits below it.
        // With ten lines of 20 in a space of 110, four items fit, and the height becomes 20 + 80 =
        // 100. The count can fall short even when the whole menu fits, so Track and DrawAll also
        // compare the total height.
        if (int64_t(fTotalHeight) + fLineHeight <= space) {
            ++fVisibleCount;
            lastFitting = fTotalHeight;
        }
    }
    if (height != nullptr)
        *height = fTotalHeight > space ? fLineHeight + lastFitting : fTotalHeight;
    if (width != nullptr)
        *width = std::max(*width, 120);
}

void VMenu::GetItemBounds(int32_t index, int32_t* x, int32_t* y, int32_t* width, int32_t* height) const
{
    // Once the menu has scrolled, the top line belongs to the arrow and the items start below it.
    // Track and DrawAll use the same offset, and the three must agree.
    int32_t top = fFirstVisible > 1 ? fLineHeight : 0;
    for (int32_t k = fFirstVisible; k < index && k <= CountItems(); ++k)
        top += GetItem(k)->GetHeight();
    *x = 0;
    *y = top;
    *width = 0;
    *height = GetItem(index) != nullptr ? GetItem(index)->GetHeight() : 0;
}

// Returns the item under the point, or 0 for none, a separator or an item that cannot be selected.
// It also scrolls: each call with the point on an arrow moves fFirstVisible, so repeated calls
// keep the menu moving.
int32_t VMenu::Track(VPainter*, int32_t, int32_t height, int32_t x, int32_t y, int32_t)
{
    const bool fits = fTotalHeight <= height;
    fHotArrow = 0;
    if (x < 0 || y < 0 || y >= height)
        return 0;
    if (!fits) {
        const int32_t hiddenAbove = fFirstVisible - 1;
        const int32_t hiddenBelow = CountItems() - hiddenAbove - fVisibleCount;
        if (y < fLineHeight && hiddenAbove > 0) {
            // The outer half of the arrow line scrolls three items at a time when more than three
            // are hidden, the inner half one. The minimum below keeps fFirstVisible from dropping
            // under 1.
            const int32_t step = hiddenAbove > 3 && y < fLineHeight / 2 ? 3 : 1;
            fFirstVisible -= std::min(step, hiddenAbove);
            fHotArrow = 1;
            return 0;
        }
        if (y >= height - fLineHeight && hiddenBelow > 0) {
            const int32_t step = hiddenBelow > 3 && y >= height - fLineHeight / 2 ? 3 : 1;
            fFirstVisible += std::min(step, hiddenBelow);
            fHotArrow = 2;
            return 0;
        }
    }
    int32_t rest = y - (fFirstVisible > 1 ? fLineHeight : 0);
    for (int32_t k = fFirstVisible; k <= CountItems(); ++k) {
        VMenuItem* item = GetItem(k);
        if (rest < item->GetHeight())
            return item->IsSelectable() && !item->IsSeparator() ? k : 0;
        rest -= item->GetHeight();
    }
    return 0;
}

void VMenu::DrawAll(VPainter& painter, int32_t width, int32_t height)
{
    if (fLineHeight <= 0) {
        int32_t w = width, h = height;
        Measure(nullptr, &w, &h);
    }
    const int32_t line = fLineHeight;
    const bool scrolledTop = fFirstVisible > 1;
    const bool hiddenBelow = CountItems() - (fFirstVisible - 1) - fVisibleCount > 0 && fTotalHeight > height;
    const bool enabled = fCommand == nullptr || fCommand->IsEnabled();
    painter.SetFillRGBColor(gdi::GetSysColor(gdi::COLOR_MENU));
    painter.PaintRect(0, 0, width, height);
    auto arrow = [&](int32_t top, bool up, bool hot) {
        painter.SetFillRGBColor(gdi::GetSysColor(hot ? gdi::COLOR_HIGHLIGHT : gdi::COLOR_MENU));
        painter.PaintRect(0, top, width, line);
        painter.SetFillRGBColor(gdi::GetSysColor(hot ? gdi::COLOR_HIGHLIGHTTEXT : enabled ? gdi::COLOR_MENUTEXT : gdi::COLOR_GRAYTEXT));
        // A small triangle of four rows, pointing the way the menu scrolls.
        for (int32_t r = 0; r < 4; ++r) {
            // With a line of 20 at the top, the upward arrow takes rows 8 to 11 with widths 1, 3,
            // 5 and 7; the downward one has the same rows in reverse.
            const int32_t rowY = top + line / 2 - 2 + (up ? r : 3 - r);
            painter.PaintRect(width / 2 - r, rowY, 2 * r + 1, 1);
        }
    };
    int32_t y = 0;
    if (scrolledTop) {
        arrow(0, true, fHotArrow == 1);
        y = line;
    }
    // The last line is kept for the lower arrow, and an item that would reach into it is not drawn
    // at all.
    const int32_t bottomLimit = hiddenBelow ? height - line : height;
    for (int32_t k = fFirstVisible; k <= CountItems(); ++k) {
        VMenuItem* item = GetItem(k);
        const int32_t h = item->GetHeight() > 0 ? item->GetHeight() : line;
        if (y + h > bottomLimit)
            break;
        const bool hot = k == fHotItem && !item->IsSeparator();
        if (item->IsSeparator()) {
            painter.SetFillRGBColor(gdi::GetSysColor(gdi::COLOR_BTNSHADOW));
            painter.PaintRect(2, y + h / 2, width - 4, 1);
        } else {
            painter.SetFillRGBColor(gdi::GetSysColor(hot ? gdi::COLOR_HIGHLIGHT : gdi::COLOR_MENU));
            painter.PaintRect(0, y, width, h);
            VStr<255> title;
            item->GetTitle(title);
            const bool itemEnabled = enabled && item->GetCommand() != nullptr && item->GetCommand()->IsEnabled();
            painter.SetTextRGBColor(gdi::GetSysColor(!itemEnabled ? gdi::COLOR_GRAYTEXT
                                                                  : hot ? gdi::COLOR_HIGHLIGHTTEXT : gdi::COLOR_MENUTEXT));
            const int32_t check = gdi::GetSystemMetrics(gdi::SM_CXMENUCHECK);
            painter.DrawTextInBox(title, 0, 1, check, y, width - check, h, false);
        }
        y += h;
    }
    if (hiddenBelow)
        arrow(height - line, false, fHotArrow == 2);
}

// ---- Custom menus

VCustomMenu::~VCustomMenu() { ReleaseNative(); }

// The whole menu is one owner-drawn native entry, registered with item index 0. The data is opened
// first, and its result is kept in fOpen so that it is closed once. A later call returns at once,
// so an update of the command does not rebuild an open menu.
void VCustomMenu::Build(VPainter*, bool popup)
{
    if (GetNative() != nullptr)
        return;
    fOpen = OpenData();
    host::HMENU native = popup ? host::CreatePopupMenu() : host::CreateMenu();
    host::MenuItemInfo info;
    info.mask = host::kMiimType | host::kMiimId | host::kMiimData | host::kMiimState;
    info.type = host::kMftOwnerDraw;
    info.data = reinterpret_cast<intptr_t>(this);
    auto* line = new WinMenuLine(this, 0);
    info.id = uint32_t(line->GetRegistryIndex());
    host::InsertMenuItem(native, 0, true, info);
    SetNative(native);
    fHot = -1;
}

void VCustomMenu::ReleaseNative()
{
    // fOpen is cleared after closing, so the further calls made by the base destructors do not
    // close the data twice.
    if (fOpen)
        CloseData();
    fOpen = false;
    VMenu::ReleaseNative();
}

void VCustomMenu::MeasureItem(intptr_t, int32_t& width, int32_t& height)
{
    // A height of zero tells Measure that the space is unlimited.
    width = height = 0;
    Measure(nullptr, &width, &height);
    fHot = -1;
    // Windows adds the width of a check mark to an owner-drawn item, so it is taken off here.
    width -= gdi::GetSystemMetrics(gdi::SM_CXMENUCHECK);
}

void VCustomMenu::DrawItem(intptr_t, gdi::HDC dc, const gdi::RECT& rect, bool)
{
    // EnterIdle tests the pointer against this rectangle, so it needs the place of the latest
    // drawing. The pushed origin lets DrawAll count from 0, 0.
    fShownAt = rect;
    VPainter painter(dc, true);
    painter.PushOrigin(rect.left, rect.top);
    DrawAll(painter, rect.right - rect.left, rect.bottom - rect.top);
    painter.PopOrigin();
}

void VCustomMenu::EnterIdle(int32_t x, int32_t y)
{
    const int32_t w = fShownAt.right - fShownAt.left, h = fShownAt.bottom - fShownAt.top;
    // The point is made relative to the drawn rectangle, as Track expects. Outside it the cell is
    // -1 and over no cell Track gives 0; PopUp takes neither as a choice.
    if (x >= fShownAt.left && x < fShownAt.right && y >= fShownAt.top && y < fShownAt.bottom)
        fHot = Track(nullptr, w, h, x - fShownAt.left, y - fShownAt.top, fHot);
    else
        fHot = -1;
}

// ---- Colours

namespace {

constexpr int16_t kFrameworkPaletteId = 9000;
constexpr int16_t kFrameworkPatternsId = 9000;

} // namespace

VColorMenu::VColorMenu(VFrame* owner, int32_t commandId, bool smallFont) : VCustomMenu(owner, commandId), fSmall(smallFont) { }
VColorMenu::VColorMenu(VMenu* parent, int32_t commandId, bool smallFont) : VCustomMenu(parent, commandId), fSmall(smallFont) { }
// Released here because CloseData of this class can no longer be reached once ~VCustomMenu runs.
// The base call then finds the data closed.
VColorMenu::~VColorMenu() { ReleaseNative(); }

bool VColorMenu::OpenData()
{
    fPalette = TbResourceGet("pltt"_os, kFrameworkPaletteId);
    return fPalette != nullptr;
}

void VColorMenu::CloseData()
{
    if (fPalette != nullptr)
        TbResourceRelease(fPalette);
    fPalette = nullptr;
}

int64_t VColorMenu::PaletteColor(int32_t index) const
{
    // The wider return type keeps -1 apart from every colour value.
    if (fPalette == nullptr || *fPalette == nullptr || index < 1 || index > 256)
        return -1;
    // Entry i starts at 16 i; an entry beyond the resource is no colour.
    if (int64_t(16) * index + 6 > TbHandleGetSize(fPalette))
        return -1;
    const uint8_t* e = reinterpret_cast<const uint8_t*>(*fPalette) + 16 * index;
    return int64_t(gdi::RGB(e[0], e[2], e[4]));
}

int32_t VColorMenu::NamedCount() const
{
    VCommand* c = GetCommand();
    return c != nullptr && c->GetChoices() != nullptr ? c->GetChoices()->GetCount() : 0;
}

void VColorMenu::Choose(int32_t index)
{
    VCommand* c = GetCommand();
    if (fPalette == nullptr || c == nullptr || index < 1)
        return;
    int32_t value;
    if (index <= 256) {
        const int64_t colour = PaletteColor(index);
        if (colour < 0)
            return;
        value = int32_t(colour);
    } else {
        // Indexes above 256 stand for the command's named choices, told apart from colours by a
        // top byte of FF: index 258 becomes 0xFF000002.
        value = int32_t(uint32_t(index - 256) | 0xFF000000u);
    }
    // Choosing the present value again changes nothing and tells nobody. A command without a long
    // value compares as -1.
    const int32_t current = c->GetValue() != nullptr && c->GetValue()->GetKind() == kValueLong ? c->GetLong() : -1;
    if (value == current)
        return;
    c->SetLong(this, value, true);
    NotifyOwner(c->GetId(), 0);
}

void VColorMenu::Measure(VPainter*, int32_t* width, int32_t* height)
{
    // The grid is square: 16 cells with a gap on both sides of each make 17 gaps. The preview
    // strip comes below it, then one line for each named choice.
    const int32_t w = Gap() * 17 + Cell() * 16;
    int32_t h = w + Preview();
    fNamedLine = gdi::GetSystemMetrics(gdi::SM_CYMENU);
    if (NamedCount() > 0)
        h += Gap() + NamedCount() * fNamedLine;
    *width = w;
    *height = h;
}

int32_t VColorMenu::Track(VPainter*, int32_t, int32_t, int32_t x, int32_t y, int32_t)
{
    const int32_t step = Cell() + Gap();
    const int32_t grid = Gap() * 17 + Cell() * 16;
    if (x >= 1 && y >= 1 && x < grid - 1 && y < grid - 1)
        return std::min((y - 1) / step, 15) * 16 + std::min((x - 1) / step, 15) + 1;
    const int32_t namedTop = grid + Preview() + Gap();
    if (fNamedLine > 0 && y >= namedTop && x >= 0 && x < grid) {
        const int32_t n = (y - namedTop) / fNamedLine;
        // The first named line is index 257, from which Choose subtracts 256 to get choice 1.
        if (n < NamedCount())
            return n + 257;
    }
    return 0;
}

void VColorMenu::GetItemBounds(int32_t index, int32_t* x, int32_t* y, int32_t* width, int32_t* height) const
{
    if (index >= 1 && index <= 256) {
        *x = ((index - 1) % 16) * (Gap() + Cell());
        *y = ((index - 1) / 16) * (Gap() + Cell());
        *width = *height = Cell();
    } else {
        *x = Gap();
        *y = Preview() + (index - 256) * fNamedLine + 16 * Cell() + 18 * Gap();
        *width = 16 * Cell() + 15 * Gap();
        *height = fNamedLine;
    }
}

void VColorMenu::DrawAll(VPainter& painter, int32_t width, int32_t height)
{
    painter.SetFillColor(33);
    painter.PaintRect(0, 0, width, height);
    if (fPalette == nullptr)
        return;
    VCommand* c = GetCommand();
    // Going through uint32_t keeps a named choice positive and above 0xFFFFFF, so it matches no
    // palette cell; a null value gives -1, which matches none either.
    const int64_t current = c != nullptr && !c->IsValueNull() ? int64_t(uint32_t(c->GetLong())) : -1;
    bool framed = false;
    for (int32_t i = 1; i <= 256; ++i) {
        const int64_t colour = PaletteColor(i);
        if (colour < 0)
            break;
        const int32_t x = Gap() + ((i - 1) % 16) * (Cell() + Gap()), y = Gap() + ((i - 1) / 16) * (Cell() + Gap());
        painter.SetFillRGBColor(uint32_t(colour));
        painter.PaintRect(x, y, Cell(), Cell());
        // The palette may hold a colour twice; the first match alone is framed.
        if (!framed && colour == current) {
            framed = true;
            painter.SetLineRGB(0, 0, 0);
            painter.FrameRect(x - Gap(), y - Gap(), Cell() + 2 * Gap(), Cell() + 2 * Gap());
        }
    }
    // The left part of the strip shows the current colour. Null values and named choices fall
    // outside this range and show nothing.
    if (current >= 0 && current <= 0xFFFFFF) {
        painter.SetFillRGBColor(uint32_t(current));
        painter.PaintRect(Gap(), 17 * Gap() + 16 * Cell(), 7 * Gap() + 8 * Cell(), Preview());
    }
}

// ---- Patterns

VPatternMenu::~VPatternMenu()
{
    // As in the colour menu, the data has to be closed while this class is still whole. The icon
    // is owned by this menu.
    ReleaseNative();
    delete fNoneIcon;
}

bool VPatternMenu::OpenData()
{
    fPatterns = TbResourceGet("PAT#"_os, kFrameworkPatternsId);
    return fPatterns != nullptr;
}

void VPatternMenu::CloseData()
{
    if (fPatterns != nullptr)
        TbResourceRelease(fPatterns);
    fPatterns = nullptr;
}

int32_t VPatternMenu::CountPatterns() const
{
    if (fPatterns == nullptr || *fPatterns == nullptr || TbHandleGetSize(fPatterns) < 2)
        return 0;
    // The resource is a two-byte count followed by patterns of 8 bytes. The smallest of the stated
    // count, the patterns that are really there and the 36 cells applies: 306 bytes hold (306 - 2)
    // / 8 = 38, so 36 are shown. A negative count gives 0.
    const auto* p = reinterpret_cast<const uint8_t*>(*fPatterns);
    const int32_t stated = BigWord(p);
    const int32_t held = (TbHandleGetSize(fPatterns) - 2) / 8;
    return std::max(0, std::min({ stated, held, 36 }));
}

void VPatternMenu::Choose(int32_t index)
{
    VCommand* c = GetCommand();
    if (fPatterns == nullptr || c == nullptr || index < 1 || index > CountPatterns())
        return;
    const bool hadLong = c->GetValue() != nullptr && c->GetValue()->GetKind() == kValueLong && !c->IsValueNull();
    // The owner is told when SetLong returns non-zero, or when the command held no long value
    // before, whatever SetLong returns.
    if (c->SetLong(this, index, true) != 0 || !hadLong)
        NotifyOwner(c->GetId(), 0);
}

// Six by six cells of 24 by 16 with seven gaps of 2 make 158 by 110. Track and DrawAll use the
// same spacing as steps of 26 and 18.
void VPatternMenu::Measure(VPainter*, int32_t* width, int32_t* height)
{
    *width = 2 * 7 + 24 * 6;
    *height = 2 * 7 + 16 * 6;
}

int32_t VPatternMenu::Track(VPainter*, int32_t, int32_t, int32_t x, int32_t y, int32_t)
{
    if (x < 1 || y < 1)
        return 0;
    // The point 30, 20 lies in column 1 and row 1, which is index 1 * 6 + 1 + 1 = 8. A cell past
    // the last pattern gives 0.
    const int32_t column = (x - 1) / 26, row = (y - 1) / 18;
    if (column > 5 || row > 5)
        return 0;
    const int32_t index = row * 6 + column + 1;
    return index <= CountPatterns() ? index : 0;
}

void VPatternMenu::DrawAll(VPainter& painter, int32_t width, int32_t height)
{
    painter.SetFillColor(33);
    painter.PaintRect(0, 0, width, height);
    const int32_t count = CountPatterns();
    VCommand* c = GetCommand();
    const int32_t current = c != nullptr && !c->IsValueNull() ? c->GetLong() : 0;
    for (int32_t i = 1; i <= count; ++i) {
        const int32_t x = 2 + ((i - 1) % 6) * 26, y = 2 + ((i - 1) / 6) * 18;
        if (i > 1) {
            // Pattern 2 starts at byte 2 + 8 = 10. The handle cannot be null here, since
            // CountPatterns would have returned 0 and the loop would not run.
            painter.SetFillPatternBits(reinterpret_cast<const uint8_t*>(*fPatterns) + 2 + 8 * (i - 1));
            painter.SetFillRGB(0, 0, 0);
            painter.PaintRect(x, y, 24, 16);
            painter.SetFillPattern(0);
        } else {
            // The first cell is "none": its icon, centred.
            if (!fNoneTried) {
                // Set before loading, so a missing icon is looked for once per menu object.
                fNoneTried = true;
                fNoneIcon = new VIcon(gApplicationResFile, int16_t(9016));
                if (!fNoneIcon->HasData()) {
                    delete fNoneIcon;
                    fNoneIcon = nullptr;
                }
            }
            if (fNoneIcon != nullptr) {
                fNoneIcon->SetPosition(x + (24 - fNoneIcon->width) / 2, y + (16 - fNoneIcon->height) / 2);
                painter.DrawIcon(*fNoneIcon, 0);
            }
        }
        if (i == current) {
            painter.SetLineRGB(0, 0, 0);
            painter.FrameRect(x - 1, y - 1, 26, 18);
        }
    }
}

// ---- Fonts

VFontMenu::VFontMenu(VFrame* owner, int32_t commandId, uint8_t listKind) : VMenu(owner, commandId), fKind(listKind) { }
VFontMenu::VFontMenu(VMenu* parent, int32_t commandId, uint8_t listKind) : VMenu(parent, commandId), fKind(listKind) { }

void VFontMenu::LoadNames()
{
    // The position of a name in this list is the item index, so the list is loaded when the native
    // menu is created and kept through refreshes; Choose then still finds the name that was shown.
    fNames.clear();
    if (gSystem != nullptr)
        fNames = gSystem->GetFontNames(fKind == 1);
}

void VFontMenu::Build(VPainter*, bool popup)
{
    VCommand* command = GetCommand();
    if (GetNative() == nullptr) {
        LoadNames();
        // A command that holds no string gets the first font name as its value, so that one entry
        // can be checked.
        if (command != nullptr && !fNames.empty() && (command->IsValueNull() || dynamic_cast<VString*>(command->GetValue()) == nullptr)) {
            VStr<255> first;
            first.FromCString(fNames.front().c_str(), kCharSetAnsi);
            command->SetString(nullptr, first, false);
        }
        SetNative(popup ? host::CreatePopupMenu() : host::CreateMenu());
    }
    VStr<255> current;
    if (command != nullptr)
        command->GetValueText(current);
    char value[256];
    current.ToCString(value, sizeof value, kCharSetAnsi);
    const bool enabled = command != nullptr && command->IsEnabled();
    // The first pass inserts entries and registers their lines; later passes rewrite the text,
    // check and gray state by position and leave the ids alone.
    const bool first = host::GetMenuItemCount(GetNative()) == 0;
    const int32_t rows = RowsPerColumn(int32_t(fNames.size()));
    for (int32_t k = 1; k <= int32_t(fNames.size()); ++k) {
        host::MenuItemInfo info;
        info.mask = host::kMiimState | host::kMiimType | (first ? uint32_t(host::kMiimId) : 0u);
        // The break is worked out on each pass because a refresh rewrites the type; leaving it out
        // would lose the columns.
        info.type = (k > 1 && (k - 1) % rows == 0) ? host::kMftMenuBarBreak : host::kMftString;
        info.text = fNames[size_t(k - 1)];
        info.state = (enabled ? 0u : uint32_t(host::kMfsGrayed)) | (fNames[size_t(k - 1)] == value ? uint32_t(host::kMfsChecked) : 0u);
        if (first) {
            // The item index is 16 bits wide, so it is capped at 32767 instead of wrapping to a
            // negative number.
            auto* line = new WinMenuLine(this, int16_t(std::min(k, 32767)));
            info.id = uint32_t(line->GetRegistryIndex());
            host::InsertMenuItem(GetNative(), uint32_t(k - 1), true, info);
        } else {
            host::SetMenuItemInfo(GetNative(), uint32_t(k - 1), true, info);
        }
    }
}

void VFontMenu::Choose(int32_t index)
{
    VCommand* command = GetCommand();
    if (command == nullptr || index < 1 || index > int32_t(fNames.size()))
        return;
    VStr<255> name;
    name.FromCString(fNames[size_t(index - 1)].c_str(), kCharSetAnsi);
    // The font name travels as the command's value. The owner is told the command's id with data 0
    // and has to read the name from the command.
    command->SetString(this, name, true);
    NotifyOwner(command->GetId(), 0);
}
