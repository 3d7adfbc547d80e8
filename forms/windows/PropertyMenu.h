// The property pop-up menu of an item view: a menu built from a string list in which an
// item whose text equals a string of 'STR#' 658 (the last equal one counts) loses its
// first character and opens a submenu of that string's kind: fonts, sizes, numbered
// choices, styles, the commands by category, or a list of named formats. The choice
// comes back as a number with the kind of submenu it came from; the caller applies it.
// The handler lives for one pop-up: its destructor frees every menu it made. A text
// chosen in the list submenu comes back as a copy beside its item number.
#pragma once

#include "framework/core/VObject.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

struct TbMenu;

inline constexpr int16_t kPropertyMenuId = 992;
inline constexpr int16_t kPropertyKindsList = 658;
// The submenus' resources: fonts (the font names appended), sizes, numbered choices,
// styles.
inline constexpr int16_t kPropertyFontMenu = 855;
inline constexpr int16_t kPropertySizeMenu = 861;
inline constexpr int16_t kPropertyChoiceMenu = 862;
inline constexpr int16_t kPropertyStyleMenu = 852;
// Item 1: the list submenu's title.
inline constexpr int16_t kPropertyMenuTexts = 863;
// The list types' names (item n for type n) and each type's string list.
inline constexpr int16_t kPropertyListNames = 72;
inline constexpr int16_t kPropertyListMenuId = 248;
inline constexpr int16_t kPropertyCategoriesMenuId = 249;
inline constexpr int16_t kPropertyDynamicMenuBase = 230;

// Result kinds.
enum : int16_t {
    kPropertyCancelledSize = -1,
    kPropertyPlain = 0,
    kPropertyFont = 1,
    kPropertySize = 2,
    kPropertyChoice = 3,
    kPropertyStyle = 4,
    kPropertyCategory = 5,
    kPropertyListText = 6,
};

// The string list of list type 1 to 5 (0 for another type).
int16_t PropertyListStrings(int16_t listType);

// The commands by category: a submenu per category (ids from 10) under a menu of the
// given id; null when no category has a command. The choice maps back to the command
// number, 0 for none of its items.
TbMenu* BuildCategorisedMenu(int16_t menuId, std::vector<TbMenu*>* submenus);
int32_t MapCategorisedChoice(TbMenu* menu, const std::vector<TbMenu*>& submenus, int32_t menuAndItem);

class APropertyMenuHandler : public VObject {
public:
    APropertyMenuHandler();
    ~APropertyMenuHandler() override;
    APropertyMenuHandler(const APropertyMenuHandler&) = delete;
    APropertyMenuHandler& operator=(const APropertyMenuHandler&) = delete;

    void BuildMenu(int16_t listId);
    TbMenu* AddSubmenu(int16_t kind, int16_t item);
    void PrepareListSubmenu();
    void FillListSubmenu(TbMenu* menu, int16_t item, TbMenu* submenu, int16_t listType);
    // `point` is local to the current port. The result with its kind (see above).
    int32_t PopUp(TbPoint point, int16_t* resultKind);

    TbMenu* MainMenu() const { return fMainMenu; }
    // The text chosen in the list submenu (result kind 6; the result is its item).
    const std::string& ChosenText() const { return fChosenText; }
    // What an item view's PrepareMenu may change.
    uint8_t fPropertyKind = 12;
    int16_t fCurrentSize = 0;

    TbMenu* fFontMenu = nullptr;
    TbMenu* fSizeMenu = nullptr;
    TbMenu* fChoiceMenu = nullptr;
    TbMenu* fStyleMenu = nullptr;
    TbMenu* fCategoryMenu = nullptr;
    TbMenu* fListMenu = nullptr;

private:
    TbMenu* fMainMenu = nullptr;
    std::vector<TbMenu*> fSubmenus;      // every submenu made, freed with the handler
    std::vector<TbMenu*> fCategoryMenus; // the category menu's own submenus
    int16_t fListId = 0;
    int16_t fListItem = 0;
    int16_t fDynamicBase = kPropertyDynamicMenuBase;
    std::string fChosenText;
};
