/*
 * Builds a pop-up menu from a string list, shows it and turns the choice into a number plus a
 * result kind. BuildMenu fills the main menu and calls AddSubmenu for entries that open a submenu;
 * PopUp then refreshes the list submenu, tracks the menus and recognises the answer by the id of
 * the menu it came from. Menu ids therefore have to stay distinct among everything shown together.
 * The handler keeps its menus in two vectors and its destructor frees them. BuildCategorisedMenu
 * and MapCategorisedChoice are a pair that also works without a handler, the caller then holding
 * the menus.
 */
#include "forms/windows/PropertyMenu.h"

#include "app/DatabaseSettings.h"
#include "app/StandardMenuBars.h"
#include "forms/services/FormRuntimeServices.h"
#include "framework/text/IndexedStrings.h"
#include "language/code/CodeWords.h"
#include "language/code/FormulaEditor.h"
#include "toolbox/Fonts.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

namespace {

// The menu ids the submenus get, by kind (1 to 4).
constexpr int16_t kSubmenuIds[] = { 0, 4, 3, 2, 6 };
// Runs parallel to kSubmenuIds and is indexed by kind; slot 0 only fills the place, since kinds
// start at 1.
constexpr int16_t kSubmenuResources[] = { 0, kPropertyFontMenu, kPropertySizeMenu, kPropertyChoiceMenu,
                                          kPropertyStyleMenu };
// Category submenus count up from here, which keeps them clear of the ids 2 to 6 above.
constexpr int16_t kFirstCategoryId = 10;

std::string ItemText(const TbMenu* menu, int16_t item)
{
    Str255 text = {};
    TbMenuItemGetText(menu, item, text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// Appends one item whose text is taken literally (no menu metacharacters).
void AppendLiteral(TbMenu* menu, ConstStringPtr text)
{
    static const uint8_t kPlaceholder[] = { 1, 'x' };
    // The item is added with a harmless text and renamed afterwards, so characters in the real
    // text are not read as menu commands by the append.
    TbMenuAppend(menu, kPlaceholder);
    TbMenuItemSetText(menu, TbMenuItemCount(menu), text);
}

void AppendLiteral(TbMenu* menu, const std::string& text)
{
    Str255 p = {};
    // The length byte holds at most 255, so a longer text is cut there.
    p[0] = uint8_t(std::min<size_t>(text.size(), 255));
    std::memcpy(p + 1, text.data(), p[0]);
    AppendLiteral(menu, p);
}

void HangSubmenu(TbMenu* menu, int16_t item, TbMenu* submenu)
{
    // A submenu is tied to its item by a special key and by its id in the mark. The mark is one
    // byte, so a submenu id above 255 would point at the wrong menu.
    TbMenuItemSetKey(menu, item, kTbMenuKeySubmenu);
    TbMenuItemSetMark(menu, item, uint8_t(submenu->id));
}

// The kind of a main-menu text: the number of the last string of 'STR#' 658 equal to
// it, 0 when none is.
int16_t KindOf(ConstStringPtr text)
{
    Handle list = TbResourceGet("STR#"_os, kPropertyKindsList);
    // The resource begins with its string count as a big-endian 16-bit number: bytes 0 and 6 give
    // 6. A missing or shorter resource counts as empty, and the answer is then 0.
    const int16_t count = list && TbHandleGetSize(list) >= 2 ? int16_t(uint8_t((*list)[0]) << 8 | uint8_t((*list)[1])) : 0;
    // Searching from the end makes the highest number win when two strings are equal.
    for (int16_t n = count; n >= 1; --n) {
        Str255 s = {};
        GetIndexedString(s, kPropertyKindsList, n);
        if (s[0] == text[0] && std::memcmp(s + 1, text + 1, text[0]) == 0)
            return n;
    }
    return 0;
}

bool IsIn(uint8_t kind, std::initializer_list<int> kinds)
{
    return std::find(kinds.begin(), kinds.end(), int(kind)) != kinds.end();
}

} // namespace

int16_t PropertyListStrings(int16_t listType)
{
    // The 0 for an unknown type makes FillListSubmenu add no strings.
    switch (listType) {
    case 1: return 74;
    // The date formats: the report's own list (73 holds the date order).
    case 2: return 14911;
    case 3: return 75;
    case 4: return 148;
    case 5: return 156;
    default: return 0;
    }
}

TbMenu* BuildCategorisedMenu(int16_t menuId, std::vector<TbMenu*>* submenus)
{
    // The caller owns the returned menu and the submenus put in its vector. The vector has to be
    // empty on entry, because the check at the end reads it to learn whether a category was made.
    static const uint8_t kEmpty[] = { 0 };
    TbMenu* menu = TbMenuNew(menuId, kEmpty);
    if (!menu)
        return nullptr;
    int16_t id = kFirstCategoryId;
    for (const CommandTheme& theme : CommandThemes()) {
        TbMenu* sub = nullptr;
        for (int16_t command : theme.commands) {
            if (!GetCommandEnabler()->IsCommandAllowed(command))
                continue;
            // The submenu is made only at the first allowed command, so a category whose commands
            // are all barred leaves no entry.
            if (!sub && !(sub = TbMenuNew(id, kEmpty)))
                break;
            Str255 name = {};
            CommandName(command, name);
            AppendLiteral(sub, name);
            // The command's number goes with its item.
            sub->items.back().property = command;
        }
        if (!sub)
            continue;
        Str255 name = {};
        TbStringListGetItem(name, kThemeNames, theme.nameItem);
        AppendLiteral(menu, name);
        HangSubmenu(menu, TbMenuItemCount(menu), sub);
        submenus->push_back(sub);
        // The id moves on only after a submenu was made, so skipped categories leave no gap in the
        // ids.
        ++id;
    }
    if (submenus->empty()) {
        TbMenuDispose(menu);
        return nullptr;
    }
    return menu;
}

int32_t MapCategorisedChoice(TbMenu* menu, const std::vector<TbMenu*>& submenus, int32_t menuAndItem)
{
    // The high word is the menu id and the low word the item, counted from 1: submenu 11, item 3
    // reads the command stored with items[2].
    const int16_t id = int16_t(menuAndItem >> 16), item = int16_t(menuAndItem & 0xFFFF);
    if (!menu)
        return 0;
    for (TbMenu* sub : submenus)
        if (sub->id == id && item >= 1 && item <= TbMenuItemCount(sub))
            return sub->items[size_t(item - 1)].property;
    return 0;
}

APropertyMenuHandler::APropertyMenuHandler()
{
    static const uint8_t kEmpty[] = { 0 };
    fMainMenu = TbMenuNew(kPropertyMenuId, kEmpty);
}

APropertyMenuHandler::~APropertyMenuHandler()
{
    for (TbMenu* m : fCategoryMenus)
        TbMenuDispose(m);
    for (TbMenu* m : fSubmenus)
        TbMenuDispose(m);
    TbMenuDispose(fMainMenu);
}

void APropertyMenuHandler::BuildMenu(int16_t listId)
{
    fListId = listId;
    if (!fMainMenu)
        return;
    // The list has no count here: reading stops at the first empty string.
    for (int16_t n = 1;; ++n) {
        Str255 text = {};
        GetIndexedString(text, listId, n);
        if (text[0] == 0)
            break;
        const int16_t kind = KindOf(text);
        if (kind == 0) {
            AppendLiteral(fMainMenu, text);
            continue;
        }
        Str255 shown = {};
        // Dropping the first character shortens the length byte by one and copies from the second
        // character: a text of 5 becomes one of 4.
        shown[0] = uint8_t(text[0] - 1);
        std::memcpy(shown + 1, text + 2, shown[0]);
        AppendLiteral(fMainMenu, shown);
        // The item just appended is the last one, so the item count is its number.
        AddSubmenu(kind, TbMenuItemCount(fMainMenu));
    }
}

TbMenu* APropertyMenuHandler::AddSubmenu(int16_t kind, int16_t item)
{
    TbMenu* sub = nullptr;
    if (kind >= 1 && kind <= 4) {
        sub = TbMenuGetResource(kSubmenuResources[kind]);
        if (!sub)
            return nullptr;
        // PopUp tells the submenus apart by id, so the resource's own id is replaced by the one
        // fixed for the kind.
        sub->id = kSubmenuIds[kind];
        if (kind == 1)
            AppendFontNames(sub);
        (kind == 1 ? fFontMenu : kind == 2 ? fSizeMenu : kind == 3 ? fChoiceMenu : fStyleMenu) = sub;
    } else if (kind == 5) {
        sub = BuildCategorisedMenu(kPropertyCategoriesMenuId, &fCategoryMenus);
        if (!sub)
            return nullptr;
        fCategoryMenu = sub;
    } else if (kind == 6) {
        Str255 title = {};
        GetIndexedString(title, kPropertyMenuTexts, 1);
        sub = TbMenuNew(kPropertyListMenuId, title);
        if (!sub)
            return nullptr;
        fListMenu = sub;
        // Remembered because PrepareListSubmenu later renames or disables this item of the main
        // menu.
        fListItem = item;
    } else {
        return nullptr;
    }
    // From here the destructor frees the submenu. The failure paths above return first, leaving
    // the item a plain one.
    fSubmenus.push_back(sub);
    HangSubmenu(fMainMenu, item, sub);
    return sub;
}

void APropertyMenuHandler::FillListSubmenu(TbMenu* menu, int16_t item, TbMenu* submenu, int16_t listType)
{
    Str255 name = {};
    GetIndexedString(name, kPropertyListNames, listType);
    if (name[0])
        TbMenuItemSetText(menu, item, name);
    // The stored formats of the structure come first for numbers and texts.
    if (listType == 1 || listType == 5)
        for (const StyleEntry& e : ReadStyleEntries(false))
            if (!e.name.empty())
                AppendLiteral(submenu, e.name);
    // Strings are read from 1 until an empty one; type 0 has no list and skips the loop.
    const int16_t strings = PropertyListStrings(listType);
    for (int16_t n = 1; strings != 0; ++n) {
        Str255 text = {};
        GetIndexedString(text, strings, n);
        if (text[0] == 0)
            break;
        AppendLiteral(submenu, text);
    }
}

void APropertyMenuHandler::PrepareListSubmenu()
{
    if (!fListMenu)
        return;
    // Built anew for every pop-up.
    while (TbMenuItemCount(fListMenu) > 0)
        TbMenuItemDelete(fListMenu, 1);
    // The property kind picks the list type. The default kind 12 matches none of the groups, so it
    // gets a submenu for each type.
    const uint8_t k = fPropertyKind;
    int16_t type = 0;
    if (IsIn(k, { 0, 2, 18, 21, 24 }))
        type = 5;
    else if (IsIn(k, { 1, 8, 9, 14, 15, 16, 25, 26, 27, 28, 29 }))
        type = 1;
    else if (IsIn(k, { 3, 10, 19 }))
        type = 3;
    else if (IsIn(k, { 4, 17 }))
        type = 2;
    else if (k == 11)
        type = 4;
    if (k == 5) {
        // Kind 5 has no formats to offer: the list submenu stays empty and its item cannot be
        // chosen.
        TbMenuItemDisable(fMainMenu, fListItem);
        return;
    }
    if (type != 0) {
        FillListSubmenu(fMainMenu, fListItem, fListMenu, type);
        return;
    }
    // One submenu per list type under the list submenu.
    for (int16_t t = 1; t <= 5; ++t) {
        const int16_t id = int16_t(fDynamicBase + t);
        // The five submenus get ids 231 to 235 and are kept between pop-ups; a second pop-up finds
        // them by id and only empties them.
        auto made = std::find_if(fSubmenus.begin(), fSubmenus.end(), [id](TbMenu* m) { return m->id == id; });
        TbMenu* sub = made != fSubmenus.end() ? *made : nullptr;
        if (sub) {
            while (TbMenuItemCount(sub) > 0)
                TbMenuItemDelete(sub, 1);
        } else {
            static const uint8_t kEmpty[] = { 0 };
            if (!(sub = TbMenuNew(id, kEmpty)))
                continue;
            fSubmenus.push_back(sub);
        }
        // The "x" holds the place until FillListSubmenu puts the type's name there.
        AppendLiteral(fListMenu, "x");
        FillListSubmenu(fListMenu, TbMenuItemCount(fListMenu), sub, t);
        HangSubmenu(fListMenu, TbMenuItemCount(fListMenu), sub);
    }
}

int32_t APropertyMenuHandler::PopUp(TbPoint point, int16_t* resultKind)
{
    fChosenText.clear();
    int16_t kind = kPropertyPlain;
    int32_t result = 0;
    PrepareListSubmenu();
    TbPortLocalToGlobal(&point);
    TbCursorSetNumbered(0);
    int32_t chosen = 0;
    if (fMainMenu) {
        // The menus go into a list of their own while they are shown: their low ids
        // (2 to 6) are those of menus of the bar.
        TbMenuList* own = TbMenuListNew();
        {
            TbMenuListSwap swap(own);
            TbMenuInsert(fMainMenu, -1);
            for (TbMenu* m : fSubmenus)
                TbMenuInsertSubmenu(m);
            for (TbMenu* m : fCategoryMenus)
                TbMenuInsertSubmenu(m);
            chosen = TbMenuPopUpTrack(fMainMenu, int16_t(point.v + 2), int16_t(point.h + 2), 0);
        }
        // The list goes only after the inner scope has ended the swap that made it current.
        TbMenuListDispose(own);
    }
    // Menu id and item share the number: 0x00030005 is item 5 of menu 3.
    const int16_t id = int16_t(chosen >> 16), item = int16_t(chosen & 0xFFFF);
    if (chosen == 0 || id == 0) {
        result = 0;
    } else if (fFontMenu && id == fFontMenu->id) {
        Str255 name = {};
        TbMenuItemGetText(fFontMenu, item, name);
        int16_t number = 0;
        TbFontGetNumberByName(name, &number);
        result = number;
        kind = kPropertyFont;
    } else if (fSizeMenu && id == fSizeMenu->id) {
        const std::string text = ItemText(fSizeMenu, item);
        int32_t size = 0;
        auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), size);
        kind = kPropertySize;
        // Only a text that is a number to its last character counts as a size: "14" gives 14,
        // while anything else asks the user, starting from the current size or from 12 when that
        // is outside 1 to 127.
        if (text.empty() || ec != std::errc() || p != text.data() + text.size()) {
            const int16_t start = fCurrentSize >= 1 && fCurrentSize <= 127 ? fCurrentSize : int16_t(12);
            size = TheFormRuntimeServices().ChooseAnotherSize(start);
            if (size <= 0) {
                size = 0;
                kind = kPropertyCancelledSize;
            }
        }
        result = size;
    } else if (fChoiceMenu && id == fChoiceMenu->id) {
        result = item;
        kind = kPropertyChoice;
    } else if (fStyleMenu && id == fStyleMenu->id) {
        // A marked style is taken away.
        result = TbMenuItemGetMark(fStyleMenu, item) != 0 ? -item : item;
        kind = kPropertyStyle;
    } else if (fCategoryMenu
               && std::any_of(fCategoryMenus.begin(), fCategoryMenus.end(), [id](TbMenu* m) { return m->id == id; })) {
        const int32_t n = MapCategorisedChoice(fCategoryMenu, fCategoryMenus, chosen);
        if (n > 0) {
            result = n;
            kind = kPropertyCategory;
        }
    } else if (fListMenu && (id == fListMenu->id || (id > fDynamicBase && id <= fDynamicBase + 5))) {
        auto menu = std::find_if(fSubmenus.begin(), fSubmenus.end(), [id](TbMenu* m) { return m->id == id; });
        // The text goes out beside the number: a pointer does not fit the 32-bit result.
        fChosenText = menu != fSubmenus.end() ? ItemText(*menu, item) : std::string();
        result = item;
        kind = kPropertyListText;
    } else {
        // A plain item returns the whole number, with the main menu's id still in its high word.
        result = chosen;
    }
    if (resultKind)
        *resultKind = kind;
    return result;
}
